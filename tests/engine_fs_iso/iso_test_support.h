#pragma once

// Helpers of the ISO 9660 builder tests: a small generated source tree, image
// building, and running the independent readers installed on the system.

#include "engine/fs/fs_options.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/project.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pyrovane::test {

// The source tree of the image tests, relative path -> contents. Holds
// unicode and long names, an empty file, a file of several MB, names that
// collide under ISO rules and (with `deep`) a chain of ten folder levels.
struct SampleTree {
    std::filesystem::path root;
    std::map<std::string, std::string> files;  // "a/b.txt" -> bytes
    std::vector<std::string> folders;          // "a", "a/b", ... (also empty ones)
    std::string hiddenFile = "secret.txt";     // marked hidden in the project
    std::string hiddenFolder = "docs";         // marked hidden in the project
};
SampleTree makeSampleTree(const std::filesystem::path& root, bool deep);

// Adds the tree to the project below the root, folders before their contents
// in the order of the maps above.
void addTree(fs::Project& project, const SampleTree& tree);

// Prepares the project; the builder's error code, errNone on success (and
// the builder's prepared state checked against it).
int prepareCode(fs::Project& project, const fs::BuildOptions& options);

// Builds the project into `image` (prepare, write, close).
void buildImage(fs::Project& project, const fs::BuildOptions& options, const std::filesystem::path& image);

// Every regular file below `dir`, relative path -> bytes.
std::map<std::string, std::string> readTree(const std::filesystem::path& dir);

// Empty when both trees hold the same names with the same bytes; otherwise a
// short description of the differences (names and sizes, never contents).
std::string treeDifference(const std::map<std::string, std::string>& got,
                           const std::map<std::string, std::string>& want);

} // namespace pyrovane::test
