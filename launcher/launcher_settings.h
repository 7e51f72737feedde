#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace pyrovane::shell {
class IniDocument;
}

namespace pyrovane::launcher {

// The keys of [Pyrovane] the launcher owns. The shared ones (Confirm, Sleep,
// Optimal, SaveLog, Theme, Icons) are read by every tool at its start.
struct LauncherSettings {
    bool AutoUpdate = true;
    bool AutoClose = false;
    bool Confirm = false;
    bool Sleep = true;
    bool Optimal = false;
    bool SaveLog = true;
    int Height = 0;   // client size
    int Width = 0;
    int UI19 = 2;     // 0 Buttons, 1 Categories, 2 Icons; other values as read
    std::optional<int> Category; // written only when a category panel is shown
    QString Theme;    // base name of the theme file; empty: the desktop's look
    int Icons = 0;    // 0 Default, 1 Classic, 2 Flat; other values as read
};

// Reads the keys; a missing value, or one that does not read as its type,
// gives its default (Width and Height default to the design size).
LauncherSettings readLauncherSettings(const shell::IniDocument& ini, QSize designSize);
// Writes the keys in the launcher's order; nothing else of the file changes.
void writeLauncherSettings(shell::IniDocument& ini, const LauncherSettings& settings);

inline const QString kDefaultUpdateAddress = QStringLiteral("https://www.pyrovane.org/update.ver");
// [Pyrovane] UpdateAddress when it is a safe https address, else the default.
QString updateAddress(const shell::IniDocument& ini);

} // namespace pyrovane::launcher
