#pragma once

// Helpers for the reader tests: running the independent image makers, a
// small source tree, collecting a whole volume, patching image bytes.

#include "engine/fs/volume_reader.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace readertest {

// Runs a program with arguments (no shell), extra environment entries
// "NAME=value", output discarded; returns the exit code (-1 when it could not run).
int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
        std::string* output = nullptr);

bool haveProgram(const std::string& name);

// Runs `body` in a forked child with a time limit and, when not 0, a limit
// on its address space. `code` is the child's exit code, -1 for a crash, -2
// when it ran out of time; `seconds` and `peakMegabytes` (its largest
// resident size) are measured.
struct ChildResult {
    int code = 0;
    double seconds = 0;
    double peakMegabytes = 0;
};
ChildResult runInChild(const std::function<int()>& body, int seconds, uint64_t addressSpaceBytes = 0);

// The test tree: names, sizes and contents that the readers must reproduce.
struct SourceFile {
    std::string path; // "\"-joined disc path
    std::string bytes;
};
struct SourceTree {
    std::filesystem::path root;
    std::vector<SourceFile> files;
    std::vector<std::string> folders; // disc paths
    int64_t mtime = 0;                // every file and folder carries this time
};
SourceTree makeSourceTree(const std::filesystem::path& root);

struct Collected {
    pyrovane::fs::DirEntry entry;
    std::string bytes; // files only
};
// Every item of the volume in the name space in use, with the files' data.
std::map<std::string, Collected> collect(pyrovane::fs::VolumeReader& reader);

std::vector<uint8_t> loadBytes(const std::filesystem::path& file);
void saveBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

inline uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void putLe32(uint8_t* p, uint32_t v);
void putLe16(uint8_t* p, uint16_t v);
void putBoth32(uint8_t* p, uint32_t v); // ISO 9660 both-byte-order field

// ISO 9660: the offset in `image` of the directory record named `name`
// (as stored, e.g. "TOP.TXT;1") inside the directory at sector `dirLba`;
// std::string::npos when absent.
size_t findRecord(const std::vector<uint8_t>& image, uint32_t dirLba, const std::string& name);
uint32_t primaryRootLba(const std::vector<uint8_t>& image);
// Like findRecord, but a missing record throws (the fixture is not as expected).
size_t record(const std::vector<uint8_t>& image, uint32_t dirLba, const std::string& name);
// The offset of a SUSP entry with this signature in the directory record at `rec`.
size_t suspEntry(const std::vector<uint8_t>& image, size_t rec, const char* signature);

// The directory sector of the ISO folder reached by `names` from the root.
uint32_t isoFolder(const std::vector<uint8_t>& image, const std::vector<std::string>& names);

// UDF: the file identifier whose CS0 name (8-bit) is `name`: its offset in
// the image (throws when there is none), and its tag sealed anew.
size_t udfIdentifier(const std::vector<uint8_t>& image, const std::string& name);
void resealFid(std::vector<uint8_t>& image, size_t fid);

// UDF: the first sector holding a descriptor with this tag id (and, for file
// entries, this file type; -1 any); -1 when none.
int64_t findUdfTag(const std::vector<uint8_t>& image, uint16_t id, int fileType = -1);
// Rewrites a UDF tag's identifier, location, CRC (over crcLength bytes) and checksum.
void sealUdfTag(uint8_t* tag, uint16_t id, uint32_t location, uint16_t crcLength);

} // namespace readertest

namespace readertest {

// A medium of any size whose sectors read as zeros until written: hostile
// images claim large media while holding little real data.
class SparseMedium final : public pyrovane::fs::SectorSource {
public:
    explicit SparseMedium(uint64_t sectors) : sectors_(sectors) {}
    // The sector's bytes, created as zeros on first use.
    uint8_t* sector(uint64_t lba);
    // Copies whole sectors of `bytes` to the medium from sector 0.
    void load(const std::vector<uint8_t>& bytes);
    size_t storedSectors() const { return stored_.size(); }
    // Writes the medium as a sparse image file: the sectors never written
    // stay holes.
    void save(const std::filesystem::path& file) const;

    uint64_t sectorCount() const override { return sectors_; }
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override;

private:
    uint64_t sectors_;
    std::map<uint64_t, std::vector<uint8_t>> stored_;
};

// ISO 9660 by hand: a primary descriptor at sector 16 whose root folder is at
// `rootLba` with `rootSectors` sectors, and the terminator at 17.
void craftIsoDescriptors(SparseMedium& medium, uint32_t rootLba, uint32_t rootSectors);

// Writes the records of one ISO 9660 folder, sector by sector, starting with
// "." (the folder itself) and "..".
class IsoFolderWriter {
public:
    IsoFolderWriter(SparseMedium& medium, uint32_t lba, uint32_t sectors, uint32_t parentLba,
                    uint32_t parentSectors, bool dotRecords = true);
    // A record; false when the folder has no room left for it.
    bool add(const std::string& name, uint32_t lba, uint32_t size, bool dir, uint8_t unit = 0, uint8_t gap = 0);

private:
    SparseMedium& medium_;
    uint32_t lba_, sectors_;
    uint32_t sector_ = 0;
    size_t at_ = 0;
};

// Generators of images that are sound in every single structure but make a
// naive reader read or allocate without bound.
// Records of interleaved files (unit 1 sector, the given gap) over 2 GB
// of a 4 GB medium, filling a 40-sector root folder: 80 KB of real data.
std::unique_ptr<SparseMedium> interleavedRecordsBomb(uint8_t gap);
// `folders` folders whose records all lie in one 4 MB region of records.
std::unique_ptr<SparseMedium> overlappingFoldersBomb(int folders);
// A UDF volume (from the mkudffs image `base`, its partition grown to a
// 4 GB medium) whose root lists `names` names of one file entry that maps
// 252,000 separate blocks through a chain of 1,000 allocation extents.
std::unique_ptr<SparseMedium> sharedFileEntryBomb(const std::vector<uint8_t>& base, int names);

} // namespace readertest
