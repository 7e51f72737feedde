// The main window's texts: one lookup per entry of the tool's caption
// table, each sent to all of its receivers.

#include "imagecopy/scorvale/scorvale_main.h"

#include "compilation/burn/burn_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace pyrovane::scorvale {

// Writes through the control and action pointers without testing them, so buildControls and
// buildMenus must have run; FormShowTool calls it after the constructor has done both. It can be
// run again to relabel the window, but the window title and the entries of cb_Disc are set by
// FormShowTool and stay as they were.
void Tfrm_Main::TranslateMain()
{
    // The section is part of the lookup: "Burn" stands in both "Menus" and "v2.3.0" with different
    // texts, so the two are not interchangeable.
    const auto t = [](const char* section, const char* key, const char* text) {
        return compilation::burnText(section, key, text);
    };
    QString s;
    chk_Verify->setText(t("v6.0", "Prooflin", "Verify disc"));
    chk_ShutDown->setText(t("v8.9", "Shutdown", "Shutdown when done"));
    // The key name is appended here and not translated; it has to match the shortcut buildMenus
    // gives Options1. The same goes for F5 and Ctrl+Del below, while the burn hint carries its key
    // inside the text.
    btn_options->setToolTip(t("v2.3.3", "Options", "Options") + QStringLiteral(" (F10)"));
    btn_Burn->setToolTip(t("Menus", "Burn", "Burn (Ctrl+B)"));
    s = t("v2.3.0", "Burn", "Burn");
    btn_Burn->setText(s);
    Burn1->setText(s);
    btn_Cancel->setText(t("Buttons", "Cancel", "Cancel"));
    btn_Browse->setText(t("Buttons", "Browse", "Browse"));
    lbl_Path->setText(t("v3.1.2", "ImagePath", "Disc image path:"));
    s = t("v2.3.0", "Surveon", "Disc information");
    btn_Info->setToolTip(s + QStringLiteral(" (F5)"));
    Surveon1->setText(s);
    ReturntoWelcomeScreen1->setText(t("Menus", "WelcomeScreen", "Return to welcome screen"));
    Exit1->setText(t("Menus", "Exit", "Exit"));
    s = t("v3.0", "Erase", "Erase disc");
    btn_Erase->setToolTip(s + QStringLiteral(" (Ctrl+Del)"));
    Blankara1->setText(s);
    lbl_DiscProgress->setText(t("Captions", "DiscProgress", "Disc progress:"));
    lbl_TimeElapsed->setText(t("Strings", "Elapsed", "Time elapsed:"));
    lbl_TimeRemaining->setText(t("v3.0", "Remaining", "Time remaining:"));
    lbl_Buffer->setText(t("v3.0", "Buffer", "Buffer") + QLatin1Char(':'));
    btn_Advance->setText(t("v2.2", "Advance", "Advance"));
    Options1->setText(t("v2.3.3", "Options", "Options"));
    Compilation1->setTitle(t("v3.0", "File", "File"));
    Refresh1->setText(t("Captions3", "Refresh", "Refresh"));
    EjectDisc1->setText(t("Menus", "Eject", "Eject disc"));
    Recorder1->setTitle(t("Menus", "Recorder", "Recorder"));
    s = t("Menus", "Help", "Help");
    Help1->setTitle(s);
    Help2->setText(s);
    About1->setText(t("Welcome Hints", "About", "About"));
    // From here on the texts go into fields instead of controls. UpdateDiscUsage, for one, reads
    // str_MB for its capacity lines.
    str_Disc = t("Menus", "Disc", "Disc");
    str_Checked = t("Strings2", "Checked", "files checked");
    str_Verify = t("Strings2", "VerifyFile", "Verifying file:");
    str_MB = t("Strings2", "MB", "MB");
    str_Cancelling = t("Strings", "Cancelling", "Cancelling");
    str_Closing = t("Messages", "ClosingTrack", "Closing track");
    str_Written = t("Strings", "Written", "MB written");
    str_BurnStart = t("Strings", "BurnStart", "Burn process started");
    str_OF = t("Strings", "Of", "of");
    str_KBS = t("Strings", "KBS", "KB/s");
    str_TotalTime = t("Strings", "TotalTime", "Total time:");
}

} // namespace pyrovane::scorvale
