#pragma once

// The small tree every image test is built from, and the readers that judge
// an image: libudfread in process, 7-Zip and udfinfo as programs.

#include "engine/fs/project.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>

namespace pyrovane::test {

// What a file system holds: files by "/"-joined path with their bytes, and
// the folders (every folder of the tree, the root excluded).
struct TreeContent {
    std::map<std::string, std::string> files;
    std::set<std::string> folders;
    bool operator==(const TreeContent&) const = default;
};
// Lists folders and files with sizes, so a failed comparison shows the difference.
void PrintTo(const TreeContent& content, std::ostream* out);

// Writes the source tree under `root` (unicode and long names, deep folders,
// an empty file and folder, a file of several MB, a folder of many entries,
// hidden items) and adds it to the project; returns what the disc must show.
// `isoToo` keeps names within the 64 characters of Joliet and folders within
// the 8 levels of ISO 9660, for images that carry both name spaces.
TreeContent makeSampleTree(const std::filesystem::path& root, fs::Project& project, bool isoToo = false);

// The content as libudfread sees it (label through `label`); throws with a
// message when the image cannot be opened or read.
TreeContent readWithLibudfread(const std::filesystem::path& image, std::string* label = nullptr);

// The content as the engine's own volume reader sees it through UDF, with
// the disc paths of the items it reports hidden.
TreeContent readWithVolumeReader(const std::filesystem::path& image, std::set<std::string>* hidden = nullptr);

// The content of a folder on disk (e.g. what 7-Zip extracted).
TreeContent readFolder(const std::filesystem::path& folder);

// A value of udfinfo's "key=value" output, empty when absent.
std::string udfinfoValue(const std::string& output, const std::string& key);

} // namespace pyrovane::test
