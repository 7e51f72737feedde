#pragma once

// The commands of the track list on its rows: renumbering, moving, dragging,
// removing, sorting, the selection summary and the clipboard text. They work
// on plain rows and selections (row indexes) so that every command can be
// checked with a table; the list model and the window only show the result.

#include "audio/model/track_row.h"

#include <QString>

#include <vector>

namespace pyrovane::audio {

using TrackRows = std::vector<TrackRow>;
// Indexes of selected rows. Commands accept any order and ignore indexes
// outside the list; the selections they return are ascending.
using Selection = std::vector<int>;

// Rewrites the display line of every row (displayLine).
void RenumberTracks(TrackRows& rows);

// Moves one row: a copy of row `from` is inserted at index `to` (0..size)
// and row `from` is then removed, so the row ends at `to` when moving up and
// at `to` - 1 when moving down. Renumbers. False, with nothing changed, for
// an index outside the list.
bool MoveTrack(TrackRows& rows, int from, int to);

// Moves every selected row up one place and returns the new selection.
// Nothing moves (and the selection is returned as it was) when the first row
// is selected or nothing is.
Selection moveTracksUp(TrackRows& rows, const Selection& selected);
// The mirror image, blocked when the last row is selected.
Selection moveTracksDown(TrackRows& rows, const Selection& selected);

// Drag inside the list: the selected rows, top to bottom, go just before the
// row `targetRow`, or to the end when it is -1 (a drop below the last row).
// A selected target row moves with them: the block then goes before the
// first unselected row below it. Returns the new selection (the moved
// rows). Renumbers.
Selection dropTracks(TrackRows& rows, const Selection& selected, int targetRow);

// Removes the selected rows and renumbers.
void removeTracks(TrackRows& rows, const Selection& selected);

// Sorting by a column click. Column 1 ("Track") does not sort. A second
// click on the same column reverses the order; a click on another column
// sorts ascending. The list starts as if column 0 had been sorted ascending,
// so the first click on column 0 sorts descending. Columns 0 ("Title") and 3
// ("Source") compare file names ignoring case, column 2 ("Length") the play
// time in seconds. Equal rows keep their order. Renumbers after sorting.
class TrackSorter {
public:
    // False, with nothing changed, for a column that does not sort. A
    // selection given along moves with its rows.
    bool sortByColumn(TrackRows& rows, int column, Selection* selected = nullptr);
    int lastColumn() const { return lastColumn_; }
    bool descending() const { return descending_; }

private:
    int lastColumn_ = 0;
    bool descending_ = false;
};

// The ascending comparison of a sort column (< 0, 0, > 0).
int compareTracks(const TrackRow& a, const TrackRow& b, int column);

// The enabled state of the track commands for a selection.
struct TrackCommands {
    bool remove = false;
    bool up = false;
    bool down = false;
    bool play = false;
    bool properties = false;
    bool stop = false;

    bool operator==(const TrackCommands&) const = default;
};
TrackCommands trackCommandsFor(const Selection& selected, int rowCount);

struct SelectionTexts {
    QString selected = QStringLiteral("Selected:");
    QString track = QStringLiteral("track");
    QString tracks = QStringLiteral("tracks");
};

// "Selected: 2 tracks, 07:30 " for the selected rows' play times; empty
// without a selection.
QString selectionSummary(const TrackRows& rows, const Selection& selected,
                         const SelectionTexts& texts = {});

// The clipboard text of the list, one line per row ending in a line feed:
// number ". " arranger "-" composer when both are set, else number ". " and
// the file name.
QString trackListText(const TrackRows& rows);

} // namespace pyrovane::audio
