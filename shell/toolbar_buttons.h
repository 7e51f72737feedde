#pragma once

// A tool's toolbar: the main action button of the kit first, then the
// tool's square icon buttons in groups with thin lines between them, the
// recorder and speed lists among them.

#include <vector>

class QFrame;
class QToolButton;
class QWidget;

namespace pyrovane::shell {

class ToolMainWindow;

// The toolbar panel (pnl_Toolbar, 40 pixels high) on `parent`; the tool
// makes its buttons on it, then lays it out.
QWidget* toolbarPanel(QWidget* parent);

// The kit's recorder list (208 wide) and speed list (60 wide) side by side.
QWidget* recorderBox(ToolMainWindow& window, QWidget* toolbar);

// Places the kit's btn_Burn first, then `items` in order: a null item is a
// separator.
void layOutToolbar(ToolMainWindow& window, QWidget* toolbar, const std::vector<QWidget*>& items);

// A 36-pixel flat button with a 24-pixel icon that remembers its icon pair
// (setToolbarIcon): the window's icon set later picks the image.
QToolButton* toolbarButton(QWidget* parent, const char* name, const char* themeIcon, const char* ownIcon);

QFrame* toolbarSeparator(QWidget* parent);

} // namespace pyrovane::shell
