#pragma once

#include <QDialog>

#include <vector>

class QCheckBox;
class QPushButton;

namespace pyrovane::platform {
struct FileManagerAction;
}

namespace pyrovane::launcher {

class Tfrm_Main;

// The file-manager actions the launcher offers: burn files and folders with
// Filbrook, burn an image with Scorvale, open an image with Extrova.
const std::vector<platform::FileManagerAction>& launcherActions();

// File > Settings: the options every tool shares, AutoClose, and the
// context-menu entries of the file managers. OK copies the boxes into the
// main window's fields (the file is written when the launcher closes or
// starts a tool) and registers or removes the entries when their box changed.
class Tfrm_Settings : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Settings(Tfrm_Main& main);

    QCheckBox* Asktosave1 = nullptr;
    QCheckBox* Closemainwindow1 = nullptr;
    QCheckBox* Prevent1 = nullptr;
    QCheckBox* Useoptimalburnspeed1 = nullptr;
    QCheckBox* Savelog1 = nullptr;
    QCheckBox* Shell1 = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;

    void btn_OKClick();

private:
    // Registers (true) or removes the entries; a failure warns.
    bool RegisterShellExtension(bool enable);

    Tfrm_Main& main_;
    bool ShellWasRegistered = false;
};

} // namespace pyrovane::launcher
