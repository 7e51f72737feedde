#pragma once

// The order of the rows of a file list (the compilation's and the image
// browser's): folders before files whatever the direction, each group by
// the sort column, reversed for a descending sort; rows that compare equal
// keep the order they had.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace pyrovane::compilation {

// The columns of the lists.
enum SortColumn : int { ColName = 0, ColSize = 1, ColType = 2, ColModified = 3 };

// What a row is sorted by.
struct RowKey {
    QString caption;        // Name: upper-cased, then compared by character code
    std::int64_t bytes = 0; // Size
    QString typeText;       // Type: compared ignoring the case of A to Z
    QDateTime date;         // Modified: files only; an invalid date sorts before all others
    bool folder = false;
};

// The column comparison of two rows (< 0, 0, > 0), ascending. In the
// Modified column a folder compares equal to every row.
int compareRowKeys(const RowKey& a, const RowKey& b, int column);

// The indexes of `keys` in the order the list shows them.
std::vector<std::size_t> rowOrder(const std::vector<RowKey>& keys, int column, bool descending);

} // namespace pyrovane::compilation
