#pragma once

// Operations on items of an imported session, in the order the user made
// them; the burn start replays them into the engine after loading the session
// again. Entries are never merged.

#include <QString>

#include <vector>

namespace pyrovane::compilation {

struct ChangeEntry {
    QString path;   // the item's (old) path on the disc
    QString op;     // "df", "dd", "rf" or "rd"
    QString target; // df/dd: the item's name; rf/rd: the new path on the disc

    bool operator==(const ChangeEntry&) const = default;
};

using ChangeList = std::vector<ChangeEntry>;

} // namespace pyrovane::compilation
