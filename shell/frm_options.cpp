/*
 * Lets the user edit the burning, boot, file system, date, video and label options of a tool. The
 * constructor builds all pages and then fills them from the main window, which is itself a
 * ToolOptions. The tool's OptionsProfile, the file system choice and the boot mode decide which
 * pages and controls can be seen, but hidden ones still exist and take part in loading and saving.
 * Edits live only in the widgets until OK checks the numbers, writes the ini file and, once that
 * has worked, assigns the new options to the main window.
 */
#include "shell/frm_options.h"

#include "shell/digit_spin_box.h"

#include <algorithm>

#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include "platform/app_paths.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace pyrovane::shell {

namespace {

QString tr3(const char* section, const char* key, const char* def)
{
    return Translate(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromUtf8(def));
}

// A text length limit that binds typing only: text set by the program (an
// inserted token) may go beyond it.
class TypedLengthValidator : public QValidator {
public:
    TypedLengthValidator(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
    State validate(QString& input, int&) const override
    {
        // A line edit consults its validator for typing and pasting but not for setText, and
        // Invalid makes it refuse the change. A maximum length would cut text set by the program
        // too.
        return input.size() <= limit_ ? Acceptable : Invalid;
    }

private:
    int limit_;
};

QLineEdit* limitedEdit(QWidget* parent, int maxLength)
{
    auto* edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    return edit;
}

// The validator has to match the whole text, so digits or nothing can be typed. There is no upper
// bound, and an empty field is accepted.
QLineEdit* digitEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    return edit;
}

// Gives a label the look of a link only. A QLabel has no clicked signal, so the click is picked up
// by the dialog's eventFilter.
QLabel* linkLabel(QWidget* parent, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setCursor(Qt::PointingHandCursor);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x00, 0x66, 0xCC));
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("color: #0066CC;"));
    return label;
}

} // namespace

// Accepts plain ASCII digits only; an empty text, a sign, a blank or a digit of another script
// gives nullopt. Leading zeros are harmless: "007" is 7. The limit of 18 digits keeps the
// conversion from overflowing, since the largest such number, 999999999999999999, is below the
// long long maximum of about 9.22e18.
std::optional<long long> parseDigitField(const QString& text)
{
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toLongLong();
}

// Puts the token in place of the selection, or at the caret when nothing is selected, and returns
// the caret position just behind it. With "abcdef", a selection of 3 from position 1 and the token
// "%dd%", "bcd" is removed, the token goes in at 1, and the result is "a%dd%ef" with the caret at
// 5.
TokenInsertion insertToken(const QString& text, int selectionStart, int selectionLength,
                           int caret, const QString& token)
{
    QString result = text;
    int p = caret;
    if (selectionLength > 0 && selectionStart >= 0) {
        result.remove(selectionStart, selectionLength);
        p = selectionStart;
    }
    // A caret outside the text is moved to the nearer end: position 9 in "abc" becomes 3.
    p = std::clamp(p, 0, int(result.size()));
    result.insert(p, token);
    return {result, p + int(token.size())};
}

Tfrm_Options::Tfrm_Options(ToolMainWindow& main) : QDialog(&main), main_(main)
{
    setObjectName(QStringLiteral("frm_Options"));
    // Closing must not delete the dialog, so its owner can still use the object afterwards.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // FormShow writes into the widgets through their pointers, so FormCreate has to come first.
    FormCreate();
    FormShow();
}

// Builds every page whatever the tool needs and hides the unwanted ones at the end. That way
// FormShow, btn_DefaultClick and btn_OKClick can use each control without checking whether it
// exists.
void Tfrm_Options::FormCreate()
{
    setWindowTitle(tr3("v2.3.3", "Options", "Options"));
    auto* outer = new QVBoxLayout(this);
    pc_Main = new QTabWidget(this);
    pc_Main->setObjectName(QStringLiteral("pc_Main"));
    outer->addWidget(pc_Main);

    // Burn page.
    tab_Burn = new QWidget;
    {
        auto* grid = new QGridLayout(tab_Burn);
        chk_Lowest = new QCheckBox(tr3("v7.1", "LowSpeed", "Use lowest write speed"), tab_Burn);
        chk_Finalize = new QCheckBox(tr3("Settings", "Finalize", "Finalize disc (No further writing possible)"), tab_Burn);
        chk_Eject = new QCheckBox(tr3("Settings", "Eject", "Eject disc after burn process is complete"), tab_Burn);
        chk_Verify = new QCheckBox(tr3("Settings", "Verify", "Verify data on disc after burning"), tab_Burn);
        chk_BurnProof = new QCheckBox(tr3("Settings", "Buffer", "Buffer underrun protection (BurnProof, JustLink etc.)"), tab_Burn);
        chk_OPC = new QCheckBox(tr3("v3.0", "UseOPC", "Use optimum power calibration (OPC)"), tab_Burn);
        int row = 0;
        for (QCheckBox* box : {chk_Lowest, chk_Finalize, chk_Eject, chk_Verify, chk_BurnProof, chk_OPC})
            grid->addWidget(box, row++, 0, 1, 3);
        chk_Log = new QCheckBox(tr3("v17.7", "SaveList", "Save file list for each disc"), tab_Burn);
        chk_Log->setObjectName(QStringLiteral("chk_Log"));
        // Appending an empty path adds a trailing separator, so the label reads as a folder.
        lbl_Temp = new QLabel(QString::fromStdString((platform::settingsFolder() / "").string()), tab_Burn);
        lbl_Temp->setObjectName(QStringLiteral("lbl_Temp"));
        lbl_Temp->setContentsMargins(20, 0, 0, 0);
        grid->addWidget(chk_Log, row++, 0, 1, 3);
        grid->addWidget(lbl_Temp, row++, 0, 1, 3);
        lbl_Cache = new QLabel(tr3("v6.0", "CacheMB", "Cache size (MB):"), tab_Burn);
        // Four digits may be typed, the arrows run from 0 to 1024.
        auto* cache = new ArrowLimitedSpinBox(1024, tab_Burn);
        cache->setRange(0, 9999); // typed values beyond the arrows' 1024 are kept
        ud_Cache = cache;
        // Edit1 is the spin box's own editor, not a second field. Loading, defaults and the check
        // on OK all work on its text; four characters are just enough for the upper bound of 9999.
        Edit1 = cache->lineEdit();
        Edit1->setMaxLength(4);
        lbl_Copies = new QLabel(tr3("v3.1.2", "Copies", "Number of copies:"), tab_Burn);
        auto* copies = new DigitSpinBox(tab_Burn);
        // The same bounds are checked again in btn_OKClick, because the field can hold an empty
        // text while it is being edited.
        copies->setRange(1, 99);
        ud_Copies = copies;
        txt_Copies = copies->lineEdit();
        txt_Copies->setMaxLength(2);
        grid->addWidget(lbl_Cache, row, 0);
        grid->addWidget(ud_Cache, row++, 1);
        grid->addWidget(lbl_Copies, row, 0);
        grid->addWidget(ud_Copies, row++, 1);
        grid->setColumnStretch(2, 1);
        grid->setRowStretch(row, 1);
    }

    // Boot page.
    tab_Boot = new QWidget;
    {
        auto* grid = new QGridLayout(tab_Boot);
        lbl_BootImage = new QLabel(tr3("Settings", "BootImage", "Boot image file:"), tab_Boot);
        txt_BootImage = new QLineEdit(tab_Boot);
        // The Tab key skips the path field; it takes the focus from a click.
        txt_BootImage->setFocusPolicy(Qt::ClickFocus);
        btn_Browse = new QToolButton(tab_Boot);
        btn_Browse->setText(QStringLiteral("..."));
        chk_AutoBoot = new QCheckBox(tr3("v3.1.3", "Auto", "Use automatic settings"), tab_Boot);
        lbl_Emulation = new QLabel(tr3("Settings", "Emulation", "Emulation type:"), tab_Boot);
        cb_Emulation = new QComboBox(tab_Boot);
        // The position in the list is the value stored in Emulation, 0 for no emulation up to 4
        // for the hard drive. Reordering the entries would change the meaning of settings already
        // saved; the same holds for the other combo boxes whose index is stored.
        cb_Emulation->addItems({tr3("Settings", "NoEmulation", "No emulation"),
                                tr3("Settings", "Floppy1", "Floppy emulation 1.20MB"),
                                tr3("Settings", "Floppy2", "Floppy emulation 1.44MB"),
                                tr3("Settings", "Floppy3", "Floppy emulation 2.88MB"),
                                tr3("Settings", "HDDEmulation", "Hard drive emulation")});
        lbl_Platform = new QLabel(tr3("v6.0", "Platform", "Platform:"), tab_Boot);
        cb_Platform = new QComboBox(tab_Boot);
        cb_Platform->addItems({QStringLiteral("80x86"), QStringLiteral("PowerPC"), QStringLiteral("Mac")});
        lbl_Sector = new QLabel(tr3("Settings", "Sectors", "Sectors:"), tab_Boot);
        txt_Sector = digitEdit(tab_Boot);
        lbl_Segment = new QLabel(tr3("Settings", "Segment", "Load segment:"), tab_Boot);
        txt_Segment = digitEdit(tab_Boot);
        lbl_BootMessage = new QLabel(tr3("v6.0", "BootMsg", "Boot message:"), tab_Boot);
        txt_BootMessage = new QLineEdit(tab_Boot);
        grid->addWidget(lbl_BootImage, 0, 0, 1, 3);
        grid->addWidget(txt_BootImage, 1, 0, 1, 2);
        grid->addWidget(btn_Browse, 1, 2);
        grid->addWidget(chk_AutoBoot, 2, 0, 1, 3);
        grid->addWidget(lbl_Emulation, 3, 0);
        grid->addWidget(cb_Emulation, 3, 1, 1, 2);
        grid->addWidget(lbl_Platform, 4, 0);
        grid->addWidget(cb_Platform, 4, 1, 1, 2);
        grid->addWidget(lbl_Sector, 5, 0);
        grid->addWidget(txt_Sector, 5, 1, 1, 2);
        grid->addWidget(lbl_Segment, 6, 0);
        grid->addWidget(txt_Segment, 6, 1, 1, 2);
        grid->addWidget(lbl_BootMessage, 7, 0);
        grid->addWidget(txt_BootMessage, 7, 1, 1, 2);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(8, 1);
    }

    // ISO page.
    tab_ISO = new QWidget;
    {
        auto* grid = new QGridLayout(tab_ISO);
        chk_AutoISO = new QCheckBox(tr3("v3.1.3", "Auto", "Use automatic settings"), tab_ISO);
        lbl_FileSystem = new QLabel(tr3("Settings", "FileSystem", "File system") + QLatin1Char(':'), tab_ISO);
        cb_FileSystem = new QComboBox(tab_ISO);
        cb_FileSystem->addItems({QStringLiteral("ISO 9660"), QStringLiteral("ISO 9660 + Joliet")});
        lbl_Length = new QLabel(tr3("v3.1.3", "Length", "File name length:"), tab_ISO);
        cb_Length = new QComboBox(tab_ISO);
        // FileLength stores this index, so it is one less than the ISO level shown: index 2 is
        // Level 3.
        cb_Length->addItems({QStringLiteral("ISO Level 1 (11 chars)"), QStringLiteral("ISO Level 2 (31 chars)"),
                             QStringLiteral("ISO Level 3 (128 chars)")});
        chk_Depth = new QCheckBox(tr3("v3.1.3", "AllowDirs", "Allow path depth of more than 8 directories"), tab_ISO);
        chk_Ext = new QCheckBox(tr3("v3.1.3", "Add", "Add \";1\" ISO file version extension"), tab_ISO);
        grid->addWidget(chk_AutoISO, 0, 0, 1, 2);
        grid->addWidget(lbl_FileSystem, 1, 0);
        grid->addWidget(cb_FileSystem, 1, 1);
        grid->addWidget(lbl_Length, 2, 0);
        grid->addWidget(cb_Length, 2, 1);
        grid->addWidget(chk_Depth, 3, 0, 1, 2);
        grid->addWidget(chk_Ext, 4, 0, 1, 2);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(5, 1);
    }

    // UDF page.
    tab_UDF = new QWidget;
    {
        auto* grid = new QGridLayout(tab_UDF);
        chk_AutoUDF = new QCheckBox(tr3("v3.1.3", "Auto", "Use automatic settings"), tab_UDF);
        lbl_UDFPartition = new QLabel(tr3("v3.1.3", "Partition", "UDF partition type:"), tab_UDF);
        cb_UDFPartition = new QComboBox(tab_UDF);
        cb_UDFPartition->addItems({tr3("v6.4", "Physical", "Physical"), tr3("v6.4", "Virtual", "Virtual"),
                                   tr3("v6.4", "Sparable", "Sparable")});
        lbl_UDFVersion = new QLabel(tr3("v3.1.3", "FSVersion", "File system version:"), tab_UDF);
        cb_UDFVersion = new QComboBox(tab_UDF);
        cb_UDFVersion->addItems({QStringLiteral("1.02"), QStringLiteral("1.50"), QStringLiteral("2.00"),
                                 QStringLiteral("2.01"), QStringLiteral("2.50"), QStringLiteral("2.60")});
        grid->addWidget(chk_AutoUDF, 0, 0, 1, 2);
        grid->addWidget(lbl_UDFPartition, 1, 0);
        grid->addWidget(cb_UDFPartition, 1, 1);
        grid->addWidget(lbl_UDFVersion, 2, 0);
        grid->addWidget(cb_UDFVersion, 2, 1);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(3, 1);
    }

    // Dates page.
    tab_Dates = new QWidget;
    {
        auto* grid = new QGridLayout(tab_Dates);
        // The three radio buttons share tab_Dates as parent, which makes them exclusive: checking
        // one unchecks the others without further code.
        chk_Original = new QRadioButton(tr3("v5.2", "Original", "Use original file dates"), tab_Dates);
        chk_Compilation = new QRadioButton(tr3("v5.2", "Compilation", "Use compilation date as file dates"), tab_Dates);
        chk_Custom = new QRadioButton(tr3("v5.2", "Custom", "Use custom file dates:"), tab_Dates);
        grid->addWidget(chk_Original, 0, 0, 1, 3);
        grid->addWidget(chk_Compilation, 1, 0, 1, 3);
        grid->addWidget(chk_Custom, 2, 0, 1, 3);
        // Takes the member pointers by reference and fills them in. One date and time is spread
        // over two editors, the date in the locale's long format and the time in a fixed 24-hour
        // one; btn_OKClick joins them again.
        const auto datePair = [&](QLabel*& label, QDateEdit*& date, QTimeEdit*& time, const char* key,
                                  const char* def, int row) {
            label = new QLabel(tr3("v5.2", key, def), tab_Dates);
            date = new QDateEdit(tab_Dates);
            date->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
            date->setCalendarPopup(true);
            time = new QTimeEdit(tab_Dates);
            time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
            grid->addWidget(label, row, 0);
            grid->addWidget(date, row, 1);
            grid->addWidget(time, row, 2);
        };
        datePair(lbl_Created, dt_Created, dt_Created2, "Created", "Created:", 3);
        datePair(lbl_Modified, dt_Modified, dt_Modified2, "Modified", "Modified:", 4);
        datePair(lbl_Accessed, dt_Accessed, dt_Accessed2, "Accessed", "Accessed:", 5);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(6, 1);
    }

    // DVD-Video page.
    tab_Video = new QWidget;
    {
        auto* grid = new QGridLayout(tab_Video);
        cb_NTSC = new QComboBox(tab_Video);
        cb_NTSC->setObjectName(QStringLiteral("cb_NTSC"));
        // NTSC has to stay at index 0: FormShow and btn_OKClick translate between this index and
        // the DVD mode on that basis.
        cb_NTSC->addItems({QStringLiteral("NTSC"), QStringLiteral("PAL")});
        chk_Video = new QCheckBox(tr3("v16.5", "DVDvideo", "Use standard DVD-Video resolution")
                                      + QStringLiteral(" (720x480)"),
                                  tab_Video);
        chk_Video->setObjectName(QStringLiteral("chk_Video"));
        grid->addWidget(cb_NTSC, 0, 0);
        grid->addWidget(chk_Video, 1, 0, 1, 2);
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(2, 1);
    }

    // Labels page.
    tab_Labels = new QWidget;
    {
        auto* grid = new QGridLayout(tab_Labels);
        lbl_DiscName = new QLabel(tr3("Captions2", "DiscName1", "Disc name:"), tab_Labels);
        txt_DiscName = new QLineEdit(tab_Labels);
        // A name of 62 characters with "%yyyy%" inserted grows to 68 and is kept whole, although
        // typing stops at 64.
        txt_DiscName->setValidator(new TypedLengthValidator(64, txt_DiscName));
        grid->addWidget(lbl_DiscName, 0, 0);
        grid->addWidget(txt_DiscName, 0, 1, 1, 3);
        auto* links = new QHBoxLayout;
        lbl_Time = linkLabel(tab_Labels, tr3("v15.5", "Time", "Time"));
        lbl_Day = linkLabel(tab_Labels, tr3("v15.5", "Day", "Day"));
        lbl_Month = linkLabel(tab_Labels, tr3("v15.5", "Month", "Month"));
        lbl_Year = linkLabel(tab_Labels, tr3("v15.5", "Year", "Year"));
        lbl_DiscNumber = linkLabel(tab_Labels, tr3("v15.5", "DiscNumber", "Disc number"));
        const std::pair<QLabel*, const char*> tokens[] = {{lbl_Time, "%time%"}, {lbl_Day, "%dd%"},
                                                          {lbl_Month, "%mm%"}, {lbl_Year, "%yyyy%"},
                                                          {lbl_DiscNumber, "%disc%"}};
        // Each label carries its token as a dynamic property. eventFilter recognises a link by
        // that property alone, so a new link needs only an entry in the table above.
        for (const auto& [label, token] : tokens) {
            links->addWidget(label);
            label->installEventFilter(this);
            label->setProperty("token", QString::fromLatin1(token));
        }
        links->addStretch();
        grid->addLayout(links, 1, 1, 1, 3);

        // Places a caption in the given column and its editor in the next one, so the pairs start
        // at columns 0 and 2. The limit is a real maximum length: unlike in the disc name, text
        // loaded by FormShow is cut to it as well.
        const auto field = [&](QLineEdit*& edit, int limit, const QString& caption, int row, int column) {
            edit = limitedEdit(tab_Labels, limit);
            grid->addWidget(new QLabel(caption, tab_Labels), row, column);
            grid->addWidget(edit, row, column + 1);
        };
        field(txt_Abstr, 35, tr3("v3.1.2", "Abstract", "Abstract file:"), 2, 0);
        field(txt_App, 128, tr3("Settings", "Application", "Application:"), 2, 2);
        field(txt_Bibl, 36, tr3("v3.1.2", "Bibliography", "Bibliography file:"), 3, 0);
        field(txt_DataPrep, 128, tr3("Settings", "Preparer", "Data preparer:"), 3, 2);
        field(txt_Copyr, 36, tr3("v3.1.2", "Copyright", "Copyright file:"), 4, 0);
        field(txt_Publisher, 128, tr3("Settings", "Publisher", "Publisher:"), 4, 2);
        field(txt_VolumeSet, 128, tr3("v3.1.2", "Set", "Set:"), 5, 0);
        field(txt_SystemID, 31, tr3("v3.1.2", "System", "System:"), 5, 2);
        chk_Multilabel = new QCheckBox(tr3("v11.0", "MultiLabel", "Use original disc name for new sessions"), tab_Labels);
        grid->addWidget(chk_Multilabel, 6, 0, 1, 4);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        grid->setRowStretch(7, 1);
    }

    // The order of these calls is the order of the tabs. The code below looks pages up by widget
    // with indexOf, so tabs can be moved without touching it.
    pc_Main->addTab(tab_Burn, tr3("Settings", "Burn", "Burn"));
    pc_Main->addTab(tab_Video, QStringLiteral("DVD-Video"));
    pc_Main->addTab(tab_Boot, tr3("Settings", "Boot", "Boot"));
    pc_Main->addTab(tab_ISO, QStringLiteral("ISO"));
    pc_Main->addTab(tab_UDF, QStringLiteral("UDF"));
    pc_Main->addTab(tab_Dates, tr3("Settings", "Dates", "Dates"));
    pc_Main->addTab(tab_Labels, tr3("Settings", "Labels", "Labels"));

    auto* buttons = new QHBoxLayout;
    btn_Default = new QPushButton(tr3("v2.3.3", "Default", "Default"), this);
    btn_OK = new QPushButton(tr3("Buttons", "OK", "OK"), this);
    btn_Cancel = new QPushButton(tr3("Buttons", "Cancel", "Cancel"), this);
    btn_OK->setDefault(true);
    buttons->addWidget(btn_Default);
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    outer->addLayout(buttons);

    // The signals are connected before FormShow runs, so its setChecked calls may already trigger
    // the toggle handlers; by now every widget they use exists.
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_Options::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Default, &QPushButton::clicked, this, &Tfrm_Options::btn_DefaultClick);
    connect(btn_Browse, &QToolButton::clicked, this, &Tfrm_Options::btn_BrowseClick);
    connect(chk_AutoBoot, &QCheckBox::toggled, this, &Tfrm_Options::chk_AutoBootClick);
    connect(chk_AutoISO, &QCheckBox::toggled, this, &Tfrm_Options::chk_AutoISOClick);
    connect(chk_AutoUDF, &QCheckBox::toggled, this, &Tfrm_Options::chk_AutoUDFClick);
    for (QRadioButton* radio : {chk_Original, chk_Compilation, chk_Custom})
        connect(radio, &QRadioButton::toggled, this, &Tfrm_Options::chk_CustomClick);

    // Pages by the file system and the boot mode.
    const int fs = main_.cb_FS != nullptr ? main_.cb_FS->currentIndex() : 2;
    const bool boot = main_.CompilationType == QStringLiteral("BOOT");
    // Outside boot mode index 0 leaves only the UDF page, 1 only the ISO page, and any other value
    // both. Boot mode shows ISO and Boot and hides UDF, whatever the index is.
    pc_Main->setTabVisible(pc_Main->indexOf(tab_ISO), boot || fs != 0);
    pc_Main->setTabVisible(pc_Main->indexOf(tab_UDF), !boot && fs != 1);
    pc_Main->setTabVisible(pc_Main->indexOf(tab_Boot), boot);
    // The profile comes after the rules above because it can only take file system pages away,
    // never bring one back. A hidden tab keeps its index and its widgets.
    const OptionsProfile profile = main_.optionsProfile();
    if (!profile.hasFileSystemPages)
        for (QWidget* page : {tab_Boot, tab_ISO, tab_UDF})
            pc_Main->setTabVisible(pc_Main->indexOf(page), false);
    pc_Main->setTabVisible(pc_Main->indexOf(tab_Dates), profile.hasDatesPage);
    pc_Main->setTabVisible(pc_Main->indexOf(tab_Labels), profile.hasLabelsPage);
    // Both flags are needed to see the page, but btn_OKClick asks for hasVideoPage only, so a tool
    // may have the video options without showing them.
    pc_Main->setTabVisible(pc_Main->indexOf(tab_Video), profile.hasVideoPage && profile.showVideoPage);
    // Hidden boxes are still filled by FormShow and read back by btn_OKClick, so a setting the
    // user cannot see normally passes through unchanged.
    chk_Finalize->setVisible(profile.hasFinalize);
    chk_Multilabel->setVisible(profile.hasMultiLabel);
    chk_Log->setVisible(profile.hasLogFile);
    lbl_Temp->setVisible(profile.hasLogFile);
    lbl_Copies->setVisible(profile.hasCopies);
    ud_Copies->setVisible(profile.hasCopies);
    if (profile.hasBurnPage) {
        pc_Main->setCurrentWidget(tab_Burn);
    } else {
        // A tool without a recorder: no burning controls, and the page of
        // what it makes comes first.
        pc_Main->setTabVisible(pc_Main->indexOf(tab_Burn), false);
        // Reads as boot first, then the file system: boot mode opens the Boot page, index 0 the
        // UDF page and any other index the ISO page.
        pc_Main->setCurrentWidget(boot ? tab_Boot : fs == 0 ? tab_UDF : tab_ISO);
    }

    // Comes last so that the hint counts the final set of visible controls. Each dimension takes
    // the larger value: a hint of 540 by 360, from long translations for instance, gives 540 by
    // 381.
    setFixedSize(QSize(516, 381).expandedTo(sizeHint()));
}

// Turns the release of a mouse button over a link label into an inserted token and consumes the
// event. Everything without a token property goes on to the base class.
bool Tfrm_Options::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const QVariant token = watched->property("token");
        if (token.isValid()) {
            InsertDiscNameToken(token.toString());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Copies the options into the widgets and changes nothing in the main window. o is a reference to
// the ToolOptions part of the window, not a copy.
void Tfrm_Options::FormShow()
{
    const ToolOptions& o = main_;
    chk_Original->setChecked(o.int_Date == 0);
    chk_Compilation->setChecked(o.int_Date == 1);
    // Any value other than 0 and 1 counts as custom, so one of the buttons is checked in every
    // case. An odd value such as 5 is stored as 2 by the next OK with Custom still selected.
    chk_Custom->setChecked(o.int_Date != 0 && o.int_Date != 1);
    // Times never read from the settings show as now, as a fresh read would.
    const auto shown = [](const QDateTime& t) { return t.isValid() ? t : QDateTime::currentDateTime(); };
    // Date and time come from the same stored value but go to separate editors.
    dt_Created->setDate(shown(o.date_CustomCreated).date());
    dt_Created2->setTime(shown(o.date_CustomCreated).time());
    dt_Modified->setDate(shown(o.date_CustomModified).date());
    dt_Modified2->setTime(shown(o.date_CustomModified).time());
    dt_Accessed->setDate(shown(o.date_CustomAccessed).date());
    dt_Accessed2->setTime(shown(o.date_CustomAccessed).time());

    chk_Lowest->setChecked(o.bool_LowSpeed);
    chk_Finalize->setChecked(o.Finalize);
    chk_Eject->setChecked(o.Eject);
    chk_Verify->setChecked(o.Verify);
    chk_BurnProof->setChecked(o.BurnProof);
    chk_OPC->setChecked(o.OPC);
    // The number is set as text because btn_OKClick reads the text back, not the spin box's value.
    Edit1->setText(QString::number(o.Buffer));
    txt_Copies->setText(QString::number(o.int_Copies));
    chk_Multilabel->setChecked(o.MultiLabel);
    chk_Log->setChecked(o.LogFile);
    txt_BootImage->setText(o.BootImage);
    chk_AutoBoot->setChecked(o.AutoBoot);
    cb_Emulation->setCurrentIndex(o.Emulation);
    cb_Platform->setCurrentIndex(o.Bootplatform);
    txt_Sector->setText(o.Sectors);
    txt_Segment->setText(o.Segment);
    txt_BootMessage->setText(o.Bootmessage);
    chk_AutoISO->setChecked(o.AutoISO);
    cb_FileSystem->setCurrentIndex(o.ISOFileSystem);
    cb_Length->setCurrentIndex(o.FileLength);
    chk_Depth->setChecked(o.Depth);
    chk_Ext->setChecked(o.Ext);
    chk_AutoUDF->setChecked(o.AutoUDF);
    cb_UDFVersion->setCurrentIndex(o.UDFVersion);
    cb_UDFPartition->setCurrentIndex(o.UDFPartition);
    txt_Abstr->setText(o.Abstr);
    txt_App->setText(o.App);
    txt_Bibl->setText(o.Bibl);
    txt_Copyr->setText(o.Copyr);
    txt_DataPrep->setText(o.DataPrep);
    txt_Publisher->setText(o.Publisher);
    txt_VolumeSet->setText(o.VolumeSet);
    txt_SystemID->setText(o.SystemID);
    txt_DiscName->setText(o.str_DiscTitle);
    // int_Pal holds more than the TV system, so only its NTSC or PAL part is turned into an index
    // here.
    cb_NTSC->setCurrentIndex(dvdModeIsNtsc(o.int_Pal) ? 0 : 1);
    chk_Video->setChecked(o.bool_DVDVideo);

    // A check box emits toggled only when its state changes, so a box that already had the stored
    // state ran no handler. These calls derive the enabled states from the boxes in either case.
    chk_AutoBootClick();
    chk_AutoISOClick();
    chk_AutoUDFClick();
    chk_CustomClick();
}

// Greys out the manual boot settings while the automatic ones are in use. The values stay in the
// fields and are saved on OK, so unticking the box brings them back. The boot image itself is
// needed in both modes and is left enabled.
void Tfrm_Options::chk_AutoBootClick()
{
    const bool manual = !chk_AutoBoot->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lbl_Emulation, cb_Emulation, lbl_Platform, cb_Platform,
                                                      lbl_Sector, txt_Sector, lbl_Segment, txt_Segment,
                                                      lbl_BootMessage, txt_BootMessage})
        w->setEnabled(manual);
}

void Tfrm_Options::chk_AutoISOClick()
{
    const bool manual = !chk_AutoISO->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lbl_FileSystem, cb_FileSystem, lbl_Length, cb_Length,
                                                      chk_Depth, chk_Ext})
        w->setEnabled(manual);
}

void Tfrm_Options::chk_AutoUDFClick()
{
    const bool manual = !chk_AutoUDF->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lbl_UDFPartition, cb_UDFPartition, lbl_UDFVersion, cb_UDFVersion})
        w->setEnabled(manual);
}

// Connected to all three radio buttons, so one change of choice can run it twice. It looks only at
// the state of chk_Custom, which makes repeated calls harmless.
void Tfrm_Options::chk_CustomClick()
{
    const bool custom = chk_Custom->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{dt_Created, dt_Created2, dt_Modified, dt_Modified2,
                                                      dt_Accessed, dt_Accessed2})
        w->setEnabled(custom);
}

// Inserts a token at the caret or over the selection of the disc name. With "Disc ", the caret at
// 5 and "%disc%", the name becomes "Disc %disc%" and the caret moves to 11.
void Tfrm_Options::InsertDiscNameToken(const QString& token)
{
    // Selection and caret have to be read before setText, which clears the one and moves the other
    // to the end. Without a selection selectionStart is -1 and the length 0, which insertToken
    // takes as a plain insertion.
    const TokenInsertion result =
        insertToken(txt_DiscName->text(), txt_DiscName->selectionStart(),
                    int(txt_DiscName->selectedText().size()), txt_DiscName->cursorPosition(), token);
    txt_DiscName->setText(result.text);
    txt_DiscName->setCursorPosition(result.caret);
    // Gives the focus back to the name, so typing goes on right behind the token.
    txt_DiscName->setFocus();
}

void Tfrm_Options::btn_BrowseClick()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), QString(), QStringLiteral("Boot Image File (*.ima *.img *.bin)"));
    // A cancelled file dialog returns an empty name, and the path already in the field then stays.
    if (!file.isEmpty() && QFileInfo(file).isFile())
        txt_BootImage->setText(file);
}

// Resets the widgets only; nothing is stored before OK, and Cancel drops the defaults again. The
// custom dates keep their values but are disabled, as the original file dates become the choice.
void Tfrm_Options::btn_DefaultClick()
{
    const OptionsProfile profile = main_.optionsProfile();
    // The cache size and the state of Finalize depend on the tool, so their defaults come through
    // the profile. Without defaultResetsCache the number in the field stays.
    if (profile.defaultResetsCache)
        Edit1->setText(QStringLiteral("128"));
    chk_Lowest->setChecked(false);
    chk_Original->setChecked(true);
    chk_Finalize->setChecked(profile.finalizeDefault);
    chk_Verify->setChecked(false);
    chk_OPC->setChecked(true);
    chk_BurnProof->setChecked(true);
    chk_Eject->setChecked(true);
    chk_Multilabel->setChecked(false);
    chk_Log->setChecked(false);
    txt_BootImage->clear();
    chk_AutoBoot->setChecked(true);
    // Index 2 is the 1.44MB floppy and platform 0 is 80x86; both follow the order in which
    // FormCreate adds the entries and have to be changed along with it.
    cb_Emulation->setCurrentIndex(2);
    cb_Platform->setCurrentIndex(0);
    txt_Sector->setText(QStringLiteral("1"));
    txt_Segment->setText(QStringLiteral("1984"));
    txt_BootMessage->setText(QStringLiteral("Pyrovane Boot Loader"));
    chk_AutoISO->setChecked(true);
    // Index 1 is ISO 9660 with Joliet, and length index 2 is ISO Level 3.
    cb_FileSystem->setCurrentIndex(1);
    cb_Length->setCurrentIndex(2);
    chk_Depth->setChecked(true);
    chk_Ext->setChecked(false);
    chk_AutoUDF->setChecked(true);
    // Index 3 is UDF 2.01, and partition 0 is the physical one.
    cb_UDFVersion->setCurrentIndex(3);
    cb_UDFPartition->setCurrentIndex(0);
    // txt_App is left out of the list because it gets a text of its own instead of being emptied.
    for (QLineEdit* e : {txt_Abstr, txt_Bibl, txt_Copyr, txt_DataPrep, txt_Publisher, txt_VolumeSet, txt_SystemID})
        e->clear();
    txt_App->setText(QStringLiteral("Pyrovane"));
    // The tokens are the ones the link labels insert. They are kept as tokens in the field and in
    // the stored title, not replaced by the current time here.
    txt_DiscName->setText(QStringLiteral("%time%_%dd%%mm%%yyyy%"));
    chk_AutoBootClick();
    chk_AutoISOClick();
    chk_AutoUDFClick();
    chk_CustomClick();
    txt_Copies->setText(QStringLiteral("1"));
    cb_NTSC->setCurrentIndex(0);
    chk_Video->setChecked(false);
}

// Shows a message and leads the user to the field it concerns. The text is kept in lastError_
// before the box opens, since exec() blocks until the box is closed.
void Tfrm_Options::showError(const QString& text, QWidget* field)
{
    lastError_ = text;
    // The page has to be in front before its field can take the focus. A field outside the pages,
    // such as btn_OK, belongs to none of them, so the current page stays.
    for (int i = 0; i < pc_Main->count(); ++i)
        if (pc_Main->widget(i)->isAncestorOf(field))
            pc_Main->setCurrentIndex(i);
    field->setFocus();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"), text, QMessageBox::Ok, this);
    box.exec();
}

// Works in a fixed order: check the numbers, collect all values in a copy, write the file, then
// take the copy over. Each failure returns before accept(), so the dialog stays open with the
// user's input in it.
void Tfrm_Options::btn_OKClick()
{
    lastError_.clear();
    // Every field is checked before any is taken, so a bad one changes
    // nothing in the window or the file.
    const auto cache = parseDigitField(Edit1->text());
    // An empty field gives no number and ends here too. The check allows 0 to 9999, the range of
    // the spin box, not just the 1024 its arrows reach.
    if (!cache || *cache > 9999) {
        showError(QStringLiteral("'%1' is not a valid integer value").arg(Edit1->text()), Edit1);
        return;
    }
    const bool hasCopies = main_.optionsProfile().hasCopies;
    // A tool without copies gets 1, which passes the check below, so a hidden field can never
    // block OK. That 1 is not stored.
    const auto copies = hasCopies ? parseDigitField(txt_Copies->text()) : std::optional<long long>(1);
    if (!copies || *copies < 1 || *copies > 99) {
        showError(QStringLiteral("'%1' is not a valid integer value").arg(txt_Copies->text()), txt_Copies);
        return;
    }

    // Starting from the current options keeps the values that this dialog does not edit or that
    // the conditions below leave out.
    ToolOptions o = main_; // the new values, taken over only once they are stored
    o.bool_LowSpeed = chk_Lowest->isChecked();
    o.Buffer = std::uint32_t(*cache);
    o.int_Date = chk_Original->isChecked() ? 0 : chk_Compilation->isChecked() ? 1 : 2;
    // The custom dates are taken only when they are in use. Otherwise the stored ones stay, and
    // the current time FormShow displays for a date never set does not end up in the settings.
    if (o.int_Date == 2) {
        o.date_CustomCreated = QDateTime(dt_Created->date(), dt_Created2->time());
        o.date_CustomModified = QDateTime(dt_Modified->date(), dt_Modified2->time());
        o.date_CustomAccessed = QDateTime(dt_Accessed->date(), dt_Accessed2->time());
    }
    o.str_DiscTitle = txt_DiscName->text();
    o.Finalize = chk_Finalize->isChecked();
    o.Verify = chk_Verify->isChecked();
    o.OPC = chk_OPC->isChecked();
    o.BurnProof = chk_BurnProof->isChecked();
    o.Eject = chk_Eject->isChecked();
    o.MultiLabel = chk_Multilabel->isChecked();
    o.LogFile = chk_Log->isChecked();
    o.BootImage = txt_BootImage->text();
    o.AutoBoot = chk_AutoBoot->isChecked();
    o.Emulation = std::int16_t(cb_Emulation->currentIndex());
    o.Bootplatform = std::int16_t(cb_Platform->currentIndex());
    // Sectors and segment are stored as the text in the field, without parsing; an empty field is
    // stored as empty.
    o.Sectors = txt_Sector->text();
    o.Segment = txt_Segment->text();
    o.Bootmessage = txt_BootMessage->text();
    o.AutoISO = chk_AutoISO->isChecked();
    o.ISOFileSystem = std::int16_t(cb_FileSystem->currentIndex());
    o.FileLength = std::int16_t(cb_Length->currentIndex());
    o.Depth = chk_Depth->isChecked();
    o.Ext = chk_Ext->isChecked();
    o.AutoUDF = chk_AutoUDF->isChecked();
    o.UDFVersion = std::int16_t(cb_UDFVersion->currentIndex());
    o.UDFPartition = std::int16_t(cb_UDFPartition->currentIndex());
    o.Abstr = txt_Abstr->text();
    o.App = txt_App->text();
    o.Bibl = txt_Bibl->text();
    o.Copyr = txt_Copyr->text();
    o.DataPrep = txt_DataPrep->text();
    o.Publisher = txt_Publisher->text();
    o.VolumeSet = txt_VolumeSet->text();
    o.SystemID = txt_SystemID->text();
    // Matches the check above: for a tool without copies the stored number stays as it was.
    if (hasCopies)
        o.int_Copies = int(*copies);
    // The page's TV system changes that of the DVD mode; its aspect stays.
    if (main_.optionsProfile().hasVideoPage) {
        // Starts from the old mode and changes just the TV system, so an untouched choice on a
        // page that is not shown keeps the system as it was.
        o.int_Pal = dvdModeWithTvSystem(o.int_Pal, cb_NTSC->currentIndex() == 0);
        o.bool_DVDVideo = chk_Video->isChecked();
    }

    IniFile file(platform::settingsFolder() / "pyrovane.ini");
    const OptionsProfile profile = main_.optionsProfile();
    // If the file cannot be written, the main window still has its old options, so window and file
    // do not drift apart. The message names the error, and the focus goes to OK for another try.
    if (!file.update([&](IniDocument& doc) { writeOptions(doc, profile, o); })) {
        showError(QStringLiteral("Cannot write %1").arg(file.error()), btn_OK);
        return;
    }
    // Assigns only the ToolOptions part of the main window; the window itself is not copied. This
    // has to come before PrepareDiscLabel, so that the call finds the new title in place, and
    // accept() comes last so that the caller resumes with everything updated.
    static_cast<ToolOptions&>(main_) = o;
    main_.PrepareDiscLabel();
    accept();
}

} // namespace pyrovane::shell
