/*
 * Exposes the track rows to Qt views and passes list commands on to the row functions. Moving,
 * dropping, removing, sorting and clearing run inside a full model reset, because many rows can
 * change place at once. Appending, replacing and renumbering send narrower signals that leave the
 * rest of the view alone. A reset makes views forget their selection, so the commands that move
 * rows give the caller the new row indexes to select again.
 */
#include "audio/model/track_list_model.h"

#include <QMimeData>

#include <type_traits>

namespace pyrovane::audio {

TrackListModel::TrackListModel(QObject* parent)
    : QAbstractTableModel(parent),
      titles_{QStringLiteral("Title"), QStringLiteral("Track"), QStringLiteral("Length"),
              QStringLiteral("Source")}
{
}

// Runs a change between the two reset signals and hands its result back. The result is stored
// first so that endResetModel comes after the change but before the return; a void change needs
// its own branch because a variable cannot hold void. The deduced return type requires this
// definition to stand ahead of the callers below.
template <typename Change>
auto TrackListModel::changeAll(Change change)
{
    beginResetModel();
    if constexpr (std::is_void_v<decltype(change())>) {
        change();
        endResetModel();
    } else {
        auto result = change();
        endResetModel();
        return result;
    }
}

int TrackListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row of this flat table, which has no children; returning the real count
    // there would make it look like an endless tree.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TrackListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant TrackListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const TrackRow& r = rows_[std::size_t(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case 0: return r.caption;
        case 1: return r[TrackRow::Display];
        case 2: return r[TrackRow::Length];
        case 3: return r[TrackRow::Source];
        default: return {};
        }
    }
    // Calling an empty std::function throws, so the provider is tested first.
    if (role == Qt::DecorationRole && index.column() == 0 && iconProvider_)
        return iconProvider_(r.icon);
    return {};
}

QVariant TrackListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A list given to setColumnTitles may hold fewer than four titles, hence the check against its
    // real size.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_[section];
    return {};
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty area below the rows. Accepting drops there makes the
    // drop to the end possible, which dropRows takes as target row -1.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

Qt::DropActions TrackListModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TrackListModel::supportedDropActions() const
{
    return Qt::MoveAction | Qt::CopyAction;
}

QString TrackListModel::internalMimeType()
{
    return QStringLiteral("application/x-pyrovane-track-rows");
}

QStringList TrackListModel::mimeTypes() const
{
    return {internalMimeType(), QStringLiteral("text/uri-list")};
}

QMimeData* TrackListModel::mimeData(const QModelIndexList& indexes) const
{
    // The rows themselves stay in the model; the drop moves the selection.
    auto* mime = new QMimeData;
    QByteArray rowsText;
    // A selected row can arrive as one index per column. Counting column 0 alone writes it once:
    // rows 2 and 5 give "2\n5\n".
    for (const QModelIndex& i : indexes)
        if (i.column() == 0)
            rowsText += QByteArray::number(i.row()) + '\n';
    mime->setData(internalMimeType(), rowsText);
    return mime;
}

void TrackListModel::setColumnTitles(const QStringList& titles)
{
    titles_ = titles;
    emit headerDataChanged(Qt::Horizontal, 0, 3);
}

void TrackListModel::setIconProvider(std::function<QIcon(const QString&)> provider)
{
    iconProvider_ = std::move(provider);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, 0), {Qt::DecorationRole});
}

void TrackListModel::appendRow(TrackRow row)
{
    const int at = int(rows_.size());
    // The range is inclusive, so the same number twice means one row. Qt requires this call before
    // the vector grows.
    beginInsertRows({}, at, at);
    rows_.push_back(std::move(row));
    endInsertRows();
}

void TrackListModel::setRow(int i, TrackRow row)
{
    if (i < 0 || i >= int(rows_.size()))
        return;
    rows_[std::size_t(i)] = std::move(row);
    emit dataChanged(index(i, 0), index(i, 3));
}

void TrackListModel::setPauseOfAll(const QString& pause)
{
    // No signal is sent because none of the four columns shows the pause.
    for (TrackRow& r : rows_)
        r[TrackRow::Pause] = pause;
}

void TrackListModel::clear()
{
    changeAll([this] { rows_.clear(); });
}

void TrackListModel::RenumberTracks()
{
    // The qualifier is needed: the member of the same name hides the free function. Only column 1
    // shows the display line, so only that column is reported as changed.
    audio::RenumberTracks(rows_);
    if (!rows_.empty())
        emit dataChanged(index(0, 1), index(int(rows_.size()) - 1, 1));
}

Selection TrackListModel::moveUp(const Selection& selected)
{
    return changeAll([&] { return moveTracksUp(rows_, selected); });
}

Selection TrackListModel::moveDown(const Selection& selected)
{
    return changeAll([&] { return moveTracksDown(rows_, selected); });
}

Selection TrackListModel::dropRows(const Selection& selected, int targetRow)
{
    return changeAll([&] { return dropTracks(rows_, selected, targetRow); });
}

void TrackListModel::removeSelected(const Selection& selected)
{
    changeAll([&] { removeTracks(rows_, selected); });
}

bool TrackListModel::sortByColumn(int column, Selection* selected)
{
    // Tested before the reset starts, so that a click on this column does not cost the views their
    // selection and scroll state.
    if (column == 1)
        return false;
    return changeAll([&] { return sorter_.sortByColumn(rows_, column, selected); });
}

} // namespace pyrovane::audio
