// Rules of the disc utilities that need no disc: the write-speed list over a
// fake speed source, the details tool's names, status, sizes and drive
// table, the drive facts read from sysfs paths and RPC state bytes, and the
// mounted medium file view's refusal to follow links.

#include "compilation/burn/verify.h"
#include "engine/burn_engine.h"
#include "engine/devices/drive_features.h"
#include "engine/medium_file_view.h"
#include "shell/frm_details.h"
#include "tests/support/temp_dir.h"
#include "utilities/common/speed_list.h"
#include "utilities/common/utility_window.h"
#include "utilities/surveon/surveon_report.h"

#include <QComboBox>
#include <QTest>

#include <cmath>

using namespace pyrovane;
namespace fsys = std::filesystem;

namespace {

// A medium whose speeds are `granted` (KB/s, fastest first), named as
// factors of `unit`, as the engine grants them: the fastest at or below a
// request, the slowest when all are above, the fastest for -1.
struct FakeSpeeds {
    // The lookup in source() stops at the first entry that fits, so this must stay in descending
    // order: with {1764, 7056} a request of 8000 would be answered with 1764.
    std::vector<int> granted;
    int unit = 150;
    // Keeps the requests in the order they came, so that a test can tell what was asked for first.
    std::vector<int> requests;
    // The speed granted by the last request, which is where the code under test has left the
    // engine.
    int current = 0;

    // Both functions hold a pointer to this object, so it must outlive the returned source and
    // must not be moved or copied in its place while the source is in use.
    compilation::SpeedSource source()
    {
        return {[this](int request) {
                    requests.push_back(request);
                    // Starts with the slowest speed, which stands if the loop finds nothing at or
                    // below the request. With 7056, 3528, 3500 and 1764 granted, a request of 3527
                    // ends at 3500 and one of 1000 stays at 1764.
                    current = granted.empty() ? 0 : granted.back();
                    // With nothing granted a request of -1 also takes the loop, which then has
                    // nothing to run over: front() is not called on an empty list and the answer
                    // stays 0.
                    if (request < 0 && !granted.empty())
                        current = granted.front();
                    else
                        for (int s : granted)
                            if (s <= request) {
                                current = s;
                                break;
                            }
                    return current;
                },
                [this](int kbps) {
                    // Rounds to the nearest factor, so different speeds can share a name: at unit
                    // 147 both 3528 (24.0) and 3500 (23.8) become 24x. A unit of 0 gives 0x
                    // instead of a division by zero.
                    return QString::number(unit > 0 ? int(std::lround(double(kbps) / unit)) : 0) + QLatin1Char('x');
                }};
    }
};

// Counts down from max and stops before zero: 7056 in steps of 147 gives 48 speeds, the last being
// 147. The step must be positive, or the loop does not come down to its end.
std::vector<int> everyStep(int max, int step)
{
    std::vector<int> v;
    for (int s = max; s > 0; s -= step)
        v.push_back(s);
    return v;
}

// Both ends are included, so factors(48, 1) has 48 texts. It gives an empty list when from is
// below to.
QStringList factors(int from, int to)
{
    QStringList l;
    for (int f = from; f >= to; --f)
        l << QString::number(f) + QLatin1Char('x');
    return l;
}

} // namespace

// Qt Test runs the private slots as tests. A slot with a twin ending in _data runs once for each
// row that the twin adds, and QFETCH reads the columns by name and type, so both must agree with
// addColumn.
class UtilitiesRulesTest : public QObject {
    Q_OBJECT

private slots:
    void speedList_data()
    {
        QTest::addColumn<bool>("noDisc");
        QTest::addColumn<QList<int>>("granted");
        QTest::addColumn<int>("nameUnit");
        QTest::addColumn<bool>("lowSpeed");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("selected");
        // The KB/s per factor that BuildSpeedList is expected to leave in the window, as opposed
        // to nameUnit, which the fake uses to make the names.
        QTest::addColumn<uint>("unit");
        // The speed the fake must stand at after the list is built. Rows without a disc carry 0
        // here, and it is not compared for them.
        QTest::addColumn<int>("engineLeftAt");

        const std::vector<int> all = everyStep(7056, 147);
        const QList<int> steps(all.begin(), all.end());
        // 7056 / 147 = 48, so each granted speed has its own factor. The fastest entry is
        // selected, yet the engine is left at the slowest speed, 147.
        QTest::newRow("7056 KB/s named 48x") << false << steps << 147 << false << factors(48, 1) << 0 << 147u << 147;
        // LowSpeed moves just the selection, to index 47, the last of 48 entries (1x). The list,
        // the unit and the engine's final speed are those of the row above.
        QTest::newRow("7056 KB/s, LowSpeed") << false << steps << 147 << true << factors(48, 1) << 47 << 147u << 147;
        // Speeds the engine names alike, and gaps: one entry per text, fastest first.
        QTest::newRow("snapped speeds") << false << QList<int>{7056, 3528, 3500, 1764} << 147 << false
                                        << QStringList{"48x", "24x", "12x"} << 0 << 147u << 1764;
        // 60 / 150 = 0.4 is rounded down to 0x. No unit can be worked out by dividing by that
        // factor, and the expected unit is 0.
        QTest::newRow("factor 0") << false << QList<int>{60} << 150 << false << QStringList{"0x"} << 0 << 0u << 60;
        // Nothing is granted here, so the six texts cannot come from the fake: they are a fixed
        // list, counted in units of 150.
        QTest::newRow("no medium") << true << QList<int>{} << 150 << false
                                   << QStringList{"52x", "32x", "24x", "16x", "8x", "4x"} << 0 << 150u << 0;
        QTest::newRow("no medium, LowSpeed") << true << QList<int>{} << 150 << true
                                             << QStringList{"52x", "32x", "24x", "16x", "8x", "4x"} << 5 << 150u << 0;
    }

    // The list, its selection and the engine's speed afterwards; a list
    // filled from code runs no speed choice.
    void speedList()
    {
        QFETCH(bool, noDisc);
        QFETCH(QList<int>, granted);
        QFETCH(int, nameUnit);
        QFETCH(bool, lowSpeed);
        QFETCH(QStringList, items);
        QFETCH(int, selected);
        QFETCH(uint, unit);
        QFETCH(int, engineLeftAt);

        utilities::UtilityWindow window(false);
        window.sdk_NoDisc = noDisc;
        // Cleared before the call, so that a unit other than 0 found afterwards was set by
        // BuildSpeedList.
        window.WriteSpeedUnit = 0;
        // Filled by position: the granted speeds, the unit for the names, no requests yet and a
        // current speed of 0. Reordering the members of FakeSpeeds would break this line.
        FakeSpeeds speeds{{granted.begin(), granted.end()}, nameUnit, {}, 0};
        int choices = 0;
        connect(window.cb_WriteSpeed, &QComboBox::currentIndexChanged, this, [&] { ++choices; });
        const compilation::WriteSpeedList list = utilities::BuildSpeedList(window, speeds.source(), lowSpeed);
        QCOMPARE(list.items, items);
        QStringList shown;
        for (int i = 0; i < window.cb_WriteSpeed->count(); ++i)
            shown << window.cb_WriteSpeed->itemText(i);
        // The returned list and the combo box are compared apart, since later steps use the shown
        // texts and the index together and the two must not drift.
        QCOMPARE(shown, items);
        QCOMPARE(window.cb_WriteSpeed->currentIndex(), selected);
        QCOMPARE(uint(window.WriteSpeedUnit), unit);
        // Must come before front(), which is undefined on an empty vector; QVERIFY leaves the
        // function when it fails.
        QVERIFY(!speeds.requests.empty());
        // The fastest speed is asked for first, in the rows without a disc too.
        QCOMPARE(speeds.requests.front(), -1);
        if (!noDisc)
            QCOMPARE(speeds.current, engineLeftAt);
        // The speed the tools hand over before erasing: the shown entry.
        window.bool_LowSpeed = lowSpeed;
        // The expected request depends on LowSpeed alone: 1 with it, whether the selected entry is
        // 1x or 4x, and -1 without it. By the rule of the fake above, 1 lies below the granted
        // speeds and so yields the slowest, while -1 yields the fastest.
        const auto request = shell::burnSpeedRequest(lowSpeed, shown, selected, window.WriteSpeedUnit);
        QVERIFY(request.has_value());
        QCOMPARE(*request, lowSpeed ? 1 : -1);
    }

    void discType_data()
    {
        QTest::addColumn<int>("code");
        // The type text as the engine reports it; the name column holds what surveonDiscType makes
        // of it together with the code and the size.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("name");
        QTest::newRow("BD-R 25 GB") << 18 << "BD-R" << 25025314816.0 << "BD-R";
        // One byte below the limit of 50,050,629,632, which the next row meets exactly: the limit
        // itself already counts as DL.
        QTest::newRow("BD-R just below DL") << 18 << "BD-R" << 50050629631.0 << "BD-R";
        QTest::newRow("BD-R DL") << 18 << "BD-R" << 50050629632.0 << "BD-R DL";
        // From this size XL is added behind DL and does not replace it.
        QTest::newRow("BD-RE XL") << 19 << "BD-RE" << 100103356416.0 << "BD-RE DL XL";
        QTest::newRow("BD-R random XL") << 21 << "BD-R" << 128001769472.0 << "BD-R DL XL";
        // 60,000,000,000 bytes is above the DL limit of the Blu-ray rows, yet the name gets no
        // suffix, so size alone must not decide.
        QTest::newRow("HD DVD is no Blu-ray") << 22 << "HD DVD-R" << 60000000000.0 << "HD DVD-R";
        // The engine's RO and SR endings are dropped, so both kinds of DVD-RW get the same name.
        QTest::newRow("DVD-RW restricted") << 7 << "DVD-RW RO" << 4706074624.0 << "DVD-RW";
        QTest::newRow("DVD-RW sequential") << 9 << "DVD-RW SR" << 4706074624.0 << "DVD-RW";
        QTest::newRow("DVD+R") << 11 << "DVD+R" << 4706074624.0 << "DVD+R";
    }

    void discType()
    {
        QFETCH(int, code);
        QFETCH(QString, type);
        QFETCH(double, size);
        QFETCH(QString, name);
        engine::TMediumInfo info;
        info.MediumTypeCode = static_cast<engine::TMediumTypeCode>(code);
        info.MediumType = type;
        info.MediumSize = size;
        QCOMPARE(surveon::surveonDiscType(info), name);
    }

    void discStatus_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::addColumn<double>("used");
        QTest::addColumn<bool>("fileSystem");
        QTest::addColumn<QString>("text");
        QTest::newRow("blank CD-R") << 2 << int(engine::mtEmptyDisk) << 0.0 << false << "Empty disc";
        QTest::newRow("appendable DVD+R") << 11 << int(engine::mtIncompleteDisk) << 1e6 << true << "Incomplete disc";
        QTest::newRow("closed DVD-ROM") << 4 << int(engine::mtCompleteDisk) << 1e6 << true << "Complete disc";
        QTest::newRow("unknown") << 11 << int(engine::mtOther) << 1e6 << true << "Unknown";
        // For the rewritable codes 10 and 19 the file system has a say beside the status: a
        // complete disc without one counts as empty, although a million bytes are in use.
        QTest::newRow("DVD+RW complete, no file system") << 10 << int(engine::mtCompleteDisk) << 1e6 << false
                                                         << "Empty disc";
        QTest::newRow("DVD+RW complete with one") << 10 << int(engine::mtCompleteDisk) << 1e6 << true
                                                  << "Complete disc";
        // The reverse case: the status says empty, but a file system was found, so the disc must
        // not be shown as empty.
        QTest::newRow("DVD+RW empty status with one") << 10 << int(engine::mtEmptyDisk) << 1e6 << true
                                                      << "Incomplete disc";
        // A used size of 0 does not turn this back into an empty disc; the file system outweighs
        // it.
        QTest::newRow("BD-RE empty status with one") << 19 << int(engine::mtEmptyDisk) << 0.0 << true
                                                     << "Incomplete disc";
    }

    void discStatus()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QFETCH(double, used);
        QFETCH(bool, fileSystem);
        QFETCH(QString, text);
        engine::TMediumInfo info;
        info.MediumTypeCode = static_cast<engine::TMediumTypeCode>(code);
        info.MediumStatus = static_cast<engine::TMediumStatus>(status);
        info.MediumUsedSize = used;
        QCOMPARE(shell::discStatusText(info, fileSystem), text);
    }

    void sizesAndTitles()
    {
        // The wheel: whole megabytes of both, the fraction cut off.
        QCOMPARE(surveon::usedPercent(0, 5e6), 0);
        // The total comes first, then the used size. 99.99 MB counts as 99 whole megabytes of 100,
        // so a disc that is almost full does not show 100.
        QCOMPARE(surveon::usedPercent(100 * 1048576.0, 99.99 * 1048576.0), 99);
        QCOMPARE(surveon::usedPercent(3 * 1048576.0, 1048576.0), 33);
        // Both sizes are cut to 4488 MB, so a full disc still reaches 100 although its size is no
        // whole number of megabytes.
        QCOMPARE(surveon::usedPercent(4706074624.0, 4706074624.0), 100);
        // 47,732 * 1,048,576 is exactly 50,050,629,632, so nothing is cut off here.
        QCOMPARE(surveon::sizeText(50050629632.0), QString("47,732 MB (50,050,629,632 bytes)"));
        QCOMPARE(surveon::sizeText(0), QString("0 MB (0 bytes)"));
        // Sessions with audio tracks count their audio sectors as 2352 bytes.
        QCOMPARE(shell::sessionBytes(1000, 0), 2048000);
        // The second argument is a part of the first, not an addition: of 1000 sectors 400 are
        // audio, which leaves 600 data sectors, 1,228,800 + 940,800 = 2,169,600 bytes.
        QCOMPARE(shell::sessionBytes(1000, 400), 600 * 2048 + 400 * 2352);
        // Audio sectors of a session: the tracks' own and their pregaps.
        struct Case {
            // In the cases below the second value is the session's size in sectors and the third
            // its start, which the pregap of the first track is measured from.
            engine::TSessionInfo session;
            QList<engine::TTrackInfo> tracks;
            qint64 audio;
        };
        auto track = [](qint64 start, qint64 size, engine::TTrackFormat format) {
            engine::TTrackInfo t;
            t.StartLBA = start;
            t.Size = size;
            t.Format = format;
            return t;
        };
        // A pregap is the distance from the end of the previous track to the start of the next and
        // belongs to the later track. First case: 150 + (190 - 150) + 185 = 375. Second: (450 -
        // 300) + 550 = 700. Third: the same gap of 150 lies before a data track, so just the 300
        // audio sectors count. The last case is capped from 150 to 100.
        const QList<Case> cases{
            // Two tracks, the second with a pregap of 40 sectors.
            {{1, 375, 0, 1, 2}, {track(0, 150, engine::tftAudio), track(190, 185, engine::tftAudio)}, 375},
            // Data, then audio after a pregap of 150.
            {{1, 1000, 0, 1, 2}, {track(0, 300, engine::tftDataMode1), track(450, 550, engine::tftAudio)}, 700},
            // Audio, then data after its own pregap.
            {{1, 1000, 0, 1, 2}, {track(0, 300, engine::tftAudio), track(450, 550, engine::tftDataMode1)}, 300},
            // A second session: its first track starts at the session.
            {{2, 500, 20000, 3, 3}, {track(20000, 500, engine::tftAudio)}, 500},
            {{1, 800, 0, 1, 1}, {track(0, 800, engine::tftDataMode2)}, 0},
            // Never more than the session holds.
            {{1, 100, 0, 1, 1}, {track(0, 150, engine::tftAudio)}, 100},
        };
        for (const Case& c : cases)
            QCOMPARE(shell::audioSectorsOf(c.session, c.tracks), c.audio);
        QCOMPARE(surveon::titleLine("Artist", "Song"), QString("Artist - Song"));
        // An artist of blanks counts as empty, and the separator goes with it.
        QCOMPARE(surveon::titleLine("  ", "Song"), QString("Song"));
        QCOMPARE(surveon::titleLine("", ""), QString(""));
    }

    // The drive tab: eleven property lines and seventeen media lines; the
    // read-only kinds never show Write.
    void driveReport()
    {
        engine::TDeviceInfo info;
        info.VendorID = "ACME";
        info.ProductID = "Writer";
        info.Revision = "1.02";
        info.SerialNumber = "SN1";
        info.ConnectionInterface = "USB";
        info.PhysicalInterface = "ATAPI";
        info.BufferSize = 2048;
        info.RegionCode = 2;
        info.RegionCodeChangesLeft = 4;
        // Just a few capabilities are switched on, so that the report must show both outcomes: the
        // ones left alone have to appear as a dash or as not supported.
        info.Capabilities.WriteTest = true;
        info.Capabilities.ReadCDR = info.Capabilities.WriteCDR = true;
        info.Capabilities.ReadDVD = true;
        info.Capabilities.ReadBlurayRE = true;
        const surveon::DriveReport r = surveon::collectDriveReport(info);
        // 11 property lines and 17 media lines in one flat list, so the first medium is at index
        // 11 and the last at 27.
        QCOMPARE(r.summary.size(), 28);
        QCOMPARE(r.summary.mid(0, 11),
                 QStringList({"Vendor: ACME", "Product: Writer", "Firmware version: 1.02", "Serial number: SN1",
                              "Connection type: USB", "Interface: ATAPI", "Buffer size: 2048 KB",
                              "Region code: 2", "Region code changes left: 4", "Test write: Supported",
                              "Buffer protection: Not supported"}));
        QCOMPARE(r.summary[11], QString("CD-R: Read | Write"));
        QCOMPARE(r.summary[12], QString("CD-RW: - | -"));
        QCOMPARE(r.summary[22], QString("BD-RE: Read | -"));
        QCOMPARE(r.summary[26], QString("DVD-ROM: Read | -"));
        // Reading BD-RE is set but reading BD-ROM is not, and the report must not conclude one
        // from the other.
        QCOMPARE(r.summary[27], QString("BD-ROM: - | -"));
        // Separator rows: after Buffer size and Region code changes left,
        // and between the media groups.
        QCOMPARE(r.properties.size(), 13);
        // 11 properties and 2 separators make 13 rows. Seven rows come before the first separator,
        // at index 7; the two region rows follow, then the second separator at 10.
        QVERIFY(r.properties[7].first.isEmpty() && r.properties[10].first.isEmpty());
        QCOMPARE(r.media.size(), 20);
        // 17 media and 3 separators make 20 rows; the separators at 2, 11 and 16 leave groups of
        // 2, 8, 4 and 3 media.
        QVERIFY(r.media[2][0].isEmpty() && r.media[11][0].isEmpty() && r.media[16][0].isEmpty());
    }

    void driveFacts()
    {
        using engine::devices::connectionOfDevicePath;
        // The host and target parts occur in all three paths, so they cannot tell the connection
        // by themselves: a usb or ata part has to take precedence, and SCSI is what remains.
        QCOMPARE(connectionOfDevicePath("/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0"),
                 std::string("USB"));
        QCOMPARE(connectionOfDevicePath("/sys/devices/pci0000:00/0000:00:17.0/ata3/host2/target2:0:0/2:0:0:0"),
                 std::string("ATA"));
        QCOMPARE(connectionOfDevicePath("/sys/devices/pci0000:00/0000:00:10.0/host32/target32:0:0/32:0:0:0"),
                 std::string("SCSI"));
        // An unknown path gives an empty text and not the SCSI fallback.
        QCOMPARE(connectionOfDevicePath(""), std::string());
        // RPC state: the one clear bit of the mask names the region.
        struct Rpc {
            uint8_t changes, mask;
            int region, left;
        };
        // The changes left are in the low bits of the first byte: 0x43 gives 3. The mask 0xFD has
        // bit 1 clear, which is region 2, and 0x7F has bit 7 clear, region 8. With no clear bit
        // (0xFF) or two (0xFC) there is no single region, and the answer is 0.
        for (const Rpc& c : {Rpc{0x05, 0xFE, 1, 5}, Rpc{0x43, 0xFD, 2, 3}, Rpc{0x00, 0x7F, 8, 0},
                             Rpc{0x05, 0xFF, 0, 5}, Rpc{0x05, 0xFC, 0, 5}}) {
            // The two bytes under test are at offsets 4 and 5; the rest is the same in each case.
            const uint8_t data[8] = {0, 6, 0, 0, c.changes, c.mask, 1, 0};
            const engine::devices::RegionState s = engine::devices::regionFromRpcState(data, sizeof data);
            QCOMPARE(s.regionCode, c.region);
            QCOMPARE(s.changesLeft, c.left);
        }
        // A recorder of CD-R and BD-RE reads those and BD-ROM, writes the
        // XL kind of BD-RE too, and reads no DVD.
        const engine::devices::DriveFeatures f = engine::devices::virtualRecorderFeatures(
            "E", {engine::devices::MediumType::CdR, engine::devices::MediumType::BdRe});
        using engine::devices::TableMedium;
        QVERIFY(f.writes.has(TableMedium::CdR) && f.writes.has(TableMedium::BdRe) && f.writes.has(TableMedium::BdReXl));
        // BD-R was not given to this recorder, and BD-ROM is a read-only kind, so it may appear
        // among the reads but not among the writes.
        QVERIFY(!f.writes.has(TableMedium::BdR) && !f.writes.has(TableMedium::BdRom));
        QVERIFY(f.reads.has(TableMedium::BdRom) && f.reads.has(TableMedium::CdR) && !f.reads.has(TableMedium::DvdRom));
        QVERIFY(f.testWrite && f.underrunProtection);
    }

    // A drive of libburn (here a "stdio:" file) is asked for its features
    // through the same calls as a real one: its identity stays, nothing of
    // the media table is claimed for a file, and asking twice answers alike.
    void libburnDriveFeatures()
    {
        test::TempDir dir;
        test::writeFile(dir / "disc.img", std::string(4 << 20, '\0'));
        const QByteArray address = QByteArray("stdio:") + (dir / "disc.img").c_str();
        // Both variables are set before the engine is created and activated, so that its device
        // scan can find them in place.
        qputenv("PYROVANE_LIBBURN_DRIVES", address);
        // Names a path that this test does not create, so that no virtual recorders join the list.
        qputenv("PYROVANE_VIRTUAL_RECORDERS", (dir / "none").c_str());
        engine::TBurnEngine sdk;
        // The file drive reports no writing ability further down, so the list must not be narrowed
        // to burning devices.
        sdk.SetBurningDevicesOnly(false);
        sdk.SetActive(true);
        QVERIFY(sdk.GetDevices());
        int device = 0;
        // Device entries are numbered from 1 to DeviceCount() inclusive, which leaves 0 free to
        // mean not found.
        for (int i = 1; i <= sdk.DeviceCount(); ++i)
            if (sdk.GetDevicesEntry(i).startsWith(QString::fromUtf8(address)))
                device = i;
        QVERIFY(device > 0);
        QVERIFY(sdk.GetDeviceInfo(device));
        const engine::TDeviceInfo first = sdk.GetDeviceInfoEntry(device);
        QCOMPARE(sdk.LastError(), 0);
        QCOMPARE(first.DriveLetter, QString::fromUtf8(address));
        // DeviceInfo() answers for the device chosen by GetDeviceInfo(), so it must agree with the
        // entry asked for by number.
        QCOMPARE(sdk.DeviceInfo().DriveLetter, first.DriveLetter);
        const engine::TDeviceCapabilities& c = first.Capabilities;
        QVERIFY(!c.WriteCDR && !c.WriteDVDRPlus && !c.WriteBlurayR && !c.ReadDVD && !c.ReadBlurayROM);
        QVERIFY(first.ConnectionInterface.isEmpty());
        const engine::TDeviceInfo again = sdk.GetDeviceInfoEntry(device);
        QCOMPARE(again.SerialNumber, first.SerialNumber);
        QCOMPARE(again.BufferSize, first.BufferSize);
        sdk.SetActive(false);
        qunsetenv("PYROVANE_LIBBURN_DRIVES");
        qunsetenv("PYROVANE_VIRTUAL_RECORDERS");
    }

    // The mounted view lists a link as a link and follows none: a link out
    // of the medium and a loop are neither folders nor files, and a walk
    // over the view reads only what lies below the mount point.
    void mountedViewFollowsNoLink()
    {
        test::TempDir dir;
        const fsys::path disc = dir / "disc";
        test::writeFile(disc / "a.txt", "a");
        test::writeFile(disc / "sub/b.txt", "bb");
        test::writeFile(dir / "outside/secret.txt", "secret");
        // A relative target is resolved from the folder of the link: from disc/sub two levels up
        // leads to the outside folder beside the disc, where the file to be kept out really
        // exists.
        fsys::create_symlink("../../outside", disc / "sub/out");
        // Points at the disc folder itself, so a walk that followed it would meet the same files
        // again below each further level.
        fsys::create_symlink(".", disc / "loop");
        fsys::create_symlink("a.txt", disc / "alias.txt");
        const auto view = engine::openMountedFileView(disc.string());

        QList<engine::TFileEntry> root;
        QVERIFY(view->List("\\", root));
        std::map<QString, engine::TFileEntry> byName;
        for (const auto& e : root)
            byName[e.FileName] = e;
        // a.txt, sub, loop and alias.txt; the link named out is one level deeper and does not
        // belong here.
        QCOMPARE(byName.size(), size_t(4));
        // One link leads to a folder and one to a file, and neither may take on the kind of its
        // target.
        for (const char* link : {"loop", "alias.txt"}) {
            QVERIFY2(byName[link].Attrib.contains(engine::ftSymLink), link);
            QVERIFY2(!byName[link].Attrib.contains(engine::ftDirectory), link);
        }
        QVERIFY(byName["sub"].Attrib.contains(engine::ftDirectory));
        QCOMPARE(byName["a.txt"].FileSize, 1);

        QList<engine::TFileEntry> none;
        QVERIFY(!view->List("\\sub\\out", none));
        QVERIFY(!view->List("\\loop", none));
        // A failed read comes back as a marker text, which keeps it apart from a file that was
        // read and is empty. The data is appended because the callback may deliver it in several
        // pieces.
        auto reads = [&](const QString& path) {
            QByteArray got;
            const bool ok = view->ReadFile(path, [&](const uint8_t* d, size_t n) {
                got.append(reinterpret_cast<const char*>(d), qsizetype(n));
            });
            return ok ? got : QByteArray("<failed>");
        };
        QCOMPARE(reads("\\sub\\b.txt"), QByteArray("bb"));
        // The link is in the middle of the path here, so checking the last part alone would not be
        // enough.
        QCOMPARE(reads("\\sub\\out\\secret.txt"), QByteArray("<failed>"));
        // Refused although its target is a readable file on the same disc: the rule concerns
        // links, not where they lead.
        QCOMPARE(reads("\\alias.txt"), QByteArray("<failed>"));
        QCOMPARE(reads("\\loop\\a.txt"), QByteArray("<failed>"));
        // No link is involved; the path itself tries to climb above the mount point.
        QCOMPARE(reads("\\..\\outside\\secret.txt"), QByteArray("<failed>"));

        QStringList met;
        compilation::VerifyDisplay display;
        display.log = [](const QString&, shell::TColor) {};
        display.fileMet = [&](const QString& path, int64_t) { met << path; };
        compilation::ReadBackVerifier verifier(*view, "E:", display);
        const compilation::VerifyOutcome outcome = verifier.run();
        // Sorted because the order of the walk is not what is checked.
        met.sort();
        QCOMPARE(met, QStringList({"\\a.txt", "\\sub\\b.txt"}));
        // Links are passed over and not counted as unreadable files, so a disc with links can
        // still verify without errors.
        QCOMPARE(outcome.unreadable, 0);
    }
};

// Supplies main() and the application object that the window in speedList needs. The .moc include
// after it is required because a class with Q_OBJECT is defined in this source file; without it
// the program does not link.
QTEST_MAIN(UtilitiesRulesTest)
#include "utilities_rules_test.moc"
