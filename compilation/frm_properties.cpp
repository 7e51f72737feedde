/*
 * Shows the properties of compilation entries in two dialogs, one for a single row and one for a
 * whole selection, and turns byte counts into readable sizes. The single-row dialog fills its
 * controls from the row and, on OK, writes priority and hidden straight into that row's element.
 * The multi-row dialog only sums the selection and leaves the choices in its own fields;
 * applyMultiProperties then writes such choices to a set of rows. Both combo boxes are filled by
 * the same helper, and their index is the link between the translated priority names on screen and
 * the PriorityValues strings that are stored.
 */
#include "compilation/frm_properties.h"

#include "shell/translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pyrovane::compilation {

using shell::Translate;

namespace {

QString tr3(const char* section, const char* key, const char* def)
{
    return Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}

// The order of the entries must match PriorityValues, since code elsewhere here uses the combo
// index directly as an index into that array. The visible text is translated and is never stored.
void fillPriorities(QComboBox* box)
{
    box->addItem(tr3("v6.2", "VeryLow", "Very Low"));
    box->addItem(tr3("v6.2", "Low", "Low"));
    box->addItem(tr3("v6.2", "Normal", "Normal"));
    box->addItem(tr3("v6.2", "High", "High"));
    box->addItem(tr3("v6.2", "VeryHigh", "Very High"));
}

// A frameless read-only line edit looks like a label, yet its text can still be selected and
// copied. The parent owns it.
QLineEdit* readOnlyBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFrame(false);
    return e;
}

// Adds the colon for captions whose text comes without one, such as "Type"; texts like "Source:"
// already carry theirs and go through tr3 directly.
QString label(const char* section, const char* key, const char* def, bool colon)
{
    return tr3(section, key, def) + (colon ? QStringLiteral(":") : QString());
}

} // namespace

// The comparison is exact and case-sensitive. A value that matches no entry gives -1, which a
// combo box takes as no selection.
int priorityIndex(const QString& stored)
{
    for (int i = 0; i < 5; ++i)
        if (stored == QLatin1String(PriorityValues[i]))
            return i;
    return -1;
}

// Picks the unit by powers of 1024. Kilobytes are rounded to a whole number, so 1600 bytes is
// 1.5625 and reads "2" with the kb text, while megabytes and gigabytes keep up to two decimals:
// 1572864 bytes is 1.50 and reads "1.5" with the mb text.
QString sizeText(std::int64_t b, const QString& bytesText, const QString& kb, const QString& mb,
                 const QString& gb, const QLocale& locale)
{
    auto whole = [&](double v) { return locale.toString(v, 'f', 0); };
    auto twoPlaces = [&](double v) {
        // "#,0.##": at most two decimals, trailing zeros dropped.
        QString s = locale.toString(v, 'f', 2);
        const QString point = locale.decimalPoint();
        // Zeros are stripped only when a decimal point is present, so the zeros of a whole number
        // survive. "100.00" loses two zeros to become "100.", then the point goes too and "100" is
        // left.
        if (s.contains(point)) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(point))
                s.chop(point.size());
        }
        return s;
    };
    if (b < 1024)
        return locale.toString(static_cast<qlonglong>(b)) + QLatin1Char(' ') + bytesText;
    if (b < 1048576)
        return whole(double(b) / 1024.0) + QLatin1Char(' ') + kb;
    if (b < 1073741824)
        return twoPlaces(double(b) / 1048576.0) + QLatin1Char(' ') + mb;
    return twoPlaces(double(b) / 1073741824.0) + QLatin1Char(' ') + gb;
}

// Puts the exact count behind the rounded one; in an English locale 1572864 gives "1.5 MB
// (1,572,864 bytes)".
QString propertiesSizeText(std::int64_t b, const QString& bytesText, const QString& kb,
                           const QString& mb, const QString& gb, const QLocale& locale)
{
    return sizeText(b, bytesText, kb, mb, gb, locale) + QStringLiteral(" (")
        + locale.toString(static_cast<qlonglong>(b)) + QLatin1Char(' ') + bytesText + QLatin1Char(')');
}

Tfrm_Properties::Tfrm_Properties(const CompilationRow& row, QWidget* parent, Mode mode)
    : QDialog(parent), element_(row.element), mode_(mode)
{
    setObjectName(QStringLiteral("frm_Properties"));
    setWindowTitle(tr3("v2.1.2", "Properties2", "Properties"));
    Image1 = new QLabel(this);
    txt_Name = readOnlyBox(this, "txt_Name");
    txt_Type = readOnlyBox(this, "txt_Type");
    txt_Source = readOnlyBox(this, "txt_Source");
    txt_Size = readOnlyBox(this, "txt_Size");
    txt_Modified = readOnlyBox(this, "txt_Modified");
    cb_Priority = new QComboBox(this);
    cb_Priority->setObjectName(QStringLiteral("cb_Priority"));
    fillPriorities(cb_Priority);
    chk_Hidden = new QCheckBox(tr3("v2.1.2", "Hidden", "Hidden"), this);
    chk_Hidden->setObjectName(QStringLiteral("chk_Hidden"));
    btn_OK = new QPushButton(tr3("Buttons", "OK", "OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_Properties::btn_OKClick);

    txt_Name->setText(row.caption);
    // An unrecognised stored priority leaves the box without a selection, and btn_OKClick then
    // keeps the attribute as it was.
    cb_Priority->setCurrentIndex(priorityIndex(CompilationTree::attr(element_, "priority")));
    // Only the exact value "1" checks the box.
    chk_Hidden->setChecked(CompilationTree::attr(element_, "hidden") == QLatin1String("1"));
    txt_Source->setText(row.path);
    txt_Type->setText(row.typeText);
    txt_Modified->setText(row.dateText);
    IsFolder = !row.isFile;
    txt_Size->setText(propertiesSizeText(
        row.bytes, tr3("Strings2", "Bytes", "bytes"), tr3("Strings2", "KB", "KB"),
        tr3("Strings2", "MB", "MB"), tr3("Strings2", "GB", "GB")));

    // The folder test comes first, so a folder gets the generic folder icon in either mode. A
    // read-only file row takes its icon from the caption and the source path is not looked up. An
    // editable row asks for the icon of the real file, and falls back to the style's plain file
    // icon when the source no longer exists.
    QIcon icon;
    if (IsFolder)
        icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    else if (mode_ == Mode::ReadOnly)
        icon = itemTypeIcon(row.caption, false);
    else if (QFileInfo(row.path).isFile())
        icon = QFileIconProvider().icon(QFileInfo(row.path));
    else
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    Image1->setPixmap(icon.pixmap(32, 32));

    auto* form = new QFormLayout;
    form->addRow(label("Captions2", "DataColumn3", "Type", true), txt_Type);
    form->addRow(tr3("Strings2", "Source", "Source:"), txt_Source);
    form->addRow(label("Captions2", "DataColumn2", "Size", true), txt_Size);
    form->addRow(tr3("v5.2", "Modified", "Modified:"), txt_Modified);
    if (mode_ == Mode::Editable) {
        form->addRow(label("v6.2", "Priority", "Priority", true), cb_Priority);
        form->addRow(QString(), chk_Hidden);
    } else {
        // Both controls are children of the dialog but in no layout in this mode, so without
        // hiding they would be drawn over its top left corner.
        cb_Priority->hide();
        chk_Hidden->hide();
    }
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(txt_Name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void Tfrm_Properties::btn_OKClick()
{
    // Read-only mode closes here, before anything is written to the element.
    if (mode_ == Mode::ReadOnly) {
        accept();
        return;
    }
    const int i = cb_Priority->currentIndex();
    // With no selection the index is -1; the check keeps it out of PriorityValues and leaves the
    // stored priority alone. The hidden flag is written either way.
    if (i >= 0 && i < 5)
        CompilationTree::setAttr(element_, "priority", QLatin1String(PriorityValues[i]));
    CompilationTree::setAttr(element_, "hidden", chk_Hidden->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    accept();
}

// Plain Escape acts like OK and so saves the changes, where QDialog by itself would reject. Escape
// with a modifier goes to the base class.
void Tfrm_Properties::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btn_OKClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

Tfrm_MultiProperties::Tfrm_MultiProperties(const std::vector<CompilationRow>& selected, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_MultiProperties"));
    setWindowTitle(tr3("v2.1.2", "Properties2", "Properties"));
    Image1 = new QLabel(this);
    Image1->setPixmap(QFileIconProvider().icon(QFileIconProvider::Folder).pixmap(32, 32));
    txt_Name = readOnlyBox(this, "txt_Name");
    txt_Files = readOnlyBox(this, "txt_Files");
    txt_Folders = readOnlyBox(this, "txt_Folders");
    txt_Size = readOnlyBox(this, "txt_Size");
    cb_Priority = new QComboBox(this);
    cb_Priority->setObjectName(QStringLiteral("cb_Priority"));
    fillPriorities(cb_Priority);
    // The controls start at the first priority and unchecked, whatever the selected rows hold.
    cb_Priority->setCurrentIndex(0);
    chk_Hidden = new QCheckBox(tr3("v2.1.2", "Hidden", "Hidden"), this);
    chk_Hidden->setObjectName(QStringLiteral("chk_Hidden"));
    btn_OK = new QPushButton(tr3("Buttons", "OK", "OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_MultiProperties::btn_OKClick);

    std::int64_t files = 0, folders = 0, bytes = 0;
    // A row brings its own file and folder counts, so the totals can exceed the number of selected
    // rows shown in txt_Name.
    for (const CompilationRow& r : selected) {
        files += r.fileCount;
        folders += r.folderCount;
        bytes += r.bytes;
    }
    const QLocale locale;
    txt_Name->setText(tr3("Strings", "Selected", "Selected:") + QLatin1Char(' ') + QString::number(selected.size()));
    txt_Files->setText(locale.toString(static_cast<qlonglong>(files)));
    txt_Folders->setText(locale.toString(static_cast<qlonglong>(folders)));
    // The total is always in whole megabytes, unlike sizeText: 300000 bytes is about 0.29 and
    // shows as 0.
    txt_Size->setText(locale.toString(double(bytes) / 1048576.0, 'f', 0) + QLatin1Char(' ')
                      + tr3("Strings2", "MB", "MB"));

    auto* form = new QFormLayout;
    form->addRow(tr3("Strings", "Files", "Files:"), txt_Files);
    form->addRow(tr3("Strings", "Folders", "Folders:"), txt_Folders);
    form->addRow(label("Captions2", "DataColumn2", "Size", true), txt_Size);
    form->addRow(label("v6.2", "Priority", "Priority", true), cb_Priority);
    form->addRow(QString(), chk_Hidden);
    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(txt_Name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

// Leaves the selected elements untouched and keeps the choices in b_SelHidden and int_SelPriority,
// to be read once the dialog is accepted.
void Tfrm_MultiProperties::btn_OKClick()
{
    b_SelHidden = chk_Hidden->isChecked();
    int_SelPriority = cb_Priority->currentIndex();
    accept();
}

// Gives every row the same two values, replacing what each had. A priority outside 0 to 4, such as
// the -1 of an empty combo box, stops the whole call, so the hidden flag is not changed either.
void applyMultiProperties(const std::vector<CompilationRow>& selected, bool hidden, int priority)
{
    if (priority < 0 || priority > 4)
        return;
    for (const CompilationRow& r : selected) {
        CompilationTree::setAttr(r.element, "hidden", hidden ? QStringLiteral("1") : QStringLiteral("0"));
        CompilationTree::setAttr(r.element, "priority", QLatin1String(PriorityValues[priority]));
    }
}

} // namespace pyrovane::compilation
