// The real sonarel program burning from its command line onto virtual
// CD-Rs, judged by pyrovane-vrec's BIN/CUE export read with cd-info and
// cueprint, and each track's samples compared with what the ffmpeg program
// decodes from its source.

#include "tests/support/recorder_program_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include <sys/stat.h>

using namespace pyrovane::test;
namespace fsys = std::filesystem;

namespace {

struct Source {
    std::string file;                  // under the test folder
    std::vector<std::string> encode;   // ffmpeg arguments before the output
    double seconds = 4;
    std::string title, artist;         // tags written into the file
};

// What cd-info says of a BIN/CUE image.
struct CdInfo {
    std::vector<long> lsn;       // per track
    std::vector<std::string> type;
    long leadout = -1;
    std::string discTitle, discPerformer;
    std::map<int, std::string> title, performer; // by track
    bool anyCdText = false;
};

CdInfo cdInfo(const fsys::path& cue)
{
    const ToolResult r = runTool({"cd-info", "--no-device-info", "--no-disc-mode", "--cue-file", cue.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    CdInfo info;
    std::istringstream lines(r.output);
    std::string line;
    const std::regex track(R"(^\s*(\d+): \d\d:\d\d:\d\d\s+(\d+)\s+(\w+))");
    int textTrack = -1; // 0 the disc
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_search(line, m, track)) {
            if (m[1] == "170")
                info.leadout = std::stol(m[2]);
            else {
                info.lsn.push_back(std::stol(m[2]));
                info.type.push_back(m[3]);
            }
            continue;
        }
        if (line.rfind("CD-TEXT for Disc:", 0) == 0) {
            textTrack = 0;
            continue;
        }
        if (std::regex_search(line, m, std::regex(R"(^CD-TEXT for Track\s+(\d+):)"))) {
            textTrack = std::stoi(m[1]);
            continue;
        }
        if (textTrack >= 0 && line.rfind("\tTITLE: ", 0) == 0) {
            info.anyCdText = true;
            (textTrack == 0 ? info.discTitle : info.title[textTrack]) = line.substr(8);
        } else if (textTrack >= 0 && line.rfind("\tPERFORMER: ", 0) == 0) {
            info.anyCdText = true;
            (textTrack == 0 ? info.discPerformer : info.performer[textTrack]) = line.substr(12);
        }
    }
    return info;
}

// "mm:ss:ff" of a CUE INDEX line as a sector count.
long msfSectors(const std::string& msf)
{
    return (std::stol(msf.substr(0, 2)) * 60 + std::stol(msf.substr(3, 2))) * 75 + std::stol(msf.substr(6, 2));
}

// The INDEX 01 sector of each track of the exported sheet.
std::vector<long> indexOnes(const fsys::path& cue)
{
    std::vector<long> starts;
    std::istringstream lines(readFile(cue));
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find("INDEX 01 ");
        if (at != std::string::npos)
            starts.push_back(msfSectors(line.substr(at + 9, 8)));
    }
    return starts;
}

class SonarelProgram : public RecorderProgramTest {
protected:
    SonarelProgram() : RecorderProgramTest("pyrovane-sonarel-program", "Eject=0\nPause=2\n") {}

    void SetUp() override
    {
        RecorderProgramTest::SetUp();
        options.timeout = std::chrono::seconds(90);
    }

    void settings(const std::string& lines)
    {
        writeFile(options.appData / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\n" + lines);
    }

    ToolResult vrec(const std::vector<std::string>& args) { return vrecTool(args); }
    std::string recorder(const std::string& name) const { return (*options.virtualRecorders / name).string(); }
    void blankCd(const std::string& name)
    {
        ASSERT_EQ(vrec({"create", options.virtualRecorders->string(), name}).exitCode, 0);
        ASSERT_EQ(vrec({"insert", recorder(name), "CD-R"}).exitCode, 0);
    }

    void make(const Source& s)
    {
        fsys::create_directories((dir / s.file).parent_path());
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=523:duration=" + std::to_string(s.seconds)};
        if (!s.title.empty())
            args.insert(args.end(), {"-metadata", "title=" + s.title});
        if (!s.artist.empty())
            args.insert(args.end(), {"-metadata", "artist=" + s.artist});
        args.insert(args.end(), s.encode.begin(), s.encode.end());
        args.push_back((dir / s.file).string());
        const ToolResult r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << s.file << ": " << r.output;
    }

    // The samples ffmpeg decodes from a source, as CD audio.
    std::string decoded(const std::string& file)
    {
        const fsys::path out = dir / "decoded.raw";
        const ToolResult r = runTool({"ffmpeg", "-v", "error", "-y", "-i", (dir / file).string(), "-f", "s16le",
                                      "-ar", "44100", "-ac", "2", out.string()});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return readFile(out);
    }

    // Exports the recorder's disc as BIN/CUE.
    fsys::path exportCue(const std::string& name)
    {
        const fsys::path bin = dir / (name + ".bin");
        const ToolResult r = vrec({"export", recorder(name), bin.string(), "--cue"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return dir / (name + ".cue");
    }

    // Per track: the samples from its INDEX 01 are the source's, then zeros
    // up to the next track's start (or the end of the image).
    void expectSamples(const fsys::path& cue, const std::vector<std::string>& files)
    {
        const std::string bin = readFile(fsys::path(cue).replace_extension(".bin"));
        const std::vector<long> starts = indexOnes(cue);
        ASSERT_EQ(starts.size(), files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i]);
            const std::string expected = decoded(files[i]);
            ASSERT_FALSE(expected.empty());
            const std::size_t from = std::size_t(starts[i]) * 2352;
            ASSERT_LE(from + expected.size(), bin.size());
            EXPECT_TRUE(bin.compare(from, expected.size(), expected) == 0);
            // Up to the next track's INDEX 00, which the export places
            // before its INDEX 01 (its pause), or to the end.
            const std::size_t end = i + 1 < files.size() ? std::size_t(starts[i + 1]) * 2352 : bin.size();
            const std::string rest = bin.substr(from + expected.size(), end - from - expected.size());
            EXPECT_EQ(rest.find_first_not_of('\0'), std::string::npos);
        }
    }

};

} // namespace

// A playlist of five formats with relative, "../" and absolute lines and
// "#EXTINF:" texts on some: five audio tracks, each later one 150 sectors
// after the end of the one before (Pause=2), with the list's or the tags'
// CD-Text and the sources' samples.
TEST_F(SonarelProgram, PlaylistBurnsEveryTrackWithItsTextsAndSamples)
{
    const std::vector<Source> sources = {
        {"music/\xC3\xA9t\xC3\xA9 one.wav", {}, 4, "Wave Title", "Wave Artist"},
        {"music/two.flac", {}, 5, "Flac Title", "Flac \xC3\x84rtist"},
        {"lists/sub/three mono.mp3", {"-ac", "1", "-ar", "48000", "-c:a", "libmp3lame"}, 6, "Mp3 Title", "Mp3 Artist"},
        {"music/four.ogg", {"-c:a", "libvorbis"}, 7, "Ogg Title", "Ogg Artist"},
        {"music/f\xC3\xBCnf.m4a", {"-c:a", "aac"}, 8, "M4a Title", "M4a Artist"},
    };
    for (const Source& s : sources)
        make(s);
    writeFile(dir / "lists/list.m3u8",
              "#EXTM3U\n"
              "#EXTINF:4,List Performer - List Title\n"
              "../" + sources[0].file + "\n"
              "../music/two.flac\n"
              "sub/three mono.mp3\n"
              "#EXTINF:7,Only A Title\n"
              + (dir / sources[3].file).string() + "\n"
              "../" + sources[4].file + "\n");
    blankCd("E");
    const ProgramResult run = runProgram("sonarel", {(dir / "lists/list.m3u8").string(), "E", "-B", "-X"}, options);
    ASSERT_TRUE(run.exitedWith(0)) << run.exitCode << " " << run.err << "\n" << logText();

    const ToolResult show = vrec({"show", recorder("E")});
    const std::regex audio(R"(^track \d+ session 1 start \d+ sectors \d+ audio$)", std::regex::multiline);
    EXPECT_EQ(std::distance(std::sregex_iterator(show.output.begin(), show.output.end(), audio), std::sregex_iterator()), 5)
        << show.output;

    const fsys::path cue = exportCue("E");
    const CdInfo info = cdInfo(cue);
    ASSERT_EQ(info.lsn.size(), 5u);
    EXPECT_EQ(info.lsn[0], 0);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(info.type[i], "audio");
        const long sectors = long((decoded(sources[i].file).size() + 2351) / 2352);
        const long next = i + 1 < 5 ? info.lsn[i + 1] : info.leadout;
        EXPECT_EQ(next, info.lsn[i] + sectors + (i + 1 < 5 ? 150 : 0)) << "track " << i + 1;
    }
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"List Title", "List Performer"},
        {"Flac Title", "Flac \xC3\x84rtist"},
        {"Mp3 Title", "Mp3 Artist"},
        {"Only A Title", "Ogg Artist"},
        {"M4a Title", "M4a Artist"},
    };
    // cd-info reads the sheet's text lines as ISO 8859-1 while the export
    // writes UTF-8, so it is the judge of the plain texts; cueprint and
    // pyrovane-vrec show the others as they are.
    const auto ascii = [](const std::string& t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    for (int t = 1; t <= 5; ++t) {
        const auto& [title, performer] = texts[std::size_t(t - 1)];
        if (ascii(title)) {
            EXPECT_EQ(info.title.at(t), title) << t;
        }
        if (ascii(performer)) {
            EXPECT_EQ(info.performer.at(t), performer) << t;
        }
        EXPECT_NE(show.output.find("cdtext " + std::to_string(t) + " title " + title + "\n"), std::string::npos)
            << show.output;
        EXPECT_NE(show.output.find("cdtext " + std::to_string(t) + " performer " + performer + "\n"),
                  std::string::npos);
    }

    const ToolResult print = runTool({"cueprint", cue.string()});
    ASSERT_EQ(print.exitCode, 0) << print.output;
    for (const auto& [title, performer] : texts) {
        EXPECT_NE(print.output.find("title:\t\t" + title + "\n"), std::string::npos) << title << "\n" << print.output;
        EXPECT_NE(print.output.find("perfomer:\t" + performer + "\n"), std::string::npos) << performer;
    }
    std::vector<std::string> files;
    for (const Source& s : sources)
        files.push_back(s.file);
    expectSamples(cue, files);

    const std::string log = logText();
    EXPECT_NE(log.find("5 tracks ("), std::string::npos) << log;
    EXPECT_NE(log.find("Burn process completed successfully"), std::string::npos) << log;
    EXPECT_NE(log.find("CD-R, CD-Text, "), std::string::npos) << log;
}

// A CUE sheet with disc texts, an unquoted FILE, a title holding "FILE"
// and a REM line gives the sheet's texts; with CDText=0 nothing of them is
// written, the pauses all the same.
TEST_F(SonarelProgram, CueSheetGivesItsTextsAndCdTextOffWritesNone)
{
    make({"sheet/first.wav", {}, 4, "Tag One", "Tag Artist"});
    make({"sheet/second song.flac", {}, 5, "Tag Two", "Tag Artist"});
    writeFile(dir / "sheet/sheet.cue",
              "REM GENRE \"TITLE FILE PERFORMER\"\n"
              "PERFORMER \"Sheet Band\"\n"
              "TITLE \"Sheet Album\"\n"
              "FILE first.wav WAVE\n"
              "  TRACK 01 AUDIO\n"
              "    TITLE \"Opening FILE\"\n"
              "    PERFORMER \"Sheet Band\"\n"
              "    INDEX 01 00:00:00\n"
              "file \"second song.flac\" WAVE\n"
              "  track 02 audio\n"
              "    title \"Closing\"\n"
              "    INDEX 01 00:00:00\n");
    for (const bool cdText : {true, false}) {
        SCOPED_TRACE(cdText);
        const std::string name = cdText ? "F" : "G";
        settings(cdText ? "Eject=0\nPause=2\n" : "Eject=0\nPause=2\nCDText=0\n");
        blankCd(name);
        const ProgramResult run = runProgram("sonarel", {(dir / "sheet/sheet.cue").string(), name, "-B", "-X"}, options);
        ASSERT_TRUE(run.exitedWith(0)) << run.exitCode << " " << run.err << "\n" << logText();
        const fsys::path cue = exportCue(name);
        const CdInfo info = cdInfo(cue);
        ASSERT_EQ(info.lsn.size(), 2u);
        const long first = long((decoded("sheet/first.wav").size() + 2351) / 2352);
        EXPECT_EQ(info.lsn[1], first + 150);
        if (cdText) {
            EXPECT_EQ(info.discTitle, "Sheet Album");
            EXPECT_EQ(info.discPerformer, "Sheet Band");
            EXPECT_EQ(info.title.at(1), "Opening FILE");
            EXPECT_EQ(info.performer.at(1), "Sheet Band");
            EXPECT_EQ(info.title.at(2), "Closing");
            EXPECT_EQ(info.performer.at(2), "Tag Artist");
            EXPECT_NE(logText().find("CD-R, CD-Text, "), std::string::npos);
        } else {
            EXPECT_FALSE(info.anyCdText);
            EXPECT_EQ(readFile(cue).find("TITLE"), std::string::npos) << readFile(cue);
            EXPECT_EQ(logText().find("CD-Text"), std::string::npos) << logText();
        }
        expectSamples(cue, {"sheet/first.wav", "sheet/second song.flac"});
    }
}

// A playlist that also names a text file called ".mp3", a FIFO called
// ".wav" and a missing file: no hang, the refusal in the log, the other
// tracks written.
TEST_F(SonarelProgram, BadEntriesAreLoggedAndTheRestIsWritten)
{
    make({"music/good.wav", {}, 4, "Good", "A"});
    make({"music/fine.ogg", {"-c:a", "libvorbis"}, 4, "Fine", "B"});
    writeFile(dir / "music/notes.mp3", "these are notes, not audio\n");
    ASSERT_EQ(mkfifo((dir / "music/pipe.wav").c_str(), 0600), 0);
    writeFile(dir / "music/bad.m3u", "good.wav\nnotes.mp3\npipe.wav\nmissing.flac\nfine.ogg\n");
    blankCd("E");
    options.timeout = std::chrono::seconds(60);
    const ProgramResult run = runProgram("sonarel", {(dir / "music/bad.m3u").string(), "E", "-B", "-X"}, options);
    ASSERT_FALSE(run.timedOut);
    ASSERT_TRUE(run.exitedWith(0)) << run.exitCode << " " << run.err << "\n" << logText();
    const std::string log = logText();
    EXPECT_NE(log.find("Cannot add track " + (dir / "music/notes.mp3").string()), std::string::npos) << log;
    EXPECT_EQ(log.find("pipe.wav"), std::string::npos) << log;
    EXPECT_NE(log.find("2 tracks ("), std::string::npos) << log;
    // The job's head follows the refusals, before its first disc.
    const size_t refused = log.find("Cannot add track"), head = log.find("CD-R, CD-Text, "),
                 disc = log.find("Disc #1 of 1");
    EXPECT_TRUE(refused < head && head < disc && disc != std::string::npos) << log;
    const CdInfo info = cdInfo(exportCue("E"));
    ASSERT_EQ(info.lsn.size(), 2u);
    EXPECT_EQ(info.title.at(1), "Good");
    EXPECT_EQ(info.title.at(2), "Fine");
}

// Nothing that can be burnt: a red line, a failed exit, the disc blank.
TEST_F(SonarelProgram, NothingToBurnFailsAndWritesNothing)
{
    writeFile(dir / "music/empty.m3u", "missing.mp3\n");
    blankCd("E");
    const ProgramResult run = runProgram("sonarel", {(dir / "music/empty.m3u").string(), "E", "-B", "-X"}, options);
    EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << " " << run.err;
    EXPECT_NE(logText().find("Please add at least one file to the list."), std::string::npos) << logText();
    EXPECT_NE(vrec({"show", recorder("E")}).output.find("status blank"), std::string::npos);
}

// An unattended run waits for nobody: a disc the tool cannot write is a red
// line and a failed exit, and the disc stays as it was.
TEST_F(SonarelProgram, WrongDiscInAnUnattendedRunFailsWithoutWaiting)
{
    make({"music/one.wav", {}, 1, "One", "A"});
    writeFile(dir / "music/one.m3u", "one.wav\n");
    ASSERT_EQ(vrec({"create", options.virtualRecorders->string(), "E"}).exitCode, 0);
    ASSERT_EQ(vrec({"insert", recorder("E"), "DVD+R"}).exitCode, 0);
    options.timeout = std::chrono::seconds(30);
    const ProgramResult run = runProgram("sonarel", {(dir / "music/one.m3u").string(), "E", "-B", "-X"}, options);
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(run.exitedWith(1)) << run.exitCode << " " << run.err;
    EXPECT_NE(logText().find("Your compilation cannot be written on this kind of disc."), std::string::npos)
        << logText();
    EXPECT_NE(vrec({"show", recorder("E")}).output.find("status blank"), std::string::npos);
}

// Track at once (Method=0): the gaps are the drive's 150 sectors whatever
// the pause says, and CD-Text, which that method cannot write, stops the
// disc at Prepare with the engine's reason instead of a disc without it.
TEST_F(SonarelProgram, TrackAtOnceWritesItsGapsAndRefusesCdText)
{
    make({"music/one.wav", {}, 2, "One", "A"});
    make({"music/two.wav", {}, 2, "Two", "B"});
    writeFile(dir / "music/two.m3u", "one.wav\ntwo.wav\n");
    settings("Eject=0\nPause=0\nMethod=0\nCDText=0\n");
    blankCd("E");
    const ProgramResult run = runProgram("sonarel", {(dir / "music/two.m3u").string(), "E", "-B", "-X"}, options);
    ASSERT_TRUE(run.exitedWith(0)) << run.exitCode << " " << run.err << "\n" << logText();
    const CdInfo info = cdInfo(exportCue("E"));
    ASSERT_EQ(info.lsn.size(), 2u);
    const long first = long((decoded("music/one.wav").size() + 2351) / 2352);
    EXPECT_EQ(info.lsn[1], first + 150);

    settings("Eject=0\nPause=0\nMethod=0\nCDText=1\n");
    blankCd("F");
    const ProgramResult refused = runProgram("sonarel", {(dir / "music/two.m3u").string(), "F", "-B", "-X"}, options);
    EXPECT_TRUE(refused.exitedWith(1)) << refused.exitCode << " " << refused.err;
    EXPECT_NE(logText().find("Prepare process failed ("), std::string::npos) << logText();
    EXPECT_NE(vrec({"show", recorder("F")}).output.find("status blank"), std::string::npos);
}
