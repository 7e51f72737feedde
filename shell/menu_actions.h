#pragma once

// Menu items of the tools' main windows: named (tests and the caption
// tables find them by name), with their key, running their handler.

#include <QKeySequence>

#include <functional>

class QAction;
class QMenu;

namespace pyrovane::shell {

class ToolMainWindow;

QAction* menuAction(QMenu* menu, const char* name, const QKeySequence& key, std::function<void()> handler);

// An item of a list's pop-up menu: its key is only shown, the main menu's
// item of the same command takes the key press.
QAction* popupAction(QMenu* popup, const char* name, const QKeySequence& key, std::function<void()> handler);

// The compilation tools' first menu: Burn, New, Open and Save with the
// tool's handlers, then Options, Return to Welcome Screen and Exit of the
// window. Captions are the tool's to set.
struct CompilationMenu {
    QMenu* Compilation1 = nullptr;
    QAction *Burn1 = nullptr, *New1 = nullptr, *Open1 = nullptr, *Save1 = nullptr, *Options1 = nullptr,
            *ReturntoWelcomeScreen1 = nullptr, *Exit1 = nullptr;
};
CompilationMenu addCompilationMenu(ToolMainWindow& window, std::function<void()> burn, std::function<void()> newList,
                                   std::function<void()> open, std::function<void()> save);

// The Help menu: the help file (F1) and the about box.
struct HelpMenu {
    QMenu* Help1 = nullptr;
    QAction *Help2 = nullptr, *About1 = nullptr;
};
HelpMenu addHelpMenu(ToolMainWindow& window);

} // namespace pyrovane::shell
