#pragma once

// The rows of the file list: one per child of the folder shown, plus ".."
// below the root. A row keeps a direct reference to its element, so a command
// on a row always acts on that very item, whatever names the folder holds.

#include "compilation/model/compilation_tree.h"
#include "compilation/model/row_order.h"

#include <QIcon>
#include <QString>

#include <cstdint>
#include <vector>

namespace pyrovane::compilation {

struct CompilationRow {
    QString caption;        // the name, or ".."
    QString sizeText;       // Size column
    QString typeText;       // Type column
    QString dateText;       // Modified column (the "date" text)
    std::int64_t bytes = 0; // size of a file; bytes of a folder's own items
    QString path;           // source of a file; NodePath of a folder
    bool isFile = false;    // kind
    std::int64_t folderCount = 0; // a folder counts itself
    std::int64_t fileCount = 0;
    QString parameter;      // "m" for items of an imported session
    bool isParentRow = false;
    pugi::xml_node element; // null for ".."

    bool imported() const { return parameter == QLatin1String("m"); }
};

// The type name of an item: by extension only for files (the file is never
// opened), the name of a folder for folders; at most 80 characters. An
// unknown extension gives the description of the generic type.
QString itemTypeName(const QString& name, bool folder);
// The small icon of an item: the folder icon, or the icon of a file's type
// by its extension alone.
QIcon itemTypeIcon(const QString& name, bool folder);

// "1.5 MB", "12 KB", "0.1 KB": above 1048575 bytes in megabytes, else in
// kilobytes, with at most one decimal (dropped when it is 0).
QString kbOrMbText(std::int64_t bytes, const QString& kb, const QString& mb);

// countImported: folder sums include the bytes of imported items (see
// CompilationTree::SumFolderNode).
CompilationRow makeRow(pugi::xml_node element, bool countImported = false);
CompilationRow makeParentRow();

// All rows of one folder, in document order (".." not included).
std::vector<CompilationRow> rowsOf(pugi::xml_node folder, bool countImported = false);

// Orders rows as the list shows them: folders first, each group by the
// column, reversed when descending; rows that compare equal keep their order.
// In the Modified column folders keep their relative order. A ".." row is kept
// at the top. Date texts that do not read as dates sort before all others.
void sortRows(std::vector<CompilationRow>& rows, int column, bool descending);

// The column comparison itself (< 0, 0, > 0), ascending.
int compareRows(const CompilationRow& a, const CompilationRow& b, int column);

} // namespace pyrovane::compilation
