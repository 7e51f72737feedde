#pragma once

// The launcher's welcome window: every tool of the suite as a command in
// four categories, in the File menu and in three layouts of the window body
// (Icons, Categories, Buttons), of which one shows at a time. It is a plain
// main window: the launcher never makes an engine component.

#include "launcher/launcher_commands.h"
#include "launcher/launcher_settings.h"
#include "shell/theme.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <optional>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QWidget;

namespace pyrovane::shell {
class TrkGlassButton;
}

namespace pyrovane::launcher {

class TWebData;

class Tfrm_Main : public QMainWindow {
    Q_OBJECT
public:
    // programFolder: where the tools, themes, icons, help and language file
    // are (the folder of the running launcher); empty finds nothing there.
    explicit Tfrm_Main(const QString& programFolder, QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // --- Fields the launcher's routines share ----------------------------
    TWebData* Update = nullptr; // the update check's fetch, owned by the window
    int int_Width = 672;        // design client size: the defaults of Width
    int int_Height = 514;       // and Height, and what Restore defaults returns to
    QString str_LangFile;
    int int_CodePage = 0;
    bool b_AskSave = false;
    bool b_CloseWindow = false;
    bool b_PreventSleep = true;
    bool b_OptimalSpeed = false;
    bool b_SaveLog = true;
    QString CurrentTheme; // base name of the applied theme file; empty: the desktop's look
    QString NewVersion;   // the newer version the check found

    // --- Controls ----------------------------------------------------------
    QWidget* pnl_Classic = nullptr;  // Icons layout
    QWidget* pnl_Margins = nullptr;
    std::array<QWidget*, 4> pnl_Rows{}; // pnl_Top .. pnl_Top4
    QWidget* pnl_Modern = nullptr;   // Categories layout
    QWidget* pnl_Categories = nullptr;
    std::array<shell::TrkGlassButton*, 4> btn_Category{}; // Data, Multimedia, ISO Images, Disc Tools
    std::array<QWidget*, 4> sb_Panels{};                 // sb_Data, sb_Multimedia, sb_DiscImages, sb_Utilities
    QWidget* pnl_Buttons = nullptr;  // Buttons layout
    QWidget* pnl_Margins2 = nullptr;
    QLabel* pnl_Hint = nullptr;
    QWidget* pnl_Button = nullptr;   // size template of the Icons tiles
    QWidget* pnl_Spacing = nullptr;  // twice the image spacing of the Icons tiles

    // Per command, in the order of kCommands.
    std::array<QAction*, 16> mnu_Command{};
    std::array<shell::TrkGlassButton*, 16> tile_Icons{};
    std::array<shell::TrkGlassButton*, 16> tile_Category{};
    std::array<QPushButton*, 16> btn_Command{};

    QMenu* mnu_File = nullptr;
    std::array<QMenu*, 4> mnu_Categories{};
    QAction* Openlog1 = nullptr;
    QAction* Settings1 = nullptr;
    QAction* Restoredefaults1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* mnu_View = nullptr;
    QAction* Horizontal1 = nullptr; // View > Icons
    QAction* Buttons1 = nullptr;
    QAction* Categories1 = nullptr;
    QMenu* mnu_Icons = nullptr;
    QAction* Default2 = nullptr;
    QAction* Windows111 = nullptr;  // the Flat set
    QAction* Classicicons1 = nullptr;
    QMenu* mnu_Theme = nullptr;
    QAction* Theme_System = nullptr;
    QMenu* mnu_Help = nullptr;
    QAction* Help2 = nullptr;
    QAction* CheckUpdates1 = nullptr;
    QAction* About1 = nullptr;

    QTimer* tmr_Update = nullptr; // one shot, 10 ms: starts the update check
    QTimer* Timer1 = nullptr;     // one shot, 100 ms: shows the update dialog

    // --- Routines ------------------------------------------------------------
    // Saves the keys, then starts the tool by absolute path with the
    // parameter as its only argument (none when empty). Only a regular
    // executable of the program folder is started; otherwise, or when the
    // start fails, the warning shows and the launcher stays open. After a
    // start that worked, AutoClose closes the launcher.
    bool RunTool(const QString& exe, const QString& parameter);
    void runCommand(int index);

    void Horizontal1Click();
    void Buttons1Click();
    void Categories1Click();
    void ShowCategory(int index);
    void FormResize();
    void ShowStatusHint(const QString& hint);

    void LoadSettings();
    void SaveSettings();
    void Settings1Click();
    void Restoredefaults1Click();
    void Openlog1Click();
    void Help2Click();
    void About1Click();
    // Applies the theme of a Theme menu item (empty: the desktop's look).
    void ApplyTheme(QAction* item);
    void UpdateColors(bool systemLook, const shell::ThemeInfo& theme = {});
    // 0 Default, 1 Classic, 2 Flat.
    void ApplyIconSet(int set);
    void TranslateMain();

    void tmr_UpdateTimer();
    // The check's data handler, on the fetch thread: only a body naming a
    // newer version does anything (NewVersion, then Timer1 on the GUI thread).
    void CheckUpdateData(TWebData* Sender, int iItem, const QString& data);
    void Timer1Timer();

    // "raise" and "show" from another launcher or a tool.
    void bringToFront();
    bool shownOnce() const { return shownOnce_; }
    // The checked icon set (0, 1, 2) and layout (UI19 value).
    int iconSet() const;
    int layoutValue() const;
    // The category whose panel's own flag is shown, or none.
    std::optional<int> visibleCategory() const;
    QString programFolder() const { return programFolder_; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    void buildIconsLayout();
    void buildCategoriesLayout();
    void buildButtonsLayout();
    void buildThemeMenu();
    void layoutIconRows();
    void FormKeyUp(int key);
    LauncherSettings currentSettings() const;

    QString programFolder_;
    QActionGroup* layoutGroup_ = nullptr;
    QActionGroup* iconGroup_ = nullptr;
    QActionGroup* themeGroup_ = nullptr;
    bool shownOnce_ = false;
};

} // namespace pyrovane::launcher
