#pragma once

// The track rows as a Qt item model behind the list's four columns: 0
// "Title" (the file name, with the row's icon), 1 "Track" (the display
// line), 2 "Length" (the play time) and 3 "Source" (the path). The model owns
// the rows; every command goes through the row functions of track_list.h and
// the views are told to reload. The view never sorts by itself: column
// clicks go to sortByColumn.

#include "audio/model/track_list.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include <functional>

namespace pyrovane::audio {

class TrackListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TrackListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    // The column titles (default "Title", "Track", "Length", "Source").
    void setColumnTitles(const QStringList& titles);
    // The icon of a row from its icon key (TrackRow::icon); none by default.
    void setIconProvider(std::function<QIcon(const QString& iconKey)> provider);

    const TrackRows& rows() const { return rows_; }
    const TrackRow& row(int i) const { return rows_[std::size_t(i)]; }
    int count() const { return int(rows_.size()); }

    // Appends rows as they are (the scan's provisional numbers stay until
    // RenumberTracks).
    void appendRow(TrackRow row);
    // Replaces one row (CD-Text dialog, list texts).
    void setRow(int i, TrackRow row);
    // Sets the pause of every row (a new default pause in Options).
    void setPauseOfAll(const QString& pause);
    void clear();

    void RenumberTracks();
    Selection moveUp(const Selection& selected);
    Selection moveDown(const Selection& selected);
    Selection dropRows(const Selection& selected, int targetRow);
    void removeSelected(const Selection& selected);
    // False when the column does not sort (column 1); a selection given
    // along moves with its rows.
    bool sortByColumn(int column, Selection* selected = nullptr);
    const TrackSorter& sorter() const { return sorter_; }

    // The mime type of rows dragged inside the list.
    static QString internalMimeType();

private:
    template <typename Change>
    auto changeAll(Change change);

    TrackRows rows_;
    TrackSorter sorter_;
    QStringList titles_;
    std::function<QIcon(const QString&)> iconProvider_;
};

} // namespace pyrovane::audio
