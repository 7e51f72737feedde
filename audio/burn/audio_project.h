#pragma once

// The engine's audio project of one disc, built from the track list: the
// disc's CD-Text, then one track per row in list order with its CD-Text,
// ISRC and pause. Without the CD-Text setting every text (and the codes) is
// left empty, while each track keeps its pause. A row the engine refuses
// is reported and the rest are still offered, so that the log names every
// track at fault; the road then writes nothing.

#include "audio/audio_engine.h"
#include "audio/model/disc_cd_text.h"
#include "audio/model/track_list.h"

#include <functional>
#include <vector>

namespace pyrovane::audio {

struct AudioProjectSettings {
    bool cdText = true;   // the CDText setting
    bool unicode = false; // the Unicode setting
    DiscCdText disc;
};

struct AudioProjectEvents {
    // Before each row.
    std::function<void()> processEvents;
    // Checked before each row; true stops the build there.
    std::function<bool()> cancelled;
};

struct RefusedTrack {
    int row = 0;  // 0-based
    int code = 0; // the engine's error
    QString text;

    bool operator==(const RefusedTrack&) const = default;
};

struct AudioProjectOutcome {
    int tracks = 0; // tracks in the project
    std::vector<RefusedTrack> refused;
    // The disc's CD-Text was refused: its code and text.
    int discCode = 0;
    QString discText;
    bool cancelled = false;

    bool ok() const { return refused.empty() && discCode == 0 && !cancelled; }
};

// The entry name of the n-th track of a project: "01" .. "99".
QString trackEntryName(int n);

AudioProjectOutcome buildAudioProject(AudioEngine& engine, const TrackRows& rows,
                                      const AudioProjectSettings& settings, const AudioProjectEvents& events = {});

} // namespace pyrovane::audio
