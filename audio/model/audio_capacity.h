#pragma once

// The audio disc's capacity in seconds: the play times and pauses of all
// rows against a 74, 80 or 90 minute CD, and the texts of the capacity
// wheel and its labels.

#include "audio/model/track_list.h"

#include <QString>

#include <array>
#include <cstdint>

namespace pyrovane::audio {

// Seconds of the disc sizes of `cb_Disc`: 74, 80 and 90 minutes.
inline constexpr std::array<std::int64_t, 3> AudioDiscSeconds = {4440, 4800, 5400};

// "CD 74 min" and so on: the item texts of `cb_Disc`.
QString audioDiscItemText(int index, const QString& minutes = QStringLiteral("min"));

// Whole minutes, rounded down.
QString WholeMinutesText(std::int64_t seconds);

struct AudioCapacityTexts {
    QString totalTime = QStringLiteral("Total time:");
    QString tracks = QStringLiteral("Tracks:");
    QString minAvailable = QStringLiteral("min available");
    QString minRequired = QStringLiteral("min required");
};

struct AudioDiscUsage {
    std::int64_t totalSeconds = 0; // play times plus pauses (TotalSeconds)
    std::int64_t freeSeconds = 0;  // negative when the tracks do not fit
    int percent = 0;               // wheel position
    bool full = false;             // more than the disc holds: red wheel
    QString hint;                  // "P%"
    QString freeText;              // lbl_Free
    QString totalText;             // lbl_Total
};

// The sum of every row's play time and pause; a text that is not a count of
// seconds (an empty pause) counts as 0.
std::int64_t totalTrackSeconds(const TrackRows& rows);

// The display for the rows on the disc size `discIndex` (0..2; other values
// count as the 80 minute disc). An exact fit is full use, not an overrun:
// 100 %, "0 min available", not red. Free minutes are rounded down, missing
// minutes up, so a single second too many asks for "1 min required".
AudioDiscUsage computeAudioDiscUsage(const TrackRows& rows, int discIndex,
                                     const AudioCapacityTexts& texts = {});

} // namespace pyrovane::audio
