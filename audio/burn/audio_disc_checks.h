#pragma once

// The checks before an audio disc is written: the track count, then the
// medium the disc-reading wait found. Only CDs (CD-ROM, CD-R, CD-RW) are
// considered, only an empty one is written, and a CD-RW holding data gets
// the offer to erase it. The window asks and prompts; what to ask is
// decided here.

#include "compilation/burn/disc_checks.h"

#include <QString>

namespace pyrovane::audio {

// An audio CD holds at most 99 tracks.
inline constexpr int kMaxAudioTracks = 99;

enum class TrackCountCheck {
    Ok,
    Empty,   // "Please add at least one file to the list."
    TooMany, // more rows than an audio CD holds: refused before the disc checks
};
TrackCountCheck checkTrackCount(int rowCount);

enum class AudioDiscCheck {
    Start,           // an empty CD-R or CD-RW: write now
    AskErase,        // a CD-RW that is not empty: offer a quick erase
    InsertNoDisc,    // "There is no disc in the drive."
    InsertNotEmpty,  // a CD that is not empty and cannot be erased
    InsertWrongKind, // not a CD at all
};
AudioDiscCheck checkAudioDisc(const compilation::MediumFacts& medium);

// A text looked up with Translate.
struct LookupText {
    const char* section;
    const char* key;
    const char* text; // the English default
};

// The first (bold) line of the insert prompt for a check that asks for
// another disc; nullptr for Start and AskErase.
const LookupText* insertPromptText(AudioDiscCheck check);

// The name of a medium as the audio tool gives it: `baseName` (the shell's
// name) with " DL" for a Blu-ray disc of at least 50,050,629,632 bytes and
// " XL" too for one of at least 100,103,356,416.
QString audioDiscTypeName(const QString& baseName, int mediumTypeCode, double mediumSize);

// The texts below are looked up with Translate, CR (one carriage return)
// joining their lines, as the tool's message boxes show them.

// The second part of every insert prompt: insert an empty disc, the disc
// required is an empty CD-R/RW.
QString audioInsertMediaText();

// The question before erasing a CD-RW that is not empty.
QString audioEraseQuestion();

// The log line or box text when the list has more rows than a CD holds.
QString tooManyTracksText();

} // namespace pyrovane::audio
