/*
 * Turns a progress event into the values and texts a progress view shows, without touching a
 * widget or keeping state. The caller passes in the current bar positions, so an out-of-range
 * percentage leaves a bar unset in the result while its old position still counts. Both render
 * functions share the percentage and written-amount texts; the remaining time is worked out
 * separately.
 */
#include "imagecopy/common/copy_progress.h"

#include "shell/progress_display.h"

namespace pyrovane::imagecopy {

namespace {

bool inRange(int p) { return p >= 0 && p <= 100; }

QString percentText(int p) { return QString::number(p) + QLatin1Char('%'); }

} // namespace

// Scales both counts by unitBytes, then to units of 1048576 bytes: 512 sectors of 2048 bytes show
// as 1.
QString writtenText(double written, double total, double unitBytes, const ProgressTexts& texts)
{
    return shell::formatThousands(written * unitBytes / 1048576) + QLatin1Char(' ') + texts.of + QLatin1Char(' ')
        + shell::formatThousands(total * unitBytes / 1048576) + QLatin1Char(' ') + texts.written;
}

CopyProgressView renderCopyProgress(const CopyProgressInput& in, const ProgressTexts& texts)
{
    CopyProgressView v;
    const int p = shell::roundHalfEven(in.percent);
    int imageBar = in.imageBar;
    int discBar = in.discBar;
    if (in.imageStage) {
        if (inRange(p))
            v.imageBar = imageBar = p;
        v.action = texts.copyingImage + QStringLiteral("... ") + percentText(p);
        if (in.total >= in.written)
            v.imageWritten = writtenText(in.written, in.total, 2048, texts);
    }
    if (in.discStage) {
        if (inRange(p))
            v.discBar = discBar = p;
        v.action = texts.copyingDisc + QStringLiteral("... ") + percentText(p);
        if (in.total >= in.written)
            v.discWritten = writtenText(in.written, in.total, 1, texts);
    }
    // A direct copy adds the bars; otherwise each stage is half the job, so 100 and 50 give 75.
    // Integer division keeps 100 and 99 at 99.
    v.overall = in.direct ? imageBar + discBar : (imageBar + discBar) / 2;
    v.caption = (v.overall > 99 ? QStringLiteral("100") : QString::number(v.overall)) + QStringLiteral("% ")
        + texts.title;
    return v;
}

ImageProgressView renderImageProgress(const ImageProgressInput& in, const ProgressTexts& texts)
{
    ImageProgressView v;
    const int p = shell::roundHalfEven(in.percent);
    int bar = in.bar;
    if (inRange(p))
        v.bar = bar = p;
    v.action = texts.copyingImage + QStringLiteral("... ") + percentText(p);
    // Tests the bar, not p, so a bar already at 100 keeps its caption when p is out of range.
    if (bar > 99)
        v.caption = QStringLiteral("100% ") + texts.title;
    else if (inRange(p))
        v.caption = percentText(p) + QLatin1Char(' ') + texts.title;
    if (in.total >= in.written)
        v.written = writtenText(in.written, in.total, in.rawSectors ? 2352 : 2048, texts);
    return v;
}

// Extrapolates the average rate: 100 of 400 written in 30 ticks leaves 90. With positive ticks,
// written must exceed 1, which also rules out dividing by zero.
std::optional<QString> remainingTime(double written, double total, int ticks)
{
    const double n = ticks;
    if (!(written * n - n > 0))
        return std::nullopt;
    return shell::formatClock(total / written * n - n);
}

} // namespace pyrovane::imagecopy
