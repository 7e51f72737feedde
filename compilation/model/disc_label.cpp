/*
 * Turns a label template into the label text and keeps the template when that text comes back as
 * an edit. DiscLabel::expand stores its result, and textEdited compares against it.
 */
#include "compilation/model/disc_label.h"

namespace pyrovane::compilation {

QString expandDiscLabel(const QString& labelTemplate, const QDateTime& now, int copy)
{
    const QDate d = now.date();
    const QTime t = now.time();
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString s = labelTemplate;
    s.replace(QStringLiteral("%yyyy%"), QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')),
              Qt::CaseInsensitive);
    s.replace(QStringLiteral("%yy%"), two(d.year() % 100), Qt::CaseInsensitive);
    s.replace(QStringLiteral("%mm%"), two(d.month()), Qt::CaseInsensitive);
    s.replace(QStringLiteral("%dd%"), two(d.day()), Qt::CaseInsensitive);
    // At five past nine in the morning this gives 0905, since both parts keep their leading zero.
    s.replace(QStringLiteral("%time%"), two(t.hour()) + two(t.minute()), Qt::CaseInsensitive);
    s.replace(QStringLiteral("%disc%"), QString::number(copy + 1), Qt::CaseInsensitive);
    return s;
}

QString DiscLabel::expand(const QDateTime& now, int copy)
{
    lastExpansion_ = expandDiscLabel(template_, now, copy);
    return lastExpansion_;
}

bool DiscLabel::textEdited(const QString& text)
{
    // An edit that only echoes the last expansion must not become the template, or its tokens
    // would be lost.
    if (text == lastExpansion_)
        return false;
    template_ = text;
    return true;
}

} // namespace pyrovane::compilation
