#pragma once

// The data tool's main window: the compilation panel (disc name, folder
// path, file list, capacity display) and the progress panel, with toolbar,
// menus and the caption table. The compilation itself lives in the model
// classes; the handlers here are the few lines that connect them to the
// controls.

#include "compilation/compilation_list_model.h"
#include "compilation/file_list_view.h"
#include "compilation/frm_add.h"
#include "compilation/model/adding_walk.h"
#include "compilation/model/change_list.h"
#include "compilation/model/compilation_tree.h"
#include "compilation/model/disc_capacity.h"
#include "compilation/model/disc_label.h"
#include "shell/list_note.h"
#include "shell/progress_wheel.h"
#include "shell/progress_panel.h"
#include "shell/tool_main_window.h"

#include <QStringList>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace pyrovane::compilation {

class Tfrm_Main : public shell::ToolMainWindow, public shell::ProgressPanel {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // --- The compilation ----------------------------------------------------
    CompilationTree xml_Compilation;
    pugi::xml_node RootElement() const { return xml_Compilation.RootElement(); }
    pugi::xml_node GlobalNode;                 // the folder shown
    QString str_GlobalPath = QStringLiteral("\\");
    ChangeList lw_ToDo;                        // operations on imported items
    QStringList DroppedFiles;                  // the drop target's path list

    // Continuation state of a multisession disc.
    bool Multisession = false;
    bool MultiDVD = false;
    bool SuccessImport = false;
    bool NewSession = false;
    int SessionToImport = -1;
    QString str_MultiLabel;
    std::int64_t int_UsedOnDisc = 0;           // bytes already used on the continued disc

    // --- Controls -------------------------------------------------------------
    QWidget* pnl_Toolbar = nullptr;
    QToolButton* btn_options = nullptr;
    QToolButton* btn_Add = nullptr;
    QToolButton* btn_Paste = nullptr;
    QToolButton* btn_NewFolder = nullptr;
    QToolButton* btn_Properties = nullptr;
    QToolButton* btn_Remove = nullptr;
    QToolButton* btn_Info = nullptr;
    QToolButton* btn_Erase = nullptr;
    QWidget* pnl_Project = nullptr;
    QLineEdit* txt_DiscName = nullptr;
    QComboBox* cb_Path = nullptr;
    FileListView* fileList = nullptr;          // lw_Files of the base, typed
    CompilationListModel* listModel = nullptr;
    shell::TProgressWheel* prg_Data = nullptr;
    QLabel* lbl_Total = nullptr;
    QLabel* lbl_Free = nullptr;
    QLabel* lbl_Current = nullptr;
    QComboBox* cb_Disc = nullptr;
    shell::ListNote* pnl_Note = nullptr;
    QLabel* lbl_Note = nullptr;
    QTimer* tmr_Add = nullptr;

    QMenu* Compilation1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Recorder1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* mnu_Popup = nullptr;
    QAction *Burn1, *New1, *Open1, *Save1, *Options1, *ReturntoWelcomeScreen1, *Exit1;
    QAction *AddFiles2, *Paste1, *SelectAll1, *NewFolder1, *Rename1, *Properties1, *Remove1;
    QAction *Surveon1, *EjectDisc1, *Refresh1, *Blankara1, *Closesession1, *Help2, *About1;
    QAction *AddFiles1, *Paste2, *SelectAll2, *NewFolder2, *Rename2, *Properties2, *Remove2;

    // Translated texts the handlers build with.
    QString str_Files, str_Folders, str_Bytes, str_KB, str_MB, str_GB, str_Files1, str_Selected,
        str_Disc, str_Checked, str_Verify, str_Closing, str_Written, str_BurnStart, str_TestStart,
        str_OF, str_KBS, str_Processing, str_TotalTime, str_Cancelling, str_Max;

    // The list's sort, shared by every fill for the life of the program.
    static int SortColumn;
    static bool SortDescending;

    // --- Routines ---------------------------------------------------------------
    // The caption table; a tool with a table of its own replaces it.
    virtual void TranslateMain();
    void FillList(const QString& Dir) override;
    // The spanning tool counts its discs here too.
    virtual void UpdateDiscUsage();
    // The translated texts of the capacity display.
    CapacityTexts capacityTexts() const;
    void ShowCapacity() override { UpdateDiscUsage(); }
    void NewCompilation() override;
    void PrepareDiscLabel() override;
    void txt_DiscNameChange();
    bool hasCompilationRows() const override;
    // Returns false when the user cancelled the save dialog.
    bool SaveFileList1Click() override;
    void LoadFileList1Click();
    // Loads a compilation file; false (with a message) when it is not one.
    bool LoadCompilation(const QString& FileName);
    // What the open dialog lists, and what opening a chosen file does
    // (a tool that also opens playlists routes them here).
    virtual QStringList listFileFilters() const;
    virtual void openListFile(const QString& FileName) { LoadCompilation(FileName); }
    void NewCompilation1Click();
    // The save question of New and Open; false when the user cancelled.
    bool askToSaveFirst();

    void AddFiles();
    // How the adding run treats names that are taken (the spanning tool's differ).
    virtual AddingRules addingRules() const { return {}; }
    // False for a tool that never continues a disc: it keeps no change list
    // and lets imported items be moved like its own.
    virtual bool continuesDiscs() const { return true; }
    // Files dropped on the list; a tool that reads some of them itself
    // (playlists) routes them first.
    virtual void drop_ListDrop(const QStringList& paths);
    void tmr_AddTimer();
    void Paste1Click();
    void btn_AddClick();
    // The add dialog's settings sections and file-type filter.
    virtual AddDialogProfile addDialogProfile() const { return {}; }
    void SelectAll1Click();
    void Edit1Click();
    void mnu_PopupPopup();

    void lw_FilesColumnClick(int column);
    void lw_FilesDblClick();
    void btn_ParentClick();
    void cb_PathSelect(int index);
    void lw_FilesDragDrop(int targetRow);
    bool lw_FilesDragOver(int targetRow) const;
    void lw_FilesSelectItem();

    void btn_NewFolderClick();
    void btn_RenameClick();
    void btn_RemoveClick();
    void Properties1Click();

    void ShowCompilationPanel();
    void EnableMainControls(bool Enabled);
    // The data tools with a burn road hand it to the road.
    virtual void btn_AdvanceClick();

    // The rows selected in the list, in list order, ".." left out.
    std::vector<CompilationRow> selectedRows() const;
    int firstSelectedRow() const;

    // Entry points of the writing road, supplied by the burn code.
    virtual void btn_BurnClick() {}
    virtual void btn_EraseClick() {}
    virtual void EjectDisc1Click() {}
    virtual void Closesession1Click() {}
    // The command line's "-M"/"-BM" session import at start-up; false when
    // the start-up road ends with it.
    virtual bool ImportSessionOnStart() { return true; }

protected:
    // The disc sizes of cb_Disc, the one chosen first, the window caption
    // and whether the file-system choice is shown, as the window is shown.
    virtual QStringList discSizeItems() const;
    virtual int firstDiscIndex() const;
    virtual QString windowCaption() const;
    virtual bool showsFileSystemChoice() const;
    // The capacity display's entry of the shared disc-size table and its
    // file-system overhead (index of cb_FS's items).
    virtual int capacityDiscIndex() const;
    virtual int capacityFsIndex() const;

    void FormShowTool() override;
    void StartWithPath() override;
    void ApplyDiscColor() override;
    // Opens a source file in its program (overridden by tests).
    virtual void openSourceFile(const QString& path);
    // A message box captioned "Pyrovane"; overridden by nothing, named so
    // that tests find the box.
    void warn(const QString& text);
    // Empties the compilation and the continuation state (new compilation,
    // start with a path).
    void ResetCompilation();
    // Reports paths the adding walk could not add.
    void reportSkipped(const QStringList& skipped);
    // A burn switch of the command line with nothing in the compilation:
    // logs the reason in red, fails the run and, with the exit switch,
    // closes the window. True when it refused.
    bool refuseEmptyCommandLineBurn();
    // The reason refuseEmptyCommandLineBurn gives.
    virtual QString emptyCommandLineJobText() const;
    // True while the command line drives the job (burn or make at once), so
    // no message box may wait for an answer nobody gives.
    virtual bool runsUnattended() const { return !ParamBurn.isEmpty(); }

private:
    void buildControls();
    void buildMenus();
    void resetPathHistory();
    void selectElementRow(pugi::xml_node element, bool focus);
    pugi::xml_node siblingNamed(pugi::xml_node folder, const QString& name, pugi::xml_node except) const;

    DiscLabel discLabel_;
};

} // namespace pyrovane::compilation
