#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;
class QToolButton;
class QWidget;

namespace pyrovane::shell {

class ToolMainWindow;

// A number typed into one of the dialog's digit fields: only digits, at
// least one; nothing otherwise.
std::optional<long long> parseDigitField(const QString& text);

// Inserts a label token at the caret of a text, replacing the selection.
// Returns the new text and the caret position after the token.
struct TokenInsertion {
    QString text;
    int caret = 0;
};
TokenInsertion insertToken(const QString& text, int selectionStart, int selectionLength,
                           int caret, const QString& token);

// The options dialog of the data tools: loads every control from the main
// window's option fields, and on OK checks every field first, then copies
// them back, expands the disc label and writes the option keys in one pass.
// Escape and Cancel close it without changing anything.
class Tfrm_Options : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Options(ToolMainWindow& main);

    QTabWidget* pc_Main = nullptr;
    QWidget* tab_Burn = nullptr;
    QWidget* tab_Boot = nullptr;
    QWidget* tab_ISO = nullptr;
    QWidget* tab_UDF = nullptr;
    QWidget* tab_Dates = nullptr;
    QWidget* tab_Video = nullptr; // DVD-Video: the TV system and the frame size
    QWidget* tab_Labels = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QPushButton* btn_Default = nullptr;

    QCheckBox* chk_Lowest = nullptr;
    QCheckBox* chk_Finalize = nullptr;
    QCheckBox* chk_Eject = nullptr;
    QCheckBox* chk_Verify = nullptr;
    QCheckBox* chk_BurnProof = nullptr;
    QCheckBox* chk_OPC = nullptr;
    QCheckBox* chk_Log = nullptr;   // LogFile: a file list per disc (spanning tool)
    QLabel* lbl_Temp = nullptr;     // the folder those lists go to
    QLabel* lbl_Cache = nullptr;
    QLineEdit* Edit1 = nullptr; // cache size
    QSpinBox* ud_Cache = nullptr;
    QLabel* lbl_Copies = nullptr;
    QLineEdit* txt_Copies = nullptr;
    QSpinBox* ud_Copies = nullptr;

    QLabel* lbl_BootImage = nullptr;
    QLineEdit* txt_BootImage = nullptr;
    QToolButton* btn_Browse = nullptr;
    QCheckBox* chk_AutoBoot = nullptr;
    QLabel* lbl_Emulation = nullptr;
    QComboBox* cb_Emulation = nullptr;
    QLabel* lbl_Platform = nullptr;
    QComboBox* cb_Platform = nullptr;
    QLabel* lbl_Sector = nullptr;
    QLineEdit* txt_Sector = nullptr;
    QLabel* lbl_Segment = nullptr;
    QLineEdit* txt_Segment = nullptr;
    QLabel* lbl_BootMessage = nullptr;
    QLineEdit* txt_BootMessage = nullptr;

    QCheckBox* chk_AutoISO = nullptr;
    QLabel* lbl_FileSystem = nullptr;
    QComboBox* cb_FileSystem = nullptr;
    QLabel* lbl_Length = nullptr;
    QComboBox* cb_Length = nullptr;
    QCheckBox* chk_Depth = nullptr;
    QCheckBox* chk_Ext = nullptr;

    QCheckBox* chk_AutoUDF = nullptr;
    QLabel* lbl_UDFPartition = nullptr;
    QComboBox* cb_UDFPartition = nullptr;
    QLabel* lbl_UDFVersion = nullptr;
    QComboBox* cb_UDFVersion = nullptr;

    QRadioButton* chk_Original = nullptr;
    QRadioButton* chk_Compilation = nullptr;
    QRadioButton* chk_Custom = nullptr;
    QLabel* lbl_Created = nullptr;
    QLabel* lbl_Modified = nullptr;
    QLabel* lbl_Accessed = nullptr;
    QDateEdit* dt_Created = nullptr;
    QTimeEdit* dt_Created2 = nullptr;
    QDateEdit* dt_Modified = nullptr;
    QTimeEdit* dt_Modified2 = nullptr;
    QDateEdit* dt_Accessed = nullptr;
    QTimeEdit* dt_Accessed2 = nullptr;

    QComboBox* cb_NTSC = nullptr; // "NTSC", "PAL"
    QCheckBox* chk_Video = nullptr;

    QLabel* lbl_DiscName = nullptr;
    QLineEdit* txt_DiscName = nullptr;
    QLabel* lbl_Time = nullptr;
    QLabel* lbl_Day = nullptr;
    QLabel* lbl_Month = nullptr;
    QLabel* lbl_Year = nullptr;
    QLabel* lbl_DiscNumber = nullptr;
    QLineEdit* txt_Abstr = nullptr;
    QLineEdit* txt_App = nullptr;
    QLineEdit* txt_Bibl = nullptr;
    QLineEdit* txt_Copyr = nullptr;
    QLineEdit* txt_DataPrep = nullptr;
    QLineEdit* txt_Publisher = nullptr;
    QLineEdit* txt_VolumeSet = nullptr;
    QLineEdit* txt_SystemID = nullptr;
    QCheckBox* chk_Multilabel = nullptr;

    void btn_OKClick();
    void btn_DefaultClick();
    void btn_BrowseClick();
    void chk_AutoBootClick();
    void chk_AutoISOClick();
    void chk_AutoUDFClick();
    void chk_CustomClick();
    void InsertDiscNameToken(const QString& token);

    // The error of the last OK that stopped (empty when it went through).
    QString lastError() const { return lastError_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void showError(const QString& text, QWidget* field);

    ToolMainWindow& main_;
    QString lastError_;
};

} // namespace pyrovane::shell
