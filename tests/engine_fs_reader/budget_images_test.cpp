// Images whose every structure is sound but which point many folders, names
// or extents at the same sectors: one walk of them must end within seconds,
// in a little memory, refused as corrupt where they cannot be listed within
// the reader's budget. Each case runs in a child process with limits on its
// time and address space, and its peak memory is measured.

#include "image_tools.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/reader/memory_source.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace pyrovane::fs;
using namespace readertest;

namespace {

struct Enough {};

// Lists the root, then walks every name space and reads the start of every
// file: 0 when all of it reads, 10 when the reader refuses it as corrupt.
int walkBounded(SectorSource& source, BadEntries mode)
{
    try {
        VolumeReader reader(source);
        for (VolumeKind k : {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660}) {
            if (!reader.has(k))
                continue;
            reader.use(k);
            reader.list("\\");
            for (const TreeEntry& t : reader.listTree(mode)) {
                if (t.entry.isDir || !t.entry.error.empty())
                    continue;
                size_t got = 0;
                try {
                    reader.readFile(t.entry, [&](const uint8_t*, size_t n) {
                        if ((got += n) >= 65536)
                            throw Enough{};
                    });
                } catch (const Enough&) {
                }
            }
        }
        return 0;
    } catch (const FsError& e) {
        std::fprintf(stderr, "  reader: %s\n", e.what());
        return e.code() == errCorruptImage ? 10 : 12;
    } catch (const std::bad_alloc&) {
        return 14;
    }
}

struct Case {
    const char* name;
    std::function<std::unique_ptr<SectorSource>(const std::filesystem::path& dir)> make;
    bool readable;
};

std::vector<uint8_t> mkudffsImage(const std::filesystem::path& dir)
{
    std::filesystem::path out = dir / "short.udf";
    if (!std::filesystem::exists(out) &&
        run({"mkudffs", "--new-file", "--media-type=hd", "--blocksize=2048", "--udfrev=2.01", "--ad=short",
             out.string(), "600"}) != 0)
        throw std::runtime_error("mkudffs failed");
    return loadBytes(out);
}

// A sound bridge image of many entries: 3,000 empty files in one folder and
// a few files in nested folders, so a budget that is too tight shows.
std::unique_ptr<SectorSource> soundManyEntries(const std::filesystem::path& dir)
{
    std::filesystem::path src = dir / "many";
    std::filesystem::path out = dir / "many.iso";
    if (!std::filesystem::exists(out)) {
        for (int i = 0; i < 3000; ++i)
            pyrovane::test::writeFile(src / "empty" / ("file_" + std::to_string(i) + ".txt"), "");
        std::string path = "nest";
        for (int d = 0; d < 6; ++d, path += "/level" + std::to_string(d))
            pyrovane::test::writeFile(src / path / "data.bin", std::string(70000, char('a' + d)));
        if (run({"genisoimage", "-quiet", "-J", "-R", "-udf", "-o", out.string(), src.string()}) != 0)
            throw std::runtime_error("genisoimage failed");
    }
    return std::make_unique<MemorySectorSource>(loadBytes(out));
}

std::vector<Case> cases()
{
    return {
        {"sound bridge image of 3,000 empty files", soundManyEntries, true},
        // Without gaps the units of an interleaved file are one run: each
        // record is one extent, and the 2,000 files that share the data read.
        {"interleaved records without gaps over 2 GB", [](auto&) { return interleavedRecordsBomb(0); }, true},
        {"interleaved records with gaps over 2 GB", [](auto&) { return interleavedRecordsBomb(1); }, false},
        {"200 folders overlapping one 4 MB region", [](auto&) { return overlappingFoldersBomb(200); }, false},
        {"2 folders overlapping one 4 MB region", [](auto&) { return overlappingFoldersBomb(2); }, false},
        {"UDF root naming one file entry of 252,000 extents 30,000 times",
         [](auto& dir) { return sharedFileEntryBomb(mkudffsImage(dir), 30000); }, false},
    };
}

} // namespace

TEST(BudgetImages, EachWalkEndsQuicklyInLittleMemory)
{
    if (!haveProgram("genisoimage") || !haveProgram("mkudffs"))
        GTEST_SKIP() << "genisoimage and mkudffs are needed";
    pyrovane::test::TempDir dir;
    for (const Case& c : cases()) {
        for (BadEntries mode : {BadEntries::Fail, BadEntries::Report}) {
            SCOPED_TRACE(std::string(c.name) + (mode == BadEntries::Fail ? " (failing walk)" : " (reporting walk)"));
            // The image is made in the child too, so the parent's memory does
            // not count towards the child's peak.
            ChildResult r = runInChild(
                [&] {
                    std::unique_ptr<SectorSource> source = c.make(dir.path());
                    return walkBounded(*source, mode);
                },
                60, uint64_t(1) << 30);
            ASSERT_NE(r.code, -1) << "the reader crashed";
            ASSERT_NE(r.code, -2) << "the reader did not finish";
            ASSERT_NE(r.code, 14) << "the reader ran out of its 1 GB address space";
            EXPECT_EQ(r.code, c.readable ? 0 : 10);
            EXPECT_LT(r.seconds, 15.0);
            EXPECT_LT(r.peakMegabytes, 300.0);
            std::printf("  %-62s %s %6.2f s %6.1f MB\n", c.name, mode == BadEntries::Fail ? "fail  " : "report",
                        r.seconds, r.peakMegabytes);
        }
    }
}
