#include "audio/burn/sdk_audio_engine.h"

// The component's audio members are reached through the small templates
// below, which see whether the component has them. A component without its
// audio side refuses every track with kNoAudioSupport, so the tool says so
// instead of writing anything.

namespace pyrovane::audio {

using engine::TBurnEngine;

namespace {

constexpr int kNoAudioSupport = 9001;
const char* const kNoAudioSupportText = "This engine cannot write audio discs.";

template <class E>
constexpr bool hasAudioSide()
{
    return requires(E& e, const QString& s) {
        e.GetPlayTime(s);
        e.PlayAudioFile(s);
    };
}

template <class E>
std::int64_t playTimeOf(E& sdk, const QString& path)
{
    if constexpr (requires { sdk.GetPlayTime(path); })
        return std::int64_t(sdk.GetPlayTime(path));
    else
        return 0;
}

template <class E>
bool setProperty(E& sdk, const QString& entry, const CdTextFields& t, const QString& code, int pause)
{
    if constexpr (requires {
                      sdk.SetAudioFileProperty(entry, t.title, t.performer, t.songwriter, t.composer,
                                               t.arranger, t.message, code, pause, {});
                  })
        return sdk.SetAudioFileProperty(entry, t.title, t.performer, t.songwriter, t.composer, t.arranger,
                                        t.message, code, pause, {});
    else
        return false;
}

template <class E>
void setUnicode(E& sdk, bool on)
{
    if constexpr (requires { sdk.SetWriteCDTextInUnicode(on); })
        sdk.SetWriteCDTextInUnicode(on);
    else if constexpr (requires { sdk.WriteCDTextInUnicode = on; })
        sdk.WriteCDTextInUnicode = on;
}

template <class E>
std::optional<int> directoryCount(E& sdk)
{
    if constexpr (requires { sdk.LoadDirectory(QString()); sdk.DirectoryCount(); }) {
        sdk.LoadDirectory(QStringLiteral("\\"));
        return int(sdk.DirectoryCount());
    } else {
        return std::nullopt;
    }
}

template <class E>
bool playFile(E& sdk, const QString& path)
{
    if constexpr (requires { sdk.PlayAudioFile(path); })
        return sdk.PlayAudioFile(path);
    else
        return false;
}

template <class E>
void stopPlaying(E& sdk)
{
    if constexpr (requires { sdk.AudioFileStop(); })
        sdk.AudioFileStop();
}

template <class E>
bool isPlaying(E& sdk)
{
    if constexpr (requires { sdk.AudioPlaying(); })
        return sdk.AudioPlaying();
    else
        return false;
}

template <class E>
bool loadPlugin(E& sdk, const QString& name)
{
    if constexpr (requires { sdk.LoadBassPlugin(name); })
        return sdk.LoadBassPlugin(name);
    else
        return false;
}

template <class M>
M writeMethodOf(AudioWriteMethod method)
{
    if constexpr (requires { M::wmDAO; M::wmDAO96; }) {
        switch (method) {
        case AudioWriteMethod::TrackAtOnce: return M::wmTAO;
        case AudioWriteMethod::DiscAtOnce: return M::wmDAO;
        case AudioWriteMethod::DiscAtOnce96: return M::wmDAO96;
        }
        return M::wmDAO;
    } else {
        return method == AudioWriteMethod::TrackAtOnce ? M::wmTAO : M::wmSAO;
    }
}

} // namespace

int SdkAudioEngine::lastError() const
{
    return ownError_ != 0 ? ownError_ : sdk_.LastError();
}

QString SdkAudioEngine::lastErrorText() const
{
    return ownError_ != 0 ? ownErrorText_ : sdk_.LastErrorText();
}

void SdkAudioEngine::clearAll()
{
    ownError_ = 0;
    added_ = 0;
    sdk_.ClearAll();
}

bool SdkAudioEngine::addTrack(const QString& path, const QString& name)
{
    ownError_ = 0;
    if constexpr (!hasAudioSide<TBurnEngine>()) {
        ownError_ = kNoAudioSupport;
        ownErrorText_ = QString::fromLatin1(kNoAudioSupportText);
        return false;
    }
    const bool ok = sdk_.AddFile(path, QStringLiteral("\\"), name, false, engine::spDontSavePath);
    if (ok && sdk_.LastError() == 0)
        ++added_;
    return ok;
}

int SdkAudioEngine::trackCount()
{
    ownError_ = 0;
    return directoryCount(sdk_).value_or(added_);
}

void SdkAudioEngine::setUnicodeCdText(bool on)
{
    ownError_ = 0;
    setUnicode(sdk_, on);
}

bool SdkAudioEngine::setAudioProperty(const QString& entry, const CdTextFields& texts, const QString& code,
                                      int pauseSeconds)
{
    ownError_ = 0;
    if constexpr (!hasAudioSide<TBurnEngine>()) {
        ownError_ = kNoAudioSupport;
        ownErrorText_ = QString::fromLatin1(kNoAudioSupportText);
        return false;
    }
    return setProperty(sdk_, entry, texts, code, pauseSeconds);
}

std::int64_t SdkAudioEngine::playTime(const QString& path)
{
    ownError_ = 0;
    return playTimeOf(sdk_, path);
}

bool SdkAudioEngine::play(const QString& path)
{
    ownError_ = 0;
    return playFile(sdk_, path);
}

void SdkAudioEngine::stop()
{
    stopPlaying(sdk_);
}

bool SdkAudioEngine::playing()
{
    return isPlaying(sdk_);
}

bool SdkAudioEngine::loadDecoderPlugin(const QString& name)
{
    return loadPlugin(sdk_, name);
}

engine::TWriteMethod engineWriteMethod(AudioWriteMethod method)
{
    return writeMethodOf<engine::TWriteMethod>(method);
}

} // namespace pyrovane::audio
