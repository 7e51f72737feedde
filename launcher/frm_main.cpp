/*
 * The launcher window offers one table of commands, kCommands, in three interchangeable pages
 * (icon tiles, categories, plain buttons) and in the File menu; each entry calls runCommand with
 * its table index, and RunTool starts the program as a separate process. The check marks of the
 * View menu hold the current layout, icon set and theme, and currentSettings reads the first two
 * back from there when settings are saved. The constructor builds widgets without captions,
 * applies the defaults, fills in the texts and only then lets LoadSettings replay stored choices
 * through the same handlers the menu uses. The first show starts a short timer that launches the
 * update fetch, whose answer comes back through a second timer to the update dialog.
 */
#include "launcher/frm_main.h"

#include "launcher/frm_settings.h"
#include "launcher/frm_update.h"
#include "launcher/icon_sets.h"
#include "launcher/update_version.h"
#include "launcher/web_data.h"
#include "platform/app_paths.h"
#include "platform/desktop_open.h"
#include "shell/frm_about.h"
#include "shell/glass_button.h"
#include "shell/help.h"
#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/translation.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace pyrovane::launcher {

using shell::TColor;
using shell::TrkGlassButton;

namespace {

// Colours of the design, as VCL values ($00BBGGRR).
constexpr TColor kPanelFont = 1513239;
constexpr TColor kIconsPanel = 16711422;
// The lowest byte is red: 16248808 is $F7EFE8, so red is 232, green 239 and blue 247. Read as an
// ordinary RGB number it would swap red and blue, which is why each of these values goes through
// shell::toQColor first.
constexpr TColor kTileFace = 16248808;
constexpr TColor kTileDown = 16244937;
constexpr TColor kTileFrame = 15912876;
constexpr TColor kCategoryColumn = 16316664;
constexpr TColor kCategoryTileFace = 16446961;
constexpr TColor kCategoryTileDown = 16371364;

constexpr int kTileWidth = 96;   // pnl_Button
// Height of a tile row including the space below it: layoutIconRows makes the tiles 10 pixels
// lower, so 92 pixels of tile and 10 of gap.
constexpr int kRowHeight = 102;
constexpr int kTileGap = 40;     // right margin of a tile but the last of a row
constexpr int kGridButtonHeight = 36;
// Left edges of the four category columns and, below, top edges of the four button rows in
// pnl_Margins2. Rows are 44 apart, which leaves 8 pixels between buttons 36 high. The row array
// has four entries, so a category may hold at most four commands in this layout; a fifth would
// index past its end.
constexpr std::array<int, 4> kGridColumns{24, 176, 344, 488};
constexpr std::array<int, 4> kGridRows{88, 132, 176, 220};

// Gives a panel a fixed background and the common text colour through its palette. The automatic
// fill is needed because a plain child widget does not paint its own background, so the Window
// colour alone would not show.
void paintPanel(QWidget* panel, TColor color)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, shell::toQColor(color));
    palette.setColor(QPalette::WindowText, shell::toQColor(kPanelFont));
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
}

QString T(const char* section, const char* key, const char* english)
{
    return TextKey{section, key, english}.translated();
}

// The caption of a menu item or button shows "&" as it is.
QString literalCaption(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The order of the steps matters. The hidden measuring panels come first, then the menus and the
// three pages, then the fonts and theme entries that need those widgets. LoadSettings must stay
// last, because it triggers menu actions that touch the tiles, pages and hint line.
Tfrm_Main::Tfrm_Main(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), programFolder_(programFolder)
{
    setObjectName(QStringLiteral("frm_Main"));
    // The flags name the title bar buttons one by one; the maximise button is not among them,
    // while minimise and close are.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setMinimumSize(560, 480);

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(body);

    // pnl_Button and pnl_Spacing are never shown. They serve as measures: layoutIconRows and
    // FormResize take the tile size from the first, and Horizontal1Click takes the image spacing
    // from the second.
    pnl_Button = new QWidget(body);
    pnl_Button->setObjectName(QStringLiteral("pnl_Button"));
    pnl_Button->setFixedSize(kTileWidth, kRowHeight);
    pnl_Button->hide();
    pnl_Spacing = new QWidget(body);
    pnl_Spacing->setObjectName(QStringLiteral("pnl_Spacing"));
    pnl_Spacing->setFixedWidth(4);
    pnl_Spacing->hide();

    buildMenus();
    buildIconsLayout();
    buildCategoriesLayout();
    buildButtonsLayout();

    pnl_Hint = new QLabel(body);
    pnl_Hint->setObjectName(QStringLiteral("pnl_Hint"));
    pnl_Hint->setFixedHeight(20);
    pnl_Hint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Plain text keeps a hint that contains angle brackets from being interpreted as rich text.
    pnl_Hint->setTextFormat(Qt::PlainText);
    paintPanel(pnl_Hint, kIconsPanel);
    pnl_Hint->hide();

    // The three pages share the stretch, but a hidden widget takes no room in a box layout. With
    // one page shown at a time, that page gets everything above the hint line.
    column->addWidget(pnl_Classic, 1);
    column->addWidget(pnl_Modern, 1);
    column->addWidget(pnl_Buttons, 1);
    column->addWidget(pnl_Hint);
    pnl_Modern->hide();
    pnl_Buttons->hide();

    // Buttons layout: the first button's font one point larger, for all.
    QFont buttonFont = btn_Command[0]->font();
    buttonFont.setPointSizeF(buttonFont.pointSizeF() + 1);
    for (QPushButton* b : btn_Command)
        b->setFont(buttonFont);
    // Category buttons: image offset and spacing a quarter of their height,
    // font one point larger; the category tiles one point larger again.
    QFont categoryFont = btn_Category[0]->font();
    categoryFont.setPointSizeF(categoryFont.pointSizeF() + 1);
    for (TrkGlassButton* b : btn_Category) {
        // The buttons have a fixed height of 40, so offset and spacing both come out as 10 pixels.
        b->setImageOffset(b->height() / 4);
        b->setImageSpacing(b->height() / 4);
        b->setFont(categoryFont);
    }
    QFont categoryTileFont = categoryFont;
    categoryTileFont.setPointSizeF(categoryFont.pointSizeF() + 1);
    for (TrkGlassButton* b : tile_Category)
        b->setFont(categoryTileFont);

    buildThemeMenu();
    setWindowTitle(QStringLiteral("Pyrovane Premium"));
    const shell::LanguageFile language = shell::GetTranslation(programFolder_);
    str_LangFile = language.path;
    int_CodePage = language.codePage;
    resize(int_Width, int_Height);

    // Started by the first showEvent. The 10 ms let control return to the event loop before the
    // fetch is set up.
    tmr_Update = new QTimer(this);
    tmr_Update->setSingleShot(true);
    tmr_Update->setInterval(10);
    connect(tmr_Update, &QTimer::timeout, this, &Tfrm_Main::tmr_UpdateTimer);
    // Started by CheckUpdateData once a newer version is known; its handler opens the update
    // dialog.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_Main::Timer1Timer);

    // The contents of these two pages are placed by hand in FormResize, so their resizes have to
    // be watched. pnl_Modern is missing here because ordinary layouts arrange it.
    for (QWidget* panel : {pnl_Classic, pnl_Buttons})
        panel->installEventFilter(this);

    // These calls establish a complete default state, first category and default icons included,
    // so that LoadSettings only has to apply what differs.
    layoutIconRows();
    ShowCategory(0);
    ApplyIconSet(0);
    TranslateMain();
    LoadSettings();
}

Tfrm_Main::~Tfrm_Main()
{
    // The OnData callback holds a pointer to this window. The window can be destroyed without
    // having been closed, so the fetch is stopped here as well as in closeEvent.
    if (Update != nullptr) {
        Update->Abort();
        Update->Wait();
    }
}

// --- building ------------------------------------------------------------------

void Tfrm_Main::buildMenus()
{
    // Menus and entries start with empty captions, which TranslateMain fills in. Literal names,
    // such as that of the Windows 11 icon set, are given at once.
    mnu_File = menuBar()->addMenu(QString());
    mnu_File->setObjectName(QStringLiteral("mnu_File"));
    for (int c = 0; c < 4; ++c) {
        mnu_Categories[size_t(c)] = mnu_File->addMenu(QString());
        mnu_Categories[size_t(c)]->setObjectName(QStringLiteral("mnu_Category%1").arg(c));
    }
    // The index i is the same in kCommands, mnu_Command, tile_Icons, tile_Category and
    // btn_Command, and TranslateMain relies on that. The category number picks the submenu and
    // must lie between 0 and 3.
    for (size_t i = 0; i < kCommands.size(); ++i) {
        QAction* item = mnu_Categories[size_t(kCommands[i].category)]->addAction(QString());
        item->setObjectName(QStringLiteral("mnu_") + QLatin1String(kCommands[i].id));
        connect(item, &QAction::triggered, this, [this, i] { runCommand(int(i)); });
        mnu_Command[i] = item;
    }
    mnu_File->addSeparator();
    Openlog1 = mnu_File->addAction(QString(), this, &Tfrm_Main::Openlog1Click);
    Settings1 = mnu_File->addAction(QString(), this, &Tfrm_Main::Settings1Click);
    mnu_File->addSeparator();
    Restoredefaults1 = mnu_File->addAction(QString(), this, &Tfrm_Main::Restoredefaults1Click);
    mnu_File->addSeparator();
    Exit1 = mnu_File->addAction(QString(), this, &QWidget::close);

    mnu_View = menuBar()->addMenu(QString());
    layoutGroup_ = new QActionGroup(this);
    Horizontal1 = mnu_View->addAction(QString(), this, &Tfrm_Main::Horizontal1Click);
    Buttons1 = mnu_View->addAction(QString(), this, &Tfrm_Main::Buttons1Click);
    Categories1 = mnu_View->addAction(QString(), this, &Tfrm_Main::Categories1Click);
    // An action group is exclusive by default: checking one entry unchecks the others. That is why
    // layoutValue can find the layout by asking the entries in turn.
    for (QAction* a : {Horizontal1, Buttons1, Categories1}) {
        a->setCheckable(true);
        layoutGroup_->addAction(a);
    }
    Horizontal1->setChecked(true);
    mnu_View->addSeparator();
    mnu_Icons = mnu_View->addMenu(QString());
    iconGroup_ = new QActionGroup(this);
    // The menu order differs from the set numbers: the entries pass 0, 2 and 1. The numbers are
    // what iconSet returns and the settings store, so moving an entry must not change its number.
    Default2 = mnu_Icons->addAction(QString(), this, [this] { ApplyIconSet(0); });
    Windows111 = mnu_Icons->addAction(QStringLiteral("Windows 11"), this, [this] { ApplyIconSet(2); });
    Classicicons1 = mnu_Icons->addAction(QString(), this, [this] { ApplyIconSet(1); });
    for (QAction* a : {Default2, Windows111, Classicicons1}) {
        a->setCheckable(true);
        iconGroup_->addAction(a);
    }
    Default2->setChecked(true);
    mnu_View->addSeparator();
    mnu_Theme = mnu_View->addMenu(QString());
    mnu_View->addSeparator();

    mnu_Help = menuBar()->addMenu(QString());
    Help2 = mnu_Help->addAction(QString(), this, &Tfrm_Main::Help2Click);
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    mnu_Help->addSeparator();
    CheckUpdates1 = mnu_Help->addAction(QString());
    CheckUpdates1->setCheckable(true);
    CheckUpdates1->setChecked(true);
    // Stays hidden until the first showEvent. The entry has no handler of its own; its check mark
    // is read when the window first appears and when settings are saved.
    CheckUpdates1->setVisible(false);
    mnu_Help->addSeparator();
    About1 = mnu_Help->addAction(QString(), this, &Tfrm_Main::About1Click);
}

void Tfrm_Main::buildIconsLayout()
{
    pnl_Classic = new QWidget(centralWidget());
    pnl_Classic->setObjectName(QStringLiteral("pnl_Classic"));
    paintPanel(pnl_Classic, kIconsPanel);
    // pnl_Margins has no layout: layoutIconRows gives it a size and FormResize centres it in the
    // page.
    pnl_Margins = new QWidget(pnl_Classic);
    pnl_Margins->setObjectName(QStringLiteral("pnl_Margins"));
    std::array<int, 4> inRow{};
    for (int r = 0; r < 4; ++r) {
        pnl_Rows[size_t(r)] = new QWidget(pnl_Margins);
        pnl_Rows[size_t(r)]->setObjectName(r == 0 ? QStringLiteral("pnl_Top") : QStringLiteral("pnl_Top%1").arg(r + 1));
    }
    for (size_t i = 0; i < kCommands.size(); ++i) {
        const int row = kCommands[i].category;
        auto* tile = new TrkGlassButton(pnl_Rows[size_t(row)]);
        tile->setObjectName(QStringLiteral("tile_") + QLatin1String(kCommands[i].id));
        tile->setGlyphLayout(TrkGlassButton::GlyphLayout::Top);
        tile->setImageOffset(12);
        tile->setBottomMargin(16);
        tile->setGlossLevel(75);
        tile->setLightHeight(25);
        tile->setColor(kTileFace);
        tile->setDownColor(kTileDown);
        tile->setFrameColor(kTileFrame);
        tile->setTextColor(kPanelFont);
        // The tile remembers its place within its row, counted per category. The third tile of a
        // row gets column 2, and layoutIconRows turns that into a left edge of 2 * (96 + 40) =
        // 272.
        tile->setProperty("column", inRow[size_t(row)]++);
        tile->setImageSpacing(2);
        connect(tile, &QAbstractButton::clicked, this, [this, i] { runCommand(int(i)); });
        tile_Icons[i] = tile;
    }
}

void Tfrm_Main::buildCategoriesLayout()
{
    pnl_Modern = new QWidget(centralWidget());
    pnl_Modern->setObjectName(QStringLiteral("pnl_Modern"));
    paintPanel(pnl_Modern, 0xFFFFFF);
    auto* row = new QHBoxLayout(pnl_Modern);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    pnl_Categories = new QWidget(pnl_Modern);
    pnl_Categories->setObjectName(QStringLiteral("pnl_Categories"));
    pnl_Categories->setFixedWidth(160);
    paintPanel(pnl_Categories, kCategoryColumn);
    auto* buttons = new QVBoxLayout(pnl_Categories);
    buttons->setContentsMargins(2, 2, 2, 0);
    buttons->setSpacing(0);
    for (int c = 0; c < 4; ++c) {
        auto* b = new TrkGlassButton(pnl_Categories);
        b->setObjectName(QStringLiteral("btn_Category%1").arg(c));
        b->setFixedHeight(40);
        b->setGlyphLayout(TrkGlassButton::GlyphLayout::Left);
        b->setTextLeftAligned(true);
        b->setIconSize(QSize(16, 16));
        b->setIcon(categoryIcon(c, programFolder_));
        b->setColor(kTileFace);
        b->setDownColor(kTileDown);
        b->setFrameColor(kTileDown);
        b->setTextColor(kPanelFont);
        b->setCheckable(true);
        // A click on a checkable button toggles it before the signal arrives, so a click on the
        // current category would leave it unchecked. ShowCategory sets the check marks anew and
        // thereby puts that right.
        connect(b, &QAbstractButton::clicked, this, [this, c] { ShowCategory(c); });
        buttons->addWidget(b);
        btn_Category[size_t(c)] = b;
    }
    buttons->addStretch(1);
    row->addWidget(pnl_Categories);

    auto* stack = new QWidget(pnl_Modern);
    auto* cell = new QGridLayout(stack);
    cell->setContentsMargins(0, 0, 0, 0);
    // The order of the names follows the category numbers in kCommands.
    static const char* const names[4] = {"sb_Data", "sb_Multimedia", "sb_DiscImages", "sb_Utilities"};
    std::array<QVBoxLayout*, 4> columns{};
    for (int c = 0; c < 4; ++c) {
        QWidget* panel = new QWidget(stack);
        panel->setObjectName(QLatin1String(names[c]));
        paintPanel(panel, kIconsPanel);
        columns[size_t(c)] = new QVBoxLayout(panel);
        columns[size_t(c)]->setContentsMargins(4, 2, 5, 2);
        columns[size_t(c)]->setSpacing(10); // 2 below a tile, 8 above the next
        // All four panels lie in the same grid cell, one on top of the other; ShowCategory keeps
        // at most one of them visible.
        cell->addWidget(panel, 0, 0);
        sb_Panels[size_t(c)] = panel;
    }
    for (size_t i = 0; i < kCommands.size(); ++i) {
        const int c = kCommands[i].category;
        auto* tile = new TrkGlassButton(sb_Panels[size_t(c)]);
        tile->setObjectName(QStringLiteral("cat_") + QLatin1String(kCommands[i].id));
        tile->setFixedHeight(72);
        tile->setGlyphLayout(TrkGlassButton::GlyphLayout::Left);
        tile->setTextLeftAligned(true);
        tile->setImageOffset(24);
        tile->setImageSpacing(24);
        tile->setColor(kCategoryTileFace);
        tile->setDownColor(kCategoryTileDown);
        tile->setFrameColor(kCategoryTileDown);
        tile->setTextColor(kPanelFont);
        connect(tile, &QAbstractButton::clicked, this, [this, i] { runCommand(int(i)); });
        columns[size_t(c)]->addWidget(tile);
        tile_Category[i] = tile;
    }
    // The stretch at the end takes the spare height, so the tiles stay together at the top. It has
    // to be added after the tiles.
    for (QVBoxLayout* l : columns)
        l->addStretch(1);
    row->addWidget(stack, 1);
}

void Tfrm_Main::buildButtonsLayout()
{
    pnl_Buttons = new QWidget(centralWidget());
    pnl_Buttons->setObjectName(QStringLiteral("pnl_Buttons"));
    paintPanel(pnl_Buttons, kIconsPanel);
    pnl_Margins2 = new QWidget(pnl_Buttons);
    pnl_Margins2->setObjectName(QStringLiteral("pnl_Margins2"));
    pnl_Margins2->setFixedSize(640, 430);
    std::array<int, 4> inColumn{};
    // Tab order runs down each column: the buttons are made column by column.
    QWidget* previous = nullptr;
    // The outer loop goes by category for the sake of the tab order, yet each button is stored
    // under its table index i, as in the other arrays.
    for (int c = 0; c < 4; ++c)
        for (size_t i = 0; i < kCommands.size(); ++i) {
            if (kCommands[i].category != c)
                continue;
            auto* b = new QPushButton(pnl_Margins2);
            b->setObjectName(QStringLiteral("btn_") + QLatin1String(kCommands[i].id));
            // inColumn counts the buttons already placed in a column. The second command of
            // category 2, for example, lands at x 344, y 132.
            b->setGeometry(kGridColumns[size_t(c)], kGridRows[size_t(inColumn[size_t(c)]++)], 129, kGridButtonHeight);
            connect(b, &QPushButton::clicked, this, [this, i] { runCommand(int(i)); });
            if (previous != nullptr)
                setTabOrder(previous, b);
            previous = b;
            btn_Command[i] = b;
        }
}

void Tfrm_Main::buildThemeMenu()
{
    // The System entry is made first and checked, so the group has a valid choice even when no
    // theme file is found.
    themeGroup_ = new QActionGroup(this);
    Theme_System = mnu_Theme->addAction(QStringLiteral("System"));
    Theme_System->setCheckable(true);
    Theme_System->setChecked(true);
    Theme_System->setData(QString());
    themeGroup_->addAction(Theme_System);
    connect(Theme_System, &QAction::triggered, this, [this] { ApplyTheme(Theme_System); });
    mnu_Theme->addSeparator();
    // An empty path would make QDir look in the current directory, so without a program folder the
    // menu ends with the System entry.
    if (programFolder_.isEmpty())
        return;
    const QStringList files = QDir(QDir(programFolder_).filePath(QStringLiteral("themes")))
                                  .entryList({QStringLiteral("*.qss")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& file : files) {
        // Only the last extension is cut off: a file dark.blue.qss gives the theme name dark.blue.
        const QString name = QFileInfo(file).completeBaseName();
        // A file named System, in whatever case, would duplicate the fixed entry. Names for which
        // themeFilePath finds nothing get no entry either.
        if (name.compare(QStringLiteral("System"), Qt::CaseInsensitive) == 0
            || !shell::themeFilePath(programFolder_, name))
            continue;
        // Only the caption has its "&" doubled. The item's data keeps the plain name, which
        // ApplyTheme uses to find the theme and LoadSettings compares with the stored one.
        QAction* item = mnu_Theme->addAction(literalCaption(name));
        item->setObjectName(QStringLiteral("theme_") + name);
        item->setCheckable(true);
        item->setData(name);
        themeGroup_->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { ApplyTheme(item); });
    }
}

// --- captions ------------------------------------------------------------------

void Tfrm_Main::TranslateMain()
{
    // Sets each caption from its key, so the method can run again on the same widgets. It needs
    // the menus and all three pages to exist, since the loops below write to every one of them.
    mnu_File->setTitle(T("v3.0", "File", "File"));
    Openlog1->setText(T("v15.5", "OpenLog", "View log"));
    Settings1->setText(T("v3.0", "Settings", "Settings"));
    Restoredefaults1->setText(T("v3.1.3", "Restore", "Restore default settings"));
    Exit1->setText(T("Menus", "Exit", "Exit"));
    mnu_View->setTitle(T("v3.0", "View", "View"));
    Horizontal1->setText(T("Strings", "Icons", "Icons"));
    Buttons1->setText(T("v8.0", "Buttons", "Buttons"));
    Categories1->setText(T("v10.1", "Categories", "Categories"));
    mnu_Icons->setTitle(T("Strings", "Icons", "Icons"));
    Default2->setText(T("v2.3.3", "Default", "Default"));
    Classicicons1->setText(T("v10.1", "Classic", "Classic icons"));
    mnu_Theme->setTitle(T("v14.0", "Theme", "Theme"));
    mnu_Help->setTitle(T("Menus", "Help", "Help"));
    Help2->setText(T("Menus", "Help", "Help"));
    CheckUpdates1->setText(T("Settings", "CheckUpdates", "Check for updates"));
    About1->setText(T("Welcome Hints", "About", "About"));

    for (int c = 0; c < 4; ++c) {
        btn_Category[size_t(c)]->setText(kCategoryCaptions[size_t(c)].translated());
        mnu_Categories[size_t(c)]->setTitle(btn_Category[size_t(c)]->text());
    }
    for (size_t i = 0; i < kCommands.size(); ++i) {
        const LauncherCommand& command = kCommands[i];
        const QString description = command.description.translated();
        // A null section marks a command with fixed, untranslated names. Those have two forms, one
        // for the icon tile and the plain button, the other for the category tile and the menu.
        if (command.caption.section == nullptr) {
            tile_Icons[i]->setText(QString::fromUtf8(command.fixedTile));
            tile_Category[i]->setText(QString::fromUtf8(command.fixedMenu));
            mnu_Command[i]->setText(QString::fromUtf8(command.fixedMenu));
            btn_Command[i]->setText(literalCaption(QString::fromUtf8(command.fixedTile)));
        } else {
            tile_Icons[i]->setText(command.caption.translated());
            tile_Category[i]->setText(command.caption.translated());
            mnu_Command[i]->setText(tile_Icons[i]->text());
            btn_Command[i]->setText(literalCaption(command.caption.translated()));
        }
        // The hint shows only in the hint line: a status tip, no tooltip.
        tile_Icons[i]->setStatusTip(description);
        // The hint line is hidden in the categories layout, so there the tile itself is given the
        // description.
        tile_Category[i]->setAltText(description);
    }
}

// --- layouts ---------------------------------------------------------------------

void Tfrm_Main::Horizontal1Click()
{
    // LoadSettings and Restoredefaults1Click call this method directly, without a menu click, so
    // the check mark has to be set here. The other two layout handlers do the same.
    Horizontal1->setChecked(true);
    pnl_Buttons->hide();
    pnl_Classic->hide();
    pnl_Hint->show();
    layoutIconRows();
    for (TrkGlassButton* tile : tile_Icons)
        tile->setImageSpacing(pnl_Spacing->width() / 2);
    pnl_Classic->show();
    pnl_Modern->hide();
    // Showing and hiding pages normally takes effect in the layout only on the next pass of the
    // event loop. Activating it now gives the page its real size, which FormResize needs for
    // centring.
    centralWidget()->layout()->activate();
    FormResize();
}

void Tfrm_Main::Buttons1Click()
{
    pnl_Buttons->show();
    pnl_Hint->hide();
    pnl_Classic->hide();
    pnl_Modern->hide();
    Buttons1->setChecked(true);
    centralWidget()->layout()->activate();
    FormResize();
}

void Tfrm_Main::Categories1Click()
{
    // No FormResize is needed in this layout, because Qt layouts place everything on the page.
    pnl_Buttons->hide();
    pnl_Hint->hide();
    pnl_Classic->hide();
    pnl_Modern->show();
    Categories1->setChecked(true);
}

void Tfrm_Main::ShowCategory(int index)
{
    // Everything is switched off first and one category then switched on. An index outside 0 to 3
    // therefore leaves no panel shown and no button checked.
    for (int c = 0; c < 4; ++c) {
        sb_Panels[size_t(c)]->hide();
        btn_Category[size_t(c)]->setChecked(false);
    }
    if (index < 0 || index > 3)
        return;
    sb_Panels[size_t(index)]->show();
    btn_Category[size_t(index)]->setChecked(true);
}

std::optional<int> Tfrm_Main::visibleCategory() const
{
    // isHidden asks for the panel's own flag. isVisible would be false for every panel while
    // another layout covers the page, and the chosen category would be lost when settings are
    // saved from there.
    for (int c = 0; c < 4; ++c)
        if (!sb_Panels[size_t(c)]->isHidden())
            return c;
    return std::nullopt;
}

void Tfrm_Main::layoutIconRows()
{
    // Tiles of a row stand side by side with the gap as right margin; the
    // last one of a row has none.
    const int rowWidth = 4 * pnl_Button->width() + 3 * kTileGap;
    // With the design sizes a row is 4 * 96 + 3 * 40 = 504 wide and 102 high, so the third row
    // starts at 204 and the whole block is 408 high.
    for (int r = 0; r < 4; ++r)
        pnl_Rows[size_t(r)]->setGeometry(0, r * pnl_Button->height(), rowWidth, pnl_Button->height());
    for (TrkGlassButton* tile : tile_Icons)
        tile->setGeometry(tile->property("column").toInt() * (pnl_Button->width() + kTileGap), 0,
                          pnl_Button->width(), pnl_Button->height() - 10);
    pnl_Margins->resize(rowWidth, 4 * pnl_Button->height());
}

void Tfrm_Main::FormResize()
{
    // Centres the icon block: in a page 704 wide the left edge is (704 - 504) / 2 = 100. The
    // formula repeats the row width of layoutIconRows, so a change to the tiles per row or the gap
    // must be made in both places.
    const int left = (pnl_Classic->width() - 4 * pnl_Button->width() - 3 * kTileGap) / 2;
    const int top = (pnl_Classic->height() - pnl_Margins->height()) / 2;
    pnl_Margins->move(left, top);
    // The added button height moves the block 18 pixels below the exact centre: in a page 466 high
    // it starts at 36 instead of 18.
    pnl_Margins2->move((pnl_Buttons->width() - pnl_Margins2->width()) / 2,
                       (pnl_Buttons->height() + kGridButtonHeight - pnl_Margins2->height()) / 2);
}

// Moves the category choice with the arrow keys while the categories page is visible. The current
// one is found by its checked button. At either end the choice stays put instead of wrapping
// round, and with no button checked nothing happens.
void Tfrm_Main::FormKeyUp(int key)
{
    if (!pnl_Modern->isVisible())
        return;
    const auto current = [this]() -> int {
        for (int c = 0; c < 4; ++c)
            if (btn_Category[size_t(c)]->isChecked())
                return c;
        return -1;
    }();
    if (key == Qt::Key_Up && current > 0)
        ShowCategory(current - 1);
    else if (key == Qt::Key_Down && current >= 0 && current < 3)
        ShowCategory(current + 1);
}

void Tfrm_Main::ShowStatusHint(const QString& hint)
{
    pnl_Hint->setText(QLatin1Char(' ') + hint);
}

bool Tfrm_Main::event(QEvent* event)
{
    // Qt passes status tips up from the widget or menu entry under the mouse, and sends an empty
    // one on leaving, which clears the line. Returning true keeps QMainWindow from handling the
    // tip for a status bar.
    if (event->type() == QEvent::StatusTip) {
        ShowStatusHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

bool Tfrm_Main::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && (watched == pnl_Classic || watched == pnl_Buttons)) {
        FormResize();
        // False lets the page process its resize event too. By the time the event arrives the page
        // already has its new size, so FormResize could read it.
        return false;
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfrm_Main::keyReleaseEvent(QKeyEvent* event)
{
    // The tiles and buttons pass arrow-key releases on to the window.
    if (!event->isAutoRepeat())
        FormKeyUp(event->key());
    // The check above skips the releases that a held key produces by repetition, so one press
    // moves one category. The base class still gets every release.
    QMainWindow::keyReleaseEvent(event);
}

// --- starting the tools ---------------------------------------------------------------

void Tfrm_Main::runCommand(int index)
{
    const LauncherCommand& command = kCommands[size_t(index)];
    RunTool(QString::fromLatin1(command.program), QString::fromLatin1(command.parameter));
}

bool Tfrm_Main::RunTool(const QString& exe, const QString& parameter)
{
    // Saving comes first, so the choices made in this window are on disk before the tool starts.
    SaveSettings();
    bool started = false;
    // The folder must be absolute: a relative one would be resolved against the current directory
    // and could lead to a different program. Any failed check leaves started false and ends in the
    // message below, as does a failed start.
    if (!programFolder_.isEmpty() && QDir::isAbsolutePath(programFolder_)) {
        const QString path = QDir(programFolder_).filePath(exe);
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            started = QProcess::startDetached(info.absoluteFilePath(),
                                              parameter.isEmpty() ? QStringList() : QStringList{parameter});
    }
    if (!started) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                        T("Trial", "NotFound", "The application file could not be found:") + QStringLiteral("  ")
                            + exe + QLatin1Char('.') + QLatin1Char('\n')
                            + T("Trial", "Reinstalled1", "The program must be reinstalled in order to access the file."),
                        QMessageBox::Ok, this);
        box.exec();
        return false;
    }
    // Reached only after a successful start, so a failure leaves the window open even when it is
    // set to close. close goes through closeEvent, which saves the settings again.
    if (b_CloseWindow)
        close();
    return true;
}

// --- settings -------------------------------------------------------------------------

int Tfrm_Main::iconSet() const
{
    // The returned numbers are those ApplyIconSet takes and LoadSettings compares with.
    if (Classicicons1->isChecked())
        return 1;
    if (Windows111->isChecked())
        return 2;
    return 0;
}

int Tfrm_Main::layoutValue() const
{
    // 0 is the buttons layout, 1 categories and 2 icons. The switch in LoadSettings uses the same
    // numbers, so both must change together.
    if (Categories1->isChecked())
        return 1;
    if (Horizontal1->isChecked())
        return 2;
    return 0;
}

LauncherSettings Tfrm_Main::currentSettings() const
{
    LauncherSettings s;
    s.AutoUpdate = CheckUpdates1->isChecked();
    s.AutoClose = b_CloseWindow;
    s.Confirm = b_AskSave;
    s.Sleep = b_PreventSleep;
    s.Optimal = b_OptimalSpeed;
    // The size is that of the window at this moment, so a change by the user is stored the next
    // time a tool starts or the window closes.
    s.Height = height();
    s.Width = width();
    s.SaveLog = b_SaveLog;
    s.Icons = iconSet();
    s.Theme = CurrentTheme;
    s.UI19 = layoutValue();
    s.Category = visibleCategory();
    return s;
}

void Tfrm_Main::LoadSettings()
{
    // The design size goes in along with the file contents for use when reading the stored size.
    const LauncherSettings s =
        readLauncherSettings(shell::IniFile(shell::settingsFilePath()).read(), QSize(int_Width, int_Height));
    CheckUpdates1->setChecked(s.AutoUpdate);
    b_CloseWindow = s.AutoClose;
    b_AskSave = s.Confirm;
    b_PreventSleep = s.Sleep;
    b_OptimalSpeed = s.Optimal;
    b_SaveLog = s.SaveLog;

    // The stored size within the window's minimum and the screen's room.
    QSize room(int_Width, int_Height);
    // With no screen to ask, room keeps the design size as upper limit.
    if (QScreen* where = screen() != nullptr ? screen() : QGuiApplication::primaryScreen())
        room = where->availableGeometry().size();
    const QSize least = minimumSize();
    // std::clamp requires the lower bound not to exceed the upper one, hence the inner std::max
    // for screens smaller than the minimum. On a screen with 1920 available, a stored width of
    // 3000 becomes 1920 and one of 300 becomes 560.
    resize(std::clamp(s.Width, least.width(), std::max(least.width(), room.width())),
           std::clamp(s.Height, least.height(), std::max(least.height(), room.height())));

    switch (s.UI19) {
    case 0:
        Buttons1Click();
        break;
    case 1:
        // The category is chosen before its page is shown; without a stored one the first is
        // taken.
        ShowCategory(s.Category.value_or(0));
        Categories1Click();
        break;
    case 2:
        Horizontal1Click();
        break;
    default:
        break; // the window as designed
    }

    if (!s.Theme.isEmpty())
        for (QAction* item : themeGroup_->actions())
            if (item != Theme_System && item->data().toString().compare(s.Theme, Qt::CaseInsensitive) == 0) {
                // trigger runs the connected handler as a click would, so the theme is really
                // applied; setChecked would only move the mark. A stored name that matches no
                // entry leaves the system look in place.
                item->trigger();
                break;
            }

    // Set 0 needs no branch, since the constructor has already applied it.
    if (s.Icons == 1)
        Classicicons1->trigger();
    else if (s.Icons == 2)
        Windows111->trigger();
}

void Tfrm_Main::SaveSettings()
{
    shell::IniFile file(shell::settingsFilePath());
    const LauncherSettings s = currentSettings();
    // A failed write is only logged. The callers go on, so it neither prevents a tool from
    // starting nor the window from closing.
    if (!file.update([&s](shell::IniDocument& doc) { writeLauncherSettings(doc, s); }))
        qWarning("settings not saved: %s", qPrintable(file.error()));
}

void Tfrm_Main::Settings1Click()
{
    Tfrm_Settings dialog(*this);
    dialog.exec();
}

void Tfrm_Main::Restoredefaults1Click()
{
    shell::IniFile file(shell::settingsFilePath());
    // Deleting the file is not enough: the next SaveSettings would write the old values back from
    // the window. The lines below therefore reset the live state as well, even when the file could
    // not be deleted.
    if (!file.remove())
        qWarning("settings not deleted: %s", qPrintable(file.error()));
    resize(int_Width, int_Height);
    Horizontal1Click();
    // trigger applies the icons and moves the check mark. When the default set is already active,
    // loading the icons again is spared.
    if (!Default2->isChecked())
        Default2->trigger();
    CheckUpdates1->setChecked(true);
    b_CloseWindow = false;
    b_AskSave = false;
    b_PreventSleep = true;
    b_OptimalSpeed = false;
    b_SaveLog = true;
    if (!Theme_System->isChecked())
        Theme_System->trigger();
    FormResize();
}

void Tfrm_Main::Openlog1Click()
{
    const QString log = QString::fromStdString((platform::settingsFolder() / "log.txt").string());
    if (QFileInfo(log).isFile()) {
        platform::openLocalFile(log);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"),
                    T("v15.5", "NoLog", "Log file could not be found."), QMessageBox::Ok, this);
    box.exec();
}

void Tfrm_Main::Help2Click()
{
    shell::ShowHelp(this, programFolder_);
}

void Tfrm_Main::About1Click()
{
    shell::Tfrm_About about(this);
    about.exec();
}

// --- themes and icons -------------------------------------------------------------------

void Tfrm_Main::ApplyTheme(QAction* item)
{
    item->setChecked(true);
    const QString name = item->data().toString();
    const auto applied = shell::ApplyTheme(programFolder_, name);
    // Without a result, CurrentTheme and the button colours stay as they were.
    if (!applied)
        return;
    // The system look is stored as an empty name, even when a named theme was asked for and that
    // look came back. LoadSettings then skips the theme search.
    CurrentTheme = applied->systemLook ? QString() : name;
    UpdateColors(applied->systemLook, *applied);
}

void Tfrm_Main::UpdateColors(bool systemLook, const shell::ThemeInfo& theme)
{
    // The designed colours are the starting point, and a theme replaces just those it defines.
    // Because each call starts from them afresh, returning to the system look leaves nothing of
    // the previous theme behind.
    QColor face = shell::toQColor(kTileFace);
    QColor frame = shell::toQColor(kTileFrame);
    QColor pressed = shell::toQColor(kTileDown);
    QColor text = shell::toQColor(kPanelFont);
    if (!systemLook) {
        if (theme.hot.isValid())
            face = theme.hot;
        if (theme.frame.isValid())
            frame = theme.frame;
        if (theme.pressed.isValid())
            pressed = theme.pressed;
        if (theme.text.isValid())
            text = theme.text;
    }
    QPalette hint = pnl_Hint->palette();
    hint.setColor(QPalette::WindowText, text);
    pnl_Hint->setPalette(hint);
    const auto recolour = [&](TrkGlassButton* b) {
        b->setTextColor(text);
        b->setColor(face);
        b->setFrameColor(frame);
        b->setDownColor(pressed);
    };
    for (TrkGlassButton* b : tile_Icons)
        recolour(b);
    for (TrkGlassButton* b : tile_Category)
        recolour(b);
    for (TrkGlassButton* b : btn_Category)
        recolour(b);
}

void Tfrm_Main::ApplyIconSet(int set)
{
    // Any number other than 1 and 2 checks the default entry. setChecked does not emit triggered,
    // so the menu handler is not called a second time from here.
    QAction* item = set == 1 ? Classicicons1 : set == 2 ? Windows111 : Default2;
    item->setChecked(true);
    const int size = set == 1 ? 32 : 36;
    for (size_t i = 0; i < kCommands.size(); ++i) {
        // The icon is fetched once per command and shared by its icon tile and its category tile,
        // so both pages follow the set whichever is visible.
        const QIcon icon = tileIcon(set, kCommands[i], programFolder_);
        for (TrkGlassButton* tile : {tile_Icons[i], tile_Category[i]}) {
            tile->setIcon(icon);
            tile->setIconSize(QSize(size, size));
        }
    }
}

// --- showing and closing --------------------------------------------------------------

void Tfrm_Main::bringToFront()
{
    // showNormal brings the window back from its minimised state; raise and activateWindow alone
    // would not restore it.
    showNormal();
    raise();
    activateWindow();
}

void Tfrm_Main::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A window can receive several show events, for instance after being minimised. The steps
    // below belong to the first one, so the update check starts at most once in this way.
    if (shownOnce_)
        return;
    // From here on shownOnce answers true, which the launcher's server queries to learn whether
    // there is a window to bring forward.
    shownOnce_ = true;
    raise();
    activateWindow();
    CheckUpdates1->setVisible(true);
    if (CheckUpdates1->isChecked())
        tmr_Update->start();
    FormResize();
}

void Tfrm_Main::closeEvent(QCloseEvent* event)
{
    // Done while the window still has its size and layout. The wait below then blocks until the
    // fetch has ended.
    SaveSettings();
    // The fetch thread never outlives the window: stop it and wait.
    if (Update != nullptr) {
        Update->Abort();
        Update->Wait();
    }
    event->accept();
    QMainWindow::closeEvent(event);
}

// --- update check -----------------------------------------------------------------------

void Tfrm_Main::tmr_UpdateTimer()
{
    tmr_Update->stop();
    // Update is not reset after a fetch, so each window makes one fetch at most.
    if (Update != nullptr)
        return;
    Update = new TWebData(this);
    // The whole answer is taken as the version text, so a small limit is enough.
    Update->MaxSize = 64;
    Update->Timeout = 15000;
    TWebDataItem& item = Update->Data.Add();
    item.URL = updateAddress(shell::IniFile(shell::settingsFilePath()).read());
    // Callback, address and limits must be in place before ThreadCollectData starts the work,
    // which may deliver its answer at once.
    Update->OnData = [this](TWebData* sender, int i, const QString& data) { CheckUpdateData(sender, i, data); };
    Update->ThreadCollectData();
}

void Tfrm_Main::CheckUpdateData(TWebData*, int, const QString& data)
{
    // No answer, or a version that is not newer than the built-in one, ends the check without a
    // message.
    if (data.isEmpty() || !isNewerVersion(data, kBuiltInVersion))
        return;
    NewVersion = data;
    // A QTimer may be started only from the thread it lives in, and this callback need not run
    // there. The queued call moves the start to the window's event loop. NewVersion is set before
    // that, so Timer1Timer finds it ready.
    QMetaObject::invokeMethod(this, [this] { Timer1->start(); }, Qt::QueuedConnection);
}

void Tfrm_Main::Timer1Timer()
{
    Timer1->stop();
    // The dialog is given the menu entry for update checks along with the version, so it works
    // with the same check mark that currentSettings saves.
    Tfrm_Update dialog(this, CheckUpdates1);
    dialog.setVersion(NewVersion);
    dialog.exec();
}

} // namespace pyrovane::launcher
