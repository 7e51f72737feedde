#include "compilation/model/row_order.h"

#include "compilation/model/item_names.h"

#include <algorithm>
#include <numeric>

namespace pyrovane::compilation {

namespace {

int sign(std::int64_t a, std::int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareCodeUnits(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A key reduced to what the column compares, computed once per row:
// upper-casing names and reading dates in every comparison would dominate
// the sort of a big folder.
struct Reduced {
    QString text;
    std::int64_t number = 0;
    bool valid = true;
};

Reduced reduce(const RowKey& k, int column)
{
    Reduced r;
    switch (column) {
    case ColSize: r.number = k.bytes; break;
    case ColType: r.text = foldAZ(k.typeText); break;
    case ColModified:
        r.valid = k.date.isValid();
        r.number = r.valid ? k.date.toMSecsSinceEpoch() : 0;
        break;
    default: r.text = k.caption.toUpper(); break;
    }
    return r;
}

int compareReduced(const Reduced& a, const Reduced& b, int column)
{
    if (column == ColSize)
        return sign(a.number, b.number);
    if (column == ColModified)
        return a.valid != b.valid ? (a.valid ? 1 : -1) : sign(a.number, b.number);
    return compareCodeUnits(a.text, b.text);
}

} // namespace

int compareRowKeys(const RowKey& a, const RowKey& b, int column)
{
    if (column == ColModified && (a.folder || b.folder))
        return 0;
    return compareReduced(reduce(a, column), reduce(b, column), column);
}

std::vector<std::size_t> rowOrder(const std::vector<RowKey>& keys, int column, bool descending)
{
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    auto filesBegin = std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return keys[i].folder; });
    std::vector<Reduced> reduced(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        reduced[i] = reduce(keys[i], column);
    // Rows that compare equal keep their order: the position breaks ties,
    // which lets the faster unstable sort do the work.
    auto less = [&](std::size_t a, std::size_t b) {
        const int c = compareReduced(reduced[a], reduced[b], column);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return a < b;
    };
    // Folders have no date of their own to sort by: they keep their order.
    if (column != ColModified)
        std::sort(order.begin(), filesBegin, less);
    std::sort(filesBegin, order.end(), less);
    return order;
}

} // namespace pyrovane::compilation
