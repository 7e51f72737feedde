/*
 * Turns tree elements into the display rows of the file list and puts those rows in order. rowsOf
 * walks one folder and makeRow copies each element's attributes into a row, summing a folder's
 * whole subtree on the way, while the row keeps its element handle for later commands. Sorting
 * reduces rows to keys, lets rowOrder decide on those, and then moves the rows. Type names and
 * icons come from the MIME database and are cached per extension in unlocked static tables, so
 * those calls belong on one thread.
 */
#include "compilation/model/compilation_row.h"

#include "compilation/model/item_date.h"
#include "compilation/model/item_names.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QHash>
#include <QStyle>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>

namespace pyrovane::compilation {

QString itemTypeName(const QString& name, bool folder)
{
    static const QMimeDatabase db;
    if (folder)
        return db.mimeTypeForName(QStringLiteral("inode/directory")).comment().left(80);
    // Type names depend on the extension alone; big folders repeat a few.
    static QHash<QString, QString> byExtension;
    // The dot must not be the first character: "Photo.JPG" gives ".jpg" and "a.tar.gz" gives
    // ".gz", while ".profile" and "README" give the empty extension, which is cached like the
    // others.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? name.mid(dot).toLower() : QString();
    auto it = byExtension.constFind(ext);
    if (it != byExtension.constEnd())
        return *it;
    // An extension the database does not know (or none) still gets the
    // description of the type it falls back to.
    const QMimeType mime = db.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    const QString type = mime.comment().left(80);
    byExtension.insert(ext, type);
    return type;
}

QIcon itemTypeIcon(const QString& name, bool folder)
{
    if (folder)
        return QFileIconProvider().icon(QFileIconProvider::Folder);
    static const QMimeDatabase db;
    // Icons depend on the extension alone; big folders repeat a few.
    static QHash<QString, QIcon> byExtension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? name.mid(dot).toLower() : QString();
    auto it = byExtension.constFind(ext);
    if (it != byExtension.constEnd())
        return *it;
    // The made-up base name "x" leaves only the extension to decide the type, which is what makes
    // caching by extension valid.
    const QMimeType type = db.mimeTypeForFile(QStringLiteral("x") + ext, QMimeDatabase::MatchExtension);
    // Falls back in steps: the type's own theme icon, its generic theme icon, then the style's
    // plain file icon.
    const QIcon icon = QIcon::fromTheme(
        type.iconName(),
        QIcon::fromTheme(type.genericIconName(), QApplication::style()->standardIcon(QStyle::SP_FileIcon)));
    byExtension.insert(ext, icon);
    return icon;
}

CompilationRow makeRow(pugi::xml_node e, bool countImported)
{
    CompilationRow r;
    r.element = e;
    r.caption = CompilationTree::attr(e, "name");
    r.dateText = CompilationTree::attr(e, "date");
    r.parameter = CompilationTree::attr(e, "parameter");
    r.isFile = !CompilationTree::isDir(e);
    const QLocale locale;
    if (r.isFile) {
        r.bytes = CompilationTree::sizeOf(e);
        r.path = CompilationTree::attr(e, "source");
        r.folderCount = 0;
        r.fileCount = 1;
    } else {
        // SumFolderNode leaves the folder itself out, so the count starts at 1: a folder holding
        // one subfolder and two files gets folderCount 2 and fileCount 2.
        FolderSums sums;
        sums.folders = 1;
        CompilationTree::SumFolderNode(e, sums, countImported);
        r.bytes = sums.bytes;
        r.folderCount = sums.folders;
        r.fileCount = sums.files;
        r.path = CompilationTree::NodePath(e);
    }
    r.sizeText = locale.toString(static_cast<qlonglong>(r.bytes));
    r.typeText = itemTypeName(r.caption, !r.isFile);
    return r;
}

CompilationRow makeParentRow()
{
    CompilationRow r;
    r.caption = QStringLiteral("..");
    r.isParentRow = true;
    return r;
}

std::vector<CompilationRow> rowsOf(pugi::xml_node folder, bool countImported)
{
    std::vector<CompilationRow> rows;
    for (pugi::xml_node c = folder.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            rows.push_back(makeRow(c, countImported));
    return rows;
}

namespace {

RowKey keyOf(const CompilationRow& r)
{
    return {r.caption, r.bytes, r.typeText, parseItemDate(r.dateText), !r.isFile};
}

} // namespace

int compareRows(const CompilationRow& a, const CompilationRow& b, int column)
{
    // Folder dates are compared here as file dates are: the list itself
    // never orders folders by date (sortRows).
    RowKey x = keyOf(a), y = keyOf(b);
    x.folder = y.folder = false;
    return compareRowKeys(x, y, column);
}

// The ".." row is recognised only at the front and is set aside first, so that keys[i] and rows[i]
// describe the same item. The order is a list of indices into both; an index may occur only once,
// because its row is moved out when used.
void sortRows(std::vector<CompilationRow>& rows, int column, bool descending)
{
    std::vector<CompilationRow> parent;
    if (!rows.empty() && rows.front().isParentRow) {
        parent.push_back(std::move(rows.front()));
        rows.erase(rows.begin());
    }
    std::vector<RowKey> keys;
    keys.reserve(rows.size());
    for (const CompilationRow& r : rows) {
        // Only the sort column's key is read: dates are parsed for Modified alone.
        RowKey k{r.caption, r.bytes, r.typeText, {}, !r.isFile};
        if (column == ColModified)
            k.date = parseItemDate(r.dateText);
        keys.push_back(std::move(k));
    }
    std::vector<CompilationRow> sorted;
    sorted.reserve(rows.size() + 1);
    if (!parent.empty())
        sorted.push_back(std::move(parent.front()));
    for (std::size_t i : rowOrder(keys, column, descending))
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

} // namespace pyrovane::compilation

namespace pyrovane::compilation {

QString kbOrMbText(std::int64_t bytes, const QString& kb, const QString& mb)
{
    const QLocale locale;
    // The suffix to drop is built from the locale's own decimal point, so "12.0" becomes "12", as
    // does "12,0" where a comma is used; "1.5" stays.
    auto oneDecimal = [&](double v) {
        QString s = locale.toString(v, 'f', 1);
        if (s.endsWith(locale.decimalPoint() + QLatin1Char('0')))
            s.chop(1 + locale.decimalPoint().size());
        return s;
    };
    // 1048576 bytes is the first value shown in megabytes, as "1"; 1572864 gives "1.5", and 512
    // bytes give "0.5" in kilobytes.
    if (bytes > 1048575)
        return oneDecimal(double(bytes) / 1048576.0) + QLatin1Char(' ') + mb;
    return oneDecimal(double(bytes) / 1024.0) + QLatin1Char(' ') + kb;
}

} // namespace pyrovane::compilation
