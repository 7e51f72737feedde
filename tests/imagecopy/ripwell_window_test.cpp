// The disc-to-image tool's real window in this process on virtual
// recorders: Backup without a path, the read settings handed to the engine,
// no room for the image, Cancel leaving an old image as it was, the
// completion run after the burn-done event and not inside it, the options
// dialog and its cache taken at the next copy, the start-up by command
// line, and the captions.

#include "engine/burn_engine.h"
#include "imagecopy/ripwell/frm_ripwell_options.h"
#include "imagecopy/ripwell/ripwell_main.h"
#include "shell/glass_button.h"
#include "tests/imagecopy/copy_sandbox.h"
#include "tests/support/modal_answerer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

using pyrovane::ripwell::Tfrm_Main;
using pyrovane::test::Answerer;
using pyrovane::test::CopySandbox;
using pyrovane::test::pattern;
using pyrovane::test::qpath;
namespace fsys = std::filesystem;
namespace engine = pyrovane::engine;

namespace {

QString logOf(Tfrm_Main& w) { return w.mem_MainLog->toPlainText(); }

// Presses Backup and waits until the copy has ended, or until the command
// has stopped without one (a box answered, the main view still shown).
bool backupAndWait(Tfrm_Main& w, Answerer& answers)
{
    w.btn_Copy->click();
    return QTest::qWaitFor(
        [&] {
            return answers.allAnswered() && !w.ImageStage && !w.tmr_AllDone->isActive()
                && (!w.btn_Advance->isHidden() || w.pnl_Top->isVisible());
        },
        60000);
}

// A sandbox with recorder E holding a data DVD made of `bytes` of data.
struct DvdSandbox {
    CopySandbox box;
    QString iso;
    explicit DvdSandbox(int bytes = 2 << 20, const std::string& settings = "[Pyrovane]\nSleep=0\n")
    {
        iso = box.image("disc", {{"data.bin", pattern(bytes, 'r')}, {"readme.txt", "ripwell"}}, "RIPWELL");
        box.create("E");
        box.insert("E", {"DVD-ROM", "--from", iso});
        box.writeSettings(settings);
    }
    QString out(const char* name = "out.iso") const { return qpath(box.dir / name); }
};

} // namespace

class RipwellWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Backup without a path asks the save dialog; without an answer the
    // warning, with one the copy. The read settings reach the engine.
    void backupAsksForAPathAndHandsTheReadSettingsOn()
    {
        DvdSandbox s(2 << 20, "[Pyrovane]\nSleep=0\nRetry=0\nBlank=1\nHardwareRetry=3\nSoftwareRetry=0\nLowRead=1\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        int asked = 0;
        w.dlg_Save = [&] {
            ++asked;
            return QString();
        };
        {
            Answerer answers;
            answers.expectBox("Please specify the image file.", QMessageBox::Ok);
            w.btn_Copy->click();
            QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, 10000));
        }
        QCOMPARE(asked, 1);
        QVERIFY(w.pnl_Top->isVisible());

        w.dlg_Save = [&] { return s.out(); };
        Answerer answers;
        QVERIFY(backupAndWait(w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QCOMPARE(w.txt_Image->text(), s.out());
        QVERIFY(pyrovane::test::fileBytes(s.out()) == pyrovane::test::fileBytes(s.iso));
        const engine::TReadErrorCorrectionParams p = w.sdk_Burner->ReadErrorCorrectionParams;
        QVERIFY(!p.ErrorCorrection && p.BlankBadSectors);
        QCOMPARE(p.HardwareRetryCount, 4);
        QCOMPARE(p.SoftwareRetryCount, 1);
        // The lowest read speed the medium offers.
        QVERIFY(w.sdk_Burner->ReadSpeed() > 0);
        const int lowest = w.sdk_Burner->ReadSpeed();
        w.sdk_Burner->SetReadSpeed(-1);
        QVERIFY(w.sdk_Burner->ReadSpeed() >= lowest);
        QCOMPARE(w.sdk_Burner->Options.CacheSize, 80LL << 20);
        const QString log = logOf(w);
        QVERIFY(log.contains("Error correction activated"));
        QVERIFY(log.contains("Backup full capacity"));
        QVERIFY(log.contains("Image file size: 2 MB"));
        QVERIFY(log.contains("Destination: " + s.out()));
        QTRY_COMPARE(w.windowTitle(), QString("100% Ripwell - Pyrovane Premium"));
        w.btn_AdvanceClick();
        QCOMPARE(w.windowTitle(), QString("Ripwell - Pyrovane Premium"));
        QVERIFY(w.pnl_Top->isVisible());
    }

    // No room in the image's folder: the warning names the folder and
    // nothing is written; a room of exactly the image's size is enough.
    void noRoom()
    {
        DvdSandbox s;
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        const std::int64_t size = QFileInfo(s.iso).size();
        w.GetDriveFreeSpace = [&](const fsys::path&) { return std::optional<std::int64_t>(size - 1); };
        w.txt_Image->setText(s.out());
        {
            Answerer answers;
            answers.expectBox("There is not enough space on the disc.\n" + qpath(s.box.dir.path()), QMessageBox::Ok);
            w.btn_Copy->click();
            QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, 10000));
        }
        QVERIFY(!QFileInfo::exists(s.out()));
        QVERIFY(logOf(w).isEmpty());
        w.GetDriveFreeSpace = [&](const fsys::path&) { return std::optional<std::int64_t>(size); };
        Answerer answers;
        QVERIFY(backupAndWait(w, answers));
        QVERIFY(QFileInfo::exists(s.out()));
    }

    // Cancel: the copy ends as failed, and an image already at that path
    // stays as it was; closing is refused while the copy runs.
    void cancelKeepsAnOldImage()
    {
        DvdSandbox s(8 << 20);
        pyrovane::test::writeFile(s.out().toStdString(), "an older image");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        w.txt_Image->setText(s.out());
        bool cancelled = false;
        bool closed = true;
        auto process = w.sdk_Burner->OnProcess;
        w.sdk_Burner->OnProcess = [&, process](engine::TBurnEngine* e, float p, float b, float c, double x, double t) {
            process(e, p, b, c, x, t);
            if (!cancelled) {
                cancelled = true;
                closed = w.close();
                w.btn_Cancel->click();
            }
        };
        Answerer answers;
        QVERIFY(backupAndWait(w, answers));
        QVERIFY(cancelled);
        QVERIFY(!closed);
        const QString log = logOf(w);
        QVERIFY2(log.contains("Cancelling"), qPrintable(log));
        QVERIFY(!log.contains("Copy process completed successfully"));
        QCOMPARE(w.pnl_Action->text(), QString("Process failed"));
        QCOMPARE(pyrovane::test::readFile(s.out().toStdString()), std::string("an older image"));
        QCOMPARE(QDir(qpath(s.box.dir.path())).entryList({"out.iso*"}, QDir::Files | QDir::Hidden), QStringList{"out.iso"});
        QVERIFY(w.close());
    }

    // The completion runs after the burn-done event, once the worker has
    // returned: in an unattended run it saves the log and closes the
    // window, which must not happen inside the event.
    void completionRunsAfterTheBurnDoneEvent()
    {
        DvdSandbox s;
        Tfrm_Main w;
        w.ReadCommandLine({"E", s.out(), "-X"});
        QStringList atEvent;
        auto done = w.sdk_Burner->OnBurnDone;
        w.sdk_Burner->OnBurnDone = [&, done](engine::TBurnEngine* e, const QString& error) {
            done(e, error);
            atEvent << QString::number(w.isVisible()) << logOf(w);
        };
        QVERIFY(pyrovane::test::startWindow(w));
        QVERIFY(QTest::qWaitFor([&] { return !w.isVisible(); }, 30000));
        QCOMPARE(atEvent.size(), 2);
        QCOMPARE(atEvent[0], QString("1"));
        QVERIFY(!atEvent[1].contains("Copy process completed successfully"));
        const std::string saved = pyrovane::test::readFile(s.box.appData / "Pyrovane/Pyrovane/log.txt");
        QVERIFY(saved.find("Copy process completed successfully") != std::string::npos);
        QVERIFY(pyrovane::test::fileBytes(s.out()) == pyrovane::test::fileBytes(s.iso));
    }

    // An audio CD is written as BIN: a path ending in ".iso" asks first
    // (Cancel does nothing), another extension is changed without asking,
    // and a BIN of the new name already there is replaced only when the
    // user says so.
    void audioCdIsWrittenAsBin_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("audioAnswer"); // 0 no question, else the button
        QTest::addColumn<bool>("binThere");
        QTest::addColumn<int>("replaceAnswer");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("finalName");
        QTest::newRow(".iso, Cancel") << "a.iso" << int(QMessageBox::Cancel) << false << 0 << false << "a.iso";
        QTest::newRow(".iso, OK") << "a.iso" << int(QMessageBox::Ok) << false << 0 << true << "a.bin";
        QTest::newRow(".img, no question") << "a.img" << 0 << false << 0 << true << "a.bin";
        QTest::newRow(".iso, OK, a BIN there, No")
            << "a.iso" << int(QMessageBox::Ok) << true << int(QMessageBox::No) << false << "a.iso";
        QTest::newRow(".iso, OK, a BIN there, Yes")
            << "a.iso" << int(QMessageBox::Ok) << true << int(QMessageBox::Yes) << true << "a.bin";
    }

    void audioCdIsWrittenAsBin()
    {
        QFETCH(QString, name);
        QFETCH(int, audioAnswer);
        QFETCH(bool, binThere);
        QFETCH(int, replaceAnswer);
        QFETCH(bool, started);
        QFETCH(QString, finalName);
        CopySandbox box;
        QVERIFY(!box.audioCd("E").isEmpty());
        box.writeSettings("[Pyrovane]\nSleep=0\n");
        const QString bin = qpath(box.dir / "a.bin");
        if (binThere)
            pyrovane::test::writeFile(bin.toStdString(), "a BIN of the user's");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(w.lbl_DiscStatus_Backup->text(), QString("Sonarel"));
        w.txt_Image->setText(qpath(box.dir / name.toStdString()));
        Answerer answers;
        if (audioAnswer != 0)
            answers.expectBox("Sonarel can be saved into BIN format only.", QMessageBox::StandardButton(audioAnswer));
        if (replaceAnswer != 0)
            answers.expectBox("The image file already exists: " + bin + "\nDo you want to replace it?",
                              QMessageBox::StandardButton(replaceAnswer));
        QVERIFY(backupAndWait(w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QCOMPARE(w.txt_Image->text(), qpath(box.dir / finalName.toStdString()));
        QCOMPARE(logOf(w).contains("Destination: " + bin), started);
        if (!started && binThere)
            QCOMPARE(pyrovane::test::readFile(bin.toStdString()), std::string("a BIN of the user's"));
        // The source is an audio CD whatever the answers.
        QVERIFY(w.RawCopy && w.IsSonarel);
    }

    // The room of an audio CD's image is counted in raw sectors and its
    // sheet: room for its ISO size is not enough.
    void audioCdNeedsRoomForRawSectors()
    {
        CopySandbox box;
        const QByteArray bin = box.audioCd("E");
        QVERIFY(!bin.isEmpty());
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        w.GetDriveFreeSpace = [&](const fsys::path&) {
            return std::optional<std::int64_t>(bin.size() / 2352 * 2048 + 4096);
        };
        w.txt_Image->setText(qpath(box.dir / "a.bin"));
        Answerer answers;
        answers.expectBox("There is not enough space on the disc.", QMessageBox::Ok);
        QVERIFY(backupAndWait(w, answers));
        QVERIFY(logOf(w).isEmpty());
        QVERIFY(!QFileInfo::exists(qpath(box.dir / "a.bin")));
    }

    // The options dialog loads when it is made; Default; OK writes the
    // read keys; the cache size is taken at the next copy.
    void optionsDialog()
    {
        DvdSandbox s(1 << 20, "[Pyrovane]\nSleep=0\nCacheSize=100\nFullCapacity=0\nTheme=Light\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(int(w.Buffer), 100);
        QVERIFY(!w.FullCapacity);
        Answerer answers;
        answers.expect([](QWidget* m) { return m->objectName() == "frm_Options"; },
                       [&](QWidget* m) {
                           auto* d = static_cast<pyrovane::ripwell::Tfrm_Options*>(m);
                           QCOMPARE(d->pc_Main->count(), 1);
                           QCOMPARE(d->pc_Main->tabText(0), QString("Read"));
                           QCOMPARE(d->Edit1->text(), QString("100"));
                           QVERIFY(!d->chk_FullCapacity->isChecked());
                           d->btn_Default->click();
                           QCOMPARE(d->Edit1->text(), QString("80"));
                           QVERIFY(d->chk_FullCapacity->isChecked() && !d->chk_Lowest->isChecked());
                           QVERIFY(d->chk_Retry->isChecked() && !d->chk_Blank->isChecked());
                           QCOMPARE(d->cb_Hardware->currentText(), QString("2"));
                           d->Edit1->setText("64");
                           d->chk_Lowest->setChecked(true);
                           d->btn_OK->click();
                       });
        w.btn_OptionsClick();
        QVERIFY(answers.allAnswered());
        QCOMPARE(int(w.Buffer), 64);
        QVERIFY(w.LowestSpeed && w.FullCapacity);
        const std::string ini = s.box.settings();
        for (const char* key : {"CacheSize=64", "LowRead=1", "FullCapacity=1", "Retry=1", "Blank=0",
                                "HardwareRetry=1", "SoftwareRetry=1", "Theme=Light"})
            QVERIFY2(ini.find(std::string(key) + "\n") != std::string::npos, key);
        QVERIFY(ini.find("Direct") == std::string::npos && ini.find("TempPath") == std::string::npos);
        // Not at once: at the next copy.
        QVERIFY(w.sdk_Burner->Options.CacheSize != 64LL << 20);
        w.txt_Image->setText(s.out());
        Answerer copy;
        QVERIFY(backupAndWait(w, copy));
        QCOMPARE(w.sdk_Burner->Options.CacheSize, 64LL << 20);
    }

    // The start-up by command line: a drive in any letter case is
    // selected; a name that matches none keeps the first recorder; an image
    // path alone names no drive and starts nothing. Without arguments the
    // window shows the first recorder.
    void startupByCommandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("selected");
        QTest::newRow("none") << QStringList{} << 0;
        QTest::newRow("lower-case name") << QStringList{"f"} << 1;
        QTest::newRow("with a colon") << QStringList{"F:"} << 0;
        QTest::newRow("image path alone") << QStringList{"/tmp/ripwell-never.iso"} << 0;
    }

    void startupByCommandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, selected);
        CopySandbox box;
        QVERIFY(box.create("E") && box.create("F"));
        QVERIFY(box.insert("F", {"DVD-ROM", "--from", box.image("f", {{"f.txt", "f"}}, "FDISC")}));
        Tfrm_Main w;
        w.ReadCommandLine(args);
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(w.cb_Drive->currentIndex(), selected);
        QCOMPARE(w.lbl_Media_Backup->text(), QString(selected == 1 ? "DVD-ROM" : "No disc"));
        QVERIFY(w.pnl_Top->isVisible());
        QVERIFY(logOf(w).isEmpty());
        QVERIFY(!QFileInfo::exists("/tmp/ripwell-never.iso"));
        QVERIFY(w.txt_Image->text().isEmpty());
    }

    void captions()
    {
        CopySandbox box;
        QVERIFY(box.create("E"));
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(w.windowTitle(), QString("Ripwell - Pyrovane Premium"));
        QCOMPARE(w.btn_Copy->text(), QString("Backup"));
        QCOMPARE(w.btn_Copy->toolTip(), QString("Backup (Ctrl+B)"));
        QCOMPARE(w.btn_Info->toolTip(), QString("Surveon (F5)"));
        QCOMPARE(w.lbl_Destination->text(), QString("Disc image path:"));
        QCOMPARE(w.btn_Browse->text(), QString("Browse"));
        QCOMPARE(w.lbl_Progress->text(), QString("Image progress:"));
        QCOMPARE(w.lbl_TimeRemaining->text(), QString("Time remaining:"));
        QCOMPARE(w.lbl_DiscStatus->text(), QString("Disc status:"));
        QCOMPARE(w.lbl_DiscLabel->text(), QString("Disc name:"));
        QCOMPARE(w.Copy1->text(), QString("Backup"));
        QCOMPARE(w.Information1->text(), QString("Surveon"));
        QCOMPARE(w.Eject1->text(), QString("Eject Disc"));
        QCOMPARE(w.Erase1->text(), QString("Blankara"));
        QCOMPARE(w.Refresh1->text(), QString("Refresh"));
        QCOMPARE(w.ReturntoWelcomeScreen1->text(), QString("Return to Welcome Screen"));
        QCOMPARE(w.About1->text(), QString("About"));
        QCOMPARE(w.str_Written, QString("MB written"));
        QVERIFY(w.close());
        QCOMPARE(box.settings(), std::string());
    }
};

QTEST_MAIN(RipwellWindowTest)
#include "ripwell_window_test.moc"
