// Disc copies between two virtual recorders (CopyDisk) and discs read into
// ISO images (CreateImage), judged by the exported media and by xorriso,
// isoinfo, 7-Zip and udfinfo.

#include "engine/devices/virtual_recorder.h"
#include "engine/jobs/disc_copy_job.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine_fs_reader/image_tools.h"

#include <gtest/gtest.h>

#include <cstring>

namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;

std::string pattern(size_t size, char seed)
{
    // The content depends only on size and seed, so a test can build the expected bytes again
    // instead of keeping them. The i / 2048 term shifts the sequence from sector to sector: byte 0
    // gets seed + 0, byte 1 seed + 13 and byte 2048 seed + 27. Neighbouring sectors therefore
    // differ, and a swapped or repeated one shows up.
    std::string s(size, ' ');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed + (i * 13 + i / 2048) % 31);
    return s;
}

fsys::path xorrisoImage(const fsys::path& image, const fsys::path& source, const std::string& label)
{
    // EXPECT is used because ASSERT cannot leave a function that returns a value. The path is
    // returned even after a failure, which then shows in the steps that use the image.
    EXPECT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-V", label, "-o", image.string(),
                       source.string()})
                  .exitCode,
              0);
    return image;
}

// Adds a second session with `second`'s files to the appendable medium in
// recorder `name`, through a component of its own.
void burnSecondSession(const std::string& name, const fsys::path& second)
{
    // Only one component can be active in a process, so callers run this before they create their
    // CopyRig. The component here ends with the function.
    TBurnEngine sdk;
    sdk.SetActive(true);
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // with a disc that has one session.
    ASSERT_TRUE(sdk.GetDevices());
    ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, name)));
    // The session to continue is chosen before the project type is set, so that the new project
    // can start from the files already on the disc.
    sdk.SetSessionToContinue(0);
    ASSERT_TRUE(sdk.SetProjectType(ptData)) << sdk.GetLastErrorText().toStdString();
    for (const auto& e : fsys::directory_iterator(second))
        ASSERT_TRUE(sdk.AddFile(QString::fromStdString(e.path().string()), "\\"));
    ASSERT_TRUE(sdk.Prepare()) << sdk.GetLastErrorText().toStdString();
    // The start value is not empty, so a burn that never sends its event fails the last check just
    // like one that ends with an error.
    QString error = "none";
    sdk.OnBurnDone = [&](TBurnEngine*, const QString& e) { error = e; };
    runOnWorker([&] { sdk.Burn(); });
    ASSERT_EQ(error, "");
}

// A complete DVD-ROM is copied to a blank DVD+R. Besides equal contents, the test checks that the
// completion handler can call the engine again, which would fail if the copy still held the drives
// at that moment.
TEST(DiscCopy, DataDvdCopiedToAnEqualDiscWhoseHandlerMayCallTheEngine)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "alpha");
    writeFile(box.path("src/Sub/b.bin"), pattern(3 << 20, 'b'));
    const fsys::path iso = xorrisoImage(box.path("a.iso"), box.path("src"), "COPYME");
    box.addRecorder("S", "DVD-ROM", {"--from", iso.string()});
    box.addRecorder("T", "DVD+R");
    CopyRig rig(box);
    rig.devices("S", "T");
    // The handler finds the copy finished and the drives free.
    bool handlerSawTheCopy = false;
    int errorInHandler = -1;
    rig.onDone = [&] {
        // The error code is read first, since the calls below may change it; the CD-Text query on
        // a DVD is even expected to fail.
        errorInHandler = rig.sdk.LastError();
        // The medium query must already show the finished session, and the unlock needs a drive
        // the copy has released.
        handlerSawTheCopy = rig.sdk.GetMediumInformation(0) && rig.sdk.MediumInformation().LastSession == 1 &&
                            rig.sdk.UnlockDevice(rig.sdk.BurnDevice()) && rig.sdk.GetCDTextTags(0) == false;
    };
    EXPECT_EQ(rig.copy(), "");
    EXPECT_EQ(errorInHandler, 0);
    EXPECT_TRUE(handlerSawTheCopy);
    EXPECT_EQ(rig.order, (std::vector<std::string>{"process", "finalize", "done"}));
    // A disc copy counts its progress in bytes, so the total equals the size of the ISO.
    EXPECT_EQ(rig.total, static_cast<double>(fsys::file_size(iso)));
    EXPECT_EQ(rig.lastBytes, rig.total);
    EXPECT_EQ(md5(rig.exported("T", "t.iso")), md5(rig.exported("S", "s.iso")));
    // Comparing the two exports shows that the discs agree; comparing with the ISO shows that they
    // also agree with what went in.
    EXPECT_EQ(md5(rig.exported("T", "t.iso")), md5(iso));
    ASSERT_TRUE(rig.sdk.GetMediumInformation(0));
    EXPECT_EQ(rig.sdk.MediumInformation().MediumStatus, mtCompleteDisk); // closed like its source
    EXPECT_EQ(rig.log.eraseDone, 0);
}

// A source with two sessions is copied twice. On a write-once disc the sessions must keep their
// addresses, because the file system refers to files by absolute sector. An overwritable disc gets
// a single session instead.
TEST(DiscCopy, TwoSessionsLandAtTheirAddressesAndVerifyAndEjectAfterwards)
{
    RecorderSandbox box;
    writeFile(box.path("one/first.txt"), pattern(100000, 'f'));
    writeFile(box.path("two/second.txt"), "the second session");
    const fsys::path iso = xorrisoImage(box.path("a.iso"), box.path("one"), "TWO");
    box.addRecorder("S", "DVD+R", {"--from", iso.string()});
    burnSecondSession("S", box.path("two"));
    box.addRecorder("T", "DVD+R");
    box.addRecorder("W", "DVD+RW");
    const std::string source = vrecOk({"show", box.recorder("S")});
    // The checks below mean something only if the source really has two sessions, so that is made
    // sure first.
    ASSERT_NE(source.find("session 2"), std::string::npos);

    CopyRig rig(box);
    rig.devices("S", "T");
    EXPECT_EQ(rig.copy(rmUserData, true, true), "");
    const std::string copy = vrecOk({"show", box.recorder("T")});
    EXPECT_NE(copy.find("tray open"), std::string::npos) << copy;
    EXPECT_EQ(sessionStart(copy, 2), sessionStart(source, 2));
    // The source can still be appended to, and the copy must keep that state, unlike the copy of a
    // DVD-ROM, which is closed.
    EXPECT_NE(copy.find("status appendable"), std::string::npos) << copy;
    EXPECT_EQ(md5(rig.exported("T", "t.iso")), md5(rig.exported("S", "s.iso")));

    // Onto an overwritable disc the copy is one session that opens at the
    // newest tree.
    rig.devices("S", "W");
    EXPECT_EQ(rig.copy(rmUserData, true), "");
    const auto files = extractWithXorriso(rig.exported("W", "w.iso"), 0, box.path("xw"));
    EXPECT_EQ(files.at("second.txt"), "the second session");
    // The first session's file is reached through the newest tree, so the data it points back to
    // must have been copied as well.
    EXPECT_EQ(files.at("first.txt"), pattern(100000, 'f'));
}

// The same damaged source is copied twice, with one setting changed: without blanking, the copy
// stops and names the sector; with it, the sector arrives as zeros and everything around it is
// intact.
TEST(DiscCopy, DamagedSectorFailsNamingItOrBecomesZeros)
{
    RecorderSandbox box;
    writeFile(box.path("src/data.bin"), pattern(400000, 'd'));
    const fsys::path iso = xorrisoImage(box.path("a.iso"), box.path("src"), "DAMAGED");
    box.addRecorder("S", "DVD-ROM", {"--from", iso.string()});
    box.addRecorder("T", "DVD+R");
    box.addRecorder("U", "DVD+R");
    const uint32_t bad = 100;
    vrecOk({"damage", box.recorder("S"), std::to_string(bad), "1"});
    CopyRig rig(box);

    rig.devices("S", "T");
    // The second flag is the one that differs between the two runs, and it decides whether an
    // unreadable sector is replaced or ends the copy.
    rig.sdk.ReadErrorCorrectionParams = {true, false, 2, 2};
    const QString failed = rig.copy();
    // The blank after the number matters: without it, a message about sector 1000 would match too.
    EXPECT_TRUE(failed.contains("Sector 100 ")) << failed.toStdString();
    EXPECT_EQ(rig.sdk.LastError(), eeReadError);

    // The second run gets a blank disc of its own, as the failed one may have left a session on
    // the write-once disc in T.
    rig.devices("S", "U");
    rig.sdk.ReadErrorCorrectionParams = {true, true, 2, 2};
    EXPECT_EQ(rig.copy(), "");
    std::vector<uint8_t> expected = readertest::loadBytes(iso);
    // The export holds whole sectors, so the expected bytes are padded with zeros to a full sector
    // before bytes 204800 to 206847, which are sector 100, are cleared.
    expected.resize((expected.size() + 2047) / 2048 * 2048);
    std::memset(expected.data() + size_t{bad} * 2048, 0, 2048);
    EXPECT_EQ(readertest::loadBytes(rig.exported("U", "u.iso")), expected);
}

// Every row breaks one condition of a copy and names the error expected for it. The discs are
// examined afterwards to show that the refusals came before the first write.
TEST(DiscCopy, RefusalsComeBeforeAnythingIsWritten)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.bin"), pattern(2 << 20, 'a'));
    const fsys::path iso = xorrisoImage(box.path("a.iso"), box.path("src"), "REFUSE");
    box.addRecorder("S", "DVD-ROM", {"--from", iso.string()});
    // The capacity of 1048576 bytes is 512 sectors, while the source holds a file of 2 MiB.
    box.addRecorder("Small", "DVD+R", {"--size", "1048576"});
    box.addRecorder("Used", "DVD+R", {"--from", iso.string()});
    box.addRecorder("Cd", "CD-R");
    box.addRecorder("T", "DVD+R");
    box.addRecorder("Moved", "DVD+R", {"--from", iso.string()});
    // A source whose first session lies where no blank disc starts one.
    {
        devices::RecorderFolder moved(box.recorders() / "Moved");
        devices::VirtualMedium m = moved.loadMedium();
        // Sessions and their tracks move by the same 32 sectors, so the medium stays consistent in
        // itself and only its start address is unusual.
        for (auto& s : m.state.sessions) {
            s.start += 32;
            for (auto& t : s.tracks)
                t.start += 32;
        }
        m.state.closed = true;
        moved.saveMedium(m);
    }
    const std::vector<CopyRig::Refusal> rows{
        {"S", "S", rmUserData, eeInvalidArgument},   // one drive as both
        {"S", "Small", rmUserData, eeNotEnoughSpace}, // 145
        {"S", "Used", rmUserData, eeNotBlank},
        {"S", "T", rmRaw, eeInvalidArgument},         // raw sectors onto a DVD
        {"S", "T", rmRawSubchannel, eeInvalidArgument},
        {"S", "Cd", rmRaw, eeInvalidArgument},        // a DVD has no raw CD sectors to read
        {"Moved", "T", rmUserData, eeSessionAddress},
    };
    CopyRig rig(box);
    for (const CopyRig::Refusal& row : rows)
        rig.expectRefused(row);
    // The code of the last row is still set, so the order of the table matters to this check.
    EXPECT_EQ(rig.sdk.LastError(), eeSessionAddress);
    EXPECT_TRUE(rig.blank("Small"));
    // T was the target of several refused copies, so it would show a write by any of them.
    EXPECT_TRUE(rig.blank("T"));
    // A refusal ends with the burn event as well, one for each row, so a caller waiting for that
    // event is not left hanging.
    EXPECT_EQ(rig.log.burnDone, static_cast<int>(rows.size()));
}

// An abort requested from the progress handler must end the copy with a single event and an error,
// and the finalizing step must not be reached.
TEST(DiscCopy, AbortEndsTheCopyWithItsEvent)
{
    RecorderSandbox box;
    writeFile(box.path("src/big.bin"), pattern(24 << 20, 'z'));
    const fsys::path iso = xorrisoImage(box.path("a.iso"), box.path("src"), "ABORT");
    box.addRecorder("S", "DVD-ROM", {"--from", iso.string()});
    box.addRecorder("T", "DVD+R");
    CopyRig rig(box);
    rig.devices("S", "T");
    // With 24 MiB of data and a cache of 1 MiB, the copy cannot be finished in one go when the
    // first progress report asks for the abort.
    rig.sdk.Options.CacheSize = 1 << 20;
    rig.abortOnProgress();
    const QString error = rig.copy();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(rig.sdk.LastError(), eeAborted);
    EXPECT_EQ(rig.log.burnDone, 1);
    EXPECT_EQ(std::count(rig.order.begin(), rig.order.end(), "finalize"), 0);
    // Left as a drive leaves an interrupted write: a damaged session at most.
    const std::string show = vrecOk({"show", box.recorder("T")});
    // How far the write had come is a matter of timing, so a disc that is still blank and one with
    // a damaged session are both accepted.
    EXPECT_TRUE(show.find("status blank") != std::string::npos || show.find("damaged") != std::string::npos) << show;
}

// Three types of disc are read into images. Each image must equal the recorder's own export and be
// accepted by several independent tools. A second part covers the full capacity of an overwritable
// disc.
TEST(DiscImage, IsoImagesEqualTheExportAndAreReadByTheIndependentReaders)
{
    RecorderSandbox box;
    readertest::makeSourceTree(box.path("src"));
    const fsys::path iso = xorrisoImage(box.path("x.iso"), box.path("src"), "IMAGED");
    const fsys::path udf = box.path("u.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-udf", "-J", "-R", "-o", udf.string(), box.path("src").string()}).exitCode,
              0);
    struct Row {
        const char* recorder;
        const char* type;
        fsys::path image;
        bool full;
        bool hasUdf;
    };
    // The DVD+RW is the row imaged without the full capacity, since for that type the flag would
    // add the unwritten rest of the disc and the image would no longer be just the recorded data.
    const std::vector<Row> rows{
        {"D", "DVD-ROM", iso, true, false},
        {"B", "BD-R", udf, true, true},
        {"R", "DVD+RW", iso, false, false},
    };
    for (const Row& row : rows)
        box.addRecorder(row.recorder, row.type, {"--from", row.image.string()});
    CopyRig rig(box);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, row.recorder)));
        const fsys::path out = box.path(std::string("out-") + row.recorder + ".iso");
        EXPECT_EQ(rig.image(out, row.full), "");
        EXPECT_EQ(md5(out), md5(rig.exported(row.recorder, std::string("e-") + row.recorder + ".iso")));
        // Progress counts sectors.
        EXPECT_EQ(rig.total, static_cast<double>(fsys::file_size(out) / 2048));
        EXPECT_EQ(runTool({"xorriso", "-indev", out.string(), "-find", "/readme.txt"}).exitCode, 0);
        EXPECT_EQ(runTool({"isoinfo", "-d", "-i", out.string()}).exitCode, 0);
        const ToolResult seven = runTool({"7z", "l", out.string()});
        EXPECT_EQ(seven.exitCode, 0);
        EXPECT_NE(seven.output.find("readme.txt"), std::string::npos);
        // Only the image made by genisoimage with -udf has a UDF volume for udfinfo to find.
        if (row.hasUdf) {
            EXPECT_EQ(runTool({"udfinfo", out.string()}).exitCode, 0);
        }
    }
    // The full capacity of an overwritable disc: every sector of it.
    box.addRecorder("Small", "DVD+RW", {"--from", iso.string(), "--size", std::to_string(8 << 20)});
    // This recorder was added after the rig was created, so a new scan is needed before it can be
    // selected.
    ASSERT_TRUE(rig.sdk.GetDevices());
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "Small")));
    const fsys::path whole = box.path("whole.iso");
    EXPECT_EQ(rig.image(whole, true), "");
    // The disc has 8 MiB, so the image must have 4096 sectors, however little of them was written.
    EXPECT_EQ(fsys::file_size(whole), size_t{8} << 20);
    std::vector<uint8_t> bytes = readertest::loadBytes(whole);
    std::vector<uint8_t> head = readertest::loadBytes(iso);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The check for zeros begins at the first sector after the recorded data, with the ISO's
    // length rounded up to whole sectors.
    EXPECT_TRUE(std::all_of(bytes.begin() + static_cast<long>((head.size() + 2047) / 2048 * 2048), bytes.end(),
                            [](uint8_t b) { return b == 0; }));
}

// The second session adds one file and drops another. An image of the disc must open at that
// newest state, although a reader of a plain file starts at sector 16, where the first session has
// its descriptors.
TEST(DiscImage, ATwoSessionDiscOpensAtItsNewestTree)
{
    RecorderSandbox box;
    writeFile(box.path("one/first.txt"), pattern(100000, 'f'));
    writeFile(box.path("one/gone.txt"), "only in the first session");
    writeFile(box.path("two/second.txt"), "the second session");
    const fsys::path iso = xorrisoImage(box.path("a.iso"), box.path("one"), "TWO");
    box.addRecorder("S", "DVD+R", {"--from", iso.string()});
    {
        // The second session keeps first.txt and drops gone.txt.
        TBurnEngine sdk;
        // The block ends this component before the rig is created, as two cannot be active at the
        // same time.
        sdk.SetActive(true);
        ASSERT_TRUE(sdk.GetDevices());
        ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, "S")));
        sdk.SetSessionToContinue(0);
        ASSERT_TRUE(sdk.SetProjectType(ptData));
        // The file can be removed because continuing the session has loaded the old tree into the
        // project.
        ASSERT_TRUE(sdk.RemoveFile("gone.txt", "\\"));
        ASSERT_TRUE(sdk.AddFile(QString::fromStdString(box.path("two/second.txt").string()), "\\"));
        ASSERT_TRUE(sdk.Prepare());
        QString error = "none";
        sdk.OnBurnDone = [&](TBurnEngine*, const QString& e) { error = e; };
        runOnWorker([&] { sdk.Burn(); });
        ASSERT_EQ(error, "");
    }
    CopyRig rig(box);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "S")));
    const fsys::path out = box.path("two.iso");
    EXPECT_EQ(rig.image(out), "");
    const std::string show = vrecOk({"show", box.recorder("S")});
    EXPECT_EQ(fsys::file_size(out) / 2048, fsys::file_size(rig.exported("S", "s.iso")) / 2048);
    const auto files = extractWithXorriso(out, 0, box.path("x"));
    // The whole map is compared, so a file that should be gone fails the check just like one that
    // is missing.
    EXPECT_EQ(files, (std::map<std::string, std::string>{{"first.txt", pattern(100000, 'f')},
                                                         {"second.txt", "the second session"}}));
    const ToolResult seven = runTool({"7z", "l", out.string()});
    EXPECT_NE(seven.output.find("second.txt"), std::string::npos) << seven.output;
    // 7-Zip is asked as a second reader, since it finds the tree by its own means.
    EXPECT_EQ(seven.output.find("gone.txt"), std::string::npos) << seven.output;
    // Apart from the descriptors at sector 16, the first session is as recorded.
    const std::vector<uint8_t> image = readertest::loadBytes(out), first = readertest::loadBytes(iso);
    // The comparison starts at byte 65536, sector 32, which leaves out the area where the
    // descriptors were changed to point at the newest tree.
    EXPECT_TRUE(std::equal(first.begin() + 32 * 2048, first.end(), image.begin() + 32 * 2048));
}

// Images are made into a folder that already holds one. After each failure that folder must
// contain just the old file, unchanged; only the last, successful run may replace it.
TEST(DiscImage, AFailedOrAbortedImageLeavesNothingUnderItsName)
{
    RecorderSandbox box;
    writeFile(box.path("src/data.bin"), pattern(6 << 20, 'd'));
    const fsys::path iso = xorrisoImage(box.path("a.iso"), box.path("src"), "FAIL");
    box.addRecorder("S", "DVD-ROM", {"--from", iso.string()});
    box.addRecorder("Empty", "DVD+R");
    vrecOk({"damage", box.recorder("S"), "1000", "1"});
    const fsys::path folder = box.path("images");
    writeFile(folder / "old.iso", "an image made before");
    CopyRig rig(box);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "S")));
    // Counting the entries also catches a partial or temporary file left under some other name.
    auto onlyOld = [&] {
        return std::distance(fsys::directory_iterator(folder), fsys::directory_iterator()) == 1 &&
               readFile(folder / "old.iso") == "an image made before";
    };

    // An unreadable sector: the existing image stays as it was.
    QString error = rig.image(folder / "old.iso");
    EXPECT_TRUE(error.contains("Sector 1000 ")) << error.toStdString();
    EXPECT_EQ(rig.sdk.LastError(), eeReadError);
    EXPECT_TRUE(onlyOld());
    // Aborted at its first progress report.
    auto process = rig.sdk.OnProcess;
    rig.abortOnProgress();
    // With blanking on, the bad sector no longer ends the read, so the abort is the one remaining
    // cause of failure.
    rig.sdk.ReadErrorCorrectionParams.BlankBadSectors = true;
    EXPECT_FALSE(rig.image(folder / "new.iso").isEmpty());
    EXPECT_EQ(rig.sdk.LastError(), eeAborted);
    EXPECT_TRUE(onlyOld());
    rig.sdk.OnProcess = process;
    // Failures at once: a folder that is not there, a blank disc; a BIN
    // and its sheet fail at the unreadable sector as the ISO does.
    EXPECT_FALSE(rig.image(box.path("missing/x.iso")).isEmpty());
    // The missing folder must not be created on the way to the error.
    EXPECT_FALSE(fsys::exists(box.path("missing")));
    // Blanking goes off again so that the BIN runs into the unreadable sector.
    rig.sdk.ReadErrorCorrectionParams.BlankBadSectors = false;
    error = rig.image(folder / "raw.bin", true, ffBin);
    EXPECT_TRUE(error.contains("Sector 1000 ")) << error.toStdString();
    EXPECT_EQ(rig.sdk.LastError(), eeReadError);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "Empty")));
    EXPECT_FALSE(rig.image(folder / "blank.iso").isEmpty());
    EXPECT_NE(rig.sdk.LastError(), 0);
    EXPECT_TRUE(onlyOld());
    // With the bad sector blanked the image is made.
    rig.sdk.ReadErrorCorrectionParams.BlankBadSectors = true;
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "S")));
    EXPECT_EQ(rig.image(folder / "old.iso"), "");
    std::vector<uint8_t> expected = readertest::loadBytes(iso);
    // Sector 1000 starts at byte 2048000; everything else must match the source.
    std::memset(expected.data() + size_t{1000} * 2048, 0, 2048);
    EXPECT_EQ(readertest::loadBytes(folder / "old.iso"), expected);
}

// A destination whose read-back differs from what it was given: the
// comparison after the copy must notice.
class MisreadingRecorder : public devices::VirtualRecorder {
public:
    using VirtualRecorder::VirtualRecorder;
    // The real sector source is wrapped so that a single bit changes on its way out, while the
    // disc itself stays as written. The wrapper owns the inner source and passes on its size and
    // its failures.
    std::unique_ptr<fs::SectorSource> openSectors() override
    {
        struct Flip : fs::SectorSource {
            std::unique_ptr<fs::SectorSource> inner;
            uint64_t sectorCount() const override { return inner->sectorCount(); }
            bool read(uint64_t lba, uint32_t count, uint8_t* out) override
            {
                if (!inner->read(lba, count, out))
                    return false;
                // The sector is found by its absolute address, so the result is the same however
                // the reads are divided. A read of 16 sectors from 32 on reaches it at i = 8 and
                // changes byte 8 * 2048 + 7 = 16391.
                for (uint32_t i = 0; i < count; ++i)
                    if (lba + i == 40)
                        out[size_t{i} * 2048 + 7] ^= 1;
                return true;
            }
        };
        auto f = std::make_unique<Flip>();
        // The qualified name calls the base version; a plain call would come back to this override
        // without end.
        f->inner = VirtualRecorder::openSectors();
        return f;
    }
};

// The copy job is run directly on two recorders, without the component, because the target has to
// be the misreading one. The same pair is used with and without verification.
TEST(DiscCopy, VerificationFindsACopyThatReadsBackDifferently)
{
    TempDir dir("pyrovane-copyjob");
    writeFile(dir / "src/a.bin", pattern(200000, 'v'));
    const fsys::path iso = xorrisoImage(dir / "a.iso", dir / "src", "VERIFY");
    using devices::MediumType;
    auto source = devices::RecorderFolder::create(dir.path(), {"S", "V", "P", "1", {MediumType::DvdPlusR}});
    auto target = devices::RecorderFolder::create(dir.path(), {"T", "V", "P", "1", {MediumType::DvdPlusR}});
    target.insertBlank(MediumType::DvdPlusR, 20000);
    vrecOk({"insert", source.path().string(), "DVD-ROM", "--from", iso.string()});
    devices::VirtualRecorder from(source);
    MisreadingRecorder to(target);
    // The job takes a stop flag, which is never set here, so an abort cannot be the reason for the
    // failure.
    std::atomic<bool> stop{false};
    jobs::DiscCopyOptions options;
    options.verify = true;
    const jobs::Outcome outcome = jobs::DiscCopyJob(from, to, options).run(stop, {});
    EXPECT_EQ(outcome.code, eeVerifyFailed);
    // The text has to name the altered sector, not just say that the discs differ.
    EXPECT_NE(outcome.text.find("sector 40"), std::string::npos) << outcome.text;
    options.verify = false;
    // The first run has written to the DVD+R, so a new blank is put in for the second. That run
    // succeeds with the same recorder, which shows that the first failure came from the comparison
    // and not from writing.
    target.removeMedium();
    target.insertBlank(MediumType::DvdPlusR, 20000);
    EXPECT_TRUE(jobs::DiscCopyJob(from, to, options).run(stop, {}).ok());
}

} // namespace
} // namespace pyrovane::test
