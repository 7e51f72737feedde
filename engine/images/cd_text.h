#pragma once

// CD-Text as the lead-in of an audio CD carries it: 18-byte packs (type,
// track, sequence number, block and character position, 12 bytes of text,
// CRC), grouped into language blocks that end with three size-information
// packs. One codec turns texts into packs for writing and packs back into
// texts for reading (a disc, a .cdt file, an NRG or CloneCD image).
//
// The encoder writes one block, language English. A lead-in holds at most 256
// packs in a block (sequence numbers 0 to 255), three of them the size
// information: more text than that is refused with "more CD-Text than a
// lead-in holds".

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pyrovane::images {

constexpr size_t kCdTextPackSize = 18;
constexpr int kMaxPacksPerBlock = 256;

using CdTextPack = std::array<uint8_t, kCdTextPackSize>;

enum class CdTextField { Title, Performer, Songwriter, Composer, Arranger, Message };

// Texts of the disc (track 0) or of one track, UTF-8.
struct CdTextEntry {
    std::string title, performer, songwriter, composer, arranger, message;
    std::string code; // pack type 0x8E: the UPC/EAN of the disc, the ISRC of a track

    std::string& field(CdTextField f);
    const std::string& field(CdTextField f) const;
    bool empty() const;
    bool operator==(const CdTextEntry&) const = default;
};

// Pack type 0x88: the disc's table of contents as the lead-in records it
// (first and last track, the lead-out and every track's start, binary
// minute/second/frame of the absolute time).
struct CdTextToc {
    int firstTrack = 0;
    int lastTrack = 0;
    int leadOut[3] = {0, 0, 0};
    std::vector<std::array<int, 3>> starts; // of tracks firstTrack..lastTrack
    bool empty() const { return starts.empty(); }
    bool operator==(const CdTextToc&) const = default;
};

struct CdText {
    CdTextEntry disc;
    std::map<int, CdTextEntry> tracks; // by track number 1..99
    std::string discId;     // 0x86
    uint16_t genreCode = 0; // 0x87, with genreText
    std::string genreText;
    std::string closedInfo; // 0x8D
    uint8_t language = 0x09;
    bool copyrighted = false;
    CdTextToc toc; // written only when set

    bool empty() const;
    // The texts of `track` (0 the disc); empty texts for a track without any.
    const CdTextEntry& entry(int track) const;
    CdTextEntry& entry(int track);
    bool operator==(const CdText&) const = default;
};

enum class CdTextCharset { Latin1, MsJis };

struct CdTextEncoding {
    int firstTrack = 1;
    int lastTrack = 1;
    // A block whose texts do not fit ISO 8859-1 is written in MS-JIS when
    // set; otherwise the characters ISO 8859-1 lacks become '?'.
    bool allowDoubleByte = false;
};

// The packs of one block; throws ImageError(CdTextTooLarge) past 256 packs.
std::vector<CdTextPack> encodeCdText(const CdText& text, const CdTextEncoding& how);

struct CdTextDecoded {
    CdText text;
    CdTextCharset charset = CdTextCharset::Latin1;
    int crcErrors = 0;   // packs whose stored CRC does not match (they are still read)
    int packsSkipped = 0; // packs of unknown types or of other blocks
};
// Decodes the first block (the English one when several are present).
// Packs with a wrong CRC are read all the same and counted; packs of the
// wrong shape are skipped. Throws ImageError(CdTextCorrupt) only when no pack
// is usable at all.
CdTextDecoded decodeCdText(const std::vector<CdTextPack>& packs);

// Packs from bytes: a whole number of 18-byte packs, optionally after the
// 4-byte header a READ TOC answer carries (data length + 2, big-endian, two
// reserved bytes) and with a trailing zero byte. At most 2048 packs.
std::vector<CdTextPack> packsFromBytes(const uint8_t* data, size_t size);

// The .cdt file form that CDTEXTFILE names: the packs one after the other,
// without the header (sheet readers such as libcdio's take no header).
std::vector<uint8_t> cdtFileBytes(const std::vector<CdTextPack>& packs);
// Reads a .cdt file (at most 64 KiB); throws ImageError.
std::vector<CdTextPack> readCdtFile(const std::filesystem::path& file);

// Sets the CRC of a pack from its first 16 bytes; checks it.
void sealPack(CdTextPack& pack);
bool packCrcOk(const CdTextPack& pack);

} // namespace pyrovane::images
