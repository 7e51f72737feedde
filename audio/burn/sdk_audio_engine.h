#pragma once

// The audio tool's engine calls on the engine component: AddFile, the
// project's entry count, SetAudioFileProperty, WriteCDTextInUnicode,
// GetPlayTime, the preview (PlayAudioFile, AudioFileStop, AudioPlaying) and
// LoadBassPlugin; and the component's write method for the Method setting.

#include "audio/audio_engine.h"
#include "audio/burn/audio_burn_options.h"
#include "engine/burn_engine.h"

#include <optional>

namespace pyrovane::audio {

class SdkAudioEngine final : public AudioEngine {
public:
    explicit SdkAudioEngine(engine::TBurnEngine& sdk) : sdk_(sdk) {}

    int lastError() const override;
    QString lastErrorText() const override;
    void clearAll() override;
    bool addTrack(const QString& path, const QString& name) override;
    int trackCount() override;
    void setUnicodeCdText(bool on) override;
    bool setAudioProperty(const QString& entry, const CdTextFields& texts, const QString& code,
                          int pauseSeconds) override;
    std::int64_t playTime(const QString& path) override;
    bool play(const QString& path) override;
    void stop() override;
    bool playing() override;
    bool loadDecoderPlugin(const QString& name) override;

private:
    engine::TBurnEngine& sdk_;
};

// The component's write method for Method 0, 1 and 2 (track at once, disc
// at once, disc at once with the raw subchannel).
engine::TWriteMethod engineWriteMethod(AudioWriteMethod method);

} // namespace pyrovane::audio
