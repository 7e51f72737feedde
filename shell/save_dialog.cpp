/*
 * Runs a modal save dialog and returns the first selected path, or an empty string without one.
 */
#include "shell/save_dialog.h"

#include <QFileDialog>

namespace pyrovane::shell {

QString askSaveFile(QWidget* parent, const QStringList& filters, const QString& defaultSuffix)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlg_Save"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Accepts names of files that do not exist yet, which a new image needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace pyrovane::shell
