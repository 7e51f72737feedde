// Files of 2 GB or more: level 3 of the ISO+UDF bridge records them as
// several ISO 9660 extents; every other ISO choice refuses them with 175.

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/volume_reader.h"
#include "tests/engine_fs_iso/iso_test_support.h"
#include "tests/engine_fs_iso/sample_bytes.h"
#include "tests/support/iso_extents.h"
#include "tests/support/sparse_sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <cstring>

extern char** environ;

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

constexpr uint64_t kMaxExtent = 0x80000000ull - 2048;
// 2.2 GiB and not a whole number of sectors.
constexpr uint64_t kBigSize = 2362232012ull;

// The bytes of the big file that are not zero: offset -> bytes.
using Regions = std::map<uint64_t, std::string>;

// A sparse file of that size with random bytes at its start, across the
// point where the first extent ends, and at its end.
Regions makeBigFile(const std::filesystem::path& file)
{
    Regions regions;
    writeFile(file, "");
    EXPECT_EQ(::truncate(file.c_str(), static_cast<off_t>(kBigSize)), 0);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    const std::pair<uint64_t, size_t> places[] = {{0, 65536}, {kMaxExtent - 30000, 65536}, {kBigSize - 10000, 10000}};
    uint32_t seed = 1;
    for (auto [at, length] : places) {
        regions[at] = randomBytes(length, seed++);
        EXPECT_EQ(::pwrite(fd, regions[at].data(), length, static_cast<off_t>(at)), static_cast<ssize_t>(length));
    }
    ::close(fd);
    return regions;
}

// Fills out[0..count) with the file's bytes from `at` on.
void expectedBytes(const Regions& regions, uint64_t at, size_t count, char* out)
{
    std::memset(out, 0, count);
    for (const auto& [start, bytes] : regions) {
        const uint64_t from = std::max(start, at), to = std::min(start + bytes.size(), at + count);
        if (from < to)
            std::memcpy(out + (from - at), bytes.data() + (from - start), to - from);
    }
}

struct StreamCompare {
    uint64_t bytes = 0;
    uint64_t firstDifference = UINT64_MAX;
    int exitCode = -1;
};

// Runs a program whose standard output is a file's contents and compares
// that stream with the expected bytes as it arrives, so nothing of its size
// is stored or read twice.
StreamCompare compareOutput(const std::vector<std::string>& args, const Regions& regions)
{
    StreamCompare result;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return result;
    }
    ::fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    std::vector<char> got(1 << 20), want(1 << 20);
    for (;;) {
        const ssize_t n = ::read(out[0], got.data(), got.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const auto count = static_cast<size_t>(n);
        const size_t inFile = result.bytes < kBigSize ? static_cast<size_t>(std::min<uint64_t>(count, kBigSize - result.bytes)) : 0;
        expectedBytes(regions, result.bytes, inFile, want.data());
        if (result.firstDifference == UINT64_MAX &&
            (inFile != count || std::memcmp(got.data(), want.data(), count) != 0)) {
            size_t i = 0;
            while (i < inFile && got[i] == want[i])
                ++i;
            result.firstDifference = result.bytes + i;
        }
        result.bytes += count;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(LargeFiles, LevelThreeOfTheBridgeWritesSeveralExtents)
{
    TempDir tmp;
    const auto big = tmp / "big.bin";
    const Regions regions = makeBigFile(big);
    writeFile(tmp / "after.txt", "after the big one\n");
    fs::Project project;
    project.addFile("\\", "big.bin", big);
    project.addFile("\\", "after.txt", tmp / "after.txt");
    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::IsoUdf;
    o.level = fs::ilLevel3;
    o.joliet = true;
    o.rockRidge = true;
    const auto image = tmp / "big.iso";
    {
        fs::ImageBuilder builder(project, o);
        builder.prepare();
        SparseFileSink sink(image, 0, false, true);
        builder.write(sink);
        sink.finish();
    }

    std::string output;
    const auto extents = reportLba(image, "/", &output);
    ASSERT_TRUE(extents.contains("/big.bin")) << output;
    const auto& parts = extents.at("/big.bin");
    ASSERT_EQ(parts.size(), 2u) << output;
    EXPECT_EQ(parts[0].blocks, kMaxExtent / 2048);
    EXPECT_EQ(parts[1].lba, parts[0].lba + parts[0].blocks) << "one run of sectors";
    EXPECT_EQ(parts[1].blocks, (kBigSize - kMaxExtent + 2047) / 2048);
    EXPECT_EQ(parts[0].fileSize, kBigSize);
    ASSERT_TRUE(extents.contains("/after.txt"));
    EXPECT_GE(extents.at("/after.txt").front().lba, parts[1].lba + parts[1].blocks);

    // The engine's own reader joins the records into one file too (plain
    // ISO 9660 and Joliet), with the extents xorriso reports.
    {
        auto source = fs::openImageFile(image);
        fs::VolumeReader reader(*source);
        for (auto kind : {fs::VolumeKind::Iso9660, fs::VolumeKind::Joliet}) {
            reader.use(kind);
            const auto entry = reader.stat(kind == fs::VolumeKind::Iso9660 ? "\\BIG.BIN" : "\\big.bin");
            ASSERT_TRUE(entry.has_value());
            EXPECT_EQ(entry->size, kBigSize);
            ASSERT_EQ(entry->extents.size(), 2u);
            EXPECT_EQ(entry->extents[0].lba, parts[0].lba);
            EXPECT_EQ(entry->extents[0].length, kMaxExtent);
            EXPECT_EQ(entry->extents[1].lba, parts[1].lba);
        }
    }

    // 7-Zip's ISO reader joins the extents into the whole file. (UDF, which
    // describes the file as always, is left out: streaming 2.2 GB twice
    // would only double the time.)
    const StreamCompare c = compareOutput({"7z", "e", "-so", "-tiso", image.string(), "big.bin"}, regions);
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_EQ(c.bytes, kBigSize);
    EXPECT_EQ(c.firstDifference, UINT64_MAX) << "the extracted bytes differ from the source";
    auto small = runTool({"7z", "e", "-so", "-tiso", image.string(), "after.txt"});
    EXPECT_NE(small.output.find("after the big one\n"), std::string::npos);
}

TEST(LargeFiles, OtherChoicesKeepTheLimit)
{
    TempDir tmp;
    const auto big = tmp / "big";
    writeFile(big, "");
    ASSERT_EQ(::truncate(big.c_str(), 0x80000000LL), 0);
    fs::Project p;
    p.addFile("\\", "big", big);
    struct Row {
        fs::FileSystemKind kind;
        fs::TISOLevel level;
        int code;
    } rows[] = {
        {fs::FileSystemKind::IsoUdf, fs::ilLevel1, fs::errFileTooLargeForIso},
        {fs::FileSystemKind::IsoUdf, fs::ilLevel2, fs::errFileTooLargeForIso},
        {fs::FileSystemKind::IsoUdf, fs::ilLevelRomeo, fs::errFileTooLargeForIso},
        {fs::FileSystemKind::Iso, fs::ilLevel3, fs::errFileTooLargeForIso},
        {fs::FileSystemKind::IsoUdf, fs::ilLevel3, fs::errNone},
        {fs::FileSystemKind::Udf, fs::ilLevel1, fs::errNone},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(r.kind) << " level " << r.level);
        fs::BuildOptions o;
        o.kind = r.kind;
        o.level = r.level;
        const int code = prepareCode(p, o);
        EXPECT_EQ(code, r.code);
    }
}

} // namespace
