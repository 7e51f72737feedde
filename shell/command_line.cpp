/*
 * Interprets start-up input: the argument list, the drive it names and the source path. The two
 * parse functions fill a CommandLine by position, with missing arguments read as empty.
 * driveArgumentMatches() compares a drive argument with texts in the form driveItemText() builds,
 * and classifyStartPath() sorts a path into kinds, of which the "*" kind suits expandAllEntries().
 */
#include "shell/command_line.h"

#include <QDir>
#include <QFileInfo>

namespace pyrovane::shell {

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    const auto arg = [&](int i) { return i < arguments.size() ? arguments[i] : QString(); };
    if (arg(0).isEmpty())
        return line;
    line.CompilationType = arg(0).toUpper();
    // The path keeps its letter case, since file systems on Linux usually tell it apart;
    // "/data/x/" becomes "/data/x".
    line.ParamPath = withoutTrailingDelimiter(arg(1));
    line.ParamDrive = arg(2).toUpper();
    line.ParamBurn = arg(3).toUpper();
    line.ParamName = arg(4);
    line.ParamExit = arg(5).toUpper();
    return line;
}

CommandLine CommandLine::parseFileFirst(const QStringList& arguments)
{
    CommandLine line;
    const auto arg = [&](int i) { return i < arguments.size() ? arguments[i] : QString(); };
    // Unlike in parse(), a trailing "/" stays and CompilationType keeps its default.
    line.ParamPath = arg(0);
    if (line.ParamPath.isEmpty())
        return line;
    line.ParamDrive = arg(1).toUpper();
    line.ParamBurn = arg(2).toUpper();
    line.ParamExit = arg(3).toUpper();
    return line;
}

QString withoutTrailingDelimiter(const QString& path)
{
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        return path.left(path.size() - 1);
    return path;
}

QString driveItemText(const QString& name, const QString& vendor, const QString& product)
{
    return name + QStringLiteral(": ") + vendor + QLatin1Char(' ') + product;
}

QString driveNameOfItem(const QString& itemText)
{
    // The first ": " counts, so one inside the vendor or product text does no harm: "sr0: AB: C"
    // gives "sr0".
    const qsizetype colon = itemText.indexOf(QStringLiteral(": "));
    return colon < 0 ? itemText : itemText.left(colon);
}

namespace {

QString bareDriveName(QString name)
{
    if (name.startsWith(QStringLiteral("/dev/"), Qt::CaseInsensitive))
        name.remove(0, 5);
    return name;
}

} // namespace

bool driveArgumentMatches(const QString& itemText, const QString& argument)
{
    const QString wanted = bareDriveName(argument);
    // A bare "/dev/" ends up empty here and matches no item.
    if (wanted.isEmpty())
        return false;
    return bareDriveName(driveNameOfItem(itemText)).compare(wanted, Qt::CaseInsensitive) == 0;
}

StartPathKind classifyStartPath(const QString& path)
{
    if (path.endsWith(QLatin1Char('*')))
        return StartPathKind::AllEntriesOfFolder;
    const QFileInfo info(path);
    if (info.fileName() == QStringLiteral("templist.tmp"))
        return StartPathKind::HandOverList;
    // Tested before the extension, so a folder named "x.pvfl" is a Folder, not a Compilation.
    if (info.isDir())
        return StartPathKind::Folder;
    if (path.toUpper().endsWith(QStringLiteral(".PVFL")))
        return StartPathKind::Compilation;
    return StartPathKind::File;
}

QStringList expandAllEntries(const QString& starPath)
{
    const qsizetype slash = starPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = starPath.left(slash + 1);
    QStringList result;
    // Without a "/" the path names no folder: nothing is added (the current
    // folder is not taken for one).
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return result;
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names)
        result << folder + name;
    return result;
}

} // namespace pyrovane::shell
