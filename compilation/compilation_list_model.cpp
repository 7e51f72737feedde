/*
 * Presents the compilation rows to Qt views as a flat table of four columns, with icons, flags and
 * drag data. setRows and sort reset the model, while updateRow only signals a change, so a view's
 * indexes and selection outlast updateRow but not the other two. A drag carries bare row numbers,
 * which hold only until the rows are next replaced or sorted.
 */
#include "compilation/compilation_list_model.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStyle>

#include <unordered_map>

namespace pyrovane::compilation {

namespace {

// File icons by the name's extension only: the source is never opened, and
// a big folder asks for the same few icons over and over.
QIcon fileIconFor(const QString& name)
{
    // One cache serves all models and has no lock, so this belongs to the GUI thread, as QIcon
    // work does anyway.
    static std::unordered_map<QString, QIcon> cache;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 does not start an extension: "Photo.JPG" gives ".jpg", while ".profile"
    // and "README" both give the empty key and share one icon.
    const QString ext = dot > 0 ? name.mid(dot).toLower() : QString();
    auto it = cache.find(ext);
    if (it != cache.end())
        return it->second;
    static const QMimeDatabase db;
    QIcon icon;
    if (!ext.isEmpty()) {
        const QMimeType mime = db.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    }
    // Reached for names without an extension and for themes that have neither the specific nor the
    // generic icon.
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    cache.emplace(ext, icon);
    return icon;
}

} // namespace

CompilationListModel::CompilationListModel(QObject* parent) : QAbstractTableModel(parent)
{
    titles_ = {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"),
               QStringLiteral("Modified")};
    folderIcon_ = QIcon::fromTheme(QStringLiteral("folder"),
                                   QApplication::style()->standardIcon(QStyle::SP_DirIcon));
}

QString CompilationListModel::internalMimeType()
{
    return QStringLiteral("application/x-pyrovane-compilation-rows");
}

int CompilationListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows have no children; returning the count here would make a
    // tree view nest the list in itself.
    return parent.isValid() ? 0 : int(rows_.size());
}

int CompilationListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant CompilationListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const CompilationRow& r = rows_[std::size_t(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return r.caption;
        case 1: return r.sizeText;
        case 2: return r.typeText;
        case 3: return r.dateText;
        }
    } else if (role == Qt::DecorationRole && index.column() == 0) {
        return r.isFile ? fileIconFor(r.caption) : folderIcon_;
    } else if (role == Qt::TextAlignmentRole && index.column() == 1) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant CompilationListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_[section];
    return {};
}

Qt::ItemFlags CompilationListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the area outside the rows, so the list as a whole takes drops.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const CompilationRow& r = rows_[std::size_t(index.row())];
    // The parent row cannot be dragged, but as long as it is not a file it still takes drops like
    // a folder.
    if (!r.isParentRow)
        f |= Qt::ItemIsDragEnabled;
    if (!r.isFile)
        f |= Qt::ItemIsDropEnabled;
    return f;
}

Qt::DropActions CompilationListModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions CompilationListModel::supportedDragActions() const { return Qt::MoveAction; }

QStringList CompilationListModel::mimeTypes() const
{
    return {internalMimeType(), QStringLiteral("text/uri-list")};
}

QMimeData* CompilationListModel::mimeData(const QModelIndexList& indexes) const
{
    auto* mime = new QMimeData;
    QByteArray rowsText;
    // A selected row brings one index per column; taking column 0 alone writes it once, so rows 2
    // and 5 become "2 5 ".
    for (const QModelIndex& i : indexes)
        if (i.column() == 0)
            rowsText += QByteArray::number(i.row()) + ' ';
    mime->setData(internalMimeType(), rowsText);
    return mime;
}

void CompilationListModel::setRows(std::vector<CompilationRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void CompilationListModel::updateRow(int i, CompilationRow row)
{
    // The index must be a valid row. The row keeps its place even if its new text would sort
    // elsewhere.
    rows_[std::size_t(i)] = std::move(row);
    emit dataChanged(index(i, 0), index(i, 3));
}

void CompilationListModel::sort(int column, bool descending)
{
    // A reset rather than a layout change: the selection is of rows, and the
    // callers select again what they need after a sort.
    beginResetModel();
    sortRows(rows_, column, descending);
    endResetModel();
}

int CompilationListModel::rowOf(pugi::xml_node element) const
{
    // Compares node handles, not contents, so two elements with equal attributes stay distinct.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].element == element)
            return int(i);
    return -1;
}

void CompilationListModel::setColumnTitles(const QStringList& titles)
{
    // headerData looks titles up by section, so a list shorter than four leaves the later headers
    // empty.
    titles_ = titles;
    emit headerDataChanged(Qt::Horizontal, 0, 3);
}

} // namespace pyrovane::compilation
