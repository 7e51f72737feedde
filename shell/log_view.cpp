/*
 * Turns packed log colours into Qt colours, swapping the four main ones for others under a dark
 * style, and puts the local time before event text.
 */
#include "shell/log_view.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace pyrovane::shell {

QColor toQColor(TColor value)
{
    // Red is the low byte, the reverse of #RRGGBB order: 0xE4A262 gives red 98, green 162, blue
    // 228.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor logLineColor(TColor value, bool darkStyle, const QColor& darkNormal)
{
    if (!darkStyle)
        return toQColor(value);
    // Matching is by value, so black passed by a caller counts as normal text too.
    switch (value) {
    case clLogNormal:
        return darkNormal;
    case clLogBlue:
        return toQColor(0xE4A262);
    case clLogGreen:
        return toQColor(0x82DD37);
    case clLogRed:
        return toQColor(0x6161E4);
    default:
        return toQColor(value);
    }
}

QString timedLogLine(const QString& text)
{
    // The long time format of the locale, without its time-zone name.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // "h:mm:ss AP t" becomes "h:mm:ss AP"; trimmed() below drops a space left at either end.
    format.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return QLatin1Char('[') + QLocale().toString(QTime::currentTime(), format.trimmed())
        + QStringLiteral("] ") + text;
}

} // namespace pyrovane::shell
