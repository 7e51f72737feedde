#include "compilation/model/item_date.h"

#include <QLocale>

namespace pyrovane::compilation {

namespace {

// The locale's long time format without its time-zone field: the text shows
// local wall-clock time, as a file manager does.
QString timeFormat(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

} // namespace

QString formatItemDate(const QDateTime& moment)
{
    const QLocale locale;
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    if (moment.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + locale.toString(moment.time(), timeFormat(locale));
}

QDateTime parseItemDate(const QString& text)
{
    const QLocale locale;
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    QDateTime moment = locale.toDateTime(
        text, dateFormat + QLatin1Char(' ') + timeFormat(locale));
    if (moment.isValid())
        return moment;
    const QDate day = locale.toDate(text, dateFormat);
    if (day.isValid())
        return day.startOfDay();
    return {};
}

} // namespace pyrovane::compilation
