/*
 * Fills the engine with one disc's tracks and texts and collects what went wrong instead of
 * stopping at the first error. buildAudioProject clears the engine, sets the disc's CD-Text, then
 * adds each row and gives it its properties; only a cancel ends the loop early. The caller reads
 * the outcome to decide whether to go on.
 */
#include "audio/burn/audio_project.h"

#include <algorithm>
#include <climits>

namespace pyrovane::audio {

namespace {

CdTextFields trackTexts(const TrackRow& r)
{
    return {r[TrackRow::Title],    r[TrackRow::Performer], r[TrackRow::Songwriter],
            r[TrackRow::Composer], r[TrackRow::Arranger],  r[TrackRow::Message]};
}

} // namespace

QString trackEntryName(int n)
{
    return trackNumberText(n);
}

AudioProjectOutcome buildAudioProject(AudioEngine& engine, const TrackRows& rows,
                                      const AudioProjectSettings& settings, const AudioProjectEvents& events)
{
    AudioProjectOutcome out;
    engine.clearAll();
    engine.setUnicodeCdText(settings.unicode);
    if (settings.cdText) {
        const DiscCdText& d = settings.disc;
        const CdTextFields disc{d.Title, d.Performer, d.Songwriter, d.Composer, d.Arranger, d.Message};
        if (!engine.setAudioProperty(QStringLiteral("\\"), disc, d.EAN, 0)) {
            out.discCode = engine.lastError();
            out.discText = engine.lastErrorText();
            // ok() recognises a refused disc text by a code other than 0, so a refusal without an
            // error code is recorded as -1.
            if (out.discCode == 0)
                out.discCode = -1;
        }
    }
    for (int i = 0; i < int(rows.size()); ++i) {
        // Events run before the cancel test, so a click made during the previous row counts before
        // this one is added.
        if (events.processEvents)
            events.processEvents();
        if (events.cancelled && events.cancelled()) {
            out.cancelled = true;
            break;
        }
        const TrackRow& row = rows[std::size_t(i)];
        const bool added = engine.addTrack(row[TrackRow::EnginePath], QString());
        if (!added || engine.lastError() != 0) {
            out.refused.push_back({i, engine.lastError(), engine.lastErrorText()});
            continue;
        }
        // The entry number comes from the engine, not from the row: when the second of three rows
        // is refused, the third row becomes entry "02".
        out.tracks = engine.trackCount();
        // rowSeconds can exceed an int; the cap keeps the conversion from overflowing.
        const int pause = int(std::min<std::int64_t>(rowSeconds(row[TrackRow::Pause]), INT_MAX));
        const CdTextFields texts = settings.cdText ? trackTexts(row) : CdTextFields{};
        const QString isrc = settings.cdText ? row[TrackRow::Isrc] : QString();
        // The track stays in the project when this fails, but its row is listed as refused, so
        // ok() is false.
        if (!engine.setAudioProperty(trackEntryName(out.tracks), texts, isrc, pause))
            out.refused.push_back({i, engine.lastError(), engine.lastErrorText()});
    }
    return out;
}

} // namespace pyrovane::audio
