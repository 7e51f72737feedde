/*
 * Creates the sample files on disk, enters them into a project, builds images from it and compares
 * file trees. A SampleTree links the steps: makeSampleTree fills it and writes its contents below
 * the root, and addTree then reads the same lists to add matching nodes. The tree comparison works
 * on plain maps from relative path to bytes, so a tree read back from disk can be checked against
 * the files of a SampleTree.
 */
#include "tests/engine_fs_iso/iso_test_support.h"

#include "tests/engine_fs_iso/sample_bytes.h"

#include "engine/fs/fs_error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace pyrovane::test {

SampleTree makeSampleTree(const std::filesystem::path& root, bool deep)
{
    SampleTree t;
    t.root = root;
    // The size is 1536 sectors of 2048 bytes plus 123 bytes, so the last sector is only partly
    // filled.
    const std::string big = randomBytes(3 * 1024 * 1024 + 123, 7);
    t.files = {
        {"readme.txt", "hello, disc\n"},
        {"empty.dat", ""},
        {"big.bin", big},
        {"Ünïcödé файл.txt", "unicode name\n"},
        {"a rather long file name beyond thirty-one characters.txt", "long name\n"},
        {"report.final.txt", "first\n"},
        {"report_final.txt", "second\n"},
        {"secret.txt", "hidden\n"},
        {"docs/Notes 2024.md", "# notes\n"},
    };
    t.folders = {"docs", "empty folder"};
    if (deep) {
        std::string path = "deep";
        t.folders.push_back(path);
        // The folders run from "deep" through "d9", nine in all, which makes leaf.txt the tenth
        // part of its path.
        for (int level = 2; level <= 9; ++level) {
            path += "/d" + std::to_string(level);
            t.folders.push_back(path);
        }
        t.files[path + "/leaf.txt"] = "ten levels down\n";
    }
    // Folders come first so that each file's parent exists when it is written, and so that the
    // empty folder is created at all.
    for (const auto& f : t.folders)
        std::filesystem::create_directories(root / f);
    for (const auto& [rel, bytes] : t.files)
        writeFile(root / rel, bytes);
    return t;
}

void addTree(fs::Project& project, const SampleTree& tree)
{
    // The list names parents before children, which createDir needs because it refuses a missing
    // parent.
    for (const auto& f : tree.folders)
        project.createDir(discPathOf(f)).hidden = f == tree.hiddenFolder;
    for (const auto& [rel, bytes] : tree.files) {
        // The split is at the last slash: "docs/Notes 2024.md" goes into docs as "Notes 2024.md",
        // and a name without a slash goes into the root.
        auto slash = rel.rfind('/');
        std::string folder = slash == std::string::npos ? "\\" : discPathOf(rel.substr(0, slash));
        std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        fs::Node& n = project.addFile(folder, name, tree.root / rel);
        n.hidden = rel == tree.hiddenFile;
    }
}

// Only FsError becomes a code; any other exception reaches the calling test.
int prepareCode(fs::Project& project, const fs::BuildOptions& options)
{
    fs::ImageBuilder b(project, options);
    try {
        b.prepare();
    } catch (const fs::FsError& e) {
        EXPECT_FALSE(b.prepared());
        return e.code();
    }
    EXPECT_TRUE(b.prepared());
    return fs::errNone;
}

void buildImage(fs::Project& project, const fs::BuildOptions& options, const std::filesystem::path& image)
{
    fs::ImageBuilder builder(project, options);
    builder.prepare();
    fs::FileSectorSink sink(image);
    builder.write(sink);
    sink.close();
}

// Empty folders leave no entry, so this map cannot show whether one is missing.
std::map<std::string, std::string> readTree(const std::filesystem::path& dir)
{
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), dir).string()] = readFile(e.path());
    return out;
}

// The first pass finds missing and changed files, the second extra ones. Files of equal size with
// different bytes are reported too, then with the same number twice.
std::string treeDifference(const std::map<std::string, std::string>& got,
                           const std::map<std::string, std::string>& want)
{
    std::string diff;
    for (const auto& [name, bytes] : want) {
        auto it = got.find(name);
        if (it == got.end())
            diff += "missing: " + name + "\n";
        else if (it->second != bytes)
            diff += "differs: " + name + " (" + std::to_string(it->second.size()) + " bytes, want " +
                    std::to_string(bytes.size()) + ")\n";
    }
    for (const auto& [name, bytes] : got)
        if (!want.contains(name))
            diff += "unexpected: " + name + "\n";
    return diff;
}

} // namespace pyrovane::test
