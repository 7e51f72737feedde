#pragma once

// The audio tool's window in a test: a temporary APPDATA with its settings
// file, virtual recorders made with pyrovane-vrec, and the window started as
// the program starts it. Tracks go through a fake engine track side unless
// a test asks for the component's own.

#include "audio/frm_main.h"
#include "tests/audio/fake_audio_engine.h"
#include "tests/support/temp_dir.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <memory>

namespace pyrovane::test {

inline QString qpath(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

class AudioWindowFixture {
public:
    AudioWindowFixture()
    {
        std::filesystem::create_directories(appData);
        std::filesystem::create_directories(recorders);
        qputenv("APPDATA", appData.string().c_str());
        qputenv("PYROVANE_VIRTUAL_RECORDERS", recorders.string().c_str());
        settings("Confirm=0\nEject=0\n");
    }
    ~AudioWindowFixture()
    {
        window.reset();
        qunsetenv("APPDATA");
        qunsetenv("PYROVANE_VIRTUAL_RECORDERS");
    }

    // The settings file: [Pyrovane] with `lines`, then `more` sections.
    void settings(const std::string& lines, const std::string& more = {})
    {
        writeFile(iniPath(), "[Pyrovane]\n" + lines + more);
    }
    std::filesystem::path iniPath() const { return appData / "Pyrovane/Pyrovane/pyrovane.ini"; }
    QString ini() const { return QString::fromStdString(readFile(iniPath())); }
    QString logText() const { return QString::fromStdString(readFile(appData / "Pyrovane/Pyrovane/log.txt")); }

    bool vrec(const QStringList& args, QString* out = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(PYROVANE_PROGRAM_DIR "/pyrovane-vrec"), args);
        const bool done = p.waitForFinished(60000);
        const QString text = QString::fromUtf8(p.readAll());
        if (out)
            *out = text;
        const bool ok = done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning().noquote() << "pyrovane-vrec" << args.join(' ') << "failed:" << text;
        return ok;
    }
    QString recorderPath(const QString& name) const { return qpath(recorders / name.toStdString()); }
    // A recorder with a medium of `type`, or none for an empty type.
    bool recorder(const QString& name, const QString& type = QStringLiteral("CD-R"))
    {
        if (!vrec({"create", qpath(recorders), name}))
            return false;
        return type.isEmpty() || vrec({"insert", recorderPath(name), type});
    }
    QString show(const QString& name)
    {
        QString out;
        vrec({"show", recorderPath(name)}, &out);
        return out;
    }

    // A file with an audio extension; the fake engine takes any content.
    QString track(const std::string& name, const std::string& bytes = "audio")
    {
        writeFile(dir / "music" / name, bytes);
        return qpath(dir / "music" / name);
    }

    // Starts the window as the program does and waits for the end of its
    // start-up (the decoder plug-ins are the last step). With `fake` the
    // fake engine takes the tracks.
    audio::Tfrm_Main& open(const QStringList& arguments = {}, bool fake = true)
    {
        window = std::make_unique<audio::Tfrm_Main>();
        if (fake) {
            auto engine = std::make_unique<FakeAudioEngine>();
            this->engine = engine.get();
            window->audioEngine = std::move(engine);
        }
        window->FormCreate();
        window->ReadCommandLine(arguments);
        window->show();
        if (fake) {
            QElapsedTimer t;
            t.start();
            while (this->engine->plugins.size() < 8 && t.elapsed() < 30000 && window->isVisible())
                QTest::qWait(20);
        } else {
            QElapsedTimer t;
            t.start();
            while (window->cb_WriteSpeed->count() == 0 && t.elapsed() < 30000 && window->isVisible())
                QTest::qWait(20);
        }
        return *window;
    }

    // A sine of `seconds` made by ffmpeg as music/`name` (its format by the
    // extension), with `extra` arguments before the output (tags, rates).
    QString sine(const std::string& name, double seconds, const QStringList& extra = {})
    {
        std::filesystem::create_directories(dir / "music");
        const QString out = qpath(dir / "music" / name);
        QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("sine=frequency=440:duration=%1").arg(seconds)};
        args << extra << out;
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("ffmpeg"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            qWarning().noquote() << "ffmpeg failed:" << p.readAll();
        return out;
    }

    TempDir dir{"pyrovane-sonarel"};
    std::filesystem::path appData = dir / "appdata";
    std::filesystem::path recorders = dir / "rec";
    std::unique_ptr<audio::Tfrm_Main> window;
    FakeAudioEngine* engine = nullptr;
};

} // namespace pyrovane::test
