// The authoring description byte for byte, the dvdauthor runs (command
// lines, environment, failures, stopping), and a whole conversion authored
// into a VIDEO_TS folder that lsdvd reads.

#include "engine/fs/dvd_video.h"
#include "media/video/dvd_authoring.h"
#include "media/video/video_converter.h"
#include "media/video/video_sources.h"
#include "tests/media_video/video_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include <sys/stat.h>

namespace vidorra = pyrovane::vidorra;
using namespace pyrovane::test;

namespace {

QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

TEST(DvdAuthorXml, ByteForByte)
{
    const std::string head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    struct Row {
        const char* what;
        QString folder;
        QStringList files;
        std::string body;
    } rows[] = {
        {"one title",
         "/home/u/.config/Pyrovane/Temp/DVDVIDEO/",
         {"/w/dvd1.mpg"},
         "<dvdauthor dest=\"/home/u/.config/Pyrovane/Temp/DVDVIDEO/\">\r\n"
         "  <titleset>\r\n"
         "    <titles>\r\n"
         "      <pgc>\r\n"
         "        <vob file=\"/w/dvd1.mpg\"/>\r\n"
         "      </pgc>\r\n"
         "    </titles>\r\n"
         "  </titleset>\r\n"
         "</dvdauthor>\r\n"},
        {"two titles, blank lines skipped and lines trimmed",
         "/w/",
         {"  /w/dvd1.mpg\t", "", "   ", "/w/dvd3.mpg"},
         "<dvdauthor dest=\"/w/\">\r\n"
         "  <titleset>\r\n"
         "    <titles>\r\n"
         "      <pgc>\r\n"
         "        <vob file=\"/w/dvd1.mpg\"/>\r\n"
         "        <post>jump title 2;</post>\r\n"
         "      </pgc>\r\n"
         "      <pgc>\r\n"
         "        <vob file=\"/w/dvd3.mpg\"/>\r\n"
         "      </pgc>\r\n"
         "    </titles>\r\n"
         "  </titleset>\r\n"
         "</dvdauthor>\r\n"},
        {"escaping, \"&\" first so entities are escaped again",
         "/home/Tom & Jerry's/<DVD>/",
         {"/home/Tom & Jerry's/\"a\" &amp; b.mpg"},
         "<dvdauthor dest=\"/home/Tom &amp; Jerry&apos;s/&lt;DVD&gt;/\">\r\n"
         "  <titleset>\r\n"
         "    <titles>\r\n"
         "      <pgc>\r\n"
         "        <vob file=\"/home/Tom &amp; Jerry&apos;s/&quot;a&quot; &amp;amp; b.mpg\"/>\r\n"
         "      </pgc>\r\n"
         "    </titles>\r\n"
         "  </titleset>\r\n"
         "</dvdauthor>\r\n"},
    };
    // Each row writes into a fresh folder, so the bytes read back can only come from that row's
    // call.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TempDir dir("dvd-xml");
        const auto xml = dir / "dvd.xml";
        // In the second row four entries go in and two survive: /w/dvd3.mpg is the fourth entry
        // but becomes title 2. The jump therefore counts kept files, not positions in the list,
        // and the last title gets no post command.
        vidorra::WriteDvdAuthorXml(q(xml), r.folder, r.files);
        // Comparing the whole file pins the byte order mark, the CRLF line ends and the
        // indentation as well as the elements.
        EXPECT_EQ(readFile(xml), head + r.body);
    }
}

TEST(DvdAuthorXml, NoVideoFilesWritesNothing)
{
    // A list of nothing but blank entries must end like an empty one, because blank entries are
    // dropped and nothing is left to author.
    for (const QStringList& files : {QStringList{}, QStringList{"", "  ", "\t"}}) {
        TempDir dir("dvd-xml");
        const auto xml = dir / "dvd.xml";
        try {
            vidorra::WriteDvdAuthorXml(q(xml), q(dir.path()) + "/", files);
            ADD_FAILURE() << "no error";
        } catch (const vidorra::DvdAuthoringError& e) {
            EXPECT_EQ(e.text(), "No video files.");
        }
        // The error has to come before the file is created; a description without titles must not
        // stay behind for a later run.
        EXPECT_FALSE(std::filesystem::exists(xml));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    // The same exception type also covers a failed write: the list is valid here, but the parent
    // folder does not exist.
    TempDir dir("dvd-xml");
    EXPECT_THROW(vidorra::WriteDvdAuthorXml(q(dir / "no folder" / "dvd.xml"), "/w/", {"/w/dvd1.mpg"}),
                 vidorra::DvdAuthoringError);
}

TEST(VideoSources, ExactExtensionsOnly)
{
    // Case is ignored, but the extension must match as a whole: "clip.M" and "clip.mp4x" both
    // fail. Only the text after the last dot of the file name counts, so "a.mp4.txt" and
    // "folder.mp4/clip" are no videos, and the trailing blank in "clip.MP4 " spoils the match.
    const std::pair<const char*, bool> rows[] = {
        {"a.MP4", true},          {"b.mkv", true},       {"c.Vob", true},     {"d.mpg", true},
        {"e.avi", true},          {"f.mov", true},       {"g.wmv", true},     {"/x/y.z/clip.MP4", true},
        {"c.txt", false},         {"clip.MP", false},    {"clip.M", false},   {"clip.V", false},
        {"clip.", false},         {"clip", false},       {"clip.mp4x", false}, {"clip.mpeg", false},
        {"folder.mp4/clip", false}, {"a.mp4.txt", false}, {"clip.MP4 ", false},
    };
    for (const auto& [name, video] : rows)
        EXPECT_EQ(vidorra::isConvertibleVideo(name), video) << name;
}

// A stand-in dvdauthor in a folder of its own, put first in PATH.
class FakeDvdAuthor : public testing::Test {
protected:
    // Callers pass only the body of the script; the shebang line is added here. Call it before
    // anything that looks up or runs dvdauthor.
    void install(const std::string& script)
    {
        writeFile(bin / "dvdauthor", "#!/bin/sh\n" + script);
        ::chmod((bin / "dvdauthor").c_str(), 0755);
        savedPath = qgetenv("PATH");
        // A relative entry and an empty one stand before the real folder, so the lookup has to
        // pass over both and go on. The old PATH stays at the end because the scripts themselves
        // need programs such as sleep.
        qputenv("PATH", QByteArray("relative/bin::") + QByteArray::fromStdString(bin.path().string()) + ":" + savedPath);
    }
    void TearDown() override
    {
        // The value is still null when a test never called install(), and PATH is then left as it
        // is.
        if (!savedPath.isNull())
            qputenv("PATH", savedPath);
    }
    TempDir bin{"fake-bin"};
    QByteArray savedPath;
};

TEST_F(FakeDvdAuthor, CommandLinesEnvironmentAndFolder)
{
    // The script prints what it was given, so the run's captured output shows the arguments, the
    // environment and the working folder as the child process saw them.
    install("echo \"args:$*\"\necho \"format:$VIDEO_FORMAT\"\necho \"cwd:$(pwd)\"\n");
    EXPECT_EQ(vidorra::findDvdAuthor().toStdString(), (bin / "dvdauthor").string());
    TempDir work("dvd work with blanks");
    const auto xml = work / "dvd.xml";
    struct Row {
        bool toc;
        int mode;
        std::string args, format;
    } rows[] = {
        {false, 0, "-x " + xml.string(), "PAL"},
        {true, 0, "-o " + work.path().string() + " -T", "PAL"},
        {false, 2, "-x " + xml.string(), "NTSC"},
        {true, 3, "-o " + work.path().string() + " -T", "NTSC"},
        {true, 9, "-o " + work.path().string() + " -T", "PAL"},
    };
    // Modes 2 and 3 select NTSC; the last row shows that an unknown mode, 9, falls back to PAL.
    // The folder passed with -o is the one that holds the description file, without a trailing
    // slash.
    for (const auto& r : rows) {
        const vidorra::DvdAuthorRun run = vidorra::RunDvdAuthor(q(xml), r.toc, r.mode);
        EXPECT_TRUE(run.ok()) << run.error.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        const std::string out = run.output.toStdString();
        // The newline at the end of each search text makes the match run to the end of the line,
        // so extra arguments would fail it. The script's $* joins words with blanks and cannot
        // show where one ends, hence the direct checks of the argument list below.
        EXPECT_NE(out.find("args:" + r.args + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("format:" + r.format + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find("cwd:" + work.path().string() + "\n"), std::string::npos) << out;
    }
    // Each argument is one word, blanks and all.
    EXPECT_EQ(vidorra::dvdAuthorArguments("/a b/c d/dvd.xml", false), (QStringList{"-x", "/a b/c d/dvd.xml"}));
    EXPECT_EQ(vidorra::dvdAuthorArguments("/a b/c d/dvd.xml", true), (QStringList{"-o", "/a b/c d", "-T"}));
}

TEST_F(FakeDvdAuthor, FailuresNameTheLastLines)
{
    // Twenty numbered lines go to standard output and the last one to standard error, so the
    // checks cover both channels as well as the exit code.
    install("i=1\nwhile [ $i -le 20 ]; do echo \"line $i\"; i=$((i+1)); done\necho 'ERR: no video format' >&2\nexit 3\n");
    TempDir work("dvd-work");
    const vidorra::DvdAuthorRun run = vidorra::RunDvdAuthor(q(work / "dvd.xml"), true, 0);
    EXPECT_EQ(run.outcome, vidorra::DvdAuthorRun::Failed);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(run.error.contains("exit code 3")) << run.error.toStdString();
    EXPECT_TRUE(run.error.contains("ERR: no video format"));
    EXPECT_TRUE(run.error.contains("line 20"));
    EXPECT_FALSE(run.error.contains("line 15")) << "only the last lines";
    EXPECT_TRUE(run.output.contains("line 1\n")) << "the whole output is kept";
}

TEST_F(FakeDvdAuthor, StopKillsTheProgram)
{
    TempDir work("dvd-work");
    // The program marks when it has written its line; the stop comes after
    // that, however long the start took.
    const std::filesystem::path marker = work / "started";
    // With exec the sleep takes over the shell's process, so killing the started program ends the
    // sleep too. A separate child could live on and hold the output pipe open.
    install("echo started\n: > '" + marker.string() + "'\nexec sleep 30\n");
    std::atomic<bool> stop{false};
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([&] {
        // The limit keeps this thread from waiting forever if the script never starts; the stop
        // flag is set in either case, so the run below can still end.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(marker) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The time is taken before the flag is set, so the measured span covers the whole reaction
        // to the stop.
        stopped = std::chrono::steady_clock::now();
        stop = true;
    });
    const vidorra::DvdAuthorRun run = vidorra::RunDvdAuthor(q(work / "dvd.xml"), false, 0, &stop);
    const auto ended = std::chrono::steady_clock::now();
    // The join must come before "stopped" is read: it is a plain variable written by the other
    // thread, and only the flag is atomic.
    stopper.join();
    EXPECT_EQ(run.outcome, vidorra::DvdAuthorRun::Cancelled);
    // Counted from the stop, not from the start, so a slow start does no harm. Five seconds is far
    // below the 30 that the script would sleep.
    EXPECT_LT(ended - stopped, std::chrono::seconds(5)) << "the program is killed, not waited for";
    EXPECT_TRUE(run.output.contains("started"));
}

TEST(DvdAuthorProgram, NeverFromTheCurrentFolder)
{
    TempDir cwd("dvd-cwd");
    // A working program lies in the current folder, so a lookup that honours any entry of the PATH
    // set below would find it and the test would fail.
    writeFile(cwd / "dvdauthor", "#!/bin/sh\nexit 0\n");
    ::chmod((cwd / "dvdauthor").c_str(), 0755);
    const QByteArray saved = qgetenv("PATH");
    const auto savedCwd = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    // In PATH an empty entry means the current folder, just as "." does; "relative" depends on it
    // as well. None of them may be used.
    qputenv("PATH", "::.:relative");
    EXPECT_EQ(vidorra::findDvdAuthor(), QString());
    const vidorra::DvdAuthorRun run = vidorra::RunDvdAuthor(q(cwd / "dvd.xml"), false, 0);
    // A program that cannot be found is told apart from one that ran and returned an error, which
    // is Failed.
    EXPECT_EQ(run.outcome, vidorra::DvdAuthorRun::NotStarted);
    EXPECT_TRUE(run.error.startsWith("Cannot start dvdauthor.")) << run.error.toStdString();
    // PATH and the current folder belong to the whole process, so later tests would inherit them.
    // The checks above are EXPECTs, which do not return early, so a failed one still reaches these
    // lines.
    qputenv("PATH", saved);
    std::filesystem::current_path(savedCwd);
}

// Converted, described and authored as the conversion window does it, in
// a work folder whose path holds blanks.
struct AuthoringRow {
    const char* label;
    int mode;
    // These three texts are spelled as lsdvd prints them, since the test joins them into one
    // search string.
    const char* format;
    const char* aspect;
    const char* size;
};

void PrintTo(const AuthoringRow& row, std::ostream* out)
{
    *out << row.label;
}

class Authoring : public testing::TestWithParam<AuthoringRow> {};

TEST_P(Authoring, TwoConvertedTitlesThatLsdvdReads)
{
    const AuthoringRow& row = GetParam();
    TempDir base("video authoring");
    const auto work = base / "Pyrovane" / "Temp" / "DVDVIDEO";
    std::filesystem::create_directories(work);
    // The slash is added here because the description takes the folder text as it is given for its
    // dest attribute.
    const QString workFolder = q(work) + "/";
    QStringList outputs;
    vidorra::VideoConverter converter;
    int number = 1;
    for (const auto& source : {clip(Clip::Mp4), clip(Clip::Avi)}) {
        // One converter serves both sources. It takes one at a time, so the second start relies on
        // runConversion having waited for the first to end.
        ASSERT_TRUE(converter.start(q(source), workFolder, number++, row.mode));
        const ConversionEnd end = runConversion(converter);
        ASSERT_EQ(end.finished, 1) << end.text.toStdString();
        // The order of this list is the order of the titles: the three-second clip becomes title
        // 1, the two-second clip title 2.
        outputs.push_back(end.output);
    }
    const QString xml = workFolder + "dvd.xml";
    vidorra::WriteDvdAuthorXml(xml, workFolder, outputs);
    // The order matters: the first run writes the title set from the description, the second
    // builds the table of contents for the titles already in the folder.
    for (bool toc : {false, true}) {
        const vidorra::DvdAuthorRun run = vidorra::RunDvdAuthor(xml, toc, row.mode);
        ASSERT_TRUE(run.ok()) << run.error.toStdString() << "\n" << run.output.toStdString();
        EXPECT_FALSE(run.output.isEmpty());
    }
    EXPECT_TRUE(pyrovane::fs::isValidVideoTsFolder(work / "VIDEO_TS"));

    const ToolResult dvd = runTool({"lsdvd", "-v", "-a", work.string()});
    ASSERT_EQ(dvd.exitCode, 0) << dvd.output;
    // Each title has a single chapter. The groups hold number, hours, minutes, seconds and
    // milliseconds, so 00:00:03.040 becomes 3.04 in the loop below.
    static const std::regex title(R"(Title: (\d+), Length: (\d\d):(\d\d):(\d\d)\.(\d\d\d) Chapters: 01)");
    std::vector<double> lengths;
    for (std::sregex_iterator it(dvd.output.begin(), dvd.output.end(), title), end; it != end; ++it)
        lengths.push_back(std::stoi((*it)[2]) * 3600 + std::stoi((*it)[3]) * 60 + std::stoi((*it)[4]) +
                          std::stoi((*it)[5]) / 1000.0);
    // This has to be an ASSERT, because the next lines index both entries.
    ASSERT_EQ(lengths.size(), 2u) << dvd.output;
    EXPECT_NEAR(lengths[0], 3.0, 1.0);
    EXPECT_NEAR(lengths[1], 2.0, 1.0);
    const std::string video = std::string("Format: ") + row.format + ", Aspect ratio: " + row.aspect + ", " + row.size;
    const size_t first = dvd.output.find(video);
    EXPECT_NE(first, std::string::npos) << dvd.output;
    // Searching again from one past the first hit demands a second occurrence, so one matching
    // title is not enough.
    EXPECT_NE(dvd.output.find(video, first + 1), std::string::npos) << "both titles";
    EXPECT_NE(dvd.output.find("Format: ac3, Frequency: 48000"), std::string::npos);
}

// The two rows differ in both television standard and aspect ratio. The labels become part of the
// test names, so they must stay unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, Authoring,
                         testing::Values(AuthoringRow{"Pal169", 0, "PAL", "16/9", "Width: 720, Height: 576"},
                                         AuthoringRow{"Ntsc43", 3, "NTSC", "4/3", "Width: 720, Height: 480"}),
                         [](const testing::TestParamInfo<AuthoringRow>& info) { return info.param.label; });

} // namespace
