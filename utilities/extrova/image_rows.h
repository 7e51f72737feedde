#pragma once

// The rows of the image browser's list and the texts made from them: one
// row per item of the folder shown (or per track of an audio image), the
// ".." row, their order, and the totals and selection lines. No widget
// here: the window shows what these give.

#include "engine/burn_engine_records.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace pyrovane::extrova {

// Paths inside the image are "\"-joined and begin with "\" ("\" alone is
// the root).
inline const QString kRoot = QStringLiteral("\\");

struct ImageItemRow {
    QString caption;
    // 0 size text, 1 type, 2 date text, 3 size as a plain number, 4 source
    // (FileOrigin), 5 path in the image, 6 kind ("0" folder, else file).
    std::array<QString, 7> sub;
    QDateTime date;  // what the date text was made from; the Modified sort uses it
    int track = 0;   // audio rows: the track this row saves

    bool isFolder() const { return sub[6] == QLatin1String("0"); }
    bool isParent() const { return caption == QLatin1String(".."); }
    std::int64_t bytes() const { return sub[3].toLongLong(); }
};

// The unit texts the size texts end in.
struct UnitTexts {
    QString bytes = QStringLiteral("bytes");
    QString kb = QStringLiteral("KB");
    QString mb = QStringLiteral("MB");
    QString gb = QStringLiteral("GB");
};

// "#,0" of the locale.
QString groupedNumber(std::int64_t n);
// The size in a unit that fits it (bytes, KB, MB with two decimals, GB).
QString sizeText(std::int64_t bytes, const UnitTexts& units);
// The date text of an entry's time; an entry without a time has the moment
// it was listed (a date that cannot be read).
QDateTime rowDate(const QDateTime& entryDate);
QString dateText(const QDateTime& date);

// Rows of a folder listing: `size` is the file's size or the folder's total.
ImageItemRow fileRow(const engine::TFileEntry& entry, const QString& typeName);
ImageItemRow folderRow(const engine::TFileEntry& entry, std::int64_t size, const QString& typeName);
ImageItemRow parentRow();
// The row of audio track `track` of `sectors` sectors of 2352 bytes.
ImageItemRow trackRow(int track, std::int64_t sectors, const QString& caption, const QString& typeName);

// The path of an entry in the image: its folder + "\" + its name.
QString entryPath(const engine::TFileEntry& entry);
// The path of a folder below `folder`: "\" + name at the root.
QString childPath(const QString& folder, const QString& name);
// The last name of a path in the image.
QString lastName(const QString& path);

// Orders the rows by a column (0 Name, 1 Size, 2 Type, 3 Modified), folders
// first whatever the direction; ties keep their order. No ".." row is given.
void sortImageRows(std::vector<ImageItemRow>& rows, int column, bool descending);

// The totals line of a folder (T: "Total size:"), or the loader's line of
// an audio image (files only): empty without items.
QString totalsLine(const QString& totalSizeText, std::int64_t bytes, std::int64_t files, std::int64_t folders,
                   const QString& filesText, const QString& foldersText, const UnitTexts& units);
// The line of a selection: "Selected: " + size + the counts.
QString selectionLine(const QString& selectedText, std::int64_t bytes, std::int64_t files, std::int64_t folders,
                      const QString& filesText, const QString& foldersText, const UnitTexts& units);

// Backspace in the list: the folder above `currentDir` and the name of the
// folder left ("" at the root).
struct ParentStep {
    QString parent;
    QString left;
};
ParentStep parentOf(const QString& currentDir);

} // namespace pyrovane::extrova
