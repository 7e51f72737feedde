/*
 * Builds the audio tool's options dialog and carries values between its controls and the main
 * window. The constructor creates the controls and fills them once, so a dialog that is hidden and
 * shown again keeps what its controls last held. Number fields are filled and read as line edit
 * text, and btn_OKClick checks their limits itself. It then works on a copy of the main window's
 * options and hands that copy over after the file update has succeeded. Until then a failure goes
 * through showError and leaves the dialog open.
 */
#include "audio/frm_options.h"

#include "audio/audio_settings.h"
#include "audio/frm_main.h"
#include "compilation/burn/burn_texts.h"
#include "shell/digit_spin_box.h"
#include "shell/frm_options.h"
#include "shell/ini_file.h"
#include "shell/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace pyrovane::audio {

using compilation::burnText;

namespace {

// Gives a number box its name, range and digit limit, and hands its inner line edit back through
// `field`. The form keeps both pointers: the box for layout and enabling, the line edit for
// filling and reading the text. The line edit belongs to the box.
shell::DigitSpinBox* spin(shell::DigitSpinBox* box, const char* name, int minimum, int maximum, int digits,
                         QLineEdit*& field)
{
    box->setObjectName(QLatin1String(name));
    box->setRange(minimum, maximum);
    field = box->lineEdit();
    field->setMaxLength(digits);
    return box;
}

} // namespace

// The main window is both the Qt parent, which deletes the dialog with it, and the source of the
// values. FormCreate must run first, because FormShow writes to controls that are null until then.
Tfrm_Options::Tfrm_Options(Tfrm_Main& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("frm_Options"));
    FormCreate();
    FormShow();
}

void Tfrm_Options::FormCreate()
{
    setWindowTitle(burnText("v2.3.3", "Options", "Options"));
    auto* outer = new QVBoxLayout(this);
    pc_Main = new QTabWidget(this);
    pc_Main->setObjectName(QStringLiteral("pc_Main"));
    outer->addWidget(pc_Main);

    // The page needs no parent here; addTab below gives it to the tab widget.
    tab_Burn = new QWidget;
    {
        auto* grid = new QGridLayout(tab_Burn);
        chk_Lowest = new QCheckBox(burnText("v7.1", "LowSpeed", "Use lowest write speed"), tab_Burn);
        chk_Eject = new QCheckBox(burnText("Settings", "Eject", "Eject disc after burn process is complete"), tab_Burn);
        chk_BurnProof = new QCheckBox(
            burnText("Settings", "Buffer", "Buffer underrun protection (BurnProof, JustLink etc.)"), tab_Burn);
        chk_OPC = new QCheckBox(burnText("v3.0", "UseOPC", "Use optimum power calibration (OPC)"), tab_Burn);
        // `row` is the next free grid row. The four check boxes take rows 0 to 3, the three label
        // and field pairs rows 4 to 6, and the stretch at the end goes to the empty row 7, which
        // keeps the controls together at the top.
        int row = 0;
        for (QCheckBox* box : {chk_Lowest, chk_Eject, chk_BurnProof, chk_OPC})
            grid->addWidget(box, row++, 0, 1, 3);
        lbl_WriteMethod = new QLabel(burnText("v3.0", "WriteMethod", "Write method") + QLatin1Char(':'), tab_Burn);
        cb_Method = new QComboBox(tab_Burn);
        cb_Method->setObjectName(QStringLiteral("cb_Method"));
        // The position in this list is the number kept as Method, so reordering or inserting items
        // would change the meaning of values already stored.
        cb_Method->addItems({QStringLiteral("Track-at-once"), QStringLiteral("Disc-at-once"),
                             QStringLiteral("Disc-at-once /96")});
        lbl_Cache = new QLabel(burnText("v6.0", "CacheMB", "Cache size (MB):"), tab_Burn);
        // Four digits may be typed; the arrows and the stored value stop at 1024.
        ud_Cache = spin(new shell::ArrowLimitedSpinBox(1024, tab_Burn), "ud_Cache", 0, 9999, 4, txt_Cache);
        lbl_Copies = new QLabel(burnText("v3.1.2", "Copies", "Number of copies:"), tab_Burn);
        ud_Copies = spin(new shell::DigitSpinBox(tab_Burn), "ud_Copies", 1, 99, 2, txt_Copies);
        grid->addWidget(lbl_WriteMethod, row, 0);
        grid->addWidget(cb_Method, row++, 1);
        grid->addWidget(lbl_Cache, row, 0);
        grid->addWidget(ud_Cache, row++, 1);
        grid->addWidget(lbl_Copies, row, 0);
        grid->addWidget(ud_Copies, row++, 1);
        // The empty third column takes the spare width, so the fields stay next to their labels.
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(row, 1);
    }
    pc_Main->addTab(tab_Burn, burnText("Settings", "Burn", "Burn"));

    tab_Audio = new QWidget;
    {
        auto* grid = new QGridLayout(tab_Audio);
        chk_CDTEXT = new QCheckBox(burnText("v4.0", "WriteOnCD", "Write CD-Text"), tab_Audio);
        chk_Filename = new QCheckBox(burnText("v12.4", "CDText", "Use file name as track CD-Text"), tab_Audio);
        chk_Unicode = new QCheckBox(burnText("v4.0", "Unicode", "Allow Unicode characters in CD-Text"), tab_Audio);
        int row = 0;
        for (QCheckBox* box : {chk_CDTEXT, chk_Filename, chk_Unicode})
            grid->addWidget(box, row++, 0, 1, 3);
        lbl_Pause = new QLabel(burnText("v2.3.6", "Pause", "Pause (in seconds):"), tab_Audio);
        UpDown1 = spin(new shell::DigitSpinBox(tab_Audio), "UpDown1", 0, 99, 2, txt_Pause);
        grid->addWidget(lbl_Pause, row, 0);
        grid->addWidget(UpDown1, row++, 1);
        chk_Temp = new QCheckBox(burnText("v12.4", "Temp", "Convert tracks before burning"), tab_Audio);
        chk_Normalize = new QCheckBox(burnText("v12.0", "Normalize", "Normalize audio tracks"), tab_Audio);
        lbl_Volume = new QLabel(burnText("v12.0", "Volume", "Volume level") + QLatin1Char(':'), tab_Audio);
        ud_Volume = spin(new shell::DigitSpinBox(tab_Audio), "ud_Volume", 0, 100, 3, txt_Volume);
        // These controls are in no layout, so without hide() they would appear at the page's top
        // left corner, over the others. FormShow and btn_OKClick still use them to carry their
        // values through. The list type is spelled out because the pointers have different types.
        for (QWidget* hidden : std::initializer_list<QWidget*>{chk_Temp, chk_Normalize, lbl_Volume, ud_Volume})
            hidden->hide();
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(row, 1);
    }
    pc_Main->addTab(tab_Audio, burnText("v2.3.0", "Audio", "Audio"));
    connect(chk_Normalize, &QCheckBox::toggled, this, &Tfrm_Options::chk_NormalizeClick);

    btn_OK = new QPushButton(burnText("Buttons", "OK", "OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    // Enter presses OK. The other two buttons lose autoDefault below, since a push button in a
    // dialog would otherwise become the default while it has the focus.
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(burnText("Buttons", "Cancel", "Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Default = new QPushButton(burnText("v2.3.3", "Default", "Default"), this);
    btn_Default->setObjectName(QStringLiteral("btn_Default"));
    for (QPushButton* b : {btn_Cancel, btn_Default})
        b->setAutoDefault(false);
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_Options::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Default, &QPushButton::clicked, this, &Tfrm_Options::btn_DefaultClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btn_Default);
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    outer->addLayout(buttons);
}

// Copies the main window's fields into the controls. Numbers go in as text, the same form in which
// btn_OKClick reads them back.
void Tfrm_Options::FormShow()
{
    const Tfrm_Main& m = main_;
    chk_Lowest->setChecked(m.bool_LowSpeed);
    chk_Eject->setChecked(m.Eject);
    chk_BurnProof->setChecked(m.BurnProof);
    chk_OPC->setChecked(m.OPC);
    // A stored method outside the list, such as 3 with the three items 0 to 2, selects nothing.
    // btn_OKClick then sees index -1 and keeps the stored number instead of replacing it.
    cb_Method->setCurrentIndex(m.Method >= 0 && m.Method < cb_Method->count() ? m.Method : -1);
    txt_Cache->setText(QString::number(m.Buffer));
    txt_Copies->setText(QString::number(m.int_Copies));
    chk_CDTEXT->setChecked(m.CDText);
    chk_Filename->setChecked(m.b_Filename);
    chk_Unicode->setChecked(m.Unicode);
    txt_Pause->setText(QString::number(m.int_Pause));
    chk_Temp->setChecked(m.b_Temp);
    chk_Normalize->setChecked(m.Normalize);
    txt_Volume->setText(QString::number(m.int_Volume));
    // toggled is emitted only when the check state changes, so the volume controls are brought
    // into line by a direct call.
    chk_NormalizeClick();
    // Queued events are delivered here, still inside the constructor, so everything the slots
    // touch must be set up by this point.
    QApplication::processEvents();
}

void Tfrm_Options::chk_NormalizeClick()
{
    lbl_Volume->setEnabled(chk_Normalize->isChecked());
    ud_Volume->setEnabled(chk_Normalize->isChecked());
}

// Refills the controls and leaves main_ and the settings file alone, so Cancel still drops the
// result. The number of copies keeps its current text.
void Tfrm_Options::btn_DefaultClick()
{
    chk_BurnProof->setChecked(true);
    chk_Eject->setChecked(true);
    chk_OPC->setChecked(true);
    chk_Lowest->setChecked(true);
    chk_Filename->setChecked(false);
    chk_Temp->setChecked(false);
    chk_Normalize->setChecked(false);
    txt_Volume->setText(QStringLiteral("100"));
    // Needed for the case where Normalize was already off, when setChecked(false) emits no signal.
    chk_NormalizeClick();
    txt_Cache->setText(QStringLiteral("128"));
    chk_CDTEXT->setChecked(true);
    chk_Unicode->setChecked(false);
    txt_Pause->setText(QStringLiteral("0"));
    // Index 1 is "Disc-at-once" in the list built by FormCreate.
    cb_Method->setCurrentIndex(1);
}

// Reports an error and leads the user to `field`. The text is stored before the message box opens,
// so lastError() can be read while exec() is still waiting for an answer.
void Tfrm_Options::showError(const QString& text, QWidget* field)
{
    lastError_ = text;
    // Brings the page that holds the field to the front, so that the focus lands on a page in
    // view. For btn_OK, which is on no page, the current tab stays.
    for (int i = 0; i < pc_Main->count(); ++i)
        if (pc_Main->widget(i)->isAncestorOf(field))
            pc_Main->setCurrentIndex(i);
    field->setFocus();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"), text, QMessageBox::Ok, this);
    box.exec();
}

// Checks the four numbers, gathers the options, writes the file, updates the main window and
// closes, in that order. An early return leaves the dialog open with the user's input intact.
void Tfrm_Options::btn_OKClick()
{
    lastError_.clear();
    // Every number is checked before any value is taken, so a bad field
    // changes nothing in the window or the file.
    const auto number = [this](QLineEdit* field, long long low, long long high) -> std::optional<long long> {
        const auto value = shell::parseDigitField(field->text());
        // An unreadable text and a number outside the limits get the same message. The caller
        // returns at once on nullopt, so only the first bad field is reported for each press of
        // OK.
        if (!value || *value < low || *value > high) {
            showError(QStringLiteral("'%1' is not a valid integer value").arg(field->text()), field);
            return std::nullopt;
        }
        return value;
    };
    const auto volume = number(txt_Volume, 0, 100);
    if (!volume)
        return;
    const auto pause = number(txt_Pause, 0, 99);
    if (!pause)
        return;
    const auto copies = number(txt_Copies, 1, 99);
    if (!copies)
        return;
    const auto cache = number(txt_Cache, 0, 9999);
    if (!cache)
        return;

    // Starting from the current options keeps whatever the dialog does not set, including Method
    // when no item is selected. It is a copy, so a failed write below leaves the main window as it
    // was.
    AudioOptions o = main_.audioOptions();
    o.int_Volume = int(*volume);
    o.Normalize = chk_Normalize->isChecked();
    o.bool_LowSpeed = chk_Lowest->isChecked();
    o.BurnProof = chk_BurnProof->isChecked();
    o.Eject = chk_Eject->isChecked();
    o.CDText = chk_CDTEXT->isChecked();
    o.Unicode = chk_Unicode->isChecked();
    o.OPC = chk_OPC->isChecked();
    o.int_Pause = int(*pause);
    if (cb_Method->currentIndex() >= 0)
        o.Method = cb_Method->currentIndex();
    o.int_Copies = int(*copies);
    // A typed 5000 passes the check against 9999 and is cut to kMaxCacheMiB here instead of being
    // refused.
    o.Buffer = std::uint32_t(std::min<long long>(*cache, kMaxCacheMiB));
    o.b_Filename = chk_Filename->isChecked();
    o.b_Temp = chk_Temp->isChecked();

    shell::IniFile file(shell::settingsFilePath());
    // The main window takes the values over only after this succeeds; otherwise it would run with
    // options that the file does not hold.
    if (!file.update([&](shell::IniDocument& doc) { writeAudioOptions(doc, o); })) {
        showError(QStringLiteral("Cannot write %1").arg(file.error()), btn_OK);
        return;
    }
    main_.takeAudioOptions(o);
    accept();
}

} // namespace pyrovane::audio
