// The libburn road: the component writes to a "stdio:" pseudo-drive (a file
// libburn drives like a random-access medium) with the code real drives use.

#include "engine/devices/libburn_drive.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

using namespace engine;

TEST(LibburnTest, ProfilesMapToMediumTypes)
{
    using enum devices::MediumType;
    // Pairs of a profile number and the medium type expected for it. 0x00 stands for the case
    // where no type applies and has to give Unknown. A failing row prints its profile in hex, so
    // it can be matched with this table.
    const std::vector<std::pair<int, devices::MediumType>> rows{
        {0x08, CdRom},      {0x09, CdR},       {0x0a, CdRw},     {0x10, DvdRom},
        {0x11, DvdR},       {0x12, DvdRam},    {0x13, DvdRwRestricted}, {0x14, DvdRwSequential},
        {0x15, DvdRDl},     {0x1a, DvdPlusRw}, {0x1b, DvdPlusR}, {0x2a, DvdPlusRwDl},
        {0x2b, DvdPlusRDl}, {0x40, BdRom},     {0x41, BdR},      {0x42, BdRRandom},
        {0x43, BdRe},       {0x51, HdDvdR},    {0x5a, HdDvdRwDl}, {0x00, Unknown},
    };

    for (auto [profile, code] : rows)
        EXPECT_EQ(devices::mediumTypeForProfile(profile), code) << std::hex << profile;
}

TEST(LibburnTest, BurnsAProjectToAStdioDriveAndReadsItBack)
{
    RecorderSandbox box;
    writeFile(box.path("src/hello.txt"), "hello from libburn\n");
    // 2 MiB and 5 bytes is 2097157, so in 2048-byte sectors the file fills 1024 and puts 5 bytes
    // in one more. A reader that rounds the length up or down fails the comparisons below.
    std::string big(2 * 1024 * 1024 + 5, '\0');
    // The pattern repeats after 251 bytes, which does not divide 2048: a sector starts 40 places
    // further into it than the sector before. Swapped or shifted neighbours therefore change the
    // content.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31 % 251);
    writeFile(box.path("src/Sub/big.bin"), big);
    std::filesystem::path disc = box.path("disc.img");
    // The same string is the entry in the environment variable and the name the device is looked
    // up by. The variable has to be set before GetDevices scans.
    std::string address = "stdio:" + disc.string();
    ::setenv("PYROVANE_LIBBURN_DRIVES", address.c_str(), 1);

    TBurnEngine sdk;
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices()) << sdk.GetLastErrorText().toStdString();
    int n = deviceNumber(sdk, address);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(sdk.SetBurnDevice(n));
    ASSERT_TRUE(sdk.GetMediumInformation(0)) << sdk.GetLastErrorText().toStdString();
    // The test has written nothing to disc.img so far, and the drive must report that as an empty
    // disc, not as an error.
    EXPECT_EQ(sdk.MediumInformation().MediumStatus, mtEmptyDisk);

    // The text starts non-empty, so an empty one after the burn proves that the callback ran and
    // reported success; done proves that it ran exactly once.
    QString error = "not called";
    int done = 0;
    sdk.OnBurnDone = [&](TBurnEngine*, const QString& e) {
        error = e;
        ++done;
    };
    ASSERT_TRUE(sdk.SetProjectType(ptData));
    ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path("src/hello.txt").string()), "\\"));
    // The folder is created before the file that goes into it. Disc paths use backslashes, with a
    // single one for the root.
    ASSERT_TRUE(sdk.CreateDir("Sub", "\\"));
    ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path("src/Sub/big.bin").string()), "\\Sub"));
    ASSERT_TRUE(sdk.Prepare()) << sdk.GetLastErrorText().toStdString();
    runOnWorker([&] { sdk.Burn(); });
    ASSERT_EQ(done, 1);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();

    // xorriso reads the image file without the engine, starting at sector 0, and gives relative
    // paths mapped to bytes. Comparing inside EXPECT_TRUE keeps two megabytes of content out of a
    // failure message.
    std::map<std::string, std::string> expected{{"hello.txt", "hello from libburn\n"}, {"Sub/big.bin", big}};
    EXPECT_TRUE(extractWithXorriso(disc, 0, box.path("x")) == expected);

    // The drive reads it back too: track 1 holds an ISO 9660 file system.
    ASSERT_TRUE(sdk.GetMediumInformation(0));
    EXPECT_GT(sdk.MediumInformation().MediumUsedSize, 2.0 * 1024 * 1024);
    ASSERT_TRUE(sdk.GetTrackInformation(0, 1)) << sdk.GetLastErrorText().toStdString();
    EXPECT_TRUE(sdk.TrackInformation().FileSystem.contains(fstISO9660));
    auto view = sdk.OpenFileView(0);
    ASSERT_NE(view, nullptr) << sdk.GetLastErrorText().toStdString();
    std::string back;
    // The content arrives in pieces through the callback, so they are appended in order and
    // compared as a whole afterwards.
    ASSERT_TRUE(view->ReadFile("\\Sub\\big.bin", [&](const uint8_t* p, size_t k) { back.append(reinterpret_cast<const char*>(p), k); }));
    EXPECT_TRUE(back == big);
    // The view is given up before the next burn, so that no reader of the drive is still open
    // while it is written.
    view.reset();

    // A second burn continues the file system in place: new data after the
    // old, the head rewritten through the drive's random-access write.
    writeFile(box.path("more/later.txt"), "added later\n");
    // Only later.txt is added to this project. The final map still expects the two earlier files,
    // so they must be carried over from the file system already on the drive.
    sdk.SetSessionToContinue(0);
    ASSERT_TRUE(sdk.SetProjectType(ptData)) << sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path("more/later.txt").string()), "\\"));
    ASSERT_TRUE(sdk.Prepare()) << sdk.GetLastErrorText().toStdString();
    runOnWorker([&] { sdk.Burn(); });
    ASSERT_EQ(done, 2);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    expected["later.txt"] = "added later\n";
    // Sector 0 is read again, not the start of a later session, because the head there now has to
    // list three files. The fresh folder x2 keeps results of the first extraction out.
    EXPECT_TRUE(extractWithXorriso(disc, 0, box.path("x2")) == expected);
}

TEST(LibburnTest, AStdioDriveIsReadIntoAnImageAndCopiedFromAndTo)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "read through libburn\n");
    writeFile(box.path("src/Sub/b.bin"), std::string(700000, 'b'));
    const std::filesystem::path iso = box.path("a.iso");
    // Rock Ridge (-R) keeps the lower-case names that the last comparison of this test expects.
    ASSERT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", iso.string(), box.path("src").string()})
                  .exitCode,
              0);
    // The source drive gets its own copy of the image, so the checksums below compare against a
    // file that no drive uses. The target starts with zero bytes.
    const std::filesystem::path full = box.path("full.img"), empty = box.path("empty.img");
    std::filesystem::copy_file(iso, full);
    writeFile(empty, "");
    const std::string from = "stdio:" + full.string(), to = "stdio:" + empty.string();
    ::setenv("PYROVANE_LIBBURN_DRIVES", (from + ";" + to).c_str(), 1);
    box.addRecorder("T", "DVD+R");
    box.addRecorder("S", "DVD-ROM", {"--from", iso.string()});

    TBurnEngine sdk;
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    // One log serves the three jobs below, so burnDone counts up 1, 2, 3 and the last entry of
    // burnErrors belongs to the latest job.
    JobEventLog log;
    log.attach(sdk);
    const int source = deviceNumber(sdk, from), target = deviceNumber(sdk, to);
    ASSERT_GT(source, 0);
    ASSERT_GT(target, 0);

    // Into an ISO image: the file system's sectors, as they are.
    ASSERT_TRUE(sdk.SetBurnDevice(source));
    const std::filesystem::path image = box.path("out.iso");
    runOnWorker([&] {
        sdk.CreateImage(QString::fromStdString(image.string()), "", ffISO, {cioCueSheet}, 8, false);
    });
    ASSERT_EQ(log.burnDone, 1);
    EXPECT_EQ(log.burnErrors.back(), "");
    // Equal checksums mean that the length was taken over too: no padding after the last sector
    // and nothing cut off.
    EXPECT_EQ(md5(image), md5(iso));

    // From the drive onto a virtual DVD+R, and from a virtual DVD-ROM onto
    // the empty drive.
    ASSERT_TRUE(sdk.SetReadDevice(source));
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "T")));
    runOnWorker([&] { sdk.CopyDisk(wmDAO, rmUserData, true, false, 8, true); });
    ASSERT_EQ(log.burnDone, 2);
    EXPECT_EQ(log.burnErrors.back(), "");
    vrecOk({"export", box.recorder("T"), box.path("t.iso").string()});
    EXPECT_EQ(md5(box.path("t.iso")), md5(iso));

    ASSERT_TRUE(sdk.SetReadDevice(deviceNumber(sdk, "S")));
    ASSERT_TRUE(sdk.SetBurnDevice(target));
    runOnWorker([&] { sdk.CopyDisk(wmDAO, rmUserData, true, false, 8, true); });
    ASSERT_EQ(log.burnDone, 3);
    EXPECT_EQ(log.burnErrors.back(), "");
    // This copy is compared by its files and not by checksum, so the check does not depend on what
    // follows the file system in the target.
    EXPECT_EQ(extractWithXorriso(empty, 0, box.path("x")),
              (std::map<std::string, std::string>{{"a.txt", "read through libburn\n"},
                                                  {"Sub/b.bin", std::string(700000, 'b')}}));
}

} // namespace
} // namespace pyrovane::test
