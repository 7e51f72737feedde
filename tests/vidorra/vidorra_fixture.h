#pragma once

// What the media tool's window tests share: a sandbox with a temporary
// APPDATA and virtual recorders, the real window started as the program
// starts it (it reads only its type), and the independent readers that
// judge the exported discs.

#include "compilation/burn/burn_run.h"
#include "engine/burn_engine.h"
#include "media/forms/frm_dvd.h"
#include "media/media_main.h"
#include "shell/frm_insert.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/qt_tools.h"
#include "tests/support/window_sandbox.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <map>

namespace pyrovane::test {

namespace fsys = std::filesystem;

inline int countOf(const QString& text, const QString& part)
{
    return static_cast<int>(text.count(part));
}

class Sandbox : public WindowSandbox {
public:
    explicit Sandbox(const std::string& appDataName = "appdata")
        : WindowSandbox("pyrovane-vidorra", appDataName, "Eject=0\nSleep=0\nConfirm=0\n")
    {
    }

    QString recorder(const QString& name = QStringLiteral("E")) const { return recorderPath(name); }
    bool addRecorder(const QString& type, const QStringList& insertArgs = {}, const QString& name = "E")
    {
        if (!vrec({"create", qpath(recorders), name}))
            return false;
        return type.isEmpty() || vrec(QStringList{"insert", recorder(name), type} + insertArgs);
    }
    // Recorder E with a medium of `type` holding one session: xorriso's
    // ISO 9660 of `content`, or an empty UDF file system of mkudffs.
    bool addRecorderWithSession(const QString& type, const fsys::path& content, bool udf = false)
    {
        const QString image = qpath(dir / "session.img");
        Command made;
        if (udf) {
            // An empty UDF file system is a file system all the same.
            fsys::remove(dir / "session.img");
            made = run("mkudffs", {"--media-type=hd", "--blocksize=2048", "--label=OLDUDF", "--new-file", image,
                                   "4096"});
        } else {
            made = run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-V", "OLD", "-o", image, qpath(content)});
        }
        if (made.exitCode != 0) {
            qWarning().noquote() << made.out;
            return false;
        }
        return addRecorder(type, {"--from", image});
    }
};

// Extracts an image with 7z (`type` "udf" or "iso" picks the file system).
inline std::map<QString, QByteArray> extract(const QString& image, const QString& into, const QString& type = {})
{
    QStringList args{"x", "-y", "-o" + into};
    if (!type.isEmpty())
        args << "-t" + type;
    args << image;
    const Command c = run(QStringLiteral("7z"), args);
    if (c.exitCode != 0)
        qWarning().noquote() << "7z failed:" << c.out;
    return filesOf(into);
}

inline bool isInsertPrompt(QWidget* w)
{
    return qobject_cast<shell::Tfrm_Insert*>(w) != nullptr;
}

inline std::function<bool(QWidget*)> boxSaying(const QString& text)
{
    return [text](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        return box && box->text().contains(text);
    };
}

// Starts the window as the program does with `args` and waits until its
// start-up road has run (recorder scan, drive read, first compilation).
// A DVD-Video start shows the mode dialog: `answers` must expect it.
inline bool startWindow(vidorra::Tfrm_Main& w, const QStringList& args)
{
    w.FormCreate();
    w.ReadCommandLine(args);
    w.show();
    QElapsedTimer t;
    t.start();
    while (w.sdk_Burner->ProjectType() == engine::ptNone && t.elapsed() < 30000)
        QTest::qWait(20);
    QTest::qWait(20);
    return w.sdk_Burner->ProjectType() != engine::ptNone;
}

// The DVD-Video mode dialog answered with a mode (chk_Convert, chk_TS or
// chk_AsIS) and a DVD mode; a VIDEO_TS folder is "browsed" to `folder`.
inline void expectDvdMode(Answerer& answers, const QString& radio, int palIndex = 0, const QString& folder = {})
{
    answers.expect([](QWidget* m) { return qobject_cast<vidorra::Tfrm_DVD*>(m) != nullptr; },
                   [radio, palIndex, folder](QWidget* m) {
                       auto* d = static_cast<vidorra::Tfrm_DVD*>(m);
                       d->findChild<QRadioButton*>(radio)->setChecked(true);
                       if (palIndex >= 0)
                           d->cb_PAL->setCurrentIndex(palIndex);
                       d->browseFolder = [folder](QWidget*, const QString&) { return folder; };
                       // Pressed once this step has returned, so that a box
                       // the press opens is answered by the next step.
                       QTimer::singleShot(0, d->btn_OK, &QPushButton::click);
                   });
}

// Adds paths through the window's adding step (the adding window runs).
inline void addPaths(vidorra::Tfrm_Main& w, const QStringList& paths)
{
    w.DroppedFiles = paths;
    w.AddFiles();
}

// Presses Burn and waits until the job has ended (a job that fails before
// writing ends within the press); returns the log.
inline QString burnAndWait(vidorra::Tfrm_Main& w, int limitMs = 120000)
{
    QSignalSpy done(&w.road(), &compilation::BurnRun::jobFinished);
    w.btn_BurnClick();
    if (done.isEmpty() && !done.wait(limitMs))
        return QStringLiteral("<the job did not finish>\n") + w.mem_MainLog->toPlainText();
    return w.mem_MainLog->toPlainText();
}

} // namespace pyrovane::test
