// CD copies between two virtual recorders (CopyDisk) in each read mode: an
// audio CD with CD-Text, an MCN and ISRCs, a mode 2 CD, a mixed-mode CD and
// a CD-R of two sessions, judged by the exports of source and copy (md5sum,
// cd-info); a damaged sector with and without blanking, the comparison
// after the copy, the refusals before anything is written, and an abort.

#include "engine/devices/virtual_recorder.h"
#include "engine/images/cd_sector.h"
#include "engine/jobs/disc_copy_job.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/engine_cd/cd_test_support.h"

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;

// Any mode other than rmUserData and rmRaw falls through to the subchannel label, so a new
// TReadMode value would be mislabelled in the failure traces until it is given a case here.
const char* modeName(TReadMode m)
{
    return m == rmUserData ? "user data" : m == rmRaw ? "raw" : "raw with subchannel";
}

// The medium's BIN and sheet as pyrovane-vrec exports them ("--cue"), as
// one string to compare.
std::string cueExport(RecorderSandbox& box, const std::string& recorder, const std::string& as,
                      const std::vector<std::string>& more = {})
{
    // The label goes into the directory while the file is always disc.bin. A cue sheet names its
    // BIN file, so a file name that varied per recorder would make the sheets of identical discs
    // differ.
    const fsys::path out = box.path("exports/" + as + "/disc.bin");
    fsys::create_directories(out.parent_path());
    std::vector<std::string> args{"export", box.recorder(recorder), out.string(), "--cue"};
    args.insert(args.end(), more.begin(), more.end());
    vrecOk(args);
    std::string all = md5sum(out) + "\n" + readFile(fsys::path(out).replace_extension(".cue"));
    // The .sub file counts only if it exists, and it is looked up beside the BIN. Exports with and
    // without "--sub" therefore need different labels, or a leftover .sub would slip into the
    // plain one.
    if (fsys::exists(fsys::path(out).replace_extension(".sub")))
        all += "sub " + md5sum(fsys::path(out).replace_extension(".sub"));
    return all;
}

// Without "--cue" the export gives a single file, so its checksum is the whole result. This makes
// it the one comparison that holds in every read mode.
std::string userExport(RecorderSandbox& box, const std::string& recorder, const std::string& as)
{
    const fsys::path out = box.path("exports/" + as + ".iso");
    fsys::create_directories(out.parent_path());
    vrecOk({"export", box.recorder(recorder), out.string()});
    return md5sum(out);
}

// The parameter is the name of a source disc, which serves both to create it through CdSources and
// as the recorder to copy from.
class CdCopyOf : public testing::TestWithParam<std::string> {};

TEST_P(CdCopyOf, EachReadModeGivesACopyWhoseExportsEqualTheSources)
{
    const std::string name = GetParam();
    RecorderSandbox box;
    CdSources sources(box, {name});
    const std::string shown = vrecOk({"show", box.recorder(name)});
    // The reference exports are taken once, before the first copy, and each of the three copies is
    // held against the same strings. The "-sub" label keeps the subchannel export in a directory
    // of its own.
    const std::string user = userExport(box, name, name), cue = cueExport(box, name, name),
                      sub = cueExport(box, name, name + "-sub", {"--sub"});
    int copies = 0;
    for (TReadMode mode : {rmUserData, rmRaw, rmRawSubchannel}) {
        SCOPED_TRACE(modeName(mode));
        // Each mode writes to a blank disc of its own, T1 to T3, and gets a new rig, so events and
        // byte counts from an earlier pass can't satisfy the checks of a later one.
        const std::string target = "T" + std::to_string(++copies);
        box.addRecorder(target, "CD-R");
        CopyRig rig(box);
        rig.devices(name, target);
        // Every copy is compared with its source afterwards as well.
        ASSERT_EQ(rig.copy(mode, true), "") << rig.sdk.GetLastErrorText().toStdString();
        EXPECT_EQ(rig.order.back(), "done");
        // The count is one for every source, so a disc with two sessions must not report the step
        // once per session.
        EXPECT_EQ(std::count(rig.order.begin(), rig.order.end(), "finalize"), 1);
        EXPECT_EQ(rig.lastBytes, rig.total);
        EXPECT_EQ(userExport(box, target, target), user);
        const std::string show = vrecOk({"show", box.recorder(target)});
        // Reading user data drops the sector headers and the mode with them, so the track listing
        // and the BIN can't equal the source's. The user data export above has already been
        // compared, and continue skips the checks that would fail here.
        if (name == "Mode2" && mode == rmUserData) {
            // Its 2048-byte sectors come back as a mode 1 track.
            EXPECT_TRUE(contains(show, "track 1 session 1 start 0 ")) << show;
            EXPECT_TRUE(contains(show, " data ISO9660")) << show;
            continue;
        }
        EXPECT_EQ(shownContent(show), shownContent(shown));
        EXPECT_EQ(cueExport(box, target, target), cue);
        if (mode == rmRawSubchannel) {
            EXPECT_EQ(cueExport(box, target, target + "-sub", {"--sub"}), sub);
        }
        // The raw modes' subchannel went along as the drive read it.
        const devices::VirtualMedium m = devices::RecorderFolder(box.recorders() / target).loadMedium();
        // This is an equality, so it works both ways: a copy in rmUserData or rmRaw that stored
        // subchannel data fails just as one in rmRawSubchannel that lost it.
        for (const devices::SessionStorage& s : m.storage)
            EXPECT_EQ(s.subchannel, mode == rmRawSubchannel) << show;
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, CdCopyOf, testing::ValuesIn(CdSources::names()));

TEST(CdCopy, AnAudioCopyKeepsItsCdTextMcnAndIsrcsAsCdInfoAndCueprintReadThem)
{
    RecorderSandbox box;
    CdSources sources(box, {"Album"});
    box.addRecorder("T", "CD-R");
    CopyRig rig(box);
    rig.devices("Album", "T");
    // User data mode is the hard case here: an MCN and ISRCs lie in the subchannel and CD-Text in
    // the lead-in, so none of them can arrive as part of the sectors' own data.
    ASSERT_EQ(rig.copy(rmUserData), "");
    const fsys::path out = box.path("copy/disc.bin"), sheet = fsys::path(out).replace_extension(".cue");
    fsys::create_directories(out.parent_path());
    vrecOk({"export", box.recorder("T"), out.string(), "--cue", "--cdt"});
    // Turning CDDB off keeps the output dependent on the exported sheet alone and not on a network
    // lookup.
    const ToolResult info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", sheet.string()});
    EXPECT_TRUE(contains(info.output, "  1: 00:02:00  000000 audio  false  no ")) << info.output;
    // cd-info prints disc time, which runs 150 frames ahead of the sector address: 00:04:40 is 4 *
    // 75 + 40 = 340 frames, and 340 - 150 = 190. The lead-out follows the same way, 525 - 150 =
    // 375.
    EXPECT_TRUE(contains(info.output, "  2: 00:04:40  000190 audio  false  yes ")) << info.output;
    EXPECT_TRUE(contains(info.output, "170: 00:07:00  000375 leadout")) << info.output;
    EXPECT_TRUE(contains(info.output, "Media Catalog Number (MCN): 4006381333931")) << info.output;
    const std::map<std::string, std::string> texts = cdInfoTexts({"--cue-file", sheet.string()});
    EXPECT_EQ(texts, cdInfoTexts({"--cue-file", sources.albumCue.string()}));
    // Two empty maps would also compare equal, so one known title is checked as well; at() throws
    // if it is missing.
    EXPECT_EQ(texts.at("2 TITLE"), "Second Song");
    const ToolResult isrc = runTool({"cueprint", "-i", "cue", "-t", "%n %i\n", "-d", "", sheet.string()});
    EXPECT_TRUE(contains(isrc.output, "1 GBAYE6800001\n2 GBAYE6800002\n")) << isrc.output;
    // Times in the sheet count from the start of the BIN, without the 150 frames: INDEX 01 at
    // 00:02:40 is 2 * 75 + 40 = 190, the address cd-info gives for track 2. INDEX 00 puts the
    // pregap's start 40 frames earlier.
    EXPECT_TRUE(contains(readFile(sheet), "    INDEX 00 00:02:00\n    INDEX 01 00:02:40\n    INDEX 02 00:03:00\n"));
}

TEST(CdCopy, DamagedSectorsFailNamingThemOrBecomeBlankSectorsOfTheirTrack)
{
    RecorderSandbox box;
    CdSources sources(box, {"Mixed"});
    // One damaged sector falls in each kind of track: sector 10 in the data track, the other 20
    // sectors beyond a 150-sector gap after the data.
    const uint32_t data = 10, audio = sources.mixedDataSectors + 150 + 20;
    // The export has to be made before the damage commands below, since it is the undamaged base
    // that the expected image is built from.
    const std::string before = readFile([&] {
        const fsys::path out = box.path("before/disc.bin");
        fsys::create_directories(out.parent_path());
        vrecOk({"export", box.recorder("Mixed"), out.string(), "--cue"});
        return out;
    }());
    vrecOk({"damage", box.recorder("Mixed"), std::to_string(data), "1"});
    vrecOk({"damage", box.recorder("Mixed"), std::to_string(audio), "1"});
    // The BIN of the mixed disc holds its sectors from LBA 0 on.
    std::string expected = before;
    uint8_t zeros[2048] = {}, sector[2352];
    // A blank data sector is not a run of zeros: it keeps its sync pattern, a header holding its
    // own address, and check bytes, which is why the encoder is given the sector number. The blank
    // audio sector below is 2352 zero bytes.
    images::encodeMode1(int32_t(data), zeros, sector);
    expected.replace(size_t{data} * 2352, 2352, reinterpret_cast<const char*>(sector), 2352);
    expected.replace(size_t{audio} * 2352, 2352, std::string(2352, '\0'));

    int n = 0;
    for (TReadMode mode : {rmRaw, rmRawSubchannel, rmUserData}) {
        SCOPED_TRACE(modeName(mode));
        // The failing and the blanking copy get separate discs, so whatever the first leaves
        // behind can't affect the second.
        const std::string failed = "F" + std::to_string(++n), blanked = "B" + std::to_string(n);
        box.addRecorder(failed, "CD-R");
        box.addRecorder(blanked, "CD-R");
        CopyRig rig(box);
        rig.devices("Mixed", failed);
        rig.sdk.ReadErrorCorrectionParams = {true, false, 2, 2};
        const QString error = rig.copy(mode);
        // The space after the number keeps a message about sector 100 from matching. Of the two
        // damaged sectors, the one with the lower address must be named.
        EXPECT_TRUE(error.contains("Sector 10 ")) << error.toStdString();
        EXPECT_EQ(rig.sdk.LastError(), eeReadError);

        rig.devices("Mixed", blanked);
        // Only the second value differs from the failing run: false ends the copy at the damaged
        // sector, true puts a blank sector in its place.
        rig.sdk.ReadErrorCorrectionParams = {true, true, 2, 2};
        // Verification is on although the source still has its damaged sectors, so the comparison
        // has to accept the blanks written for them.
        EXPECT_EQ(rig.copy(mode, true), "");
        const fsys::path out = box.path("after/" + blanked + ".bin");
        fsys::create_directories(out.parent_path());
        vrecOk({"export", box.recorder(blanked), out.string(), "--cue"});
        const std::string copy = readFile(out);
        ASSERT_EQ(copy.size(), expected.size());
        EXPECT_EQ(firstDifference(copy, expected), "");
    }
}

// A recorder whose raw read-back differs from what it was given at sector
// 40: the comparison after the copy must notice.
class MisreadingCd : public devices::VirtualRecorder {
public:
    using VirtualRecorder::VirtualRecorder;
    std::unique_ptr<devices::RawSectorSource> openRawSectors() override
    {
        struct Flip : devices::RawSectorSource {
            std::unique_ptr<devices::RawSectorSource> inner;
            bool read(uint64_t lba, uint32_t count, bool sub, uint8_t* out) override
            {
                if (!inner->read(lba, count, sub, out))
                    return false;
                // The flip is tied to the disc address and not to the position in the buffer, so
                // it hits however the reads are split up. A read of 16 sectors from 32 without
                // subchannel reaches sector 40 at i = 8, and the byte changed is 8 * 2352 + 100 =
                // 18916.
                for (uint32_t i = 0; i < count; ++i)
                    if (lba + i == 40)
                        out[size_t{i} * (kRawSectorBytes + (sub ? kSubchannelBytes : 0)) + 100] ^= 1;
                return true;
            }
        };
        auto f = std::make_unique<Flip>();
        f->inner = VirtualRecorder::openRawSectors();
        // A null source from the base class is passed on as null; wrapped in Flip, it would be
        // dereferenced at the first read.
        return f->inner ? std::move(f) : nullptr;
    }
};

TEST(CdCopy, VerificationFindsACopyThatReadsBackDifferently)
{
    RecorderSandbox box;
    CdSources sources(box, {"Album"});
    using devices::MediumType;
    auto target = devices::RecorderFolder::create(box.path(""), {"W", "V", "P", "1", {MediumType::CdR}});
    target.insertBlank(MediumType::CdR, 360000);
    devices::VirtualRecorder from(devices::RecorderFolder(box.recorders() / "Album"));
    MisreadingCd to(target);
    std::atomic<bool> stop{false};
    jobs::DiscCopyOptions options;
    options.mode = jobs::CopyReadMode::Raw;
    options.verify = true;
    // The job is run directly, without CopyRig, because the target must be the MisreadingCd object
    // built here.
    const jobs::Outcome outcome = jobs::DiscCopyJob(from, to, options).run(stop, {});
    EXPECT_EQ(outcome.code, eeVerifyFailed);
    EXPECT_TRUE(contains(outcome.text, "sector 40")) << outcome.text;
    // The same drive then succeeds with verification off, which shows that the first failure came
    // from the comparison and not from writing. The first run has used up the disc, so a new blank
    // goes in before the second.
    options.verify = false;
    target.removeMedium();
    target.insertBlank(MediumType::CdR, 360000);
    EXPECT_TRUE(jobs::DiscCopyJob(from, to, options).run(stop, {}).ok());
}

TEST(CdCopy, RefusalsComeBeforeAnythingIsWritten)
{
    RecorderSandbox box;
    CdSources sources(box);
    box.addRecorder("T", "CD-R");
    box.addRecorder("Dvd", "DVD+R");
    // The disc has room for 100 sectors of 2048 bytes, while Album alone runs to sector 375.
    box.addRecorder("Small", "CD-R", {"--size", std::to_string(100 * 2048)});
    box.addRecorder("Used", "CD-R", {"--from", sources.firstIso.string()});
    box.addRecorder("Rom", "CD-ROM", {"--from", sources.firstIso.string()});
    // Sources whose sessions lie where no copy can put them: the first one
    // past where a blank disc starts, the second closer to the first than
    // the standard gap.
    auto shifted = [&](const std::string& from, const std::string& as, size_t firstSession, int32_t by) {
        box.addRecorder(as);
        const devices::RecorderFolder source(box.recorders() / from), folder(box.recorders() / as);
        fsys::copy(source.mediumFolder(), folder.mediumFolder(), fsys::copy_options::recursive);
        devices::VirtualMedium m = folder.loadMedium();
        // Sessions before firstSession keep their place, and tracks move along with their session
        // because their starts are disc addresses too. Only the layout in m.state changes.
        for (size_t i = firstSession; i < m.state.sessions.size(); ++i) {
            m.state.sessions[i].start += by;
            for (auto& t : m.state.sessions[i].tracks)
                t.start += by;
        }
        m.state.nwa.reset();
        folder.saveMedium(m);
    };
    shifted("Album", "Late", 0, 16);
    // Starting at index 1 leaves the first session alone and pulls the second 300 sectors towards
    // it, whereas Late moves everything from 0 to 16.
    shifted("Two", "Near", 1, -300);
    const std::vector<CopyRig::Refusal> rows{
        {"Album", "Album", rmRaw, eeInvalidArgument},        // one drive as both
        {"Album", "Dvd", rmUserData, eeInvalidArgument},     // audio onto a DVD
        {"Mixed", "Dvd", rmRaw, eeInvalidArgument},          // raw sectors onto a DVD
        {"Album", "Small", rmRaw, eeNotEnoughSpace},         // 145
        {"Mixed", "Small", rmUserData, eeNotEnoughSpace},
        {"Album", "Used", rmRaw, eeNotBlank},
        {"Album", "Rom", rmUserData, eeNotBlank},
        {"Late", "T", rmRaw, eeSessionAddress},
        {"Near", "T", rmRawSubchannel, eeSessionAddress},
        {"Near", "T", rmUserData, eeSessionAddress},
    };
    CopyRig rig(box);
    for (const CopyRig::Refusal& row : rows)
        rig.expectRefused(row);
    // One rig serves all rows, so the counter adds up: ten refusals must give ten completion
    // events, which means a refused copy still reports its end.
    EXPECT_EQ(rig.log.burnDone, static_cast<int>(rows.size()));
    EXPECT_TRUE(rig.blank("T"));
    EXPECT_TRUE(rig.blank("Small"));
}

TEST(CdCopy, AbortEndsTheCopyWithItsEvent)
{
    RecorderSandbox box;
    CdSources sources(box, {"Album"});
    box.addRecorder("T", "CD-R");
    CopyRig rig(box);
    rig.devices("Album", "T");
    rig.sdk.Options.CacheSize = 1 << 20;
    // The abort has to be armed beforehand, because copy returns only once the job has ended, with
    // its error text.
    rig.abortOnProgress();
    const QString error = rig.copy(rmRaw);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(rig.sdk.LastError(), eeAborted);
    EXPECT_EQ(rig.log.burnDone, 1);
    EXPECT_EQ(std::count(rig.order.begin(), rig.order.end(), "finalize"), 0);
    const std::string show = vrecOk({"show", box.recorder("T")});
    // Either state is accepted, since it depends on timing whether anything had reached the disc
    // when the abort took effect.
    EXPECT_TRUE(contains(show, "status blank") || contains(show, "damaged")) << show;
}

} // namespace
} // namespace pyrovane::test
