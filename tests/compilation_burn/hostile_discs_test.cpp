// Hostile discs through the real `filbrook ... -BM ... -X` on a virtual
// recorder: folders that loop (ISO 9660, UDF, Rock Ridge), names that
// differ only in letter case, a session that cannot be read and images
// made to exhaust a reader. Each run ends within seconds in little memory;
// a session that cannot be read is refused with a red line and a failed
// run, the medium unchanged; the one that can be read continues into a
// session holding every earlier file, as the independent readers see it.

#include "tests/engine_fs_reader/image_tools.h"
#include "tests/support/recorder_program_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace pyrovane::test;
using namespace readertest;
namespace fsys = std::filesystem;

namespace {

class HostileDiscs : public RecorderProgramTest {
protected:
    HostileDiscs() : RecorderProgramTest("pyrovane-hostile", "Eject=0\nSleep=0\nVerify=0\n") {}

    void SetUp() override
    {
        RecorderProgramTest::SetUp();
        // This is the one file the burn adds. Its text differs from the text of every file on the
        // discs, because the extracted files are later looked up by their bytes.
        writeFile(dir / "new/added.txt", "added in the new session\n");
    }

    ToolResult vrec(std::vector<std::string> args) { return vrecTool(std::move(args)); }

    // sub/inner.txt, sub/deeper/, top.txt and a chain of nine folders
    // a/.../i, of which Rock Ridge relocates the eighth; made by genisoimage
    // with the given switches.
    fsys::path treeImage(const std::string& name, const std::vector<std::string>& switches)
    {
        // Calls share this source folder and write the same tree into it again, so images differ
        // only by the switches and the output name.
        const fsys::path src = dir / "tree";
        writeFile(src / "top.txt", "top of the tree\n");
        writeFile(src / "sub/inner.txt", std::string(5000, 'i'));
        fsys::create_directories(src / "sub/deeper");
        // ISO 9660 allows eight directory levels with the root as the first, so a is level 2 and h
        // would be level 9. That is why h is the folder that gets relocated.
        writeFile(src / "a/b/c/d/e/f/g/h/i/bottom.txt", "bottom\n");
        const fsys::path out = dir / name;
        std::vector<std::string> args{"genisoimage", "-quiet"};
        args.insert(args.end(), switches.begin(), switches.end());
        args.insert(args.end(), {"-o", out.string(), src.string()});
        // An ASSERT macro cannot be used in a function that returns a value, so a failed tool run
        // is recorded here and the path is still returned.
        EXPECT_EQ(run(args), 0);
        return out;
    }
    fsys::path patched(const fsys::path& image, const std::function<void(std::vector<uint8_t>&)>& patch)
    {
        std::vector<uint8_t> bytes = loadBytes(image);
        patch(bytes);
        // The edit is made in memory and saved under a second name, so the image the tool wrote
        // stays as it was.
        const fsys::path out = image.string() + ".patched";
        saveBytes(out, bytes);
        return out;
    }
};

} // namespace

TEST_F(HostileDiscs, EachEndsWithinSecondsAndLosesNothing)
{
    // The skip returns from the whole test, so one absent tool leaves every row unrun, including
    // the rows that do not use it.
    for (const char* tool : {"genisoimage", "mkudffs", "xorriso", "7z"})
        if (!haveProgram(tool))
            GTEST_SKIP() << tool << " is needed";
    struct Row {
        const char* disc;
        // A function rather than a path, so an image is built only when its row is reached.
        std::function<fsys::path()> image;
        std::vector<std::string> damage; // LBA, COUNT for pyrovane-vrec damage
        bool continued;                  // the session can be read and is continued
    };
    const Row rows[] = {
        {"ISO 9660 folder extent pointing back at the root",
         [&] {
             return patched(treeImage("plain.iso", {}), [](auto& img) {
                 // Bytes 2 to 9 of an ISO 9660 directory record hold the extent's address in both
                 // byte orders. With the root's address there, SUB/DEEPER lists SUB again, and the
                 // path SUB/DEEPER/SUB/DEEPER goes on without end.
                 const size_t deeper = record(img, isoFolder(img, {"SUB"}), "DEEPER");
                 putBoth32(img.data() + deeper + 2, primaryRootLba(img));
             });
         },
         {}, false},
        {"Rock Ridge relocation pointing at an ancestor",
         [&] {
             return patched(treeImage("rr.iso", {"-R"}), [](auto& img) {
                 // In G the relocated folder is only a placeholder whose CL entry gives the real
                 // address, after four bytes of signature, length and version. Sent to A/B, the
                 // path A/B/C/D/E/F/G/H arrives at B again.
                 const size_t moved = record(img, isoFolder(img, {"A", "B", "C", "D", "E", "F", "G"}), "H");
                 putBoth32(img.data() + suspEntry(img, moved, "CL") + 4, isoFolder(img, {"A", "B"}));
             });
         },
         {}, false},
        {"UDF identifier naming the root's file entry",
         [&] {
             return patched(treeImage("bridge.iso", {"-J", "-R", "-udf"}), [](auto& img) {
                 // Tag 256 is the file set descriptor. Its root directory ICB starts at byte 400
                 // with a four-byte length, so the block number of the root's file entry is at
                 // 404.
                 const size_t fsd = size_t(findUdfTag(img, 256)) * 2048;
                 const size_t fid = udfIdentifier(img, "deeper");
                 // The ICB of a file identifier starts at byte 20, which puts its block number at
                 // 24. The descriptor's tag carries a CRC, so the identifier is resealed after the
                 // edit; with a stale CRC it could be refused before the loop is met.
                 putLe32(img.data() + fid + 24, le32(img.data() + fsd + 404));
                 resealFid(img, fid);
             });
         },
         {}, false},
        {"a session whose descriptors cannot be read",
         [&] { return treeImage("isoonly.iso", {"-J", "-R"}); }, {"16", "2"}, false},
        {"interleaved records over 2 GB",
         [&] {
             const fsys::path out = dir / "interleaved.img";
             interleavedRecordsBomb(1)->save(out);
             return out;
         },
         {}, false},
        {"200 folders overlapping one 4 MB region",
         [&] {
             // By the row's own figures, reading each folder whole would come to 200 x 4 MB = 800
             // MB, against the 300 MB allowed below.
             const fsys::path out = dir / "overlapping.img";
             overlappingFoldersBomb(200)->save(out);
             return out;
         },
         {}, false},
        {"a UDF root naming one file entry of 252,000 extents 30,000 times",
         [&] {
             const fsys::path base = dir / "short.udf";
             EXPECT_EQ(run({"mkudffs", "--new-file", "--media-type=hd", "--blocksize=2048", "--udfrev=2.01",
                            "--ad=short", base.string(), "600"}),
                       0);
             const fsys::path out = dir / "shared.img";
             // Expanding the shared entry anew for each name would mean 30,000 x 252,000, about
             // 7.5 billion extents.
             sharedFileEntryBomb(loadBytes(base), 30000)->save(out);
             return out;
         },
         {}, false},
        {"names that differ only in letter case",
         [&] {
             // The pairs can exist side by side only where the test's own file system tells letter
             // case apart. Each file has its own text, so it can be recognised even after a
             // rename.
             const fsys::path src = dir / "cases";
             writeFile(src / "Case/upper.txt", "upper\n");
             writeFile(src / "case/lower.txt", "lower\n");
             writeFile(src / "File.txt", "File\n");
             writeFile(src / "file.txt", "file\n");
             const fsys::path out = dir / "cases.iso";
             EXPECT_EQ(run({"genisoimage", "-quiet", "-J", "-R", "-udf", "-o", out.string(), src.string()}), 0);
             return out;
         },
         {}, true},
    };
    std::printf("  %-66s %8s %9s %s\n", "disc", "seconds", "peak MB", "exit");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.disc);
        const fsys::path image = row.image();
        insertMedium("DVD+R", {"--from", image.string()});
        // The damage is done to the inserted medium and not to the image. Sectors 16 and 17 are
        // where an ISO 9660 volume keeps its first descriptors.
        if (!row.damage.empty()) {
            ASSERT_EQ(vrec({"damage", recorder(), row.damage[0], row.damage[1]}).exitCode, 0);
        }
        // Taken after the damage, so that the comparison with the later output shows only what the
        // run itself changed.
        const std::string before = vrec({"show", recorder()}).output;
        // Without this, a line logged for an earlier row could satisfy or break the searches
        // below. Removing a log that does not exist yet is no error.
        fsys::remove(options.appData / "Pyrovane/Pyrovane/log.txt");

        const auto start = std::chrono::steady_clock::now();
        const ProgramResult r =
            runProgram("filbrook", {"DATA", (dir / "new").string(), "E", "-BM", "NEXT", "-X"}, options);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("  %-66s %8.2f %9.1f %d\n", row.disc, seconds, double(r.peakMemoryKb) / 1024.0, r.exitCode);
        const std::string log = readFile(options.appData / "Pyrovane/Pyrovane/log.txt");
        // These two come first and end the test, since times, logs and exit codes of a killed or
        // crashed run would say little.
        ASSERT_FALSE(r.timedOut) << "the run did not end by itself";
        ASSERT_EQ(r.signal, 0) << "the run crashed";
        EXPECT_LT(seconds, 20.0);
        EXPECT_LT(r.peakMemoryKb, 300 * 1024);
        const std::string after = vrec({"show", recorder()}).output;
        // A refusal must show in four places: the exit code, the log, the error output and the
        // unchanged medium. The open bracket at the end of the searched text means that a reason
        // has to follow.
        if (!row.continued) {
            EXPECT_NE(r.exitCode, 0);
            EXPECT_NE(log.find("the session on the disc cannot be read ("), std::string::npos) << log;
            EXPECT_NE(r.err.find("the session on the disc cannot be read ("), std::string::npos) << r.err;
            EXPECT_EQ(log.find("Burn process"), std::string::npos) << log;
            EXPECT_EQ(after, before) << "the medium changed";
            continue;
        }
        // Continued: the new session holds every earlier file, with its
        // bytes, beside the new one; the first session is as it was.
        ASSERT_TRUE(r.exitedWith(0)) << r.err << log;
        // The searched text is 16 characters long and the number after it runs to the next space.
        // With "session 2 start 1234 " at position 0 the space is at 20, so substr(16, 4) gives
        // 1234.
        const auto at = after.find("session 2 start ");
        ASSERT_NE(at, std::string::npos) << after;
        const std::string secondStart = after.substr(at + 16, after.find(' ', at + 16) - at - 16);
        const fsys::path exported = dir / "medium.img";
        ASSERT_EQ(vrec({"export", recorder(), exported.string()}).exitCode, 0);
        const fsys::path out = dir / "out";
        fsys::remove_all(out);
        // The sector address makes xorriso load the second session's tree, so files found here are
        // really held by the new session.
        const ToolResult x = runTool({"xorriso", "-load", "sbsector", secondStart, "-indev", "stdio:" + exported.string(),
                                      "-osirrox", "on", "-extract", "/", out.string()});
        ASSERT_EQ(x.exitCode, 0) << x.output;
        // Keyed by contents, with the path as the value, because clashing names may have been
        // changed in the new session. Files with equal bytes would share a key, so five distinct
        // texts give five entries.
        std::map<std::string, std::string> found;
        for (const auto& e : fsys::recursive_directory_iterator(out))
            if (e.is_regular_file())
                found[readFile(e.path())] = fsys::relative(e.path(), out).string();
        for (const char* bytes : {"upper\n", "lower\n", "File\n", "file\n", "added in the new session\n"}) {
            EXPECT_TRUE(found.count(bytes)) << "the new session lacks the file holding " << bytes;
        }
        EXPECT_EQ(found.size(), 5u);
        EXPECT_NE(log.find("differs from another only in letter case"), std::string::npos) << log;
        // 7z is given no session address. The search respects letter case, so File.txt and
        // file.txt must both be listed as they were first written.
        const ToolResult z = runTool({"7z", "l", exported.string()});
        for (const char* name : {"Case/upper.txt", "case/lower.txt", "File.txt", "file.txt"}) {
            EXPECT_NE(z.output.find(name), std::string::npos) << z.output;
        }
    }
}
