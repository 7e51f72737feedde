#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace pyrovane::shell {

// The OK and Cancel buttons of a dialog, right-aligned in one row: captions
// from the language file, object names "btn_OK" and "btn_Cancel" (tests find
// them by those), OK the default button. Connecting them is the caller's.
struct OkCancelRow {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QHBoxLayout* layout = nullptr;
};

OkCancelRow makeOkCancelRow(QDialog* dialog);

} // namespace pyrovane::shell
