/*
 * Drives the tool window and its dialogs through Qt Test, with real settings files in a temporary
 * folder. TestWindow replaces the per-tool routines with ones that note their calls, so a test can
 * check which steps ran and in what order. A window goes through FormCreate, ReadCommandLine and
 * show, after which a timer starts the recorder scan; tests that need the result wait for it.
 * Modal dialogs block their caller, so their answer is arranged before the call that opens them.
 */
#include "platform/app_paths.h"
#include "platform/launcher_socket.h"
#include "shell/frm_about.h"
#include "shell/help.h"
#include "shell/frm_initfix.h"
#include "shell/frm_options.h"
#include "shell/ini_file.h"
#include "shell/tool_main_window.h"

#include "tests/support/header_arrows.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace pyrovane;
using namespace pyrovane::shell;
using pyrovane::test::readFile;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

// A tool window whose scan fills the recorder list from a table and whose
// per-tool routines record that they ran.
class TestWindow : public ToolMainWindow {
public:
    // The text before the colon is the recorder's name, either a letter or a kernel name;
    // selectedDriveName gives back that part, so the second row is noted as "drive:F".
    QStringList scanRows{"E: PYRO VREC-A", "F: PYRO VREC-B", "sr0: HL-DT-ST BD-RE"};
    // When not empty, the scan fails with this message and leaves the recorder list empty.
    QString scanFailure;
    // Answers programFolderPath, below which themes, help pages and the launcher are looked for.
    // It has to be set before the step that needs it.
    QString folder;
    // One entry for each noted call, in order, some with a detail after a colon. Tests compare the
    // whole list or just its last entry.
    QStringList calls;
    // Tells the window that its compilation has content, which is what makes closing ask about
    // saving.
    bool rows = false;
    bool saveResult = true;
    bool realScan = false; // the shared scan window and failure report

    // The shared window works on cb_FS and lw_Files through its own pointers but leaves their
    // creation to the tool, so they are made before FormCreate restores settings into them. As
    // children of the window they are deleted with it.
    TestWindow()
    {
        cb_FS = new QComboBox(this);
        cb_FS->addItems({"UDF", "ISO", "ISO+UDF"});
        cb_FS->hide();
        auto* list = new QTreeWidget(this);
        list->setColumnCount(4);
        list->hide();
        lw_Files = list;
    }

    void runRecorderScan() override
    {
        calls << "scan";
        if (realScan) {
            ToolMainWindow::runRecorderScan();
            return;
        }
        // Cleared before the failure check, so that a failed scan ends with an empty list and a
        // current index of -1.
        cb_Drive->clear();
        if (!scanFailure.isEmpty()) {
            str_InitMessage = scanFailure;
            return;
        }
        cb_Drive->addItems(scanRows);
    }
    void showStartupFailure() override
    {
        calls << "failure:" + str_InitMessage;
        if (realScan)
            ToolMainWindow::showStartupFailure();
    }
    void cb_DriveChange() override { calls << "drive:" + selectedDriveName(); }
    void NewCompilation() override { calls << "new"; }
    // The recorder is chosen before the call is noted, so the entry shows which one the drive
    // argument led to.
    void StartWithPath() override
    {
        selectDriveByArgument(ParamDrive);
        calls << "path:" + ParamPath + "@" + selectedDriveName();
    }
    void btn_CancelClick() override { calls << "cancel"; }
    bool hasCompilationRows() const override { return rows; }
    bool SaveFileList1Click() override
    {
        calls << "save";
        return saveResult;
    }
    void PrepareDiscLabel() override { calls << "label:" + str_DiscTitle; }
    void ApplyBurnOptions() override { calls << "apply"; }
    QString programFolderPath() const override { return folder; }
};

// Acts on the next modal dialog (of a given kind) once it is shown.
void answerNextModal(std::function<void(QWidget*)> act,
                     std::function<bool(QWidget*)> wanted = [](QWidget*) { return true; })
{
    // The dialog's own event loop runs this timer while the caller is blocked in it, so the answer
    // must be arranged before the dialog is opened. The timer looks every 20 ms and keeps looking
    // until a wanted dialog appears, even if that is after the next call.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act, wanted] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && wanted(modal)) {
            // Stopped before acting, because the action may run events and the timer would then
            // act a second time. It is deleted later because this code runs inside its own signal.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// Call this before the action that raises the box. The check inside leaves just the lambda when it
// fails, so a wrong kind of dialog is not clicked.
void pressMessageBoxButton(QMessageBox::StandardButton which)
{
    answerNextModal([which](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box != nullptr);
        box->button(which)->click();
    });
}

// Reads the file anew on every call, so a check sees what was stored on disk and not what a window
// holds in memory.
IniDocument settings()
{
    return IniFile(platform::settingsFolder() / "pyrovane.ini").read();
}

} // namespace

// Each test starts from an empty settings folder, because init points the environment at a new
// temporary folder. A test that needs stored settings writes them before it creates its window.
class ToolWindowTest : public QObject {
    Q_OBJECT
private:
    // Owns the temporary folder of the running test. Windows take their paths from it, so it is
    // released in cleanup, after the test's own windows are gone.
    std::unique_ptr<TempDir> appData_;

    // Builds a window in the order a program start uses: the settings first, then the command
    // line, then the first show. The scan has not run when this returns, so callers go on to
    // waitForStartUp.
    std::unique_ptr<TestWindow> shownWindow(const QStringList& args = {})
    {
        auto w = std::make_unique<TestWindow>();
        w->folder = QString::fromStdString(appData_->path().string());
        w->FormCreate();
        w->ReadCommandLine(args);
        w->show();
        return w;
    }

    // Waits for the start-up road (the one-shot start timer).
    static void waitForStartUp(TestWindow& w)
    {
        // The wait runs the event loop until the timer has started the scan; processing events
        // once more delivers what start-up left in the queue.
        QTRY_VERIFY(w.calls.contains("scan"));
        QCoreApplication::processEvents();
    }

private slots:
    // Qt Test calls this before each test and again for each data row, so rows cannot see one
    // another's files.
    void init()
    {
        appData_ = std::make_unique<TempDir>("shell-a");
        // The settings folder is found through this variable, which keeps the user's own settings
        // out of the tests.
        qputenv("APPDATA", QByteArray::fromStdString(appData_->path().string()));
        std::filesystem::create_directories(appData_->path() / "run");
        // A private runtime folder, so that a launcher the user has running does not mix with the
        // one a test starts.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((appData_->path() / "run").string()));
    }
    void cleanup()
    {
        // The style sheet belongs to the application and not to a window, so a theme applied in
        // one test would still colour the next.
        qApp->setStyleSheet(QString());
        appData_.reset();
    }

    void startWithoutPathSelectsRememberedRecorder()
    {
        // The stored number is an index from 0, so "1" selects the second recorder, F.
        IniFile(platform::settingsFolder() / "pyrovane.ini").update([](IniDocument& d) {
            d.setValue("Pyrovane", "Device", "1");
        });
        auto w = shownWindow();
        waitForStartUp(*w);
        // The whole list is compared, which fixes the order: the disc label is prepared first,
        // then the scan fills the list, the recorder is selected, and an empty compilation is
        // begun last.
        QCOMPARE(w->calls, (QStringList{"label:%time%_%dd%%mm%%yyyy%", "scan", "drive:F", "new"}));
        QVERIFY(w->bool_SkipDriveRefresh);
        QCOMPARE(w->CompilationType, QString("DATA"));
        // The first show created the settings and temporary folders.
        QVERIFY(std::filesystem::is_directory(platform::settingsFolder()));
        QVERIFY(std::filesystem::is_directory(platform::tempBaseFolder()));
    }

    void rememberedRecorderOutsideTheListSelectsTheFirst_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("beyond") << "3";
        QTest::newRow("negative") << "-1";
        QTest::newRow("not a number") << "two";
    }
    // The index is checked against the scanned list, which has three rows with indexes 0 to 2. An
    // index of 3, a negative one or text that is no number all lead to row 0.
    void rememberedRecorderOutsideTheListSelectsTheFirst()
    {
        QFETCH(QString, device);
        IniFile(platform::settingsFolder() / "pyrovane.ini").update([&](IniDocument& d) {
            d.setValue("Pyrovane", "Device", device);
        });
        auto w = shownWindow();
        waitForStartUp(*w);
        QCOMPARE(w->cb_Drive->currentIndex(), 0);
    }

    void startWithPathAndDriveArgument_data()
    {
        QTest::addColumn<QString>("drive");
        QTest::addColumn<QString>("selected");
        // A letter matches whatever its case, while "F:" matches no recorder name and changes
        // nothing. No recorder is stored here, so the remembered one is the first, E.
        QTest::newRow("letter") << "f" << "F";
        QTest::newRow("kernel name with /dev/") << "/dev/sr0" << "sr0";
        QTest::newRow("letter and colon keeps remembered") << "F:" << "E";
        QTest::newRow("unknown keeps remembered") << "Z" << "E";
    }
    void startWithPathAndDriveArgument()
    {
        QFETCH(QString, drive);
        QFETCH(QString, selected);
        // The arguments go by position: type, path, recorder, switch. The path loses its closing
        // slash, and having a path makes start-up call StartWithPath instead of NewCompilation.
        auto w = shownWindow({"iso", "/src/", drive, "-b"});
        waitForStartUp(*w);
        QCOMPARE(w->calls.last(), "path:/src@" + selected);
        QVERIFY(!w->calls.contains("new"));
    }

    // The window is built by hand because the failure has to be in place before show starts the
    // timer.
    void failedStartUpClosesAndKeepsWindowSettings()
    {
        auto w = std::make_unique<TestWindow>();
        w->folder = QString::fromStdString(appData_->path().string());
        w->scanFailure = "No recorder found";
        w->rows = true; // even so, no save question after a failed start
        w->FormCreate();
        w->show();
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(w->calls.filter("failure:"), QStringList{"failure:No recorder found"});
        QVERIFY(!w->calls.contains("save"));
        QVERIFY(!w->calls.contains("new"));
        // The empty recorder list has the current index -1, and that is stored. The default of 99
        // tells a stored -1 from a key that is absent.
        QCOMPARE(settings().readInteger("Pyrovane", "Device", 99), -1);
        QVERIFY(settings().value("DataCD", "Width").has_value());
    }

    // Runs the real scan against recorders made by the pyrovane-vrec program. They live in a
    // folder named by an environment variable, which must be set before the window scans and is
    // removed at the end so that later tests scan without it.
    void startUpOnVirtualRecorders()
    {
        const auto recorders = appData_->path() / "recorders";
        std::filesystem::create_directories(recorders);
        qputenv("PYROVANE_VIRTUAL_RECORDERS", QByteArray::fromStdString(recorders.string()));
        for (const auto& [name, vendor, product] :
             {std::tuple{"E", "ACME", "Writer One"}, std::tuple{"F", "Globex", "BD 12"}}) {
            test::ProgramOptions options;
            options.appData = appData_->path();
            options.timeout = std::chrono::seconds(30);
            const auto r = test::runProgram(
                "pyrovane-vrec", {"create", recorders.string(), name, "--vendor", vendor, "--product", product},
                options);
            QVERIFY2(r.exitedWith(0), r.err.c_str());
        }
        IniFile(platform::settingsFolder() / "pyrovane.ini").update([](IniDocument& d) {
            d.setValue("Pyrovane", "Device", "1");
        });
        auto w = std::make_unique<TestWindow>();
        w->realScan = true;
        w->FormCreate();
        w->ReadCommandLine({});
        w->show();
        // Waits for the last step of start-up instead of the scan's beginning, with a longer limit
        // because the real scan takes its time.
        QTRY_VERIFY_WITH_TIMEOUT(w->calls.contains("new"), 20000);
        QVERIFY(w->str_InitMessage.isEmpty());
        // The machine may have recorders of its own, so the count is a lower bound; the virtual
        // ones are expected at the head of the list.
        QVERIFY(w->cb_Drive->count() >= 2);
        QCOMPARE(w->cb_Drive->itemText(0), QString("E: ACME Writer One"));
        QCOMPARE(w->cb_Drive->currentText(), QString("F: Globex BD 12"));
        QVERIFY(w->calls.contains("drive:F"));

        // Ejecting a virtual recorder's disc goes through the engine.
        const auto recorderF = (recorders / "F").string();
        test::ProgramOptions options;
        options.appData = appData_->path();
        // The disc goes into F because that is the selected recorder, and DismountVolume works on
        // the selection. After the second call, with true, the tray must be open.
        QVERIFY(test::runProgram("pyrovane-vrec", {"insert", recorderF, "CD-R"}, options).exitedWith(0));
        QVERIFY(w->DismountVolume(false));
        QVERIFY(w->DismountVolume(true));
        const auto shown = test::runProgram("pyrovane-vrec", {"show", recorderF}, options);
        QVERIFY(shown.exitedWith(0));
        // Searching backwards from position 0 can match just the beginning, so this asks whether
        // the output starts with that line.
        QVERIFY2(shown.out.rfind("tray open: medium out of the drive\n", 0) == 0, shown.out.c_str());
        qunsetenv("PYROVANE_VIRTUAL_RECORDERS");
    }

    void startUpWithoutRecordersShowsTheReportAndKeepsSettings()
    {
        // An empty folder of virtual recorders makes the real scan end with nothing found.
        const auto recorders = appData_->path() / "none";
        std::filesystem::create_directories(recorders);
        qputenv("PYROVANE_VIRTUAL_RECORDERS", QByteArray::fromStdString(recorders.string()));
        auto w = std::make_unique<TestWindow>();
        w->realScan = true;
        w->scanRows.clear();
        w->FormCreate();
        w->show();
        QString reportTitle;
        // The filter passes over any other modal window shown while the scan runs; without it the
        // answer could go to the wrong one. The title is copied out before the report is closed
        // and goes away.
        answerNextModal([&reportTitle](QWidget* m) {
            auto* report = qobject_cast<Tfrm_InitFix*>(m);
            QVERIFY(report != nullptr);
            reportTitle = report->windowTitle();
            report->btn_Close->click();
        }, [](QWidget* m) { return qobject_cast<Tfrm_InitFix*>(m) != nullptr; });
        // Start-up continues only after the report is closed, and then the window closes itself,
        // so this one wait covers the scan, the report and the close.
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 20000);
        QVERIFY(!w->str_InitMessage.isEmpty());
        QVERIFY(reportTitle.contains(w->str_InitMessage));
        QVERIFY(!w->calls.contains("new"));
        QCOMPARE(settings().readInteger("Pyrovane", "Device", 99), -1LL);
        qunsetenv("PYROVANE_VIRTUAL_RECORDERS");
    }

    void handOverListIsReadOnceAndDeleted()
    {
        QVERIFY(ToolMainWindow::LoadTempList().isEmpty()); // missing: nothing
        const auto list = platform::settingsFolder() / "templist.tmp";
        // Covers a CRLF ending, an empty line, a line of spaces, UTF-8 text and a last line
        // without a line end. The blank lines yield no entry. The space after \xBC also ends the
        // escape; an "f" directly behind it would be read as another hex digit.
        writeFile(list, "/data/a file.txt\r\n\n   \n/data/\xC3\xBC folder\n/last");
        QCOMPARE(ToolMainWindow::LoadTempList(),
                 (QStringList{"/data/a file.txt", QString::fromUtf8("/data/\xC3\xBC folder"), "/last"}));
        QVERIFY(!std::filesystem::exists(list));
        // An empty list is still a list that was handed over, so it is deleted as well.
        writeFile(list, "");
        QVERIFY(ToolMainWindow::LoadTempList().isEmpty());
        QVERIFY(!std::filesystem::exists(list));
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saveSucceeds");
        QTest::addColumn<bool>("closes");
        QTest::newRow("yes, saved") << int(QMessageBox::Yes) << true << true;
        QTest::newRow("yes, save dialog cancelled") << int(QMessageBox::Yes) << false << false;
        QTest::newRow("no") << int(QMessageBox::No) << true << true;
        QTest::newRow("cancel") << int(QMessageBox::Cancel) << true << false;
    }
    // Each row gives an answer to the save question and says whether the window then closes. Yes
    // closes only if the save succeeds, so a cancelled save dialog keeps both the window and its
    // work.
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, saveSucceeds);
        QFETCH(bool, closes);
        auto w = shownWindow();
        waitForStartUp(*w);
        w->rows = true;
        w->saveResult = saveSucceeds;
        // Taken while the window is still open, since a close that goes ahead removes the folder.
        const auto ownTemp = w->tempFolder().path();
        pressMessageBoxButton(QMessageBox::StandardButton(answer));
        // close returns false when the window refuses the event, and a refusal must leave the
        // window visible with its temporary folder in place.
        QCOMPARE(w->close(), closes);
        QCOMPARE(w->isVisible(), !closes);
        QCOMPARE(std::filesystem::exists(ownTemp), !closes);
        // Settings are written only when the close goes ahead.
        QCOMPARE(settings().value("Pyrovane", "Device").has_value(), closes);
    }

    // Two separate ways to skip the question, each tried without the other: first the -x switch
    // while Confirm is 1, then Confirm at 0 with no switch. The empty arguments hold the earlier
    // positions so that -x arrives as the sixth.
    void noQuestionWithExitSwitchOrConfirmOff()
    {
        for (const bool exitSwitch : {true, false}) {
            IniFile(platform::settingsFolder() / "pyrovane.ini").update([&](IniDocument& d) {
                d.setValue("Pyrovane", "Confirm", exitSwitch ? "1" : "0");
            });
            auto w = shownWindow(exitSwitch ? QStringList{"DATA", "", "", "", "", "-x"} : QStringList{});
            waitForStartUp(*w);
            w->rows = true;
            QVERIFY(w->close()); // a question box would block here
            QVERIFY(!w->calls.contains("save"));
        }
    }

    // The first attempt to close asks the job to stop and the window stays. The Cancel button's
    // enabled state tells whether that was already asked, so a second attempt adds no second
    // cancel. Once bool_Burning is false the window closes as usual.
    void closingDuringABurnCancelsIt()
    {
        auto w = shownWindow();
        waitForStartUp(*w);
        w->bool_Burning = true;
        w->btn_Cancel->setEnabled(true);
        QVERIFY(!w->close());
        QCOMPARE(w->calls.count("cancel"), 1);
        // Cancel already asked: the window still stays while the job ends.
        w->btn_Cancel->setEnabled(false);
        QVERIFY(!w->close());
        QCOMPARE(w->calls.count("cancel"), 1);
        QVERIFY(w->isVisible());
        w->bool_Burning = false;
        QVERIFY(w->close());
    }

    void closingRemovesOnlyItsOwnTemporaryFolder()
    {
        // A neighbour in the same base folder, which closing must leave alone even though the
        // window's own folder beside it is removed.
        const auto other = platform::tempBaseFolder() / "other-program";
        writeFile(other / "work.mpg", "data");
        auto w = shownWindow();
        waitForStartUp(*w);
        const auto own = w->tempFolder().path();
        // A file in a subfolder, so removal has to go through the whole tree.
        writeFile(own / "sub/file.bin", "x");
        QVERIFY(w->close());
        QVERIFY(!std::filesystem::exists(own));
        QCOMPARE(readFile(other / "work.mpg"), std::string("data"));
    }

    // Stored values reach the window, changes made in the window reach the file, and keys of
    // another section survive because the file is updated and not written afresh.
    void windowSettingsRoundTrip()
    {
        IniFile(platform::settingsFolder() / "pyrovane.ini").update([](IniDocument& d) {
            d.setValue("DataCD", "Width", "700");
            d.setValue("DataCD", "Height", "500");
            // Columns are counted from 1 in the file and from 0 in the header, so Column2 is
            // section 1.
            d.setValue("DataCD", "Column2", "222");
            d.setValue("Pyrovane", "FS", "1");
            // A colour that cannot be read falls back to the default 0x00ABA601, and on closing
            // that default replaces the bad text, written as $ and eight hex digits.
            d.setValue("Pyrovane", "DiscColor", "nonsense");
            d.setValue("Pyrovane", "LowSpeed", "1");
            d.setValue("Pyrovane", "Theme", "Carbon");
            d.setValue("Launcher", "Keep", "me");
        });
        // The theme must exist before the window is created, since it is the settings that name it
        // and start-up that applies it.
        writeFile(appData_->path() / "themes/Carbon.qss", "/* name: Carbon\n   dark: 1 */\n");
        auto w = shownWindow();
        waitForStartUp(*w);
        QCOMPARE(w->size(), QSize(700, 500));
        QCOMPARE(w->lw_Files->header()->sectionSize(1), 222);
        QCOMPARE(w->cb_FS->currentIndex(), 1);
        QCOMPARE(w->DiscColor, 0x00ABA601u);
        QVERIFY(w->bool_LowSpeed);
        QVERIFY(w->bool_DarkStyle);
        w->cb_FS->setCurrentIndex(2);
        w->resize(640, 480);
        QVERIFY(w->close());
        const IniDocument doc = settings();
        QCOMPARE(doc.readInteger("Pyrovane", "FS", -1), 2LL);
        QCOMPARE(doc.readInteger("DataCD", "Width", -1), 640LL);
        QCOMPARE(doc.readString("Pyrovane", "DiscColor", ""), QString("$00ABA601"));
        QCOMPARE(doc.readString("Launcher", "Keep", ""), QString("me"));
    }

    void themeNameMustBeBare()
    {
        writeFile(appData_->path() / "evil.qss", "/* dark: 1 */ QWidget { background: red; }");
        TestWindow w;
        w.folder = QString::fromStdString((appData_->path() / "themes").string());
        QVERIFY(!w.ApplyTheme("../evil"));
        QVERIFY(!w.bool_DarkStyle);
        QVERIFY(qApp->styleSheet().isEmpty());
    }

    void logColoursAndOrder()
    {
        TestWindow w;
        // The log works without FormCreate or show, so the window is used straight after
        // construction.
        w.AddToLog("plain");
        w.AddToLog("", clLogNormal);
        w.AddToLog("ok", clLogGreen);
        // The style is read when a line is added. The earlier lines keep their light colours and
        // the two that follow get dark ones.
        w.bool_DarkStyle = true;
        w.AddToLog("bad", clLogRed);
        w.AddToLog("normal dark");
        QTextDocument* doc = w.mem_MainLog->document();
        // Five lines make five blocks: the first fills the block an empty document already has
        // instead of adding one after it.
        QCOMPARE(doc->blockCount(), 5);
        QCOMPARE(doc->findBlockByNumber(1).text(), QString());
        // Reads the colour of a block's first piece of text. The empty line has no such piece, so
        // block 1 is checked by its text alone.
        const auto colourOf = [&](int block) {
            return doc->findBlockByNumber(block).begin().fragment().charFormat().foreground().color();
        };
        QCOMPARE(colourOf(0), QColor(0, 0, 0));
        QCOMPARE(colourOf(2), QColor(0, 0x80, 0));
        QCOMPARE(colourOf(3), QColor(0xE4, 0x61, 0x61));
        QCOMPARE(colourOf(4), w.btn_Burn->palette().color(QPalette::ButtonText));
        QScrollBar* bar = w.mem_MainLog->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());

        // Lines of a worker arrive in the order written.
        QThread* worker = QThread::create([&w] {
            for (int i = 0; i < 50; ++i)
                w.AddToLog(QString::number(i));
        });
        worker->start();
        // Waits by running this thread's event loop, because lines from a worker have to be handed
        // to the thread that owns the widget. A plain wait on the worker would stop that loop.
        QTRY_VERIFY(worker->isFinished());
        // The worker's end does not mean its lines have arrived, so the count is waited for too: 5
        // earlier lines and 50 new ones.
        QTRY_COMPARE(doc->blockCount(), 55);
        for (int i = 0; i < 50; ++i)
            QCOMPARE(doc->findBlockByNumber(5 + i).text(), QString::number(i));
        delete worker;

        QVERIFY(w.SaveLogFile());
        const std::string saved = readFile(platform::settingsFolder() / "log.txt");
        // The saved log holds the bare text in order, with the empty line kept and no colour.
        QVERIFY(saved.rfind("plain\n\nok\nbad\nnormal dark\n0\n1\n", 0) == 0);
        w.ClearLog();
        w.AddToLog("first");
        // Clearing must leave the document as it was at the start, so that the next line reuses
        // the one empty block and no blank line stands above it.
        QCOMPARE(doc->blockCount(), 1);
        // The caller's bold style applies to its line.
        w.mem_MainLog->setFontWeight(QFont::Bold);
        w.AddToLog("Disc 1");
        QCOMPARE(doc->lastBlock().begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
    }

    void darkThemeNormalLinesTakeButtonTextColour()
    {
        // The header comment at the top of the style sheet carries the values the program reads
        // for itself: dark switches the log colours, and buttontext gives normal lines theirs.
        writeFile(appData_->path() / "themes/Dark.qss",
                  "/* name: Dark\n   dark: 1\n   buttontext: #e8e8e8 */\nQPushButton { color: #e8e8e8; }");
        TestWindow w;
        w.folder = QString::fromStdString(appData_->path().string());
        QVERIFY(w.ApplyTheme("Dark"));
        QVERIFY(w.bool_DarkStyle);
        w.AddToLog("normal");
        w.AddToLog("ok", clLogGreen);
        QTextDocument* doc = w.mem_MainLog->document();
        QCOMPARE(doc->firstBlock().begin().fragment().charFormat().foreground().color(), QColor("#e8e8e8"));
        QCOMPARE(doc->lastBlock().begin().fragment().charFormat().foreground().color(), QColor(0x37, 0xDD, 0x82));
    }

    void progressRendering()
    {
        TestWindow w;
        w.str_Title = "Filbrook - Pyrovane Premium";
        w.Percent = 41.5f; // rounds to 42
        w.DeviceBuffer = 90;
        w.BytesWritten = 5.0 * 1048576;
        w.ImageSize = 1234.0 * 1048576;
        // The fields are set directly as the engine would leave them; nothing appears in the
        // widgets until this call renders them.
        w.UpdateProgress();
        QCOMPARE(w.windowTitle(), QString("42% Filbrook - Pyrovane Premium"));
        QCOMPARE(w.prg_Disc->value(), 42);
        QCOMPARE(w.lbl_UsageValue->text(), QString("90%"));
        QCOMPARE(w.lbl_Written->text(), QString("5 of 1,234 MB written"));
        w.BytesWritten = 2000.0 * 1048576; // beyond the size: the label keeps its text
        // Far beyond 100, so the bar and its text are left as they were, at 42.
        w.Percent = 250;
        w.UpdateProgress();
        QCOMPARE(w.lbl_Written->text(), QString("5 of 1,234 MB written"));
        QCOMPARE(w.prg_Disc->value(), 42);
        // Puts the display in its end state whatever the fields hold: Percent is still 250 here,
        // yet the bar shows 100, the remaining time is a placeholder, and Cancel is disabled.
        w.ResetAfterCancel();
        QCOMPARE(w.prg_Disc->value(), 100);
        QCOMPARE(w.pnl_Action->text(), QString("Writing to disc... 100%"));
        QCOMPARE(w.lbl_TimeRemainingValue->text(), QString("..."));
        QVERIFY(!w.btn_Cancel->isEnabled());
        QVERIFY(w.lbl_Written->text().isEmpty());
    }

    // What the header draws: an up arrow on an ascending column, a down
    // arrow on a descending one, and no arrow on any other column.
    void sortArrow()
    {
        using pyrovane::test::Arrow;
        using Arrows = std::map<int, Arrow>;
        QTreeWidget list;
        list.setColumnCount(4);
        // The list is not shown, so its header gets a size by hand; without one there would be no
        // area to draw in.
        list.header()->resize(400, 30);
        struct Step {
            int column;
            bool descending;
            Arrows drawn;
        };
        const Step steps[] = {{2, false, {{2, Arrow::Up}}},
                              {2, true, {{2, Arrow::Down}}},
                              {0, false, {{0, Arrow::Up}}},
                              {3, true, {{3, Arrow::Down}}}};
        // The steps share one list, so each must also remove the arrow of the step before.
        // Comparing the whole map of drawn arrows catches one that was left behind.
        for (const Step& step : steps) {
            ToolMainWindow::ShowSortArrow(list.header(), step.column, step.descending);
            QVERIFY2(pyrovane::test::drawnSortArrows(list.header()) == step.drawn,
                     qPrintable(QString("column %1 descending %2").arg(step.column).arg(step.descending)));
        }
        // A list of one column has its arrow there.
        QTreeWidget single;
        single.setColumnCount(1);
        ToolMainWindow::ShowSortArrow(single.header(), 0, false);
        QVERIFY(pyrovane::test::drawnSortArrows(single.header()) == Arrows({{0, Arrow::Up}}));
    }

    void shutDownRefusalIsLogged()
    {
        // The test's system bus address points nowhere (set in main).
        TestWindow w;
        // The refused request returns false and leaves a red line as the last one in the log, in
        // the light style's red because no dark theme is set.
        QVERIFY(!w.ShutDownComputer());
        const QTextBlock last = w.mem_MainLog->document()->lastBlock();
        QVERIFY(last.text().contains("could not be switched off"));
        QCOMPARE(last.begin().fragment().charFormat().foreground().color(), QColor(0xFF, 0, 0));
    }

    void returnToLauncherThatRuns()
    {
        platform::LauncherServer server;
        // The server listens before the window asks, so the window finds a running launcher and
        // has no need to start the program.
        QVERIFY(server.listen());
        QSignalSpy shown(&server, &platform::LauncherServer::showRequested);
        auto w = shownWindow();
        waitForStartUp(*w);
        // The launcher answers on this thread's event loop: send from a helper.
        QThread* asker = QThread::create([&w] {
            QMetaObject::invokeMethod(w.get(), [&w] { w->ReturntoWelcomeScreen1Click(); });
        });
        asker->start();
        QTRY_VERIFY(asker->isFinished());
        delete asker;
        QTRY_COMPARE(shown.count(), 1);
        QTRY_VERIFY(!w->isVisible());

        // A second launcher is refused while the first listens; asking the
        // first to come forward tells whether it is visible.
        platform::LauncherServer second;
        QVERIFY(!second.listen());
        QSignalSpy raised(&server, &platform::LauncherServer::raiseRequested);
        for (const bool visible : {false, true}) {
            server.setVisibilityQuery([visible] { return visible; });
            // An empty value means that no answer came, which differs from the answer "hidden".
            // The helper writes it by reference, and it is read only after the helper has
            // finished.
            std::optional<QString> answer;
            QThread* raiser = QThread::create([&answer] { answer = platform::sendToLauncher("raise"); });
            // The request waits for its reply, and the server replies from this thread's event
            // loop. Sent from here it would block the loop it depends on.
            raiser->start();
            QTRY_VERIFY(raiser->isFinished());
            delete raiser;
            QCOMPARE(answer, std::optional<QString>(visible ? "visible" : "hidden"));
        }
        // Two requests give one signal, so the signal depends on the visibility as the answer
        // does.
        QCOMPARE(raised.count(), 1);
    }

    // No launcher listens and the program folder holds none to start, so a warning is shown. The
    // window closes all the same once the warning is answered.
    void returnWithoutLauncherProgramWarns()
    {
        auto w = shownWindow();
        waitForStartUp(*w);
        QString text;
        answerNextModal([&text](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            // Copied while the box exists, because it is gone when the click routine returns to
            // the test.
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        w->ReturntoWelcomeScreen1Click();
        QCOMPARE(text, QString("Unable to launch the Welcome Screen."));
        QVERIFY(!w->isVisible());
    }

    // F1 opens the program's own page, else the index of all programs.
    void helpPageOfAProgram()
    {
        // The last row would lead to the existing filbrook page if it were joined to the folder as
        // it stands. It must be refused for its form, as must an empty name, and a program without
        // a page of its own gets the index too.
        const std::filesystem::path folder = appData_->path() / "programs";
        writeFile(folder / "help/index.html", "index");
        writeFile(folder / "help/filbrook.html", "filbrook");
        const QString f = QString::fromStdString(folder.string());
        struct Row {
            QString program;
            QString page;
        } rows[] = {{"filbrook", "help/filbrook.html"},
                    {"partiva", "help/index.html"},
                    {"", "help/index.html"},
                    {"../help/filbrook", "help/index.html"}};
        for (const Row& row : rows)
            QCOMPARE(pyrovane::shell::helpPageOf(f, row.program), QDir(f).filePath(row.page));
    }

    // The program folder is empty, so neither a page nor the index is found. The call blocks in
    // the warning until the arranged answer closes it.
    void helpWithoutHelpFileWarns()
    {
        TestWindow w;
        w.folder = QString::fromStdString(appData_->path().string());
        QString text;
        answerNextModal([&text](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        w.Help2Click();
        QCOMPARE(text, QString("The compiled help (.chm) file could not be found.\n"
                               "The program must be reinstalled in order to access the help."));
    }

    void aboutBoxClosesOnAnyKey()
    {
        TestWindow w;
        Tfrm_About about(&w);
        about.show();
        // Key events are sent once the window is on screen, as its closing is what the test looks
        // for.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::keyClick(&about, Qt::Key_A);
        QTRY_VERIFY(!about.isVisible());
        QVERIFY(about.Label1->text().startsWith("https://"));
        QVERIFY(about.lbl_VersionNumber->text().contains("19.4 (64-bit)"));

        // The site address from the settings is used only when it is https.
        for (const auto& [stored, shown] :
             {std::pair<QString, QString>{"file:///etc/passwd", webSiteAddress()},
              std::pair<QString, QString>{"https://mirror.example.org/", "https://mirror.example.org/"}}) {
            // The address is read when a box is built, so each row stores its value first and then
            // makes a new box. The file address is ignored and the built-in one shown.
            IniFile(platform::settingsFolder() / "pyrovane.ini").update([&](IniDocument& d) {
                d.setValue("Pyrovane", "WebSite", stored);
            });
            Tfrm_About box(&w);
            QCOMPARE(box.Label1->text(), shown);
        }
    }

    // --- options dialog ---

    void optionPagesByFileSystemAndBootMode_data()
    {
        QTest::addColumn<int>("fs");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("boot");
        QTest::addColumn<bool>("iso");
        QTest::addColumn<bool>("udf");
        QTest::newRow("UDF") << 0 << "DATA" << false << false << true;
        QTest::newRow("ISO") << 1 << "DATA" << false << true << false;
        QTest::newRow("ISO+UDF") << 2 << "DATA" << false << true << true;
        QTest::newRow("boot with UDF") << 0 << "BOOT" << true << true << false;
    }
    // The file system index is 0 for UDF, 1 for ISO and 2 for both, and it decides which of the
    // two pages is shown. Boot mode overrides it: with UDF selected the ISO page appears and the
    // UDF page does not.
    void optionPagesByFileSystemAndBootMode()
    {
        QFETCH(int, fs);
        QFETCH(QString, type);
        QFETCH(bool, boot);
        QFETCH(bool, iso);
        QFETCH(bool, udf);
        TestWindow w;
        w.cb_FS->setCurrentIndex(fs);
        w.CompilationType = type;
        Tfrm_Options d(w);
        QCOMPARE(d.pc_Main->isTabVisible(d.pc_Main->indexOf(d.tab_Boot)), boot);
        QCOMPARE(d.pc_Main->isTabVisible(d.pc_Main->indexOf(d.tab_ISO)), iso);
        QCOMPARE(d.pc_Main->isTabVisible(d.pc_Main->indexOf(d.tab_UDF)), udf);
        QVERIFY(d.pc_Main->isTabVisible(d.pc_Main->indexOf(d.tab_Labels)));
        // The dialog opens on the burn page whichever pages are hidden.
        QCOMPARE(d.pc_Main->currentWidget(), d.tab_Burn);
    }

    void optionsEscapeAndDefaultThenCancelChangeNothing()
    {
        TestWindow w;
        w.Finalize = true;
        w.Ext = true;
        Tfrm_Options d(w);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Default resets the dialog's fields and nothing else. The window's options change on OK,
        // so leaving with Escape afterwards must keep both of them true and must not even create
        // the settings file.
        d.btn_DefaultClick();
        QVERIFY(!d.chk_Ext->isChecked()); // Default clears the ";1" suffix
        QVERIFY(!d.chk_Finalize->isChecked());
        QTest::keyClick(&d, Qt::Key_Escape);
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QVERIFY(w.Finalize && w.Ext);
        QVERIFY(!std::filesystem::exists(platform::settingsFolder() / "pyrovane.ini"));
    }

    void optionsOkWritesEveryKeyAndKeepsOthers()
    {
        // Keys the dialog does not own are stored first, to show that OK updates the file and does
        // not replace it.
        IniFile(platform::settingsFolder() / "pyrovane.ini").update([](IniDocument& d) {
            d.setValue("Pyrovane", "Sleep", "0");
            d.setValue("Pyrovane", "Created", "2001-01-01 00:00:00");
        });
        TestWindow w;
        Tfrm_Options d(w);
        d.chk_Finalize->setChecked(true);
        // Edit1 is the text part of the cache field, and its number ends up in Buffer and under
        // the key "Cache".
        d.Edit1->setText("2048");
        d.txt_Copies->setText("3");
        d.chk_Compilation->setChecked(true);
        d.txt_DiscName->setText("Backup");
        d.btn_OK->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(w.Finalize);
        QCOMPARE(w.Buffer, 2048u);
        QCOMPARE(w.int_Copies, 3);
        QCOMPARE(w.int_Date, 1);
        // The label text is handed to the tool after it is taken over, so the noted call already
        // carries the new name.
        QCOMPARE(w.calls.last(), QString("label:Backup"));
        const IniDocument doc = settings();
        QCOMPARE(doc.readString("Pyrovane", "Finalize", ""), QString("1"));
        QCOMPARE(doc.readString("Pyrovane", "Cache", ""), QString("2048"));
        QCOMPARE(doc.readString("Pyrovane", "FilbrookLabel", ""), QString("Backup"));
        QCOMPARE(doc.readString("Pyrovane", "Dates", ""), QString("1"));
        QCOMPARE(doc.readString("Pyrovane", "Created", ""), QString("2001-01-01 00:00:00"));
        QCOMPARE(doc.readString("Pyrovane", "Sleep", ""), QString("0"));
        QVERIFY(!doc.value("Pyrovane", "Copies")); // copies are never stored
    }

    // The cache's arrows run from 0 to 1024; a larger value can still be
    // typed (four digits) and is kept.
    void cacheArrowsRunFromZeroTo1024()
    {
        TestWindow w;
        Tfrm_Options d(w);
        struct Step {
            int start;
            int steps;
            int expected;
        };
        // Ten steps up from 1020 stop at 1024, and ten down from 3 stop at 0. From a typed 2048 a
        // step in either direction gives 1024: stepping has its own limit, apart from the highest
        // value the field accepts.
        const Step steps[] = {{1020, 10, 1024}, {1024, 1, 1024}, {3, -10, 0}, {0, -1, 0},
                              {128, 1, 129},    {2048, 1, 1024}, {2048, -1, 1024}};
        for (const Step& st : steps) {
            d.ud_Cache->setValue(st.start);
            d.ud_Cache->stepBy(st.steps);
            QVERIFY2(d.ud_Cache->value() == st.expected,
                     qPrintable(QString("%1 %2 gave %3").arg(st.start).arg(st.steps).arg(d.ud_Cache->value())));
        }
        // The arrow keys step the same way.
        d.ud_Cache->setValue(1023);
        QTest::keyClick(d.ud_Cache, Qt::Key_Up);
        QTest::keyClick(d.ud_Cache, Qt::Key_Up);
        QCOMPARE(d.ud_Cache->value(), 1024);
        // Typing is not held to the arrows' limit, so the full four digits reach the window.
        d.Edit1->setText("9999");
        d.btn_OK->click();
        QCOMPARE(w.Buffer, 9999u);
    }

    void optionsOkWithBadFieldChangesNothing_data()
    {
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("copies");
        QTest::newRow("empty cache") << "" << "1";
        QTest::newRow("empty copies") << "128" << "";
    }
    void optionsOkWithBadFieldChangesNothing()
    {
        QFETCH(QString, cache);
        QFETCH(QString, copies);
        TestWindow w;
        Tfrm_Options d(w);
        // Two valid changes are made beside the bad field. If OK took values over one by one
        // before checking them all, one of these would show up in the window.
        d.chk_Lowest->setChecked(true);
        d.chk_Finalize->setChecked(true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // Typing can empty a field before OK is pressed with Enter.
        d.Edit1->setText(cache);
        d.txt_Copies->setText(copies);
        // The complaint is a modal box, so its answer is arranged before OK is pressed. The dialog
        // has to stay open behind it with the error kept in lastError.
        answerNextModal([](QWidget* m) { qobject_cast<QMessageBox*>(m)->button(QMessageBox::Ok)->click(); });
        d.btn_OK->click();
        QVERIFY(d.isVisible());
        QVERIFY(!d.lastError().isEmpty());
        QVERIFY(!w.bool_LowSpeed && !w.Finalize);
        QVERIFY(!std::filesystem::exists(platform::settingsFolder() / "pyrovane.ini"));
    }

    // The engine options are applied after the dialog ends, however it ends. The filter makes sure
    // that the click goes to the options dialog.
    void optionsCommandAppliesEngineOptionsAfterCancel()
    {
        TestWindow w;
        answerNextModal([](QWidget* m) { qobject_cast<Tfrm_Options*>(m)->btn_Cancel->click(); },
                        [](QWidget* m) { return qobject_cast<Tfrm_Options*>(m) != nullptr; });
        w.Options1Click();
        QCOMPARE(w.calls, QStringList{"apply"});
    }

    void optionsOkThatCannotWriteKeepsDialogAndFields()
    {
        // A folder in the place of the settings file makes the write fail on any account, even one
        // that may ignore file permissions.
        std::filesystem::create_directories(platform::settingsFolder() / "pyrovane.ini");
        TestWindow w;
        Tfrm_Options d(w);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.chk_Verify->setChecked(true);
        answerNextModal([](QWidget* m) { qobject_cast<QMessageBox*>(m)->button(QMessageBox::Ok)->click(); });
        d.btn_OK->click();
        QVERIFY(d.isVisible());
        QVERIFY(d.lastError().contains("pyrovane.ini"));
        // Storing comes before taking over, so a failed write leaves the window's options and its
        // disc label as they were.
        QVERIFY(!w.Verify); // nothing taken over that was not stored
        QVERIFY(!w.calls.contains("label:%time%_%dd%%mm%%yyyy%"));
    }

    void optionsCustomDatesAndTokens()
    {
        TestWindow w;
        // Mode 2 means custom dates, and it is the mode that enables the date fields. Each moment
        // is split over two fields: dt_Created shows the day and dt_Created2 the time.
        w.int_Date = 2;
        w.date_CustomCreated = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9));
        Tfrm_Options d(w);
        QVERIFY(d.chk_Custom->isChecked());
        QVERIFY(d.dt_Created->isEnabled() && d.dt_Accessed2->isEnabled());
        QCOMPARE(d.dt_Created->date(), QDate(2020, 5, 6));
        QCOMPARE(d.dt_Created2->time(), QTime(7, 8, 9));
        // Choosing the original dates disables the fields but leaves their captions enabled.
        d.chk_Original->setChecked(true);
        QVERIFY(!d.dt_Created->isEnabled() && !d.dt_Modified2->isEnabled());
        QVERIFY(d.lbl_Created->isEnabled());

        // The automatic setting takes control of the fields that depend on it and gives them back
        // when it is cleared. For booting, the image path stays enabled, since it is still needed.
        d.chk_AutoISO->setChecked(true);
        QVERIFY(!d.cb_Length->isEnabled() && !d.chk_Ext->isEnabled());
        d.chk_AutoISO->setChecked(false);
        QVERIFY(d.cb_Length->isEnabled());
        d.chk_AutoBoot->setChecked(true);
        QVERIFY(!d.cb_Emulation->isEnabled() && d.txt_BootImage->isEnabled());

        // Fills the field to its typing limit of 64. Clicking the day label replaces the four
        // selected letters with "%dd%", which is as long, so the size stays at 64.
        d.txt_DiscName->setText(QString(64, 'n'));
        d.txt_DiscName->setSelection(0, 4);
        QTest::mouseClick(d.lbl_Day, Qt::LeftButton);
        QCOMPARE(d.txt_DiscName->text(), "%dd%" + QString(60, 'n'));
        d.txt_DiscName->setCursorPosition(64);
        // Six more characters at the end give 70: inserting a token goes past the limit that holds
        // for typing, and the caret follows to the end of the token.
        d.InsertDiscNameToken("%disc%");
        QCOMPARE(d.txt_DiscName->text().size(), 70);
        QCOMPARE(d.txt_DiscName->cursorPosition(), 70);
    }

    // Runs only when a folder is named in the environment. The folder must exist already, because
    // saving a picture does not create it.
    void optionsScreenshot()
    {
        const QByteArray out = qgetenv("PYROVANE_SCREENSHOT_DIR");
        if (out.isEmpty())
            QSKIP("set PYROVANE_SCREENSHOT_DIR to keep a picture of the dialog");
        TestWindow w;
        w.CompilationType = "BOOT";
        Tfrm_Options d(w);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        for (QWidget* page : {d.tab_Burn, d.tab_Boot, d.tab_Dates, d.tab_Labels}) {
            d.pc_Main->setCurrentWidget(page);
            // Lets the newly chosen page be laid out and painted before the picture is taken.
            QCoreApplication::processEvents();
            QVERIFY(d.grab().save(QString::fromLocal8Bit(out) + "/options-" + page->objectName()
                                  + QString::number(d.pc_Main->indexOf(page)) + ".png"));
        }
        Tfrm_About about(&w);
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QVERIFY(about.grab().save(QString::fromLocal8Bit(out) + "/about.png"));
    }
};

// The environment is set before the application object exists, since Qt may look for its buses as
// soon as it starts. This is why main is written out instead of using the Qt Test macro. The exit
// code is the number of failed tests, so 0 means success.
int main(int argc, char** argv)
{
    // Never reach a real session manager: a shut-down request must fail here.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pyrovane-test-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);
    ToolWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tool_window_test.moc"
