#include "shell/menu_actions.h"

#include <QAction>
#include <QMenu>

namespace pyrovane::shell {

QAction* menuAction(QMenu* menu, const char* name, const QKeySequence& key, std::function<void()> handler)
{
    auto* a = menu->addAction(QString());
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    QObject::connect(a, &QAction::triggered, menu, [handler = std::move(handler)] { handler(); });
    return a;
}

QAction* popupAction(QMenu* popup, const char* name, const QKeySequence& key, std::function<void()> handler)
{
    QAction* a = menuAction(popup, name, key, std::move(handler));
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

} // namespace pyrovane::shell
