/*
 * Writes, finds and deletes the per-user menu files through which file managers start a tool on a
 * chosen file. Registering resolves the tool, builds one Exec value and puts it into two texts of
 * different layout, each saved by writeWhole. The paths come from the same two helpers throughout,
 * so lookup and removal find what registering wrote as long as dataHome and the tool names are
 * unchanged. No state is kept between calls; the files on disk are the record.
 */
#include "platform/file_manager_actions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace pyrovane::platform {

namespace {

QString actionFile(const QString& dataHome, const QString& tool)
{
    return QDir(dataHome).filePath(QStringLiteral("file-manager/actions/pyrovane-%1.desktop").arg(tool));
}

QString serviceMenuFile(const QString& dataHome, const QString& tool)
{
    return QDir(dataHome).filePath(QStringLiteral("kio/servicemenus/pyrovane-%1.desktop").arg(tool));
}

QString typeList(const QStringList& mimeTypes)
{
    // The list ends with a semicolon as well: image/png and image/gif become
    // "image/png;image/gif;".
    if (mimeTypes.isEmpty())
        return QStringLiteral("all/all;");
    return mimeTypes.join(QLatin1Char(';')) + QLatin1Char(';');
}

QByteArray actionText(const FileManagerAction& action, const QString& exec)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Action\n");
    text += QStringLiteral("Name=") + action.name + QLatin1Char('\n');
    // The profile named here must match the name in the group heading below, or the entry has no
    // command.
    text += QStringLiteral("Profiles=pyrovane;\n\n");
    text += QStringLiteral("[X-Action-Profile pyrovane]\n");
    text += QStringLiteral("MimeTypes=") + typeList(action.mimeTypes) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec + QLatin1Char('\n');
    return text.toUtf8();
}

QByteArray serviceMenuText(const FileManagerAction& action, const QString& exec)
{
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Service\n");
    text += QStringLiteral("MimeType=") + typeList(action.mimeTypes) + QLatin1Char('\n');
    // Names the "Desktop Action" group below, which holds the menu text and the command; the two
    // names must stay equal.
    text += QStringLiteral("Actions=pyrovane;\n");
    text += QStringLiteral("X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n\n");
    text += QStringLiteral("[Desktop Action pyrovane]\n");
    text += QStringLiteral("Name=") + action.name + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + exec + QLatin1Char('\n');
    return text.toUtf8();
}

// Writes one file completely or not at all; the mode is set before the
// rename, so the file never appears with another one.
bool writeWhole(const QString& path, const QByteArray& bytes, QFileDevice::Permissions mode,
                QString& error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QFileInfo(path).absolutePath() + QStringLiteral(": the folder could not be created");
        return false;
    }
    QSaveFile file(path);
    // The order matters: QSaveFile writes to a temporary file, and commit renames it to the path.
    // A short write counts as a failure, and the first failing step skips the rest, so an existing
    // file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()
        || !file.setPermissions(mode) || !file.commit()) {
        error = path + QStringLiteral(": ") + file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace

QString userDataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

// Works in layers whose order matters. For /opt/a$5% the loop gives /opt/a\$5%, the backslash step
// /opt/a\\$5% and the per cent step /opt/a\\$5%%, with the quotes around it and " %f" last.
// Doubling backslashes before the loop would leave those the loop adds single.
std::optional<QString> desktopExecLine(const QString& program, const QStringList& arguments)
{
    QString quoted;
    for (const QChar c : program) {
        // A line break in the path would end the Exec line and turn the rest into a line of its
        // own. The category test also covers 0x80 to 0x9F.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control)
            return std::nullopt;
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString exec = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Arguments are joined without quotes, so each must be one plain word; they still pass through
    // both doubling steps below.
    for (const QString& argument : arguments)
        exec += QLatin1Char(' ') + argument;
    // The key-file layer: a backslash is written as two.
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // Field codes: a literal per cent sign is doubled; the file's own "%f"
    // comes after this step.
    exec.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return exec + QStringLiteral(" %f");
}

QStringList fileManagerActionFiles(const QString& dataHome, const std::vector<FileManagerAction>& actions)
{
    QStringList files;
    for (const FileManagerAction& action : actions)
        files << actionFile(dataHome, action.tool) << serviceMenuFile(dataHome, action.tool);
    return files;
}

bool fileManagerActionsRegistered(const QString& dataHome, const std::vector<FileManagerAction>& actions)
{
    // With an empty folder the names would be relative and be looked up in the current folder.
    if (dataHome.isEmpty())
        return false;
    for (const QString& file : fileManagerActionFiles(dataHome, actions))
        if (QFileInfo::exists(file))
            return true;
    return false;
}

ActionRegistration registerFileManagerActions(const QString& programFolder, const QString& dataHome,
                                              const std::vector<FileManagerAction>& actions)
{
    ActionRegistration result;
    if (programFolder.isEmpty() || dataHome.isEmpty()) {
        result.ok = false;
        result.error = QStringLiteral("no program folder or data folder");
        return result;
    }
    QStringList written;
    // Undoes this call: if the second action's service menu fails after three successful writes,
    // those three files go. A file that had replaced an older one is deleted too, and the older
    // one does not come back.
    const auto fail = [&](const QString& error) {
        for (const QString& file : written)
            QFile::remove(file);
        result.ok = false;
        result.error = error;
        return result;
    };
    for (const FileManagerAction& action : actions) {
        const QString program = QDir(programFolder).filePath(action.tool);
        const QFileInfo info(program);
        // A missing tool is no error: ok stays true, even when no action is written at all.
        if (!info.isFile() || !info.isExecutable())
            continue;
        const auto exec = desktopExecLine(info.absoluteFilePath(), action.arguments);
        if (!exec)
            return fail(program + QStringLiteral(": the path holds a control character"));
        QString error;
        const QString first = actionFile(dataHome, action.tool);
        if (!writeWhole(first, actionText(action, *exec),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                            | QFileDevice::ReadOther,
                        error))
            return fail(error);
        // Recorded only after the write succeeded, so fail never removes a file this call did not
        // write.
        written << first;
        const QString second = serviceMenuFile(dataHome, action.tool);
        if (!writeWhole(second, serviceMenuText(action, *exec),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                            | QFileDevice::ExeOther,
                        error))
            return fail(error);
        written << second;
    }
    return result;
}

ActionRegistration unregisterFileManagerActions(const QString& dataHome,
                                                const std::vector<FileManagerAction>& actions)
{
    ActionRegistration result;
    // Nothing to delete counts as success here, while registering reports an empty folder as an
    // error.
    if (dataHome.isEmpty())
        return result;
    for (const QString& file : fileManagerActionFiles(dataHome, actions)) {
        const QFileInfo info(file);
        // exists() follows links and is false for one whose target is gone; isSymLink lets such a
        // leftover be deleted too.
        if (!info.exists() && !info.isSymLink())
            continue;
        QFile f(file);
        // A failure does not stop the loop, so the remaining files are still deleted; with several
        // failures, error holds the last one.
        if (!f.remove()) {
            result.ok = false;
            result.error = file + QStringLiteral(": ") + f.errorString();
        }
    }
    return result;
}

} // namespace pyrovane::platform
