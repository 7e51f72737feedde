#pragma once

// The "date" text of compilation items: the locale's short date, a blank and
// its long time; the time is left out at exactly midnight.

#include <QDateTime>
#include <QString>

namespace pyrovane::compilation {

QString formatItemDate(const QDateTime& moment);

// Reads a "date" text back; an invalid QDateTime when it does not read (for
// instance a text written under another locale).
QDateTime parseItemDate(const QString& text);

} // namespace pyrovane::compilation
