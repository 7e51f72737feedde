#pragma once

// The parts of a tool's toolbar: its square icon buttons and the thin lines
// between their groups.

class QFrame;
class QToolButton;
class QWidget;

namespace pyrovane::shell {

// A 36-pixel flat button with a 24-pixel icon: the theme's `themeIcon`, or
// the suite's own `ownIcon` file (toolIcon).
QToolButton* toolbarButton(QWidget* parent, const char* name, const char* themeIcon, const char* ownIcon);

QFrame* toolbarSeparator(QWidget* parent);

} // namespace pyrovane::shell
