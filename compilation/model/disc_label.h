#pragma once

// The disc-label template: tokens for the date, the time and the number of the
// copy being written, each replaced in all occurrences ignoring case.

#include <QDateTime>
#include <QString>

namespace pyrovane::compilation {

// %yyyy% year, %yy% two-digit year, %mm% month, %dd% day, %time% hhmm,
// %disc% copy + 1 (copy counts from 0), replaced in this order.
QString expandDiscLabel(const QString& labelTemplate, const QDateTime& now, int copy);

// The template follows what the user types: an edited text that differs from
// the last expansion becomes the template.
// The template itself is the window's option field; this keeps the link.
class DiscLabel {
public:
    explicit DiscLabel(QString& templateText) : template_(templateText) {}
    const QString& lastExpansion() const { return lastExpansion_; }
    // Expands the template and remembers the result.
    QString expand(const QDateTime& now, int copy);
    // The edit's text changed; returns whether the template was replaced.
    bool textEdited(const QString& text);

private:
    QString& template_;
    QString lastExpansion_;
};

} // namespace pyrovane::compilation
