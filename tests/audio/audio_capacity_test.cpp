/*
 * Checks how a track list becomes the disc usage display: total seconds, percentage, overflow flag
 * and the two texts. Lists are built from strings, as the rows store them, so unreadable values
 * can be fed in too. The usage is computed for a disc index, and the total is also requested
 * separately to confirm that both routes agree.
 */
#include "audio/model/audio_capacity.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pyrovane::audio;

namespace {

TrackRows tracks(std::initializer_list<std::pair<const char*, const char*>> secondsAndPauses)
{
    TrackRows rows;
    for (const auto& [seconds, pause] : secondsAndPauses) {
        TrackRow r;
        r[TrackRow::Seconds] = QLatin1String(seconds);
        r[TrackRow::Pause] = QLatin1String(pause);
        rows.push_back(r);
    }
    return rows;
}

TrackRows repeated(int count, const char* seconds, const char* pause)
{
    TrackRows rows;
    // The one-row list is a temporary; push_back copies its front row before the list is
    // destroyed.
    for (int i = 0; i < count; ++i)
        rows.push_back(tracks({{seconds, pause}}).front());
    return rows;
}

} // namespace

TEST(AudioCapacity, WheelAndLabels)
{
    struct Row {
        const char* what;
        TrackRows rows;
        int disc;
        std::int64_t total;
        int percent;
        bool full;
        const char* freeText;
        const char* totalText;
    };
    // Free minutes round down and missing minutes round up: 4770 of 4800 seconds leaves 30
    // seconds, shown as 0 available, while 4801 is one second over and shows 1 required. The
    // percentage is cut, not rounded (4770 gives 99.375, shown as 99), and stops at 100. An exact
    // fit and an overflow therefore both show 100, and only the full flag tells them apart.
    const Row rows[] = {
        {"empty list on 80 minutes", {}, 1, 0, 0, false, "80 min available", "Total time: 00:00 (Tracks: 0) "},
        {"79:30 leaves 0 whole minutes", tracks({{"4770", "0"}}), 1, 4770, 99, false, "0 min available",
         "Total time: 79:30 (Tracks: 1) "},
        {"an exact fit is full use, not red", tracks({{"4790", "10"}}), 1, 4800, 100, false, "0 min available",
         "Total time: 80:00 (Tracks: 1) "},
        {"one second over asks for a whole minute", tracks({{"4801", "0"}}), 1, 4801, 100, true,
         "1 min required", "Total time: 80:01 (Tracks: 1) "},
        {"81 minutes on 80", tracks({{"2430", "0"}, {"2430", "0"}}), 1, 4860, 100, true, "1 min required",
         "Total time: 81:00 (Tracks: 2) "},
        {"81 minutes on 90", tracks({{"2430", "0"}, {"2430", "0"}}), 2, 4860, 90, false, "9 min available",
         "Total time: 81:00 (Tracks: 2) "},
        {"74 minute disc", tracks({{"60", "0"}}), 0, 60, 1, false, "73 min available", "Total time: 01:00 (Tracks: 1) "},
        {"pauses count: ten tracks with 2 seconds", repeated(10, "100", "2"), 1, 1020, 21, false, "63 min available",
         "Total time: 17:00 (Tracks: 10) "},
        {"empty and broken pauses count as 0", tracks({{"100", ""}, {"100", "x"}, {"100", "-5"}, {"100", " 3 "}}),
         1, 403, 8, false, "73 min available", "Total time: 06:43 (Tracks: 4) "},
        {"a size outside the list counts as 80 minutes", tracks({{"60", "0"}}), 7, 60, 1, false, "79 min available",
         "Total time: 01:00 (Tracks: 1) "},
        {"beyond 32 bits", tracks({{"4294967296", "0"}, {"1", "0"}}), 1, 4294967297LL, 100, true,
         "71582709 min required", "Total time: 71582788:17 (Tracks: 2) "},
    };
    for (const Row& r : rows) {
        const AudioDiscUsage u = computeAudioDiscUsage(r.rows, r.disc);
        EXPECT_EQ(u.totalSeconds, r.total) << r.what;
        EXPECT_EQ(u.percent, r.percent) << r.what;
        EXPECT_EQ(u.hint, QString::number(r.percent) + QLatin1Char('%')) << r.what;
        EXPECT_EQ(u.full, r.full) << r.what;
        EXPECT_EQ(u.freeText, QLatin1String(r.freeText)) << r.what;
        EXPECT_EQ(u.totalText, QLatin1String(r.totalText)) << r.what;
        // The separate total must match the usage, including pauses: 400 seconds of tracks plus
        // the one readable pause of 3 gives 403.
        EXPECT_EQ(totalTrackSeconds(r.rows), r.total) << r.what;
    }
}

TEST(AudioCapacity, TotalsSaturateAndTextsAreTranslatable)
{
    // The first track's length plus its pause already exceeds 64 bits, and a second track follows,
    // so the sum must stay at the maximum and not wrap to a negative total that would look like
    // free space.
    const TrackRows huge = tracks({{"9223372036854775807", "9223372036854775807"}, {"5", "0"}});
    EXPECT_EQ(totalTrackSeconds(huge), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(computeAudioDiscUsage(huge, 1).full);

    AudioCapacityTexts de{"Gesamtzeit:", "Titel:", "Min. frei", "Min. fehlen"};
    // 4900 seconds is 100 over the 80-minute disc, which rounds up to 2 minutes.
    const AudioDiscUsage u = computeAudioDiscUsage(tracks({{"4900", "0"}}), 1, de);
    EXPECT_EQ(u.freeText, QStringLiteral("2 Min. fehlen"));
    EXPECT_EQ(u.totalText, QStringLiteral("Gesamtzeit: 81:40 (Titel: 1) "));

    EXPECT_EQ(audioDiscItemText(0), QStringLiteral("CD 74 min"));
    EXPECT_EQ(audioDiscItemText(1), QStringLiteral("CD 80 min"));
    EXPECT_EQ(audioDiscItemText(2, QStringLiteral("Min.")), QStringLiteral("CD 90 Min."));
    // An index past the list has no item text, although the usage calculation treats such an index
    // as 80 minutes.
    EXPECT_EQ(audioDiscItemText(3), QString());
    EXPECT_EQ(AudioDiscSeconds, (std::array<std::int64_t, 3>{74 * 60, 80 * 60, 90 * 60}));
    // 119 seconds is one short of two minutes and still counts as 1.
    EXPECT_EQ(WholeMinutesText(119), QStringLiteral("1"));
}
