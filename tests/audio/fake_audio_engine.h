#pragma once

// An engine track side for tests: it accepts a file when its name does not
// contain "refuse" (and, for addTrack at burn time, when it still exists),
// gives play times from a table by file name, and keeps every call so a test
// can check what was asked.

#include "audio/audio_engine.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace pyrovane::test {

class FakeAudioEngine final : public audio::AudioEngine {
public:
    struct Property {
        QString entry;
        audio::CdTextFields texts;
        QString code;
        int pause = 0;
        bool operator==(const Property&) const = default;
    };

    // By file name; files not listed play 60 seconds.
    std::map<QString, std::int64_t> playTimes;
    int refuseCode = 5;
    // Entries whose property the engine refuses ("\" the disc).
    QStringList refusedProperties;

    QStringList added;         // every addTrack path since the last clearAll
    QStringList probed;        // every addTrack path ever
    int clears = 0;
    bool unicode = false;
    std::vector<Property> properties;
    QStringList played;
    bool isPlaying = false;
    QStringList plugins;
    // Called at every addTrack, before it answers.
    std::function<void(const QString& path)> onAdd;

    int lastError() const override { return error_; }
    QString lastErrorText() const override { return errorText_; }
    void clearAll() override
    {
        error_ = 0;
        ++clears;
        added.clear();
        properties.clear();
    }
    bool addTrack(const QString& path, const QString&) override
    {
        if (onAdd)
            onAdd(path);
        probed << path;
        const QFileInfo info(path);
        if (info.fileName().contains(QLatin1String("refuse")) || !info.isFile()) {
            fail(refuseCode, QStringLiteral("cannot decode ") + info.fileName());
            return false;
        }
        if (added.size() == 99) {
            fail(170, QStringLiteral("no more than 99 tracks"));
            return false;
        }
        error_ = 0;
        added << path;
        return true;
    }
    int trackCount() override { return int(added.size()); }
    void setUnicodeCdText(bool on) override { unicode = on; }
    bool setAudioProperty(const QString& entry, const audio::CdTextFields& texts, const QString& code,
                          int pauseSeconds) override
    {
        if (refusedProperties.contains(entry)) {
            fail(200, QStringLiteral("property of ") + entry);
            return false;
        }
        error_ = 0;
        properties.push_back({entry, texts, code, pauseSeconds});
        return true;
    }
    std::int64_t playTime(const QString& path) override
    {
        const auto it = playTimes.find(QFileInfo(path).fileName());
        return it != playTimes.end() ? it->second : 60;
    }
    bool play(const QString& path) override
    {
        played << path;
        isPlaying = true;
        return true;
    }
    void stop() override { isPlaying = false; }
    bool playing() override { return isPlaying; }
    bool loadDecoderPlugin(const QString& name) override
    {
        plugins << name;
        return true;
    }

private:
    void fail(int code, const QString& text)
    {
        error_ = code;
        errorText_ = text;
    }
    int error_ = 0;
    QString errorText_;
};

} // namespace pyrovane::test
