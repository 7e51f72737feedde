#include "shell/help.h"

#include "platform/desktop_open.h"
#include "shell/translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

namespace pyrovane::shell {

void ShowHelp(QWidget* owner, const QString& programFolder)
{
    const QString help = programFolder.isEmpty()
        ? QString() : QDir(programFolder).filePath(QStringLiteral("help/index.html"));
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
