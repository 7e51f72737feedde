#pragma once

// Helpers for the reader tests: running the independent image makers, a
// small source tree, collecting a whole volume, patching image bytes.

#include "engine/fs/volume_reader.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace readertest {

// Runs a program with arguments (no shell), extra environment entries
// "NAME=value", output discarded; returns the exit code (-1 when it could not run).
int run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
        std::string* output = nullptr);

bool haveProgram(const std::string& name);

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

// UDF: the first sector holding a descriptor with this tag id (and, for file
// entries, this file type; -1 any); -1 when none.
int64_t findUdfTag(const std::vector<uint8_t>& image, uint16_t id, int fileType = -1);
// Rewrites a UDF tag's identifier, location, CRC (over crcLength bytes) and checksum.
void sealUdfTag(uint8_t* tag, uint16_t id, uint32_t location, uint16_t crcLength);

} // namespace readertest
