// The disc-copy tool's real window in this process on virtual recorders:
// Copy is pressed and every prompt is answered through its own buttons.
// The direct copy of a data DVD and of a two-session DVD+R, judged by the
// layout pyrovane-vrec shows and by the exported media; the destination
// prompts; the copy within one drive up to the blank-disc prompt, with the
// job's image folder and a user's file in the image folder; Cancel in the
// image stage of a three-copy job; no room for the image; the close refused
// while a job runs; the erase from the toolbar; the options dialog; the
// start-up with its drive lists, the source panel and the captions.

#include "engine/burn_engine.h"
#include "imagecopy/twinnel/frm_twinnel_options.h"
#include "imagecopy/twinnel/twinnel_main.h"
#include "shell/frm_insert.h"
#include "shell/glass_button.h"
#include "tests/imagecopy/copy_sandbox.h"
#include "tests/imagecopy/twinnel_test_support.h"
#include "tests/support/keep_awake_record.h"
#include "tests/support/modal_answerer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>

using pyrovane::test::Answerer;
using pyrovane::test::CopySandbox;
using pyrovane::test::copyAndWait;
using pyrovane::test::isInsertPrompt;
using pyrovane::test::logOf;
using pyrovane::test::pattern;
using pyrovane::test::qpath;
using pyrovane::twinnel::Tfrm_Main;
namespace fsys = std::filesystem;
namespace engine = pyrovane::engine;

namespace {

// What an insert prompt showed when it was answered.
struct Prompt {
    QString caption;
    QString message;
    QString media;
    QString destinationShow; // pyrovane-vrec show of the destination once Cancel was offered
    bool cancelOffered = false;
};

// Answers the next insert prompt: waits until its Cancel is offered (the
// tray has been told to open), runs `before` (a test inserts a disc
// there), then presses OK or Cancel.
void answerPrompt(Answerer& answers, CopySandbox& box, const QString& destination, bool ok, QList<Prompt>* seen,
                  std::function<void()> before = {})
{
    answers.expect(isInsertPrompt, [&box, destination, ok, seen, before](QWidget* w) {
        auto* prompt = static_cast<pyrovane::shell::Tfrm_Insert*>(w);
        const bool offered = QTest::qWaitFor([&] { return prompt->btn_Cancel->isEnabled(); }, 5000);
        seen->append({prompt->windowTitle(), prompt->lbl_Message->text(), prompt->lbl_Media->text(),
                      box.show(destination), offered});
        if (before)
            before();
        (ok ? prompt->btn_OK : prompt->btn_Cancel)->click();
    });
}


} // namespace

class TwinnelWindowTest : public QObject {
    Q_OBJECT

private slots:
    // A data DVD and a two-session DVD+R copied directly: the destination
    // holds the same sessions and tracks at the same addresses, its export
    // equals the source's, and xorriso reads session 2 with both sessions'
    // files. The engine is given the OPC and underrun settings the log
    // names; the destination is ejected after a good copy when asked.
    void directCopy_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<bool>("twoSessions");
        QTest::addColumn<QString>("settings");
        QTest::newRow("data DVD, OPC and underrun off, no eject")
            << "DVD-ROM" << false << "[Pyrovane]\nOPC=0\nBurnProof=0\nEject=0\nSleep=0\n";
        QTest::newRow("two-session DVD+R, defaults") << "DVD+R" << true << "[Pyrovane]\n";
        // A CD's user data in ISO mode; its raw sectors are the engine's to copy.
        QTest::newRow("two-session CD-R, ISO mode") << "CD-R" << true << "[Pyrovane]\nRead=0\n";
    }

    void directCopy()
    {
        QFETCH(QString, medium);
        QFETCH(bool, twoSessions);
        QFETCH(QString, settings);
        CopySandbox box;
        const QString iso =
            box.image("one", {{"first.txt", pattern(100000, 'f')}, {"Sub/big.bin", pattern(3 << 20, 'b')}}, "COPYME");
        QVERIFY(!iso.isEmpty());
        const bool cd = medium.startsWith("CD");
        QVERIFY(box.create("S"));
        QVERIFY(box.insert("S", {medium, "--from", iso}));
        if (twoSessions && cd)
            QVERIFY(box.appendXorrisoSession("S", {{"second.txt", "the second session"}}));
        else if (twoSessions)
            QVERIFY(box.appendSession("S", {{"second.txt", "the second session"}}));
        QVERIFY(box.create("T") && box.insert("T", {cd ? "CD-R" : "DVD+R"}));
        box.writeSettings(settings.toStdString());
        const QStringList sourceLayout = box.layout("S");
        QCOMPARE(sourceLayout.filter(QRegularExpression("^session ")).size(), twoSessions ? 2 : 1);

        pyrovane::test::KeepAwakeRecord awake;
        Tfrm_Main w;
        w.sys_Critical = &awake.critical;
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(w.cb_Destination->currentIndex(), 1);
        QCOMPARE(w.lbl_DiscStatus_Backup->text(), QString(twoSessions ? "Multisession disc" : "Complete disc"));
        {
            Answerer answers;
            QVERIFY(copyAndWait(w, answers));
            QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        }
        const QString log = logOf(w);
        QVERIFY2(log.contains("Copy process completed successfully"), qPrintable(log));
        QVERIFY(log.contains("Source: S: ") && log.contains("Destination: T: "));
        QVERIFY(log.contains("Total time: 00:00:"));
        QCOMPARE(log.contains("OPC activated"), twoSessions);
        QCOMPARE(log.contains("Anti-sleep mode activated"), twoSessions);
        QCOMPARE(awake.calls, twoSessions ? QList<bool>({true, false}) : QList<bool>());
        const engine::TBurnSwitches switches = w.sdk_Burner->Options.Switches;
        QCOMPARE(switches.contains(engine::osPerformOPC), twoSessions);
        QCOMPARE(switches.contains(engine::osUnderrunProtection), twoSessions);
        // No image stage: its bar stays at 0 and its labels are greyed.
        QCOMPARE(w.prg_Image->value(), 0);
        QVERIFY(!w.lbl_ImageProgress->isEnabled());
        QTRY_COMPARE(w.windowTitle(), QString("100% Twinnel - Pyrovane Premium"));

        QCOMPARE(box.show("T").startsWith("tray open"), twoSessions);
        QCOMPARE(box.layout("T"), sourceLayout);
        const QByteArray copy = box.exported("T");
        QVERIFY(!copy.isEmpty());
        QVERIFY(copy == box.exported("S"));
        if (twoSessions) {
            const QString copyIso = qpath(box.dir / "copy.iso");
            QFile out(copyIso);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(copy) == copy.size());
            out.close();
            const auto files = box.extracted(copyIso, box.sessionStart("T", 2));
            QCOMPARE(files.at("second.txt"), QByteArray("the second session"));
            QVERIFY(files.at("first.txt") == pattern(100000, 'f'));
            QVERIFY(files.at("Sub/big.bin") == pattern(3 << 20, 'b'));
        }
        // After the copy Erase still acts on the source, and names it.
        Answerer erase;
        QString question;
        erase.expect([](QWidget* m) { return m->objectName() == "NoErase" || m->objectName() == "EraseQuestion"; },
                     [&](QWidget* m) {
                         question = static_cast<QMessageBox*>(m)->text();
                         static_cast<QMessageBox*>(m)->buttons().first()->click();
                     });
        w.btn_AdvanceClick();
        w.btn_EraseClick();
        QVERIFY2(QTest::qWaitFor([&] { return erase.allAnswered(); }, 10000), qPrintable(erase.unexpected.join('|')));
        QCOMPARE(question, QString("The disc is not erasable."));
        QCOMPARE(w.sdk_Burner->BurnDevice(), 1);
    }

    // A destination without a disc, or with a used CD-R, gets the insert
    // prompt of the destination: it names and opens that drive. Cancel ends
    // the job; a blank disc inserted before OK is written.
    void destinationPrompts_data()
    {
        QTest::addColumn<bool>("usedDisc");
        QTest::addColumn<bool>("insertBlank");
        QTest::newRow("used CD-R, Cancel") << true << false;
        QTest::newRow("used CD-R, blank inserted") << true << true;
        QTest::newRow("no disc, blank inserted") << false << true;
    }

    void destinationPrompts()
    {
        QFETCH(bool, usedDisc);
        QFETCH(bool, insertBlank);
        CopySandbox box;
        const QString iso = box.image("cd", {{"a.txt", pattern(200000, 'a')}}, "CDCOPY");
        QVERIFY(box.create("S") && box.insert("S", {"CD-ROM", "--from", iso}));
        QVERIFY(box.create("T"));
        if (usedDisc)
            QVERIFY(box.insert("T", {"CD-R", "--from", box.image("old", {{"old.txt", "old"}}, "OLD")}));
        // The data CD in ISO mode: its user data is copied.
        box.writeSettings("[Pyrovane]\nEject=0\nSleep=0\nRead=0\n");
        const QByteArray before = usedDisc ? box.exported("T") : QByteArray();

        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        Answerer answers;
        QList<Prompt> prompts;
        answerPrompt(answers, box, "T", insertBlank, &prompts, [&] {
            if (insertBlank)
                QVERIFY(box.insert("T", {"CD-R"}));
        });
        QVERIFY(copyAndWait(w, answers));
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].caption, QString("Waiting for disc [T:]"));
        QVERIFY(prompts[0].cancelOffered);
        QCOMPARE(prompts[0].message, QString(usedDisc ? "The disc is not empty." : "There is no disc in the drive."));
        QCOMPARE(prompts[0].media, QString("Please insert an empty disc to continue.\n\n"
                                           "Disc required for the compilation: empty CD-ROM"));
        if (usedDisc)
            QVERIFY2(prompts[0].destinationShow.startsWith("tray open"), qPrintable(prompts[0].destinationShow));
        QVERIFY(!box.show("S").startsWith("tray open"));
        const QString log = logOf(w);
        if (!insertBlank) {
            QVERIFY2(log.contains("Copy process failed (operation cancelled by user)"), qPrintable(log));
            QCOMPARE(w.pnl_Action->text(), QString("Process failed"));
            QVERIFY(box.exported("T") == before);
            return;
        }
        QVERIFY2(log.contains("Copy process completed successfully"), qPrintable(log));
        QVERIFY(box.exported("T") == box.exported("S"));
    }

    // One drive for both: the question, then the image stage; the tray
    // opens for the blank disc and the prompt waits for it. Meanwhile the
    // job's own folder under the image folder holds the complete image; a
    // "pyrovane.iso" of the user's in that folder stays as it was, also
    // after closing, when the job's folder is gone. The direct setting is
    // off for the rest of the run.
    void oneDriveWaitsForABlankDisc()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(1 << 20, 'd')}}, "ONEDRIVE");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        const fsys::path temp = box.dir / "images";
        pyrovane::test::writeFile(temp / "pyrovane.iso", "the user's own file");
        box.writeSettings("[Pyrovane]\nSleep=0\nTempPath=" + temp.string() + "\n");

        auto w = std::make_unique<Tfrm_Main>();
        QVERIFY(pyrovane::test::startWindow(*w));
        QCOMPARE(w->cb_Destination->currentIndex(), 0);
        Answerer answers;
        answers.expectBox("Disc will be copied in two stages using drive:\nS: ", QMessageBox::Ok);
        QList<Prompt> prompts;
        QString jobFolder;
        QByteArray imageDuringPrompt;
        answerPrompt(answers, box, "S", false, &prompts, [&] {
            jobFolder = w->jobFolder();
            imageDuringPrompt = pyrovane::test::fileBytes(QDir(jobFolder).filePath("pyrovane.iso"));
        });
        QVERIFY(copyAndWait(*w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts[0].caption, QString("Waiting for disc [S:]"));
        QVERIFY(prompts[0].cancelOffered);
        QCOMPARE(prompts[0].message, QString("There is no disc in the drive."));
        QVERIFY(prompts[0].media.endsWith("Disc required for the compilation: empty CD-R/RW"));
        QVERIFY2(prompts[0].destinationShow.startsWith("tray open"), qPrintable(prompts[0].destinationShow));
        QVERIFY(!jobFolder.isEmpty());
        QCOMPARE(QFileInfo(jobFolder).absolutePath(), qpath(temp));
        QVERIFY(imageDuringPrompt == pyrovane::test::fileBytes(iso));
        const QString log = logOf(*w);
        QVERIFY(log.contains("Process completed successfully"));
        QVERIFY(log.contains("Copying to image \"" + jobFolder + "/pyrovane.iso\""));
        QVERIFY(log.contains("Copy process failed (operation cancelled by user)"));
        QVERIFY(!log.contains("Copying to disc"));
        QVERIFY(!w->Direct);
        QCOMPARE(pyrovane::test::readFile(temp / "pyrovane.iso"), std::string("the user's own file"));
        // A complete image stays until the window closes.
        QVERIFY(QFileInfo::exists(jobFolder + "/pyrovane.iso"));

        Answerer options;
        bool directShown = true;
        options.expect([](QWidget* m) { return m->objectName() == "frm_Options"; },
                       [&](QWidget* m) {
                           auto* d = static_cast<pyrovane::twinnel::Tfrm_Options*>(m);
                           directShown = d->chk_Direct->isChecked();
                           d->btn_Cancel->click();
                       });
        w->btn_AdvanceClick();
        w->btn_OptionsClick();
        QVERIFY(!directShown);

        QVERIFY(w->close());
        w.reset();
        QVERIFY(!QFileInfo::exists(jobFolder));
        QCOMPARE(pyrovane::test::readFile(temp / "pyrovane.iso"), std::string("the user's own file"));
        QCOMPARE(QDir(qpath(temp)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"pyrovane.iso"});
    }

    // Cancel in the image stage of a three-copy job ends the whole job:
    // nothing is written from the incomplete image, which is gone at once,
    // and the log says why.
    void cancelInTheImageStageEndsTheJob()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(2 << 20, 'c')}}, "CANCEL");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        const fsys::path temp = box.dir / "images";
        fsys::create_directories(temp);
        box.writeSettings("[Pyrovane]\nSleep=0\nDirect=0\nTempPath=" + temp.string() + "\n");

        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        // Three copies through the options dialog.
        Answerer options;
        options.expect([](QWidget* m) { return m->objectName() == "frm_Options"; },
                       [](QWidget* m) {
                           auto* d = static_cast<pyrovane::twinnel::Tfrm_Options*>(m);
                           d->txt_Copies->setText("3");
                           d->btn_OK->click();
                       });
        w.btn_OptionsClick();
        QCOMPARE(w.int_Copies, 3);

        QString folderAtCancel;
        auto process = w.sdk_Burner->OnProcess;
        w.sdk_Burner->OnProcess = [&, process](engine::TBurnEngine* s, float p, float b, float c, double x, double t) {
            process(s, p, b, c, x, t);
            if (folderAtCancel.isEmpty() && w.ImageStage) {
                folderAtCancel = w.jobFolder();
                w.btn_Cancel->click();
            }
        };
        Answerer answers;
        QVERIFY(copyAndWait(w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        const QString log = logOf(w);
        QVERIFY(!folderAtCancel.isEmpty());
        QVERIFY2(log.contains("Cancelling"), qPrintable(log));
        QVERIFY(log.contains("The image was not completed: no disc is written from it, and it has been deleted."));
        QVERIFY(!log.contains("Copying to disc"));
        QVERIFY(!log.contains("Process completed successfully"));
        QCOMPARE(log.count("Total time:"), 1);
        QCOMPARE(w.pnl_Action->text(), QString("Process failed"));
        QVERIFY(!QFileInfo::exists(folderAtCancel));
        QVERIFY(QDir(qpath(temp)).isEmpty());
        QVERIFY(box.show("T").contains("\nstatus blank\n"));
        QCOMPARE(w.int_CopiesDone, 0);
        QVERIFY(w.close());
    }

    // An image stage that fails (a damaged source sector, no retries, no
    // blank sectors) ends the job the same way: no disc, no image.
    void failedImageStageEndsTheJob()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(2 << 20, 'd')}}, "DAMAGED");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        QVERIFY(box.vrec({"damage", box.recorder("S"), QString::number(QFileInfo(iso).size() / 2048 - 20), "1"}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        const fsys::path temp = box.dir / "images";
        fsys::create_directories(temp);
        box.writeSettings("[Pyrovane]\nSleep=0\nDirect=0\nRetry=0\nBlank=0\nTempPath=" + temp.string() + "\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        Answerer answers;
        QVERIFY(copyAndWait(w, answers));
        const QString log = logOf(w);
        QVERIFY(log.contains("The image was not completed: no disc is written from it, and it has been deleted."));
        QVERIFY(!log.contains("Process completed successfully"));
        QVERIFY(!log.contains("Copying to disc"));
        QCOMPARE(w.pnl_Action->text(), QString("Process failed"));
        QVERIFY(QDir(qpath(temp)).isEmpty());
        QVERIFY(box.show("T").contains("\nstatus blank\n"));
    }

    // Between the stages the engine is switched off and on: the drives are
    // found again by name. A destination that has gone meanwhile ends the
    // job, naming it.
    void destinationGoneBetweenTheStages()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(1 << 20, 'g')}}, "GONE");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        box.writeSettings("[Pyrovane]\nSleep=0\nDirect=0\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        bool removed = false;
        auto process = w.sdk_Burner->OnProcess;
        w.sdk_Burner->OnProcess = [&, process](engine::TBurnEngine* e, float p, float b, float c, double x, double t) {
            process(e, p, b, c, x, t);
            if (!removed) {
                removed = true;
                fsys::remove_all(box.recorders / "T");
            }
        };
        Answerer answers;
        QVERIFY(copyAndWait(w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY(removed);
        const QString log = logOf(w);
        QVERIFY2(log.contains("Process completed successfully"), qPrintable(log));
        QVERIFY(log.contains("The drive is no longer there: T"));
        QVERIFY(log.contains("Copy process failed (operation cancelled by user)"));
        QCOMPARE(w.cb_Drive->currentText(), w.cb_Destination->itemText(0));
        QCOMPARE(w.cb_Drive->count(), 1);
    }

    // A copy the engine refuses before writing (the source does not fit the
    // destination) ends once, with the engine's reason.
    void copyRefusedAtOnceEndsOnce()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(3 << 20, 'f')}}, "TOOBIG");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R", "--size", "1048576"}));
        box.writeSettings("[Pyrovane]\nSleep=0\nEject=1\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        int completions = 0;
        connect(w.tmr_AllDone, &QTimer::timeout, &w, [&] { ++completions; });
        Answerer answers;
        QVERIFY(copyAndWait(w, answers));
        QTest::qWait(300); // a second completion would come within this
        QCOMPARE(completions, 1);
        const QString log = logOf(w);
        QCOMPARE(log.count("Total time:"), 1);
        QVERIFY(!log.contains("Copy process completed successfully"));
        QCOMPARE(w.pnl_Action->text(), QString("Process failed"));
        // A failed copy is not ejected.
        QVERIFY(!box.show("T").startsWith("tray open"));
        QVERIFY(box.show("T").contains("\nstatus blank\n"));
    }

    // The disc stage finds a used CD-RW in the destination: the erase
    // question; Cancel ends the job and leaves the disc as it was.
    void usedRewritableDestinationAsksToErase()
    {
        CopySandbox box;
        const QString iso = box.image("cd", {{"a.txt", pattern(100000, 'a')}}, "CDSOURCE");
        QVERIFY(box.create("S") && box.insert("S", {"CD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"CD-RW", "--from", box.image("old", {{"old.txt", "old"}}, "OLD")}));
        box.writeSettings("[Pyrovane]\nSleep=0\nDirect=0\n");
        const QByteArray before = box.exported("T");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        Answerer answers;
        answers.expectBox("The rewritable disc you inserted is not empty.\nAll data on the disc will be erased.\n\n"
                          "Click OK, to erase the disc and continue recording.",
                          QMessageBox::Cancel);
        QVERIFY(copyAndWait(w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY(logOf(w).contains("Copy process failed (operation cancelled by user)"));
        QVERIFY(box.exported("T") == before);
    }

    // An image folder without room for the image: the warning names the
    // folder and nothing starts.
    void noRoomForTheImage()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(1 << 20, 'r')}}, "ROOM");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        const fsys::path temp = box.dir / "images";
        box.writeSettings("[Pyrovane]\nDirect=0\nTempPath=" + temp.string() + "\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        QString asked;
        w.GetDriveFreeSpace = [&](const fsys::path& folder) {
            asked = qpath(folder);
            return std::optional<std::int64_t>(fileBytesOf(iso) - 1);
        };
        Answerer answers;
        QString warning;
        answers.expect([](QWidget* m) { return m->objectName() == "NotEnough"; },
                       [&](QWidget* m) {
                           warning = static_cast<QMessageBox*>(m)->text();
                           static_cast<QMessageBox*>(m)->button(QMessageBox::Ok)->click();
                       });
        w.btn_Copy->click();
        QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, 20000));
        QCOMPARE(warning, "There is not enough space on the disc.\n" + qpath(temp));
        QCOMPARE(asked, qpath(temp));
        QVERIFY(w.pnl_Top->isVisible());
        QVERIFY(!w.pnl_Process->isVisible());
        QVERIFY(!w.bool_JobRunning);
        QVERIFY(QDir(qpath(temp)).isEmpty());
        QVERIFY(box.show("T").contains("\nstatus blank\n"));

        // Exactly the image's size is room enough.
        w.GetDriveFreeSpace = [&](const fsys::path&) { return std::optional<std::int64_t>(fileBytesOf(iso)); };
        auto process = w.sdk_Burner->OnProcess;
        bool started = false;
        w.sdk_Burner->OnProcess = [&, process](engine::TBurnEngine* s, float p, float b, float c, double x, double t) {
            process(s, p, b, c, x, t);
            if (!started && w.ImageStage) {
                started = true;
                w.btn_Cancel->click();
            }
        };
        Answerer again;
        QVERIFY(copyAndWait(w, again));
        QVERIFY(started);
    }

    // Closing while a copy runs is refused and the copy goes on, also after
    // Cancel; once the job has ended the window closes.
    void closeIsRefusedWhileAJobRuns_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("copy goes on") << false;
        QTest::newRow("after Cancel") << true;
    }

    void closeIsRefusedWhileAJobRuns()
    {
        QFETCH(bool, cancel);
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(4 << 20, 'x')}}, "CLOSE");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        box.writeSettings("[Pyrovane]\nSleep=0\nEject=0\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        int refused = 0;
        bool tried = false;
        auto process = w.sdk_Burner->OnProcess;
        w.sdk_Burner->OnProcess = [&, process](engine::TBurnEngine* s, float p, float b, float c, double x, double t) {
            process(s, p, b, c, x, t);
            if (tried)
                return;
            tried = true;
            if (cancel)
                w.btn_Cancel->click();
            refused += w.close() ? 0 : 1;
        };
        Answerer answers;
        QVERIFY(copyAndWait(w, answers));
        QCOMPARE(refused, 1);
        const QString log = logOf(w);
        if (cancel) {
            QVERIFY(log.contains("Cancelling"));
            QCOMPARE(w.pnl_Action->text(), QString("Process failed"));
            QVERIFY(!log.contains("Copy process completed successfully"));
        } else {
            QVERIFY2(log.contains("Copy process completed successfully"), qPrintable(log));
            QVERIFY(box.exported("T") == box.exported("S"));
        }
        QVERIFY(w.close());
    }

    // The erase of the source from the toolbar; its end is the erase's own
    // event, so the next copy's end is not taken for it.
    void eraseThenCopy()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(1 << 20, 'e')}}, "ERASE");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-RW", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        box.writeSettings("[Pyrovane]\nSleep=0\nEject=0\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        Answerer answers;
        QString question;
        answers.expect([](QWidget* m) { return m->objectName() == "EraseQuestion"; },
                       [&](QWidget* m) {
                           question = static_cast<QMessageBox*>(m)->text();
                           static_cast<QMessageBox*>(m)->button(QMessageBox::Ok)->click();
                       });
        answers.expectBox("Disc erased successfully.", QMessageBox::Ok);
        w.btn_EraseClick();
        QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, 20000));
        QVERIFY(question.startsWith("The disc in the drive \"S:\" will be erased.\n"));
        QVERIFY(!w.Erasing);
        QVERIFY(box.show("S").contains("\nstatus blank\n"));

        QVERIFY(box.vrec({"eject", box.recorder("S")}));
        QVERIFY(box.insert("S", {"DVD-ROM", "--from", iso}));
        w.cb_DriveChange();
        Answerer copy;
        QVERIFY(copyAndWait(w, copy));
        QVERIFY2(logOf(w).contains("Copy process completed successfully"), qPrintable(logOf(w)));
        QVERIFY(box.exported("T") == pyrovane::test::fileBytes(iso));
    }

    // The options dialog: its enable rules, Default, the keys OK writes,
    // a folder that does not exist kept for the run only, and an emptied
    // number of copies refused with nothing saved. A new window starts with
    // one copy again.
    void optionsDialog()
    {
        CopySandbox box;
        QVERIFY(box.create("S"));
        box.writeSettings("[Pyrovane]\nSleep=0\nTheme=Light\nRead=2\nRetry=0\nHardwareRetry=3\n");
        const fsys::path folder = box.dir / "images";
        fsys::create_directories(folder);
        {
            Tfrm_Main w;
            QVERIFY(pyrovane::test::startWindow(w));
            Answerer answers;
            QString refused;
            answers.expect([](QWidget* m) { return m->objectName() == "frm_Options"; },
                           [&](QWidget* m) {
                               auto* d = static_cast<pyrovane::twinnel::Tfrm_Options*>(m);
                               QCOMPARE(d->pc_Main->tabText(0), QString("Burn"));
                               QCOMPARE(d->pc_Main->tabText(1), QString("Read"));
                               QCOMPARE(d->cb_Read->currentIndex(), 2);
                               QVERIFY(!d->chk_Retry->isChecked());
                               QVERIFY(!d->cb_Hardware->isEnabled() && !d->lbl_Software->isEnabled());
                               QCOMPARE(d->cb_Hardware->currentText(), QString("4"));
                               d->chk_Direct->click();
                               QVERIFY(!d->cb_Read->isEnabled());
                               d->btn_Default->click();
                               QVERIFY(d->cb_Read->isEnabled() && d->chk_Direct->isChecked());
                               QCOMPARE(d->cb_Read->currentText(), QString("RAW Mode"));
                               QVERIFY(d->chk_Retry->isChecked() && d->cb_Hardware->isEnabled());
                               QCOMPARE(d->cb_Software->currentText(), QString("2"));
                               d->chk_Retry->click();
                               QVERIFY(!d->cb_Software->isEnabled() && !d->lbl_Hardware->isEnabled());
                               d->chk_OPC->setChecked(false);
                               d->dlg_Browse = [&] { return qpath(folder) + "/"; };
                               d->Button1->click();
                               QCOMPARE(d->txt_Temp->text(), qpath(folder));
                               // An emptied number of copies is refused.
                               Answerer error;
                               error.expect([](QWidget* b) { return b->objectName() == "OptionsError"; },
                                            [&](QWidget* b) {
                                                refused = static_cast<QMessageBox*>(b)->text();
                                                static_cast<QMessageBox*>(b)->button(QMessageBox::Ok)->click();
                                            });
                               d->txt_Copies->clear();
                               d->btn_OK->click();
                               QVERIFY(error.allAnswered());
                               QVERIFY(d->isVisible());
                               d->txt_Copies->setText("2");
                               d->btn_OK->click();
                           });
            w.btn_OptionsClick();
            QVERIFY(answers.allAnswered());
            QCOMPARE(refused, QString("'' is not a valid integer value"));
            QCOMPARE(w.int_Copies, 2);
            QVERIFY(!w.OPC && !w.Read.Retry && w.Direct);
            QCOMPARE(w.TempFolder, qpath(folder));
            const std::string ini = box.settings();
            for (const char* key : {"OPC=0", "Direct=1", "Read=1", "Retry=0", "HardwareRetry=1", "SoftwareRetry=1",
                                    "Eject=1", "BurnProof=1", "Blank=0"})
                QVERIFY2(ini.find(std::string("\n") + key + "\n") != std::string::npos, key);
            QVERIFY(ini.find("TempPath=" + folder.string() + "\n") != std::string::npos);
            QVERIFY(ini.find("Copies") == std::string::npos);
            QVERIFY(ini.find("Theme=Light") != std::string::npos);

            // A folder that does not exist stays for this run but is not stored.
            Answerer missing;
            missing.expect([](QWidget* m) { return m->objectName() == "frm_Options"; },
                           [&](QWidget* m) {
                               auto* d = static_cast<pyrovane::twinnel::Tfrm_Options*>(m);
                               d->dlg_Browse = [&] { return qpath(box.dir / "gone"); };
                               d->Button1->click();
                               d->btn_OK->click();
                           });
            w.btn_OptionsClick();
            QCOMPARE(w.TempFolder, qpath(box.dir / "gone"));
            QVERIFY(box.settings().find("TempPath=" + folder.string() + "\n") != std::string::npos);
        }
        Tfrm_Main again;
        QVERIFY(pyrovane::test::startWindow(again));
        QCOMPARE(again.int_Copies, 1);
        QCOMPARE(again.TempFolder, qpath(folder));
    }

    // The start-up: the drive lists, the source panel by medium and the
    // captions of the window without a language file.
    void startupPanelAndCaptions()
    {
        CopySandbox box;
        QVERIFY(box.create("A"));
        QVERIFY(box.create("B") && box.insert("B", {"DVD+R"}));
        QVERIFY(box.create("C") && box.insert("C", {"DVD-ROM", "--from", box.image("c", {{"c.bin", pattern(200 * 1024, 'c')}}, "LABELC")}));
        QVERIFY(!box.audioCd("D").isEmpty());
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(w.windowTitle(), QString("Twinnel - Pyrovane Premium"));
        QCOMPARE(w.cb_Destination->count(), w.cb_Drive->count());
        for (int i = 0; i < w.cb_Drive->count(); ++i)
            QCOMPARE(w.cb_Destination->itemText(i), w.cb_Drive->itemText(i));
        QCOMPARE(w.cb_Drive->currentIndex(), 0);
        QCOMPARE(w.cb_Destination->currentIndex(), 1);
        QCOMPARE(w.lbl_Media_Backup->text(), QString("No disc"));
        QCOMPARE(w.lbl_DiscStatus_Backup->text(), QString("..."));

        w.cb_Drive->setCurrentIndex(1);
        w.cb_DriveChange();
        QCOMPARE(w.lbl_Media_Backup->text(), QString("DVD+R"));
        QCOMPARE(w.lbl_DiscStatus_Backup->text(), QString("Empty disc"));
        QCOMPARE(w.lbl_Label_Backup->text(), QString("..."));
        QCOMPARE(w.lbl_Content_Backup->text(), QString("..."));

        w.cb_Drive->setCurrentIndex(2);
        w.btn_RefreshClick();
        QCOMPARE(w.lbl_Media_Backup->text(), QString("DVD-ROM"));
        QCOMPARE(w.lbl_DiscStatus_Backup->text(), QString("Complete disc"));
        QCOMPARE(w.lbl_Label_Backup->text(), QString("LABELC"));
        QVERIFY(w.lbl_Content_Backup->text().endsWith(" KB"));

        // An audio CD: its kind of content is its status.
        w.cb_Drive->setCurrentIndex(3);
        w.cb_DriveChange();
        QCOMPARE(w.lbl_Media_Backup->text(), QString("CD-R"));
        QCOMPARE(w.lbl_DiscStatus_Backup->text(), QString("Sonarel"));
        QCOMPARE(w.lbl_Content_Backup->text(), QString("1 MB"));

        // Eject re-reads the disc, which is then out of the drive.
        w.cb_Drive->setCurrentIndex(2);
        w.btn_EjectClick();
        QCOMPARE(w.lbl_Media_Backup->text(), QString("No disc"));
        QVERIFY(box.show("C").startsWith("tray open"));

        QCOMPARE(w.btn_Copy->text(), QString("Copy"));
        QCOMPARE(w.btn_Copy->toolTip(), QString("Twinnel (Ctrl+B)"));
        QCOMPARE(w.btn_Info->toolTip(), QString("Disc information (F5)"));
        QCOMPARE(w.btn_Erase->toolTip(), QString("Erase disc (Ctrl+Del)"));
        QCOMPARE(w.lbl_Destination->text(), QString("Destination drive:"));
        QCOMPARE(w.lbl_MediaType->text(), QString("Disc type:"));
        QCOMPARE(w.lbl_DiscContent->text(), QString("Data size:"));
        QCOMPARE(w.Copy1->text(), QString("Copy"));
        QCOMPARE(w.Copy1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        QCOMPARE(w.Information1->text(), QString("Disc information"));
        QCOMPARE(w.Eject1->text(), QString("Eject disc"));
        QCOMPARE(w.Erase1->text(), QString("Erase disc"));
        QCOMPARE(w.str_Closing, QString("Closing track"));
        QVERIFY(w.pnl_Top->isVisible() && w.pnl_Toolbar->isVisible() && !w.pnl_Process->isVisible());
        w.EnableProgress(true);
        QVERIFY(!w.File1->isEnabled() && !w.Copy1->isEnabled() && !w.pnl_Toolbar->isVisible());
        w.EnableProgress(false);
        QVERIFY(w.Recorder1->isEnabled() && w.Erase1->isEnabled());
        QVERIFY(w.close());
        // No key of the window is written.
        QCOMPARE(box.settings(), std::string());
    }

private:
    static std::int64_t fileBytesOf(const QString& path) { return QFileInfo(path).size(); }
};

QTEST_MAIN(TwinnelWindowTest)
#include "twinnel_window_test.moc"
