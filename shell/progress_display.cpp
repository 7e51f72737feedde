/*
 * Turns the raw numbers of a running job into display text and bar positions, and a speed choice
 * into a number for the engine. renderProgress() only reads the state and can run at any rate.
 * speedTick() advances the tick count that serves as its clock, so it has to be called once per
 * second. Both return optional fields instead of touching controls.
 */
#include "shell/progress_display.h"

#include <cmath>
#include <limits>

namespace pyrovane::shell {

int roundHalfEven(double value)
{
    // NaN, infinity and values beyond int give -1, which renderProgress() rejects as outside
    // 0..100. The test comes before the casts because converting such values to int is undefined.
    if (!std::isfinite(value) || value > std::numeric_limits<int>::max()
        || value < std::numeric_limits<int>::min())
        return -1;
    // 2.5 rounds to 3, which is odd, so 1 is taken off and 2 returned; 3.5 rounds to 4 and stays.
    const double r = std::round(value);
    // std::round goes away from zero on halves; pull exact halves to even.
    if (std::fabs(value - std::trunc(value)) == 0.5 && std::fmod(r, 2.0) != 0)
        return int(r - std::copysign(1.0, value));
    return int(r);
}

QString formatThousands(double value)
{
    const long long whole = std::llround(value);
    QString digits = QString::number(whole < 0 ? -whole : whole);
    // Working from the right keeps the remaining positions valid after each insert: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return whole < 0 ? QLatin1Char('-') + digits : digits;
}

QString formatClock(double seconds)
{
    long long s = std::llround(seconds);
    // The remainder keeps the sign of s, so a negative one is lifted into the day: -1 shows
    // 23:59:59, and 90000 shows 01:00:00.
    s %= 86400;
    if (s < 0)
        s += 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

ProgressView renderProgress(const ProgressState& state, int currentDiscBar)
{
    ProgressView view;
    const int b = roundHalfEven(state.DeviceBuffer);
    const int d = roundHalfEven(state.Percent);
    if (b >= 0 && b <= 100)
        view.buffer = b;
    int discBar = currentDiscBar;
    if (d >= 0 && d <= 100) {
        view.disc = d;
        discBar = d;
        view.action = state.str_Writing + QLatin1Char(' ') + QString::number(d) + QLatin1Char('%');
    }
    // discBar falls back to the bar's present position when Percent is out of range, so a bar
    // already at 100 keeps the 100% caption.
    if (state.bool_Finalizing || discBar > 99)
        view.caption = QStringLiteral("100% ") + state.str_Title;
    else if (view.disc)
        view.caption = QString::number(d) + QStringLiteral("% ") + state.str_Title;
    // A byte count above the image size leaves the previous text standing.
    if (state.BytesWritten <= state.ImageSize)
        view.written = formatThousands(state.BytesWritten / 1048576.0) + QLatin1Char(' ')
            + state.str_OF + QLatin1Char(' ') + formatThousands(state.ImageSize / 1048576.0)
            + QLatin1Char(' ') + state.str_Written;
    return view;
}

SpeedView speedTick(ProgressState& state)
{
    SpeedView view;
    const double written = state.BytesWritten;
    if (written < 10'000'000.0)
        return view;
    view.counted = true;
    ++state.int_SpeedTicks;
    // Time left is the duration projected for ImageSize minus the ticks used: 25,000,000 measured
    // bytes in 10 ticks and an image of 100,000,000 give 40 - 10 = 30 seconds.
    const double measured = written - 10'000'000.0;
    const int ticks = state.int_SpeedTicks;
    if (ticks > 0 && state.MediumSpeedUnit > 0) {
        // The same 25,000,000 bytes in 10 ticks are 2441 KB/s, shown as 1.8x when the unit is
        // 1385.
        const double rate = measured / ticks / 1024.0;
        // "#0.#": at most one decimal, none when it is zero.
        const double factor = std::round(rate / state.MediumSpeedUnit * 10.0) / 10.0;
        state.str_AverageSpeed = QString::number(factor, 'f', std::fmod(factor, 1.0) == 0 ? 0 : 1)
            + QStringLiteral("x (") + QString::number(std::llround(rate)) + QLatin1Char(' ')
            + state.str_KBS + QLatin1Char(')');
        view.averageSpeed = state.str_AverageSpeed;
    }
    // Exactly at the mark nothing is measured yet: no remaining time.
    if (measured > 0)
        view.remaining = formatClock(state.ImageSize / measured * ticks - ticks);
    return view;
}

std::optional<int> burnSpeedRequest(bool lowSpeed, const QStringList& items, int selected,
                                    std::uint32_t unit)
{
    if (lowSpeed)
        return 1;
    // Tested before the range check, so a one-item list gives -1 even with nothing selected.
    if (items.size() == 1 || selected == 0)
        return -1;
    if (selected < 0 || selected >= items.size())
        return std::nullopt;
    const QString text = items[selected];
    bool ok = false;
    // "16x" loses its last character and gives 16; with a unit of 1385 the result is 22160.
    const long long factor = text.left(text.size() - 1).trimmed().toLongLong(&ok);
    if (!ok || factor <= 0)
        return std::nullopt;
    const long long speed = factor * (long long)unit;
    if (speed > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(speed);
}

} // namespace pyrovane::shell
