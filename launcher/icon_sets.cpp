/*
 * Finds the pictures of commands and categories as SVG files under the program folder or in the
 * desktop theme, with a fallback to the default drawing for tiles.
 */
#include "launcher/icon_sets.h"

#include <QDir>
#include <QFileInfo>

namespace pyrovane::launcher {

namespace {

QIcon fileIcon(const QString& programFolder, const QString& relative)
{
    // An empty folder would make the path relative to the current directory.
    if (programFolder.isEmpty())
        return {};
    const QString path = QDir(programFolder).filePath(relative);
    return QFileInfo(path).isFile() ? QIcon(path) : QIcon();
}

} // namespace

QIcon tileIcon(int set, const LauncherCommand& command, const QString& programFolder)
{
    const QString index = QString::number(command.imageIndex) + QStringLiteral(".svg");
    const QIcon ours = fileIcon(programFolder, QStringLiteral("icons/default/") + index);
    switch (set) {
    case 1:
        return QIcon::hasThemeIcon(QLatin1String(command.themeIcon))
            ? QIcon::fromTheme(QLatin1String(command.themeIcon)) : ours;
    case 2: {
        // fileIcon returns a null icon for a missing file, which is what selects the default
        // drawing here.
        const QIcon flat = fileIcon(programFolder, QStringLiteral("icons/flat/") + index);
        return flat.isNull() ? ours : flat;
    }
    default:
        return ours;
    }
}

QIcon categoryIcon(int category, const QString& programFolder)
{
    return fileIcon(programFolder, QStringLiteral("icons/categories/%1.svg").arg(category));
}

} // namespace pyrovane::launcher
