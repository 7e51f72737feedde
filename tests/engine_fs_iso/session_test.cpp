// Continuing a disc: a second session at a start address whose tree holds
// the imported items of the first, and the head copy of overwritable media.

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "tests/engine_fs_iso/iso_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// Places the bytes of `session` at sector `lba` of `image`, growing it as needed.
void placeAt(const std::filesystem::path& image, uint32_t lba, const std::filesystem::path& session)
{
    std::string bytes = readFile(session);
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) {
        std::ofstream create(image, std::ios::binary);
        create.close();
        f.open(image, std::ios::in | std::ios::out | std::ios::binary);
    }
    f.seekp(std::streamoff(lba) * 2048);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(tmp / "s1/keep.txt", "kept from the first session\n");
        writeFile(tmp / "s1/old name.txt", "renamed later\n");
        writeFile(tmp / "s1/gone.txt", "removed later\n");
        writeFile(tmp / "s1/sub/deep.bin", std::string(100000, 'q'));
        writeFile(tmp / "s2/new.txt", "added in the second session\n");
        options.kind = fs::FileSystemKind::Iso;
        options.joliet = true;
        options.rockRidge = true;
        options.level = fs::ilLevel2;
    }

    // Builds a session of `p` at `start` into the file `out`; the builder
    // stays prepared for a head copy.
    std::unique_ptr<fs::ImageBuilder> writeSession(fs::Project& p, uint32_t start, const std::filesystem::path& out)
    {
        auto o = options;
        o.sessionStart = start;
        auto b = std::make_unique<fs::ImageBuilder>(p, o);
        b->prepare();
        fs::FileSectorSink sink(out);
        b->write(sink);
        sink.close();
        return b;
    }

    // Builds the first session at `start` into `out`; returns its end.
    uint32_t firstSession(uint32_t start, const std::filesystem::path& out)
    {
        first.createDir("\\sub");
        first.addFile("\\", "keep.txt", tmp / "s1/keep.txt");
        first.addFile("\\", "old name.txt", tmp / "s1/old name.txt");
        first.addFile("\\", "gone.txt", tmp / "s1/gone.txt");
        first.addFile("\\sub", "deep.bin", tmp / "s1/sub/deep.bin");
        return writeSession(first, start, out)->layout().end();
    }

    // The second session's project: the first session's items imported as a
    // reader would give them, then the changes.
    void secondProject(fs::Project& p)
    {
        auto import = [&](const char* folder, const char* name, const char* oldPath) {
            const fs::Node* old = first.find(oldPath);
            p.addImportedFile(folder, name, old->size, {{old->dataLba, old->size}});
        };
        p.createDir("\\sub");
        import("\\", "keep.txt", "\\keep.txt");
        import("\\", "new name.txt", "\\old name.txt");
        import("\\sub", "deep.bin", "\\sub\\deep.bin");
        p.addFile("\\", "new.txt", tmp / "s2/new.txt");
    }

    void expectBothSessionsInTree(const std::filesystem::path& image, const std::vector<std::string>& load)
    {
        auto out = tmp / "out";
        std::filesystem::remove_all(out);
        std::vector<std::string> args = {"xorriso", "-osirrox", "on", "-indev", image.string()};
        args.insert(args.begin() + 1, load.begin(), load.end());
        args.insert(args.end(), {"-extract", "/", out.string()});
        auto r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.output;
        std::map<std::string, std::string> want = {
            {"keep.txt", "kept from the first session\n"},
            {"new name.txt", "renamed later\n"},
            {"sub/deep.bin", std::string(100000, 'q')},
            {"new.txt", "added in the second session\n"},
        };
        EXPECT_EQ(treeDifference(readTree(out), want), "");
    }

    TempDir tmp;
    fs::BuildOptions options;
    fs::Project first;
};

TEST_F(SessionTest, SecondSessionShowsOldAndNewFiles)
{
    auto image = tmp / "disc.iso";
    uint32_t end1 = firstSession(0, tmp / "s1.bin");
    placeAt(image, 0, tmp / "s1.bin");
    const uint32_t start = end1 + 150; // a gap, as between sessions of a CD
    fs::Project second;
    secondProject(second);
    writeSession(second, start, tmp / "s2.bin");
    placeAt(image, start, tmp / "s2.bin");

    expectBothSessionsInTree(image, {"-load", "sbsector", std::to_string(start)});
    // The first session is untouched and still reads as it was.
    auto old = runTool({"xorriso", "-indev", image.string(), "-find", "/", "-type", "f"});
    EXPECT_NE(old.output.find("'/gone.txt'"), std::string::npos) << old.output;
    EXPECT_EQ(old.output.find("'/new.txt'"), std::string::npos);
    // Joliet of the new session points at the same old extents.
    auto j = runTool({"xorriso", "-read_fs", "norock", "-load", "sbsector", std::to_string(start), "-indev",
                      image.string(), "-find", "/", "-type", "f"});
    EXPECT_NE(j.output.find("'/new name.txt'"), std::string::npos) << j.output;
}

TEST_F(SessionTest, HeadCopyMakesTheNewSessionTheVolumeOfOverwritableMedia)
{
    // The first session starts at 0 as on a blank medium; its file data
    // lies beyond the head, which the second session then rewrites.
    auto image = tmp / "rw.img";
    uint32_t end1 = firstSession(0, tmp / "s1.bin");
    placeAt(image, 0, tmp / "s1.bin");
    for (const char* f : {"\\keep.txt", "\\old name.txt", "\\sub\\deep.bin"})
        EXPECT_GE(first.find(f)->dataLba, fs::ImageBuilder::kHeadSectors) << f;

    fs::Project second;
    secondProject(second);
    const uint32_t start2 = (end1 + 31) / 32 * 32;
    auto b = writeSession(second, start2, tmp / "s2.bin");
    fs::FileSectorSink head(tmp / "h2.bin");
    b->writeHead(head);
    head.close();
    EXPECT_EQ(std::filesystem::file_size(tmp / "h2.bin"), uint64_t{fs::ImageBuilder::kHeadSectors} * 2048);
    placeAt(image, start2, tmp / "s2.bin");
    placeAt(image, 0, tmp / "h2.bin");
    expectBothSessionsInTree(image, {});
}

TEST_F(SessionTest, ImportedFragmentsBecomeOneMultiExtentFile)
{
    // Two extents of the first session that are not adjacent make one file
    // of the second session; an extent that ends inside a sector cannot be
    // followed by another one, and a file missing data is refused.
    writeFile(tmp / "s1/a", std::string(4096, 'a'));
    writeFile(tmp / "s1/gap", std::string(2048, '-'));
    writeFile(tmp / "s1/b", std::string(3000, 'b'));
    fs::Project one;
    for (const char* n : {"a", "gap", "b"})
        one.addFile("\\", n, tmp / "s1" / n);
    auto image = tmp / "frag.iso";
    writeSession(one, 0, tmp / "s1.bin");
    placeAt(image, 0, tmp / "s1.bin");
    const fs::Node* a = one.find("\\a");
    const fs::Node* bb = one.find("\\b");
    ASSERT_GT(bb->dataLba, a->dataLba + 2) << "the extents must not touch";
    const uint32_t start = 400;
    auto second = [&](std::vector<fs::Extent> extents, uint64_t size) {
        fs::Project p;
        p.addImportedFile("\\", "joined", size, std::move(extents));
        writeSession(p, start, tmp / "s2.bin");
    };
    second({{a->dataLba, 4096}, {bb->dataLba, 3000}}, 7096);
    placeAt(image, start, tmp / "s2.bin");
    auto out = tmp / "joined";
    auto r = runTool({"xorriso", "-osirrox", "on", "-load", "sbsector", std::to_string(start), "-indev",
                      image.string(), "-extract", "/joined", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(out), std::string(4096, 'a') + std::string(3000, 'b'));

    struct Row {
        std::vector<fs::Extent> extents;
        uint64_t size;
    } bad[] = {
        {{{bb->dataLba, 3000}, {a->dataLba, 4096}}, 7096}, // first extent ends mid-sector
        {{}, 100},                                          // no data at all
        {{{a->dataLba, 4096}}, 5000},                       // shorter than the file
        {{{0xFFFFFFFF, 4096}}, 4096},                       // unrecorded
    };
    for (auto& row : bad) {
        try {
            second(row.extents, row.size);
            ADD_FAILURE() << "accepted " << row.extents.size() << " extents for " << row.size << " bytes";
        } catch (const fs::FsError& e) {
            EXPECT_EQ(e.code(), fs::errSourceMissing) << e.what();
        }
    }
}

TEST_F(SessionTest, HeadCopyRefusesToOverwriteImportedData)
{
    // Data of an earlier session inside the head (as another writer may
    // have placed it) must not be overwritten, nor a session that starts
    // inside the head.
    fs::Project second;
    second.addImportedFile("\\", "low.bin", 4096, {{100, 4096}});
    auto b = writeSession(second, 1000, tmp / "s2.bin");
    fs::FileSectorSink head(tmp / "h.bin");
    try {
        b->writeHead(head);
        FAIL() << "the head copy would have destroyed imported files";
    } catch (const fs::FsError& e) {
        EXPECT_EQ(e.code(), fs::errWriteFailed);
    }
    fs::Project early;
    auto c = writeSession(early, 200, tmp / "s3.bin");
    fs::FileSectorSink head2(tmp / "h2.bin");
    EXPECT_THROW(c->writeHead(head2), fs::FsError);
}

} // namespace
