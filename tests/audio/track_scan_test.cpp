/*
 * Runs scanTracks over files in a temporary folder, with a fake engine in place of the real one,
 * and checks what the scan hands out on the way as well as what it returns. recordInto builds
 * event callbacks that write into a ScanRecord, so a test makes the engine and the record first,
 * runs the scan and then compares both with the result. The tag test makes its audio with ffmpeg;
 * the others get by with a few bytes of text, as the fake supplies the play times.
 */
#include "audio/model/track_scan.h"

#include "tests/audio/fake_audio_engine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pyrovane::audio;
using pyrovane::test::FakeAudioEngine;
using pyrovane::test::TempDir;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

struct ScanRecord {
    std::vector<std::pair<TrackRow, int>> rows;
    QStringList failures;
    QStringList shownNames;
    std::vector<int> counts;
    std::size_t largestProject = 0;
};

// The callbacks hold references to r and engine, so both must outlive the scan. The cancelled
// callback is left unset here; a test that wants to stop the scan sets it on the returned events.
TrackScanEvents recordInto(ScanRecord& r, FakeAudioEngine& engine)
{
    TrackScanEvents e;
    e.showPath = [&r](const QString& folder, const QString& name) {
        EXPECT_TRUE(folder.endsWith('/')) << folder.toStdString();
        r.shownNames << name;
    };
    e.failed = [&r](const QString& line) { r.failures << line; };
    e.counted = [&r](int n) { r.counts.push_back(n); };
    e.added = [&r](const TrackRow& row, int index) { r.rows.emplace_back(row, index); };
    // The engine's list is sampled while the scan runs and the highest size kept, since a look at
    // the end would miss tracks that were added and taken out again.
    e.processEvents = [&r, &engine] { r.largestProject = std::max(r.largestProject, std::size_t(engine.added.size())); };
    return e;
}

} // namespace

// Every kind of path in one drop: only regular files with an audio extension
// reach the engine; the engine's refusal is counted and reported; each row
// knows the path it came from.
TEST(TrackScan, OnlyAudioFilesReachTheEngineAndRowsKnowTheirPath)
{
    TempDir tmp;
    pyrovane::test::writeFile(tmp / "notes.txt", "text");
    pyrovane::test::writeFile(tmp / "one.mp3", "x");
    pyrovane::test::writeFile(tmp / "two.WAVE", "x");
    pyrovane::test::writeFile(tmp / "refuse.flac", "x");
    pyrovane::test::writeFile(tmp / "three.Ogg", "x");
    fs::create_directories(tmp / "folder.wav");
    // The pipe has an audio extension but is no regular file. Opening a pipe for reading normally
    // waits for a writer, so a scan that went by the name alone could hang here.
    ASSERT_EQ(mkfifo((tmp / "pipe.wav").c_str(), 0600), 0);

    const QStringList paths = {q(tmp / "folder.wav"), q(tmp / "notes.txt"), q(tmp / "one.mp3"),
                               q(tmp / "missing.mp3"), q(tmp / "pipe.wav"), q(tmp / "two.WAVE"),
                               q(tmp / "refuse.flac"), q(tmp / "three.Ogg")};
    FakeAudioEngine engine;
    // Whole seconds by file name: 61 must come out as 01:01 and 5999 as 99:59, the last value that
    // fits two digits of minutes.
    engine.playTimes = {{"one.mp3", 61}, {"two.WAVE", 5999}, {"three.Ogg", 0}};
    TrackScanSettings settings;
    settings.pause = 2;
    ScanRecord r;
    // With 3 passed in, the rows are numbered from 04. The refused file takes no number, so
    // three.Ogg gets 06 right after the 05 of two.WAVE.
    const TrackScanResult result = scanTracks(paths, engine, settings, 3, recordInto(r, engine));

    EXPECT_EQ(engine.probed, QStringList({paths[2], paths[5], paths[6], paths[7]}));
    // Accepted counts the files that reach the engine, the refused one included: 4 = 1 refused + 3
    // added.
    EXPECT_EQ(result.accepted, 4);
    EXPECT_EQ(result.refused, 1);
    EXPECT_EQ(result.added, 3);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(r.failures, QStringList({"(Error 5) Cannot add track " + paths[6]}));
    EXPECT_EQ(r.counts, std::vector<int>({1, 2, 3, 4}));
    EXPECT_EQ(r.shownNames.size(), paths.size());
    // The probe never makes the engine's project grow.
    EXPECT_LE(r.largestProject, 1u);
    EXPECT_TRUE(engine.added.isEmpty());

    ASSERT_EQ(r.rows.size(), 3u);
    const struct {
        int pathIndex;
        const char* caption;
        const char* number;
        const char* length;
        const char* seconds;
        const char* icon;
    } expected[] = {
        {2, "one.mp3", "04", "01:01", "61", ".MP3"},
        {5, "two.WAVE", "05", "99:59", "5999", ".WAVE"},
        {7, "three.Ogg", "06", "00:00", "0", ".OGG"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [row, index] = r.rows[i];
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(index, expected[i].pathIndex);
        EXPECT_EQ(row.caption, expected[i].caption);
        EXPECT_EQ(row.icon, expected[i].icon);
        EXPECT_EQ(row[TrackRow::Display], expected[i].number);
        EXPECT_EQ(row[TrackRow::Length], expected[i].length);
        EXPECT_EQ(row[TrackRow::Seconds], expected[i].seconds);
        EXPECT_EQ(row[TrackRow::Source], paths[expected[i].pathIndex]);
        EXPECT_EQ(row[TrackRow::EnginePath], paths[expected[i].pathIndex]);
        EXPECT_EQ(row[TrackRow::Pause], "2");
        EXPECT_EQ(row[TrackRow::Bits], "16");
    }
}

// Tags come from the file itself; without tags the Filename setting gives
// the file name as title.
TEST(TrackScan, TagsAndTheFileNameTitle)
{
    TempDir tmp;
    const auto make = [&](const std::string& name, bool tagged) {
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=0.3"};
        if (tagged)
            args.insert(args.end(), {"-metadata", "title=Song \xC3\xA9t\xC3\xA9", "-metadata", "artist=Band"});
        else
            args.insert(args.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact"});
        args.push_back((tmp / name).string());
        const auto run = pyrovane::test::runTool(args);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda has to
        // return the path.
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return q(tmp / name);
    };
    const QStringList paths = {make("tagged.mp3", true), make("plain song.flac", false)};
    // The tagged file must give the same title in both passes: the file name stands in only where
    // the title tag is missing, and then without its extension.
    for (const bool fileNameTitle : {false, true}) {
        FakeAudioEngine engine;
        TrackScanSettings settings;
        settings.titleFromFileName = fileNameTitle;
        ScanRecord r;
        scanTracks(paths, engine, settings, 0, recordInto(r, engine));
        ASSERT_EQ(r.rows.size(), 2u);
        EXPECT_EQ(r.rows[0].first[TrackRow::Title], QString::fromUtf8("Song \xC3\xA9t\xC3\xA9"));
        EXPECT_EQ(r.rows[0].first[TrackRow::Performer], "Band");
        EXPECT_EQ(r.rows[1].first[TrackRow::Performer], "");
        EXPECT_EQ(r.rows[1].first[TrackRow::Title], fileNameTitle ? "plain song" : "");
    }
}

// Abort stops before the next path; the rows made so far stay made.
TEST(TrackScan, CancelStopsBeforeTheNextPath)
{
    TempDir tmp;
    QStringList paths;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        pyrovane::test::writeFile(tmp / name, "x");
        paths << q(tmp / name);
    }
    FakeAudioEngine engine;
    ScanRecord r;
    TrackScanEvents e = recordInto(r, engine);
    // Becomes true once b.mp3 has made its row, so the scan must ask again before c.mp3 and leave
    // it unprobed.
    e.cancelled = [&r] { return r.rows.size() == 2; };
    const TrackScanResult result = scanTracks(paths, engine, {}, 0, e);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(engine.probed, paths.mid(0, 2));
}
