#pragma once

// What the tests of the disc utilities share: a temporary APPDATA and a
// folder of virtual recorders made with pyrovane-vrec, an audio CD with
// CD-Text, independent programs run without a shell, the settings file, and
// a window's start-up waited for, also over a settings file it cannot read.

#include "tests/engine_images/fixtures.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QByteArray>
#include <QComboBox>
#include <QMessageBox>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <filesystem>
#include <map>

namespace pyrovane::test {

struct Ran {
    int exitCode = -1;
    QString out;
};

inline Ran runCommand(const QString& program, const QStringList& args, const QStringList& env = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!env.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& pair : env)
            e.insert(pair.section('=', 0, 0), pair.section('=', 1));
        p.setProcessEnvironment(e);
    }
    p.start(program, args);
    Ran r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

inline QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

class UtilitySandbox {
public:
    UtilitySandbox()
    {
        std::filesystem::create_directories(appData);
        std::filesystem::create_directories(recorders);
        qputenv("APPDATA", appData.string().c_str());
        qputenv("PYROVANE_VIRTUAL_RECORDERS", recorders.string().c_str());
    }
    ~UtilitySandbox()
    {
        qunsetenv("APPDATA");
        qunsetenv("PYROVANE_VIRTUAL_RECORDERS");
    }
    UtilitySandbox(const UtilitySandbox&) = delete;
    UtilitySandbox& operator=(const UtilitySandbox&) = delete;

    std::filesystem::path settingsFile() const { return appData / "Pyrovane/Pyrovane/pyrovane.ini"; }
    void writeSettings(const std::string& text) { writeFile(settingsFile(), text); }
    std::string settings() const { return readFile(settingsFile()); }

    // pyrovane-vrec with these arguments; false (and a warning with its
    // output) when it fails.
    bool vrec(const QStringList& args, QString* out = nullptr)
    {
        const Ran r = runCommand(QStringLiteral(PYROVANE_PROGRAM_DIR "/pyrovane-vrec"), args);
        if (out != nullptr)
            *out = r.out;
        if (r.exitCode != 0)
            qWarning().noquote() << "pyrovane-vrec" << args.join(' ') << "failed:" << r.out;
        return r.exitCode == 0;
    }
    QString recorder(const QString& name) const { return qpath(recorders / name.toStdString()); }
    bool create(const QString& name, const QStringList& options = {})
    {
        return vrec(QStringList{"create", qpath(recorders), name} + options);
    }
    bool insert(const QString& name, const QStringList& args) { return vrec(QStringList{"insert", recorder(name)} + args); }
    QString show(const QString& name)
    {
        QString out;
        vrec({"show", recorder(name)}, &out);
        return out;
    }
    // An audio CD with CD-Text in recorder `name`, from the album sheet of
    // the image fixtures over a BIN of patterned samples; the sheet's path,
    // or empty when pyrovane-vrec refused it.
    QString insertAudioCd(const QString& name, const QString& medium = QStringLiteral("CD-ROM"))
    {
        const std::filesystem::path bin = dir / ("audio-" + name.toStdString() + ".bin");
        imagetest::save(bin, imagetest::pattern(size_t{imagetest::kAlbumSheetSectors} * 2352, 7));
        const std::filesystem::path sheet = std::filesystem::path(bin).replace_extension(".cue");
        writeFile(sheet, imagetest::albumSheet(bin.filename().string()));
        return insert(name, {medium, "--from", qpath(sheet)}) ? qpath(sheet) : QString();
    }
    // The value of a "key value" line of `show`.
    QString showValue(const QString& name, const QString& key)
    {
        for (const QString& line : show(name).split('\n'))
            if (line.startsWith(key + QLatin1Char(' ')))
                return line.mid(key.size() + 1).trimmed();
        return {};
    }

    TempDir dir{"pyrovane-utilities"};
    std::filesystem::path appData = dir / "appdata";
    std::filesystem::path recorders = dir / "rec";
};

// Shows a tool window and waits until its start-up road (scan, first drive
// change) has ended.
template <class Window>
bool startWindow(Window& w)
{
    w.FormCreate();
    w.show();
    return QTest::qWaitFor(
        [&] { return w.cb_Drive->count() > 0 && QApplication::activeModalWidget() == nullptr && !w.tmr_Start->isActive(); },
        20000);
}

// Starts and closes a `Window` whose settings "file" is a folder, which no
// read can take: the window starts on the defaults, says so in one warning
// box that names the file, and writes nothing in its place when it closes.
// Fails the current test (see QTest::currentTestFailed) when not.
template <class Window>
void startOverUnreadableSettings()
{
    UtilitySandbox box;
    QVERIFY(box.create("E"));
    const std::filesystem::path inner = box.settingsFile() / "kept.txt";
    writeFile(inner, "kept");
    Answerer answers;
    QString said;
    answers.expect(
        [](QWidget* w) {
            auto* b = qobject_cast<QMessageBox*>(w);
            return b && b->text().startsWith("The settings file cannot be read; the defaults are used and it is not written:");
        },
        [&](QWidget* w) {
            auto* b = static_cast<QMessageBox*>(w);
            said = b->text();
            QCOMPARE(b->icon(), QMessageBox::Warning);
            b->button(QMessageBox::Ok)->click();
        });
    {
        Window w;
        QVERIFY(startWindow(w));
        QVERIFY(w.close());
    }
    QVERIFY(answers.allAnswered());
    QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
    QVERIFY2(said.contains("pyrovane.ini"), qPrintable(said));
    QVERIFY(std::filesystem::is_directory(box.settingsFile()));
    QCOMPARE(readFile(inner), std::string("kept"));
    for (const auto& e : std::filesystem::directory_iterator(box.settingsFile().parent_path()))
        QVERIFY2(e.path().filename().string().find(".tmp") == std::string::npos, e.path().c_str());
}

} // namespace pyrovane::test
