/*
 * Decides how incoming paths are to be loaded, by the file name tests isCueSheetFile and
 * isPlaylistFile, and leaves the loading to the caller. The entry points differ mainly in what an
 * unknown file or a second path leads to.
 */
#include "audio/audio_command_line.h"

#include "audio/model/cue_sheet.h"
#include "compilation/model/playlist.h"
#include "shell/command_line.h"

namespace pyrovane::audio {

AudioCommandLine AudioCommandLine::parse(const QStringList& arguments)
{
    const shell::CommandLine shared = shell::CommandLine::parseFileFirst(arguments);
    AudioCommandLine line;
    line.M3U = shared.ParamPath;
    line.ParamDrive = shared.ParamDrive;
    line.ParamBurn = shared.ParamBurn;
    line.ParamExit = shared.ParamExit;
    return line;
}

ListFileKind commandLineListKind(const QString& path)
{
    if (path.isEmpty())
        return ListFileKind::None;
    // No unknown type is turned away here: "list.txt" counts as a playlist, whereas openListKind
    // gives None for it.
    return isCueSheetFile(path) ? ListFileKind::CueSheet : ListFileKind::Playlist;
}

ListFileKind openListKind(const QString& path)
{
    if (compilation::isPlaylistFile(path))
        return ListFileKind::Playlist;
    if (isCueSheetFile(path))
        return ListFileKind::CueSheet;
    return ListFileKind::None;
}

InputRoute routeDroppedPaths(const QStringList& paths)
{
    if (paths.size() == 1 && compilation::isPlaylistFile(paths.front()))
        return {InputRoute::Playlist, paths.front()};
    if (!paths.isEmpty() && isCueSheetFile(paths.front()))
        return {InputRoute::CueSheet, paths.front()};
    return {InputRoute::Scan, QString()};
}

InputRoute routePastedPaths(const QStringList& paths)
{
    if (!paths.isEmpty() && compilation::isPlaylistFile(paths.front()))
        return {InputRoute::Playlist, paths.front()};
    // The first path is no playlist here, so only the CUE and scan rules of a drop can still
    // apply.
    return routeDroppedPaths(paths);
}

} // namespace pyrovane::audio
