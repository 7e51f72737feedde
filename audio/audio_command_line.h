#pragma once

// `sonarel PLAYLIST DRIVE -B -X`: the audio tool's command line, and where a
// playlist, CUE sheet or audio file goes when it arrives on the command
// line, by Open, by drop or by paste.

#include <QString>
#include <QStringList>

namespace pyrovane::audio {

struct AudioCommandLine {
    QString M3U;        // the playlist or CUE sheet to load
    QString ParamDrive; // upper-cased; matched by the shell's drive rule
    QString ParamBurn;  // upper-cased; "-B" burns at once
    QString ParamExit;  // upper-cased; "-X" closes after the last disc

    // Arguments 2 to 4 are read only after a non-empty first argument.
    static AudioCommandLine parse(const QStringList& arguments);

    bool burnAtOnce() const { return ParamBurn == QLatin1String("-B"); }
    bool exitWhenDone() const { return ParamExit == QLatin1String("-X"); }
};

// How a list file is read.
enum class ListFileKind {
    None,     // not a list: nothing is loaded
    Playlist, // LoadPlayList: PLS for ".pls", M3U lines otherwise
    CueSheet, // LoadCUE
};

// The command line's file: ".cue" is a CUE sheet, every other file is read
// as a playlist (".pls" as PLS, anything else as M3U lines).
ListFileKind commandLineListKind(const QString& path);

// Compilation > Open: ".pls", ".m3u" and ".m3u8" are playlists, ".cue" a CUE
// sheet, anything else adds nothing.
ListFileKind openListKind(const QString& path);

// Where dropped or pasted paths go.
struct InputRoute {
    enum Kind {
        Playlist, // LoadPlayList(path)
        CueSheet, // LoadCUE(path)
        Scan,     // AddTracks on every path (an empty list gives an empty scan)
    } kind = Scan;
    QString path; // the list file for Playlist and CueSheet

    bool operator==(const InputRoute&) const = default;
};

// Drop: exactly one playlist (".pls", ".m3u", ".m3u8") is loaded; else a
// first path ending in ".cue" is loaded as a CUE sheet (the others are not
// used); else every path is scanned.
InputRoute routeDroppedPaths(const QStringList& paths);

// Paste: a first path that is a playlist is loaded (the others are not
// used); else a first path ending in ".cue" is loaded as a CUE sheet; else
// every path is scanned.
InputRoute routePastedPaths(const QStringList& paths);

} // namespace pyrovane::audio
