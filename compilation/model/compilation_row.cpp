#include "compilation/model/compilation_row.h"

#include "compilation/model/item_date.h"
#include "compilation/model/item_names.h"

#include <QHash>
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

int compareCodeUnits(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

int compareRows(const CompilationRow& a, const CompilationRow& b, int column)
{
    switch (column) {
    case ColSize:
        return a.bytes < b.bytes ? -1 : (a.bytes > b.bytes ? 1 : 0);
    case ColType:
        return compareCodeUnits(foldAZ(a.typeText), foldAZ(b.typeText));
    case ColModified: {
        const QDateTime x = parseItemDate(a.dateText);
        const QDateTime y = parseItemDate(b.dateText);
        if (x.isValid() != y.isValid())
            return x.isValid() ? 1 : -1;
        if (!x.isValid())
            return 0;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    default:
        return compareCodeUnits(a.caption.toUpper(), b.caption.toUpper());
    }
}

void sortRows(std::vector<CompilationRow>& rows, int column, bool descending)
{
    std::vector<CompilationRow> parent;
    if (!rows.empty() && rows.front().isParentRow) {
        parent.push_back(std::move(rows.front()));
        rows.erase(rows.begin());
    }
    auto filesBegin = std::stable_partition(rows.begin(), rows.end(),
                                            [](const CompilationRow& r) { return !r.isFile; });

    // Keys are computed once per row: reading dates and upper-casing names in
    // every comparison would dominate the sort of a big folder.
    struct Keyed {
        QString text;
        std::int64_t number = 0;
        bool valid = true;
        CompilationRow* row;
    };
    auto sortGroup = [&](auto first, auto last, bool byColumn) {
        if (!byColumn)
            return;
        std::vector<Keyed> keys;
        keys.reserve(std::size_t(last - first));
        for (auto it = first; it != last; ++it) {
            Keyed k{{}, 0, true, &*it};
            switch (column) {
            case ColSize: k.number = it->bytes; break;
            case ColType: k.text = foldAZ(it->typeText); break;
            case ColModified: {
                const QDateTime d = parseItemDate(it->dateText);
                k.valid = d.isValid();
                k.number = k.valid ? d.toMSecsSinceEpoch() : 0;
                break;
            }
            default: k.text = it->caption.toUpper(); break;
            }
            keys.push_back(std::move(k));
        }
        // Rows that compare equal keep their order: the position breaks ties,
        // which lets the faster unstable sort do the work.
        auto less = [&](const Keyed& a, const Keyed& b) {
            int c;
            if (column == ColSize)
                c = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
            else if (column == ColModified)
                c = a.valid != b.valid ? (a.valid ? 1 : -1)
                                       : (a.number < b.number ? -1 : (a.number > b.number ? 1 : 0));
            else
                c = compareCodeUnits(a.text, b.text);
            if (c != 0)
                return descending ? c > 0 : c < 0;
            return a.row < b.row;
        };
        std::sort(keys.begin(), keys.end(), less);
        std::vector<CompilationRow> sorted;
        sorted.reserve(keys.size());
        for (Keyed& k : keys)
            sorted.push_back(std::move(*k.row));
        std::move(sorted.begin(), sorted.end(), first);
    };
    sortGroup(rows.begin(), filesBegin, column != ColModified);
    sortGroup(filesBegin, rows.end(), true);
    if (!parent.empty())
        rows.insert(rows.begin(), std::move(parent.front()));
}

} // namespace pyrovane::compilation

namespace pyrovane::compilation {

QString kbOrMbText(std::int64_t bytes, const QString& kb, const QString& mb)
{
    const QLocale locale;
    auto oneDecimal = [&](double v) {
        QString s = locale.toString(v, 'f', 1);
        if (s.endsWith(locale.decimalPoint() + QLatin1Char('0')))
            s.chop(1 + locale.decimalPoint().size());
        return s;
    };
    if (bytes > 1048575)
        return oneDecimal(double(bytes) / 1048576.0) + QLatin1Char(' ') + mb;
    return oneDecimal(double(bytes) / 1024.0) + QLatin1Char(' ') + kb;
}

} // namespace pyrovane::compilation
