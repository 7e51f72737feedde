#pragma once

// The CD-Text of the whole disc, edited on the Disc page of the CD-Text
// dialog and filled from a CUE sheet's disc lines. It lives as long as the
// main window: New and Open do not clear it, and it is never saved.

#include <QString>

namespace pyrovane::audio {

struct DiscCdText {
    QString Title;
    QString Performer;
    QString Songwriter;
    QString Composer;
    QString Arranger;
    QString Message;
    QString EAN; // the disc's catalogue number (MCN), 13 digits when set

    bool operator==(const DiscCdText&) const = default;
};

} // namespace pyrovane::audio
