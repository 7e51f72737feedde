#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace pyrovane::shell {

// The save dialog of an image file: Qt's own dialog (the same on every
// desktop, and one a test can answer), named "dlg_Save", that asks before
// a file is replaced. The chosen file, empty when the user cancels.
QString askSaveFile(QWidget* parent, const QStringList& filters, const QString& defaultSuffix);

} // namespace pyrovane::shell
