/*
 * Lets the user browse local folders and hands the selected entries to a callback while the dialog
 * stays open. A list view and a details view sit in one stack over the same file-system model and
 * the same selection; setPath moves both to a folder, and path reads it back from the list view's
 * root. The constructor builds the widgets first and loads the settings last, because loading
 * applies style, size, filter and folder through them. Closing the dialog goes through done, which
 * writes the settings back.
 */
#include "compilation/frm_add.h"

#include "compilation/model/compilation_row.h"
#include "platform/app_paths.h"
#include "shell/ini_file.h"
#include "shell/translation.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace pyrovane::compilation {

using shell::Translate;

namespace {

QString tr3(const char* section, const char* key, const char* def)
{
    return Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}

std::filesystem::path settingsFile() { return platform::settingsFolder() / "pyrovane.ini"; }

// The file view with the sizes in the units of the compilation's own texts
// (KB, MB) rather than the file-system model's.
class AddDialogFileModel : public QFileSystemModel {
public:
    using QFileSystemModel::QFileSystemModel;
    // Replaces only the displayed text of column 1, the size; folders show nothing there, and
    // other columns and roles come from the base model.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.column() == 1 && role == Qt::DisplayRole) {
            if (isDir(index))
                return QString();
            return kbOrMbText(size(index), tr3("Strings2", "KB", "KB"), tr3("Strings2", "MB", "MB"));
        }
        return QFileSystemModel::data(index, role);
    }
};

} // namespace

Tfrm_Add::Tfrm_Add(std::function<void(const QStringList&)> addFiles, QWidget* parent, AddDialogProfile profile)
    : QDialog(parent), addFiles_(std::move(addFiles)), profile_(std::move(profile))
{
    setObjectName(QStringLiteral("frm_Add"));
    setWindowTitle(profile_.caption.isEmpty() ? tr3("Captions", "AddData", "Add files and folders")
                                              : profile_.caption);
    setMinimumSize(320, 240);
    resize(792, 573);

    fileModel = new AddDialogFileModel(this);
    // Keeps the views from renaming, moving or deleting files on disk through the model.
    fileModel->setReadOnly(true);
    // Folders are listed whatever the file-type filter, so one can go into them.
    fileModel->setFilter(QDir::AllEntries | QDir::AllDirs | QDir::Hidden | QDir::System | QDir::NoDot);
    // Files that miss the name filter are hidden rather than greyed out.
    fileModel->setNameFilterDisables(false);

    shCrumbBar = new QLineEdit(this);
    shCrumbBar->setObjectName(QStringLiteral("shCrumbBar"));
    shCrumbBar->setReadOnly(true);
    btn_Up = new QToolButton(this);
    btn_Up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));

    lw_Data = new QListView(this);
    lw_Data->setObjectName(QStringLiteral("lw_Data"));
    lw_DataDetails = new QTreeView(this);
    lw_DataDetails->setObjectName(QStringLiteral("lw_DataDetails"));
    lw_DataDetails->setRootIsDecorated(false);
    lw_DataDetails->setItemsExpandable(false);
    // The casts give the braced list a single element type, which the loop needs.
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(lw_Data), static_cast<QAbstractItemView*>(lw_DataDetails)}) {
        v->setModel(fileModel);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(v, &QAbstractItemView::activated, this, &Tfrm_Add::openIndex);
    }
    // Both styles share one selection, so switching the style keeps it.
    selection_ = lw_Data->selectionModel();
    // Both views must already have the same model here. A later setModel on either would give it a
    // selection model of its own and split the shared selection.
    lw_DataDetails->setSelectionModel(selection_);
    connect(selection_, &QItemSelectionModel::selectionChanged, this, &Tfrm_Add::lw_DataSelectItem);
    lw_Data->setResizeMode(QListView::Adjust);
    lw_Data->setViewMode(QListView::ListMode);
    lw_Data->setFlow(QListView::TopToBottom);
    lw_Data->setWrapping(true);
    pnl_Data = new QStackedWidget(this);
    pnl_Data->addWidget(lw_Data);
    pnl_Data->addWidget(lw_DataDetails);

    cb_View = new QComboBox(this);
    cb_View->setObjectName(QStringLiteral("cb_View"));
    cb_View->addItems({tr3("Strings", "Icons", "Icons"), tr3("Strings", "List", "List"),
                       tr3("Strings", "Details", "Details")});
    // Without filters cb_Filter stays null; the layout, loading and saving each test for that.
    if (!profile_.filters.empty()) {
        cb_Filter = new QComboBox(this);
        cb_Filter->setObjectName(QStringLiteral("cb_Filter"));
        for (const AddDialogFilter& f : profile_.filters)
            cb_Filter->addItem(f.text);
        // This signal comes only from a choice by the user, so LoadAddDialogSettings has to call
        // cb_FilterSelect itself.
        connect(cb_Filter, &QComboBox::activated, this, &Tfrm_Add::cb_FilterSelect);
    }
    btn_Add = new QPushButton(tr3("Buttons", "Add", "Add"), this);
    btn_Add->setObjectName(QStringLiteral("btn_Add"));
    btn_Add->setEnabled(false);
    btn_Finish = new QPushButton(tr3("Buttons", "Close", "Close"), this);
    btn_Finish->setObjectName(QStringLiteral("btn_Finish"));
    // Push buttons in a QDialog are auto-default, so Enter could press one of them when the user
    // means to open a folder.
    btn_Finish->setAutoDefault(false);
    btn_Add->setAutoDefault(false);
    connect(btn_Add, &QPushButton::clicked, this, &Tfrm_Add::btn_AddClick);
    connect(btn_Finish, &QPushButton::clicked, this, &QDialog::reject);
    connect(cb_View, &QComboBox::currentIndexChanged, this, &Tfrm_Add::cb_ViewChange);
    connect(btn_Up, &QToolButton::clicked, this, [this] {
        QDir dir(path());
        // cdUp fails at the top folder, and the view then stays where it is.
        if (!path().isEmpty() && dir.cdUp())
            setPath(dir.absolutePath());
    });

    auto* top = new QHBoxLayout;
    top->addWidget(btn_Up);
    top->addWidget(shCrumbBar, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cb_View);
    if (cb_Filter != nullptr)
        buttons->addWidget(cb_Filter);
    buttons->addStretch();
    buttons->addWidget(btn_Add);
    buttons->addWidget(btn_Finish);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pnl_Data, 1);
    layout->addLayout(buttons);

    LoadAddDialogSettings();
}

QAbstractItemView* Tfrm_Add::currentView() const
{
    return pnl_Data->currentWidget() == lw_DataDetails ? static_cast<QAbstractItemView*>(lw_DataDetails)
                                                       : static_cast<QAbstractItemView*>(lw_Data);
}

void Tfrm_Add::setPath(const QString& path)
{
    // As a desktop file dialog does: no folder given means the home folder,
    // and "/" is the top (there is no level above it).
    const QString folder = path.isEmpty() ? QDir::homePath() : path;
    const QModelIndex root = fileModel->index(folder);
    // This makes the model load and watch the folder; the root indexes below decide what the views
    // show.
    fileModel->setRootPath(folder);
    lw_Data->setRootIndex(root);
    lw_DataDetails->setRootIndex(root);
    // Entries of the folder just left would otherwise stay selected out of sight and be added with
    // the next press.
    selection_->clearSelection();
    shCrumbBar->setText(folder);
}

QString Tfrm_Add::path() const
{
    // The list view's root index is the record of the current folder; shCrumbBar only displays its
    // text. The details view always gets the same root in setPath.
    const QModelIndex root = lw_Data->rootIndex();
    return root.isValid() ? fileModel->filePath(root) : QString();
}

void Tfrm_Add::openIndex(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // In the details view the activated cell may be the size or the date, so the work goes on with
    // the name cell of that row.
    const QModelIndex name = index.siblingAtColumn(0);
    // The model lists ".." as an entry. Going up through QDir turns "/home/user" into "/home"
    // instead of a path that ends in "..".
    if (fileModel->fileName(name) == QLatin1String("..")) {
        QDir dir(path());
        if (dir.cdUp())
            setPath(dir.absolutePath());
        return;
    }
    // Activating a file does nothing; files are added only through btn_Add.
    if (fileModel->isDir(name))
        setPath(fileModel->filePath(name));
}

QStringList Tfrm_Add::selectedPaths() const
{
    QModelIndexList rows = selection_->selectedRows(0);
    if (rows.isEmpty()) // the list style selects whole items, not rows
        rows = selection_->selectedIndexes();
    // The selection model keeps no list order: rows 7, 2 and 4 come out as 2, 4, 7. Comparing row
    // numbers is enough because setPath clears the selection, which leaves entries of one folder
    // only.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& i : rows) {
        // The fallback above can return cells of other columns, which would repeat a path.
        if (i.column() != 0 || fileModel->fileName(i) == QLatin1String(".."))
            continue;
        paths << QFileInfo(fileModel->filePath(i)).absoluteFilePath();
    }
    return paths;
}

void Tfrm_Add::btn_AddClick()
{
    if (!selection_->hasSelection())
        return;
    const QStringList paths = selectedPaths();
    // With only ".." selected the button is enabled but the path list is empty. The selection is
    // kept after adding, so a second press passes the same paths again.
    if (!paths.isEmpty() && addFiles_)
        addFiles_(paths);
}

void Tfrm_Add::lw_DataSelectItem() { btn_Add->setEnabled(selection_->hasSelection()); }

void Tfrm_Add::cb_ViewChange()
{
    // Icons and list are two modes of lw_Data; only the details style uses the other page of the
    // stack.
    switch (cb_View->currentIndex()) {
    case 0:
        lw_Data->setViewMode(QListView::IconMode);
        lw_Data->setWrapping(true);
        pnl_Data->setCurrentWidget(lw_Data);
        break;
    case 1:
        lw_Data->setViewMode(QListView::ListMode);
        lw_Data->setFlow(QListView::TopToBottom);
        // Names run down the view and go on in a further column when the height is used up.
        lw_Data->setWrapping(true);
        pnl_Data->setCurrentWidget(lw_Data);
        break;
    case 2:
        pnl_Data->setCurrentWidget(lw_DataDetails);
        break;
    // Index -1, which loading sets for a stored style outside 0 to 2, leaves the list page in the
    // mode the constructor gave it.
    default:
        break;
    }
}

void Tfrm_Add::cb_FilterSelect(int index)
{
    if (index < 0 || index >= int(profile_.filters.size()))
        return;
    // Items were added to cb_Filter in the order of the profile's filters, so one index serves
    // both.
    fileModel->setNameFilters(profile_.filters[std::size_t(index)].patterns);
}

void Tfrm_Add::LoadAddDialogSettings()
{
    std::error_code ec;
    // The error_code form does not throw, so a folder that cannot be created does not stop the
    // constructor at this point.
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    const shell::IniDocument ini = shell::IniFile(settingsFile()).read();
    const QString& Section = profile_.section;
    const QString& ViewSection = profile_.viewSection.isEmpty() ? Section : profile_.viewSection;
    const long long view = ini.readInteger(ViewSection, QStringLiteral("View"), 2);
    // Blocked so that cb_ViewChange runs once, at the end. That call is needed in any case: the
    // box already stands at item 0, and setting 0 again would send no signal.
    cb_View->blockSignals(true);
    cb_View->setCurrentIndex(view >= 0 && view <= 2 ? int(view) : -1);
    cb_View->blockSignals(false);
    // Height and width are applied separately, each only when stored; otherwise the constructor's
    // 792 by 573 stays. The minimum size still limits small stored values.
    if (ini.value(ViewSection, QStringLiteral("Height")))
        resize(width(), int(ini.readInteger(ViewSection, QStringLiteral("Height"), 600)));
    if (ini.value(ViewSection, QStringLiteral("Width")))
        resize(int(ini.readInteger(ViewSection, QStringLiteral("Width"), 800)), height());
    if (cb_Filter != nullptr) {
        const long long filter = ini.readInteger(Section, QStringLiteral("Filter"), 0);
        // A stored index past the list, such as 5 with three filters, falls back to the first
        // filter.
        const int index = filter >= 0 && filter < cb_Filter->count() ? int(filter) : 0;
        cb_Filter->setCurrentIndex(index);
        cb_FilterSelect(index);
    }
    QString folder = ini.readString(Section, QStringLiteral("Path"), QString());
    // A stored folder that no longer exists is dropped, and setPath then shows the home folder.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear();
    setPath(folder);
    cb_ViewChange();
}

void Tfrm_Add::SaveAddDialogSettings()
{
    const int view = cb_View->currentIndex();
    const QString folder = path();
    const QSize size = frameGeometry().size();
    const QString& Section = profile_.section;
    const QString& ViewSection = profile_.viewSection.isEmpty() ? Section : profile_.viewSection;
    // Filter and Path go to the tool's own section, the style and size to the view section, which
    // tools can share. Without a filter list a stored Filter value is left alone.
    shell::IniFile(settingsFile()).update([&](shell::IniDocument& ini) {
        if (cb_Filter != nullptr)
            ini.writeInteger(Section, QStringLiteral("Filter"), cb_Filter->currentIndex());
        ini.setValue(Section, QStringLiteral("Path"), folder);
        ini.writeInteger(ViewSection, QStringLiteral("View"), view);
        ini.writeInteger(ViewSection, QStringLiteral("Height"), size.height());
        ini.writeInteger(ViewSection, QStringLiteral("Width"), size.width());
    });
}

void Tfrm_Add::done(int result)
{
    // Accepting and rejecting both end here, and the flag limits the dialog to one save in its
    // lifetime.
    if (!saved_) {
        saved_ = true;
        SaveAddDialogSettings();
    }
    QDialog::done(result);
}

void Tfrm_Add::closeEvent(QCloseEvent* event)
{
    // For a visible dialog the base class calls reject, which leads to done, so closing the window
    // saves the settings too.
    QDialog::closeEvent(event);
}

} // namespace pyrovane::compilation
