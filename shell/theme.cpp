/*
 * Gives the whole application a look from a style sheet file and reads the colours which that file
 * names in its first comment. ApplyTheme has themeFilePath check the name, loads the sheet, sets
 * it on the application and returns the parsed header. Each refusal comes before the sheet is set,
 * so the current look then stays.
 */
#include "shell/theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pyrovane::shell {

ThemeInfo parseThemeHeader(const QString& styleSheet)
{
    ThemeInfo info;
    const qsizetype start = styleSheet.indexOf(QStringLiteral("/*"));
    const qsizetype end = styleSheet.indexOf(QStringLiteral("*/"));
    // Without a comment, or with a closing mark ahead of the first opening one, the caller gets
    // the defaults: no name, not dark, invalid colours.
    if (start < 0 || end < start)
        return info;
    const QStringList lines = styleSheet.mid(start + 2, end - start - 2).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        // The first colon splits the line, so "Window: #202020" gives the key "window" and the
        // value "#202020".
        const qsizetype colon = raw.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = raw.left(colon).trimmed().toLower();
        const QString value = raw.mid(colon + 1).trimmed();
        if (key == QStringLiteral("name"))
            info.name = value;
        else if (key == QStringLiteral("dark"))
            info.dark = value == QStringLiteral("1");
        else if (key == QStringLiteral("window"))
            info.window = QColor(value);
        else if (key == QStringLiteral("text"))
            info.text = QColor(value);
        else if (key == QStringLiteral("button"))
            info.button = QColor(value);
        else if (key == QStringLiteral("buttontext"))
            info.buttonText = QColor(value);
        else if (key == QStringLiteral("hot"))
            info.hot = QColor(value);
        else if (key == QStringLiteral("frame"))
            info.frame = QColor(value);
        else if (key == QStringLiteral("pressed"))
            info.pressed = QColor(value);
    }
    // Done after the loop so that the "button:" line may stand anywhere in the header; a colour
    // that cannot be parsed falls back as well.
    for (QColor* c : {&info.hot, &info.frame, &info.pressed})
        if (!c->isValid())
            *c = info.button;
    return info;
}

std::optional<QString> themeFilePath(const QString& programFolder, const QString& name)
{
    // The first character may not be a separator, a dot or NUL, and no later one a separator or
    // NUL: "night.v2" passes, "../night" and "a/b" do not.
    static const QRegularExpression bare(QStringLiteral("^[^/\\\\.\\x00][^/\\\\\\x00]*$"));
    if (name.isEmpty() || !bare.match(name).hasMatch())
        return std::nullopt;
    const QString path = QDir(programFolder).filePath(QStringLiteral("themes/") + name + QStringLiteral(".qss"));
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return path;
}

std::optional<ThemeInfo> ApplyTheme(const QString& programFolder, const QString& name)
{
    if (name.isEmpty()) {
        qApp->setStyleSheet(QString());
        ThemeInfo system;
        system.systemLook = true;
        return system;
    }
    if (programFolder.isEmpty())
        return std::nullopt;
    const auto path = themeFilePath(programFolder, name);
    if (!path)
        return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString sheet = QString::fromUtf8(file.readAll());
    qApp->setStyleSheet(sheet);
    return parseThemeHeader(sheet);
}

} // namespace pyrovane::shell
