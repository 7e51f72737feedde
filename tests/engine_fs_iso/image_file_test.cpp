// Image files appear only when complete: a make killed half-way leaves
// nothing in the target's folder where the file system has unnamed files,
// and elsewhere the next make there removes what the killed one left, but
// never the temporary file of a make that is still running.

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/replacing_file.h"
#include "tests/engine_fs_iso/iso_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Starts a child that makes `target` from `source` and stops for ever at its
// first progress event; returns once that event was seen, after SIGKILL.
void makeAndKill(const std::filesystem::path& source, const std::filesystem::path& target, bool refuseUnnamed)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        fs::ReplacingFile::refuseUnnamedFilesForTesting(refuseUnnamed);
        fs::Project p;
        p.addFile("\\", "big.bin", source);
        fs::BuildOptions o;
        o.kind = fs::FileSystemKind::IsoUdf;
        fs::ImageBuilder b(p, o);
        b.prepare();
        fs::FileSectorSink sink(target);
        b.write(sink, nullptr, [&](uint64_t, uint64_t) {
            char c = 1;
            if (write(ready[1], &c, 1) == 1)
                for (;;)
                    pause();
        });
        _exit(3);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child made no progress";
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

class ImageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(tmp / "src/big.bin", std::string(8 << 20, 'b'));
        std::filesystem::create_directories(tmp / "out");
    }
    void TearDown() override { fs::ReplacingFile::refuseUnnamedFilesForTesting(false); }
    TempDir tmp;
};

} // namespace

TEST_F(ImageFileTest, AKilledMakeLeavesNoFileWhereUnnamedFilesExist)
{
    {
        fs::ReplacingFile probe(tmp / "out/probe");
        if (!probe.unnamed())
            GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    }
    makeAndKill(tmp / "src/big.bin", tmp / "out/disc.iso", false);
    EXPECT_EQ(namesIn(tmp / "out"), std::vector<std::string>{});
}

TEST_F(ImageFileTest, WithoutUnnamedFilesTheNextMakeRemovesWhatAKilledOneLeft)
{
    makeAndKill(tmp / "src/big.bin", tmp / "out/disc.iso", true);
    std::vector<std::string> left = namesIn(tmp / "out");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind(".disc.iso.", 0), 0u) << left[0];
    // Files of other targets and look-alikes are no business of this one.
    writeFile(tmp / "out/.other.iso.abcdef", "another target's");
    writeFile(tmp / "out/.disc.iso.not-a-temp", "not a temporary name");

    fs::ReplacingFile::refuseUnnamedFilesForTesting(true);
    // A make that is still running keeps its temporary file.
    fs::ReplacingFile running(tmp / "out/disc.iso");
    EXPECT_FALSE(running.unnamed());
    running.write(reinterpret_cast<const uint8_t*>("live"), 4);
    EXPECT_EQ(fs::ReplacingFile::removeStaleTemporaries(tmp / "out/disc.iso"), 0);

    fs::Project p;
    p.addFile("\\", "big.bin", tmp / "src/big.bin");
    fs::ImageBuilder b(p, fs::BuildOptions{});
    b.prepare();
    {
        fs::FileSectorSink sink(tmp / "out/disc.iso");
        b.write(sink);
        sink.close();
    }
    EXPECT_EQ(std::filesystem::file_size(tmp / "out/disc.iso"), uint64_t(b.sectorCount()) * 2048);
    running.commit();
    EXPECT_EQ(readFile(tmp / "out/disc.iso"), "live");
    EXPECT_EQ(namesIn(tmp / "out"),
              (std::vector<std::string>{".disc.iso.not-a-temp", ".other.iso.abcdef", "disc.iso"}));
}

TEST_F(ImageFileTest, TheTargetChangesOnlyOnCommit)
{
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "named temporary file" : "unnamed temporary file");
        fs::ReplacingFile::refuseUnnamedFilesForTesting(refuse);
        writeFile(tmp / "out/kept.iso", "the old image");
        {
            fs::ReplacingFile abandoned(tmp / "out/kept.iso");
            abandoned.write(reinterpret_cast<const uint8_t*>("half"), 4);
        }
        EXPECT_EQ(readFile(tmp / "out/kept.iso"), "the old image");
        fs::ReplacingFile done(tmp / "out/kept.iso");
        done.write(reinterpret_cast<const uint8_t*>("new"), 3);
        EXPECT_EQ(readFile(tmp / "out/kept.iso"), "the old image");
        done.commit();
        EXPECT_EQ(readFile(tmp / "out/kept.iso"), "new");
        struct stat st {};
        ASSERT_EQ(stat((tmp / "out/kept.iso").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
        EXPECT_EQ(namesIn(tmp / "out"), std::vector<std::string>{"kept.iso"});
    }
    EXPECT_THROW(fs::ReplacingFile(tmp / "no such folder/x.iso"), fs::FsError);
}
