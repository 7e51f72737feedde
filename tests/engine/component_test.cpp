// The component on virtual recorders: activation, scan, medium records,
// speeds, session reading and erasing.

#include "engine/fs/volume_reader.h"
#include "tests/engine/engine_test_support.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

using namespace engine;

// Three predicates on the medium code are checked against one table. They are independent: code 3
// is erasable and appendable but not overwritable, while the other erasable codes here are
// overwritable and not appendable.
TEST(ComponentTest, MediumGroupsByTypeCode)
{
    struct Row {
        int code;
        bool erasable, overwritable, appendable;
    };
    // The last two rows, -1 and 35, check that codes without a group answer false to all three
    // questions. The table has gaps, for example 12 and 14, so a change to those codes is not
    // noticed here.
    const std::vector<Row> rows{
        {0, false, false, false},  {1, false, false, false}, {2, false, false, true},  {3, true, false, true},
        {4, false, false, false},  {5, false, false, true},  {6, false, false, true},  {7, true, true, false},
        {8, true, true, false},    {9, true, true, false},   {10, true, true, false}, {11, false, false, true},
        {13, false, false, false}, {15, false, false, true}, {16, true, true, false}, {17, false, false, true},
        {18, false, false, true},  {19, true, true, false},  {20, false, false, false}, {21, false, false, true},
        {22, false, false, false}, {27, false, false, false}, {31, false, false, false}, {32, false, false, false},
        {-1, false, false, false}, {35, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(isErasableType(r.code), r.erasable);
        EXPECT_EQ(isOverwritableType(r.code), r.overwritable);
        EXPECT_EQ(isAppendableType(r.code), r.appendable);
    }
}

// Activation is a slot shared by the whole process. The second component is refused while the
// first holds it, stays inactive, and gets it as soon as the first lets go.
TEST(ComponentTest, OnlyOneActiveComponentPerProcess)
{
    RecorderSandbox box;
    TBurnEngine first, second;
    first.SetActive(true);
    EXPECT_EQ(first.LastError(), 0);
    second.SetActive(true);
    EXPECT_NE(second.LastError(), 0);
    EXPECT_EQ(second.GetLastErrorText(), "Only one instance of internal module can be active at a time");
    EXPECT_FALSE(second.Active());
    // The first component still exists at this point, so it is the deactivation that frees the
    // slot and not the destructor.
    first.SetActive(false);
    second.SetActive(true);
    EXPECT_EQ(second.LastError(), 0);
    EXPECT_TRUE(second.Active());

    // The scan's last fallback: off, the other interface, on again, scan.
    box.addRecorder("E");
    // The interface is changed while the component is off. The check after reactivation makes sure
    // that switching on keeps the chosen type.
    second.SetActive(false);
    second.SetInitASPIType(atWinASPI);
    EXPECT_TRUE(second.SetASPIType(atWinASPI));
    second.SetActive(true);
    EXPECT_EQ(second.ASPIType(), atWinASPI);
    ASSERT_TRUE(second.GetDevices());
    // The helper returns 0 for a recorder that is not listed, so any positive number means the
    // scan found it.
    EXPECT_GT(deviceNumber(second, "E"), 0);
}

// Device numbers start at 1 and belong to the current list. The test follows them through a scan,
// through numbers outside the list, and through the shift caused by the image device.
TEST(ComponentTest, ScanListsVirtualRecordersWithTheirEntries)
{
    RecorderSandbox box;
    // F is created before E on purpose: the list must still show E directly before F, so the order
    // does not come from creation.
    box.addRecorder("F");
    box.addRecorder("E", "DVD+R");
    // Not a recorder: a folder without description, and a broken one.
    std::filesystem::create_directories(box.recorders() / "junk");
    // This folder does have a description, but one that cannot be understood. It must be left out
    // without making the scan fail for E and F.
    writeFile(box.recorders() / "G/recorder.txt", "writes banana\n");

    TBurnEngine sdk;
    EXPECT_FALSE(sdk.GetDevices());
    EXPECT_NE(sdk.LastError(), 0); // not active yet
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    int e = deviceNumber(sdk, "E"), f = deviceNumber(sdk, "F");
    ASSERT_GT(e, 0);
    EXPECT_EQ(f, e + 1);
    EXPECT_EQ(deviceNumber(sdk, "G"), 0);
    EXPECT_EQ(deviceNumber(sdk, "junk"), 0);
    EXPECT_EQ(sdk.GetDevicesEntry(e), "E: Pyrovane Test E");
    // Reading an entry must leave no error, although the folders junk and G were passed over by
    // the scan.
    EXPECT_EQ(sdk.LastError(), 0);
    ASSERT_TRUE(sdk.GetDeviceInfo(f));
    EXPECT_EQ(sdk.DeviceInfo().VendorID, "Pyrovane");
    EXPECT_EQ(sdk.DeviceInfo().ProductID, "Test F");
    EXPECT_EQ(sdk.GetDeviceInfoEntry(f).DriveLetter, "F");

    // Numbers outside the list are errors, with the records reset.
    EXPECT_FALSE(sdk.GetDeviceInfo(sdk.DeviceCount() + 1));
    EXPECT_EQ(sdk.LastError(), eeInvalidDevice);
    EXPECT_TRUE(sdk.GetDevicesEntry(0).isEmpty());
    EXPECT_FALSE(sdk.SetBurnDevice(-3));

    // The image device comes first and moves the drives by one; the burn
    // device keeps pointing at the same recorder.
    ASSERT_TRUE(sdk.SetBurnDevice(f));
    // The shift happens at once, without a new scan. If E was 1 and F was 2, they become 2 and 3,
    // and the stored burn device has to move from 2 to 3 along with them.
    sdk.SetEnableImageDevice(true);
    EXPECT_EQ(sdk.GetDeviceInfoEntry(1).IsImageDevice, true);
    EXPECT_EQ(deviceNumber(sdk, "E"), e + 1);
    EXPECT_EQ(sdk.GetDeviceInfoEntry(sdk.BurnDevice()).DriveLetter, "F");
    // A new scan rebuilds the list, and the burn device must survive that as well.
    ASSERT_TRUE(sdk.GetDevices());
    EXPECT_EQ(sdk.GetDeviceInfoEntry(sdk.BurnDevice()).DriveLetter, "F");
}

// One recorder gets a series of media, and the medium, session and track records are checked for
// each. The expectations branch on two things: whether the medium holds a session and whether it
// is complete.
TEST(ComponentTest, MediumInformationForEachTypeAndState)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "alpha");
    std::filesystem::path iso = box.path("a.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-J", "-o", iso.string(), box.path("src").string()}).exitCode, 0);
    // Media hold whole sectors, so the file size is rounded up: 5000 bytes would count as 3
    // sectors, or 6144 bytes.
    uint64_t isoBytes = (std::filesystem::file_size(iso) + 2047) / 2048 * 2048;

    struct Row {
        const char* type;
        std::vector<std::string> insert;
        TMediumTypeCode code;
        TMediumStatus status;
        int sessions;
    };
    // An inserted image leaves a writable medium incomplete unless --closed is given, as the DVD-R
    // row does. The ROM types are complete without it.
    const std::vector<Row> rows{
        {"CD-R", {}, mtcCD_R, mtEmptyDisk, 0},
        {"CD-RW", {"--from", iso.string()}, mtcCD_RW, mtIncompleteDisk, 1},
        {"CD-ROM", {"--from", iso.string()}, mtcCD_ROM, mtCompleteDisk, 1},
        {"DVD-R", {"--from", iso.string(), "--closed"}, mtcDVD_R, mtCompleteDisk, 1},
        {"DVD+R", {}, mtcDVD_PLUS_R, mtEmptyDisk, 0},
        {"DVD-RW", {}, mtcDVD_RW, mtEmptyDisk, 0},
        {"DVD+RW", {"--from", iso.string()}, mtcDVD_PLUS_RW, mtIncompleteDisk, 1},
        {"DVD-RAM", {}, mtcDVD_RAM, mtEmptyDisk, 0},
        {"DVD-R-DL", {}, mtcDVD_MRDL, mtEmptyDisk, 0},
        {"DVD+R-DL", {}, mtcDVD_RDL_Plus, mtEmptyDisk, 0},
        {"DVD+RW-DL", {}, mtcDVD_RWDL_Plus, mtEmptyDisk, 0},
        {"DVD-ROM", {"--from", iso.string()}, mtcDVD_ROM, mtCompleteDisk, 1},
        {"BD-R", {"--from", iso.string()}, mtcBluray_R, mtIncompleteDisk, 1},
        {"BD-RE", {}, mtcBluray_RE, mtEmptyDisk, 0},
        {"BD-ROM", {"--from", iso.string()}, mtcBluray_ROM, mtCompleteDisk, 1},
    };
    std::string rec = box.addRecorder("E");
    TBurnEngine sdk;
    sdk.SetActive(true);
    // The scan is done once, with the drive empty. Media put in later have to be noticed by the
    // medium query itself.
    ASSERT_TRUE(sdk.GetDevices());
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "E")));

    // No medium: an error, and the record says "no disc".
    EXPECT_FALSE(sdk.GetMediumInformation(0));
    EXPECT_EQ(sdk.LastError(), eeNoMedium);
    EXPECT_EQ(sdk.MediumInformation().MediumTypeCode, mtcUnknown);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        std::vector<std::string> args{"insert", rec, row.type};
        args.insert(args.end(), row.insert.begin(), row.insert.end());
        vrecOk(args);
        ASSERT_TRUE(sdk.GetMediumInformation(0)) << sdk.GetLastErrorText().toStdString();
        const TMediumInfo& m = sdk.MediumInformation();
        EXPECT_EQ(m.MediumTypeCode, row.code);
        EXPECT_EQ(m.MediumStatus, row.status);
        // Sessions are numbered from 1, so the last session's number is also the count, and 0
        // stands for a blank disc.
        EXPECT_EQ(m.LastSession, row.sessions);
        EXPECT_EQ(m.MediumType, mediumTypeName(row.code));
        if (row.sessions == 0) {
            EXPECT_EQ(m.MediumUsedSize, 0);
            EXPECT_EQ(m.MediumFreeSize, m.MediumSize);
            EXPECT_EQ(m.ExtendedMediumType, emtBlank);
        } else {
            EXPECT_EQ(m.MediumUsedSize, static_cast<double>(isoBytes));
            EXPECT_EQ(m.ExtendedMediumType, emtData);
            EXPECT_EQ(m.FirstTrack, 1);
            ASSERT_TRUE(sdk.GetSessionInformation(0, 1));
            EXPECT_EQ(sdk.SessionInformation().SessionSize * 2048, static_cast<int64_t>(isoBytes));
            ASSERT_TRUE(sdk.GetTrackInformation(0, 1));
            EXPECT_EQ(sdk.TrackInformation().Format, tftDataMode1);
            EXPECT_TRUE(sdk.TrackInformation().FileSystem.contains(fstISO9660));
            EXPECT_TRUE(sdk.TrackInformation().FileSystem.contains(fstJoliet));
            // The image was made with Joliet but without UDF, so reporting UDF here would mean a
            // file system was detected that is not on the disc.
            EXPECT_FALSE(sdk.TrackInformation().FileSystem.contains(fstUDF));
        }
        // A written CD leaves its lead-out, the next lead-in and pregap
        // before the next session: 11,400 sectors after the first.
        const bool cd = row.code <= mtcCD_RW;
        if (row.status == mtCompleteDisk)
            EXPECT_EQ(m.MediumFreeSize, 0);
        else
            EXPECT_EQ(m.MediumFreeSize,
                      m.MediumSize - m.MediumUsedSize - (cd && row.sessions > 0 ? 11400.0 * 2048 : 0));
        // Records of sessions and tracks that do not exist are errors.
        EXPECT_FALSE(sdk.GetSessionInformation(0, row.sessions + 1));
        EXPECT_EQ(sdk.SessionInformation().SessionSize, 0);
        EXPECT_FALSE(sdk.GetTrackInformation(0, row.sessions + 1));
        // Each row starts with an empty drive, and the last eject sets up the check after the
        // loop.
        vrecOk({"eject", rec});
    }
    // Taken out between two reads: the second read reports no disc.
    EXPECT_FALSE(sdk.GetMediumInformation(0));
    EXPECT_EQ(sdk.MediumInformation().MediumTypeCode, mtcUnknown);
}

// The test walks requested speeds down from the maximum and collects what the component really
// selects, then changes the medium to show that the speeds follow it.
TEST(ComponentTest, SpeedListOfTheDesignLoopEndsWithDistinctSpeeds)
{
    RecorderSandbox box;
    box.addRecorder("E", "DVD+R");
    TBurnEngine sdk;
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "E")));
    ASSERT_TRUE(sdk.GetMediumInformation(0));
    // A request of -1 selects the maximum, here 16 * 1385 = 22160 KB/s.
    ASSERT_TRUE(sdk.SetBurnSpeed(-1));
    int m = sdk.GetBurnSpeed();
    EXPECT_EQ(m, 16 * 1385);
    EXPECT_EQ(sdk.SpeedToText(m), "16x");

    // The speed-list loop of the data tool: steps of 1x from the maximum.
    QStringList list{sdk.SpeedToText(m)};
    // The factor comes from the text, "16x" without its last letter. It must be positive because
    // the next step divides by it.
    int factor = list[0].chopped(1).toInt();
    ASSERT_GT(factor, 0);
    // Dividing with rounding up keeps the step at 1x or slightly more. Here it is exact: (22160 +
    // 15) / 16 gives 1385.
    int unit = (m + factor - 1) / factor;
    int s = m, rounds = 0;
    // With these numbers the loop makes 15 rounds and stops at 1385, where one more step would
    // reach zero. The cap turns a loop that does not end into a failed check instead of a hanging
    // test.
    while (unit < s && rounds++ < 100) {
        s -= unit;
        sdk.SetBurnSpeed(s);
        // The speed is read back because the component may choose another one than requested.
        // Several requests can land on the same speed, so a text is added only when it differs
        // from the last one.
        QString t = sdk.SpeedToText(sdk.GetBurnSpeed());
        if (t != list.back())
            list << t;
    }
    EXPECT_LT(rounds, 100);
    EXPECT_EQ(list, QStringList({"16x", "12x", "8x", "6x", "4x", "2x"}));

    // A request below every speed gets the lowest; CD speeds count in 150 KB/s.
    sdk.SetBurnSpeed(100);
    EXPECT_EQ(sdk.GetBurnSpeed(), 2 * 1385);
    vrecOk({"eject", box.recorder("E")});
    vrecOk({"insert", box.recorder("E"), "CD-R"});
    // The medium was changed without a new scan, so the maximum must come from the CD now in the
    // drive: 52 * 150 = 7800 KB/s.
    ASSERT_TRUE(sdk.SetBurnSpeed(-1));
    EXPECT_EQ(sdk.GetBurnSpeed(), 52 * 150);
    EXPECT_EQ(sdk.SpeedToText(sdk.GetBurnSpeed()), "52x");
}

// The image comes from genisoimage, so the reading side is tested without any help from the
// component's own writer. The same files are then read through a view, before and after one sector
// is damaged.
TEST(ComponentTest, ReadsVolumesAndFoldersOfAnImageMadeElsewhere)
{
    RecorderSandbox box;
    writeFile(box.path("src/Readme.txt"), "read me");
    // 3000 bytes fill one sector and 952 bytes of a second, so the read must stop inside the last
    // sector.
    writeFile(box.path("src/Docs/Notes.txt"), std::string(3000, 'n'));
    std::filesystem::path iso = box.path("a.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-J", "-R", "-V", "HOLIDAY", "-o", iso.string(),
                       box.path("src").string()}).exitCode, 0);
    box.addRecorder("E", "CD-R", {"--from", iso.string()});
    TBurnEngine sdk;
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "E")));
    sdk.SetDiskSession(0);
    ASSERT_TRUE(sdk.GetISOVolumeInformation()) << sdk.GetLastErrorText().toStdString();
    EXPECT_EQ(sdk.ISOVolumeInformation().VolumeLabel, "HOLIDAY");
    // The disc has no UDF volume. That must be a failure with an error, even though the ISO query
    // just succeeded on the same disc.
    EXPECT_FALSE(sdk.GetUDFVolumeInformation());
    EXPECT_NE(sdk.LastError(), 0);

    QList<TFileEntry> root;
    ASSERT_TRUE(sdk.LoadDirectory("\\", root));
    ASSERT_EQ(root.size(), 2);
    // The order of a listing is not part of what is tested, so the entries are sorted before they
    // are addressed by index.
    std::sort(root.begin(), root.end(),
              [](const TFileEntry& a, const TFileEntry& b) { return a.FileName < b.FileName; });
    EXPECT_EQ(root[0].FileName, "Docs");
    EXPECT_TRUE(root[0].Attrib.contains(ftDirectory));
    EXPECT_EQ(root[1].FileName, "Readme.txt");
    EXPECT_EQ(root[1].FilePath, ""); // the root's entries
    EXPECT_TRUE(root[1].FileOrigin.isEmpty());
    EXPECT_EQ(root[1].FileSize, 7);
    EXPECT_TRUE(root[1].DateTime.isValid());
    QList<TFileEntry> docs;
    ASSERT_TRUE(sdk.LoadDirectory("\\docs", docs)); // letter case ignored
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0].FileName, "Notes.txt");
    EXPECT_EQ(docs[0].FilePath, "\\Docs"); // the folder as the medium names it
    EXPECT_FALSE(sdk.LoadDirectory("\\missing", docs));
    // The list still held Notes.txt from the call before, so a failed load has to clear it rather
    // than leave stale entries.
    EXPECT_TRUE(docs.isEmpty());

    // The medium file view reads the files back.
    auto view = sdk.OpenFileView(0);
    ASSERT_NE(view, nullptr);
    std::string bytes;
    ASSERT_TRUE(view->ReadFile("\\Docs\\Notes.txt", [&](const uint8_t* p, size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); }));
    EXPECT_EQ(bytes, std::string(3000, 'n'));
    // A damaged sector under the file makes the read fail, not return junk.
    auto image = fs::openImageFile(iso);
    // The sector to damage is looked up in the ISO file with the reader library. The address also
    // holds for the disc, which was filled from that same file.
    fs::VolumeReader reader(*image);
    auto notes = reader.stat("\\Docs\\Notes.txt");
    ASSERT_TRUE(notes && !notes->extents.empty());
    vrecOk({"damage", box.recorder("E"), std::to_string(notes->extents[0].lba), "1"});
    // A new view is opened after the damage, so the result does not depend on anything the earlier
    // view may have kept.
    view = sdk.OpenFileView(0);
    ASSERT_NE(view, nullptr);
    QString error;
    EXPECT_FALSE(view->ReadFile("\\Docs\\Notes.txt", [](const uint8_t*, size_t) {}, &error));
    EXPECT_FALSE(error.isEmpty());
    bytes.clear();
    // The damage is limited to one sector of one file; the other file must still read completely.
    EXPECT_TRUE(view->ReadFile("\\Readme.txt", [&](const uint8_t* p, size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); }));
    EXPECT_EQ(bytes, "read me");
}

// Three erases are run: one that works, one on a write-once disc and one without a disc. Each must
// report its end through a single event, with an empty text only for success.
TEST(ComponentTest, EraseReturnsAtOnceAndEndsWithOneEvent)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "alpha");
    std::filesystem::path iso = box.path("a.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-o", iso.string(), box.path("src").string()}).exitCode, 0);
    box.addRecorder("E", "DVD-RW", {"--from", iso.string()});
    box.addRecorder("F", "DVD+R", {"--from", iso.string()});

    TBurnEngine sdk;
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    std::vector<QString> errors;
    // The flag is combined over every event, so one call on another thread is enough to make the
    // final check fail.
    bool onOwnThread = true;
    int burnDone = 0; // an erase never ends with the burn's event
    sdk.OnBurnDone = [&](TBurnEngine*, const QString&) { ++burnDone; };
    sdk.OnEraseDone = [&](TBurnEngine* sender, const QString& error) {
        EXPECT_EQ(sender, &sdk);
        onOwnThread = onOwnThread && QThread::currentThread() == sdk.thread();
        errors.push_back(error);
    };

    // Rewritable: erased, and the event comes after Erase returned.
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "E")));
    sdk.Erase(true, false);
    // The event is delivered on this very thread, which is still busy here. An entry at this point
    // would mean that Erase called the handler before it returned.
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(waitFor([&] { return errors.size() == 1; }));
    EXPECT_EQ(errors[0], "");
    ASSERT_TRUE(sdk.GetMediumInformation(0));
    EXPECT_EQ(sdk.MediumInformation().MediumStatus, mtEmptyDisk);

    // Write-once: refused, one event with a text, data kept.
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "F")));
    sdk.Erase(false, false);
    ASSERT_TRUE(waitFor([&] { return errors.size() == 2; }));
    EXPECT_FALSE(errors[1].isEmpty());
    ASSERT_TRUE(sdk.GetMediumInformation(0));
    // The session is still there, which shows that the refusal came before the data was touched.
    EXPECT_EQ(sdk.MediumInformation().LastSession, 1);

    // No medium at all: still exactly one event.
    vrecOk({"eject", box.recorder("F")});
    sdk.Erase(true, false);
    ASSERT_TRUE(waitFor([&] { return errors.size() == 3; }));
    EXPECT_FALSE(errors[2].isEmpty());
    // The condition is never true, so this waits out its whole time limit and gives a surplus
    // event the chance to arrive before the count is checked.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(burnDone, 0);
    EXPECT_TRUE(onOwnThread);
}

// Closing turns an appendable CD-R into a complete disc without free space. A second close then
// has nothing left to close and must fail with a text.
TEST(ComponentTest, CloseSessionEndsAnAppendableDisc)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "alpha");
    std::filesystem::path iso = box.path("a.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-o", iso.string(), box.path("src").string()}).exitCode, 0);
    box.addRecorder("E", "CD-R", {"--from", iso.string()});
    TBurnEngine sdk;
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "E")));
    ASSERT_TRUE(sdk.CloseSession(sdk.GetBurnDevice()));
    ASSERT_TRUE(sdk.GetMediumInformation(0));
    EXPECT_EQ(sdk.MediumInformation().MediumStatus, mtCompleteDisk);
    EXPECT_EQ(sdk.MediumInformation().MediumFreeSize, 0);
    EXPECT_FALSE(sdk.CloseSession(sdk.GetBurnDevice()));
    EXPECT_FALSE(sdk.GetLastErrorText().isEmpty());
}

} // namespace
} // namespace pyrovane::test
