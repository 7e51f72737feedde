#pragma once

// CUE sheets as the audio tool reads them: one entry per FILE line (its
// tracks are not split), with the last TITLE and PERFORMER lines that follow
// it, and the disc's TITLE and PERFORMER from the lines before the first
// FILE or TRACK line. A line's keyword is its first word in any letter case;
// a value is the text between the first and the last double quote, or the
// rest of the line when it holds no quote (a FILE line then drops its last
// word, the file type, when there are several). REM lines and every other
// keyword are ignored. Encoding, size limit and path rules are those of the
// playlists.

#include "compilation/model/list_file_text.h"
#include "compilation/model/playlist.h"

#include <QString>

#include <optional>
#include <vector>

namespace pyrovane::audio {

struct CueSheet {
    compilation::ListFileStatus status = compilation::ListFileStatus::Missing;
    QString message; // for the user when the file could not be read
    // Disc texts; nullopt when the sheet has no such line before its first
    // FILE or TRACK line, so the disc text already held stays.
    std::optional<QString> discTitle;
    std::optional<QString> discPerformer;
    // The FILE entries naming existing regular files, in sheet order.
    std::vector<compilation::PlaylistEntry> entries;

    bool ok() const { return status == compilation::ListFileStatus::Read; }
};

// ".cue" in any letter case.
bool isCueSheetFile(const QString& path);

CueSheet readCueSheet(const QString& path);

// The sheet's text with relative FILE names resolved against `sheetFolder`;
// status is Read.
CueSheet parseCueSheet(const QString& text, const QString& sheetFolder);

} // namespace pyrovane::audio
