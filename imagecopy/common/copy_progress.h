#pragma once

// What the copy tools' 100 ms and 1 s timers show of the stored progress
// values. While a disc is read into an image the engine counts sectors;
// while a disc is written it counts bytes.

#include <QString>

#include <optional>

namespace pyrovane::imagecopy {

struct ProgressTexts {
    QString title;        // the window title without a percentage
    QString copyingImage; // "Copying to image"
    QString copyingDisc;  // "Copying to disc"
    QString of = QStringLiteral("of");
    QString written = QStringLiteral("MB written");
};

// "W of T MB written" of `written` and `total` units of `unitBytes`.
QString writtenText(double written, double total, double unitBytes, const ProgressTexts& texts);

// One tick of the disc-copy tool. An empty field leaves its control as it is.
struct CopyProgressInput {
    float percent = 0;
    double written = 0; // sectors in the image stage, bytes in the disc stage
    double total = 0;
    int imageBar = 0;   // the bars as they stand
    int discBar = 0;
    bool direct = false;
    bool imageStage = false;
    bool discStage = false;
};
struct CopyProgressView {
    std::optional<int> imageBar;
    std::optional<int> discBar;
    std::optional<QString> action;
    std::optional<QString> imageWritten;
    std::optional<QString> discWritten;
    int overall = 0;  // task-bar value
    QString caption;  // "n% title", "100% title" above 99
};
// The overall share is the sum of the bars in a direct copy (its image bar
// stays 0) and their mean in a two-stage copy; it is taken from the bars as
// this tick leaves them. A percentage outside 0..100 moves no bar but is
// still shown in the status text.
CopyProgressView renderCopyProgress(const CopyProgressInput& in, const ProgressTexts& texts);

// One tick of the disc-to-image tool.
struct ImageProgressInput {
    float percent = 0;
    double written = 0; // sectors
    double total = 0;
    int bar = 0;        // the bar as it stands
    bool rawSectors = false; // a BIN image of raw sectors: 2352 bytes a sector
};
struct ImageProgressView {
    std::optional<int> bar; // bar and task-bar value
    QString action;
    std::optional<QString> caption;
    std::optional<QString> written;
};
ImageProgressView renderImageProgress(const ImageProgressInput& in, const ProgressTexts& texts);

// The remaining time after `ticks` seconds with `written` of `total` done:
// the time so far scaled by total over done, less the time so far, as
// "hh:nn:ss"; nothing while nothing is done.
std::optional<QString> remainingTime(double written, double total, int ticks);

} // namespace pyrovane::imagecopy
