// Failures of prepare and write: each gives its code and leaves no image
// behind that could pass for a good one.

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "tests/engine_fs_iso/iso_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// Drives the image builder into its failures and checks the error code as well as what is left on
// disk. The fixture holds ISO options with Joliet and Rock Ridge, and writeCode runs the write
// stage on a builder that a test has prepared, or deliberately not. Control goes from project to
// prepare to write: size, name, depth and space problems must surface in prepare, while sources
// changed in between and cancellation surface in write. A change to the project after prepare
// makes the builder unprepared again.
class BuilderErrorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        iso.kind = fs::FileSystemKind::Iso;
        iso.joliet = true;
        iso.rockRidge = true;
    }
    // Writes a prepared builder into `image`; returns the error code.
    int writeCode(fs::ImageBuilder& b, const std::filesystem::path& image, const std::atomic<bool>* stop = nullptr)
    {
        try {
            // The sink lives inside the try block, so an exception destroys it without close
            // before the handler returns the code. The target is replaced only when close is
            // reached, and an error from close itself is reported in the same way.
            fs::FileSectorSink sink(image);
            b.write(sink, stop);
            sink.close();
        } catch (const fs::FsError& e) {
            return e.code();
        }
        return fs::errNone;
    }
    TempDir tmp;
    fs::BuildOptions iso;
};

TEST_F(BuilderErrorsTest, NotEnoughSpaceAtTheBoundary)
{
    writeFile(tmp / "f", std::string(10 * 2048, 'f'));
    fs::Project p;
    p.addFile("\\", "f", tmp / "f");
    fs::ImageBuilder probe(p, iso);
    probe.prepare();
    // The limit comes from a first prepare of the same project, not from a fixed number, so the
    // test holds when the layout changes. Exactly this many free sectors must pass, and one fewer
    // must fail.
    const uint32_t needed = probe.sectorCount();
    for (auto [free, code] : {std::pair<uint64_t, int>{needed, fs::errNone}, {needed - 1, fs::errNotEnoughSpace}}) {
        auto o = iso;
        o.freeSectors = free;
        EXPECT_EQ(prepareCode(p, o), code) << free;
    }
}

TEST_F(BuilderErrorsTest, FilesOver2GBNeedUdfOnly)
{
    // Sparse files: their size is all that prepare looks at.
    auto big = tmp / "big", edge = tmp / "edge";
    writeFile(big, "");
    writeFile(edge, "");
    // 0x80000000 is 2147483648 bytes, exactly 2 GiB and the first size refused. The other file is
    // one byte smaller and is the largest accepted.
    ASSERT_EQ(::truncate(big.c_str(), 0x80000000LL), 0);
    ASSERT_EQ(::truncate(edge.c_str(), 0x7FFFFFFFLL), 0);
    fs::Project p;
    p.addFile("\\", "edge", edge);
    EXPECT_EQ(prepareCode(p, iso), fs::errNone) << "2 GiB less one byte still fits";
    p.addFile("\\", "big", big);
    try {
        fs::ImageBuilder b(p, iso);
        b.prepare();
        FAIL();
    } catch (const fs::FsError& e) {
        EXPECT_EQ(e.code(), fs::errFileTooLargeForIso);
        EXPECT_STREQ(e.what(), "ISO file system cannot handle any file with size more than 2GB. "
                               "Switch to UDF only (without ISO9660).");
    }
    // An imported file counts as well.
    fs::Project q;
    // An imported file has a size and an extent but no source path, so the limit must be checked
    // on the recorded size. 0x90000000 is 2.25 GiB.
    q.addImportedFile("\\", "old", 0x90000000ull, {{500, 0x90000000ull}});
    EXPECT_EQ(prepareCode(q, iso), fs::errFileTooLargeForIso);
}

TEST_F(BuilderErrorsTest, SourceProblemsFailTheWriteAndLeaveNoImage)
{
    // A row's change is applied to a source of 8000 bytes after prepare has recorded it. 5000 and
    // 9000 bytes therefore count as changed in either direction, and a removed file has a code of
    // its own.
    struct Row {
        const char* what;
        std::function<void(const std::filesystem::path&)> change;
        int code;
    } rows[] = {
        {"shrunk", [](const std::filesystem::path& f) { writeFile(f, std::string(5000, 's')); }, fs::errSourceChanged},
        {"grown", [](const std::filesystem::path& f) { writeFile(f, std::string(9000, 'g')); }, fs::errSourceChanged},
        {"deleted", [](const std::filesystem::path& f) { std::filesystem::remove(f); }, fs::errSourceMissing},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto src = tmp / (std::string(r.what) + ".src");
        auto other = tmp / "other.src";
        writeFile(src, std::string(8000, 'o'));
        writeFile(other, std::string(3 * 1024 * 1024, 'x'));
        fs::Project p;
        // Files with a higher userParam are placed first. These 3 MiB are thus ahead of the bad
        // source, and the failure comes when output is already under way.
        p.addFile("\\", "other", other).userParam = 10; // streamed first
        p.addFile("\\", "file", src);
        fs::ImageBuilder b(p, iso);
        b.prepare();
        // This must come after prepare; done earlier, the new size would simply be taken as the
        // right one, or the missing file would be reported by prepare.
        r.change(src);
        auto image = tmp / (std::string(r.what) + ".iso");
        writeFile(image, "an older image that must survive");
        EXPECT_EQ(writeCode(b, image), r.code);
        EXPECT_EQ(readFile(image), "an older image that must survive");
        // A named temporary file carries the target's name followed by a dot and a suffix, so
        // ".iso." in a name gives one away, while the finished images end in ".iso".
        for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
            EXPECT_EQ(e.path().filename().string().find(".iso."), std::string::npos) << "temporary file left: " << e.path();
    }
}

TEST_F(BuilderErrorsTest, PrepareRejectsMissingSourcesNamesAndDepth)
{
    writeFile(tmp / "f", "f");
    {
        fs::Project p;
        p.addFile("\\", "f", tmp / "f");
        // The project took the path while the file existed, so the loss is noticed by prepare and
        // not by addFile. The file is moved back because the blocks below use it.
        std::filesystem::rename(tmp / "f", tmp / "g");
        EXPECT_EQ(prepareCode(p, iso), fs::errSourceMissing);
        std::filesystem::rename(tmp / "g", tmp / "f");
    }
    {
        fs::Project p;
        p.addFile("\\", std::string(65, 'n'), tmp / "f");
        EXPECT_EQ(prepareCode(p, iso), fs::errInvalidName) << "Joliet holds 64 characters";
        auto noJoliet = iso;
        noJoliet.joliet = false;
        EXPECT_EQ(prepareCode(p, noJoliet), fs::errNone);
    }
    {
        // Eight levels with the root are allowed; a ninth needs the option.
        fs::Project p;
        std::string path;
        // The root is level 1, so seven nested folders, l2 to l8, reach level 8. Parents are
        // created before their children as the path grows.
        for (int level = 2; level <= 8; ++level) {
            path += "\\l" + std::to_string(level);
            p.createDir(path);
        }
        // The file sits inside the level 8 folder and does not count as a level of its own.
        p.addFile(path, "f", tmp / "f");
        EXPECT_EQ(prepareCode(p, iso), fs::errNone);
        p.createDir(path + "\\l9");
        EXPECT_EQ(prepareCode(p, iso), fs::errTooDeep);
        auto many = iso;
        many.allowManyDirectories = true;
        EXPECT_EQ(prepareCode(p, many), fs::errNone);
    }
}

TEST_F(BuilderErrorsTest, WriteWithoutPrepareAndCancellation)
{
    writeFile(tmp / "f", std::string(6 * 1024 * 1024, 'c'));
    fs::Project p;
    p.addFile("\\", "f", tmp / "f");
    fs::ImageBuilder b(p, iso);
    EXPECT_EQ(writeCode(b, tmp / "unprepared.iso"), fs::errNotPrepared);
    EXPECT_FALSE(std::filesystem::exists(tmp / "unprepared.iso"));
    b.prepare();
    // The flag is set before the write starts, so the result does not depend on timing.
    std::atomic<bool> stop{true};
    EXPECT_EQ(writeCode(b, tmp / "cancelled.iso", &stop), fs::errCancelled);
    EXPECT_FALSE(std::filesystem::exists(tmp / "cancelled.iso"));
    // The same prepared builder still writes a complete image afterwards.
    EXPECT_EQ(writeCode(b, tmp / "done.iso"), fs::errNone);
    // A tree changed after prepare must be prepared again: the old layout
    // points at items that may be gone.
    writeFile(tmp / "g", "g");
    // Adding and removing the same file leaves the tree as it was, yet the preparation must still
    // lapse: it is the change that counts, not the final content.
    p.addFile("\\", "g", tmp / "g");
    p.remove("\\g");
    EXPECT_FALSE(b.prepared());
    EXPECT_EQ(writeCode(b, tmp / "stale.iso"), fs::errNotPrepared);
    EXPECT_FALSE(std::filesystem::exists(tmp / "stale.iso"));
    auto r = runTool({"xorriso", "-osirrox", "on", "-indev", (tmp / "done.iso").string(), "-extract", "/f",
                      (tmp / "f.out").string()});
    // The extraction comes last, so it also shows that the refused write left the finished image
    // intact.
    EXPECT_EQ(readFile(tmp / "f.out"), readFile(tmp / "f")) << r.output;
}

} // namespace
