#pragma once

// The rows of the file list as a Qt item model: four visible columns (Name,
// Size, Type, Modified). The model holds CompilationRow values, each with a
// direct reference to its element; sorting happens on those rows, never by
// the view.

#include "compilation/model/compilation_row.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <vector>

namespace pyrovane::compilation {

class CompilationListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CompilationListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

    void setRows(std::vector<CompilationRow> rows);
    const std::vector<CompilationRow>& rows() const { return rows_; }
    const CompilationRow& row(int i) const { return rows_[std::size_t(i)]; }
    // Replaces one row in place (rename, properties).
    void updateRow(int i, CompilationRow row);
    void sort(int column, bool descending);
    // The index of the row of an element, -1 when none.
    int rowOf(pugi::xml_node element) const;

    void setColumnTitles(const QStringList& titles);

    // The mime type of rows dragged inside the list.
    static QString internalMimeType();

private:
    std::vector<CompilationRow> rows_;
    QStringList titles_;
    QIcon folderIcon_;
};

} // namespace pyrovane::compilation
