#pragma once

// What the audio tool asks of the engine for its tracks: the probe and play
// time of the track scan, the audio project of a disc with its CD-Text, the
// preview and the decoder plug-ins. The scan and the project are built
// against this interface, so tests drive them with a fake; the window holds
// the engine component's implementation (burn/sdk_audio_engine.h).

#include <QString>

#include <cstdint>

namespace pyrovane::audio {

// The six CD-Text fields of a track or of the disc.
struct CdTextFields {
    QString title;
    QString performer;
    QString songwriter;
    QString composer;
    QString arranger;
    QString message;

    bool operator==(const CdTextFields&) const = default;
};

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // The engine's code of the last call (0 = success) and its text.
    virtual int lastError() const = 0;
    virtual QString lastErrorText() const = 0;

    // Empties the project (tracks and CD-Text).
    virtual void clearAll() = 0;
    // Adds `path` as the next track; the engine accepts only files that
    // decode. `name` is only shown by the engine.
    virtual bool addTrack(const QString& path, const QString& name) = 0;
    // The tracks of the project ("01", "02", ... are their entries).
    virtual int trackCount() = 0;
    // CD-Text in the double-byte code where a block needs it.
    virtual void setUnicodeCdText(bool on) = 0;
    // The texts, code (MCN for the disc "\", ISRC for a track) and pause in
    // seconds of the disc or of track entry "01".."99".
    virtual bool setAudioProperty(const QString& entry, const CdTextFields& texts, const QString& code,
                                  int pauseSeconds) = 0;
    // Whole seconds, 0 when the file cannot be read.
    virtual std::int64_t playTime(const QString& path) = 0;

    // The preview of a track.
    virtual bool play(const QString& path) = 0;
    virtual void stop() = 0;
    virtual bool playing() = 0;

    virtual bool loadDecoderPlugin(const QString& name) = 0;
};

} // namespace pyrovane::audio
