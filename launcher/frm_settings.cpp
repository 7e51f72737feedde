/*
 * Edits the launcher's options in a modal-style form and manages the suite's file manager entries.
 * The constructor fills the check boxes from the main window's fields and, for the context menu
 * box, from what is registered in the user's data folder. Nothing is written back until OK: its
 * handler first registers or removes the entries if that box changed, then copies the other boxes
 * into the main window. Cancel only rejects the dialog, so both the fields and the entries stay as
 * they were.
 */
#include "launcher/frm_settings.h"

#include "launcher/frm_main.h"
#include "platform/file_manager_actions.h"
#include "shell/dialog_buttons.h"
#include "shell/translation.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace pyrovane::launcher {

// The check, the registration and the removal all take this one list, so they agree on which
// entries belong to the launcher. It is built on the first call and the returned reference stays
// valid afterwards.
const std::vector<platform::FileManagerAction>& launcherActions()
{
    static const std::vector<platform::FileManagerAction> actions{
        {QStringLiteral("filbrook"), {QStringLiteral("DATA")}, QStringLiteral("Burn with Filbrook"), {}},
        {QStringLiteral("scorvale"), {}, QStringLiteral("Burn image with Scorvale"),
         {QStringLiteral("application/x-cd-image"), QStringLiteral("application/x-cue")}},
        {QStringLiteral("extrova"), {}, QStringLiteral("Open image with Extrova"),
         {QStringLiteral("application/x-cd-image")}},
    };
    return actions;
}

// The main window is both the Qt parent and the object behind main_, so it has to exist for as
// long as the dialog is used.
Tfrm_Settings::Tfrm_Settings(Tfrm_Main& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("frm_Settings"));
    setWindowTitle(shell::Translate(QStringLiteral("v3.0"), QStringLiteral("Settings"), QStringLiteral("Settings")));
    setFixedSize(454, 295);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* boxes = new QWidget(this);
    const auto box = [boxes](const char* name, const char* section, const char* key, const char* english, int row) {
        auto* b = new QCheckBox(shell::Translate(QLatin1String(section), QLatin1String(key), QString::fromUtf8(english)), boxes);
        b->setObjectName(QLatin1String(name));
        // Rows are 24 pixels apart and 20 high, leaving a gap of 4: row 0 starts at y 24, row 5 at
        // 24 + 24 * 5 = 144 and ends at 164.
        b->move(24, 24 + 24 * row);
        b->resize(406, 20);
        return b;
    };
    Asktosave1 = box("Asktosave1", "v9.5", "Confirm", "Ask to save compilation before exit", 0);
    Closemainwindow1 = box("Closemainwindow1", "Settings", "CloseWindow", "Close main window after project is launched", 1);
    Prevent1 = box("Prevent1", "v10.5", "Sleep", "Prevent entering sleep mode", 2);
    Useoptimalburnspeed1 = box("Useoptimalburnspeed1", "v17.7", "OptimalSpeed", "Use optimal burn speed", 3);
    Savelog1 = box("Savelog1", "v15.1", "SaveLog", "Save log file", 4);
    Shell1 = box("Shell1", "v11.1", "Shell", "Add Pyrovane to context menu", 5);
    // The boxes are placed by hand and give the layout no size, so the stretch of 1 hands this
    // area the height left above the line and the buttons.
    outer->addWidget(boxes, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* bottom = new QWidget(this);
    const shell::OkCancelRow row = shell::makeOkCancelRow(this);
    btn_OK = row.ok;
    btn_Cancel = row.cancel;
    bottom->setLayout(row.layout);
    outer->addWidget(bottom);
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_Settings::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The state is read from the data folder every time the dialog opens.
    ShellWasRegistered = platform::fileManagerActionsRegistered(platform::userDataHome(), launcherActions());
    Shell1->setChecked(ShellWasRegistered);
    Asktosave1->setChecked(main_.b_AskSave);
    Closemainwindow1->setChecked(main_.b_CloseWindow);
    Prevent1->setChecked(main_.b_PreventSleep);
    Useoptimalburnspeed1->setChecked(main_.b_OptimalSpeed);
    Savelog1->setChecked(main_.b_SaveLog);
}

// Returns true when the change worked; otherwise shows the reported error in a warning that blocks
// until dismissed, and returns false.
bool Tfrm_Settings::RegisterShellExtension(bool enable)
{
    const platform::ActionRegistration result = enable
        ? platform::registerFileManagerActions(main_.programFolder(), platform::userDataHome(), launcherActions())
        : platform::unregisterFileManagerActions(platform::userDataHome(), launcherActions());
    if (result.ok)
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                    shell::Translate(QStringLiteral("Messages"), QStringLiteral("ShellFailed"),
                                     QStringLiteral("The context menu entries could not be changed:"))
                        + QLatin1Char('\n') + result.error,
                    QMessageBox::Ok, this);
    box.exec();
    return false;
}

void Tfrm_Settings::btn_OKClick()
{
    // Comparing with the state found at opening means OK with an untouched box leaves the
    // registered entries alone. A failed change shows its warning, then the other five options are
    // still stored and the dialog closes.
    if (Shell1->isChecked() != ShellWasRegistered)
        RegisterShellExtension(Shell1->isChecked());
    main_.b_AskSave = Asktosave1->isChecked();
    main_.b_CloseWindow = Closemainwindow1->isChecked();
    main_.b_PreventSleep = Prevent1->isChecked();
    main_.b_OptimalSpeed = Useoptimalburnspeed1->isChecked();
    main_.b_SaveLog = Savelog1->isChecked();
    accept();
}

} // namespace pyrovane::launcher
