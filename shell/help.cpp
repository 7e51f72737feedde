/*
 * Finds a program's help page and opens it through the desktop. ShowHelp passes the application
 * name to helpPageOf, checks that the page it gets exists, and shows a modal warning otherwise.
 */
#include "shell/help.h"

#include "platform/desktop_open.h"
#include "shell/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace pyrovane::shell {

QString helpPageOf(const QString& programFolder, const QString& program)
{
    const QDir help(QDir(programFolder).filePath(QStringLiteral("help")));
    const QString own = help.filePath(program + QStringLiteral(".html"));
    // A program name never reaches outside the help folder.
    if (!program.isEmpty() && !program.contains(QLatin1Char('/')) && QFileInfo(own).isFile())
        return own;
    // Returned without a check that it exists, so the caller has to test the path, as ShowHelp
    // does.
    return help.filePath(QStringLiteral("index.html"));
}

void ShowHelp(QWidget* owner, const QString& programFolder)
{
    // An empty folder is caught here because QDir takes an empty path as the current directory,
    // and the help would be looked for there.
    const QString help = programFolder.isEmpty()
        ? QString() : helpPageOf(programFolder, QCoreApplication::applicationName());
    if (!help.isEmpty() && QFileInfo(help).isFile()) {
        platform::openLocalFile(help);
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                        Translate(QStringLiteral("Trial"), QStringLiteral("Chm"),
                                  QStringLiteral("The compiled help (.chm) file could not be found."))
                            + QLatin1Char('\n')
                            + Translate(QStringLiteral("Trial"), QStringLiteral("Reinstalled"),
                                        QStringLiteral("The program must be reinstalled in order to access the help.")),
                        QMessageBox::Ok, owner);
        box.exec();
    }
    QCoreApplication::processEvents();
}

} // namespace pyrovane::shell
