/*
 * Picks toolbar images from the desktop theme or from the embedded drawings. Each button carries
 * its icon pair as dynamic properties, written by setToolbarIcon, so applyIconSet can later walk a
 * widget tree and swap the images without a separate list of buttons.
 */
#include "shell/tool_icons.h"

#include <QAbstractButton>
#include <QFile>
#include <QVariant>
#include <QWidget>

// The icons are a resource of a static library: its registration must be
// asked for by name, once.
static void registerOwnIcons()
{
    static const bool done = [] {
        // Qt does not allow this macro inside a namespace, so the function stands outside
        // pyrovane::shell.
        Q_INIT_RESOURCE(pyrovane_icons);
        return true;
    }();
    (void)done;
}

namespace pyrovane::shell {

namespace {

// Dynamic properties that hold a toolbar button's icon pair.
constexpr const char* kThemeName = "pyrovaneIconTheme";
constexpr const char* kOwnFile = "pyrovaneIconFile";

constexpr int kClassicSet = 1;
constexpr int kModernSet = 2;

} // namespace

QIcon ownIcon(const QString& file, const QString& set)
{
    registerOwnIcons();
    const QString path = QStringLiteral(":/icons/") + set + QLatin1Char('/') + file;
    // A missing drawing becomes a null icon, which iconOfSet tests for before it falls back to the
    // default one.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon toolIcon(const QString& themeName, const QString& file)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return ownIcon(file);
}

QIcon iconOfSet(int set, const QString& themeName, const QString& file)
{
    if (set == kClassicSet)
        return toolIcon(themeName, file);
    if (set == kModernSet) {
        const QIcon flat = ownIcon(file, QStringLiteral("flat"));
        if (!flat.isNull())
            return flat;
    }
    return ownIcon(file);
}

int toolbarIconEdge(int set, double dotsPerInch)
{
    // Exactly 150 still gives 24; at 192 the classic set gets 32 and the others 48.
    if (dotsPerInch <= 150)
        return 24;
    return set == kClassicSet ? 32 : 48;
}

void setToolbarIcon(QAbstractButton* button, const QString& themeName, const QString& file)
{
    button->setProperty(kThemeName, themeName);
    button->setProperty(kOwnFile, file);
    button->setIcon(ownIcon(file));
}

void applyIconSet(QWidget* root, int set, int edge)
{
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        const QVariant file = b->property(kOwnFile);
        // An unset property reads as an invalid value, which marks a button that setToolbarIcon
        // never prepared.
        if (!file.isValid())
            continue;
        b->setIcon(iconOfSet(set, b->property(kThemeName).toString(), file.toString()));
        b->setIconSize(QSize(edge, edge));
    }
}

} // namespace pyrovane::shell
