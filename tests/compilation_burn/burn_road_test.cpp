// The data tool's burn road end to end, in process: the real main window on
// virtual recorders in a temporary APPDATA, its dialogs answered through
// their buttons, the medium checked with pyrovane-vrec and independent
// readers (7z, isoinfo, udfinfo).

#include "compilation/burn/frm_import.h"
#include "compilation/burn/frm_main_burn.h"
#include "shell/frm_insert.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/qt_tools.h"
#include "tests/support/window_sandbox.h"
#include "tests/support/task_bar_record.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <map>

using namespace pyrovane::compilation;
using pyrovane::test::Answerer;
using pyrovane::test::Command;
using pyrovane::test::filesOf;
using pyrovane::test::qpath;
using pyrovane::test::run;
namespace fsys = std::filesystem;

namespace {

class Sandbox : public pyrovane::test::WindowSandbox {
public:
    Sandbox() : WindowSandbox("pyrovane-burnroad") {}

    bool recorder(const QString& name, const QString& type)
    {
        return vrec({"create", qpath(recorders), name}) && vrec({"insert", recorderPath(name), type});
    }

    // Recorder E with a medium of `type` holding one session that xorriso
    // wrote from the folder `content` (Joliet and Rock Ridge).
    bool recorderWithSession(const QString& type, const fsys::path& content)
    {
        const QString image = qpath(dir / "session.iso");
        return run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-V", "FIRST", "-o", image,
                               qpath(content)}).exitCode == 0
               && vrec({"create", qpath(recorders), "E"})
               && vrec({"insert", recorderPath("E"), type, "--from", image});
    }

    // A small tree of sources.
    QString sources()
    {
        const fsys::path src = dir / "src";
        pyrovane::test::writeFile(src / "readme.txt", "hello disc\n");
        pyrovane::test::writeFile(src / "docs/report.bin", std::string(70000, 'r'));
        pyrovane::test::writeFile(src / "docs/deep/empty.dat", "");
        return qpath(src);
    }
};

// Extracts an image with 7z.
std::map<QString, QByteArray> extract(const QString& image, const QString& into)
{
    const Command c = run(QStringLiteral("7z"), {"x", "-y", "-o" + into, image});
    if (c.exitCode != 0)
        qWarning().noquote() << "7z failed:" << c.out;
    return filesOf(into, true);
}

// The start sector of the last session `pyrovane-vrec show` lists.
int lastSessionStart(const QString& show)
{
    int start = -1;
    for (const QString& line : show.split('\n'))
        if (line.startsWith("session "))
            start = line.section(' ', 3, 3).toInt();
    return start;
}

// The files of the session at `start`, as xorriso reads them (lower case:
// plain ISO 9660 names are upper case).
QStringList sessionFiles(const QString& image, int start)
{
    const Command c = run("xorriso", {"-abort_on", "FATAL", "-load", "sbsector", QString::number(start),
                                      "-indev", "stdio:" + image, "-find", "/", "-type", "f"});
    QStringList files;
    for (const QString& line : c.out.split('\n'))
        if (line.startsWith("'/"))
            files << line.mid(1, line.size() - 2).toLower();
    files.sort();
    return files;
}


bool isInsertPrompt(QWidget* w)
{
    return qobject_cast<pyrovane::shell::Tfrm_Insert*>(w) != nullptr;
}

int countOf(const QString& text, const QString& part)
{
    return static_cast<int>(text.count(part));
}

} // namespace

class BurnRoadTest : public QObject {
    Q_OBJECT

    // Runs the window like the program does and waits until it closes.
    bool runWindow(Tfrm_MainBurn& w, const QStringList& args, int timeoutMs = 90000)
    {
        w.FormCreate();
        w.ReadCommandLine(args);
        w.show();
        QElapsedTimer t;
        t.start();
        while (w.isVisible() && t.elapsed() < timeoutMs)
            QTest::qWait(50);
        return !w.isVisible();
    }

    // Starts the window with a path to add and no burn switch, ready for a
    // burn command.
    void startWithSources(Tfrm_MainBurn& w, const QString& type, const QString& path)
    {
        w.FormCreate();
        w.ReadCommandLine({type, path, "E", "", "", ""});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.hasCompilationRows(), 30000);
    }

    // Starts the window with a command line whose questions a user answers
    // (no exit switch) and waits for the end of its job; the log of the job.
    QString runAttendedJob(Tfrm_MainBurn& w, const QStringList& args)
    {
        QSignalSpy done(&w.road(), &BurnRoad::jobFinished);
        w.FormCreate();
        w.ReadCommandLine(args);
        w.show();
        if (!done.wait(90000))
            return QStringLiteral("<the job did not finish>");
        return w.mem_MainLog->toPlainText();
    }

    QString waitForJob(Tfrm_MainBurn& w)
    {
        QSignalSpy done(&w.road(), &BurnRoad::jobFinished);
        if (!done.wait(60000))
            return QStringLiteral("<the job did not finish>");
        return w.mem_MainLog->toPlainText();
    }

private slots:
    void burnsFileSystemsAndExitsByItself_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("finalize");
        QTest::newRow("ISO") << "ISO" << "1";
        QTest::newRow("UDF") << "UDF" << "0";
        QTest::newRow("ISO+UDF") << "DATA" << "0";
    }

    void burnsFileSystemsAndExitsByItself()
    {
        QFETCH(QString, type);
        QFETCH(QString, finalize);
        Sandbox box;
        box.settings("Eject=0\nSleep=0\nFinalize=" + finalize.toStdString() + "\nAutoISO=0\nISOFileSystem=1\n");
        QVERIFY(box.recorder("E", "DVD+R"));
        const QString src = box.sources();
        Tfrm_MainBurn w;
        QVERIFY2(runWindow(w, {type, src, "E", "-B", "MYDISC", "-X"}), "the program did not exit by itself");

        const QString show = box.show("E");
        QVERIFY2(show.contains(finalize == "1" ? "status closed" : "status appendable"), qPrintable(show));
        const QString image = box.exportImage("E");
        QVERIFY(!image.isEmpty());
        const auto onDisc = extract(image, qpath(box.dir / "out"));
        const auto expected = filesOf(src, true);
        QStringList names;
        for (const auto& [path, bytes] : onDisc)
            names << path;
        QVERIFY2(onDisc.size() == expected.size(), qPrintable(names.join(", ")));
        // A folder argument is added as that folder.
        for (const auto& [relative, bytes] : expected) {
            const QString path = "src/" + relative;
            QVERIFY2(onDisc.count(path), qPrintable(path + " not in " + names.join(", ")));
            QCOMPARE(onDisc.at(path), bytes);
        }
        if (type == "UDF") {
            const Command info = run("udfinfo", {image});
            QVERIFY2(info.out.contains("label=MYDISC"), qPrintable(info.out));
        } else {
            const Command info = run("isoinfo", {"-d", "-i", image});
            QVERIFY2(info.out.contains("Volume id: MYDISC"), qPrintable(info.out));
        }
        const QString log = box.logText();
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        QVERIFY(log.contains("Disc #1 of 1"));
    }

    // "-BM" continues the last session of an appendable CD-R written by
    // another program; "-M" only imports it.
    void continuesTheLastSessionFromTheCommandLine()
    {
        Sandbox box;
        pyrovane::test::writeFile(box.dir / "first/old/a.txt", "old file\n");
        QVERIFY(box.recorderWithSession("CD-R", box.dir / "first"));
        const fsys::path added = box.dir / "new";
        pyrovane::test::writeFile(added / "b.txt", "new file\n");

        {
            // Import only: the old items come in marked as imported, nothing is written.
            Tfrm_MainBurn w;
            w.FormCreate();
            w.ReadCommandLine({"ISO", qpath(added), "E", "-M", "", "-X"});
            w.show();
            QTRY_VERIFY_WITH_TIMEOUT(w.SuccessImport, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(w.RootElement().find_child_by_attribute("dir", "name", "new"), 30000);
            const pugi::xml_node old = w.RootElement().find_child_by_attribute("dir", "name", "old");
            QVERIFY(old);
            QCOMPARE(QString(old.attribute("parameter").value()), QString("m"));
            QCOMPARE(QString(old.find_child_by_attribute("name", "a.txt").attribute("source").value()), QString("\\old\\a.txt"));
            QVERIFY(!w.cb_FS->isEnabled());
            QTest::qWait(300);
            QVERIFY(w.isVisible());
            w.close();
            QVERIFY(box.show("E").contains("session 1 start 0"));
            QVERIFY(!box.show("E").contains("session 2"));
        }

        Tfrm_MainBurn w;
        QVERIFY2(runWindow(w, {"ISO", qpath(added), "E", "-BM", "SECOND", "-X"}), "the program did not exit");
        const QString show = box.show("E");
        QVERIFY2(show.contains("session 2"), qPrintable(show));
        const QString image = box.exportImage("E");
        QCOMPARE(sessionFiles(image, lastSessionStart(show)), QStringList({"/new/b.txt", "/old/a.txt"}));
        QCOMPARE(sessionFiles(image, 0), QStringList({"/old/a.txt"}));
        run("xorriso", {"-load", "sbsector", QString::number(lastSessionStart(show)),
                                            "-indev", "stdio:" + image, "-osirrox", "on", "-extract", "/",
                                            qpath(box.dir / "out2")});
        const auto extracted = filesOf(qpath(box.dir / "out2"), true);
        QCOMPARE(extracted.size(), size_t(2));
        QCOMPARE(extracted.at("old/a.txt"), QByteArray("old file\n"));
        QCOMPARE(extracted.at("new/b.txt"), QByteArray("new file\n"));
    }

    void twoCopiesPromptForTheSecondDisc()
    {
        Sandbox box;
        box.settings("Eject=1\nSleep=0\n");
        QVERIFY(box.recorder("E", "DVD+R"));
        Tfrm_MainBurn w;
        startWithSources(w, "ISO", box.sources());
        Answerer answers;
        answers.expect(isInsertPrompt, [&](QWidget* d) {
            // The first disc was ejected; once the prompt has opened the tray
            // (its Cancel is offered then), a fresh one goes in before OK.
            auto* insert = static_cast<pyrovane::shell::Tfrm_Insert*>(d);
            QTRY_VERIFY_WITH_TIMEOUT(insert->btn_Cancel->isEnabled(), 30000);
            QVERIFY(box.vrec({"insert", qpath(box.recorders / "E"), "DVD+R"}));
            insert->btn_OK->click();
        });
        w.int_Copies = 2;
        w.btn_BurnClick();
        const QString log = waitForJob(w);
        QVERIFY2(answers.allAnswered(), qPrintable(log));
        QVERIFY(answers.unexpected.isEmpty());
        QVERIFY(log.contains("Disc #1 of 2"));
        QVERIFY(log.contains("Disc #2 of 2"));
        QCOMPARE(countOf(log, "Burn process completed successfully"), 2);
        QCOMPARE(countOf(log, w.cb_Drive->currentText()), 1); // the head is written once
    }

    // A burn shorter than one tick of the elapsed timer still gives its
    // time; the task-bar button ends at 100 in the normal state; the disc
    // line is the one bold line. After Advance the button is reset, and the
    // next job's log (and log.txt) begins with its head, not an empty line.
    void quickBurnThenAdvanceAndBurnAgain()
    {
        Sandbox box;
        box.settings("Eject=0\nSleep=0\nSaveLog=1\nConfirm=0\n");
        QVERIFY(box.recorder("E", "DVD+R"));
        Tfrm_MainBurn w;
        startWithSources(w, "ISO", box.sources());
        const auto bar = pyrovane::test::recordTaskBar(w);
        // No tick comes during the job: it is a burn of less than a second.
        w.tmr_Elapsed->setInterval(3600 * 1000);
        w.btn_BurnClick();
        const QString log = waitForJob(w);
        QVERIFY2(log.contains(QRegularExpression("^Total time: 00:00:00$", QRegularExpression::MultilineOption)),
                 qPrintable(log));
        QCOMPARE(bar->state, 2);
        QCOMPARE(bar->value, 100);
        QStringList bold;
        for (QTextBlock b = w.mem_MainLog->document()->begin(); b.isValid(); b = b.next())
            for (auto f = b.begin(); !f.atEnd(); ++f)
                if (f.fragment().charFormat().fontWeight() >= QFont::Bold)
                    bold << b.text();
        QCOMPARE(bold, QStringList({"Disc #1 of 1"}));

        QVERIFY(w.btn_Advance->isVisible());
        w.btn_Advance->click();
        QVERIFY(w.pnl_Project->isVisible());
        QCOMPARE(bar->state, 0);
        QCOMPARE(bar->value, 0);
        QVERIFY(w.mem_MainLog->toPlainText().isEmpty());

        QVERIFY(box.vrec({"eject", qpath(box.recorders / "E")}));
        QVERIFY(box.vrec({"insert", qpath(box.recorders / "E"), "DVD+R"}));
        w.cb_DriveChange();
        w.btn_BurnClick();
        const QString second = waitForJob(w);
        QVERIFY2(second.startsWith(w.str_Title + "\n" + w.cb_Drive->currentText() + "\n"), qPrintable(second));
        QVERIFY2(box.logText().startsWith(w.str_Title + "\n"), qPrintable(box.logText()));
        QVERIFY(second.contains("Burn process completed successfully"));
        w.close();
    }

    // Closing while the disc is read back is refused like closing during
    // the burn: the read-back stops, the completion still runs, and the
    // window stays. So is closing in the moment before the completion.
    void closingDuringTheReadBackStopsItAndKeepsTheWindow()
    {
        Sandbox box;
        box.settings("Eject=0\nSleep=0\nVerify=1\nConfirm=0\n");
        QVERIFY(box.recorder("E", "DVD+R"));
        pyrovane::test::writeFile(box.dir / "src/big.bin", std::string(4 << 20, 'v'));
        pyrovane::test::writeFile(box.dir / "src/small.txt", "small\n");
        Tfrm_MainBurn w;
        startWithSources(w, "ISO", qpath(box.dir / "src"));
        bool closedDuringReadBack = false;
        bool closedBeforeCompletion = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (w.bool_Verifying && !closedDuringReadBack) {
                closedDuringReadBack = true;
                QVERIFY(!w.close());
            } else if (!w.bool_Verifying && w.road().tmr_WriteDone->isActive() && !closedBeforeCompletion) {
                closedBeforeCompletion = true;
                QVERIFY(!w.close());
            }
        });
        poll.start();
        w.btn_BurnClick();
        const QString log = waitForJob(w);
        poll.stop();
        QVERIFY2(closedDuringReadBack && closedBeforeCompletion, qPrintable(log));
        QVERIFY(w.isVisible());
        QVERIFY2(log.contains("Verify process started"), qPrintable(log));
        QVERIFY2(log.contains(QRegularExpression("\\] Operation cancelled by user\n")), qPrintable(log));
        QVERIFY(!log.contains("Verify process completed successfully"));
        QVERIFY2(log.contains("Total time:"), qPrintable(log));
        QVERIFY(w.btn_Advance->isVisible());
        w.close();
        QVERIFY(!w.isVisible());
    }

    void cancelDuringTheBurnEndsTheJob()
    {
        Sandbox box;
        QVERIFY(box.recorder("E", "DVD+R"));
        pyrovane::test::writeFile(box.dir / "src/big.bin", std::string(8 << 20, 'b'));
        Tfrm_MainBurn w;
        startWithSources(w, "ISO", qpath(box.dir / "src"));
        Answerer answers;
        answers.expectBox("Are you sure you want to cancel?", QMessageBox::Yes);
        // Cancel from inside the first progress event: the engine's thread
        // waits for the handler, so the burn is certainly still running.
        auto progress = w.sdk_Burner->OnProcess;
        bool pressed = false;
        w.sdk_Burner->OnProcess = [&, progress](pyrovane::engine::TBurnEngine* s, float p, float b,
                                                float c, double bw, double is) {
            progress(s, p, b, c, bw, is);
            if (!pressed && w.bool_Burning) {
                pressed = true;
                w.btn_Cancel->click();
            }
        };
        w.int_Copies = 3;
        w.btn_BurnClick();
        const QString log = waitForJob(w);
        QVERIFY2(pressed && answers.allAnswered(), qPrintable(log));
        QVERIFY(log.contains("Cancelling"));
        QVERIFY2(log.contains("Burn process failed ("), qPrintable(log));
        QVERIFY(!log.contains("Burn process completed successfully"));
        QVERIFY(!log.contains("Disc #2 of 3"));
        QVERIFY(!w.tmr_Progress->isActive());
        QVERIFY(!w.tmr_Main->isActive());
        QVERIFY(!w.bool_Burning);
    }

    // A write that fails by itself (a source vanishes while it is written):
    // no verification, no further copy, and the progress routines stop
    // although no finalize event came.
    void failedBurnEndsTheJobAndStopsTheProgress()
    {
        Sandbox box;
        box.settings("Eject=0\nSleep=0\nVerify=1\n");
        QVERIFY(box.recorder("E", "DVD+R"));
        pyrovane::test::writeFile(box.dir / "src/a_big.bin", std::string(8 << 20, 'b'));
        pyrovane::test::writeFile(box.dir / "src/z_last.bin", std::string(1 << 20, 'z'));
        Tfrm_MainBurn w;
        startWithSources(w, "UDF", qpath(box.dir / "src"));
        auto progress = w.sdk_Burner->OnProcess;
        bool removed = false;
        w.sdk_Burner->OnProcess = [&, progress](pyrovane::engine::TBurnEngine* s, float p, float b,
                                                float c, double bw, double is) {
            progress(s, p, b, c, bw, is);
            if (!removed) {
                removed = true;
                fsys::remove(box.dir / "src/z_last.bin");
            }
        };
        bool finalized = false;
        auto finalize = w.sdk_Burner->OnFinalize;
        w.sdk_Burner->OnFinalize = [&, finalize](pyrovane::engine::TBurnEngine* s) {
            finalized = true;
            finalize(s);
        };
        const auto bar = pyrovane::test::recordTaskBar(w);
        w.int_Copies = 3;
        w.btn_BurnClick();
        const QString log = waitForJob(w);
        QVERIFY2(log.contains("Burn process failed ("), qPrintable(log));
        QCOMPARE(bar->state, 4); // the error state, at 100
        QCOMPARE(bar->value, 100);
        QVERIFY(!finalized);
        QVERIFY(!log.contains("Verify process"));
        QVERIFY(!log.contains("Disc #2 of 3"));
        QVERIFY(!w.tmr_Progress->isActive());
        QVERIFY(!w.tmr_Main->isActive());
    }

    void projectLargerThanTheDiscIsRefused()
    {
        Sandbox box;
        QVERIFY(box.vrec({"create", qpath(box.recorders), "E"}));
        QVERIFY(box.vrec({"insert", qpath(box.recorders / "E"), "CD-R", "--size", "2097152"}));
        pyrovane::test::writeFile(box.dir / "src/big.bin", std::string(3 << 20, 'b'));
        Tfrm_MainBurn w;
        QVERIFY(runWindow(w, {"UDF", qpath(box.dir / "src"), "E", "-B", "BIG", "-X"}));
        const QString log = box.logText();
        QVERIFY2(log.contains("(Error 145) Prepare process failed (There is not enough space on the disc)"),
                 qPrintable(log));
        QVERIFY(!log.contains("Burn process"));
        QVERIFY(box.show("E").contains("status blank"));
    }

    void verificationFindsADamagedFile()
    {
        Sandbox box;
        box.settings("Eject=0\nSleep=0\nVerify=1\n");
        QVERIFY(box.recorder("E", "DVD+R"));
        pyrovane::test::writeFile(box.dir / "src/big.bin", std::string(1 << 20, 'v'));
        pyrovane::test::writeFile(box.dir / "src/small.txt", "fine\n");
        Tfrm_MainBurn w;
        // Between the end of the burn and the verification, one sector in
        // the middle of big.bin goes bad (found by xorriso on the medium).
        auto done = w.sdk_Burner->OnBurnDone;
        QString damaged;
        w.sdk_Burner->OnBurnDone = [&, done](pyrovane::engine::TBurnEngine* s, const QString& error) {
            if (error.isEmpty() && damaged.isEmpty()) {
                const QString image = box.exportImage("E");
                const Command lba = run("xorriso", {"-indev", "stdio:" + image, "-find", "/", "-name",
                                                    "BIG.BIN", "-exec", "report_lba"});
                for (const QString& line : lba.out.split('\n'))
                    if (line.contains("File data lba:")) {
                        const QStringList f = line.section(':', 1).split(',');
                        const int start = f.value(1).trimmed().toInt();
                        const int blocks = f.value(2).trimmed().toInt();
                        damaged = QString::number(start + blocks / 2);
                    }
                if (!damaged.isEmpty())
                    box.vrec({"damage", qpath(box.recorders / "E"), damaged, "1"});
            }
            done(s, error);
        };
        QVERIFY(runWindow(w, {"ISO", qpath(box.dir / "src"), "E", "-B", "V", "-X"}));
        QVERIFY(!damaged.isEmpty());
        const QString log = box.logText();
        QVERIFY2(log.contains("Verify process started"), qPrintable(log));
        QVERIFY2(log.contains("Unable to read file E:\\SRC\\BIG.BIN", Qt::CaseInsensitive), qPrintable(log));
        QVERIFY(!log.contains("small.txt", Qt::CaseInsensitive));
        QVERIFY(log.contains("Verify process failed"));
        QVERIFY(!log.contains("Verify process completed successfully"));
    }

    void rewritableDiscWithDataIsErasedOnRequest()
    {
        Sandbox box;
        pyrovane::test::writeFile(box.dir / "old/gone.txt", "old data\n");
        QVERIFY(box.recorderWithSession("DVD-RW", box.dir / "old"));
        Answerer answers;
        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Ok);
        Tfrm_MainBurn w;
        const QString log = runAttendedJob(w, {"DATA", box.sources(), "E", "-B", "FRESH", ""});
        QVERIFY2(answers.allAnswered(), qPrintable(answers.unexpected.join("; ")));
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        const auto onDisc = extract(box.exportImage("E"), qpath(box.dir / "out"));
        QVERIFY(onDisc.count("src/readme.txt"));
        QVERIFY(!onDisc.count("gone.txt"));
        w.Confirm = false;
        w.close();
    }

    void overwritableDiscIsUpdatedInPlace()
    {
        Sandbox box;
        QVERIFY(box.recorder("E", "DVD+RW"));
        pyrovane::test::writeFile(box.dir / "old/a.txt", "old file\n");
        pyrovane::test::writeFile(box.dir / "new/b.txt", "new file\n");
        {
            Tfrm_MainBurn first;
            QVERIFY(runWindow(first, {"ISO", qpath(box.dir / "old"), "E", "-B", "FIRST", "-X"}));
        }
        Answerer answers;
        Tfrm_MainBurn w;
        QVERIFY(runWindow(w, {"ISO", qpath(box.dir / "new"), "E", "-BM", "UPD", "-X"}));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join("; ")));
        const QString log = box.logText();
        QVERIFY2(log.contains("Loading session") && log.contains("Burn process completed successfully"),
                 qPrintable(log));
        // Read from the start of the disc, as any reader does.
        const auto onDisc = extract(box.exportImage("E"), qpath(box.dir / "out"));
        QCOMPARE(onDisc.size(), size_t(2));
        QCOMPARE(onDisc.at("old/a.txt"), QByteArray("old file\n"));
        QCOMPARE(onDisc.at("new/b.txt"), QByteArray("new file\n"));
    }

    // A request to close the window (what SIGTERM makes of itself) while
    // the "-BM" import runs: the window stays until the import has stopped,
    // then closes by itself; nothing of the session is continued and
    // nothing is burnt.
    void closeDuringTheImportStopsItAndBurnsNothing()
    {
        Sandbox box;
        pyrovane::test::writeFile(box.dir / "first/old/a.txt", "old file\n");
        QVERIFY(box.recorderWithSession("CD-R", box.dir / "first"));
        pyrovane::test::writeFile(box.dir / "new/b.txt", "new file\n");
        const QString before = box.show("E");
        Tfrm_MainBurn w;
        struct OnImportShown : QObject {
            std::function<void()> act;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Show && qobject_cast<Tfrm_Import*>(o) && act) {
                    auto run = std::move(act);
                    act = nullptr;
                    run();
                }
                return false;
            }
        } hook;
        bool importWindowUp = false, stayed = false;
        hook.act = [&] {
            importWindowUp = true;
            w.close();
            stayed = w.isVisible();
        };
        qApp->installEventFilter(&hook);
        const bool closedByItself = runWindow(w, {"ISO", qpath(box.dir / "new"), "E", "-BM", "NEXT", "-X"}, 30000);
        qApp->removeEventFilter(&hook);
        QVERIFY(importWindowUp);
        QVERIFY(stayed);
        QVERIFY(closedByItself);
        QVERIFY(!w.SuccessImport);
        QVERIFY(!w.mem_MainLog->toPlainText().contains("Burn process"));
        QCOMPARE(box.show("E"), before);
    }

    // A continued rewritable disc that is full: erasing it (on request)
    // ends the continuation, so its imported items cannot be written and
    // the prepare step fails instead of burning a disc without them.
    void erasingAContinuedDiscDropsTheContinuation()
    {
        Sandbox box;
        pyrovane::test::writeFile(box.dir / "first/old/pad.bin", std::string(600000, 'p'));
        const QString image = qpath(box.dir / "first.iso");
        QCOMPARE(run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", image, qpath(box.dir / "first")})
                     .exitCode, 0);
        QVERIFY(box.vrec({"create", qpath(box.recorders), "E"}));
        QVERIFY(box.vrec({"insert", qpath(box.recorders / "E"), "DVD+RW", "--from", image, "--size",
                          QString::number(QFileInfo(image).size())}));
        pyrovane::test::writeFile(box.dir / "new/b.txt", "new file\n");
        Answerer answers;
        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Ok);
        Tfrm_MainBurn w;
        const QString log = runAttendedJob(w, {"ISO", qpath(box.dir / "new"), "E", "-BM", "UPD", ""});
        QVERIFY2(answers.allAnswered(), qPrintable(answers.unexpected.join("; ")));
        QVERIFY(!w.SuccessImport);
        QVERIFY2(log.contains("Cannot add file \\old\\pad.bin"), qPrintable(log));
        QVERIFY(log.contains("Prepare process failed"));
        QVERIFY(!log.contains("Burn process"));
        QVERIFY(!log.contains("Loading session"));
        w.Confirm = false;
        w.close();
    }

    // A continuation refers to the sectors of the disc it was read from:
    // with another disc in the drive the burn asks for the original one.
    void continuationIsWrittenOnlyOntoItsOwnDisc()
    {
        Sandbox box;
        pyrovane::test::writeFile(box.dir / "first/old/a.txt", "old file\n");
        QVERIFY(box.recorderWithSession("CD-R", box.dir / "first"));
        pyrovane::test::writeFile(box.dir / "new/b.txt", "new file\n");
        Tfrm_MainBurn w;
        w.FormCreate();
        w.ReadCommandLine({"ISO", qpath(box.dir / "new"), "E", "-M", "", ""});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.RootElement().find_child_by_attribute("dir", "name", "new"), 30000);
        QVERIFY(w.SuccessImport);

        QVERIFY(box.vrec({"eject", qpath(box.recorders / "E")}));
        QVERIFY(box.vrec({"insert", qpath(box.recorders / "E"), "CD-R"}));
        Answerer answers;
        QString prompt;
        answers.expect(isInsertPrompt, [&](QWidget* d) {
            auto* insert = static_cast<pyrovane::shell::Tfrm_Insert*>(d);
            prompt = insert->lbl_Message->text();
            // Cancel is offered once the tray has opened.
            QTRY_VERIFY_WITH_TIMEOUT(insert->btn_Cancel->isEnabled(), 10000);
            insert->btn_Cancel->click();
        });
        w.int_Copies = 2;
        w.btn_BurnClick();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 30000);
        QCOMPARE(prompt, QString("This is not the disc the session was loaded from."));
        QCOMPARE(w.int_Copies, 1); // a continuation is one disc
        QVERIFY(!w.bool_Burning);
        QVERIFY(!w.mem_MainLog->toPlainText().contains("Applying settings"));
        QVERIFY(!box.show("E").contains("session 1")); // nothing was written (the prompt opened the tray)
        w.Confirm = false;
        w.close();
    }

    // A boot disc is an ISO 9660 project: its capacity is costed as ISO,
    // not by the file-system box it hides.
    void bootCompilationIsCostedAsIso()
    {
        Sandbox box;
        QVERIFY(box.vrec({"create", qpath(box.recorders), "E"}));
        Tfrm_MainBurn w;
        w.FormCreate();
        w.ReadCommandLine({"BOOT"});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.cb_Drive->count() > 0, 30000);
        QTest::qWait(200);
        w.cb_FS->setCurrentIndex(0); // UDF left in the hidden box
        w.xml_Compilation.int_TotalFiles = 1000; // 1000 empty files
        w.UpdateDiscUsage();
        QVERIFY2(w.lbl_Total->text().contains(" 1 MB"), qPrintable(w.lbl_Total->text()));
        w.close();
    }

    // A session without a file system the project types accept: the offer
    // to continue ends with the warning, and the engine continues nothing.
    void unreadableSessionIsNotContinued()
    {
        Sandbox box;
        const fsys::path image = box.dir / "noise.img";
        pyrovane::test::writeFile(image, std::string(300 * 2048, '\x5a'));
        QVERIFY(box.vrec({"create", qpath(box.recorders), "E"}));
        QVERIFY(box.vrec({"insert", qpath(box.recorders / "E"), "CD-R", "--from", qpath(image)}));
        Answerer answers;
        answers.expectBox("The inserted disc contains data, which can be updated.", QMessageBox::Yes);
        answers.expectBox("The file system of the disc is not compatible with current compilation.",
                          QMessageBox::Ok);
        Tfrm_MainBurn w;
        w.FormCreate();
        w.ReadCommandLine({});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 30000);
        QTest::qWait(100);
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join("; ")));
        QVERIFY(!w.SuccessImport);
        QVERIFY(!w.Multisession);
        QCOMPARE(w.sdk_Burner->SessionToContinue(), -1);
        QVERIFY(w.cb_FS->isEnabled());
        w.close();
    }

    // A session that is there but cannot be read (its descriptors are
    // damaged) is not taken for one without a file system: the offer to
    // continue ends with the box that says so, and nothing is continued.
    void sessionThatCannotBeReadIsToldAndNotContinued()
    {
        Sandbox box;
        pyrovane::test::writeFile(box.dir / "first/old/a.txt", "old file\n");
        QVERIFY(box.recorderWithSession("CD-R", box.dir / "first"));
        QVERIFY(box.vrec({"damage", qpath(box.recorders / "E"), "16", "2"}));
        Answerer answers;
        answers.expectBox("The inserted disc contains data, which can be updated.", QMessageBox::Yes);
        answers.expectBox("the session on the disc cannot be read (", QMessageBox::Ok);
        Tfrm_MainBurn w;
        w.FormCreate();
        w.ReadCommandLine({});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 30000);
        QTest::qWait(100);
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join("; ")));
        QVERIFY(!w.SuccessImport);
        QCOMPARE(w.sdk_Burner->SessionToContinue(), -1);
        QVERIFY(w.cb_FS->isEnabled());
        w.close();
    }

    // A session taken over when the compilation starts fills the list: the
    // note of the empty list is not left over the imported rows.
    void importedSessionHidesTheEmptyListNote()
    {
        Sandbox box;
        box.settings("Eject=0\nSleep=0\nConfirm=0\n");
        pyrovane::test::writeFile(box.dir / "first/old/a.txt", "old file\n");
        QVERIFY(box.recorderWithSession("CD-R", box.dir / "first"));
        Answerer answers;
        answers.expectBox("The inserted disc contains data, which can be updated.", QMessageBox::Yes);
        Tfrm_MainBurn w;
        w.FormCreate();
        w.ReadCommandLine({});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.SuccessImport, 30000);
        QTest::qWait(50);
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join("; ")));
        QVERIFY(w.hasCompilationRows());
        QCOMPARE(w.listModel->row(0).caption, QString("old"));
        QVERIFY(!w.pnl_Note->isVisible());
        w.close();
    }

    void closingASession()
    {
        Sandbox box;
        pyrovane::test::writeFile(box.dir / "first/a.txt", "a\n");
        QVERIFY(box.recorderWithSession("CD-R", box.dir / "first"));

        Answerer answers;
        answers.expectBox("The inserted disc contains data, which can be updated.", QMessageBox::No);
        answers.expectBox("Last session will be finalized.", QMessageBox::Cancel);
        answers.expectBox("Last session will be finalized.", QMessageBox::Ok);
        answers.expectBox("Session closed successfully.", QMessageBox::Ok);
        Tfrm_MainBurn w;
        w.FormCreate();
        w.ReadCommandLine({});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.NewSession, 30000); // the offer was declined
        w.Closesession1Click();
        QVERIFY(box.show("E").contains("status appendable"));
        w.Closesession1Click();
        QVERIFY2(answers.allAnswered(), qPrintable(answers.unexpected.join("; ")));
        QVERIFY2(box.show("E").contains("status closed"), qPrintable(box.show("E")));
        w.close();
    }
};

QTEST_MAIN(BurnRoadTest)
#include "burn_road_test.moc"
