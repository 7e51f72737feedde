#pragma once

// The decisions of the checks before writing, taken from what the disc-reading
// wait found. The window asks its questions and shows its prompts; what to
// ask is decided here so that every medium state can be checked in a table.

#include <QString>
#include <cstdint>

namespace pyrovane::compilation {

// What the engine reported about the medium, reduced to what the checks read.
struct MediumFacts {
    bool noDisc = false;
    int mediumTypeCode = 0;      // TMediumTypeCode ordinal
    bool statusEmpty = false;    // mtEmptyDisk
    bool statusComplete = false; // mtCompleteDisk
    uint64_t usedBytes = 0;
    uint64_t freeBytes = 0;
    // File systems the engine found in track 1.
    bool track1Iso = false;
    bool track1Joliet = false;
    bool track1Udf = false;
};

enum class BurnCheck {
    Start,              // write now
    InsertNoDisc,       // "There is no disc in the drive."
    InsertNotWritable,  // "The disc is not writable."
    InsertNotEmpty,     // "The disc is not empty."
    InsertOriginalDisc, // a continued session, but another disc is in the drive
    AskErase,           // offer to erase the rewritable disc
    NoBootImage,        // "Please specify boot image file in Options > Boot."
};

struct BurnCheckInput {
    MediumFacts medium;
    bool bootMode = false;
    bool bootImageExists = false; // the trimmed path names an existing file
    bool multiDvd = false;        // continuing an overwritable disc in place
    // Continuing a session: the disc must be the one the session came from.
    bool continuing = false;
    bool sameDiscAsImported = true;
};

BurnCheck checkBeforeBurn(const BurnCheckInput& input);

// A disc that holds nothing: a rewritable disc of the overwritable group
// when its first track holds no file system the suite writes (its status
// always reads complete), any other disc when it is empty or holds no
// bytes. The tools that write new discs only (spanning, media) ask for one.
bool discIsBlank(const MediumFacts& medium);

// The checks of a tool that writes new discs only: a blank disc is written,
// a rewritable one that holds data may be erased first, any other is
// refused as not writable.
BurnCheck checkBlankDisc(const MediumFacts& medium);

// KB/s of 1x for the medium: 150 for CDs, 4495 for Blu-ray, else 1385.
int mediumSpeedUnit(const MediumFacts& medium);

// "Disc required for the compilation:" is followed by the kind of the
// chosen disc size (item index of `cb_Disc`).
QString requiredDiscKind(int discIndex);

// What identifies a disc whose session was imported: a different disc in the
// drive at burn time must not receive the continuation.
struct DiscIdentity {
    int mediumType = -1;
    int lastSession = 0;
    uint64_t usedBytes = 0;
    uint64_t freeBytes = 0;
    QString volumeLabel;

    bool operator==(const DiscIdentity&) const = default;
};

} // namespace pyrovane::compilation
