#pragma once

// The properties boxes: one item (details, priority, hidden) and several
// items (totals; the choice is applied to all of them by the caller).

#include "compilation/model/compilation_row.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pyrovane::compilation {

// The stored "priority" values by index of the priority list.
inline const char* const PriorityValues[] = {"0", "25", "50", "75", "100"};
// The index of a stored priority; -1 when it is none of the five.
int priorityIndex(const QString& stored);

// A size in a unit that fits it: below 1 KB in bytes, below 1 MB in whole
// kilobytes, below 1 GB in megabytes and above in gigabytes with at most
// two decimals ("2 KB", "1.5 MB"), with the locale's separators.
QString sizeText(std::int64_t bytes, const QString& bytesText, const QString& kb, const QString& mb,
                 const QString& gb, const QLocale& locale = QLocale());

// The size text of the single-item box: the size text, then the exact byte
// count in parentheses ("2 KB (2,048 bytes)").
QString propertiesSizeText(std::int64_t bytes, const QString& bytesText, const QString& kb,
                           const QString& mb, const QString& gb, const QLocale& locale = QLocale());

class Tfrm_Properties : public QDialog {
    Q_OBJECT
public:
    // Editable: the box of a compilation item; OK writes priority and
    // hidden into its element. ReadOnly: the details of an item that cannot
    // be changed (an item of an image); no priority and no hidden choice,
    // OK only closes.
    enum class Mode { Editable, ReadOnly };
    // Shows the details of row.
    Tfrm_Properties(const CompilationRow& row, QWidget* parent = nullptr, Mode mode = Mode::Editable);

    QLabel* Image1 = nullptr;
    QLineEdit* txt_Name = nullptr;
    QLineEdit* txt_Type = nullptr;
    QLineEdit* txt_Source = nullptr;
    QLineEdit* txt_Size = nullptr;
    QLineEdit* txt_Modified = nullptr;
    QComboBox* cb_Priority = nullptr;
    QCheckBox* chk_Hidden = nullptr;
    QPushButton* btn_OK = nullptr;
    bool IsFolder = false;

    void btn_OKClick();

protected:
    // Esc presses OK, the box's only button; the title-bar close writes nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    pugi::xml_node element_;
    Mode mode_;
};

class Tfrm_MultiProperties : public QDialog {
    Q_OBJECT
public:
    Tfrm_MultiProperties(const std::vector<CompilationRow>& selected, QWidget* parent = nullptr);

    QLabel* Image1 = nullptr;
    QLineEdit* txt_Name = nullptr;
    QLineEdit* txt_Files = nullptr;
    QLineEdit* txt_Folders = nullptr;
    QLineEdit* txt_Size = nullptr;
    QComboBox* cb_Priority = nullptr;
    QCheckBox* chk_Hidden = nullptr;
    QPushButton* btn_OK = nullptr;

    // The result: set by OK only. Escape and the close button leave the
    // items as they were (the shown choice is not the items' own values, so
    // writing it on Escape would overwrite them with defaults).
    bool b_SelHidden = false;
    int int_SelPriority = -1;

    void btn_OKClick();
};

// Applies a several-items result to the elements of the rows.
void applyMultiProperties(const std::vector<CompilationRow>& selected, bool hidden, int priority);

} // namespace pyrovane::compilation
