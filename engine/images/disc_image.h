#pragma once

// An opened disc image: its track table and random access to its sectors as
// user data (2048 bytes), raw sectors (2352) or subchannel (96, interleaved
// as a drive returns it). Each format has its reader in a file of its own;
// openDiscImage picks one by name and content.

#include "engine/images/byte_source.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/track_table.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pyrovane::images {

enum class ReadMode {
    UserData,          // 2048 bytes of a mode 1 or mode 2 form 1 sector
    Raw,               // 2352 bytes: data sectors with sync, header, EDC and ECC; audio samples (little-endian)
    RawWithSubchannel, // 2352 + 96
    Subchannel,        // 96
};
size_t bytesPerSector(ReadMode mode);

// How a run of sectors is stored in its source.
enum class Storage {
    UserData,      // 2048 bytes per sector (mode 1, or mode 2 form 1 user data)
    Mode2,         // 2336 bytes: a mode 2 sector without sync and header
    Raw,           // 2352 bytes as on the disc (audio little-endian)
    AudioSwapped,  // 2352 bytes of big-endian samples
    Zeros,         // not stored: generated
};

struct StoredExtent {
    int32_t lba = 0;
    uint32_t count = 0;
    Storage storage = Storage::Zeros;
    int source = -1;           // index into the image's sources
    uint64_t offset = 0;       // of the first sector
    uint32_t stride = 0;       // bytes from one sector to the next in the source
    uint32_t lastSectorBytes = 0; // bytes of the last sector present (the rest reads as zeros); 0: whole
    int subSource = -1;        // stored subchannel, or -1 to generate it
    uint64_t subOffset = 0;
    uint32_t subStride = 96;
    bool subPacked = false;    // P..W 12 bytes each (.sub files) rather than interleaved
};

class DiscImage {
public:
    DiscImage(std::string formatName, Disc disc, std::vector<std::shared_ptr<ByteSource>> sources,
              std::vector<StoredExtent> extents);
    virtual ~DiscImage() = default;
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    const Disc& disc() const { return disc_; }
    const std::string& formatName() const { return format_; }
    const std::vector<StoredExtent>& extents() const { return extents_; }
    // Whether the image stores subchannel data (else reads generate it).
    bool hasStoredSubchannel() const;

    // Reads `count` sectors from `lba` into out (count x bytesPerSector(mode)).
    // Every sector of a track reads, its unstored pregap as zeros; sectors in
    // no track fail. Throws ImageError: OutOfRange, WrongSectorKind (user
    // data of an audio or form 2 sector), Io, CorruptImage.
    void read(int32_t lba, uint32_t count, ReadMode mode, uint8_t* out);

private:
    void readOne(int32_t lba, ReadMode mode, uint8_t* out);
    const StoredExtent* extentAt(int32_t lba) const;
    // The bytes one sector has in its source, a short last sector padded.
    void storedSector(const StoredExtent& e, int32_t lba, uint8_t* out);
    void rawSector(int32_t lba, const CdTrack& track, const StoredExtent* e, uint8_t* raw);
    void subchannel(int32_t lba, const StoredExtent* e, uint8_t* out);

    std::string format_;
    Disc disc_;
    std::vector<std::shared_ptr<ByteSource>> sources_;
    std::vector<StoredExtent> extents_;
    std::mutex mutex_;
};

struct ImageOpenOptions {
    // Sheets naming files outside their folder are refused unless set.
    bool allowFilesOutsideSheetFolder = false;
    // Opens the PCM (44.1 kHz, 16-bit stereo, little-endian) of a WAVE, MP3
    // or AIFF file of a sheet; without it such sheets are refused.
    std::function<std::shared_ptr<ByteSource>(const std::filesystem::path&, CueFileType)> openDecodedAudio;
};

// Picks the reader: a sheet (".cue", or a ".bin" with its sheet beside);
// NRG (its footer); CloneCD (".ccd", or an image with its ".ccd" beside);
// UDIF (a "koly" trailer); raw 2352-byte sectors (a size of whole raw
// sectors and a sync pattern at the start, or a ".bin" alone); else plain
// 2048-byte sectors. Throws ImageError.
std::unique_ptr<DiscImage> openDiscImage(const std::filesystem::path& path, const ImageOpenOptions& options = {});

// The track table of an image that is one track from LBA 0 (plain and raw
// images, DMGs).
Disc singleTrackDisc(TrackFormat format, uint32_t sectorSize, int32_t sectors);

// The readers, each from its source.
std::unique_ptr<DiscImage> openPlainImage(std::shared_ptr<ByteSource> source);
std::unique_ptr<DiscImage> openRawImage(std::shared_ptr<ByteSource> source);
std::unique_ptr<DiscImage> openCueImage(const std::filesystem::path& sheet, const ImageOpenOptions& options);
std::unique_ptr<DiscImage> openCueImage(const CueSheet& sheet, const ImageOpenOptions& options);
std::unique_ptr<DiscImage> openNrgImage(std::shared_ptr<ByteSource> source);
std::unique_ptr<DiscImage> openCloneCdImage(const std::filesystem::path& ccd);
// A CloneCD control file's text with its image and optional subchannel.
std::unique_ptr<DiscImage> openCloneCdImage(std::string_view ccdText, std::shared_ptr<ByteSource> img,
                                            std::shared_ptr<ByteSource> sub);
std::unique_ptr<DiscImage> openUdifImage(std::shared_ptr<ByteSource> source);

} // namespace pyrovane::images
