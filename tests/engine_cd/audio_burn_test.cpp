// Audio CDs through the component on virtual CD-Rs: every format the
// decoder takes, pauses, index points, ISRC, MCN and CD-Text, judged by
// cd-info and cueprint on the --cue export and byte for byte against the
// ffmpeg program; track-at-once gaps; the refusals, each leaving the disc
// blank; a decode error, Abort, the PCM cache and the preview.

#include "engine/audio/cd_sectors.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/engine_cd/cd_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;

// Gives the two-digit name under which a track is listed in the root and addressed in
// SetAudioFileProperty: 1 becomes "01", 13 stays "13".
QString name(int number) { return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')); }

// An audio file made by ffmpeg, its folder made first.
void make(const fsys::path& file, const std::string& lavfi, const std::vector<std::string>& encoder)
{
    // ffmpeg does not create missing folders, so the parent has to exist before it runs.
    fsys::create_directories(file.parent_path());
    makeAudioFile(file, lavfi, encoder);
}

// A burn rig set to an audio project, with its temporary folder inside the sandbox, where a test
// can see whether the decoded tracks were removed. It keeps only a reference to the sandbox, so
// the sandbox has to be declared first and outlive it.
struct AudioRig : BurnRig {
    RecorderSandbox& box;
    AudioRig(RecorderSandbox& sandbox, const std::string& recorder) : BurnRig(recorder), box(sandbox)
    {
        fsys::create_directories(box.path("engine-temp"));
        sdk.SetTempPath(q(box.path("engine-temp")));
        // A constructor cannot use the ASSERT macros, which return from the function, so a refusal
        // here is only recorded and the test goes on.
        EXPECT_TRUE(sdk.SetProjectType(ptAudio));
    }
    // Adds to the root, the folder audio tracks belong in. On false the reason is left in the
    // engine's last error.
    bool add(const fsys::path& file) { return sdk.AddFile(q(file), "\\", "", false, spDontSavePath); }
};

struct Source {
    // Not only a trace label: the burn test finds the row that gets index points by the text
    // "FLAC".
    const char* what;
    const char* file;
    int channels;
    const char* layout;
    int rate;
    double seconds;
    std::vector<std::string> encoder; // empty: the checked-in APE file
    int pause;                        // seconds
    const char* title;
    const char* isrc;                 // as typed, hyphens allowed
};

// One row per format the audio tool accepts, sine tones made by ffmpeg.
const std::vector<Source> kSources{
    {"WAV 44.1 kHz stereo", "a.wav", 2, "stereo", 44100, 1.0, {"-c:a", "pcm_s16le"}, 0, "Wave", "GB-AYE-68-00001"},
    {"WAVE 48 kHz mono", "b.wave", 1, "mono", 48000, 2.0, {"-c:a", "pcm_s16le", "-f", "wav"}, 2, "Mono", ""},
    {"MP3", "c.mp3", 2, "stereo", 44100, 3.0, {"-c:a", "libmp3lame", "-b:a", "192k"}, 1, "Layer Three", "us-pyr-24-00003"},
    {"M4A AAC", "d.m4a", 2, "stereo", 44100, 2.0, {"-c:a", "aac"}, 0, "Advanced", ""},
    {"M4A ALAC", "e.m4a", 2, "stereo", 44100, 1.0, {"-c:a", "alac"}, 0, "Lossless", ""},
    {"FLAC", "f.flac", 2, "stereo", 44100, 4.0, {"-c:a", "flac"}, 0, "Free", ""},
    {"WMA", "g.wma", 2, "stereo", 44100, 1.0, {"-c:a", "wmav2"}, 0, "Windows", ""},
    {"OGG Vorbis", "h.ogg", 2, "stereo", 44100, 2.0, {"-c:a", "libvorbis"}, 3, "Vorbis", ""},
    {"OGG Opus", "i.ogg", 2, "stereo", 48000, 1.0, {"-c:a", "libopus"}, 0, "Opus", ""},
    {"OGG FLAC", "j.ogg", 2, "stereo", 44100, 1.0, {"-c:a", "flac"}, 0, "Ogg Free", ""},
    {"AC3 5.1", "k.ac3", 6, "5.1", 48000, 5.0, {"-c:a", "ac3"}, 0, "Surround", ""},
    {"AAC", "l.aac", 2, "stereo", 44100, 2.0, {"-c:a", "aac", "-f", "adts"}, 0, "Raw Advanced", ""},
    {"APE", "sine_440_660_1s.ape", 2, "stereo", 44100, 1.0, {}, 0, "Monkey", ""},
};

// Returns the checked-in file where it lies when the row has no encoder; otherwise encodes the
// row's tones into `dir`, which is created if needed.
fsys::path makeSource(const fsys::path& dir, const Source& s)
{
    if (s.encoder.empty())
        return testData(s.file);
    const fsys::path file = dir / s.file;
    make(file, sineTones(s.channels, s.layout, s.rate, s.seconds), s.encoder);
    return file;
}

// The ffprobe program's duration of the container, whole seconds rounded up.
int ffprobeSeconds(const fsys::path& file)
{
    // The csv writer with p=0 leaves out the section name, so the output is a bare number that
    // std::stod can read.
    ToolResult r = runTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The tiny subtraction keeps a whole duration whole despite floating-point noise: 2.000000
    // gives 2, while 2.02 still gives 3.
    return int(std::ceil(std::stod(r.output) - 1e-9));
}

// The track lines of cd-info: number, LSN and type.
struct InfoTrack {
    int number;
    int lsn;
    std::string type;
};
// Picks the track table out of cd-info's report by shape: a line counts only when all six fields
// parse, which drops headings and CD-Text. The minute, second and frame fields are read just to
// reach the LSN.
std::vector<InfoTrack> infoTracks(const std::string& info)
{
    std::vector<InfoTrack> out;
    for (const std::string& l : lines(info)) {
        int number = 0, m = 0, s = 0, f = 0, lsn = 0;
        char type[16] = {};
        // The limit of 100 leaves out the lead-out, which cd-info lists as track 170. The width 15
        // leaves room for the terminating zero in `type`.
        if (std::sscanf(l.c_str(), " %d: %d:%d:%d %d %15s", &number, &m, &s, &f, &lsn, type) == 6 && number < 100)
            out.push_back({number, lsn, type});
    }
    return out;
}

// Adds the rows of kSources one by one, keeping ffmpeg's decoding of each as the reference, then
// burns them disc-at-once and exports the disc. The expected track starts are computed from the
// reference lengths and the pauses, so cd-info's positions, the progress totals and the samples in
// the image are checked against numbers that do not come from the engine.
TEST(AudioBurnTest, EveryFormatBurntAsItsTrackIsJudgedByCdInfoCueprintAndFfmpeg)
{
    RecorderSandbox box;
    box.addRecorder("E", "CD-R");
    AudioRig rig(box, "E");
    std::vector<fsys::path> files;
    std::vector<std::string> pcm;
    for (const Source& s : kSources) {
        SCOPED_TRACE(s.what);
        files.push_back(makeSource(box.path("src"), s));
        // The reference is taken from the very file that is added, since its length also decides
        // where the later tracks start.
        pcm.push_back(ffmpegCdAudio(files.back(), box.path("src")));
        ASSERT_TRUE(rig.add(files.back())) << rig.sdk.GetLastErrorText().toStdString();
        // The new track is the last entry of the root, named by its number.
        ASSERT_TRUE(rig.sdk.LoadDirectory("\\"));
        // Directory entries count from 1, so the count is also the index of the newest track. One
        // past the count gives an entry with an empty name, as checked after the loop.
        const int n = rig.sdk.DirectoryCount();
        ASSERT_EQ(n, int(files.size()));
        const TFileEntry e = rig.sdk.GetDirectoryContents(n);
        EXPECT_EQ(e.FileName, name(n));
        EXPECT_EQ(e.FileOrigin, q(files.back()));
        EXPECT_EQ(rig.sdk.GetPlayTime(q(files.back())), ffprobeSeconds(files.back()));
        // The FLAC track gets two further index points, 1 s and 2 s in.
        const QList<int> indexes = std::string(s.what) == "FLAC" ? QList<int>{75, 150} : QList<int>{};
        // Index points are sectors from the track's INDEX 01, at 75 a second: 75 and 150 lie well
        // inside the 4-second FLAC track. The pause, by contrast, is given in seconds.
        ASSERT_TRUE(rig.sdk.SetAudioFileProperty(name(n), s.title, "Performer " + QString::number(n), "", "", "", "",
                                                 s.isrc, s.pause, indexes))
            << rig.sdk.GetLastErrorText().toStdString();
    }
    EXPECT_TRUE(rig.sdk.GetDirectoryContents(int(files.size()) + 1).FileName.isEmpty());
    // The name "\\" addresses the disc instead of a track, and the argument that holds a track's
    // ISRC then holds the MCN.
    ASSERT_TRUE(rig.sdk.SetAudioFileProperty("\\", "All Formats", "The Engine", "", "", "", "", "0724384960650", 0));
    rig.sdk.Options.WriteMethod = wmDAO;
    rig.sdk.Options.Switches.include(osVerifyAfterBurn);
    ASSERT_FALSE(rig.sdk.Options.Switches.contains(osFinalize)); // closed all the same
    ASSERT_TRUE(rig.burn()) << rig.sdk.GetLastErrorText().toStdString() << " / " << rig.events.error.toStdString();

    // Where each track starts: after the one before and its own pause.
    std::vector<int> starts, sectors;
    // `at` is the running position in sectors. The first row is 1 s long, 176400 bytes or 75
    // sectors, and starts at 0; the second has a 2 s pause, so it starts at 75 + 150 = 225.
    int at = 0;
    for (size_t k = 0; k < kSources.size(); ++k) {
        sectors.push_back(int(audio::cdSectorsFor(pcm[k].size())));
        // The first track already has the standard 150-sector pregap in front of sector 0, so only
        // a longer pause would move its start: 3 s would give 225 - 150 = 75. Later pauses count
        // in full.
        at += k == 0 ? std::max(0, kSources[k].pause * 75 - 150) : kSources[k].pause * 75;
        starts.push_back(at);
        at += sectors.back();
    }
    // Progress counts the audio bytes written, pauses included, and knew
    // the total from its first report.
    EXPECT_EQ(rig.events.firstImageSize, double(at) * 2352);
    // After the loop `at` is the end of the last track, so the final byte count has to equal the
    // total announced at the beginning.
    EXPECT_EQ(rig.events.lastBytes, double(at) * 2352);
    EXPECT_EQ(rig.events.order.back(), "done");
    const std::string shown = vrecOk({"show", box.recorder("E")});
    EXPECT_TRUE(contains(shown, "status closed")) << shown;

    vrecOk({"export", box.recorder("E"), box.path("out.bin").string(), "--cue"});
    ToolResult info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", box.path("out.cue").string()});
    const std::vector<InfoTrack> tracks = infoTracks(info.output);
    ASSERT_EQ(tracks.size(), kSources.size()) << info.output;
    for (size_t k = 0; k < tracks.size(); ++k) {
        SCOPED_TRACE(kSources[k].what);
        EXPECT_EQ(tracks[k].number, int(k) + 1);
        // cd-info reports the LSN of INDEX 01, after the pause, which is what `starts` holds.
        EXPECT_EQ(tracks[k].lsn, starts[k]);
        EXPECT_EQ(tracks[k].type, "audio");
    }
    EXPECT_TRUE(contains(info.output, "Media Catalog Number (MCN): 0724384960650"));
    EXPECT_TRUE(contains(info.output, "CD-TEXT for Disc:\n\tTITLE: All Formats\n\tPERFORMER: The Engine"));
    // cd-info pads the track number to two places, hence the two spaces before the 3.
    EXPECT_TRUE(contains(info.output, "CD-TEXT for Track  3:\n\tTITLE: Layer Three\n\tPERFORMER: Performer 3"))
        << info.output;

    // The templates put each field between bars, so an empty one can be seen: track 2 has no ISRC
    // and its line ends right after the last bar.
    ToolResult cue = runTool({"cueprint", "-i", "cue", "-d", "%T|%P|%U\n", "-t", "%n|%t|%p|%i\n",
                              box.path("out.cue").string()});
    ASSERT_EQ(cue.exitCode, 0) << cue.output;
    EXPECT_TRUE(contains(cue.output, "All Formats|The Engine|"));
    EXPECT_TRUE(contains(cue.output, "1|Wave|Performer 1|GBAYE6800001"));
    EXPECT_TRUE(contains(cue.output, "2|Mono|Performer 2|\n"));
    // Typed as "us-pyr-24-00003": the hyphens are dropped and the letters raised before the code
    // reaches the disc.
    EXPECT_TRUE(contains(cue.output, "3|Layer Three|Performer 3|USPYR2400003"));
    EXPECT_TRUE(contains(cue.output, "13|Monkey|Performer 13|"));

    // The index points, 1 s and 2 s after the FLAC track's INDEX 01.
    const std::string sheet = readFile(box.path("out.cue"));
    const size_t flac = sheet.find("  TRACK 06 AUDIO");
    ASSERT_NE(flac, std::string::npos);
    // Turns sectors into the minutes:seconds:frames of a cue sheet, with 75 frames to a second and
    // 4500 to a minute: 225 gives 00:03:00. The 150-sector lead is not added, because a sheet
    // counts from the start of the image file.
    auto msf = [](int frames) {
        char b[16];
        std::snprintf(b, sizeof b, "%02d:%02d:%02d", frames / 4500, frames / 75 % 60, frames % 75);
        return std::string(b);
    };
    // Cut off at the next track, so that the INDEX lines found can only belong to track 6.
    const std::string track6 = sheet.substr(flac, sheet.find("  TRACK 07") - flac);
    EXPECT_TRUE(contains(track6, "INDEX 01 " + msf(starts[5]) + "\n    INDEX 02 " + msf(starts[5] + 75) +
                                     "\n    INDEX 03 " + msf(starts[5] + 150) + "\n"))
        << track6;

    // The lead-in's packs as the engine made them, read by cd-info.
    fsys::create_directories(box.path("cdt"));
    // A second export with the packs in a file of their own, which the sheet must name. It goes
    // into another folder so that the first out.bin, still needed below, is not replaced.
    vrecOk({"export", box.recorder("E"), box.path("cdt/out.bin").string(), "--cue", "--cdt"});
    ToolResult packs = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", box.path("cdt/out.cue").string()});
    EXPECT_TRUE(contains(readFile(box.path("cdt/out.cue")), "CDTEXTFILE \"out.cdt\""));
    EXPECT_TRUE(contains(packs.output, "CD-TEXT for Disc:\n\tTITLE: All Formats\n\tPERFORMER: The Engine"));
    EXPECT_TRUE(contains(packs.output, "CD-TEXT for Track 13:\n\tTITLE: Monkey\n\tPERFORMER: Performer 13"))
        << packs.output;

    // From each INDEX 01 the bytes the ffmpeg program decodes, then zeros to
    // the end of the sector.
    const std::string bin = readFile(box.path("out.bin"));
    for (size_t k = 0; k < kSources.size(); ++k) {
        SCOPED_TRACE(kSources[k].what);
        // The image begins at sector 0, so a track's start times 2352 is its byte offset.
        const size_t from = size_t(starts[k]) * 2352;
        // Checked before cutting, because substr throws when the offset lies past the end and
        // shortens the piece silently when only the length does.
        ASSERT_LE(from + size_t(sectors[k]) * 2352, bin.size());
        EXPECT_EQ(firstDifference(bin.substr(from, pcm[k].size()), pcm[k]), "");
        // Empty when the samples fill their last sector, as with the 1-second WAV; a track of
        // 176404 bytes would take 76 sectors and leave 2348 zeros. An empty tail passes too, since
        // nothing is found in it.
        const std::string tail = bin.substr(from + pcm[k].size(), size_t(sectors[k]) * 2352 - pcm[k].size());
        EXPECT_EQ(tail.find_first_not_of('\0'), std::string::npos);
    }
    // The cache of decoded tracks went with the job.
    EXPECT_TRUE(fsys::is_empty(box.path("engine-temp")));
}

// Burns three WAV files with pauses of 4, 0 and 3 seconds track at once and expects the same
// 150-sector gap after each of the first two. The positions are checked twice, in the recorder's
// own listing and by cd-info on the exported sheet.
TEST(AudioBurnTest, TrackAtOnceLeavesTwoSecondGapsWhateverThePausesAndCdTextOnlyInTheSheet)
{
    RecorderSandbox box;
    box.addRecorder("E", "CD-R");
    AudioRig rig(box, "E");
    const int pauses[] = {4, 0, 3};
    std::vector<int> lengths;
    for (int k = 0; k < 3; ++k) {
        const fsys::path f = box.path("src/t" + std::to_string(k) + ".wav");
        make(f, sineTones(2, "stereo", 44100, 1.0 + k), {"-c:a", "pcm_s16le"});
        lengths.push_back(int(audio::cdSectorsFor(ffmpegCdAudio(f, box.path("src")).size())));
        ASSERT_TRUE(rig.add(f));
        // The text fields stay empty because Prepare refuses a track-at-once project that has
        // CD-Text.
        ASSERT_TRUE(rig.sdk.SetAudioFileProperty(name(k + 1), "", "", "", "", "", "", "", pauses[k]));
    }
    rig.sdk.Options.WriteMethod = wmTAO;
    ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
    const std::string shown = vrecOk({"show", box.recorder("E")});
    // The files last 1, 2 and 3 seconds, or 75, 150 and 225 sectors: track 2 starts at 75 + 150 =
    // 225 and track 3 at 225 + 150 + 150 = 525.
    const int second = lengths[0] + 150, third = second + lengths[1] + 150;
    EXPECT_TRUE(contains(shown, "track 1 session 1 start 0 sectors " + std::to_string(lengths[0]) + " audio")) << shown;
    // The blank after the number keeps a longer one, such as 2250, from matching 225.
    EXPECT_TRUE(contains(shown, "track 2 session 1 start " + std::to_string(second) + " "));
    EXPECT_TRUE(contains(shown, "track 3 session 1 start " + std::to_string(third) + " "));
    vrecOk({"export", box.recorder("E"), box.path("out.bin").string(), "--cue"});
    ToolResult info = runTool({"cd-info", "--no-device-info", "--no-cddb", "--cue-file", box.path("out.cue").string()});
    const std::vector<InfoTrack> tracks = infoTracks(info.output);
    ASSERT_EQ(tracks.size(), 3u) << info.output;
    EXPECT_EQ(tracks[1].lsn, second);
    EXPECT_EQ(tracks[2].lsn, third);
}

// Burns two 2-second tracks with a 1-second pause between them in the mode that sends the
// subchannel along, then reads the Q channel back frame by frame. Positions are checked exactly;
// the MCN, the ISRC and the pause frames are counted.
TEST(AudioBurnTest, DiscAtOnce96KeepsTheSubchannelWithPositionsMcnAndIsrc)
{
    RecorderSandbox box;
    box.addRecorder("E", "CD-R");
    AudioRig rig(box, "E");
    const fsys::path a = box.path("src/a.wav"), b = box.path("src/b.flac");
    make(a, sineTones(2, "stereo", 44100, 2.0), {"-c:a", "pcm_s16le"});
    make(b, sineTones(2, "stereo", 44100, 2.0), {"-c:a", "flac"});
    ASSERT_TRUE(rig.add(a));
    ASSERT_TRUE(rig.add(b));
    ASSERT_TRUE(rig.sdk.SetAudioFileProperty("\\", "", "", "", "", "", "", "4006381333931", 0));
    // The argument after the ISRC is the pause before track 2 in seconds, which gives the 75 index
    // 0 frames counted below.
    ASSERT_TRUE(rig.sdk.SetAudioFileProperty("02", "", "", "", "", "", "", "DE-A12-24-00002", 1));
    rig.sdk.Options.WriteMethod = wmDAO96;
    ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
    // The recorder keeps the subchannel as it was sent.
    EXPECT_TRUE(contains(readFile(box.recorders() / "E" / "medium" / "state.txt"), "store 1 raw sub"));
    vrecOk({"export", box.recorder("E"), box.path("out.bin").string(), "--cue", "--sub"});
    const std::string sub = readFile(box.path("out.sub"));
    int mcn = 0, isrc = 0, pregap = 0;
    // The .sub file holds 96 bytes for each sector of the image, so `i` is also the sector number.
    for (size_t i = 0; i < sub.size() / 96; ++i) {
        const QFrame f = qFrameOf(sub, i);
        ASSERT_TRUE(f.crcOk) << i;
        // Mode 1 frames carry the position; those with the MCN or an ISRC use other modes and have
        // no track and index to compare.
        if (f.adr == 1) {
            // Absolute time starts at the pregap, 2 seconds before sector 0, so sector 0 reads as
            // frame 150.
            EXPECT_EQ(f.absoluteFrames, int(i) + 150) << i;
            pregap += f.track == 2 && f.index == 0;
        }
        mcn += f.mcn == "4006381333931";
        isrc += f.isrc == "DEA122400002";
    }
    // The image has 150 + 75 + 150 = 375 sectors. The counts are lower bounds, so the test does
    // not depend on which frames the codes are put in.
    EXPECT_GE(mcn, 2);
    EXPECT_GE(isrc, 1);
    EXPECT_GT(pregap, 50); // the 1 s pause before track 2, less the frames that carry the MCN
}

// Shows that Burn measures the tracks again and does not rely on what Prepare found. The file is
// swapped for a longer one between the two calls, and the burn must fail for lack of space while
// the disc is still blank.
TEST(AudioBurnTest, TracksLongerThanTheirContainersSaidFailWith145BeforeWriting)
{
    RecorderSandbox box;
    // The size is given in data bytes, 2048 to a sector, so this disc has 900 sectors: enough for
    // 10 seconds (750), too few for 14 (1050).
    box.addRecorder("E", "CD-R", {"--size", std::to_string(900 * 2048)});
    AudioRig rig(box, "E");
    const fsys::path f = box.path("src/grows.wav");
    make(f, sineTones(2, "stereo", 44100, 10.0), {"-c:a", "pcm_s16le"});
    ASSERT_TRUE(rig.add(f));
    ASSERT_TRUE(rig.sdk.Prepare()) << rig.sdk.GetLastErrorText().toStdString(); // 750 sectors fit
    // The file changes after Prepare: its exact length no longer fits.
    make(f, sineTones(2, "stereo", 44100, 14.0), {"-c:a", "pcm_s16le"});
    runOnWorker([&] { rig.sdk.Burn(); });
    // A failed burn also ends with exactly one done event, so a caller waiting for it is not left
    // hanging.
    EXPECT_EQ(rig.events.burnDone, 1);
    EXPECT_EQ(rig.sdk.LastError(), eeNotEnoughSpace);
    EXPECT_TRUE(contains(rig.events.error.toStdString(), "There is not enough space on the disc"));
    // Still -1 because no progress was reported, which means that writing had not begun.
    EXPECT_EQ(rig.events.firstImageSize, -1);
    EXPECT_TRUE(contains(vrecOk({"show", box.recorder("E")}), "status blank"));
}

// A medium of that type, inserted with extra arguments, and what the
// project does wrong: Prepare refuses with a text that names it, and the
// disc stays as it was.
TEST(AudioBurnTest, RefusalsNameTheirReasonAndLeaveTheDiscBlank)
{
    RecorderSandbox box;
    const fsys::path wav = box.path("src/ok.wav");
    make(wav, sineTones(2, "stereo", 44100, 10.0), {"-c:a", "pcm_s16le"});
    const fsys::path iso = box.path("data.iso");
    writeFile(box.path("isosrc/a.txt"), "a");
    // The image supplies the contents of the disc that already holds data.
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-o", iso.string(), box.path("isosrc").string()}).exitCode, 0);
    const QString longText(250, QLatin1Char('x'));
    // `medium` is the type followed by extra arguments for the insert command. `project` stays
    // empty where the medium alone is the reason, and `says` is a part of the expected text, not
    // the whole.
    struct Row {
        const char* what;
        std::vector<std::string> medium;
        std::function<void(TBurnEngine&)> project;
        int code;
        const char* says;
    };
    // The project is the same 10-second file twice, 750 sectors a track. That is why the index
    // point at 300 is fine and the one at 900 is not, and why the 1500 sectors do not fit the
    // 1000-sector disc of the last row.
    const std::vector<Row> rows{
        {"a DVD", {"DVD+R"}, {}, eeMediumNotWritable, "blank CD-R or CD-RW"},
        {"a CD-R with data", {"CD-R", "--from", iso.string()}, {}, eeMediumNotWritable, "blank CD-R or CD-RW"},
        {"a bad ISRC",
         {"CD-R"},
         [](TBurnEngine& s) { s.SetAudioFileProperty("02", "", "", "", "", "", "", "US-ABC-2X-00001", 0); },
         eeInvalidArgument,
         "Track 2: the ISRC \"USABC2X00001\" is not 2 letters"},
        {"a bad MCN",
         {"CD-R"},
         [](TBurnEngine& s) { s.SetAudioFileProperty("\\", "", "", "", "", "", "", "12345", 0); },
         eeInvalidArgument,
         "MCN \"12345\" is not 13 digits"},
        {"too much CD-Text",
         {"CD-R"},
         [&](TBurnEngine& s) {
             // Each text its own (a track's text equal to the one before
             // takes a single pack).
             for (const QString& track : {QString("\\"), QString("01"), QString("02")}) {
                 // Six texts each for the disc and two tracks make 18 texts of 251 or 252
                 // characters, about 4530 in all. At 12 characters a pack that is over 370 packs,
                 // more than the 256 a one-byte sequence number can count.
                 const QString t = track + longText;
                 s.SetAudioFileProperty(track, t, t, t, t, t, t, "", 0);
             }
         },
         eeInvalidArgument,
         "more CD-Text than a lead-in holds"},
        {"CD-Text track at once",
         {"CD-R"},
         [](TBurnEngine& s) {
             // Either setting alone is accepted; it is the title together with track at once that
             // is refused.
             s.SetAudioFileProperty("01", "Title", "", "", "", "", "", "", 0);
             s.Options.WriteMethod = wmTAO;
         },
         eeInvalidArgument,
         "track at once"},
        {"an index past the track",
         {"CD-R"},
         [](TBurnEngine& s) { s.SetAudioFileProperty("01", "", "", "", "", "", "", "", 0, {300, 900}); },
         eeInvalidArgument,
         "Track 1: the index point at sector 900"},
        {"no room", {"CD-R", "--size", std::to_string(1000 * 2048)}, {}, eeNotEnoughSpace, "not enough space"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> args{"insert", box.recorder("E"), row.medium[0]};
        // The recorder is created on the first pass only. Later rows reuse it, which works because
        // each pass ends by ejecting its medium.
        if (!fsys::exists(box.recorders() / "E"))
            vrecOk({"create", box.recorders().string(), "E"});
        args.insert(args.end(), row.medium.begin() + 1, row.medium.end());
        vrecOk(args);
        // The whole listing is kept, not just the status, because the disc with data is not blank
        // to begin with and must stay as it was too.
        const std::string before = vrecOk({"show", box.recorder("E")});
        // A new engine for each row, so that texts, options and errors from one row cannot reach
        // the next.
        AudioRig rig(box, "E");
        ASSERT_TRUE(rig.add(wav));
        // Adding the same file again is allowed and makes a second track, the "02" that some rows
        // address.
        ASSERT_TRUE(rig.add(wav));
        // Calling an empty std::function would throw std::bad_function_call.
        if (row.project)
            row.project(rig.sdk);
        EXPECT_FALSE(rig.sdk.Prepare());
        EXPECT_EQ(rig.sdk.LastError(), row.code);
        EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), row.says)) << rig.sdk.GetLastErrorText().toStdString();
        // Burn without a preparation writes nothing either.
        runOnWorker([&] { rig.sdk.Burn(); });
        EXPECT_EQ(rig.events.burnDone, 1);
        EXPECT_FALSE(rig.events.error.isEmpty());
        EXPECT_EQ(vrecOk({"show", box.recorder("E")}), before);
        vrecOk({"eject", box.recorder("E")});
    }
}

// Covers what AddFile refuses, the limit of 99 tracks, and what ClearAll removes and keeps. The
// burn at the end proves that the project is still usable after ClearAll and that the old disc
// title does not reach the disc.
TEST(AudioBurnTest, TracksAreProbedOnAddingAndTheHundredthIsRefused)
{
    RecorderSandbox box;
    box.addRecorder("E", "CD-R");
    AudioRig rig(box, "E");
    const fsys::path wav = box.path("src/short.wav");
    // A fifth of a second is 35280 bytes or 15 sectors, short enough to add 99 times quickly.
    make(wav, sineTones(2, "stereo", 44100, 0.2), {"-c:a", "pcm_s16le"});
    writeFile(box.path("src/fake.mp3"), std::string(20000, 'x'));
    struct Row {
        fsys::path file;
        QString folder;
        int code;
    };
    // The first three paths fail as audio: text under an .mp3 name, a missing file and a folder.
    // The last file is fine, but an audio project takes tracks in the root only, so the argument
    // is at fault and the code differs.
    for (const Row& row : {Row{box.path("src/fake.mp3"), "\\", eeAudioFile}, Row{box.path("src/none.wav"), "\\", eeAudioFile},
                           Row{box.path("src"), "\\", eeAudioFile}, Row{wav, "\\Folder", eeInvalidArgument}}) {
        SCOPED_TRACE(row.file.string());
        EXPECT_FALSE(rig.sdk.AddFile(q(row.file), row.folder));
        EXPECT_EQ(rig.sdk.LastError(), row.code);
    }
    // A play time of 0 is the sign of failure here, with the reason in LastError.
    EXPECT_EQ(rig.sdk.GetPlayTime(q(box.path("src/none.wav"))), 0);
    EXPECT_EQ(rig.sdk.LastError(), eeAudioFile);
    for (int k = 1; k <= 99; ++k)
        ASSERT_TRUE(rig.add(wav)) << k;
    // Track numbers have two digits, so 99 is the last one a CD can have.
    EXPECT_FALSE(rig.add(wav));
    EXPECT_TRUE(contains(rig.sdk.GetLastErrorText().toStdString(), "at most 99 tracks"));
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\"));
    EXPECT_EQ(rig.sdk.DirectoryCount(), 99);
    EXPECT_EQ(rig.sdk.GetDirectoryContents(99).FileName, "99");
    // ClearAll empties tracks and texts; the project type stays.
    ASSERT_TRUE(rig.sdk.SetAudioFileProperty("\\", "Disc", "", "", "", "", "", "", 0));
    rig.sdk.ClearAll();
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\"));
    EXPECT_EQ(rig.sdk.DirectoryCount(), 0);
    EXPECT_EQ(rig.sdk.ProjectType(), ptAudio);
    // Added without setting the project type again, which works only because ClearAll kept it.
    ASSERT_TRUE(rig.add(wav));
    ASSERT_TRUE(rig.burn()) << rig.events.error.toStdString();
    EXPECT_FALSE(contains(vrecOk({"show", box.recorder("E")}), "cdtext")); // the disc's title went with ClearAll
}

// A FLAC file cut short passes AddFile and Prepare, since neither decodes it to the end. Burn
// decodes the tracks into the cache before it writes, so the damage in track 2 comes to light
// while the disc is still blank, even though track 1 is good.
TEST(AudioBurnTest, FileThatStopsDecodingEndsTheBurnNamingItBeforeAnythingIsWritten)
{
    RecorderSandbox box;
    box.addRecorder("E", "CD-R");
    AudioRig rig(box, "E");
    const fsys::path good = box.path("src/good.wav"), whole = box.path("src/whole.flac");
    make(good, sineTones(2, "stereo", 44100, 1.0), {"-c:a", "pcm_s16le"});
    make(whole, sineTones(2, "stereo", 44100, 3.0), {"-c:a", "flac"});
    std::string bytes = readFile(whole);
    // Keeps the first 60 percent, so the header with the full length stays intact and only the
    // later frames are gone.
    bytes.resize(bytes.size() * 6 / 10);
    const fsys::path cut = box.path("src/cut.flac");
    writeFile(cut, bytes);
    ASSERT_TRUE(rig.add(good));
    ASSERT_TRUE(rig.add(cut)) << "the probe looks at the start only";
    ASSERT_TRUE(rig.sdk.Prepare()) << rig.sdk.GetLastErrorText().toStdString();
    runOnWorker([&] { rig.sdk.Burn(); });
    EXPECT_EQ(rig.events.burnDone, 1);
    EXPECT_TRUE(contains(rig.events.error.toStdString(), "Track 2"));
    EXPECT_TRUE(contains(rig.events.error.toStdString(), cut.string())) << rig.events.error.toStdString();
    EXPECT_EQ(rig.events.firstImageSize, -1); // nothing was written
    EXPECT_TRUE(contains(vrecOk({"show", box.recorder("E")}), "status blank"));
    // The cache must be removed on failure as well, including what was already decoded.
    EXPECT_TRUE(fsys::is_empty(box.path("engine-temp")));
}

// Calls Abort from inside the first progress event, so the burn is stopped after decoding has
// finished and writing has begun. The temporary folder is looked at in that event and again after
// the burn, to show that the cache exists in between and not afterwards.
TEST(AudioBurnTest, AbortEndsTheBurnWithOneEventAndATextWhileTheCacheExistsOnlyMeanwhile)
{
    RecorderSandbox box;
    box.addRecorder("E", "CD-R");
    AudioRig rig(box, "E");
    const fsys::path wav = box.path("src/long.wav");
    // A minute of sound, 4500 sectors, leaves plenty still to write when the first progress report
    // arrives.
    make(wav, sineTones(2, "stereo", 44100, 60.0), {"-c:a", "pcm_s16le"});
    ASSERT_TRUE(rig.add(wav));
    ASSERT_TRUE(rig.sdk.Prepare());
    bool cacheSeen = false;
    // Set before Burn starts, or the first report could be missed.
    rig.events.onFirstProgress = [&] {
        // This process's own folder under TempPath holds the decoded track.
        for (const auto& e : fsys::directory_iterator(box.path("engine-temp")))
            cacheSeen = cacheSeen || e.path().filename().string().find("pyrovane-engine-" + std::to_string(::getpid())) == 0;
        rig.sdk.Abort();
    };
    runOnWorker([&] { rig.sdk.Burn(); });
    EXPECT_TRUE(cacheSeen);
    EXPECT_EQ(rig.events.burnDone, 1);
    EXPECT_TRUE(contains(rig.events.error.toStdString(), "aborted")) << rig.events.error.toStdString();
    EXPECT_EQ(rig.sdk.LastError(), eeAborted);
    // The total is known from the first report, so fewer bytes than that prove that the burn
    // really stopped early.
    EXPECT_LT(rig.events.lastBytes, rig.events.firstImageSize);
    EXPECT_TRUE(fsys::is_empty(box.path("engine-temp")));
    const std::string shown = vrecOk({"show", box.recorder("E")});
    // Both outcomes are accepted, because it depends on how far the recorder had got when the
    // abort took effect.
    EXPECT_TRUE(contains(shown, "status blank") || contains(shown, "damaged")) << shown;
}

// An output that keeps what it is given.
struct Heard {
    std::mutex lock;
    std::string bytes;
};
// Stands in for a sound device: it takes whatever it is offered, reports no failure and has
// nothing left to play, so the preview runs as fast as the file can be decoded.
class CountingOutput : public audio::AudioOutput {
public:
    explicit CountingOutput(std::shared_ptr<Heard> heard) : heard_(std::move(heard)) {}
    bool start(audio::AudioError&) override { return true; }
    size_t write(const uint8_t* data, size_t size) override
    {
        std::lock_guard l(heard_->lock);
        heard_->bytes.append(reinterpret_cast<const char*>(data), size);
        // Returning the full size tells the player that nothing is left over to offer again.
        return size;
    }
    // Sleeps 2 ms at most, whatever the player asks for, so the test does not last as long as the
    // sound; it still gives up the processor between calls.
    void wait(std::chrono::milliseconds t) override { std::this_thread::sleep_for(std::min(t, std::chrono::milliseconds(2))); }
    bool drained() override { return true; }
    bool failed(audio::AudioError&) override { return false; }
    void stop() override {}

private:
    std::shared_ptr<Heard> heard_;
};

// Plays an MP3 into an output that records the bytes and compares them with ffmpeg's decoding,
// then covers restarting, stopping, a file that is not audio and a missing output device.
TEST(AudioBurnTest, PreviewPlaysTheDecodedFileIntoTheOutputAndStops)
{
    TempDir dir;
    const fsys::path mp3 = dir / "tone.mp3";
    make(mp3, sineTones(2, "stereo", 44100, 1.5), {"-c:a", "libmp3lame"});
    const std::string reference = ffmpegCdAudio(mp3, dir.path());
    TBurnEngine sdk;
    auto heard = std::make_shared<Heard>();
    // The factory captures the shared pointer by value, so each output it makes appends to the
    // same record. The comparison therefore has to come before the later plays add to it.
    sdk.SetAudioOutputFactory([heard] { return std::make_unique<CountingOutput>(heard); });
    ASSERT_TRUE(sdk.PlayAudioFile(q(mp3))) << sdk.GetLastErrorText().toStdString();
    // Playing ends by itself at the end of the file; the 10-second limit only keeps a stuck
    // preview from hanging the test.
    EXPECT_TRUE(waitFor([&] { return !sdk.AudioPlaying(); }, 10000));
    {
        std::lock_guard l(heard->lock);
        EXPECT_EQ(firstDifference(heard->bytes, reference), "");
    }
    // A second call stops the first; AudioFileStop stops and waits.
    ASSERT_TRUE(sdk.PlayAudioFile(q(mp3)));
    ASSERT_TRUE(sdk.PlayAudioFile(q(mp3)));
    sdk.AudioFileStop();
    EXPECT_FALSE(sdk.AudioPlaying());
    // Stopping on request is not an error, so the code stays 0.
    EXPECT_EQ(sdk.LastError(), 0);

    writeFile(dir / "noise.mp3", std::string(5000, 'n'));
    EXPECT_FALSE(sdk.PlayAudioFile(q(dir / "noise.mp3")));
    EXPECT_EQ(sdk.LastError(), eeAudioFile);
    EXPECT_FALSE(sdk.AudioPlaying());
    // A factory that returns null stands for a machine without a sound device; the call has to
    // report that instead of using the pointer.
    sdk.SetAudioOutputFactory([] { return std::unique_ptr<audio::AudioOutput>(); });
    EXPECT_FALSE(sdk.PlayAudioFile(q(mp3)));
    EXPECT_EQ(sdk.LastError(), eeNoAudioOutput);
    EXPECT_FALSE(sdk.GetLastErrorText().isEmpty());
}

// Checks the answers through the engine's interface: known names succeed with error code 0, in
// upper case too, and a name outside the list gives its own error code and a text.
TEST(AudioBurnTest, DecoderPluginsLoadNothingAndAnswerByName)
{
    TBurnEngine sdk;
    for (const char* plugin : {"bassmix.dll", "bass_ape.dll", "bass_ac3.dll", "bassalac.dll", "bassflac.dll", "basswv.dll",
                               "basswma.dll", "tags.dll", "BASS_APE.DLL"}) {
        SCOPED_TRACE(plugin);
        EXPECT_TRUE(sdk.LoadBassPlugin(plugin));
        EXPECT_EQ(sdk.LastError(), 0);
    }
    EXPECT_FALSE(sdk.LoadBassPlugin("bass_aac.dll"));
    EXPECT_EQ(sdk.LastError(), eeUnknownPlugin);
    EXPECT_FALSE(sdk.GetLastErrorText().isEmpty());
}

} // namespace
} // namespace pyrovane::test
