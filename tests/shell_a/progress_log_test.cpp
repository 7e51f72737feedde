/*
 * Checks the functions that turn burn state into text, colours and requests, without any widget. A
 * ProgressState is filled by hand and passed to renderProgress or speedTick, whose results hold
 * optional fields: an empty one means there is nothing new to show. speedTick also changes the
 * state it is given, since it counts the ticks there, so the starting tick count matters.
 */
#include "shell/log_view.h"
#include "shell/progress_display.h"

#include <gtest/gtest.h>

using namespace pyrovane::shell;

namespace {

TEST(LogColours, LightAndDarkStyles)
{
    // Stands in for the theme's button text, which normal lines take in the dark style. The 0x80
    // row shows the byte order of a TColor: the lowest byte is red.
    const QColor buttonText(0xEE, 0xEE, 0xEE);
    struct Row {
        TColor value;
        QColor light;
        QColor dark;
    } rows[] = {
        {clLogNormal, QColor(0, 0, 0), buttonText},
        {clLogBlue, QColor(0, 0, 0xFF), QColor(0x62, 0xA2, 0xE4)},
        {clLogGreen, QColor(0, 0x80, 0), QColor(0x37, 0xDD, 0x82)},
        {clLogRed, QColor(0xFF, 0, 0), QColor(0xE4, 0x61, 0x61)},
        {0x80, QColor(0x80, 0, 0), QColor(0x80, 0, 0)}, // other values stay as given
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(logLineColor(row.value, false, buttonText), row.light);
        EXPECT_EQ(logLineColor(row.value, true, buttonText), row.dark);
    }
    const QString line = timedLogLine("Burn process started.");
    EXPECT_TRUE(line.startsWith('[')) << line.toStdString();
    EXPECT_TRUE(line.endsWith("] Burn process started.")) << line.toStdString();
    EXPECT_FALSE(line.contains("UTC"));
}

TEST(Progress, Rounding)
{
    // Halves go to the even neighbour: 98.5 gives 98 and 99.5 gives 100, where ordinary rounding
    // would give 99 for the first.
    const std::pair<double, int> rows[] = {{99.5, 100}, {98.5, 98}, {0.5, 0}, {1.5, 2},
                                           {2.4999, 2}, {-0.5, 0}, {-1.5, -2}};
    for (const auto& [value, expected] : rows)
        EXPECT_EQ(roundHalfEven(value), expected) << value;
}

TEST(Progress, RenderedTexts)
{
    ProgressState s;
    s.str_Title = "Filbrook - Pyrovane Premium";
    s.Percent = 99.5f;
    s.DeviceBuffer = 87.4f;
    s.BytesWritten = 1210.0 * 1048576;
    s.ImageSize = 4301.0 * 1048576;
    ProgressView v = renderProgress(s, 0);
    EXPECT_EQ(v.buffer, 87);
    EXPECT_EQ(v.disc, 100);
    EXPECT_EQ(v.action, QString("Writing to disc... 100%"));
    EXPECT_EQ(v.caption, QString("100% Filbrook - Pyrovane Premium"));
    EXPECT_EQ(v.written, QString("1,210 of 4,301 MB written"));

    s.Percent = 42.0f;
    EXPECT_EQ(renderProgress(s, 0).caption, QString("42% Filbrook - Pyrovane Premium"));
    s.bool_Finalizing = true; // once finalizing, the caption stays at 100%
    EXPECT_EQ(renderProgress(s, 0).caption, QString("100% Filbrook - Pyrovane Premium"));

    // Out of range: nothing changes, except the caption of a full bar.
    ProgressState bad;
    // 100.6 rounds to 101, beyond the bar's range; 100.5 would not do, as it rounds to the even
    // 100. The buffer is below 0 and more bytes are written than the image holds, so each value is
    // out of range in its own way.
    bad.str_Title = "T";
    bad.Percent = 100.6f;
    bad.DeviceBuffer = -1.0f;
    bad.BytesWritten = 2;
    bad.ImageSize = 1;
    v = renderProgress(bad, 50);
    EXPECT_FALSE(v.buffer || v.disc || v.action || v.caption || v.written);
    // The second argument acts as the bar's present position, which is why the same bad state
    // gives a caption here and none at 50.
    EXPECT_EQ(renderProgress(bad, 100).caption, QString("100% T"));

    ProgressState start; // just after the first event both sizes are 0
    EXPECT_EQ(renderProgress(start, 0).written, QString("0 of 0 MB written"));
}

TEST(Progress, SpeedAndRemainingTime)
{
    ProgressState s;
    s.MediumSpeedUnit = 1385;
    s.ImageSize = 20'000'000'000.0;
    // One byte short of the 10,000,000 at which counting starts: the tick count and the engine's
    // own speed text must stay untouched.
    s.BytesWritten = 9'999'999;
    s.str_AverageSpeed = "engine text";
    SpeedView v = speedTick(s);
    EXPECT_FALSE(v.counted);
    EXPECT_EQ(s.int_SpeedTicks, 0);
    EXPECT_EQ(s.str_AverageSpeed, "engine text");

    // The tick count becomes 10, and the 10,000,000 bytes past the mark make 1,000,000 bytes a
    // second, or 977 KB/s. Divided by 1385 that is 0.7x. The time left is 19,990 seconds: 20,000
    // for the whole image less the ten already counted.
    s.BytesWritten = 20'000'000;
    s.int_SpeedTicks = 9;
    v = speedTick(s);
    EXPECT_EQ(s.int_SpeedTicks, 10);
    EXPECT_EQ(v.averageSpeed, QString("0.7x (977 KB/s)"));
    EXPECT_EQ(v.remaining, QString("05:33:10"));

    ProgressState fast;
    fast.MediumSpeedUnit = 1385;
    // With the fourth tick this is exactly 21865 KB for each second, and 21865 / 1385 gives 15.8.
    // The KB figure has no thousands separator, unlike the MB texts.
    fast.BytesWritten = 10'000'000 + 21865.0 * 1024 * 4;
    fast.ImageSize = fast.BytesWritten * 2;
    fast.int_SpeedTicks = 3;
    EXPECT_EQ(speedTick(fast).averageSpeed, QString("15.8x (21865 KB/s)"));

    // Exactly at the mark: counted, but no division by zero.
    ProgressState mark;
    mark.MediumSpeedUnit = 150;
    mark.BytesWritten = 10'000'000;
    mark.ImageSize = 50'000'000;
    v = speedTick(mark);
    EXPECT_TRUE(v.counted);
    EXPECT_FALSE(v.remaining);

    // MediumSpeedUnit is not set here. Without a unit there is no x figure to form, so no average
    // text is given.
    ProgressState noUnit;
    noUnit.BytesWritten = 30'000'000;
    noUnit.ImageSize = 40'000'000;
    EXPECT_FALSE(speedTick(noUnit).averageSpeed);
}

TEST(Progress, WriteSpeedRequest)
{
    // The request is 1 for the lowest speed, -1 for the highest, and otherwise the number in the
    // text times the unit: "16x" gives 16 * 1385 = 22160. An empty result means that no speed is
    // to be set, as when several items are listed and none is selected.
    const QStringList list{"48x", "32x", "16x", "8x"};
    struct Row {
        bool low;
        QStringList items;
        int selected;
        std::optional<int> expected;
    } rows[] = {
        {true, list, 2, 1},               // lowest speed wins over the choice
        {false, list, 0, -1},             // first item: highest
        {false, {"16x"}, 0, -1},          // one item: highest
        {false, {"16x"}, -1, -1},
        {false, list, 2, 16 * 1385},
        {false, {"48x", "2.4x"}, 1, std::nullopt}, // not a whole number: left alone
        {false, list, -1, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.selected);
        EXPECT_EQ(burnSpeedRequest(row.low, row.items, row.selected, 1385), row.expected);
    }
}

} // namespace
