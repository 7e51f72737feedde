/*
 * Reorders, removes, sorts and describes the rows of the track list. Selections are plain row
 * indexes that may be stale, so the functions that use them first drop those outside the list.
 * Functions that move rows return or update the selection so that it follows the same tracks. The
 * display text depends on a row's position, so each change of order ends with RenumberTracks.
 */
#include "audio/model/track_list.h"

#include <algorithm>
#include <numeric>
#include <set>

namespace pyrovane::audio {

namespace {

// The set also removes duplicates and sorts, and the callers rely on that order when they walk it
// from either end.
std::set<int> validSelection(const TrackRows& rows, const Selection& selected)
{
    std::set<int> set;
    for (const int i : selected)
        if (i >= 0 && i < int(rows.size()))
            set.insert(i);
    return set;
}

Selection ascending(const std::set<int>& set)
{
    return Selection(set.begin(), set.end());
}

} // namespace

void RenumberTracks(TrackRows& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i][TrackRow::Display] = displayLine(rows[i], int(i));
}

// `to` is the row to insert before, counted before the move, and may equal the row count to
// append. Moving row 1 to 3 in A B C D gives A C B D, so the track ends at index 2.
bool MoveTrack(TrackRows& rows, int from, int to)
{
    const int n = int(rows.size());
    if (from < 0 || from >= n || to < 0 || to > n)
        return false;
    const TrackRow copy = rows[std::size_t(from)];
    rows.insert(rows.begin() + to, copy);
    // The copy went in first; if it landed at or above the old row, that row has shifted down by
    // one.
    rows.erase(rows.begin() + (from < to ? from : from + 1));
    RenumberTracks(rows);
    return true;
}

Selection moveTracksUp(TrackRows& rows, const Selection& selected)
{
    const std::set<int> set = validSelection(rows, selected);
    // With the top row selected nothing moves at all, so the selected tracks keep their spacing.
    if (set.empty() || set.count(0))
        return ascending(set);
    Selection moved;
    // Goes from the top down, so neighbours do not trade places. With rows 1 and 2 of A B C
    // selected, B A C comes first, then B C A.
    for (const int k : set) {
        MoveTrack(rows, k, k - 1);
        moved.push_back(k - 1);
    }
    return moved;
}

Selection moveTracksDown(TrackRows& rows, const Selection& selected)
{
    const std::set<int> set = validSelection(rows, selected);
    if (set.empty() || set.count(int(rows.size()) - 1))
        return ascending(set);
    Selection moved;
    // Goes from the bottom up for the same reason, which collects the new indexes in falling
    // order; they are sorted afterwards.
    for (auto it = set.rbegin(); it != set.rend(); ++it) {
        // The row below is moved above the selected one.
        MoveTrack(rows, *it + 1, *it);
        moved.push_back(*it + 1);
    }
    std::sort(moved.begin(), moved.end());
    return moved;
}

// Moves the selected rows as one block in front of `targetRow`, or to the end when that is outside
// the list. Dropping rows 0 and 1 of A B C D on row 3 gives C A B D and the selection 1, 2.
Selection dropTracks(TrackRows& rows, const Selection& selected, int targetRow)
{
    const std::set<int> set = validSelection(rows, selected);
    if (set.empty())
        return {};
    const int n = int(rows.size());
    int anchor = (targetRow < 0 || targetRow >= n) ? n : targetRow;
    // A selected target leaves its place with the block, so the next unselected row below it
    // serves as the anchor.
    while (anchor < n && set.count(anchor))
        ++anchor;
    TrackRows block;
    TrackRows rest;
    int insertAt = 0;
    for (int i = 0; i < n; ++i) {
        // The insertion point is the number of unselected rows above the anchor, since those are
        // what `rest` holds at this moment.
        if (i == anchor)
            insertAt = int(rest.size());
        if (set.count(i))
            block.push_back(std::move(rows[std::size_t(i)]));
        else
            rest.push_back(std::move(rows[std::size_t(i)]));
    }
    if (anchor == n)
        insertAt = int(rest.size());
    rest.insert(rest.begin() + insertAt, std::make_move_iterator(block.begin()),
                std::make_move_iterator(block.end()));
    rows = std::move(rest);
    RenumberTracks(rows);
    Selection moved;
    for (int i = 0; i < int(block.size()); ++i)
        moved.push_back(insertAt + i);
    return moved;
}

void removeTracks(TrackRows& rows, const Selection& selected)
{
    const std::set<int> set = validSelection(rows, selected);
    // Erases from the bottom up so that the remaining indexes stay valid.
    for (auto it = set.rbegin(); it != set.rend(); ++it)
        rows.erase(rows.begin() + *it);
    RenumberTracks(rows);
}

int compareTracks(const TrackRow& a, const TrackRow& b, int column)
{
    // Compares lengths as numbers; as text, "100" would come before "99". Other columns compare
    // the captions without regard to case.
    if (column == 2) {
        const std::int64_t x = rowSeconds(a[TrackRow::Seconds]);
        const std::int64_t y = rowSeconds(b[TrackRow::Seconds]);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    return a.caption.compare(b.caption, Qt::CaseInsensitive);
}

bool TrackSorter::sortByColumn(TrackRows& rows, int column, Selection* selected)
{
    if (column != 0 && column != 2 && column != 3)
        return false;
    // Sorting the same column again flips the direction, while a different column starts
    // ascending.
    descending_ = column == lastColumn_ && !descending_;
    lastColumn_ = column;
    const bool down = descending_;
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes instead of rows, because the selection needs the permutation later. Equal rows
    // keep their present order in both directions, since descending reverses the test and not the
    // result.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compareTracks(rows[std::size_t(a)], rows[std::size_t(b)], column);
        return down ? c > 0 : c < 0;
    });
    TrackRows sorted;
    sorted.reserve(rows.size());
    for (const int i : order)
        sorted.push_back(std::move(rows[std::size_t(i)]));
    rows = std::move(sorted);
    if (selected != nullptr) {
        // The rows are already in their new order, but only their count is used here. order[k] is
        // the old index of the row now at k: with order 2, 0, 1 a selected row 0 becomes row 1.
        const std::set<int> was = validSelection(rows, *selected);
        Selection now;
        for (int k = 0; k < int(order.size()); ++k)
            if (was.count(order[std::size_t(k)]))
                now.push_back(k);
        *selected = std::move(now);
    }
    RenumberTracks(rows);
    return true;
}

TrackCommands trackCommandsFor(const Selection& selected, int rowCount)
{
    TrackCommands c;
    bool any = false, first = false, last = false;
    for (const int i : selected) {
        if (i < 0 || i >= rowCount)
            continue;
        any = true;
        first = first || i == 0;
        last = last || i == rowCount - 1;
    }
    if (!any)
        return c;
    c.remove = c.play = c.properties = c.stop = true;
    // Matches moveTracksUp and moveTracksDown, which move nothing when the selection touches the
    // end in question.
    c.up = !first;
    c.down = !last;
    return c;
}

// Adds play times only; pauses are left out, unlike in totalTrackSeconds.
QString selectionSummary(const TrackRows& rows, const Selection& selected, const SelectionTexts& texts)
{
    const std::set<int> set = validSelection(rows, selected);
    if (set.empty())
        return {};
    std::int64_t seconds = 0;
    for (const int i : set)
        seconds += rowSeconds(rows[std::size_t(i)][TrackRow::Seconds]);
    const int count = int(set.size());
    return texts.selected + QLatin1Char(' ') + QString::number(count) + QLatin1Char(' ')
        + (count == 1 ? texts.track : texts.tracks) + QStringLiteral(", ") + FormatPlayTime(seconds)
        + QLatin1Char(' ');
}

QString trackListText(const TrackRows& rows)
{
    QString text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TrackRow& r = rows[i];
        const QString number = trackNumberText(std::int64_t(i) + 1) + QStringLiteral(". ");
        if (!r[TrackRow::Arranger].isEmpty() && !r[TrackRow::Composer].isEmpty())
            text += number + r[TrackRow::Arranger] + QLatin1Char('-') + r[TrackRow::Composer];
        else
            text += number + r.caption;
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace pyrovane::audio
