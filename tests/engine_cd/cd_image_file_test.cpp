// CDs read into BIN images (CreateImage ffBin) judged by cd-info, cueprint
// and bchunk and burnt back as cue projects; the subchannel and the files
// asked for; a failed or aborted image leaving nothing. Audio CDs and
// images read as the tools read them: tracks saved as WAVE files (bchunk,
// ffprobe), CD-Text as cd-info reads it from a virtual CD, a sheet and an
// NRG, the medium file view's track files, and sheets of WAVE, MP3 and AIFF
// files through the image device.

#include "engine/images/cd_text.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/engine_cd/cd_test_support.h"
#include "tests/engine_images/fixtures.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;

// The track list cd-info reads from a sheet: "N TYPE LSN" per track, TYPE
// as cd-info names it (audio, data, XA).
std::vector<std::string> cdInfoTracks(const fsys::path& sheet)
{
    // The three --no options switch off the device report, the CDDB lookup and the file system
    // analysis, so the result rests on the sheet and needs no network.
    const ToolResult r = runTool({"cd-info", "--no-device-info", "--no-cddb", "--no-analyze", "--cue-file", sheet.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::string> out;
    // A row such as "2: 00:10:20  000620 audio" gives "2 audio 620": 10 s and 20 frames are 770
    // frames, less the 150 before LSN 0. Rows of another type, such as the lead-out, do not match
    // and are dropped.
    static const std::regex line(R"(^\s*(\d+): \d\d:\d\d:\d\d  (\d{6}) (audio|data|XA)\b)");
    std::istringstream in(r.output);
    for (std::string l; std::getline(in, l);)
        if (std::smatch m; std::regex_search(l, m, line))
            out.push_back(m[1].str() + " " + m[3].str() + " " + std::to_string(std::stoi(m[2].str())));
    // A failed run is reported by the EXPECT above but does not stop here; the caller then gets
    // whatever rows were matched, perhaps none.
    return out;
}

// The same list from pyrovane-vrec show, at the places the tracks have in
// a BIN: a later session's tracks come the session gap earlier than on the
// disc, as the BIN leaves the gap out.
std::vector<std::string> shownTracks(const std::string& show)
{
    std::vector<std::string> out;
    static const std::regex line(R"(^track (\d+) session (\d+) start (\d+) sectors \d+ (audio|data|mode2))");
    // Sum of the session gaps passed so far. It carries over from one track line to the next, so
    // the lines have to come in session order.
    uint32_t gap = 0;
    int session = 1;
    for (const std::string& l : lines(show))
        if (std::smatch m; std::regex_search(l, m, line)) {
            if (std::stoi(m[2].str()) != session) {
                session = std::stoi(m[2].str());
                // Added once, at the first track of a new session. A session 2 track starting at
                // 11420 lands at 20 in the BIN; by session 3 the sum is 11400 + 6900 = 18300.
                gap += session == 2 ? 11400 : 6900;
            }
            const std::string kind = m[4].str() == "mode2" ? "XA" : m[4].str();
            // Number, type and place are joined in the same order as in cdInfoTracks, as the two
            // lists are compared string by string.
            out.push_back(m[1].str() + " " + kind + " " + std::to_string(std::stoul(m[3].str()) - gap));
        }
    return out;
}

class CdBinImageOf : public testing::TestWithParam<std::string> {};

// A round trip: the source disc is read into a BIN and sheet, outside tools judge these, then the
// sheet is burnt to a new recorder and the exports of both discs are compared. The source's name
// picks the expectations that differ, such as CD-Text for Album and a second session for Two.
TEST_P(CdBinImageOf, IsReadByCdInfoCueprintAndBchunkAndBurnsBackToAnEqualDisc)
{
    const std::string name = GetParam();
    RecorderSandbox box;
    CdSources sources(box, {name});
    // Taken before any imaging, as it serves three times: for the expected track list, for the
    // closed or open state of the copy, and for the final content comparison.
    const std::string shown = vrecOk({"show", box.recorder(name)});
    CopyRig rig(box);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, name)));
    const fsys::path bin = box.path("image/disc.bin"), sheet = box.path("image/disc.cue");
    fsys::create_directories(bin.parent_path());
    // image() hands back the error text, so an empty string means success. No options are passed
    // here, and the checks below pin what the defaults make: a sheet, and no subchannel file.
    ASSERT_EQ(rig.image(bin, true, ffBin), "") << rig.sdk.GetLastErrorText().toStdString();
    // Progress counts the BIN's sectors.
    EXPECT_EQ(rig.total, double(fsys::file_size(bin) / 2352));
    EXPECT_EQ(rig.lastBytes, rig.total);
    // The division above rounds down, so this check is what shows that the BIN ends on a whole
    // sector.
    EXPECT_EQ(fsys::file_size(bin) % 2352, 0u);

    const std::string text = readFile(sheet);
    EXPECT_TRUE(contains(text, "FILE \"disc.bin\" BINARY\n")) << text;
    // Titles and performers must not turn up as sheet lines even for Album: its CD-Text goes to
    // the disc.cdt file that the sheet names.
    EXPECT_FALSE(contains(text, "TITLE")) << text;
    EXPECT_FALSE(contains(text, "PERFORMER")) << text;
    // Comparing the two truth values checks both directions: the line must be there for Two and
    // must be missing for the other sources.
    EXPECT_EQ(contains(text, "REM SESSION 02\n"), name == "Two") << text;
    EXPECT_EQ(contains(text, "CDTEXTFILE \"disc.cdt\"\n"), name == "Album") << text;
    EXPECT_EQ(fsys::exists(box.path("image/disc.cdt")), name == "Album");
    EXPECT_FALSE(fsys::exists(box.path("image/disc.sub")));
    const std::vector<std::string> tracks = cdInfoTracks(sheet);
    EXPECT_EQ(tracks, shownTracks(shown));
    // Two empty lists would compare equal, so this makes sure that tracks were really found before
    // the tools' output is judged by their count.
    ASSERT_FALSE(tracks.empty());
    // The disc template prints the track count and the track template prints number and ISRC, so a
    // disc of two tracks starts its output with "2", then "1 " on the next line.
    const ToolResult cue = runTool({"cueprint", "-i", "cue", "-d", "%N\n", "-t", "%n %i\n", sheet.string()});
    EXPECT_EQ(cue.exitCode, 0) << cue.output;
    EXPECT_TRUE(contains(cue.output, std::to_string(tracks.size()) + "\n1 ")) << cue.output;

    // bchunk cuts the source's tracks out of it.
    const fsys::path cut = box.path("cut");
    fsys::create_directories(cut);
    // With -w bchunk writes audio tracks as WAVE files and data tracks as .iso files, numbered
    // after the prefix: t01.iso, t02.wav. The branches below pick their file names by that rule.
    const ToolResult split = runTool({"bchunk", "-w", bin.string(), sheet.string(), (cut / "t").string()});
    ASSERT_EQ(split.exitCode, 0) << split.output;
    if (name == "Album") {
        EXPECT_EQ(cdInfoTexts({"--cue-file", sheet.string()}), cdInfoTexts({"--cue-file", sources.albumCue.string()}));
        EXPECT_TRUE(contains(cue.output, "1 GBAYE6800001\n2 GBAYE6800002\n")) << cue.output;
        const fsys::path theirs = box.path("theirs");
        fsys::create_directories(theirs);
        // The same tool cuts the sheet and BIN the disc was made from, so a difference between the
        // two sets of files comes from the image and not from the cutting.
        ASSERT_EQ(runTool({"bchunk", "-w", (box.path("sources") / "album.bin").string(), sources.albumCue.string(),
                           (theirs / "t").string()})
                      .exitCode,
                  0);
        for (const char* wav : {"t01.wav", "t02.wav"})
            EXPECT_EQ(md5sum(cut / wav), md5sum(theirs / wav)) << wav;
        // The first 44 bytes are the WAVE header; what follows has to be the source samples
        // themselves.
        EXPECT_EQ(readFile(cut / "t01.wav").substr(44), sources.albumPcm1);
    } else if (name == "Mode2") {
        EXPECT_EQ(md5sum(cut / "t01.iso"), md5sum(sources.mode2Iso));
    } else if (name == "Mixed") {
        EXPECT_EQ(md5sum(cut / "t01.iso"), md5sum(sources.mixedIso));
        // The comparison sits inside EXPECT_TRUE, so a failure does not print two whole tracks of
        // binary audio, as EXPECT_EQ would.
        EXPECT_TRUE(readFile(cut / "t02.wav").substr(44) == sources.mixedAudio);
    } else {
        // This branch takes every name not handled above and expects two data tracks, one for each
        // source ISO.
        EXPECT_EQ(md5sum(cut / "t01.iso"), md5sum(sources.firstIso));
        EXPECT_EQ(md5sum(cut / "t02.iso"), md5sum(sources.secondIso));
    }

    // Burnt as a cue project it gives the disc it was read from.
    rig.sdk.SetActive(false);
    box.addRecorder("Back", "CD-R");
    BurnRig back("Back");
    // The copy is finalized exactly when the source is closed; otherwise the two discs could
    // differ in status though their tracks are equal.
    back.sdk.Options.Switches.set(osFinalize, contains(shown, "status closed"));
    ASSERT_TRUE(back.sdk.SetProjectType(ptCue));
    // Only the sheet is added to the project. The BIN, and for Album the CD-Text file, are reached
    // through the names written in it, so they must still lie beside it.
    ASSERT_TRUE(back.sdk.AddFile(q(sheet), "\\", "disc.cue", false, spDontSavePath)) << back.sdk.GetLastErrorText().toStdString();
    ASSERT_TRUE(back.burn()) << back.sdk.GetLastErrorText().toStdString() << back.events.error.toStdString();
    EXPECT_EQ(shownContent(vrecOk({"show", box.recorder("Back")})), shownContent(shown));
    // Both discs are exported under the same file name in separate folders, so the FILE lines
    // match and the two sheets can be compared as plain text below.
    for (const char* recorder : {name.c_str(), "Back"}) {
        const fsys::path out = box.path(std::string("export-") + recorder + "/disc.bin");
        fsys::create_directories(out.parent_path());
        vrecOk({"export", box.recorder(recorder), out.string(), "--cue"});
    }
    EXPECT_EQ(md5sum(box.path("export-Back/disc.bin")), md5sum(box.path("export-" + name + "/disc.bin")));
    EXPECT_EQ(readFile(box.path("export-Back/disc.cue")), readFile(box.path("export-" + name + "/disc.cue")));
    // Closes the circle: the engine's BIN equals the export of the burnt disc, which was just
    // found equal to the export of the source.
    EXPECT_EQ(md5sum(box.path("export-Back/disc.bin")), md5sum(bin));
}

INSTANTIATE_TEST_SUITE_P(Sources, CdBinImageOf, testing::ValuesIn(CdSources::names()));

// The recorder tool's own export of the disc serves as reference. Each row asks the engine for
// another set of files and checks both which files appear and what they hold.
TEST(CdBinImage, TheSubchannelGoesBesideOrToTheSecondPathAndOnlyTheFilesAskedForAppear)
{
    RecorderSandbox box;
    CdSources sources(box, {"Album"});
    const fsys::path ref = box.path("ref/disc.bin");
    fsys::create_directories(ref.parent_path());
    vrecOk({"export", box.recorder("Album"), ref.string(), "--cue", "--cdt", "--sub"});
    CopyRig rig(box);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "Album")));
    // The order of a directory_iterator is unspecified, so the names are sorted; the lists in the
    // rows have to be in sorted order as well.
    auto files = [](const fsys::path& folder) {
        std::vector<std::string> out;
        for (const auto& e : fsys::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    // One request and its result: the folder to write to, the options, the name of a second path
    // or "" for none, and the sorted names of the files expected.
    struct Row {
        const char* folder;
        TCreateImageOptions options;
        const char* second;
        std::vector<std::string> made;
    };
    // The "second" and "bare" rows show that the CD-Text file comes with the sheet: without
    // cioCueSheet no disc.cdt appears, though the disc has CD-Text.
    const std::vector<Row> rows{
        {"both", {cioCueSheet, cioSubchannel}, "", {"disc.bin", "disc.cdt", "disc.cue", "disc.sub"}},
        {"second", {cioSubchannel}, "elsewhere.sub", {"disc.bin", "elsewhere.sub"}},
        {"bare", {}, "", {"disc.bin"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        const fsys::path folder = box.path(row.folder);
        fsys::create_directories(folder);
        // Looks at the first character of the name: "" gives an empty path, which lets the
        // subchannel fall back to disc.sub beside the image.
        const fsys::path second = *row.second ? folder / row.second : fsys::path();
        ASSERT_EQ(rig.image(folder / "disc.bin", true, ffBin, row.options, second), "");
        EXPECT_EQ(files(folder), row.made);
        EXPECT_EQ(md5sum(folder / "disc.bin"), md5sum(ref));
        if (row.options.contains(cioSubchannel)) {
            // replace_extension changes the path it is called on, so it works on a temporary copy
            // and leaves ref as it is for the next row.
            EXPECT_EQ(md5sum(second.empty() ? folder / "disc.sub" : second), md5sum(fsys::path(ref).replace_extension(".sub")));
        }
        if (row.options.contains(cioCueSheet)) {
            EXPECT_EQ(readFile(folder / "disc.cue"), readFile(fsys::path(ref).replace_extension(".cue")));
            // The CD-Text file must match, byte for byte, the packs stored with the virtual
            // medium.
            EXPECT_EQ(readFile(folder / "disc.cdt"), readFile(box.recorders() / "Album" / "medium" / "cdtext.bin"));
        }
    }
    // An image that would be its own sheet is refused.
    fsys::create_directories(box.path("self"));
    // The sheet's name comes from the image's name with the extension .cue, so here both would be
    // disc.cue and one would overwrite the other.
    EXPECT_FALSE(rig.image(box.path("self/disc.cue"), true, ffBin).isEmpty());
    EXPECT_TRUE(fsys::is_empty(box.path("self")));
}

// For a DVD ffBin and ffISO must give the same bytes, equal to the source ISO. The sheet therefore
// says MODE1/2048, not the 2352-byte sectors of a CD image.
TEST(CdBinImage, ADvdGivesItsIsoImageAsTheOneTrackOfItsSheetAndNoSubchannel)
{
    RecorderSandbox box;
    const fsys::path iso = imagetest::makeIso(box.path(""), "dvd");
    box.addRecorder("D", "DVD-ROM", {"--from", iso.string()});
    CopyRig rig(box);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "D")));
    fsys::create_directories(box.path("img"));
    ASSERT_EQ(rig.image(box.path("img/dvd.bin"), true, ffBin), "");
    ASSERT_EQ(rig.image(box.path("img/dvd.iso"), true, ffISO), "");
    EXPECT_EQ(md5sum(box.path("img/dvd.bin")), md5sum(box.path("img/dvd.iso")));
    EXPECT_EQ(md5sum(box.path("img/dvd.bin")), md5sum(iso));
    EXPECT_EQ(readFile(box.path("img/dvd.cue")), "FILE \"dvd.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n");
    EXPECT_EQ(cdInfoTracks(box.path("img/dvd.cue")), std::vector<std::string>{"1 data 0"});
    // The empty track template keeps the tracks out of the output, which leaves the count alone.
    const ToolResult cue = runTool({"cueprint", "-i", "cue", "-d", "%N\n", "-t", "", box.path("img/dvd.cue").string()});
    EXPECT_EQ(cue.output, "1\n");
    fsys::create_directories(box.path("none"));
    // The sheet alone could be made, but the request is refused as a whole: the folder must stay
    // empty, with no image and no sheet left from a half-done job.
    EXPECT_FALSE(rig.image(box.path("none/dvd.bin"), true, ffBin, {cioCueSheet, cioSubchannel}).isEmpty());
    EXPECT_EQ(rig.sdk.LastError(), eeInvalidArgument);
    EXPECT_TRUE(fsys::is_empty(box.path("none")));
}

// Old files are put under all four names, then three attempts fail in different ways: a read
// error, an abort and a blank disc. After each the folder must equal its first snapshot. A last
// attempt succeeds and replaces the files.
TEST(CdBinImage, AFailedOrAbortedImageLeavesNothingUnderItsNamesAndOldFilesAsTheyWere)
{
    RecorderSandbox box;
    CdSources sources(box, {"Album"});
    box.addRecorder("Blank", "CD-R");
    vrecOk({"damage", box.recorder("Album"), "100", "1"});
    const fsys::path folder = box.path("images");
    for (const char* f : {"disc.bin", "disc.cue", "disc.cdt", "disc.sub"})
        writeFile(folder / f, std::string("made before: ") + f);
    const std::map<std::string, std::string> before = snapshot(folder);
    // Both options are asked for, so that all four files are at stake in each attempt.
    const TCreateImageOptions all{cioCueSheet, cioSubchannel};
    CopyRig rig(box);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "Album")));

    // An unreadable sector.
    const QString error = rig.image(folder / "disc.bin", true, ffBin, all);
    // The space after the number keeps a message about sector 1000 from passing.
    EXPECT_TRUE(error.contains("Sector 100 ")) << error.toStdString();
    EXPECT_EQ(rig.sdk.LastError(), eeReadError);
    EXPECT_EQ(snapshot(folder), before);
    // Aborted at its first progress report.
    rig.sdk.ReadErrorCorrectionParams.BlankBadSectors = true;
    // Kept so that the handler in place before abortOnProgress() can be put back; otherwise the
    // later attempts could be aborted too and would prove nothing about blank or blanked discs.
    auto process = rig.sdk.OnProcess;
    rig.abortOnProgress();
    EXPECT_FALSE(rig.image(folder / "disc.bin", true, ffBin, all).isEmpty());
    EXPECT_EQ(rig.sdk.LastError(), eeAborted);
    EXPECT_EQ(snapshot(folder), before);
    rig.sdk.OnProcess = process;
    // A blank disc.
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "Blank")));
    EXPECT_FALSE(rig.image(folder / "disc.bin", true, ffBin, all).isEmpty());
    EXPECT_EQ(snapshot(folder), before);

    // With the sector blanked all four are replaced, and nothing else is left.
    ASSERT_TRUE(rig.sdk.SetBurnDevice(deviceNumber(rig.sdk, "Album")));
    ASSERT_EQ(rig.image(folder / "disc.bin", true, ffBin, all), "");
    const std::map<std::string, std::string> after = snapshot(folder);
    // Four entries mean that no temporary file was left beside the finished ones.
    EXPECT_EQ(after.size(), 4u);
    const std::string image = readFile(folder / "disc.bin");
    // Track 1 starts at sector 0 of the BIN, so offsets into the image and into the source samples
    // are the same. The damaged sector covers bytes 235200 to 237551: the data before it and the
    // sector after it must be intact, with zeros between.
    EXPECT_EQ(image.substr(0, 100 * 2352), sources.albumPcm1.substr(0, 100 * 2352));
    EXPECT_EQ(image.substr(100 * 2352, 2352), std::string(2352, '\0'));
    EXPECT_EQ(image.substr(101 * 2352, 2352), sources.albumPcm1.substr(101 * 2352, 2352));
    EXPECT_TRUE(contains(readFile(folder / "disc.cue"), "CDTEXTFILE \"disc.cdt\""));
}

// One three-track disc is read in three ways: tracks saved as WAVE files, CD-Text, and the file
// view. bchunk, cd-info and the source samples give the expected results.
TEST(CdAudio, AVirtualAudioCdSavesItsTracksAsBchunkCutsThemAndTellsItsCdTextAndTrackFiles)
{
    RecorderSandbox box;
    const std::string pcm = sinePcm(box.path(""), 440, 2) + sinePcm(box.path(""), 660, 3.4);
    writeFile(box.path("src/three.bin"), pcm);
    writeFile(box.path("src/three.cue"), threeTrackSheet("three.bin", "BINARY"));
    box.addRecorder("A", "CD-R", {"--from", box.path("src/three.cue").string(), "--closed"});
    fsys::create_directories(box.path("theirs"));
    ASSERT_EQ(runTool({"bchunk", "-w", box.path("src/three.bin").string(), box.path("src/three.cue").string(),
                       box.path("theirs/track").string()})
                  .exitCode,
              0);
    CopyRig rig(box);
    const int device = deviceNumber(rig.sdk, "A");
    ASSERT_TRUE(rig.sdk.SetBurnDevice(device));

    fsys::create_directories(box.path("ours"));
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        const std::string wav = "track0" + std::to_string(t) + ".wav";
        // The count is read before the save starts, so a save that finishes at once is still
        // noticed by the wait for before + 1. LastError is looked at only after that wait.
        const int before = rig.log.done;
        ASSERT_TRUE(rig.sdk.SaveTrackToFile(device, t, q(box.path("ours/" + wav)), ffWave));
        ASSERT_TRUE(rig.log.waitForDone(before + 1));
        EXPECT_EQ(rig.sdk.LastError(), 0) << rig.sdk.GetLastErrorText().toStdString();
        // The hash covers the whole file, so the WAVE header has to agree with bchunk's as well as
        // the samples.
        EXPECT_EQ(md5sum(box.path("ours/" + wav)), md5sum(box.path("theirs/" + wav)));
        const ToolResult probe = runTool({"ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_name,sample_rate,channels", "-of", "default=noprint_wrappers=1",
                                          box.path("ours/" + wav).string()});
        EXPECT_EQ(probe.output, "codec_name=pcm_s16le\nsample_rate=44100\nchannels=2\n");
    }

    // The CD-Text of the virtual CD by device number and as the burn device.
    const std::map<std::string, std::string> texts = cdInfoTexts({"--cue-file", box.path("src/three.cue").string()});
    // Shows that cd-info really found texts; at() throws on a missing key, so two empty maps
    // cannot pass as equal below.
    EXPECT_EQ(texts.at("1 SONGWRITER"), "Writer");
    EXPECT_EQ(engineTexts(rig.sdk, 3, device), texts);
    EXPECT_EQ(engineTexts(rig.sdk, 3, 0), texts);

    // The medium file view: a file of each track's sectors.
    auto view = rig.sdk.OpenFileView(0);
    ASSERT_NE(view, nullptr) << rig.sdk.GetLastErrorText().toStdString();
    QList<TFileEntry> entries;
    ASSERT_TRUE(view->List("\\", entries));
    ASSERT_EQ(entries.size(), 3);
    for (int t = 1; t <= 3; ++t) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(rig.sdk.GetTrackInformation(0, t));
        const TTrackInfo info = rig.sdk.TrackInformation();
        const TFileEntry& e = entries[t - 1];
        EXPECT_EQ(e.FileName, QString("Track0%1.cda").arg(t));
        EXPECT_EQ(e.FileSize, info.Size * 2352);
        std::string bytes;
        // The data may come in several pieces, so each call appends to what is there already.
        ASSERT_TRUE(view->ReadFile("\\" + e.FileName, [&](const uint8_t* p, size_t n) {
            bytes.append(reinterpret_cast<const char*>(p), n);
        }));
        // The expected bytes are cut from the source by the track's start and size. substr stops
        // at the end of the samples, and the resize fills a last sector that reaches past them
        // with zeros.
        std::string expected = pcm.substr(size_t(info.StartLBA) * 2352, size_t(info.Size) * 2352);
        expected.resize(size_t(info.Size) * 2352, '\0');
        EXPECT_TRUE(bytes == expected);
    }
    // A fixed number, 55 sectors or 129360 bytes, since the sizes above are compared only with
    // what the engine itself reports.
    EXPECT_EQ(entries[1].FileSize, 55 * 2352);
}

// An NRG is built by hand with two audio tracks and CD-Text, then read by both cd-info and the
// engine.
TEST(CdAudio, CdTextOfAnNrgIsWhatCdInfoReads)
{
    ImageDeviceRig rig;
    const std::string one = sinePcm(rig.box.path(""), 440, 2), two = sinePcm(rig.box.path(""), 550, 2);
    imagetest::NrgFixture f;
    imagetest::NrgTrack a;
    a.mode = 0x07;
    a.control = 0x01;
    a.pregap = 150;
    // Track 1 stores its pregap as 150 sectors of silence ahead of the tone. The tone itself is
    // sector 0 of the disc, which is why the second track's start counts only the sectors of the
    // first tone.
    a.data = imagetest::Bytes(150 * 2352, 0);
    a.data.insert(a.data.end(), one.begin(), one.end());
    imagetest::NrgTrack b;
    b.mode = 0x07;
    b.control = 0x01;
    b.start = int32_t(one.size() / 2352);
    b.data.assign(two.begin(), two.end());
    f.sessions.push_back({{a, b}, b.start + int32_t(two.size() / 2352)});
    images::CdText text;
    text.disc.title = "Image Disc";
    text.disc.performer = "Image Band";
    text.entry(1).title = "Uno";
    text.entry(2).title = "Dos";
    // Track 2 has a performer of its own that differs from the disc's, so a reader that mixed up
    // disc and track texts would be caught.
    text.entry(2).performer = "Guest";
    f.cdText = images::encodeCdText(text, {1, 2, false});
    const fsys::path nrg = rig.box.path("disc.nrg");
    imagetest::save(nrg, imagetest::writeNrg(f));
    ASSERT_TRUE(rig.open(nrg));
    const std::map<std::string, std::string> theirs = cdInfoTexts({"--nrg-file", nrg.string()});
    EXPECT_EQ(theirs.at("2 PERFORMER"), "Guest");
    EXPECT_EQ(engineTexts(rig.sdk, 2), theirs);

    // Its tracks saved as WAVE files hold their samples, the pregap left out.
    int t = 0;
    for (const std::string* pcm : {&one, &two}) {
        // This line also moves the track number on: t is 1 in the first pass, and the file name
        // and the save below depend on it.
        SCOPED_TRACE(++t);
        const fsys::path wav = rig.box.path("nrg-track" + std::to_string(t) + ".wav");
        const int before = rig.log.done;
        ASSERT_TRUE(rig.sdk.SaveTrackToFile(0, t, q(wav), ffWave));
        ASSERT_TRUE(rig.log.waitForDone(before + 1));
        EXPECT_EQ(rig.sdk.LastError(), 0) << rig.sdk.GetLastErrorText().toStdString();
        const std::string bytes = readFile(wav);
        // A pregap saved by mistake would make the first file 150 * 2352 = 352800 bytes longer.
        ASSERT_EQ(bytes.size(), 44 + pcm->size());
        EXPECT_EQ(firstDifference(bytes.substr(44), *pcm), "");
    }
}

// Each file is decoded by ffmpeg as reference, and the disc's track table and saved tracks must
// match that.
TEST(CdAudio, TheImageDeviceReadsSheetsOfWaveMp3AndAiffFilesDecoded)
{
    ImageDeviceRig rig;
    const fsys::path dir = rig.box.path("disc");
    fsys::create_directories(dir);
    // The sources differ in sample rate and channel count, and two of them are not 44100 Hz
    // stereo, so they have to be converted before they can be CD audio.
    makeAudioFile(dir / "one.wav", sineTones(1, "mono", 48000, 1.3), {"-c:a", "pcm_s16le"});
    makeAudioFile(dir / "two.mp3", sineTones(2, "stereo", 44100, 2.0), {"-c:a", "libmp3lame"});
    makeAudioFile(dir / "three.aiff", sineTones(2, "stereo", 22050, 1.1), {"-c:a", "pcm_s16be"});
    // Index times count from the start of their own FILE, so all three tracks say 00:00:00 though
    // they follow each other on the disc.
    writeFile(dir / "disc.cue", "TITLE \"Decoded\"\n"
                                "FILE \"one.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                "FILE \"two.mp3\" MP3\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                                "FILE \"three.aiff\" AIFF\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
    const fsys::path temp = rig.box.path("temp");
    fsys::create_directories(temp);
    // Set before the sheet is opened, so that files made while decoding would go to this folder,
    // where the checks for emptiness can see them.
    rig.sdk.SetTempPath(q(temp));
    ASSERT_TRUE(rig.open(dir / "disc.cue"));
    ASSERT_TRUE(rig.sdk.GetMediumInformation(0)) << rig.sdk.GetLastErrorText().toStdString();
    EXPECT_EQ(rig.sdk.MediumInformation().ExtendedMediumType, emtCD_Audio);
    EXPECT_EQ(rig.sdk.MediumInformation().LastTrack, 3);
    // The decoded audio lives in files without a name: nothing stays in the folder.
    EXPECT_TRUE(fsys::is_empty(temp));
    EXPECT_EQ(engineTexts(rig.sdk, 3).at("disc TITLE"), "Decoded");

    int64_t start = 0;
    int t = 0;
    for (const char* file : {"one.wav", "two.mp3", "three.aiff"}) {
        SCOPED_TRACE(file);
        ++t;
        std::string pcm = ffmpegCdAudio(dir / file, rig.box.path(""));
        // Rounds up to whole sectors: 194040 bytes are 82.5 sectors and give 83. The resize then
        // fills the rest of the last sector with zeros, as the track must hold it.
        const int64_t sectors = int64_t((pcm.size() + 2351) / 2352);
        pcm.resize(size_t(sectors) * 2352, '\0');
        ASSERT_TRUE(rig.sdk.GetTrackInformation(0, t));
        // The tracks lie end to end: the first starts at 0 and each later one at the sum of the
        // sizes before it, padding included.
        EXPECT_EQ(rig.sdk.TrackInformation().StartLBA, start);
        EXPECT_EQ(rig.sdk.TrackInformation().Size, sectors);
        start += sectors;
        const fsys::path wav = rig.box.path(std::string("out-") + file + ".wav");
        const int before = rig.log.done;
        ASSERT_TRUE(rig.sdk.SaveTrackToFile(0, t, q(wav), ffWave));
        ASSERT_TRUE(rig.log.waitForDone(before + 1));
        EXPECT_EQ(rig.sdk.LastError(), 0) << rig.sdk.GetLastErrorText().toStdString();
        EXPECT_EQ(firstDifference(readFile(wav).substr(44), pcm), "");
    }
    // Checked again because the saves above read all the decoded audio, which must not have left
    // files behind either.
    EXPECT_TRUE(fsys::is_empty(temp));
}

} // namespace
} // namespace pyrovane::test
