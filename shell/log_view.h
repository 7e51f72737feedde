#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

namespace pyrovane::shell {

// Log colours keep the values the callers pass around: blue in the high byte,
// red in the low byte.
using TColor = std::uint32_t;

inline constexpr TColor clLogNormal = 0x000000;
inline constexpr TColor clLogBlue = 0xFF0000;  // totals
inline constexpr TColor clLogGreen = 0x008000; // success
inline constexpr TColor clLogRed = 0x0000FF;   // errors, failures, cancel

// The colour value as a Qt colour.
QColor toQColor(TColor value);

// The colour a log line is drawn in. Under a dark style the four main colours
// become lighter ones (normal takes the main action button's text colour);
// every other value is drawn as given under both styles.
QColor logLineColor(TColor value, bool darkStyle, const QColor& darkNormal);

// Event lines carry the time of day: "[" + time + "] " + text.
QString timedLogLine(const QString& text);

} // namespace pyrovane::shell
