#pragma once

// The image browser's main window: an image file opened through the
// engine's image device, its folders in a tree and a list (or the tracks of
// an audio image), and the commands that extract, verify and checksum it.

#include "utilities/common/utility_window.h"
#include "utilities/extrova/image_rows.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <atomic>
#include <functional>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace pyrovane::compilation {
class FileListView;
class ImageDropTarget;
}

namespace pyrovane::extrova {

class Tfrm_ExtractAudio;
class Tfrm_Verify;

// The rows of lw_Files.
class ImageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ImageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<ImageItemRow>& rows() const { return rows_; }
    const ImageItemRow& row(int i) const { return rows_[size_t(i)]; }
    void setRows(std::vector<ImageItemRow> rows);
    void insertRow0(ImageItemRow row);
    void removeRow0();
    // Reorders the rows; selections follow their rows.
    void sortBy(int column, bool descending);
    void setHeaderTexts(const QStringList& texts);

private:
    std::vector<ImageItemRow> rows_;
    QStringList headers_;
};

class Tfrm_Main : public utilities::UtilityWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // --- Controls ----------------------------------------------------
    QWidget* pnl_Toolbar = nullptr;
    QToolButton* btn_Open = nullptr;
    QToolButton* btn_Extract = nullptr;
    QToolButton* btn_ExtractAll = nullptr;
    QToolButton* btn_Verify = nullptr;
    QToolButton* btn_Properties = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTreeWidget* tv_Content = nullptr;
    compilation::FileListView* lw_Files = nullptr;
    ImageListModel* lw_Model = nullptr;
    QLabel* lbl_Status = nullptr;
    QLabel* lbl_Selected = nullptr;
    compilation::ImageDropTarget* drop_List = nullptr;
    QMenu* Compilation1 = nullptr; // the File menu
    QMenu* Edit1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* mnu_Popup = nullptr;
    QAction* Open1 = nullptr;
    QAction* Close1 = nullptr;
    QAction* Checksum1 = nullptr;
    QAction* Extract1 = nullptr;
    QAction* Extractall1 = nullptr;
    QAction* Verify1 = nullptr;
    QAction* ReturntoWelcomeScreen1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Properties2 = nullptr;
    QAction* Help2 = nullptr;
    QAction* About1 = nullptr;
    QAction* SelectAll2 = nullptr;
    QAction* ExtractSelected2 = nullptr;
    QAction* Extractall2 = nullptr;
    QAction* Verify2 = nullptr;
    QAction* Properties1 = nullptr;

    // --- State -------------------------------------------------------
    QString str_GlobalFile;     // the path given to OpenImage (a .cue itself)
    QString str_MainDir;        // the last destination folder
    bool IsSonarel = false;     // the open image is an audio CD's
    std::atomic<bool> TrackExtracted{true}; // the engine job of the current row is over
    QString str_DirTotals;
    QString str_CurrentFolder;
    QString str_Selected = QStringLiteral("Selected:");
    QString str_Files = QStringLiteral("Files:");
    QString str_Folders = QStringLiteral("Folders:");
    UnitTexts units;
    QString CurrentDir = kRoot;
    std::int64_t SelectedBytes = 0, SelectedFiles = 0, SelectedFolders = 0;
    int SortColumn = 0;
    bool SortDescending = false;
    bool KeepAwake = true;
    QString ParamDest;          // second argument: the folder to extract to
    bool imageOpen = false;     // the last load reached its end

    // --- Routines ------------------------------------------------------
    void ReadCommandLine(const QStringList& arguments) override;
    void LoadWindowSettings() override;
    void SaveSettings() override;
    void FormShowTool() override;
    void runRecorderScan() override;
    void showStartupFailure() override;
    void StartWithPath() override;
    void NewCompilation() override;

    void EnableButtons(bool enable);
    void OpenImage(const QString& path);
    void btn_CloseClick();
    void Open1Click();
    void FillList(const QString& dir) override;
    std::int64_t GetFolderSize(const QString& path);
    // The folders below `dir` under `node`, as far as they can be listed.
    // `addNodes` puts a folder's child nodes into the tree (the loader hands
    // that to the GUI thread); it returns the nodes made.
    void BuildTree(QTreeWidgetItem* node, const QString& dir,
                   const std::function<std::vector<QTreeWidgetItem*>(QTreeWidgetItem*, const QStringList&)>& addNodes);
    std::vector<QTreeWidgetItem*> addFolderNodes(QTreeWidgetItem* parent, const QStringList& names);
    QString GetNodePath(QTreeWidgetItem* node) const;
    QTreeWidgetItem* rootNode() const;
    QTreeWidgetItem* nodeOfFolder(const QString& dir) const;
    void tv_ContentChange();
    void lw_FilesColumnClick(int column);
    void lw_FilesDblClick();
    void lw_FilesBackspace();
    void lw_FilesSelectItem();
    void Properties1Click();
    void SelectAll1Click();
    void ExtractSelected1Click();
    void Extractall1Click();
    void ExtractToFolder(const QString& folder);
    void btn_VerifyClick();
    void Checksum1Click();
    void TranslateMain();

    // Rows and selection of the list.
    int rowCount() const { return lw_Model->rowCount(); }
    const ImageItemRow& row(int i) const { return lw_Model->row(i); }
    bool isRowSelected(int i) const;
    int selectedRowCount() const;
    void selectRow(int i, bool current);

    // An unattended command-line run (third argument "-X"): boxes are
    // never shown; their texts go to the standard error.
    bool unattended() const { return ParamExit == QLatin1String("-X"); }
    // A message box captioned "Pyrovane" owned by `owner`, or, unattended,
    // its text on stderr and `unattendedAnswer`.
    int showBox(QWidget* owner, int icon, const QString& text, int buttons, int unattendedAnswer);

    // The dialogs running now, for the engine's events.
    Tfrm_ExtractAudio* extractWindow = nullptr;
    Tfrm_Verify* verifyWindow = nullptr;

    // The extraction's outcome for the exit status.
    bool lastExtractionComplete = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The list and the tree receiving the focus set the Extract button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void runFolderDialog();
    void runExtraction(const QString& folder, bool all);
    void endCommandLine(bool success);
    // Runs `f` once the dialog that is open has returned, when it is.
    void selectionChanged();
    void applyToolbarIcons();

    void applyTreeWidth();

    QIcon folderIcon_;
    int treeWidth_ = 185; // the tree's width until the window has been shown
    bool treeShown_ = false;
    bool closeAfterDialog_ = false;
    bool inDialog_ = false;
    bool treeFilling_ = false;
};

} // namespace pyrovane::extrova
