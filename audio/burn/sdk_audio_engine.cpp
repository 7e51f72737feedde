/*
 * Passes each engine call of the audio tool straight on to one TBurnEngine, held by reference,
 * which must outlive this object. Nothing is stored here: entries, last error and preview all live
 * in the component.
 */
#include "audio/burn/sdk_audio_engine.h"

namespace pyrovane::audio {

int SdkAudioEngine::lastError() const
{
    return sdk_.LastError();
}

QString SdkAudioEngine::lastErrorText() const
{
    return sdk_.LastErrorText();
}

void SdkAudioEngine::clearAll()
{
    sdk_.ClearAll();
}

bool SdkAudioEngine::addTrack(const QString& path, const QString& name)
{
    // Each track goes into the project's root folder under the given name, whatever folder its
    // file is in.
    return sdk_.AddFile(path, QStringLiteral("\\"), name, false, engine::spDontSavePath);
}

int SdkAudioEngine::trackCount()
{
    // DirectoryCount takes no path, so the root, where addTrack puts the tracks, has to be loaded
    // first.
    sdk_.LoadDirectory(QStringLiteral("\\"));
    return sdk_.DirectoryCount();
}

void SdkAudioEngine::setUnicodeCdText(bool on)
{
    sdk_.SetWriteCDTextInUnicode(on);
}

bool SdkAudioEngine::setAudioProperty(const QString& entry, const CdTextFields& t, const QString& code,
                                      int pauseSeconds)
{
    return sdk_.SetAudioFileProperty(entry, t.title, t.performer, t.songwriter, t.composer, t.arranger, t.message,
                                     code, pauseSeconds);
}

std::int64_t SdkAudioEngine::playTime(const QString& path)
{
    return sdk_.GetPlayTime(path);
}

bool SdkAudioEngine::play(const QString& path)
{
    return sdk_.PlayAudioFile(path);
}

void SdkAudioEngine::stop()
{
    sdk_.AudioFileStop();
}

bool SdkAudioEngine::playing()
{
    return sdk_.AudioPlaying();
}

bool SdkAudioEngine::loadDecoderPlugin(const QString& name)
{
    return sdk_.LoadBassPlugin(name);
}

engine::TWriteMethod engineWriteMethod(AudioWriteMethod method)
{
    switch (method) {
    case AudioWriteMethod::TrackAtOnce: return engine::wmTAO;
    case AudioWriteMethod::DiscAtOnce: return engine::wmDAO;
    case AudioWriteMethod::DiscAtOnce96: return engine::wmDAO96;
    }
    // A value that matches none of the cases falls back to disc at once.
    return engine::wmDAO;
}

} // namespace pyrovane::audio
