#pragma once

// The frame both copy tools' options dialogs share: the page control, the
// Read page with the retry settings, and OK, Cancel and Default. A tool's
// dialog adds its pages and controls, copies the main window's fields in
// and out, and writes its keys. OK checks the number fields first: a field
// that holds no number is refused with the dialog left open and nothing
// saved.

#include "imagecopy/common/copy_settings.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class QWidget;

namespace pyrovane::imagecopy {

class CopyOptionsFrame : public QDialog {
    Q_OBJECT
public:
    explicit CopyOptionsFrame(QWidget* owner);

    QTabWidget* pc_Main = nullptr;
    QWidget* tab_Read = nullptr;
    QCheckBox* chk_Retry = nullptr;
    QCheckBox* chk_Blank = nullptr;
    QLabel* lbl_Hardware = nullptr;
    QComboBox* cb_Hardware = nullptr;
    QLabel* lbl_Software = nullptr;
    QComboBox* cb_Software = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPushButton* btn_Default = nullptr;

    // The retry controls from and into the read settings.
    void loadReadPage(const ReadCorrection& r);
    ReadCorrection readPageValues() const;
    // The Read page's defaults: Retry on, Blank off, both counts "2".
    void readPageDefaults();
    // The retry counts and their labels are enabled exactly while Retry is.
    void chk_RetryClick();

protected:
    // The Read page's rows: the tool puts its own rows around the retry
    // controls (index 0 above them).
    QVBoxLayout* readRows = nullptr;
    virtual void btn_OKClick() = 0;
    virtual void btn_DefaultClick() = 0;
    // A number field's value; a field without a number shows the error the
    // dialog is kept open with and gives nothing.
    std::optional<long long> numberOf(QLineEdit* field);
    // Writes `change` into the settings file; false after an error box.
    bool saveKeys(const std::function<void(shell::IniDocument&)>& change);

private:
    void showError(const QString& text, QWidget* field);
};

} // namespace pyrovane::imagecopy
