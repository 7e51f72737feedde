// The main window's texts: one lookup per entry of the tool's caption
// table, in the table's order, each sent to all of its receivers.

#include "audio/frm_main.h"

#include "compilation/burn/burn_texts.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace pyrovane::audio {

// Fetches the window's captions through burnText and hands them to buttons, menus, labels and the
// list's columns, while words needed later for composed messages are kept in str_ members. A
// caption with several receivers is held in s between its lookup and its last use, so the lines
// that share it must stay together. The controls and actions must exist beforehand: they are
// dereferenced unchecked, and the QAction members have no initial value. Running it again
// overwrites the captions in place.
void Tfrm_Main::TranslateMain()
{
    // Section, key and English text go to burnText unchanged. The section matters as much as the
    // key: "Burn" under Menus and "Burn" under v2.3.0 are two separate entries with different
    // texts.
    const auto t = [](const char* section, const char* key, const char* text) {
        return compilation::burnText(section, key, text);
    };
    QString s;
    chk_ShutDown->setText(t("v8.9", "Shutdown", "Shutdown when done"));
    str_Disc = t("Menus", "Disc", "Disc");
    s = t("Buttons", "Up", "Move up");
    MoveUp2->setText(s);
    // The key name is added here, outside the lookup, so "Move up" gives the menus "Move up" and
    // the tooltip "Move up (Ctrl+Up)". It is display text only: a changed shortcut needs this
    // literal changed too.
    btn_Up->setToolTip(s + QStringLiteral(" (Ctrl+Up)"));
    TrackUp1->setText(s);
    s = t("Buttons", "Down", "Move down");
    MoveDown2->setText(s);
    btn_Down->setToolTip(s + QStringLiteral(" (Ctrl+Down)"));
    TrackDown1->setText(s);
    s = t("v3.0", "AddTracks", "Add tracks");
    // Only the menu actions get the dots; the button's tooltip takes the bare text with its key.
    AddTracks1->setText(s + QStringLiteral("..."));
    btn_Add->setToolTip(s + QStringLiteral(" (Ctrl+D)"));
    AddTracks2->setText(s + QStringLiteral("..."));
    s = t("Menus", "Paste", "Paste");
    Paste2->setText(s);
    btn_Paste->setToolTip(s + QStringLiteral(" (Ctrl+V)"));
    Paste1->setText(s);
    s = t("Menus", "SelectAll", "Select all");
    SelectAll2->setText(s);
    SelectAll1->setText(s);
    s = t("Buttons", "Remove", "Remove");
    Remove2->setText(s);
    btn_Remove->setToolTip(s + QStringLiteral(" (Del)"));
    Remove1->setText(s);
    s = t("v2.1.2", "Properties2", "Properties");
    Properties2->setText(s);
    Properties1->setText(s);
    // Storing a str_ member repaints nothing. Text already composed from the old words stays until
    // the code that builds it runs again, and UpdateDiscUsage is not called from here.
    str_MinFree = t("v4.0", "FreeTime", "Free time on disc:");
    str_Min = t("Messages", "Minutes", "min");
    lbl_Note->setText(t("v3.0", "ClickTracks", "Click here to add tracks"));
    tracks->setColumnTitles({t("Captions", "AudioColumn1", "Title"), t("Captions", "AudioColumn2", "Track"),
                             t("Captions", "AudioColumn3", "Length"), t("Captions", "AudioColumn4", "Source")});
    str_Selected = t("Strings", "Selected", "Selected:");
    str_Track = t("Strings", "Track", "track");
    str_Tracks = t("Strings", "Tracks", "Tracks:");
    str_Tracks2 = t("v8.0", "Tracks2", "tracks");
    str_KBS = t("Strings", "KBS", "KB/s");
    str_Processing = t("Strings", "Processing", "Processing");
    str_TotalTime = t("Strings", "TotalTime", "Total time:");
    btn_Cancel->setText(t("Buttons", "Cancel", "Cancel"));
    // Here the key is part of the looked-up text, so nothing is appended; the button's face and
    // the menu entry take the shorter text that follows.
    btn_Burn->setToolTip(t("Menus", "Burn", "Burn (Ctrl+B)"));
    s = t("v2.3.0", "Burn", "Burn");
    btn_Burn->setText(s);
    Burn1->setText(s);
    s = t("v2.3.3", "Options", "Options");
    btn_options->setToolTip(s + QStringLiteral(" (F10)"));
    Options1->setText(s);
    s = t("v2.3.0", "Surveon", "Disc information");
    btn_Info->setToolTip(s + QStringLiteral(" (F5)"));
    Surveon1->setText(s);
    s = t("v3.0", "Erase", "Erase disc");
    btn_Erase->setToolTip(s + QStringLiteral(" (Ctrl+Del)"));
    Blankara1->setText(s);
    ReturntoWelcomeScreen1->setText(t("Menus", "WelcomeScreen", "Return to Welcome Screen"));
    Exit1->setText(t("Menus", "Exit", "Exit"));
    str_Cancelling = t("Strings", "Cancelling", "Cancelling");
    lbl_DiscProgress->setText(t("Captions", "DiscProgress", "Disc progress:"));
    str_Closing = t("Messages", "ClosingTrack", "Closing track");
    str_Written = t("Strings", "Written", "MB written");
    str_BurnStart = t("Strings", "BurnStart", "Burn process started");
    str_TestStart = t("Strings", "TestStart", "Simulate process started");
    str_OF = t("Strings", "Of", "of");
    lbl_TimeElapsed->setText(t("Strings", "Elapsed", "Time elapsed:"));
    lbl_TimeRemaining->setText(t("v3.0", "Remaining", "Time remaining:"));
    // This entry comes without its colon, unlike the two above, so "Buffer" becomes "Buffer:".
    lbl_Buffer->setText(t("v3.0", "Buffer", "Buffer") + QLatin1Char(':'));
    btn_Advance->setText(t("v2.2", "Advance", "Advance"));
    Compilation1->setTitle(t("Menus", "Compilation", "Compilation"));
    Open1->setText(t("v3.0", "OpenPlayList", "Open playlist..."));
    Save1->setText(t("v3.0", "SavePlayList", "Save playlist..."));
    New1->setText(t("Menus", "NewCompilation", "New compilation"));
    Copytracklisttoclipboard1->setText(t("v6.4", "CopyList", "Copy track list to clipboard"));
    Refresh1->setText(t("Captions3", "Refresh", "Refresh"));
    EjectDisc1->setText(t("Menus", "Eject", "Eject disc"));
    Recorder1->setTitle(t("Menus", "Recorder", "Recorder"));
    Play1->setText(t("v3.0", "Play", "Play"));
    Stop1->setText(t("v3.0", "Stop", "Stop"));
    Edit1->setTitle(t("v3.0", "Edit", "Edit"));
    s = t("Menus", "Help", "Help");
    Help1->setTitle(s);
    Help2->setText(s);
    About1->setText(t("Welcome Hints", "About", "About"));

    // Texts without a lookup. The pop-up's Play and Stop show the Edit
    // menu's captions: the table gives them none of their own.
    for (QToolButton* b : {btn_options, btn_Add, btn_Paste, btn_Remove, btn_Up, btn_Down})
        b->setText(QString());
    btn_Edit->setToolTip(QStringLiteral("CD-Text (F2)"));
    str_Max = QStringLiteral("max.");
    // Must come after Play1 and Stop1 have their texts; copied earlier, the pop-up would show the
    // previous captions.
    Play2->setText(Play1->text());
    Stop2->setText(Stop1->text());
}

} // namespace pyrovane::audio
