/*
 * Adds up the seconds of the track rows and turns the sum into the numbers and texts of the
 * capacity display. computeAudioDiscUsage takes the total from totalTrackSeconds, compares it with
 * the chosen disc and derives the rest from the difference. Nothing is kept between calls.
 */
#include "audio/model/audio_capacity.h"

#include <limits>

namespace pyrovane::audio {

QString audioDiscItemText(int index, const QString& minutes)
{
    static const char* const sizes[] = {"CD 74 ", "CD 80 ", "CD 90 "};
    if (index < 0 || index > 2)
        return {};
    return QLatin1String(sizes[index]) + minutes;
}

QString WholeMinutesText(std::int64_t seconds)
{
    return QString::number(seconds / 60);
}

std::int64_t totalTrackSeconds(const TrackRows& rows)
{
    // Saturates instead of wrapping: no disc holds the sum either way.
    constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
    std::int64_t total = 0;
    for (const TrackRow& r : rows)
        for (const std::int64_t s : {rowSeconds(r[TrackRow::Seconds]), rowSeconds(r[TrackRow::Pause])})
            total = s > most - total ? most : total + s;
    return total;
}

AudioDiscUsage computeAudioDiscUsage(const TrackRows& rows, int discIndex, const AudioCapacityTexts& texts)
{
    AudioDiscUsage u;
    const std::int64_t capacity = AudioDiscSeconds[std::size_t(discIndex >= 0 && discIndex <= 2 ? discIndex : 1)];
    u.totalSeconds = totalTrackSeconds(rows);
    u.freeSeconds = capacity - u.totalSeconds;
    u.full = u.freeSeconds < 0;
    // The product is formed only while the total is below the capacity, so a saturated total
    // cannot overflow it. Rounding down gives at most 99 here: 4799 of 4800 seconds is 99 %.
    if (u.freeSeconds > 0)
        u.percent = int(u.totalSeconds * 100 / capacity);
    else
        u.percent = 100;
    u.hint = QString::number(u.percent) + QLatin1Char('%');
    // Adding 59 before the division rounds up: 61 seconds over gives 120 / 60, so 2 minutes.
    if (u.full)
        u.freeText = WholeMinutesText(-u.freeSeconds + 59) + QLatin1Char(' ') + texts.minRequired;
    else
        u.freeText = WholeMinutesText(u.freeSeconds) + QLatin1Char(' ') + texts.minAvailable;
    u.totalText = texts.totalTime + QLatin1Char(' ') + FormatPlayTime(u.totalSeconds) + QStringLiteral(" (")
        + texts.tracks + QLatin1Char(' ') + QString::number(rows.size()) + QStringLiteral(") ");
    return u;
}

} // namespace pyrovane::audio
