// The image-burning tool's window in process, on virtual recorders in a
// temporary APPDATA: its boxes and prompts answered through their buttons,
// the medium judged with pyrovane-vrec.

#include "engine/burn_engine.h"
#include "imagecopy/common/frm_prepare.h"
#include "imagecopy/scorvale/image_road.h"
#include "imagecopy/scorvale/scorvale_main.h"
#include "shell/frm_insert.h"
#include "shell/frm_options.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>
#include <QMimeData>
#include <QUrl>
#include <QDropEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <stdexcept>

#include <sys/stat.h>

using pyrovane::scorvale::ImageRoad;
using pyrovane::scorvale::ImageTrack;
using pyrovane::scorvale::Tfrm_Main;
using pyrovane::test::Answerer;
namespace fsys = std::filesystem;

namespace {

// Drives the real main window through whole jobs and judges them by the log text and by what the
// virtual recorder holds afterwards. A test puts a medium into recorder E, builds the window, lets
// open() wait for its start-up, queues answers for the boxes to come, and starts the burn through
// waitForJob(), which returns the log. The order matters: settings and medium must be in place
// before the window reads them, and an answer must be queued before the click that brings up its
// box. The tests share the directory and the environment variables set in init(), and they need
// xorriso and pyrovane-vrec.
QString qpath(const fsys::path& p)
{
    return QString::fromStdString(p.string());
}

// Output and errors come back as one text, which the callers print when something fails. A program
// still running after 60 seconds is killed when the QProcess goes out of scope.
QString run(const QString& program, const QStringList& args, int* exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool finished = p.waitForFinished(60000);
    // The exit code is -1 when the program did not start, ran too long or crashed, so callers need
    // to test for 0 alone.
    if (exitCode)
        *exitCode = finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// Serves as the matcher for the answerer. A handler that runs after it may use static_cast, as the
// type is already settled.
bool isInsertPrompt(QWidget* m)
{
    return qobject_cast<pyrovane::shell::Tfrm_Insert*>(m) != nullptr;
}

} // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each one. A slot
// ending in _data supplies rows for the slot of the same name, and init() and cleanup() then run
// around each row, so rows share no files either.
class ScorvaleWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<pyrovane::test::TempDir> dir;
    // Both lie below dir and hold good from init() to cleanup().
    fsys::path appData, recorders;

    fsys::path at(const std::string& name) const { return *dir / name; }
    // The output is handed over even when the command fails, and a failure is also written to the
    // test log with its arguments. Many callers look at the text alone, so that warning is what
    // explains an odd comparison later.
    bool vrec(const QStringList& args, QString* out = nullptr)
    {
        int code = -1;
        const QString text = run(QStringLiteral(PYROVANE_PROGRAM_DIR "/pyrovane-vrec"), args, &code);
        if (out)
            *out = text;
        if (code != 0)
            qWarning().noquote() << "pyrovane-vrec" << args.join(' ') << text;
        return code == 0;
    }
    // The directory name E is also the drive name the tests pass on the window's command line.
    QString recorder() const { return qpath(recorders / "E"); }
    // A fresh recorder E holding a medium of `type` (with further insert
    // arguments such as --from IMAGE).
    bool medium(const QString& type, const QStringList& extra = {})
    {
        // The old recorder goes first, so a test can call this more than once and start from a new
        // disc each time, as the erase test does.
        fsys::remove_all(recorders / "E");
        return vrec({"create", qpath(recorders), "E"}) && vrec(QStringList{"insert", recorder(), type} + extra);
    }
    // The text serves as a fingerprint of the disc: a test keeps it before a job and compares it
    // afterwards to show that nothing was written.
    QString show()
    {
        QString out;
        vrec({"show", recorder()}, &out);
        return out;
    }
    // The medium as an image; an audio disc with its sheet (--cue).
    QByteArray exported(const QStringList& extra = {})
    {
        const QString out = qpath(at("export.bin"));
        // An export left by an earlier call must not pass for the result of this one.
        QFile::remove(out);
        // A failed export gives an empty array, which cannot equal the content of a burnt image.
        if (!vrec(QStringList{"export", recorder(), out} + extra))
            return {};
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QByteArray bytesOf(const fsys::path& p)
    {
        QFile f(qpath(p));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    void settings(const std::string& keys)
    {
        // The file is written whole, so a later call replaces the keys of init() and must come
        // before the window is built. Eject is on when the key is missing, and the tests look at
        // the disc after the burn, so it is turned off here. The keys passed in need their own
        // line ends.
        pyrovane::test::writeFile(appData / "Pyrovane/Pyrovane/pyrovane.ini", "[Pyrovane]\nEject=0\nSleep=0\n" + keys);
    }
    // A small ISO of xorriso.
    fsys::path isoImage(const std::string& name = "disc.iso")
    {
        // The tree lies in src, and whatever a test has put there beforehand goes into the image
        // as well. The verification test uses this to make its image larger.
        pyrovane::test::writeFile(at("src/a.dat"), std::string(400000, 'a'));
        pyrovane::test::writeFile(at("src/b/b.txt"), "b\n");
        int code = -1;
        const QString out = run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", qpath(at(name)),
                                            qpath(at("src"))},
                                &code);
        // A failure is logged and the path returned all the same, so the test goes on and fails at
        // its first look at the image.
        if (code != 0)
            qWarning().noquote() << out;
        return at(name);
    }
    // The window as the program starts it, with the command line, after
    // its start-up has read the recorder.
    void open(Tfrm_Main& w, const QStringList& args = {})
    {
        // The three calls keep the order of a program start: the form is set up, the arguments are
        // applied to it, then it is shown.
        w.FormCreate();
        w.ReadCommandLine(args);
        w.show();
        // Start-up runs on timers, so the drive list fills some time after show(). Both conditions
        // are needed: a listed drive alone does not mean that the start-up work is over.
        QTRY_VERIFY_WITH_TIMEOUT(w.cb_Drive->count() > 0 && !w.tmr_Start->isActive(), 30000);
        QTest::qWait(150); // the size is measured 100 ms after the choice
    }
    QString waitForJob(Tfrm_Main& w, const std::function<void()>& start)
    {
        // The spy is connected before the job is started, so the signal cannot be missed.
        QSignalSpy done(&w.road(), &ImageRoad::jobFinished);
        // The start is put into the event loop and so runs inside wait(). Called directly, a job
        // that ended within the click would send its signal before wait() began, and wait() would
        // then sit out its full time.
        QTimer::singleShot(0, &w, start);
        // The text returned on a timeout holds none of the phrases the tests look for in a log, so
        // their checks fail and print it.
        if (!done.wait(90000))
            return QStringLiteral("<the job did not finish>");
        return w.mem_MainLog->toPlainText();
    }

private slots:
    // The environment belongs to the whole process, so it is set anew for each test, before a
    // window can read it. The recorder directory starts empty, and a test gets its drive by
    // calling medium().
    void init()
    {
        dir = std::make_unique<pyrovane::test::TempDir>("pyrovane-scorvale");
        appData = *dir / "appdata";
        recorders = *dir / "rec";
        fsys::create_directories(recorders);
        qputenv("APPDATA", appData.string().c_str());
        qputenv("PYROVANE_VIRTUAL_RECORDERS", recorders.string().c_str());
        settings("Verify=0\n");
    }
    // The windows are local to their tests and are gone by now, so none still uses the directory.
    void cleanup() { dir.reset(); }

    // The disc size follows the medium read at start-up.
    void discSizeGuess_data()
    {
        // The index is the position in the disc size list, here 0 to 4 of its seven entries.
        // Adding or moving an entry there shifts these numbers and the checks on the list's length
        // and last entry.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("index");
        QTest::newRow("CD-R") << "CD-R" << 0;
        QTest::newRow("DVD+R") << "DVD+R" << 1;
        QTest::newRow("DVD+R DL") << "DVD+R-DL" << 2;
        QTest::newRow("BD-R") << "BD-R" << 3;
        QTest::newRow("BD-R DL") << "BD-R-DL" << 4;
    }
    void discSizeGuess()
    {
        QFETCH(QString, type);
        QFETCH(int, index);
        QVERIFY(medium(type));
        Tfrm_Main w;
        open(w);
        QCOMPARE(w.cb_Disc->currentIndex(), index);
        QCOMPARE(w.cb_Disc->count(), 7);
        QCOMPARE(w.cb_Disc->itemText(6), QString("Blu-ray XL 128GB"));
        w.close();
    }

    // Choosing: a path that is not there changes nothing shown but the
    // measured size; a sheet locks the disc size at CD; of a drop only the
    // first file counts. The captions, and the window keys on closing.
    void choosingAnImageAndTheWindow()
    {
        const fsys::path iso = isoImage();
        // 75 sectors are one second of CD audio, 176400 bytes.
        pyrovane::test::writeFile(at("audio.bin"), std::string(2352 * 75, '\x22'));
        pyrovane::test::writeFile(at("audio.cue"), "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        // A DVD is inserted on purpose: the list then stands at 1, and the later change to 0 can
        // come from the sheet alone.
        QVERIFY(medium("DVD+R"));
        Tfrm_Main w;
        open(w, {qpath(iso), "E"});
        QCOMPARE(w.txt_Image->text(), qpath(iso));
        QCOMPARE(w.ImageFileSize, qint64(fsys::file_size(iso)));
        QCOMPARE(w.cb_Disc->currentIndex(), 1);
        QVERIFY2(w.lbl_Total->text().startsWith("Total size: "), qPrintable(w.lbl_Total->text()));

        w.ChooseImage(qpath(at("nothing.iso")));
        QCOMPARE(w.txt_Image->text(), qpath(iso));
        // The path stays at the old image while its size goes to 0, so the two fields do not
        // describe the same file at this point.
        QCOMPARE(w.ImageFileSize, 0);

        w.ChooseImage(qpath(at("audio.cue")));
        // The size is measured shortly after the choice, so it is polled here. The disc size
        // checked next follows the choice itself.
        QTRY_COMPARE(w.ImageFileSize, 2352 * 75);
        QCOMPARE(w.cb_Disc->currentIndex(), 0);
        QVERIFY(!w.cb_Disc->isEnabled());

        // A real drop of two files on the project view.
        QMimeData mime;
        // The ISO comes first and the sheet second. Had the sheet been taken, the disc size would
        // still be locked below.
        mime.setUrls({QUrl::fromLocalFile(qpath(iso)), QUrl::fromLocalFile(qpath(at("audio.cue")))});
        const QPointF inside(10, 10);
        // The enter event goes first because a widget has to accept it before a drop may follow.
        // Sending the events directly needs no mouse or desktop, and since sendEvent() takes no
        // ownership, they can live on the stack.
        QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.pnl_Project, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(inside, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.pnl_Project, &drop);
        QCOMPARE(w.txt_Image->text(), qpath(iso));
        // Choosing an ISO lifts the lock that the sheet put on the disc size.
        QVERIFY(w.cb_Disc->isEnabled());
        QTRY_COMPARE(w.ImageFileSize, qint64(fsys::file_size(iso)));

        QCOMPARE(w.windowTitle(), QString("Scorvale - Pyrovane Premium"));
        QCOMPARE(w.Compilation1->title(), QString("File"));
        QCOMPARE(w.Recorder1->title(), QString("Recorder"));
        QCOMPARE(w.btn_Erase->toolTip(), QString("Erase disc (Ctrl+Del)"));
        QCOMPARE(w.btn_Info->toolTip(), QString("Disc information (F5)"));
        QCOMPARE(w.lbl_Path->text(), QString("Disc image path:"));
        QCOMPARE(w.Blankara1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QCOMPARE(w.EjectDisc1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));

        // Recorder > Eject opens the tray.
        w.EjectDisc1->trigger();
        // Every retry runs pyrovane-vrec again, so the check sees the state of the recorder and
        // not that of the window.
        QTRY_VERIFY(show().startsWith("tray open"));

        w.resize(700, 500);
        // The ini file is read after closing, because that is when the window's size is stored.
        // The width is checked by value, the height just by its key.
        QVERIFY(w.close());
        const QString ini = QString::fromStdString(pyrovane::test::readFile(appData / "Pyrovane/Pyrovane/pyrovane.ini"));
        for (const char* key : {"[Image]", "Height=", "Width=700", "Maximized=0", "Device=0", "DiscColor=$00aba601"})
            QVERIFY2(ini.contains(key, Qt::CaseInsensitive), qPrintable(key + ("\n" + ini)));
        // The window has no list columns to keep.
        QVERIFY2(!ini.contains("Column1"), qPrintable(ini));
    }

    // Sheets that cannot be burnt as they stand: the warning names why, the
    // path stays shown, and Burn writes nothing. A file outside the sheet's
    // folder is read only after Yes.
    void badSheets_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("warning"); // empty: the choice is accepted
        QTest::addColumn<int>("outsideAnswer"); // 0: not asked
        QTest::addColumn<bool>("burnt");
        const QString track = "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        QTest::newRow("missing FILE") << "FILE \"gone.bin\" BINARY\n" + track << "gone.bin" << 0 << false;
        QTest::newRow("a FIFO") << "FILE \"pipe.bin\" BINARY\n" + track << "pipe.bin" << 0 << false;
        // This row writes its own track lines because the fault lies in them: frames run from 0 to
        // 74.
        QTest::newRow("INDEX 00:00:75") << "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:75\n"
                                        << "line 3" << 0 << false;
        // The two outside rows differ only in the answer: No must leave the disc blank, Yes must
        // burn the same audio.
        QTest::newRow("outside, No") << "FILE \"../outside.bin\" BINARY\n" + track << "" << int(QMessageBox::No)
                                     << false;
        QTest::newRow("outside, Yes") << "FILE \"../outside.bin\" BINARY\n" + track << "" << int(QMessageBox::Yes)
                                      << true;
    }
    void badSheets()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, warning);
        QFETCH(int, outsideAnswer);
        QFETCH(bool, burnt);
        // 100 sectors, 235200 bytes, used for the file inside the folder and for the one outside.
        const std::string audio(2352 * 100, '\x11');
        pyrovane::test::writeFile(at("sheets/audio.bin"), audio);
        pyrovane::test::writeFile(at("outside.bin"), audio);
        QCOMPARE(::mkfifo(at("sheets/pipe.bin").c_str(), 0600), 0);
        pyrovane::test::writeFile(at("sheets/disc.cue"), sheet.toStdString());
        const QString path = qpath(at("sheets/disc.cue"));
        QVERIFY(medium("CD-R"));
        // Taken before the window opens, so a row that must not burn can show that the disc is
        // still the same.
        const QString blank = show();

        Tfrm_Main w;
        open(w);
        Answerer answers;
        QString warned;
        if (!warning.isEmpty())
            answers.expect(
                [](QWidget* m) { return qobject_cast<QMessageBox*>(m) != nullptr; },
                [&](QWidget* m) {
                    auto* box = static_cast<QMessageBox*>(m);
                    // The text is copied before the click, since the box may be gone once it has
                    // been answered.
                    warned = box->text();
                    box->button(QMessageBox::Ok)->click();
                });
        w.ChooseImage(path);
        if (!warning.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 10000);
            // The first sentence is the same for every refusal, even for a bad INDEX where no file
            // is missing. The real reason comes after it, and that is what the row's warning is
            // compared with.
            QVERIFY2(warned.startsWith("Unable to add CUE image. The BIN file is missing."), qPrintable(warned));
            QVERIFY2(warned.contains(warning), qPrintable(warned));
        }
        QCOMPARE(w.txt_Image->text(), path);
        // The question belongs to Burn, not to the choice, so its answer is queued after
        // ChooseImage(). It quotes the path as joined from the folder and the sheet's text, with
        // the two dots still in it.
        if (outsideAnswer != 0)
            answers.expectBox("The CUE sheet names a file outside its folder:\n" + qpath(at("sheets/../outside.bin")),
                              QMessageBox::StandardButton(outsideAnswer));
        // Burn is pressed for refused sheets too. They have to fail while preparing, and that
        // failure also ends with jobFinished.
        const QString log = waitForJob(w, [&w] { w.btn_BurnClick(); });
        QVERIFY2(answers.allAnswered(), qPrintable(log));
        // A box that nobody expected counts as a failure, so a second warning or question cannot
        // slip by unseen.
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));
        if (burnt) {
            QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
            // With the sheet exported as well, the audio comes out as raw sectors that must match
            // the BIN byte for byte.
            QCOMPARE(exported({"--cue"}), QByteArray::fromStdString(audio));
        } else {
            // The failure must come before the burn starts, and the unchanged recorder text
            // confirms that the disc was not touched.
            QVERIFY2(log.contains("Prepare process failed ("), qPrintable(log));
            QVERIFY(!log.contains("Burn process started"));
            QCOMPARE(show(), blank);
        }
        w.close();
    }

    // An 820 MiB image and a CD-R: the prompt names the fixed 802 MB a CD
    // takes and the 820 MB the image needs; Cancel ends the checks there.
    void spacePromptOnACdr()
    {
        QFile sparse(qpath(at("big.iso")));
        // Resizing gives the file its length without writing 820 MiB of data. The length is enough
        // here, because the checks stop before the image is read for burning.
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(820LL * 1048576));
        sparse.close();
        QVERIFY(medium("CD-R"));
        const QString blank = show();
        Tfrm_Main w;
        open(w, {qpath(at("big.iso")), "E"});
        QCOMPARE(w.ImageFileSize, 820LL * 1048576);
        Answerer answers;
        QString message, media;
        answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* insert = static_cast<pyrovane::shell::Tfrm_Insert*>(m);
            message = insert->lbl_Message->text();
            media = insert->lbl_Media->text();
            // The prompt enables its button after a while, and click() on a disabled button does
            // nothing, so the handler waits first.
            QTRY_VERIFY_WITH_TIMEOUT(insert->btn_Cancel->isEnabled(), 10000);
            insert->btn_Cancel->click();
        });
        // Called directly and not through waitForJob(), because the cancelled checks lead to no
        // job whose end could be awaited. The answered prompt is the signal instead.
        w.btn_BurnClick();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 20000);
        QCOMPARE(message, QString("There is not enough space on the disc.\n802 MB is available, 820 MB is required."));
        QVERIFY2(media.startsWith("Please insert another disc and click OK to continue.\n\n"
                                  "Disc required for the compilation: empty DVD±R/RW"),
                 qPrintable(media));
        QVERIFY(w.pnl_Project->isVisible());
        // The prompt opened the tray; the medium is as it was.
        QCOMPARE(show().remove("tray open: medium out of the drive\n"), blank);
        w.close();
    }

    // A used CD-RW: the erase question, OK erases it and the image is
    // written; Cancel leaves the disc and the project view as they were.
    void eraseQuestionOnAUsedCdrw()
    {
        const fsys::path iso = isoImage();
        pyrovane::test::writeFile(at("old/old.txt"), "old\n");
        int made = -1;
        run("xorriso", {"-as", "mkisofs", "-quiet", "-o", qpath(at("old.iso")), qpath(at("old"))}, &made);
        QCOMPARE(made, 0);
        for (const auto answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
            // Each pass gets a new recorder with the old image on its disc, so the second does not
            // depend on what the first left behind.
            QVERIFY(medium("CD-RW", {"--from", qpath(at("old.iso"))}));
            const QString used = show();
            Tfrm_Main w;
            open(w, {qpath(iso), "E"});
            Answerer answers;
            answers.expectBox("The rewritable disc you inserted is not empty.\nAll data on the disc will be erased.\n\n"
                              "Click OK, to erase the disc and continue recording.",
                              answer);
            if (answer == QMessageBox::Cancel) {
                w.btn_BurnClick();
                QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 20000);
                // Gives a burn or an erase that wrongly went on after Cancel some time to show up
                // before the disc is compared.
                QTest::qWait(200);
                QVERIFY(w.pnl_Project->isVisible());
                QCOMPARE(show(), used);
            } else {
                const QString log = waitForJob(w, [&w] { w.btn_BurnClick(); });
                QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
                // The whole disc is compared with the image, so remains of the old content would
                // be noticed.
                QVERIFY(exported() == bytesOf(iso));
            }
            QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));
            w.close();
        }
    }

    // Two copies: the second disc's checks find the written one, the prompt
    // waits for a blank disc, and the log numbers both discs under one
    // header.
    void twoCopiesWithTheInsertPrompt()
    {
        const fsys::path iso = isoImage();
        QVERIFY(medium("CD-R"));
        Tfrm_Main w;
        open(w, {qpath(iso), "E"});
        // Set on the window after open(), because the number of copies is not kept in the settings
        // and is 1 after reading them.
        w.int_Copies = 2;
        QByteArray first;
        QString promptText;
        Answerer answers;
        answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* insert = static_cast<pyrovane::shell::Tfrm_Insert*>(m);
            promptText = insert->lbl_Message->text();
            QTRY_VERIFY_WITH_TIMEOUT(insert->btn_Cancel->isEnabled(), 10000);
            // The first disc has to be read now, because the next line replaces it. The insert
            // command is used directly, since medium() would delete the recorder while the window
            // is using it.
            first = exported();
            QVERIFY(vrec({"insert", recorder(), "CD-R"}));
            insert->btn_OK->click();
        });
        const QString log = waitForJob(w, [&w] { w.btn_BurnClick(); });
        QVERIFY2(answers.allAnswered(), qPrintable(log));
        QCOMPARE(promptText, QString("The disc is not empty."));
        QCOMPARE(log.count("Burn process completed successfully"), 2);
        // The image path stands in the header of the log, so finding it once shows that the second
        // disc did not begin a new one.
        QCOMPARE(log.count(qpath(iso)), 1);
        QVERIFY2(log.contains("\n\nDisc #2 of 2"), qPrintable(log));
        QVERIFY(first == bytesOf(iso));
        QVERIFY(exported() == bytesOf(iso));
        w.close();
    }

    // Cancel during the burn of the first of three copies: the copy fails,
    // no further copy starts.
    void cancelDuringABurn()
    {
        QFile big(qpath(at("big.iso")));
        // 8 MiB give the burn enough to do for progress events to arrive while it runs.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.write(QByteArray(8 << 20, 'c')) == (8 << 20));
        big.close();
        QVERIFY(medium("DVD+R"));
        Tfrm_Main w;
        open(w, {qpath(at("big.iso")), "E"});
        w.int_Copies = 3;
        Answerer answers;
        answers.expectBox("Are you sure you want to cancel?", QMessageBox::Yes);
        // From inside the first progress event: the engine's thread waits
        // for the handler, so the burn still runs.
        auto progress = w.sdk_Burner->OnProcess;
        bool pressed = false;
        // The window's own handler is copied before it is replaced and is called first on each
        // event, so the window goes on showing its progress as usual.
        w.sdk_Burner->OnProcess = [&, progress](pyrovane::engine::TBurnEngine* s, float p, float b, float c, double bw,
                                                double is) {
            progress(s, p, b, c, bw, is);
            // Cancel asks a question, and more events can arrive while it is open. Without the
            // flag each would press the button again and ask again. The second condition lets
            // events pass that come before the burn itself.
            if (!pressed && w.bool_Burning) {
                pressed = true;
                w.btn_Cancel->click();
            }
        };
        const QString log = waitForJob(w, [&w] { w.btn_BurnClick(); });
        QVERIFY2(pressed && answers.allAnswered(), qPrintable(log));
        // The cancelled copy is logged as failed, and neither a second disc nor a total time may
        // follow, which shows that the whole series ended.
        QVERIFY2(log.contains("Burn process failed ("), qPrintable(log));
        QVERIFY(!log.contains("Burn process completed successfully"));
        QVERIFY(!log.contains("Disc #2 of 3"));
        QVERIFY(!log.contains("Total time:"));
        QVERIFY(!w.bool_Burning);
        w.close();
    }

    // Closing while the disc is read back stops the reading as Cancel does;
    // the window stays until the copy has ended, then closes.
    void closingDuringVerification()
    {
        settings("Verify=1\n");
        // Written into src before isoImage() packs it, so the image gets 6 MiB more and the
        // read-back lasts long enough to be interrupted.
        pyrovane::test::writeFile(at("src/big.bin"), std::string(6 << 20, 'v'));
        const fsys::path iso = isoImage();
        QVERIFY(medium("DVD+R"));
        Tfrm_Main w;
        open(w, {qpath(iso), "E"});
        bool closedDuringReadBack = false;
        bool closedBeforeTheEnd = false;
        QTimer poll;
        // An interval of 0 fires whenever the event loop is idle, so the short moments looked for
        // below are not stepped over.
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // close() has to be refused at two moments: during the read-back, where it also asks
            // for the stop, and while tmr_WriteDone is running outside it. Each flag is set before
            // close() is called, so the attempt is made once even if the timer fires again inside.
            if (w.bool_Verifying && !closedDuringReadBack) {
                closedDuringReadBack = true;
                QVERIFY(!w.close());
            } else if (!w.bool_Verifying && w.road().tmr_WriteDone->isActive() && !closedBeforeTheEnd) {
                closedBeforeTheEnd = true;
                QVERIFY(!w.close());
            }
        });
        poll.start();
        const QString log = waitForJob(w, [&w] { w.btn_BurnClick(); });
        poll.stop();
        QVERIFY2(closedDuringReadBack && closedBeforeTheEnd, qPrintable(log));
        QVERIFY(w.isVisible());
        QVERIFY2(log.contains("Verify process started"), qPrintable(log));
        QVERIFY2(log.contains("] Operation cancelled by user\n"), qPrintable(log));
        QVERIFY(!log.contains("Verify process completed successfully"));
        // With the job over, the same call is accepted.
        QVERIFY(w.close());
    }

    // The read-back of 250 files: the disc bar counts files up to 100 and
    // then stays full while the count goes on.
    void readBackCountsEveryFile()
    {
        settings("Verify=1\n");
        // 250 files are well over the bar's 100 steps, so both the counting and the standstill at
        // the end occur.
        for (int i = 0; i < 250; ++i)
            pyrovane::test::writeFile(at("many/f" + std::to_string(i) + ".txt"), std::to_string(i));
        int made = -1;
        run("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", qpath(at("many.iso")), qpath(at("many"))}, &made);
        QCOMPARE(made, 0);
        QVERIFY(medium("CD-R"));
        Tfrm_Main w;
        open(w, {qpath(at("many.iso")), "E"});
        int highest = 0;
        int maximum = 0;
        QStringList counts;
        // The bar's values are recorded just during the read-back, so those it takes at other
        // times do not count.
        connect(w.prg_Disc, &QProgressBar::valueChanged, this, [&](int v) {
            if (w.bool_Verifying) {
                highest = std::max(highest, v);
                maximum = w.prg_Disc->maximum();
            }
        });
        // A label has no signal for a changed text, so it is polled, and a text is kept when it
        // differs from the last one.
        QTimer poll;
        poll.setInterval(0);
        connect(&poll, &QTimer::timeout, this, [&] {
            if (w.bool_Verifying && (counts.isEmpty() || counts.last() != w.lbl_Written->text()))
                counts << w.lbl_Written->text();
        });
        poll.start();
        const QString log = waitForJob(w, [&w] { w.btn_BurnClick(); });
        poll.stop();
        QVERIFY2(log.contains("Verify process completed successfully (250 files checked)"), qPrintable(log));
        QCOMPARE(maximum, 100);
        QCOMPARE(highest, 100);
        QVERIFY2(!counts.isEmpty() && counts.last().endsWith(" files checked"), qPrintable(counts.join(" | ")));
        // The text begins with the number, so 137 files checked gives 137. The check asks for more
        // than 100 and not for 250, because the poll may miss the last update.
        QVERIFY(counts.last().split(' ').first().toInt() > 100);
        w.close();
    }

    // Raw track lists the engine refuses (tracks over each other, a track
    // past the image's end) end the copy before anything is written.
    void refusedRawTracks_data()
    {
        QTest::addColumn<int>("firstStart");
        QTest::addColumn<int>("secondStart");
        QTest::addColumn<int>("secondSize");
        // The first track is 150 sectors long. In the first row it ends at 150 and the next starts
        // at 100, a gap of -50; in the second it ends at 450 and the next starts at 0. In the
        // third the starts are in order, but 5000 sectors of 2048 bytes are 10240000 bytes, far
        // more than an image with one file of 400000 bytes and a tiny one.
        QTest::newRow("overlapping") << 0 << 100 << 50;
        QTest::newRow("backward") << 300 << 0 << 100;
        QTest::newRow("past the end") << 0 << 200 << 5000;
    }
    void refusedRawTracks()
    {
        QFETCH(int, firstStart);
        QFETCH(int, secondStart);
        QFETCH(int, secondSize);
        const fsys::path iso = isoImage();
        // The copy has the same content, but the extension .img sends it down the raw road, where
        // a track list is needed.
        fsys::copy_file(iso, at("disc.img"));
        QVERIFY(medium("CD-R"));
        const QString blank = show();
        Tfrm_Main w;
        open(w, {qpath(at("disc.img")), "E"});
        // Puts the row's tracks in place of those read from the image. It is set after open() and
        // before the burn, and the values it refers to are declared before the window and so
        // outlive it.
        w.road().readImageTracks = [&](pyrovane::engine::TBurnEngine&) {
            return std::vector<ImageTrack>{{firstStart, 150, pyrovane::engine::rtfMode1},
                                           {secondStart, secondSize, pyrovane::engine::rtfMode1}};
        };
        const QString log = waitForJob(w, [&w] { w.btn_BurnClick(); });
        QVERIFY2(log.contains("Prepare process failed (Unknown format of the disc image"), qPrintable(log));
        QVERIFY(!log.contains("Burn process started"));
        QCOMPARE(show(), blank);
        // The source image must come through a refused job unchanged as well.
        QVERIFY(bytesOf(at("disc.img")) == bytesOf(iso));
        w.close();
    }

    // The prepare window: an exception of the engine becomes one red
    // "Error... " line and the window still closes.
    void prepareWindowLogsAnException()
    {
        QVERIFY(medium("CD-R"));
        Tfrm_Main w;
        open(w);
        // Declared after its parent and so destroyed before it. In the other order the parent
        // would delete a window that lies on the stack.
        pyrovane::imagecopy::Tfrm_Prepare wait(&w);
        wait.prepare = [] { throw std::runtime_error("layout refused"); };
        // A guard against a window that stays open: it ends exec() after 30 seconds, and the check
        // on the elapsed time then tells this from a window that closed by itself.
        QTimer::singleShot(30000, &wait, [&wait] { wait.done(0); });
        QElapsedTimer t;
        t.start();
        wait.exec();
        QVERIFY(t.elapsed() < 30000);
        // The window must stay for at least 100 ms, even though the work fails at once.
        QVERIFY(t.elapsed() >= 100);
        const QString log = w.mem_MainLog->toPlainText();
        QCOMPARE(log.count("Error... layout refused"), 1);
        w.close();
    }

    // The options dialog shows the burn page alone and writes its keys,
    // FinalizeISO for the finalize switch; Default keeps the cache shown.
    void optionsDialog()
    {
        QVERIFY(medium("CD-R"));
        Tfrm_Main w;
        open(w);
        QVERIFY(w.Finalize); // FinalizeISO is on when missing
        Answerer answers;
        QStringList pages;
        answers.expect([](QWidget* m) { return qobject_cast<pyrovane::shell::Tfrm_Options*>(m) != nullptr; },
                       [&](QWidget* m) {
                           auto* d = static_cast<pyrovane::shell::Tfrm_Options*>(m);
                           // Hidden pages are still part of the tab widget and of its count, so
                           // each one is asked whether it is visible.
                           for (int i = 0; i < d->pc_Main->count(); ++i)
                               if (d->pc_Main->isTabVisible(i))
                                   pages << d->pc_Main->tabText(i);
                           // Both fields are moved away from their defaults before Default is
                           // pressed. Finalize has to come back on, while the cache has to stay at
                           // 0.
                           d->Edit1->setText("0");
                           d->chk_Finalize->setChecked(false);
                           d->btn_Default->click();
                           QCOMPARE(d->Edit1->text(), QString("0"));
                           QVERIFY(d->chk_Finalize->isChecked());
                           // Set after Default, which would otherwise be free to undo it before
                           // OK.
                           d->chk_Verify->setChecked(true);
                           d->txt_Copies->setText("2");
                           d->btn_OK->click();
                       });
        w.Options1Click();
        QVERIFY(answers.allAnswered());
        // Options1Click() returns once the dialog is closed, so the results can be checked without
        // waiting.
        QCOMPARE(pages, QStringList{"Burn"});
        QCOMPARE(w.int_Copies, 2);
        QCOMPARE(w.Buffer, 0u);
        // Read while the window is still open: OK itself has to write the keys, not the closing of
        // the window.
        const QString ini = QString::fromStdString(pyrovane::test::readFile(appData / "Pyrovane/Pyrovane/pyrovane.ini"));
        for (const char* key : {"FinalizeISO=1", "Verify=1", "Cache=0", "Eject=", "BurnProof=", "OPC=", "LowSpeed="})
            QVERIFY2(ini.contains(key), qPrintable(key + ("\n" + ini)));
        // The line break ties the first key to the start of a line. None of these belongs to the
        // burn page, so none may be written.
        for (const char* key : {"\nFinalize=", "ISOFileSystem", "UDFVersion", "Dates", "VolumeSet", "BootImage"})
            QVERIFY2(!ini.contains(key), qPrintable(key + ("\n" + ini)));
        w.close();
    }
};

// Supplies main() with an application object for widgets and runs the slots. The .moc file is
// included below because a class with Q_OBJECT that is defined in a .cpp file needs its generated
// code in the same unit.
QTEST_MAIN(ScorvaleWindowTest)
#include "scorvale_window_test.moc"
