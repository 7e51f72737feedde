/*
 * Checks, as tables of input and expected result, how the audio tool decides what to do with the
 * paths and switches it is handed: on the command line, when a list file is opened, and when paths
 * are dropped or pasted. The tests create no files; the decisions are checked on the text of the
 * paths alone.
 */
#include "audio/audio_command_line.h"

#include <gtest/gtest.h>

using namespace pyrovane::audio;

TEST(AudioCommandLine, Arguments)
{
    struct Row {
        QStringList args;
        const char* m3u;
        const char* drive;
        const char* burn;
        const char* exit;
        bool burns;
        bool exits;
    };
    // Arguments go by position: playlist, drive, burn, exit. The last three are put in capitals,
    // while the playlist keeps its case, which matters for paths on Linux. Only an exact -B or -X
    // takes effect: "-BM" is stored but burnAtOnce() stays false. A fifth argument is ignored.
    const Row rows[] = {
        {{}, "", "", "", "", false, false},
        {{"list.m3u8", "e", "-b", "-x"}, "list.m3u8", "E", "-B", "-X", true, true},
        {{"/My Lists/Mix.PLS", "sr0"}, "/My Lists/Mix.PLS", "SR0", "", "", false, false},
        {{"a.cue", "/dev/sr1", "-B"}, "a.cue", "/DEV/SR1", "-B", "", true, false},
        {{"", "E", "-B", "-X"}, "", "", "", "", false, false}, // nothing after an empty playlist
        {{"a.m3u", "E", "-BM", "-XX", "more"}, "a.m3u", "E", "-BM", "-XX", false, false},
    };
    for (const Row& r : rows) {
        const AudioCommandLine c = AudioCommandLine::parse(r.args);
        const std::string what = r.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(c.M3U, QString::fromUtf8(r.m3u)) << what;
        EXPECT_EQ(c.ParamDrive, QLatin1String(r.drive)) << what;
        EXPECT_EQ(c.ParamBurn, QLatin1String(r.burn)) << what;
        EXPECT_EQ(c.ParamExit, QLatin1String(r.exit)) << what;
        EXPECT_EQ(c.burnAtOnce(), r.burns) << what;
        EXPECT_EQ(c.exitWhenDone(), r.exits) << what;
    }
}

TEST(AudioCommandLine, ListKinds)
{
    struct Row {
        const char* path;
        ListFileKind commandLine;
        ListFileKind open;
    };
    // Extensions are compared without regard to case. The two columns differ for unknown
    // extensions: the command line takes any other non-empty path as a playlist, whereas opening
    // accepts only the known list types.
    const Row rows[] = {
        {"a.cue", ListFileKind::CueSheet, ListFileKind::CueSheet},
        {"A.CUE", ListFileKind::CueSheet, ListFileKind::CueSheet},
        {"a.pls", ListFileKind::Playlist, ListFileKind::Playlist},
        {"a.m3u", ListFileKind::Playlist, ListFileKind::Playlist},
        {"a.M3U8", ListFileKind::Playlist, ListFileKind::Playlist},
        {"a.txt", ListFileKind::Playlist, ListFileKind::None}, // read as M3U lines from the command line
        {"a.mp3", ListFileKind::Playlist, ListFileKind::None},
        {"", ListFileKind::None, ListFileKind::None},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(commandLineListKind(QLatin1String(r.path)), r.commandLine) << r.path;
        EXPECT_EQ(openListKind(QLatin1String(r.path)), r.open) << r.path;
    }
}

TEST(AudioCommandLine, DropAndPasteRoutes)
{
    using K = InputRoute::Kind;
    struct Row {
        QStringList paths;
        InputRoute drop;
        InputRoute paste;
    };
    // The first path decides, so a list behind an audio file leads to a scan. Drop and paste
    // differ in one case: a playlist followed by other paths is scanned when dropped but loaded
    // when pasted. A cue sheet in first place wins either way, and no paths at all give a scan.
    const Row rows[] = {
        {{"/l/x.M3U8"}, {K::Playlist, "/l/x.M3U8"}, {K::Playlist, "/l/x.M3U8"}},
        {{"/l/x.pls"}, {K::Playlist, "/l/x.pls"}, {K::Playlist, "/l/x.pls"}},
        {{"/l/x.m3u", "/a.mp3"}, {K::Scan, ""}, {K::Playlist, "/l/x.m3u"}},
        {{"/l/s.cue", "/a.mp3"}, {K::CueSheet, "/l/s.cue"}, {K::CueSheet, "/l/s.cue"}},
        {{"/a.mp3", "/l/s.cue"}, {K::Scan, ""}, {K::Scan, ""}},
        {{"/a.mp3", "/l/x.pls"}, {K::Scan, ""}, {K::Scan, ""}},
        {{"/a.mp3"}, {K::Scan, ""}, {K::Scan, ""}},
        {{}, {K::Scan, ""}, {K::Scan, ""}},
    };
    for (const Row& r : rows) {
        const std::string what = r.paths.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(routeDroppedPaths(r.paths), r.drop) << what;
        EXPECT_EQ(routePastedPaths(r.paths), r.paste) << what;
    }
}
