#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace pyrovane::shell {

// The header comment of a style sheet: "name:", "dark:", "window:", "text:",
// "button:", "buttontext:" lines, and the glass-button colours "hot:" (face),
// "frame:" and "pressed:", each of which is the "button:" colour when absent.
struct ThemeInfo {
    QString name;
    bool dark = false;
    QColor window;
    QColor text;
    QColor button;
    QColor buttonText;
    QColor hot;
    QColor frame;
    QColor pressed;
    bool systemLook = false; // no style sheet: the desktop's own look
};

ThemeInfo parseThemeHeader(const QString& styleSheet);

// themes/<name>.qss of the program folder, only when name is a bare file name
// (no folder part, no leading dot) and that file exists.
std::optional<QString> themeFilePath(const QString& programFolder, const QString& name);

// Applies a look to the whole application: an empty name gives the desktop's
// own look (no style sheet, systemLook set); otherwise themes/<name>.qss of
// the program folder when themeFilePath accepts the name and the file reads.
// Nothing changes (nullopt) for a refused or unreadable theme.
std::optional<ThemeInfo> ApplyTheme(const QString& programFolder, const QString& name);

} // namespace pyrovane::shell
