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
    // The formats are looked up once per locale: the adding walk writes a
    // date for every item of a disc backup.
    struct Formats {
        QString localeName, date, time;
    };
    thread_local Formats formats;
    const QLocale locale;
    if (formats.localeName != locale.name() || formats.date.isEmpty()) {
        formats.localeName = locale.name();
        formats.date = locale.dateFormat(QLocale::ShortFormat);
        formats.time = timeFormat(locale);
    }
    const QString date = locale.toString(moment.date(), formats.date);
    if (moment.time() == QTime(0, 0))
        return date;
    return date + QLatin1Char(' ') + locale.toString(moment.time(), formats.time);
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
