/*
 * Builds a tool window's toolbar from plain Qt widgets. The panel comes first, buttons and the
 * recorder box are then made on it, and the layout step comes last because it takes the finished
 * items. The burn button and the two combo boxes are not created here: they belong to the main
 * window and are moved under new parents.
 */
#include "shell/toolbar_buttons.h"

#include "shell/tool_icons.h"
#include "shell/tool_main_window.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

namespace pyrovane::shell {

QToolButton* toolbarButton(QWidget* parent, const char* name, const char* themeIcon, const char* ownIcon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(36, 36);
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    setToolbarIcon(b, QLatin1String(themeIcon), QLatin1String(ownIcon));
    return b;
}

QFrame* toolbarSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 28);
    line->setStyleSheet(QStringLiteral("background-color: #E5E5E5;"));
    return line;
}

QWidget* toolbarPanel(QWidget* parent)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("pnl_Toolbar"));
    bar->setFixedHeight(40);
    return bar;
}

QWidget* recorderBox(ToolMainWindow& w, QWidget* toolbar)
{
    auto* box = new QWidget(toolbar);
    // 208 and 60 for the lists plus 4 on both sides make 276, which leaves 14 for the gap between
    // them.
    box->setFixedWidth(290);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(4, 0, 4, 0);
    w.cb_Drive->setParent(box);
    w.cb_Drive->setFixedWidth(208);
    w.cb_WriteSpeed->setParent(box);
    w.cb_WriteSpeed->setFixedWidth(60);
    layout->addWidget(w.cb_Drive);
    layout->addWidget(w.cb_WriteSpeed);
    return box;
}

void layOutToolbar(ToolMainWindow& w, QWidget* toolbar, const std::vector<QWidget*>& items)
{
    auto* layout = new QHBoxLayout(toolbar);
    // 2 above and 2 below leave 36 of the panel's 40 pixels, the height of the buttons.
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    w.btn_Burn->setParent(toolbar);
    setToolbarIcon(w.btn_Burn, QStringLiteral("media-optical-burn"), QStringLiteral("burn.svg"));
    w.btn_Burn->setIconSize(QSize(24, 24));
    w.btn_Burn->setFixedHeight(36);
    layout->addWidget(w.btn_Burn);
    for (QWidget* item : items)
        layout->addWidget(item != nullptr ? item : toolbarSeparator(toolbar));
    // Takes the spare width, so the items stay packed together at the start.
    layout->addStretch();
}

} // namespace pyrovane::shell
