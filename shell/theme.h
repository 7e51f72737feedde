#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace pyrovane::shell {

// The header comment of a style sheet: "name:", "dark:", "window:", "text:",
// "button:" and "buttontext:" lines.
struct ThemeInfo {
    QString name;
    bool dark = false;
    QColor window;
    QColor text;
    QColor button;
    QColor buttonText;
};

ThemeInfo parseThemeHeader(const QString& styleSheet);

// themes/<name>.qss of the program folder, only when name is a bare file name
// (no folder part, no leading dot) and that file exists.
std::optional<QString> themeFilePath(const QString& programFolder, const QString& name);

} // namespace pyrovane::shell
