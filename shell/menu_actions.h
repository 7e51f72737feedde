#pragma once

// Menu items of the tools' main windows: named (tests and the caption
// tables find them by name), with their key, running their handler.

#include <QKeySequence>

#include <functional>

class QAction;
class QMenu;

namespace pyrovane::shell {

QAction* menuAction(QMenu* menu, const char* name, const QKeySequence& key, std::function<void()> handler);

// An item of a list's pop-up menu: its key is only shown, the main menu's
// item of the same command takes the key press.
QAction* popupAction(QMenu* popup, const char* name, const QKeySequence& key, std::function<void()> handler);

} // namespace pyrovane::shell
