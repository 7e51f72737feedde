#pragma once

// The add dialog: a file view of the local folders (Qt's file-system model
// in place of the desktop shell's browser) from which the selection is added
// to the compilation as often as the user presses Add. It keeps its view
// style, folder and size in a settings section of its tool ("Pyrovane -
// Data" for the data tools); a tool that lists only some file types gives
// their filter list, and the dialog keeps the choice there too.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractItemView;
class QComboBox;
class QFileSystemModel;
class QItemSelectionModel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeView;

namespace pyrovane::compilation {

// One item of the file-type filter: its text and the name patterns it shows
// ("*.wav", "*.wave"; letter case is ignored).
struct AddDialogFilter {
    QString text;
    QStringList patterns;
};

struct AddDialogProfile {
    QString section = QStringLiteral("Pyrovane - Data");
    // The section of the view style and the size (View, Height, Width);
    // empty: `section`. The media tool keeps them with the data tools'.
    QString viewSection;
    QString caption; // empty: the data tools' "Add files and folders"
    std::vector<AddDialogFilter> filters; // none: every file is listed
};

class Tfrm_Add : public QDialog {
    Q_OBJECT
public:
    // addFiles runs the main window's adding step on the collected paths.
    explicit Tfrm_Add(std::function<void(const QStringList&)> addFiles, QWidget* parent = nullptr,
                      AddDialogProfile profile = {});

    QLineEdit* shCrumbBar = nullptr; // the folder shown
    QToolButton* btn_Up = nullptr;
    QStackedWidget* pnl_Data = nullptr;
    QListView* lw_Data = nullptr;      // icons and list styles
    QTreeView* lw_DataDetails = nullptr; // details style
    QComboBox* cb_View = nullptr;
    QComboBox* cb_Filter = nullptr; // only with a filter list
    QPushButton* btn_Add = nullptr;
    QPushButton* btn_Finish = nullptr;
    QFileSystemModel* fileModel = nullptr;

    // The folder shown; an empty path shows the home folder.
    void setPath(const QString& path);
    QString path() const;
    // Full paths of the selected entries except "..", in list order.
    QStringList selectedPaths() const;

    void btn_AddClick();
    void cb_ViewChange();
    // Lists the files of filter item `index`; an index outside the list
    // changes nothing.
    void cb_FilterSelect(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void LoadAddDialogSettings();
    void SaveAddDialogSettings();
    void lw_DataSelectItem();
    void openIndex(const class QModelIndex& index);
    QAbstractItemView* currentView() const;

    std::function<void(const QStringList&)> addFiles_;
    AddDialogProfile profile_;
    QItemSelectionModel* selection_ = nullptr;
    bool saved_ = false;
};

} // namespace pyrovane::compilation
