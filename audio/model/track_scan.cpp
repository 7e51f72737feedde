/*
 * Walks the paths one after another, tries each audio file in the engine and reports a finished
 * row for each one accepted. Rows leave only through the added event; the result carries just the
 * counts and the cancelled flag. Both outcomes of a try end by clearing the engine's project, so
 * each file meets an empty one.
 */
#include "audio/model/track_scan.h"

#include "audio/audio_engine.h"
#include "audio/model/track_tags.h"
#include "compilation/model/list_entry_path.h"

#include <QFileInfo>

namespace pyrovane::audio {

TrackScanResult scanTracks(const QStringList& paths, AudioEngine& engine, const TrackScanSettings& settings,
                           int rowsBefore, const TrackScanEvents& events)
{
    TrackScanResult result;
    const auto pump = [&] {
        if (events.processEvents)
            events.processEvents();
    };
    pump();
    for (int i = 0; i < paths.size(); ++i) {
        // Rows already reported stay with the receiver; cancelling only ends the loop.
        if (events.cancelled && events.cancelled()) {
            result.cancelled = true;
            break;
        }
        pump();
        const QString& path = paths[i];
        const QFileInfo info(path);
        if (events.showPath)
            events.showPath(info.path() + QLatin1Char('/'), info.fileName());
        pump();
        // A FIFO or a device named like an audio file is never opened: it
        // could block the window for good.
        if (!isAudioTrackName(path) || !compilation::isRegularFile(path))
            continue;
        ++result.accepted;
        const bool ok = engine.addTrack(path, info.fileName());
        const int code = engine.lastError();
        // Either sign of trouble counts as a refusal, so a call that succeeds but leaves an error
        // code makes no row.
        if (!ok || code != 0) {
            ++result.refused;
            if (events.failed)
                events.failed(QStringLiteral("(Error %1) ").arg(code) + settings.cannotAdd + QLatin1Char(' ') + path);
            if (events.counted)
                events.counted(result.accepted);
            pump();
            engine.clearAll();
            continue;
        }
        if (events.counted)
            events.counted(result.accepted);
        pump();
        ScannedTrack scanned;
        scanned.path = path;
        // The play time is asked for while the file is still in the project, ahead of clearAll.
        scanned.seconds = engine.playTime(path);
        const TrackTags tags = readTrackTags(path);
        scanned.artist = tags.artist;
        scanned.title = tags.title;
        scanned.pause = QString::number(settings.pause);
        scanned.titleFromFileName = settings.titleFromFileName;
        ++result.added;
        // The count is raised beforehand: with 3 rows in the list the first new one gets number 4.
        // The index sent along is that of the path, which runs ahead of the row count once files
        // are skipped or refused.
        if (events.added)
            events.added(makeTrackRow(scanned, rowsBefore + result.added), i);
        engine.clearAll();
    }
    return result;
}

} // namespace pyrovane::audio
