#pragma once

// The main-window base of the disc verifier, the details tool and the erase
// tool. They keep the shell's start-up road (scan, failure report, the first
// drive selected and its drive change run), help and the return to the
// launcher, and differ from the compilation tools in their settings: none
// of them writes a [Pyrovane] key, and none reads the remembered Device
// (the drive lists of the tools differ, so its index means nothing here).

#include "shell/tool_main_window.h"

#include <QKeySequence>

#include <functional>

class QAction;

namespace pyrovane::utilities {

// A text of the language file by section, key and English default.
QString tr3(const char* section, const char* key, const char* def);

class UtilityWindow : public shell::ToolMainWindow {
    Q_OBJECT
public:
    // burningDevicesOnly false lists the drives that only read too.
    explicit UtilityWindow(bool burningDevicesOnly, QWidget* parent = nullptr);

    // These programs read no command line.
    void ReadCommandLine(const QStringList& arguments) override { (void)arguments; }

    // Reads [Pyrovane] Theme alone and applies it; the tools with window
    // keys of their own add them.
    void LoadWindowSettings() override;
    // Writes nothing.
    void SaveSettings() override {}
    // The shell's options, then the box about a settings file that cannot
    // be read, if one was found: before the drive scan, once the command
    // line is known.
    void LoadOptions() override;
    // These windows show no log, so the notice is a warning box (on stderr
    // in an unattended run), not a log line nobody sees.
    void settingsUnreadable(const QString& text) override;

    // The engine's device number of the selected drive.
    int selectedDevice() const;
    // Ctrl+E: unlocks and ejects the selected drive.
    void btn_EjectClick();
    // The first steps of every drive change: the selected drive becomes the
    // engine's device and its medium is read (the disc-reading wait). False
    // when no drive is selected.
    bool selectAndReadDrive();

protected:
    // A shortcut of the window's action list (the windows have no menu).
    QAction* addShortcut(const QKeySequence& keys, const QString& name, std::function<void()> run);
    // F1 help and Alt+Backspace back to the launcher.
    void addCommonShortcuts();

private:
    void showSettingsNotice();

    QString settingsNotice_; // found before the window was shown
};

} // namespace pyrovane::utilities
