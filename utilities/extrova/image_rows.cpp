/*
 * Turns engine entries and audio tracks into list rows, and takes apart or joins the paths inside
 * an image; it keeps no state between calls. The row builders fill the same seven columns, with
 * the size twice: as grouped text for display and as plain digits that bytes() reads back for
 * sorting. childPath, lastName and parentOf drop a closing backslash first, so a folder may be
 * given with or without one.
 */
#include "utilities/extrova/image_rows.h"

#include "compilation/frm_properties.h"
#include "compilation/model/row_order.h"

#include <QLocale>

namespace pyrovane::extrova {

QString groupedNumber(std::int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)); }

QString sizeText(std::int64_t bytes, const UnitTexts& u)
{
    return compilation::sizeText(bytes, u.bytes, u.kb, u.mb, u.gb);
}

QDateTime rowDate(const QDateTime& entryDate)
{
    return entryDate.isValid() ? entryDate : QDateTime::currentDateTime();
}

QString dateText(const QDateTime& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString entryPath(const engine::TFileEntry& e) { return e.FilePath + kRoot + e.FileName; }

QString childPath(const QString& folder, const QString& name)
{
    QString base = folder;
    // The root is cut down to an empty text here, so "\" and "docs" give "\docs" rather than a
    // doubled backslash; "\a" and "b" give "\a\b".
    while (base.endsWith(kRoot))
        base.chop(1);
    return base + kRoot + name;
}

QString lastName(const QString& path)
{
    QString p = path;
    // "\docs\" gives "docs", and the root gives an empty name. A path without any backslash comes
    // back whole, since -1 + 1 starts at its first character.
    while (p.size() > 1 && p.endsWith(kRoot))
        p.chop(1);
    return p.mid(p.lastIndexOf(kRoot) + 1);
}

namespace {

ImageItemRow entryRow(const engine::TFileEntry& e, std::int64_t size, const QString& typeName, bool folder)
{
    ImageItemRow r;
    r.caption = e.FileName;
    r.date = rowDate(e.DateTime);
    // The order must match the column numbers of ImageItemRow. In an English locale 1234567 bytes
    // become "1,234,567" in column 0 and "1234567" in column 3; toLongLong would read the grouped
    // form as 0.
    r.sub = {groupedNumber(size), typeName, dateText(r.date), QString::number(size),
             folder ? QString() : e.FileOrigin, entryPath(e), folder ? QStringLiteral("0") : QStringLiteral("1")};
    return r;
}

} // namespace

ImageItemRow fileRow(const engine::TFileEntry& e, const QString& typeName)
{
    return entryRow(e, e.FileSize, typeName, false);
}

ImageItemRow folderRow(const engine::TFileEntry& e, std::int64_t size, const QString& typeName)
{
    return entryRow(e, size, typeName, true);
}

ImageItemRow parentRow()
{
    ImageItemRow r;
    r.caption = QStringLiteral("..");
    // Kind "0" makes this row a folder and size "0" keeps bytes() at zero. The caption is what
    // isParent() goes by, and the empty path has to be kept from jobs that need an item.
    r.sub = {QString(), QString(), QString(), QStringLiteral("0"), QString(), QString(), QStringLiteral("0")};
    return r;
}

ImageItemRow trackRow(int track, std::int64_t sectors, const QString& caption, const QString& typeName)
{
    const std::int64_t size = sectors * 2352;
    ImageItemRow r;
    r.caption = caption;
    r.track = track;
    r.date = QDateTime::currentDateTime();
    // A track has no entry in a file system, so source and path are just the root and the track
    // number tells the rows apart. Kind "1" makes it count as a file.
    r.sub = {groupedNumber(size), typeName, dateText(r.date), QString::number(size), kRoot, kRoot, QStringLiteral("1")};
    return r;
}

void sortImageRows(std::vector<ImageItemRow>& rows, int column, bool descending)
{
    std::vector<compilation::RowKey> keys;
    keys.reserve(rows.size());
    // The keys are copies, made before any row is moved.
    for (const ImageItemRow& r : rows)
        keys.push_back({r.caption, r.bytes(), r.sub[1], r.date, r.isFolder()});
    std::vector<ImageItemRow> sorted;
    sorted.reserve(rows.size());
    // rowOrder gives positions in the old order. Each position may come only once, as its row is
    // moved out when met.
    for (std::size_t i : compilation::rowOrder(keys, column, descending))
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

QString totalsLine(const QString& t, std::int64_t bytes, std::int64_t files, std::int64_t folders,
                   const QString& filesText, const QString& foldersText, const UnitTexts& units)
{
    if (files == 0 && folders == 0)
        return {};
    // A count of zero is left out with its label. With "Files:" and "Folders:" as texts, 3 files
    // and 2 folders end the line in "(Files: 3, Folders: 2) ".
    const QString head = t + QLatin1Char(' ') + sizeText(bytes, units) + QStringLiteral(" (");
    if (files == 0)
        return head + foldersText + QLatin1Char(' ') + groupedNumber(folders) + QStringLiteral(") ");
    if (folders == 0)
        return head + filesText + QLatin1Char(' ') + groupedNumber(files) + QStringLiteral(") ");
    return head + filesText + QLatin1Char(' ') + groupedNumber(files) + QStringLiteral(", ") + foldersText
        + QLatin1Char(' ') + groupedNumber(folders) + QStringLiteral(") ");
}

QString selectionLine(const QString& selectedText, std::int64_t bytes, std::int64_t files, std::int64_t folders,
                      const QString& filesText, const QString& foldersText, const UnitTexts& units)
{
    // Unlike the totals line, this one is not empty for an empty selection but shows 0 folders,
    // and its counts are not grouped: 1500 stays "1500".
    QString line = selectedText + QLatin1Char(' ') + sizeText(bytes, units) + QStringLiteral(" (");
    if (files == 0)
        return line + foldersText + QLatin1Char(' ') + QString::number(folders) + QStringLiteral(") ");
    if (folders != 0)
        return line + filesText + QLatin1Char(' ') + QString::number(files) + QStringLiteral(", ") + foldersText
            + QLatin1Char(' ') + QString::number(folders) + QStringLiteral(") ");
    return line + filesText + QLatin1Char(' ') + QString::number(files) + QStringLiteral(") ");
}

ParentStep parentOf(const QString& currentDir)
{
    QString dir = currentDir;
    if (dir.size() > 1 && dir.endsWith(kRoot))
        dir.chop(1);
    if (dir.isEmpty() || dir == kRoot)
        return {kRoot, QString()};
    const qsizetype at = dir.lastIndexOf(kRoot);
    ParentStep step;
    step.left = dir.mid(at + 1);
    // For "\a\b" the last backslash is at 2, giving "b" and "\a". For "\a" it is at 0, where the
    // part before it would be empty, so the parent is the root.
    step.parent = at <= 0 ? kRoot : dir.left(at);
    return step;
}

} // namespace pyrovane::extrova
