/*
 * Builds the named actions of the tools' menus and wires each to its handler. The two add
 * functions append a menu to the window's menu bar and return pointers to what they made, so the
 * order in which they are called is the order on the bar. Menus and actions start without text,
 * which has to be set through those pointers.
 */
#include "shell/menu_actions.h"

#include "shell/tool_main_window.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace pyrovane::shell {

QAction* menuAction(QMenu* menu, const char* name, const QKeySequence& key, std::function<void()> handler)
{
    auto* a = menu->addAction(QString());
    a->setObjectName(QLatin1String(name));
    if (!key.isEmpty())
        a->setShortcut(key);
    // The menu is the connection's context object, so the handler is no longer called once the
    // menu is destroyed. An empty std::function would throw when the item is triggered, so pass a
    // callable one.
    QObject::connect(a, &QAction::triggered, menu, [handler = std::move(handler)] { handler(); });
    return a;
}

QAction* popupAction(QMenu* popup, const char* name, const QKeySequence& key, std::function<void()> handler)
{
    QAction* a = menuAction(popup, name, key, std::move(handler));
    // With the default window-wide context this key and the main menu's equal key would be
    // ambiguous, and Qt would then run neither action.
    a->setShortcutContext(Qt::WidgetShortcut);
    return a;
}

CompilationMenu addCompilationMenu(ToolMainWindow& w, std::function<void()> burn, std::function<void()> newList,
                                   std::function<void()> open, std::function<void()> save)
{
    CompilationMenu m;
    m.Compilation1 = w.menuBar()->addMenu(QString());
    m.Burn1 = menuAction(m.Compilation1, "Burn1", QKeySequence(Qt::CTRL | Qt::Key_B), std::move(burn));
    m.Compilation1->addSeparator();
    m.New1 = menuAction(m.Compilation1, "New1", QKeySequence(Qt::CTRL | Qt::Key_N), std::move(newList));
    m.Open1 = menuAction(m.Compilation1, "Open1", QKeySequence(Qt::CTRL | Qt::Key_O), std::move(open));
    m.Save1 = menuAction(m.Compilation1, "Save1", QKeySequence(Qt::CTRL | Qt::Key_S), std::move(save));
    m.Compilation1->addSeparator();
    // The window is captured by reference here and in the items below, so it must outlive these
    // actions.
    m.Options1 = menuAction(m.Compilation1, "Options1", QKeySequence(Qt::Key_F10), [&w] { w.Options1Click(); });
    m.Compilation1->addSeparator();
    m.ReturntoWelcomeScreen1 = menuAction(m.Compilation1, "ReturntoWelcomeScreen1",
                                          QKeySequence(Qt::ALT | Qt::Key_Backspace),
                                          [&w] { w.ReturntoWelcomeScreen1Click(); });
    // close() goes through the window's close event, which can still refuse.
    m.Exit1 = menuAction(m.Compilation1, "Exit1", QKeySequence(), [&w] { w.close(); });
    return m;
}

HelpMenu addHelpMenu(ToolMainWindow& w)
{
    HelpMenu m;
    m.Help1 = w.menuBar()->addMenu(QString());
    m.Help2 = menuAction(m.Help1, "Help2", QKeySequence(Qt::Key_F1), [&w] { w.Help2Click(); });
    m.Help1->addSeparator();
    m.About1 = menuAction(m.Help1, "About1", QKeySequence(), [&w] { w.About1Click(); });
    return m;
}

} // namespace pyrovane::shell
