#pragma once

// Fixtures for the image tests: deterministic payloads, ISO images made by
// genisoimage, and writers of NRG, CloneCD and UDIF files that follow the
// formats' public descriptions, so the readers meet files they did not write.

#include "engine/images/cd_text.h"
#include "engine/images/track_table.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imagetest {

using Bytes = std::vector<uint8_t>;

Bytes load(const std::filesystem::path& file);
void save(const std::filesystem::path& file, const Bytes& bytes);
Bytes pattern(size_t size, uint32_t seed);

// Runs a program (no shell); its exit code, and its output when asked.
int run(const std::vector<std::string>& args, std::string* output = nullptr);

// An ISO 9660 image of a few files made by genisoimage.
std::filesystem::path makeIso(const std::filesystem::path& dir, const std::string& name);

// Mode 1 raw sectors of 2048-byte user data, the first at `lba`.
Bytes mode1Raw(const Bytes& user, int32_t lba);

// Two audio tracks in one BIN of kAlbumSheetSectors raw sectors: track 1 of
// 150 sectors, then track 2 with an INDEX 00 pregap of 40 sectors, an
// INDEX 02 and its copy flag; disc and track CD-Text (The Band / Album,
// Alice / First Song, Bob / Second Song), an MCN, an ISRC for track 1 and,
// when given, one for track 2.
std::string albumSheet(const std::string& bin, const std::string& secondIsrc = {});
constexpr uint32_t kAlbumSheetSectors = 375;

// Audio and data sectors of a mixed fixture: 300 mode 1 sectors of an ISO
// made by genisoimage (padded), then 200 audio sectors.
struct MixedPayload {
    Bytes iso;       // 300 x 2048
    Bytes dataRaw;   // 300 x 2352, from LBA 0
    Bytes audio;     // 200 x 2352
};
MixedPayload mixedPayload(const std::filesystem::path& dir);

// One track of an NRG fixture: its stored sectors (pregap first), how they
// are stored and where it starts.
struct NrgTrack {
    uint8_t mode = 0x07;          // the DAO/ETN mode code
    uint16_t sectorSize = 2352;   // stored bytes per sector
    uint8_t control = 0x01;       // the CUE point's control/ADR byte
    int32_t start = 0;            // LBA of INDEX 01
    uint32_t pregap = 0;          // stored sectors before INDEX 01
    Bytes data;                   // (pregap + length) x sectorSize bytes
    std::string isrc;             // 12 characters or empty
};
struct NrgSession {
    std::vector<NrgTrack> tracks;
    int32_t leadOut = 0;
};
struct NrgFixture {
    bool newFooter = true; // NER5 with 64-bit fields, else NERO
    bool dao = true;       // DAOX/DAOI with CUEX/CUES, else ETN2/ETNF
    std::vector<NrgSession> sessions;
    std::string mcn;
    std::vector<pyrovane::images::CdTextPack> cdText;
};
Bytes writeNrg(const NrgFixture& nrg);
// Two sessions: an audio track of `audio` (raw sectors, its 150-sector
// pregap stored), then the standard gap later a data track of `iso`'s
// 2048-byte sectors, its pregap stored too.
NrgFixture twoSessionNrg(const Bytes& audio, const Bytes& iso);

// A CloneCD set: control file text for the tracks of one session over an
// image of raw sectors from LBA 0.
struct CcdTrack {
    int number = 1;
    int mode = 0;        // 0 audio, 1 mode 1, 2 mode 2
    uint8_t control = 0; // Q control nibble
    int32_t start = 0;
    int32_t pregapStart = -1; // INDEX 0 when >= 0
    std::string isrc;
};
std::string writeCcd(const std::vector<CcdTrack>& tracks, int32_t leadOut, const std::string& mcn,
                     const std::vector<pyrovane::images::CdTextPack>& cdText = {});

// A UDIF image of `disk` (a multiple of 512 bytes) in runs of chunks; each
// run's type is one of the chunk type codes (0 zero, 1 raw, 2 ignore,
// 0x80000005 zlib, or any other code to write a chunk of that type).
struct DmgRun {
    uint32_t type;
    uint64_t sectors;
};
Bytes writeDmg(const Bytes& disk, const std::vector<DmgRun>& runs, bool splitTables = false);

} // namespace imagetest
