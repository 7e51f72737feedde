#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace pyrovane::launcher {

// The launcher's own version, the one the about box shows.
inline const QString kBuiltInVersion = QStringLiteral("19.4");

// A version text is exactly 1-9 ASCII digits, ".", 1-9 ASCII digits, with
// nothing before, between or after (no sign, blank, line break or "$").
std::optional<std::pair<int, int>> parseVersion(const QString& text);

// Whether body names a version newer than current: a greater major number,
// or the same major and a greater minor (numbers, so 19.10 is newer than
// 19.4 and 19.04 is not). A body that is no version is never newer.
bool isNewerVersion(const QString& body, const QString& current);

} // namespace pyrovane::launcher
