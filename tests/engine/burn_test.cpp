// Data burns through the component on virtual recorders and the image
// device, judged by xorriso on the exported medium.

#include "tests/engine/engine_test_support.h"

#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

namespace pyrovane::test {
namespace {

using namespace engine;

// Maps the path of a file, relative to `root`, to its whole contents. Because the keys leave the
// root out, a source folder and a folder extracted from a disc compare equal wherever they lie.
// Folders add no entry, so an empty folder that got lost on the disc would not show in a
// comparison, while an empty file does appear, with an empty string.
std::map<std::string, std::string> tree(const std::filesystem::path& root)
{
    std::map<std::string, std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            files[std::filesystem::relative(it->path(), root).string()] = readFile(it->path());
    return files;
}

// Builds `size` bytes that depend only on the position and `seed`, so a test can call it again for
// the expected contents instead of keeping a copy. With seed 'a', byte 0 is 'a', byte 1 is 'a' + 7
// = 'h', and byte 2048 is 'a' + 14337 % 23 = 'a' + 8 = 'i'. Neighbouring 2048-byte blocks
// therefore start differently, and a swapped or repeated one breaks the comparison.
std::string bigText(size_t size, char seed)
{
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + (i * 7 + i / 2048) % 23);
    // The shorter of two texts with the same seed is a prefix of the longer one. High seeds such
    // as 'z' run past 127, so the result is to be treated as bytes, not as readable text.
    return s;
}

TEST(BurnTest, DataBurnOnBlankDvdPlusRReadsBackEqual)
{
    RecorderSandbox box;
    writeFile(box.path("src/readme.txt"), "hello\n");
    // 3 MiB fill exactly 1536 blocks of 2048 bytes; the 77 bytes more leave a last block that is
    // mostly padding. Extraction has to give back the exact length, not the rounded one. The empty
    // file below covers the other edge, a file without any data.
    writeFile(box.path("src/Photos/big.bin"), bigText(3 * 1024 * 1024 + 77, 'a'));
    writeFile(box.path("src/Photos/Empty.txt"), "");
    writeFile(box.path("src/Photos/Deep/x.txt"), "x");
    box.addRecorder("E", "DVD+R");

    BurnRig b("E");
    b.sdk.Options.VolumeLabel = "MYDISC";
    ASSERT_TRUE(b.sdk.SetProjectType(ptISOUDF));
    b.addTree(box.path("src"));
    ASSERT_TRUE(b.burn()) << b.events.error.toStdString() << b.sdk.GetLastErrorText().toStdString();

    // Events: progress first (size known from the first), then finalize, then one done.
    ASSERT_GE(b.events.order.size(), 3u);
    EXPECT_EQ(b.events.order.front(), "process");
    // The finalize event must come directly before the done event. The size check above has to be
    // fatal, because with fewer than two events this unsigned index would wrap around.
    EXPECT_EQ(b.events.order[b.events.order.size() - 2], "finalize");
    EXPECT_EQ(b.events.order.back(), "done");
    EXPECT_EQ(b.events.burnDone, 1);
    EXPECT_TRUE(b.events.allOnOwnThread);
    EXPECT_GT(b.events.firstImageSize, 3.0 * 1024 * 1024);
    // The bytes reported last must equal the size announced in the first event, exactly. Both are
    // doubles, which hold whole numbers of this magnitude without rounding.
    EXPECT_EQ(b.events.lastBytes, b.events.firstImageSize);
    EXPECT_EQ(b.sdk.LastError(), 0);

    std::string show = vrecOk({"show", box.recorder("E")});
    // Without osFinalize in the switches the disc stays open for more sessions;
    // FinalizeClosesTheDiscForFurtherSessions covers the opposite case.
    EXPECT_NE(show.find("status appendable"), std::string::npos) << show;
    EXPECT_NE(show.find("ISO9660 Joliet UDF"), std::string::npos) << show;
    vrecOk({"export", box.recorder("E"), box.path("out.iso").string()});
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so that a mismatch does not print
    // megabytes of file contents.
    EXPECT_TRUE(extractWithXorriso(box.path("out.iso"), 0, box.path("x")) == tree(box.path("src")));
    ToolResult label = runTool({"isoinfo", "-d", "-i", box.path("out.iso").string()});
    EXPECT_NE(label.output.find("Volume id: MYDISC"), std::string::npos) << label.output;

    // A second Burn without a new Prepare fails, with its own single event.
    runOnWorker([&] { b.sdk.Burn(); });
    // The counter runs on from the successful burn: 1 before, 2 now. A value of 3 would mean that
    // the refused burn reported its end twice.
    EXPECT_EQ(b.events.burnDone, 2);
    EXPECT_FALSE(b.events.error.isEmpty());
}

// Writes two sessions with two separate engines, so what the second one knows of the first has to
// come from the disc. The second session is then read from its own start sector and the first from
// sector 0, which shows both the merged tree and the untouched old one.
TEST(BurnTest, SecondSessionOnCdRSeesTheFirstSessionsFiles)
{
    RecorderSandbox box;
    writeFile(box.path("one/first.txt"), "first session");
    writeFile(box.path("one/Shared/keep.txt"), bigText(10000, 'k'));
    writeFile(box.path("two/second.txt"), "second session");
    box.addRecorder("E", "CD-R");
    {
        BurnRig b("E");
        ASSERT_TRUE(b.sdk.SetProjectType(ptData));
        b.addTree(box.path("one"));
        ASSERT_TRUE(b.burn()) << b.events.error.toStdString();
    }
    {
        BurnRig b("E");
        // An ISO-only session does not fit a UDF project; it fits ptData.
        b.sdk.SetSessionToContinue(0);
        // The session to continue is chosen first, since the project type is checked against what
        // that session holds. A refused type does not spoil the choice: the next call with ptData
        // succeeds without selecting the session again.
        EXPECT_FALSE(b.sdk.SetProjectType(ptUDFDVD));
        EXPECT_EQ(b.sdk.LastError(), eeIncompatibleSession);
        ASSERT_TRUE(b.sdk.SetProjectType(ptData)) << b.sdk.GetLastErrorText().toStdString();
        // The project holds the old tree; creating an existing folder succeeds.
        EXPECT_TRUE(b.sdk.CreateDir("Shared", "\\"));
        b.addTree(box.path("two"));
        // Takes the file out of the new session's tree only. On write-once media the old data
        // stays where it is, which is why the first session still shows first.txt at the end of
        // the test.
        ASSERT_TRUE(b.sdk.RemoveFile("first.txt", "\\"));
        ASSERT_TRUE(b.burn()) << b.events.error.toStdString();
    }
    std::string show = vrecOk({"show", box.recorder("E")});
    // Start sector of the second session, handed to the extraction below so that it reads that
    // session's tree. Zero would make it read the first session instead, hence the check that
    // follows.
    uint32_t start2 = sessionStart(show, 2);
    EXPECT_GT(start2, 0u);
    vrecOk({"export", box.recorder("E"), box.path("out.iso").string()});
    auto second = extractWithXorriso(box.path("out.iso"), start2, box.path("x2"));
    // keep.txt was never added to the second project; it is here because the continued session
    // brought it in. first.txt is missing because it was removed before the burn.
    std::map<std::string, std::string> expected{{"Shared/keep.txt", bigText(10000, 'k')},
                                                {"second.txt", "second session"}};
    EXPECT_EQ(second, expected);
    // The first session still reads as it was written.
    auto first = extractWithXorriso(box.path("out.iso"), 0, box.path("x1"));
    EXPECT_EQ(first, tree(box.path("one")));
}

// On rewritable media the continued project replaces the old file system instead of adding a
// session, so the exported image is read from sector 0 and must show the merged tree there.
TEST(BurnTest, DvdPlusRwIsRewrittenInPlace)
{
    RecorderSandbox box;
    writeFile(box.path("one/a.txt"), bigText(70000, 'a'));
    writeFile(box.path("two/b.txt"), "bee");
    box.addRecorder("E", "DVD+RW");
    {
        BurnRig b("E");
        ASSERT_TRUE(b.sdk.SetProjectType(ptISOUDF));
        b.addTree(box.path("one"));
        ASSERT_TRUE(b.burn()) << b.events.error.toStdString();
    }
    {
        BurnRig b("E");
        b.sdk.SetSessionToContinue(0);
        ASSERT_TRUE(b.sdk.SetProjectType(ptISOUDF)) << b.sdk.GetLastErrorText().toStdString();
        b.addTree(box.path("two"));
        // The change list of the data tool: a rename and removals of what is not there.
        ASSERT_TRUE(b.sdk.RenameFile("\\A.TXT", "\\c.txt"));
        // The rename above already found a.txt under the name A.TXT, so lookup ignores case. These
        // two removals must fail without harming the project: the folder never existed, and a.txt
        // has been c.txt since the rename. Swapping the order would delete the file the test
        // expects to keep.
        EXPECT_FALSE(b.sdk.RemoveDir("\\Nowhere"));
        EXPECT_FALSE(b.sdk.RemoveFile("a.txt", "\\"));
        ASSERT_TRUE(b.burn()) << b.events.error.toStdString();
    }
    std::string show = vrecOk({"show", box.recorder("E")});
    EXPECT_EQ(show.find("session 2"), std::string::npos) << show; // one growing session
    vrecOk({"export", box.recorder("E"), box.path("out.iso").string()});
    std::map<std::string, std::string> expected{{"c.txt", bigText(70000, 'a')}, {"b.txt", "bee"}};
    EXPECT_TRUE(extractWithXorriso(box.path("out.iso"), 0, box.path("x")) == expected);
    // The extraction above judges the ISO 9660 side only. A clean exit from udfinfo shows that the
    // UDF structures are still recognised after the rewrite.
    ToolResult udf = runTool({"udfinfo", box.path("out.iso").string()});
    EXPECT_EQ(udf.exitCode, 0) << udf.output;
}

TEST(BurnTest, UdfOnlyDiscIsContinuedInPlaceAndReadBy7z)
{
    RecorderSandbox box;
    writeFile(box.path("one/Old/a.txt"), bigText(5000, 'u'));
    writeFile(box.path("two/b.txt"), "udf two");
    box.addRecorder("E", "BD-RE");
    {
        BurnRig b("E");
        // Set before the project type is chosen, and again for the second burn, because a new
        // engine does not take over the options of the one before it.
        b.sdk.UDFOptions.Version = uv250;
        ASSERT_TRUE(b.sdk.SetProjectType(ptUDFDVD));
        b.addTree(box.path("one"));
        ASSERT_TRUE(b.burn()) << b.events.error.toStdString();
    }
    {
        BurnRig b("E");
        b.sdk.UDFOptions.Version = uv250;
        b.sdk.SetSessionToContinue(0);
        EXPECT_FALSE(b.sdk.SetProjectType(ptData)); // no ISO 9660 on the disc
        ASSERT_TRUE(b.sdk.SetProjectType(ptUDFDVD)) << b.sdk.GetLastErrorText().toStdString();
        b.addTree(box.path("two"));
        ASSERT_TRUE(b.burn()) << b.events.error.toStdString();
        // Asks for the track again after the burn, so the file systems checked below are those
        // found on the rewritten disc.
        ASSERT_TRUE(b.sdk.GetTrackInformation(0, 1));
        EXPECT_TRUE(b.sdk.TrackInformation().FileSystem.contains(fstUDF));
        EXPECT_FALSE(b.sdk.TrackInformation().FileSystem.contains(fstISO9660));
    }
    vrecOk({"export", box.recorder("E"), box.path("out.img").string()});
    // xorriso reads ISO 9660 and this disc has none, so 7z does the extraction. The output folder
    // must be joined to -o without a space, and -y keeps the tool from waiting for an answer.
    ToolResult r = runTool({"7z", "x", "-y", "-o" + box.path("x").string(), box.path("out.img").string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, std::string> expected{{"Old/a.txt", bigText(5000, 'u')}, {"b.txt", "udf two"}};
    EXPECT_TRUE(tree(box.path("x")) == expected);
}

TEST(BurnTest, ProjectLargerThanTheFreeSpaceFailsWith145AndKeepsTheDisc)
{
    RecorderSandbox box;
    writeFile(box.path("one/a.txt"), "a");
    writeFile(box.path("big/b.bin"), bigText(1500000, 'b'));
    // 600 blocks of 2048 bytes give 1,228,800 bytes, while b.bin needs 1,500,000, or 733 blocks.
    // It would not fit even on the blank disc, so the result does not hang on how much the first
    // session took up.
    box.addRecorder("E", "CD-R", {"--size", std::to_string(600 * 2048)});
    {
        BurnRig b("E");
        ASSERT_TRUE(b.sdk.SetProjectType(ptData));
        b.addTree(box.path("one"));
        ASSERT_TRUE(b.burn());
    }
    // Taken after the first session and compared as a whole at the end, so a new session or a
    // changed status would be noticed.
    std::string before = vrecOk({"show", box.recorder("E")});
    BurnRig b("E");
    ASSERT_TRUE(b.sdk.SetProjectType(ptData));
    b.addTree(box.path("big"));
    EXPECT_FALSE(b.sdk.Prepare());
    EXPECT_EQ(b.sdk.LastError(), 145);
    // Burning anyway ends with one failure event and changes nothing.
    runOnWorker([&] { b.sdk.Burn(); });
    EXPECT_EQ(b.events.burnDone, 1);
    EXPECT_FALSE(b.events.error.isEmpty());
    EXPECT_EQ(vrecOk({"show", box.recorder("E")}), before);
}

// Cancels a second session while it is being written. The first session is exported before and
// after, so the test can compare the raw bytes as well as the extracted files.
TEST(BurnTest, AbortDuringBurnEndsOnceWithAnErrorAndLeavesEarlierSessionsIntact)
{
    RecorderSandbox box;
    writeFile(box.path("one/a.txt"), "kept");
    // 40 MiB leave plenty still to write when the first progress event arrives, so the abort falls
    // inside the burn and not after its end.
    writeFile(box.path("big/b.bin"), bigText(40 * 1024 * 1024, 'z'));
    box.addRecorder("E", "CD-R");
    {
        BurnRig b("E");
        ASSERT_TRUE(b.sdk.SetProjectType(ptData));
        b.addTree(box.path("one"));
        ASSERT_TRUE(b.burn());
    }
    vrecOk({"export", box.recorder("E"), box.path("before.iso").string()});

    BurnRig b("E");
    ASSERT_TRUE(b.sdk.SetProjectType(ptData));
    b.addTree(box.path("big"));
    // Cancel from the GUI thread as soon as writing shows progress; Abort
    // must return while the worker waits for this very handler.
    b.events.onFirstProgress = [&] { b.sdk.Abort(); };
    ASSERT_TRUE(b.sdk.Prepare());
    runOnWorker([&] { b.sdk.Burn(); });
    EXPECT_EQ(b.events.burnDone, 1);
    EXPECT_FALSE(b.events.error.isEmpty());
    EXPECT_EQ(b.sdk.LastError(), eeAborted);
    // An aborted burn must not announce finalizing, only its single end event.
    EXPECT_EQ(std::count(b.events.order.begin(), b.events.order.end(), "finalize"), 0);

    // The medium is sane: readable records, the first session byte for byte.
    ASSERT_TRUE(b.sdk.GetMediumInformation(0));
    std::string show = vrecOk({"show", box.recorder("E")});
    EXPECT_NE(show.find("session 1 start 0"), std::string::npos) << show;
    vrecOk({"export", box.recorder("E"), box.path("after.iso").string()});
    std::string beforeBytes = readFile(box.path("before.iso"));
    // Only the beginning is compared, because the aborted session may have left more data behind
    // the first. If the later export were shorter, substr would return less than the earlier bytes
    // and the check would fail too.
    EXPECT_TRUE(readFile(box.path("after.iso")).substr(0, beforeBytes.size()) == beforeBytes);
    EXPECT_EQ(extractWithXorriso(box.path("after.iso"), 0, box.path("x")), tree(box.path("one")));
}

// Lets a source file grow between Prepare and Burn, from 300,000 bytes (147 blocks) to 400,000
// (196 blocks). Both texts share a seed, so the first 300,000 bytes are the same and the contents
// alone would not give the change away.
TEST(BurnTest, SourceThatChangesAfterPrepareFailsTheBurnAndClaimsNoGoodSession)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.bin"), bigText(300000, 'q'));
    box.addRecorder("E", "DVD+R");
    BurnRig b("E");
    ASSERT_TRUE(b.sdk.SetProjectType(ptData));
    EXPECT_FALSE(b.sdk.AddFile(QString::fromStdString(box.path("src/missing.txt").string()), "\\"));
    // Read at once, before further calls on the engine can replace the error. The failed AddFile
    // must leave the project usable, as the steps after it show.
    EXPECT_NE(b.sdk.LastError(), 0);
    b.addTree(box.path("src"));
    ASSERT_TRUE(b.sdk.Prepare());
    writeFile(box.path("src/a.bin"), bigText(400000, 'q'));
    runOnWorker([&] { b.sdk.Burn(); });
    EXPECT_EQ(b.events.burnDone, 1);
    EXPECT_FALSE(b.events.error.isEmpty());
    std::string show = vrecOk({"show", box.recorder("E")});
    bool blank = show.find("status blank") != std::string::npos;
    bool damaged = show.find("damaged") != std::string::npos;
    // Two endings are accepted: the change was noticed before anything was written, or the session
    // was begun and is marked as damaged. An ordinary good session is not.
    EXPECT_TRUE(blank || damaged) << show;
}

TEST(BurnTest, EjectAfterBurnOpensTheTrayAndKeepsTheWrittenDisc)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "a");
    box.addRecorder("E", "CD-R");
    BurnRig b("E");
    b.sdk.Options.Switches.include(osEjectAfterBurn);
    ASSERT_TRUE(b.sdk.SetProjectType(ptData));
    b.addTree(box.path("src"));
    ASSERT_TRUE(b.burn()) << b.events.error.toStdString();

    // Out of the drive: the engine sees no disc, the recorder still holds it.
    EXPECT_FALSE(b.sdk.GetMediumInformation(0));
    // The failure must be reported as a missing disc, not as an unreadable one.
    EXPECT_EQ(b.sdk.LastError(), eeNoMedium);
    std::vector<std::string> shown;
    std::istringstream show(vrecOk({"show", box.recorder("E")}));
    for (std::string line; std::getline(show, line);)
        shown.push_back(line);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "tray open: medium out of the drive");
    EXPECT_EQ(shown[2], "status appendable");
    vrecOk({"export", box.recorder("E"), box.path("out.iso").string()});
    EXPECT_EQ(extractWithXorriso(box.path("out.iso"), 0, box.path("x")), tree(box.path("src")));

    // Loading pushes it back in, as it was; a locked door keeps it there.
    ASSERT_TRUE(b.sdk.LoadDevice(0)) << b.sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(b.sdk.GetMediumInformation(0)) << b.sdk.GetLastErrorText().toStdString();
    EXPECT_EQ(b.sdk.MediumInformation().LastSession, 1);
    EXPECT_TRUE(b.sdk.LoadDevice(0)); // closing a closed tray changes nothing
    ASSERT_TRUE(b.sdk.LockDevice(0));
    // The refused eject must leave the disc in place, which the medium query after it confirms.
    // Once unlocked, the same call succeeds and the query fails again.
    EXPECT_FALSE(b.sdk.EjectDevice(0));
    EXPECT_TRUE(b.sdk.GetMediumInformation(0));
    ASSERT_TRUE(b.sdk.UnlockDevice(0));
    EXPECT_TRUE(b.sdk.EjectDevice(0));
    EXPECT_FALSE(b.sdk.GetMediumInformation(0));
}

TEST(BurnTest, FinalizeClosesTheDiscForFurtherSessions)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "a");
    box.addRecorder("E", "CD-R");
    BurnRig b("E");
    b.sdk.Options.Switches.include(osFinalize);
    ASSERT_TRUE(b.sdk.SetProjectType(ptData));
    b.addTree(box.path("src"));
    ASSERT_TRUE(b.burn()) << b.events.error.toStdString();
    EXPECT_NE(vrecOk({"show", box.recorder("E")}).find("status closed"), std::string::npos);
    // Queries the disc again, so that the status checked next is the one after the burn.
    ASSERT_TRUE(b.sdk.GetMediumInformation(0));
    EXPECT_EQ(b.sdk.MediumInformation().MediumStatus, mtCompleteDisk);
    EXPECT_FALSE(b.sdk.Prepare());
    // A closed disc is refused for its state, with a different error from the 145 of a project
    // that is too large.
    EXPECT_EQ(b.sdk.LastError(), eeMediumNotWritable);
}

// Sets `sdk` up to make data images at `target` through its image device.
void useImageDevice(TBurnEngine& sdk, const std::filesystem::path& target)
{
    // The ASSERT macros only leave this helper, not the test that calls it. Callers therefore wrap
    // the call in ASSERT_NO_FATAL_FAILURE, or they would go on with a device that is only half set
    // up.
    sdk.SetEnableImageDevice(true);
    sdk.SetBurningDevicesOnly(false);
    sdk.SetActive(true);
    ASSERT_EQ(sdk.LastError(), 0);
    ASSERT_TRUE(sdk.SetBurnDevice(1)); // no device query needed
    ASSERT_TRUE(sdk.SetImageFilePath(QString::fromStdString(target.string())));
    ASSERT_TRUE(sdk.SetProjectType(ptData));
}

// Makes the same target twice with one engine: once to the end, and once aborted over the finished
// image. The second make must leave the first image as it was.
TEST(BurnTest, ImageDeviceWritesTheImageOnlyWhenComplete)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "image me");
    writeFile(box.path("big/b.bin"), bigText(30 * 1024 * 1024, 'i'));
    std::filesystem::create_directories(box.path("out"));
    TBurnEngine sdk;
    EventLog events;
    events.attach(sdk);
    std::filesystem::path target = box.path("out/disc.iso");
    ASSERT_NO_FATAL_FAILURE(useImageDevice(sdk, target));
    ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path("src/a.txt").string()), "\\"));
    ASSERT_TRUE(sdk.Prepare()) << sdk.GetLastErrorText().toStdString();
    runOnWorker([&] { sdk.Burn(); });
    ASSERT_EQ(events.burnDone, 1);
    EXPECT_TRUE(events.error.isEmpty()) << events.error.toStdString();
    EXPECT_EQ(extractWithXorriso(target, 0, box.path("x")), tree(box.path("src")));

    // An aborted make keeps the earlier image and leaves no temporary file.
    std::string earlier = readFile(target);
    // Empties the project but not the setup: image path and project type are not set again, and
    // the second make still aims at the same target.
    sdk.ClearAll();
    ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path("big/b.bin").string()), "\\"));
    events.firstImageSize = -1;
    events.onFirstProgress = [&] { sdk.Abort(); };
    ASSERT_TRUE(sdk.Prepare());
    runOnWorker([&] { sdk.Burn(); });
    // The log is shared by both makes, so one end event for the aborted make brings the count to
    // 2.
    EXPECT_EQ(events.burnDone, 2);
    EXPECT_FALSE(events.error.isEmpty());
    EXPECT_TRUE(readFile(target) == earlier);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(box.path("out")))
        ++files;
    // The one entry is disc.iso itself; a leftover partial image in the target folder would make
    // it 2.
    EXPECT_EQ(files, 1);
}

// A make several times larger than the image device's writeback step, and
// fast enough that many per cent pass between two progress events: the
// image is whole, and the last event still reports all of it at 100 per
// cent.
TEST(BurnTest, LargeImageIsWholeAndItsLastProgressEventIsComplete)
{
    RecorderSandbox box;
    // 4097 is two blocks of 2048 bytes plus one byte, so the last block of the file holds a single
    // byte. The small file comes next and shows that what follows the large one is still found.
    writeFile(box.path("src/big.bin"), bigText(40 * 1024 * 1024 + 4097, 'q'));
    writeFile(box.path("src/small.txt"), "after the big one");
    std::filesystem::create_directories(box.path("out"));
    TBurnEngine sdk;
    EventLog events;
    events.attach(sdk);
    const std::filesystem::path target = box.path("out/large.iso");
    ASSERT_NO_FATAL_FAILURE(useImageDevice(sdk, target));
    for (const char* name : {"src/big.bin", "src/small.txt"})
        ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path(name).string()), "\\"));
    ASSERT_TRUE(sdk.Prepare()) << sdk.GetLastErrorText().toStdString();
    runOnWorker([&] { sdk.Burn(); });
    ASSERT_EQ(events.burnDone, 1);
    ASSERT_TRUE(events.error.isEmpty()) << events.error.toStdString();
    EXPECT_EQ(events.lastPercent, 100.0f);
    EXPECT_EQ(events.lastBytes, events.firstImageSize);
    // Ties the progress figures to the real file: first announced size, last reported bytes and
    // length on disk must all agree.
    EXPECT_EQ(events.lastBytes, static_cast<double>(std::filesystem::file_size(target)));
    EXPECT_EQ(extractWithXorriso(target, 0, box.path("x")), tree(box.path("src")));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(box.path("out")))
        left.push_back(e.path().filename().string());
    // Compares names instead of a count, so a failure shows which file was left over.
    EXPECT_EQ(left, std::vector<std::string>{"large.iso"});
}

// Checks the comparison callback from both ends: what the engine passes to it during Prepare, and
// whether its answers decide where the data lies on the finished image.
TEST(BurnTest, ArrangementEventOrdersFilesOnTheCallingThread)
{
    RecorderSandbox box;
    writeFile(box.path("src/low.txt"), "low");
    writeFile(box.path("src/high.txt"), "high");
    writeFile(box.path("src/mid.txt"), "mid");
    TBurnEngine sdk;
    sdk.SetEnableImageDevice(true);
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.SetBurnDevice(1));
    ASSERT_TRUE(sdk.SetImageFilePath(QString::fromStdString(box.path("o.iso").string())));
    ASSERT_TRUE(sdk.SetProjectType(ptData));
    // Added as low, high, mid, while the wanted order is high, mid, low. Neither the order of
    // adding nor the alphabetical one (high, low, mid) would pass by accident.
    for (auto [name, priority] : {std::pair{"low.txt", 0}, std::pair{"high.txt", 100}, std::pair{"mid.txt", 50}}) {
        ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path(std::string("src/") + name).string()), "\\"));
        ASSERT_TRUE(sdk.SetFileUserParam(QString("\\") + name, priority));
    }
    int calls = 0;
    bool sameThread = true;
    bool namedAsTheProject = true;
    std::thread::id worker;
    sdk.OnCompareFilesForArrangement = [&](TBurnEngine*, const TFileEntry& a, const TFileEntry& b, bool& first) {
        ++calls;
        // Gathers results in flags instead of asserting here; one wrong call turns the flag false
        // for good, and the test checks it after the thread has ended.
        sameThread = sameThread && std::this_thread::get_id() == worker;
        // Root items: no folder path, their names, and the file each comes from.
        for (const TFileEntry* e : {&a, &b})
            namedAsTheProject = namedAsTheProject && e->FilePath.isEmpty() &&
                                e->FileOrigin == QString::fromStdString(box.path("src/" + e->FileName.toStdString()).string());
        // Setting `first` to true puts `a` ahead of `b`. With mid (50) against low (0) it is true,
        // with low against high (100) it is false.
        first = a.UserParam > b.UserParam;
    };
    bool prepared = false;
    // Prepare runs on a thread of its own, which notes its id before the call. Callbacks made from
    // the test's main thread or from another helper thread would then be told apart.
    std::thread t([&] {
        worker = std::this_thread::get_id();
        prepared = sdk.Prepare();
    });
    // The join comes before the flags and counters are read, so this thread sees their final
    // values.
    t.join();
    ASSERT_TRUE(prepared) << sdk.GetLastErrorText().toStdString();
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(sameThread);
    EXPECT_TRUE(namedAsTheProject);
    runOnWorker([&] { sdk.Burn(); });
    // Data order on the image: high, then mid, then low.
    ToolResult r = runTool({"xorriso", "-indev", box.path("o.iso").string(), "-find", "/", "-type", "f", "-exec",
                            "report_lba", "--"});
    size_t high = r.output.find("/high.txt"), mid = r.output.find("/mid.txt"), low = r.output.find("/low.txt");
    ASSERT_NE(high, std::string::npos) << r.output;
    // Finds the start block of the file whose name stands at `at`. It searches backwards for the
    // label that opens the line, skips its 14 characters and reads two numbers separated by a
    // comma; the second is the block address. A line beginning "File data lba: 0 , 35 ," gives 35.
    auto lbaOf = [&](size_t at) {
        size_t line = r.output.rfind("File data lba:", at);
        std::istringstream in(r.output.substr(line + 14));
        long x, lba;
        char comma;
        in >> x >> comma >> lba;
        return lba;
    };
    EXPECT_LT(lbaOf(high), lbaOf(mid));
    EXPECT_LT(lbaOf(mid), lbaOf(low));
}

} // namespace
} // namespace pyrovane::test
