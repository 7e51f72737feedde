#include "shell/toolbar_buttons.h"

#include "shell/tool_icons.h"

#include <QFrame>
#include <QToolButton>

namespace pyrovane::shell {

QToolButton* toolbarButton(QWidget* parent, const char* name, const char* themeIcon, const char* ownIcon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(36, 36);
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setIcon(toolIcon(QLatin1String(themeIcon), QLatin1String(ownIcon)));
    return b;
}

QFrame* toolbarSeparator(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedSize(1, 28);
    line->setStyleSheet(QStringLiteral("background-color: #E5E5E5;"));
    return line;
}

} // namespace pyrovane::shell
