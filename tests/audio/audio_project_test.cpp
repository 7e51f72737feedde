/*
 * Checks buildAudioProject against a fake engine that records what it is given, and trackEntryName
 * by itself. The helpers fill rows and disc texts with values that differ from field to field.
 * Each test writes its sources to a temporary folder, runs the build and compares both the
 * returned outcome and the engine's recorded calls.
 */
#include "audio/burn/audio_project.h"

#include "tests/audio/fake_audio_engine.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace pyrovane::audio;
using pyrovane::test::FakeAudioEngine;
using pyrovane::test::TempDir;
using Property = FakeAudioEngine::Property;

namespace {

QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

// Joins the tag with the field's own name, so a text sent to the wrong field or track cannot
// compare equal: tag "A" gives "A title" and "AISRC". The pause stays a string because turning it
// into a number is part of what the build is tested for.
TrackRow row(const QString& path, const QString& pause, const QString& tag)
{
    TrackRow r;
    r[TrackRow::EnginePath] = path;
    r[TrackRow::Source] = path;
    r[TrackRow::Title] = tag + " title";
    r[TrackRow::Performer] = tag + " performer";
    r[TrackRow::Songwriter] = tag + " songwriter";
    r[TrackRow::Composer] = tag + " composer";
    r[TrackRow::Arranger] = tag + " arranger";
    r[TrackRow::Message] = tag + " message";
    r[TrackRow::Isrc] = tag + "ISRC";
    r[TrackRow::Pause] = pause;
    return r;
}

// The values are matched to the members by position, so their order must follow DiscCdText. The
// last one is the disc's code, expected later beside the texts and not among them.
DiscCdText disc()
{
    return {"Disc title", "Disc performer", "Disc songwriter", "Disc composer", "Disc arranger", "Disc message",
            "0123456789012"};
}

} // namespace

// With CD-Text the disc's texts and MCN come first, then every track under
// "01", "02" ... with its texts, ISRC and pause; without it every text and
// code is empty while each pause stays. A pause that is not a number counts
// as none.
TEST(AudioProject, CdTextOnAndOff)
{
    TempDir tmp;
    // The files must exist for the fake engine to accept them, but one byte is enough because it
    // does not decode them.
    for (const char* name : {"a.mp3", "b.wav", "c.flac"})
        pyrovane::test::writeFile(tmp / name, "x");
    // The three pauses are a number, an empty string and a text with a digit in it. They must
    // become 2, 0 and 0; a parser that picked the digit out of "x1" would give 1 and fail.
    const TrackRows rows = {row(q(tmp / "a.mp3"), "2", "A"), row(q(tmp / "b.wav"), "", "B"),
                            row(q(tmp / "c.flac"), "x1", "C")};
    const CdTextFields none;
    for (const bool cdText : {true, false}) {
        SCOPED_TRACE(cdText);
        // A new engine for each pass, since added and properties would otherwise still hold the
        // first pass's entries.
        FakeAudioEngine engine;
        // The disc texts are passed in both passes, so their absence in the second is due to the
        // flag and not to missing input.
        const AudioProjectOutcome out = buildAudioProject(engine, rows, {cdText, true, disc()});
        EXPECT_TRUE(out.ok());
        EXPECT_EQ(out.tracks, 3);
        EXPECT_TRUE(engine.unicode);
        EXPECT_EQ(engine.added, QStringList({q(tmp / "a.mp3"), q(tmp / "b.wav"), q(tmp / "c.flac")}));
        std::vector<Property> expected;
        if (cdText) {
            expected.push_back({"\\",
                                {"Disc title", "Disc performer", "Disc songwriter", "Disc composer", "Disc arranger",
                                 "Disc message"},
                                "0123456789012",
                                0});
            expected.push_back({"01",
                                {"A title", "A performer", "A songwriter", "A composer", "A arranger", "A message"},
                                "AISRC",
                                2});
            expected.push_back({"02",
                                {"B title", "B performer", "B songwriter", "B composer", "B arranger", "B message"},
                                "BISRC",
                                0});
            expected.push_back({"03",
                                {"C title", "C performer", "C songwriter", "C composer", "C arranger", "C message"},
                                "CISRC",
                                0});
        } else {
            // There is no "\\" entry here, so three properties are expected and not four. The
            // first track's pause of 2 still has to arrive.
            expected = {{"01", none, "", 2}, {"02", none, "", 0}, {"03", none, "", 0}};
        }
        EXPECT_EQ(engine.properties, expected);
    }
}

// A row the engine refuses is reported with its code and the others are
// still offered, so the log can name every track at fault; a refused disc
// text is reported apart.
TEST(AudioProject, RefusalsAreReportedPerRow)
{
    TempDir tmp;
    pyrovane::test::writeFile(tmp / "a.mp3", "x");
    pyrovane::test::writeFile(tmp / "c.mp3", "x");
    const TrackRows rows = {row(q(tmp / "a.mp3"), "0", "A"), row(q(tmp / "gone.mp3"), "0", "B"),
                            row(q(tmp / "c.mp3"), "0", "C")};
    FakeAudioEngine engine;
    engine.refusedProperties = {"\\"};
    const AudioProjectOutcome out = buildAudioProject(engine, rows, {true, false, disc()});
    EXPECT_FALSE(out.ok());
    ASSERT_EQ(out.refused.size(), 1u);
    // The row is a zero-based index into the rows passed in, so the second one, gone.mp3, is 1,
    // whereas entry names count from "01".
    EXPECT_EQ(out.refused[0].row, 1);
    EXPECT_EQ(out.refused[0].code, 5);
    EXPECT_EQ(out.refused[0].text, "cannot decode gone.mp3");
    EXPECT_EQ(out.discCode, 200);
    EXPECT_EQ(out.tracks, 2);
    ASSERT_EQ(engine.properties.size(), 2u);
    EXPECT_EQ(engine.properties[0].entry, "01");
    // Entries are numbered by accepted track, not by row: C is the third row but the second track
    // the engine holds, so its texts go under "02". Numbering by row would address a track that
    // does not exist.
    EXPECT_EQ(engine.properties[1].entry, "02");
    EXPECT_EQ(engine.properties[1].texts.title, "C title");

    // A track whose texts the engine refuses is a refused row too.
    FakeAudioEngine strict;
    strict.refusedProperties = {"02"};
    const AudioProjectOutcome second = buildAudioProject(strict, {rows[0], rows[2]}, {true, false, disc()});
    ASSERT_EQ(second.refused.size(), 1u);
    // Only two rows were passed, so index 1 is C. Its code is the 200 of a refused property, not
    // the 5 of a refused file.
    EXPECT_EQ(second.refused[0].row, 1);
    EXPECT_EQ(second.refused[0].code, 200);
}

TEST(AudioProject, CancelStopsTheBuildAndEntryNames)
{
    TempDir tmp;
    TrackRows rows;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        pyrovane::test::writeFile(tmp / name, "x");
        rows.push_back(row(q(tmp / name), "0", name));
    }
    FakeAudioEngine engine;
    AudioProjectEvents events;
    // Turns true as soon as the engine holds two tracks, so the third stays out only if the build
    // asks again between tracks.
    events.cancelled = [&engine] { return engine.added.size() == 2; };
    const AudioProjectOutcome out = buildAudioProject(engine, rows, {}, events);
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(engine.added.size(), 2);

    // Names are padded to two digits: 1 becomes "01", while 10 and 99 stay as they are. An audio
    // CD holds at most 99 tracks, so two digits suffice.
    EXPECT_EQ(trackEntryName(1), "01");
    EXPECT_EQ(trackEntryName(10), "10");
    EXPECT_EQ(trackEntryName(99), "99");
}
