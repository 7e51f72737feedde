// Image burning through the component on virtual recorders: BurnISO of
// xorriso's and genisoimage's images, cue projects (audio with pregaps and
// CD-Text, WAVE and MP3 files, data then audio, sessions, an export burnt
// again, files outside the sheet's folder, bad sheets), and the raw road of
// the image-burning tool over an NRG, a CloneCD set and a UDIF image made
// here, with its refusals.

#include "engine/images/cd_sector.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/engine_cd/cd_test_support.h"
#include "tests/engine_images/fixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;
using imagetest::Bytes;

// Keeps zero bytes, as the length comes from the iterators, so a payload can be compared with
// readFile's string.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Frames as a sheet writes them, 75 to the second and 4500 to the minute: 98 frames are 00:01:23.
std::string msf(int frames)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", frames / 4500, frames / 75 % 60, frames % 75);
    return b;
}

// A burn rig with the two ways these tests feed it: a whole image through BurnISO, or a sheet
// added to a project that is prepared and burnt afterwards. Tests that need a second rig end the
// first one's scope or deactivate it beforehand.
struct ImageRig : BurnRig {
    explicit ImageRig(const std::string& recorder) : BurnRig(recorder) {}
    // BurnISO on a worker, as the image-burning tool's thread runs it.
    bool burnIso(const fsys::path& image)
    {
        runOnWorker([&] { sdk.BurnISO(q(image)); });
        // The done event must have come exactly once, so a missing or doubled one fails the burn
        // just as an error text does.
        return events.burnDone == 1 && events.error.isEmpty();
    }
    bool addSheet(const fsys::path& sheet)
    {
        // The sheet is checked while it is added: a refusal shows as false here with LastError
        // set, before Prepare is called. The project type must be ptCue by then.
        return sdk.AddFile(q(sheet), "\\", q(sheet.filename()), false, spDontSavePath);
    }
};

// Burns images of two file system programs on three kinds of media and reads them back. Finalizing
// decides whether the disc ends up closed or appendable; the bytes must be the same in both cases.
TEST(ImageBurnTest, BurnIsoWritesImagesOfXorrisoAndGenisoimageAsOneTrack)
{
    RecorderSandbox box;
    writeFile(box.path("tree/readme.txt"), "read me\n");
    // 300000 bytes are about 146.5 sectors of 2048, so the file spans many sectors and ends inside
    // one.
    writeFile(box.path("tree/sub/data.bin"), std::string(300000, 'd'));
    ASSERT_EQ(runTool({"xorriso", "-as", "mkisofs", "-J", "-R", "-o", box.path("x.iso").string(), box.path("tree").string()})
                  .exitCode,
              0);
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-udf", "-o", box.path("g.iso").string(), box.path("tree").string()}).exitCode,
              0);
    struct Row {
        const char* image;
        const char* medium;
        bool finalize;
        const char* status;
    };
    // Recorders are named after their medium, so a further row needs a medium not yet in the list
    // or a different naming.
    for (const Row& row : {Row{"x.iso", "DVD+R", true, "closed"}, Row{"g.iso", "CD-R", false, "appendable"},
                           Row{"x.iso", "BD-R", false, "appendable"}}) {
        SCOPED_TRACE(std::string(row.image) + " " + row.medium);
        box.addRecorder(std::string("R") + row.medium, row.medium);
        ImageRig rig(std::string("R") + row.medium);
        // Set in both directions, so a row does not depend on the switch's default.
        rig.sdk.Options.Switches.set(osFinalize, row.finalize);
        rig.sdk.Options.Switches.include(osVerifyAfterBurn);
        ASSERT_TRUE(rig.burnIso(box.path(row.image))) << rig.events.error.toStdString();
        EXPECT_EQ(rig.events.firstImageSize, double(fsys::file_size(box.path(row.image))));
        // The finalize event belongs to the sequence even in the rows that leave the disc
        // appendable.
        EXPECT_EQ(rig.events.order, (std::vector<std::string>{"process", "finalize", "done"}));
        const std::string shown = vrecOk({"show", box.recorder(std::string("R") + row.medium)});
        EXPECT_TRUE(contains(shown, std::string("status ") + row.status)) << shown;
        EXPECT_EQ(lines(shown).size(), 7u) << shown; // one session, one track
        vrecOk({"export", box.recorder(std::string("R") + row.medium), box.path("out.iso").string()});
        // Equal sums mean that nothing was padded or cut. This holds for the CD-R too, as an .iso
        // export carries the 2048 user bytes of a sector.
        EXPECT_EQ(md5sum(box.path("out.iso")), md5sum(box.path(row.image)));
    }
    // A CD track's sectors are whole mode 1 sectors.
    vrecOk({"export", box.recorder("RCD-R"), box.path("cd.bin").string(), "--cue"});
    EXPECT_TRUE(contains(readFile(box.path("cd.cue")), "TRACK 01 MODE1/2352"));
}

// Both failures must be found before the recorder is touched: one needs the medium's free space,
// the other just the path. The rows share one recorder, so a first row that wrote something would
// also spoil the second.
TEST(ImageBurnTest, BurnIsoFailsBeforeWritingWithOneEvent)
{
    RecorderSandbox box;
    // 700 sectors of filler against a disc of 600. The size decides the refusal, so the file needs
    // no file system.
    writeFile(box.path("big.iso"), std::string(700 * 2048, 'b'));
    box.addRecorder("E", "CD-R", {"--size", std::to_string(600 * 2048)});
    struct Row {
        const char* image;
        int code;
        const char* says;
    };
    for (const Row& row : {Row{"big.iso", eeNotEnoughSpace, "not enough space"}, Row{"missing.iso", eeNoImagePath, "missing.iso"}}) {
        SCOPED_TRACE(row.image);
        ImageRig rig("E");
        EXPECT_FALSE(rig.burnIso(box.path(row.image)));
        // Failure also ends with one done event, which carries the error text; a caller waiting
        // for the event is not left hanging.
        EXPECT_EQ(rig.events.burnDone, 1);
        EXPECT_TRUE(contains(rig.events.error.toStdString(), row.says)) << rig.events.error.toStdString();
        EXPECT_EQ(rig.sdk.LastError(), row.code);
        // The size is still -1 because no image size was reported before the failure.
        EXPECT_EQ(rig.events.firstImageSize, -1);
        EXPECT_TRUE(contains(vrecOk({"show", box.recorder("E")}), "status blank"));
    }
}

// The sheet of two audio tracks in one BIN: track 2 with an INDEX 00 pregap
// and an INDEX 02, disc and track CD-Text, MCN and ISRC.
std::string twoTrackSheet(const std::string& bin)
{
    return "CATALOG 0724384960650\nTITLE \"Cue Disc\"\nPERFORMER \"Cue Band\"\nFILE \"" + bin +
           "\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"Opening\"\n    ISRC FRZ039800212\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    TITLE \"Closing\"\n    PERFORMER \"Guest\"\n    INDEX 00 00:02:00\n"
           "    INDEX 01 00:02:50\n    INDEX 02 00:03:00\n";
}

// Follows one sheet through a burn, an export and a second burn. Outside programs read the
// exported sheet, so a mistake shared by the engine's reader and writer would still show.
TEST(ImageBurnTest, CueProjectOfTwoAudioTracksExportsItsSheetAndBin)
{
    RecorderSandbox box;
    // Two and three seconds make 150 + 225 = 375 sectors. Track 2's pregap begins at sector 150,
    // so it holds the first 50 sectors of the second tone and not silence.
    writeFile(box.path("disc/disc.bin"), sinePcm(box.path(""), 440, 2) + sinePcm(box.path(""), 880, 3));
    writeFile(box.path("disc/disc.cue"), twoTrackSheet("disc.bin"));
    box.addRecorder("E", "CD-R");
    ImageRig rig("E");
    ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
    ASSERT_TRUE(rig.addSheet(box.path("disc/disc.cue"))) << rig.sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(rig.burn()) << rig.sdk.GetLastErrorText().toStdString() << rig.events.error.toStdString();
    vrecOk({"export", box.recorder("E"), box.path("out.bin").string(), "--cue"});
    // The pregap comes from the BIN, so the burn must copy its sound; silence put in its place
    // would change the sum.
    EXPECT_EQ(md5sum(box.path("out.bin")), md5sum(box.path("disc/disc.bin")));
    const std::string sheet = readFile(box.path("out.cue"));
    EXPECT_TRUE(contains(sheet, "    INDEX 00 00:02:00\n    INDEX 01 00:02:50\n    INDEX 02 00:03:00\n")) << sheet;
    ToolResult info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", box.path("out.cue").string()});
    // INDEX 01 at 00:02:50 is sector 2 * 75 + 50 = 200. The time shown adds the disc's first 150
    // frames: 350 frames are 00:04:50.
    EXPECT_TRUE(contains(info.output, "  2: 00:04:50  000200 audio"));
    EXPECT_TRUE(contains(info.output, "Media Catalog Number (MCN): 0724384960650"));
    EXPECT_TRUE(contains(info.output, "CD-TEXT for Disc:\n\tTITLE: Cue Disc\n\tPERFORMER: Cue Band"));
    EXPECT_TRUE(contains(info.output, "CD-TEXT for Track  2:\n\tTITLE: Closing\n\tPERFORMER: Guest")) << info.output;
    ToolResult cue = runTool({"cueprint", "-i", "cue", "-t", "%n|%t|%i\n", "-d", "", box.path("out.cue").string()});
    EXPECT_TRUE(contains(cue.output, "1|Opening|FRZ039800212")) << cue.output;
    // An audio CD from a sheet closes only when asked: this one stayed open.
    EXPECT_TRUE(contains(vrecOk({"show", box.recorder("E")}), "status appendable"));

    // Its export with the lead-in's packs in a CDTEXTFILE, burnt again: the
    // same texts on the second disc.
    fsys::create_directories(box.path("cdt"));
    // The folder of its own keeps this export's out.bin and out.cue apart from the first ones.
    vrecOk({"export", box.recorder("E"), box.path("cdt/out.bin").string(), "--cue", "--cdt"});
    box.addRecorder("F", "CD-R");
    rig.sdk.SetActive(false); // one active component a process
    ImageRig again("F");
    ASSERT_TRUE(again.sdk.SetProjectType(ptCue));
    ASSERT_TRUE(again.addSheet(box.path("cdt/out.cue"))) << again.sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(again.burn()) << again.events.error.toStdString();
    // Keeps the lines that tell of texts and codes, so the comparison of the two discs does not
    // hang on their other properties.
    auto texts = [](const std::string& shown) {
        std::string out;
        for (const std::string& l : lines(shown))
            if (l.rfind("cdtext ", 0) == 0 || l.rfind("mcn ", 0) == 0 || l.rfind("isrc ", 0) == 0)
                out += l + "\n";
        return out;
    };
    const std::string first = texts(vrecOk({"show", box.recorder("E")}));
    // Proves that the text lines are there at all; without it two discs that had lost their texts
    // would compare equal.
    EXPECT_TRUE(contains(first, "cdtext 2 performer Guest\n")) << first;
    EXPECT_EQ(texts(vrecOk({"show", box.recorder("F")})), first);
    // Compares the packs themselves, byte for byte, where the lines above compare just what they
    // decode to.
    EXPECT_EQ(readFile(box.recorders() / "F" / "medium" / "cdtext.bin"), readFile(box.path("cdt/out.cdt")));
}

// The expected sound comes from the ffmpeg program, so the engine's decoding, resampling and
// channel conversion are checked against another decoder run.
TEST(ImageBurnTest, CueProjectDecodesWaveAndMp3FilesAsTheFfmpegProgramDoes)
{
    RecorderSandbox box;
    const fsys::path wav = box.path("disc/one.wav"), mp3 = box.path("disc/two.mp3");
    fsys::create_directories(wav.parent_path());
    // Mono at 48 kHz forces both a rate and a channel conversion, and 1.3 seconds does not fill
    // whole sectors: nominally 57330 stereo samples or 229320 bytes, which is 97.5 sectors.
    makeAudioFile(wav, sineTones(1, "mono", 48000, 1.3), {"-c:a", "pcm_s16le"});
    makeAudioFile(mp3, sineTones(2, "stereo", 44100, 2.0), {"-c:a", "libmp3lame"});
    const std::string a = ffmpegCdAudio(wav, box.path("")), b = ffmpegCdAudio(mp3, box.path(""));
    writeFile(box.path("disc/disc.cue"), "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                         "FILE \"two.mp3\" MP3\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    box.addRecorder("E", "CD-RW");
    ImageRig rig("E");
    fsys::create_directories(box.path("temp"));
    // A folder that just this burn uses, set before the sheet is added, so that the check after
    // the burn can demand that no temporary file is left.
    rig.sdk.SetTempPath(q(box.path("temp")));
    ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
    ASSERT_TRUE(rig.addSheet(box.path("disc/disc.cue"))) << rig.sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
    EXPECT_TRUE(fsys::is_empty(box.path("temp")));
    vrecOk({"export", box.recorder("E"), box.path("out.bin").string(), "--cue"});
    const std::string bin = readFile(box.path("out.bin"));
    // Rounds up to whole sectors, as track 2 has to start on a sector boundary: 229320 bytes
    // become 98 * 2352 = 230496.
    const size_t first = (a.size() + 2351) / 2352 * 2352;
    // Fatal on purpose: the slices below take their places from these sizes and would mislead, or
    // throw, on a shorter export.
    ASSERT_EQ(bin.size(), first + (b.size() + 2351) / 2352 * 2352);
    EXPECT_EQ(firstDifference(bin.substr(0, a.size()), a), "");
    // The filler after track 1 must be silence. The check also passes when the track ends on a
    // boundary and there is no filler.
    EXPECT_EQ(bin.substr(a.size(), first - a.size()).find_first_not_of('\0'), std::string::npos);
    EXPECT_EQ(firstDifference(bin.substr(first, b.size()), b), "");
    EXPECT_TRUE(contains(readFile(box.path("out.cue")), "INDEX 01 " + msf(int(first / 2352))));
}

// Checks the data sectors, the audio and the table of contents of a mixed disc, then burns its
// export to a second recorder. Equal exports show that the sheet and BIN written by the first one
// describe the disc completely.
TEST(ImageBurnTest, CueProjectOfDataThenAudioAndItsExportBurntAgainGiveEqualExports)
{
    RecorderSandbox box;
    const fsys::path iso = imagetest::makeIso(box.path("disc"), "data");
    const std::string audio = sinePcm(box.path(""), 330, 2);
    writeFile(box.path("disc/audio.bin"), audio);
    const int dataSectors = int(fsys::file_size(iso) / 2048);
    // PREGAP names two seconds that are in no file, so the burn has to make 150 silent sectors;
    // INDEX 01 still points at the first byte of audio.bin.
    writeFile(box.path("disc/mixed.cue"), "FILE \"data.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                                          "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                          "    INDEX 01 00:00:00\n");
    box.addRecorder("E", "CD-R");
    box.addRecorder("F", "CD-R");
    {
        // The rig lives in its own block, so that it is gone before the second one takes over.
        ImageRig rig("E");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
        ASSERT_TRUE(rig.addSheet(box.path("disc/mixed.cue"))) << rig.sdk.GetLastErrorText().toStdString();
        rig.sdk.Options.Switches.include(osVerifyAfterBurn);
        rig.sdk.Options.Switches.include(osFinalize);
        ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
    }
    fsys::create_directories(box.path("one"));
    vrecOk({"export", box.recorder("E"), box.path("one/out.bin").string(), "--cue"});
    const std::string first = readFile(box.path("one/out.bin"));
    // The data track's whole sectors hold the ISO; the audio follows its pregap.
    for (int i = 0; i < dataSectors; i += 17) {
        // A sample of every 17th sector. The address in a sector's header must equal its place in
        // the BIN, so shifted or repeated sectors are found as well as damaged ones.
        const auto* s = reinterpret_cast<const uint8_t*>(first.data()) + size_t(i) * 2352;
        EXPECT_EQ(images::checkSector(s).kind, images::SectorKind::Mode1);
        EXPECT_EQ(images::checkSector(s).lba, i);
    }
    vrecOk({"export", box.recorder("E"), box.path("one/user.iso").string()});
    // Cut to the length of the ISO, because the disc goes on after the data track.
    EXPECT_EQ(readFile(box.path("one/user.iso")).substr(0, fsys::file_size(iso)), readFile(iso));
    // Runs to the end of the export, so it also shows that nothing follows the audio.
    EXPECT_EQ(first.substr(size_t(dataSectors + 150) * 2352), audio);
    ToolResult info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", box.path("one/out.cue").string()});
    EXPECT_TRUE(contains(info.output, "  1: 00:02:00  000000 data"));
    // The first column is absolute time and the second the sector address. The audio starts at
    // dataSectors + 150, pregap included, and the time adds another 150 frames, just as track 1 at
    // sector 0 is shown at 00:02:00.
    EXPECT_TRUE(contains(info.output, " " + msf(dataSectors + 150 + 150) + "  " + [&] {
                             char b[16];
                             std::snprintf(b, sizeof b, "%06d", dataSectors + 150);
                             return std::string(b);
                         }() + " audio"))
        << info.output;

    // The export burnt again as a cue project: the same export.
    {
        ImageRig rig("F");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
        ASSERT_TRUE(rig.addSheet(box.path("one/out.cue"))) << rig.sdk.GetLastErrorText().toStdString();
        rig.sdk.Options.Switches.include(osFinalize);
        ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
    }
    fsys::create_directories(box.path("two"));
    // Both exports are called out.bin, in separate folders, so the sheets can be compared whole,
    // with their FILE lines.
    vrecOk({"export", box.recorder("F"), box.path("two/out.bin").string(), "--cue"});
    EXPECT_EQ(md5sum(box.path("two/out.bin")), md5sum(box.path("one/out.bin")));
    EXPECT_EQ(readFile(box.path("two/out.cue")), readFile(box.path("one/out.cue")));
    EXPECT_EQ(vrecOk({"show", box.recorder("F")}), vrecOk({"show", box.recorder("E")}));
}

// The files of a sheet do not contain the space between two sessions, so the burn has to work out
// where the second one lands. The last part checks that a disc where the first session cannot
// start at its address is refused.
TEST(ImageBurnTest, CueSessionsLandAtTheirSheetAddressesOrTheBurnFailsBeforeWriting)
{
    RecorderSandbox box;
    const std::string audio = sinePcm(box.path(""), 500, 2);
    const fsys::path iso = imagetest::makeIso(box.path("disc"), "second");
    writeFile(box.path("disc/audio.bin"), audio);
    // An enhanced CD: audio, then data in a second session.
    writeFile(box.path("disc/extra.cue"), "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                          "REM SESSION 02\nFILE \"second.iso\" BINARY\n  TRACK 02 MODE1/2048\n"
                                          "    INDEX 01 00:00:00\n");
    box.addRecorder("E", "CD-R");
    {
        ImageRig rig("E");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
        ASSERT_TRUE(rig.addSheet(box.path("disc/extra.cue"))) << rig.sdk.GetLastErrorText().toStdString();
        ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
    }
    const std::string shown = vrecOk({"show", box.recorder("E")});
    // Two seconds of audio fill sectors 0 to 149. Then come the first lead-out of 6750 sectors,
    // the next lead-in of 4500 and a pregap of 150, together 11400, which puts the session at
    // 11550.
    EXPECT_EQ(sessionStart(shown, 2), 150u + 11400u) << shown;
    // The second session's data where the sheet put it.
    vrecOk({"export", box.recorder("E"), box.path("out.iso").string()});
    // The .iso export has 2048 bytes for each sector from 0 on, the space between the sessions
    // included, so a disc address times 2048 is the place in the file.
    EXPECT_EQ(readFile(box.path("out.iso")).substr(size_t(11550) * 2048), readFile(iso));
    vrecOk({"export", box.recorder("E"), box.path("out.bin").string(), "--cue"});
    EXPECT_TRUE(contains(readFile(box.path("out.cue")), "REM SESSION 02\n  TRACK 02 MODE1/2352"));
    // The export inserted into another recorder: the same two sessions.
    box.addRecorder("G", "CD-R", {"--from", box.path("out.cue").string()});
    // Compares the whole description, so the sheet must carry the distance between the sessions as
    // well as their tracks.
    EXPECT_EQ(vrecOk({"show", box.recorder("G")}), shown);

    // The same sheet on a CD-R that holds a session already: its first
    // session cannot start at sector 0, so nothing is written.
    box.addRecorder("F", "CD-R", {"--from", iso.string()});
    // Taken before the attempt: the disc is not blank here, so unchanged means equal to this text.
    const std::string before = vrecOk({"show", box.recorder("F")});
    ImageRig rig("F");
    ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
    ASSERT_TRUE(rig.addSheet(box.path("disc/extra.cue")));
    // The sheet itself is in order and was accepted by addSheet; the conflict with the disc comes
    // up when the burn is prepared.
    EXPECT_FALSE(rig.sdk.Prepare());
    EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), "would have to start at sector")) << rig.sdk.GetLastErrorText().toStdString();
    EXPECT_EQ(vrecOk({"show", box.recorder("F")}), before);
}

// A sheet with one data track is as good as an ISO image and may go on a DVD, while audio tracks
// need a CD. The audio sheet is accepted as a project and refused once Prepare sees the medium.
TEST(ImageBurnTest, CueProjectsGoToTheMediaTheirTracksNeed)
{
    RecorderSandbox box;
    const fsys::path iso = imagetest::makeIso(box.path("disc"), "plain");
    writeFile(box.path("disc/data.cue"), "FILE \"plain.iso\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    writeFile(box.path("disc/audio.bin"), sinePcm(box.path(""), 440, 1));
    writeFile(box.path("disc/audio.cue"), "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    box.addRecorder("D", "DVD+R");
    {
        ImageRig rig("D");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
        ASSERT_TRUE(rig.addSheet(box.path("disc/data.cue")));
        ASSERT_TRUE(rig.burn()) << rig.sdk.GetLastErrorText().toStdString() << rig.events.error.toStdString();
        vrecOk({"export", box.recorder("D"), box.path("out.iso").string()});
        // On a DVD the track is just its 2048-byte sectors, so the export must be the ISO again.
        EXPECT_EQ(md5sum(box.path("out.iso")), md5sum(iso));
    }
    // The same recorder gets a blank BD-R, so the final blank check speaks of the disc that
    // refused the audio and not of the DVD burnt above.
    vrecOk({"eject", box.recorder("D")});
    vrecOk({"insert", box.recorder("D"), "BD-R"});
    ImageRig rig("D");
    ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
    ASSERT_TRUE(rig.addSheet(box.path("disc/audio.cue")));
    EXPECT_FALSE(rig.sdk.Prepare());
    EXPECT_EQ(rig.sdk.LastError(), eeMediumNotWritable);
    EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), "need a CD-R or CD-RW"));
    EXPECT_TRUE(contains(vrecOk({"show", box.recorder("D")}), "status blank"));
}

// Three ways for a sheet to reach out of its folder: a relative path, an absolute path and a link.
// The burn at the end shows that the same sheet works once the option is on.
TEST(ImageBurnTest, FilesOutsideTheSheetsFolderAreReadOnlyWhenAllowed)
{
    RecorderSandbox box;
    writeFile(box.path("elsewhere/audio.bin"), sinePcm(box.path(""), 440, 1));
    writeFile(box.path("disc/up.cue"), "FILE \"../elsewhere/audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    writeFile(box.path("disc/absolute.cue"), "FILE \"" + box.path("elsewhere/audio.bin").string() +
                                                 "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    // The name lies inside the folder and just its target lies outside, so comparing the written
    // path with the folder would not catch it.
    fsys::create_symlink(box.path("elsewhere/audio.bin"), box.path("disc/link.bin"));
    writeFile(box.path("disc/link.cue"), "FILE \"link.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    box.addRecorder("E", "CD-R");
    for (const char* sheet : {"up.cue", "absolute.cue", "link.cue"}) {
        SCOPED_TRACE(sheet);
        ImageRig rig("E");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
        // The option is off in a new component, so the refusals need no setup.
        EXPECT_FALSE(rig.sdk.AllowFilesOutsideCueFolder());
        EXPECT_FALSE(rig.addSheet(box.path("disc") / sheet));
        EXPECT_EQ(rig.sdk.LastError(), eeFileOutsideFolder);
        EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), "outside its folder"));
        // A refused sheet must not stay behind in the project, where Prepare could still pick it
        // up.
        EXPECT_FALSE(rig.sdk.Prepare());
    }
    EXPECT_TRUE(contains(vrecOk({"show", box.recorder("E")}), "status blank"));
    ImageRig rig("E");
    ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
    // Has to be set before the sheet is added, because that is when the paths are checked.
    rig.sdk.SetAllowFilesOutsideCueFolder(true);
    ASSERT_TRUE(rig.addSheet(box.path("disc/up.cue"))) << rig.sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
}

// A table of faulty sheets with the error code and a part of the message. The text must lead the
// user to the fault, by line number, file name or command, so a row checks more than the refusal.
TEST(ImageBurnTest, BadSheetsAreRefusedNamingTheirFault)
{
    RecorderSandbox box;
    writeFile(box.path("disc/a.bin"), std::string(10 * 2352, '\1'));
    // Ten sectors and 100 bytes more: not a whole number of data sectors.
    writeFile(box.path("disc/odd.bin"), std::string(10 * 2352 + 100, '\1'));
    // Opening a FIFO for reading waits for a writer, and there is none here. The engine has to
    // refuse it by its file type, or the test would hang.
    ASSERT_EQ(::mkfifo(box.path("disc/fifo.bin").c_str(), 0600), 0);
    // The disc has room for 200 sectors, enough for a.bin's ten and too little for big.bin's 300.
    box.addRecorder("E", "CD-R", {"--size", std::to_string(200 * 2048)});
    writeFile(box.path("disc/big.bin"), std::string(300 * 2352, '\2'));
    struct Row {
        const char* what;
        std::string sheet;
        int code;
        const char* says;
    };
    const std::string head = "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n";
    // Some limits behind the rows: frames run from 0 to 74, so 75 is one too many; 00:01:00 is
    // sector 75 of a file that has ten; an ISRC has 12 characters and not five.
    const std::vector<Row> rows{
        {"frame 75", head + "    INDEX 01 00:00:75\n", eeInvalidSheet, "line 3"},
        {"an unknown command", head + "    INDEX 01 00:00:00\n    LOUDNESS 3\n", eeInvalidSheet, "line 4"},
        {"no INDEX 01", head + "    INDEX 00 00:00:00\n", eeInvalidSheet, "INDEX 01"},
        {"tracks out of turn", head + "    INDEX 01 00:00:00\n  TRACK 03 AUDIO\n    INDEX 01 00:00:05\n", eeInvalidSheet,
         "line 4"},
        {"a missing FILE", "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", eeInvalidSheet, "gone.bin"},
        {"a FIFO", "FILE \"fifo.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", eeInvalidSheet, "fifo.bin"},
        {"a partial data sector", "FILE \"odd.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n", eeInvalidSheet,
         "whole sector"},
        {"an index past the file", head + "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n",
         eeInvalidSheet, "beyond the end"},
        {"a mode the engine lacks", "FILE \"a.bin\" BINARY\n  TRACK 01 CDI/2352\n    INDEX 01 00:00:00\n", eeInvalidSheet,
         "CDI/2352"},
        {"a bad ISRC", head + "    ISRC 12345\n    INDEX 01 00:00:00\n", eeInvalidSheet, "ISRC"},
        {"too large for the disc", "FILE \"big.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n", eeNotEnoughSpace,
         "not enough space"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows reuse one path, so the sheet has to be rewritten before its rig reads it.
        writeFile(box.path("disc/bad.cue"), row.sheet);
        ImageRig rig("E");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptCue));
        EXPECT_FALSE(rig.addSheet(box.path("disc/bad.cue")));
        EXPECT_EQ(rig.sdk.LastError(), row.code);
        EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), row.says)) << rig.sdk.GetLastErrorText().toStdString();
        // After the refusal the project is empty, even in the last row, whose sheet is well formed
        // and just too long.
        EXPECT_FALSE(rig.sdk.Prepare());
    }
    EXPECT_TRUE(contains(vrecOk({"show", box.recorder("E")}), "status blank"));
}

// The raw road of the image-burning tool: the image becomes the read
// device, its sessions and tracks are walked twice, and each track goes in
// as raw entries, a gap first where the previous entry ended elsewhere.
struct RawCall {
    // One AddRawTrack call as the walk makes it. Index 0 stands for the gap before a track and
    // index 1 for the track itself.
    int number, index;
    TRawwriteTrackFormat format;
    // Start and length count sectors, the offset counts bytes.
    int64_t start, length, offset;
    bool operator==(const RawCall&) const = default;
};
// Lets gtest print the calls of a failed comparison as numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const RawCall& c)
{
    return os << "{" << c.number << " " << c.index << " " << c.format << " " << c.start << " " << c.length << " "
              << c.offset << "}";
}

// Makes the calls and returns them as asked for, including refused ones; accepted tells whether
// all of them were taken. The entries stay in the project, so the caller can burn right afterwards
// with the same component.
std::vector<RawCall> rawRoad(TBurnEngine& sdk, const fsys::path& image, bool& accepted)
{
    // Plain mode 1 tracks count 2048 bytes a sector, the other formats 2352.
    auto sectorSize = [](TRawwriteTrackFormat f) { return f == rtfMode1 ? 2048 : 2352; };
    std::vector<RawCall> calls;
    accepted = true;
    EXPECT_TRUE(sdk.SetProjectType(ptRaw));
    EXPECT_TRUE(sdk.SetImageFilePath(q(image)));
    EXPECT_TRUE(sdk.SetRawDataFile(q(image))) << sdk.GetLastErrorText().toStdString();
    EXPECT_TRUE(sdk.SetReadDevice(1));
    EXPECT_TRUE(sdk.GetMediumInformation(sdk.ReadDevice())) << sdk.GetLastErrorText().toStdString();
    const TMediumInfo m = sdk.MediumInformation();
    // The first walk adds up the bytes of the tracks alone, without the gaps between them.
    int64_t total = 0;
    for (int s = m.FirstSession; s <= m.LastSession; ++s) {
        EXPECT_TRUE(sdk.GetSessionInformation(sdk.ReadDevice(), s));
        const TSessionInfo si = sdk.SessionInformation();
        for (int t = si.FirstTrack; t <= si.LastTrack; ++t) {
            EXPECT_TRUE(sdk.GetTrackInformation(sdk.ReadDevice(), t));
            total += sdk.TrackInformation().Size * sectorSize(sdk.TrackInformation().FormatEx);
        }
    }
    // If the file holds more than its tracks, the walk starts at -150 and the first track gets a
    // gap entry. Tracks of 500 raw sectors in a file of 575 give -150; 300 * 2048 = 614400 bytes
    // in a smaller compressed file give 0.
    int64_t start = total < int64_t(fsys::file_size(image)) ? -150 : 0, offset = 0;
    int number = 1;
    for (int s = m.FirstSession; s <= m.LastSession; ++s) {
        EXPECT_TRUE(sdk.GetSessionInformation(sdk.ReadDevice(), s));
        const TSessionInfo si = sdk.SessionInformation();
        for (int t = si.FirstTrack; t <= si.LastTrack; ++t) {
            EXPECT_TRUE(sdk.GetTrackInformation(sdk.ReadDevice(), t));
            const TTrackInfo ti = sdk.TrackInformation();
            // start is where the previous entry ended. After a data track of 300 sectors, an audio
            // track at 375 gives a gap of 75 from sector 300, in the audio track's format.
            if (start != ti.StartLBA) {
                const int64_t gap = ti.StartLBA - start;
                calls.push_back({number, 0, ti.FormatEx, start, gap, offset});
                // The call stands before the && so that it is still made after an earlier refusal;
                // the other way round the remaining entries would be skipped.
                accepted = sdk.AddRawTrack(number, 0, ti.FormatEx, {rdtData}, {}, start, gap, offset) && accepted;
                // The offset handed to the next entry is this entry's length in bytes, not a
                // running sum: after a gap of 150 raw sectors it is 150 * 2352 = 352800.
                offset = gap * sectorSize(ti.FormatEx);
            }
            calls.push_back({number, 1, ti.FormatEx, ti.StartLBA, ti.Size, offset});
            accepted = sdk.AddRawTrack(number, 1, ti.FormatEx, {rdtData}, {}, ti.StartLBA, ti.Size, offset) && accepted;
            offset = ti.Size * sectorSize(ti.FormatEx);
            start = ti.StartLBA + ti.Size;
            // Counts on through the sessions, so the track numbers do not start again in the
            // second one.
            ++number;
        }
    }
    // Gives device 1 back to the recorder. The raw data file stays set, as the burn still reads
    // from it.
    EXPECT_TRUE(sdk.SetImageFilePath(""));
    return calls;
}

// Three containers go the same road. The NRG and the CloneCD set describe the same disc, so they
// must give the same calls and the same export although their files are laid out differently.
TEST(ImageBurnTest, RawRoadWritesNrgCloneCdAndUdifImagesAsTheyAre)
{
    RecorderSandbox box;
    const imagetest::MixedPayload p = imagetest::mixedPayload(box.path(""));
    // An NRG of a data track and an audio track 75 sectors later, disc at once.
    {
        imagetest::NrgFixture f;
        imagetest::NrgTrack data;
        data.mode = 0x05;
        data.sectorSize = 2352;
        data.control = 0x41;
        data.pregap = 150;
        // This file stores the pregaps with their tracks: 150 + 300 sectors of data and 75 + 200
        // of audio.
        data.data = Bytes(150 * 2352, 0);
        data.data.insert(data.data.end(), p.dataRaw.begin(), p.dataRaw.end());
        imagetest::NrgTrack audio;
        audio.mode = 0x07;
        audio.control = 0x01;
        // 300 data sectors and the pregap of 75 put the audio at 375; its 200 sectors end the
        // session at 575.
        audio.start = 375;
        audio.pregap = 75;
        audio.data = Bytes(75 * 2352, 0);
        audio.data.insert(audio.data.end(), p.audio.begin(), p.audio.end());
        audio.isrc = "USRC17607839";
        f.mcn = "1234567890128";
        f.sessions.push_back({{data, audio}, 575});
        imagetest::save(box.path("disc.nrg"), imagetest::writeNrg(f));
    }
    // A CloneCD set of the same tracks, the subchannel a drive would read.
    {
        // Begins at sector 0, without the 150 sectors in front, and has 300 + 75 + 200 = 575
        // sectors. The control file gives the audio track's start, 375, and its pregap's, 300.
        Bytes img = p.dataRaw;
        img.insert(img.end(), 75 * 2352, 0);
        img.insert(img.end(), p.audio.begin(), p.audio.end());
        imagetest::save(box.path("clone.img"), img);
        writeFile(box.path("clone.ccd"),
                  imagetest::writeCcd({{1, 1, 0x4, 0, -1, ""}, {2, 0, 0x0, 375, 300, "GBAYE0000001"}}, 575, "5012345678900"));
    }
    // A UDIF image of the ISO, partly compressed.
    imagetest::save(box.path("disc.dmg"), imagetest::writeDmg(p.iso, {{0x80000005, 400}, {1, 200}}));

    struct Row {
        const char* image;
        const char* medium;
        std::vector<RawCall> calls; // Part of the walk: what AddRawTrack gets
    };
    // The last number of a call is the byte length of the call before it, so the second track's
    // gap carries 300 * 2352 and the track itself 75 * 2352.
    const std::vector<Row> rows{
        // Tracks that add up to less than the file: a gap from -150 first;
        // then the audio track's pregap between the two tracks.
        {"disc.nrg", "CD-R",
         {{1, 0, rtfMode1Raw, -150, 150, 0}, {1, 1, rtfMode1Raw, 0, 300, 150 * 2352},
          {2, 0, rtfAudio, 300, 75, 300 * 2352}, {2, 1, rtfAudio, 375, 200, 75 * 2352}}},
        {"clone.img", "CD-RW",
         {{1, 0, rtfMode1Raw, -150, 150, 0}, {1, 1, rtfMode1Raw, 0, 300, 150 * 2352},
          {2, 0, rtfAudio, 300, 75, 300 * 2352}, {2, 1, rtfAudio, 375, 200, 75 * 2352}}},
        // A compressed image larger in sectors than its file: no gap.
        {"disc.dmg", "DVD+R", {{1, 1, rtfMode1, 0, 300, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.image);
        const std::string rec = "R" + fsys::path(row.image).extension().string().substr(1);
        box.addRecorder(rec, row.medium);
        ImageRig rig(rec);
        bool accepted = false;
        // Comparing the calls before the burn separates a wrong reading of the image from a wrong
        // writing of the disc.
        EXPECT_EQ(rawRoad(rig.sdk, box.path(row.image), accepted), row.calls);
        ASSERT_TRUE(accepted) << rig.sdk.GetLastErrorText().toStdString();
        rig.sdk.Options.Switches.include(osVerifyAfterBurn);
        ASSERT_TRUE(rig.burn()) << rig.sdk.GetLastErrorText().toStdString() << rig.events.error.toStdString();
        // A DVD has no raw sectors or sheet to look at, so the user data is compared as a whole.
        if (std::string(row.medium) == "DVD+R") {
            vrecOk({"export", box.recorder(rec), box.path("dmg.iso").string()});
            EXPECT_EQ(readFile(box.path("dmg.iso")), text(p.iso));
            continue;
        }
        const fsys::path out = box.path(rec + ".bin");
        vrecOk({"export", box.recorder(rec), out.string(), "--cue"});
        const std::string bin = readFile(out);
        // The export starts at sector 0, so the gap entry from -150 leaves nothing in it and the
        // data comes first.
        EXPECT_EQ(bin.substr(0, 300 * 2352), text(p.dataRaw));
        EXPECT_EQ(bin.substr(300 * 2352, 75 * 2352).find_first_not_of('\0'), std::string::npos);
        EXPECT_EQ(bin.substr(375 * 2352), text(p.audio));
        const std::string sheet = readFile(fsys::path(out).replace_extension(".cue"));
        EXPECT_TRUE(contains(sheet, "  TRACK 02 AUDIO\n")) << sheet;
        // Sector 300 is 00:04:00 and sector 375 is 00:05:00.
        EXPECT_TRUE(contains(sheet, "    INDEX 00 00:04:00\n    INDEX 01 00:05:00\n")) << sheet;
        EXPECT_TRUE(contains(sheet, "CATALOG ")) << sheet;
    }
}

// An NRG of two sessions: the gap entry the walk makes across the image's
// lead-out and lead-in starts the second session, which lands where the
// image has it.
TEST(ImageBurnTest, RawRoadKeepsTheSessionsOfAnImage)
{
    RecorderSandbox box;
    const imagetest::MixedPayload p = imagetest::mixedPayload(box.path(""));
    imagetest::save(box.path("two.nrg"), imagetest::writeNrg(imagetest::twoSessionNrg(p.audio, p.iso)));
    box.addRecorder("E", "CD-R");
    ImageRig rig("E");
    bool accepted = false;
    // One gap entry has to cover the first lead-out, the second lead-in and the pregap, as the
    // walk knows nothing of sessions beyond the tracks' addresses.
    const std::vector<RawCall> calls = rawRoad(rig.sdk, box.path("two.nrg"), accepted);
    // The first session ends at 200 and the next track starts at 11600, a gap of 11400. It takes
    // the format of the track behind it, so the last offset counts 2048 bytes a sector.
    const std::vector<RawCall> expected{{1, 0, rtfAudio, -150, 150, 0},
                                        {1, 1, rtfAudio, 0, 200, 150 * 2352},
                                        {2, 0, rtfMode1, 200, 11400, 200 * 2352},
                                        {2, 1, rtfMode1, 11600, 300, 11400 * 2048}};
    EXPECT_EQ(calls, expected);
    ASSERT_TRUE(accepted) << rig.sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(rig.burn()) << rig.sdk.GetLastErrorText().toStdString() << rig.events.error.toStdString();
    const std::string shown = vrecOk({"show", box.recorder("E")});
    EXPECT_EQ(sessionStart(shown, 2), 11600u) << shown;
    EXPECT_TRUE(contains(shown, "track 1 session 1 start 0 sectors 200 audio")) << shown;
    vrecOk({"export", box.recorder("E"), box.path("out.iso").string()});
    // The file is addressed by disc sector here too, so the second session's ISO begins at 11600 *
    // 2048.
    EXPECT_EQ(readFile(box.path("out.iso")).substr(size_t(11600) * 2048), text(p.iso));
    vrecOk({"export", box.recorder("E"), box.path("out.bin").string(), "--cue"});
    EXPECT_EQ(readFile(box.path("out.bin")).substr(0, 200 * 2352), text(p.audio));
}

// AddRawTrack checks an entry against the image and the entries before it, while a pregap left
// without its track can be noticed just at Prepare. The first part covers the former, the second
// the latter.
TEST(ImageBurnTest, RawEntriesThatCannotBeADiscAreRefusedWithTheReason)
{
    RecorderSandbox box;
    const imagetest::MixedPayload p = imagetest::mixedPayload(box.path(""));
    Bytes img = p.dataRaw;
    img.insert(img.end(), p.audio.begin(), p.audio.end());
    imagetest::save(box.path("c.img"), img);
    // The two tracks touch at sector 300 and the image ends at 500, so the rows below can be read
    // against those numbers.
    writeFile(box.path("c.ccd"), imagetest::writeCcd({{1, 1, 0x4, 0, -1, ""}, {2, 0, 0x0, 300, -1, ""}}, 500, ""));
    box.addRecorder("E", "CD-R");
    struct Entry {
        int number, index;
        int64_t start, length;
    };
    struct Row {
        const char* what;
        std::vector<Entry> before;
        Entry entry;
        const char* says;
    };
    // Worked against the image: 0 to 600 passes its end at 500, and -200 lies before -150. Sector
    // 250 is inside the previous entry, which ends at 300; sector 100 is before the previous
    // entry's own start at 200; a start at 300 after an end at 200 skips 100 sectors.
    const std::vector<Row> rows{
        {"out of the image", {}, {1, 1, 0, 600}, "outside the image"},
        {"before the disc", {}, {1, 0, -200, 200}, "outside the image"},
        {"overlapping", {{1, 1, 0, 300}}, {2, 1, 250, 250}, "overlaps"},
        {"backward", {{1, 1, 0, 200}, {2, 1, 200, 100}}, {3, 1, 100, 50}, "backward"},
        {"leaving sectors out", {{1, 1, 0, 200}}, {2, 1, 300, 200}, "out"},
        {"a track out of turn", {{1, 1, 0, 300}}, {3, 1, 300, 200}, "does not follow"},
        {"not track 1 first", {}, {2, 1, 0, 300}, "must be track 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new rig for each row, so that entries of the last row do not count as predecessors.
        ImageRig rig("E");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptRaw));
        ASSERT_TRUE(rig.sdk.SetRawDataFile(q(box.path("c.img"))));
        for (const Entry& e : row.before)
            ASSERT_TRUE(rig.sdk.AddRawTrack(e.number, e.index, rtfMode1Raw, {rdtData}, {}, e.start, e.length, 0));
        // The entries before were accepted with an offset of 0; here it is 12345, and the message
        // must still name the fault in the sectors or numbering.
        EXPECT_FALSE(rig.sdk.AddRawTrack(row.entry.number, row.entry.index, rtfAudio, {rdtData}, {}, row.entry.start,
                                         row.entry.length, 12345));
        EXPECT_EQ(rig.sdk.LastError(), eeInvalidSheet);
        EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), row.says)) << rig.sdk.GetLastErrorText().toStdString();
        // What was accepted before still burns; the refused entry is not in it.
        if (!row.before.empty()) {
            ASSERT_TRUE(rig.sdk.Prepare()) << rig.sdk.GetLastErrorText().toStdString();
            // Prepare has been at work on this disc, so a fresh one goes in; the next row and the
            // blank check at the end then do not depend on what it left.
            vrecOk({"eject", box.recorder("E")});
            vrecOk({"insert", box.recorder("E"), "CD-R"});
        }
    }
    // A pregap without its track is no disc either; a raw project without
    // an image prepares nothing.
    ImageRig rig("E");
    ASSERT_TRUE(rig.sdk.SetProjectType(ptRaw));
    // No raw data file is set yet, so there is no image to hold the entry against.
    EXPECT_FALSE(rig.sdk.AddRawTrack(1, 1, rtfMode1Raw, {rdtData}, {}, 0, 300, 0));
    EXPECT_FALSE(rig.sdk.Prepare());
    ASSERT_TRUE(rig.sdk.SetRawDataFile(q(box.path("c.img"))));
    // The gap is accepted alone, since its track may still follow. Prepare is where the missing
    // track becomes an error.
    ASSERT_TRUE(rig.sdk.AddRawTrack(1, 0, rtfMode1Raw, {rdtData}, {}, -150, 150, 0));
    EXPECT_FALSE(rig.sdk.Prepare());
    EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), "pregap but no sectors"));
    EXPECT_TRUE(contains(vrecOk({"show", box.recorder("E")}), "status blank"));
    // Images the readers do not take are refused by SetRawDataFile: an NRG
    // whose footer points beyond the file, an empty file.
    writeFile(box.path("bad.nrg"), std::string(100, 'x') + "NER5" + std::string(7, '\0') + "\x7f");
    writeFile(box.path("empty.img"), "");
    // The last eight bytes of the NRG read as the offset 127, high byte first, in a file of 100 +
    // 4 + 8 = 112 bytes.
    for (const char* bad : {"bad.nrg", "empty.img"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(rig.sdk.SetRawDataFile(q(box.path(bad))));
        EXPECT_EQ(rig.sdk.LastError(), eeInvalidSheet);
        // Passes when the device does not answer and also when it answers with some other status;
        // what must not happen is that a refused image appears as a finished disc.
        EXPECT_FALSE(rig.sdk.GetMediumInformation(1) && rig.sdk.MediumInformation().MediumStatus == mtCompleteDisk);
    }
}

// Device 1 is answered from the image while the image path is set and from the recorder
// afterwards. The tool relies on that switch to read an image with the calls it uses for a disc.
TEST(ImageBurnTest, RawImageAnswersForTheReadDeviceUntilTheImagePathIsCleared)
{
    RecorderSandbox box;
    const imagetest::MixedPayload p = imagetest::mixedPayload(box.path(""));
    imagetest::save(box.path("plain.iso"), p.iso);
    // The disc is blank on purpose: an image reports a complete disc and the recorder an empty
    // one, so the status tells who answered.
    box.addRecorder("E", "DVD+R");
    ImageRig rig("E");
    ASSERT_FALSE(rig.sdk.EnableImageDevice());
    ASSERT_TRUE(rig.sdk.SetProjectType(ptRaw));
    ASSERT_TRUE(rig.sdk.SetImageFilePath(q(box.path("plain.iso")))); // also with the image device off
    ASSERT_TRUE(rig.sdk.SetRawDataFile(q(box.path("plain.iso"))));
    ASSERT_TRUE(rig.sdk.SetReadDevice(1));
    ASSERT_TRUE(rig.sdk.GetMediumInformation(rig.sdk.ReadDevice()));
    EXPECT_EQ(rig.sdk.MediumInformation().MediumStatus, mtCompleteDisk);
    EXPECT_EQ(rig.sdk.MediumInformation().LastTrack, 1);
    ASSERT_TRUE(rig.sdk.GetTrackInformation(rig.sdk.ReadDevice(), 1));
    EXPECT_EQ(rig.sdk.TrackInformation().FormatEx, rtfMode1);
    // 300 sectors of 2048 bytes, the whole ISO as one track.
    EXPECT_EQ(rig.sdk.TrackInformation().Size, 300);
    // The burn device is still the recorder with its blank DVD+R.
    ASSERT_TRUE(rig.sdk.GetMediumInformation(0));
    EXPECT_EQ(rig.sdk.MediumInformation().MediumStatus, mtEmptyDisk);
    ASSERT_TRUE(rig.sdk.SetImageFilePath(""));
    ASSERT_TRUE(rig.sdk.GetMediumInformation(rig.sdk.ReadDevice())); // device 1 again: the recorder
    EXPECT_EQ(rig.sdk.MediumInformation().MediumStatus, mtEmptyDisk);
}

} // namespace
} // namespace pyrovane::test
