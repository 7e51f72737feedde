#pragma once

// The track scan: walks the paths once, in order, and keeps the audio files
// that the engine accepts. Each such file is probed by adding it to the
// engine's project (emptied again at once, so the project never grows),
// then its play time and its artist and title tags are read and one row is
// made for it. Paths that are not regular files with one of the ten audio
// extensions are skipped without a word; a file the engine refuses is
// counted and reported. The dialog that runs it shows what the events say.

#include "audio/model/track_row.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace pyrovane::audio {

class AudioEngine;

struct TrackScanSettings {
    int pause = 0;                  // the Pause setting, given to every new row
    bool titleFromFileName = false; // the Filename setting
    QString cannotAdd = QStringLiteral("Cannot add track");
};

// What the scan tells as it goes; a member left empty is not called.
struct TrackScanEvents {
    // Before each path: its folder (ending in "/") and its file name.
    std::function<void(const QString& folder, const QString& name)> showPath;
    // A file the engine refused: "(Error 5) Cannot add track /music/x.mp3".
    std::function<void(const QString& line)> failed;
    // The number of accepted files so far, after each of them.
    std::function<void(int accepted)> counted;
    // A new row, and the index of the path it was made from.
    std::function<void(const TrackRow& row, int pathIndex)> added;
    // Keeps the window alive: called before each step.
    std::function<void()> processEvents;
    // Checked before each path; true stops the scan there.
    std::function<bool()> cancelled;
};

struct TrackScanResult {
    int accepted = 0; // audio files given to the engine
    int refused = 0;  // of those, the ones it refused
    int added = 0;    // rows made
    bool cancelled = false;
};

// `rowsBefore` is the number of rows the list held before the scan: the new
// rows' provisional numbers follow it.
TrackScanResult scanTracks(const QStringList& paths, AudioEngine& engine, const TrackScanSettings& settings,
                           int rowsBefore, const TrackScanEvents& events);

} // namespace pyrovane::audio
