#include "shell/tool_icons.h"

#include <QFile>

// The icons are a resource of a static library: its registration must be
// asked for by name, once.
static void registerOwnIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(pyrovane_icons);
        return true;
    }();
    (void)done;
}

namespace pyrovane::shell {

QIcon ownIcon(const QString& file, const QString& set)
{
    registerOwnIcons();
    const QString path = QStringLiteral(":/icons/") + set + QLatin1Char('/') + file;
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

QIcon toolIcon(const QString& themeName, const QString& file)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return ownIcon(file);
}

} // namespace pyrovane::shell
