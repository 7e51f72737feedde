/*
 * Reads "major.minor" texts into number pairs and compares them, so that anything malformed never
 * counts as an update.
 */
#include "launcher/update_version.h"

#include <QRegularExpression>

namespace pyrovane::launcher {

std::optional<std::pair<int, int>> parseVersion(const QString& text)
{
    // Nine digits at most keep each part below 999999999 + 1, which fits an int, so toInt cannot
    // overflow.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,9})\\.([0-9]{1,9})")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return std::pair<int, int>(match.captured(1).toInt(), match.captured(2).toInt());
}

bool isNewerVersion(const QString& body, const QString& current)
{
    const auto offered = parseVersion(body);
    const auto own = parseVersion(current);
    if (!offered || !own)
        return false;
    // The minor number counts only when the majors are equal: 20.0 beats 19.4.
    return offered->first > own->first || (offered->first == own->first && offered->second > own->second);
}

} // namespace pyrovane::launcher
