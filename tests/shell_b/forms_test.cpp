// The shared wait and prompt windows on virtual recorders, each modal window
// answered through its own buttons.
#include "form_fixture.h"

#include "engine/burn_engine.h"
#include "shell/frm_details.h"
#include "shell/frm_erase.h"
#include "shell/frm_init.h"
#include "shell/frm_initfix.h"
#include "shell/frm_insert.h"
#include "shell/frm_readdisc.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTreeWidget>

#include <atomic>

#include <filesystem>
#include <fstream>
#include <optional>

using namespace pyrovane;
using namespace pyrovane::shell;
using shell_b_test::FormTest;
using shell_b_test::waitUntil;
using shell_b_test::whenModal;

namespace {

QStringList comboItems(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

QStringList infoRows(const Tfrm_Surveon& dlg)
{
    QStringList rows;
    for (int i = 0; i < dlg.lw_Info->topLevelItemCount(); ++i)
        rows << dlg.lw_Info->topLevelItem(i)->text(0) + "=" + dlg.lw_Info->topLevelItem(i)->text(1);
    return rows;
}

QStringList treeTexts(const QTreeWidgetItem* item, int depth = 0)
{
    QStringList out{QString(depth * 2, ' ') + item->text(0)};
    for (int i = 0; i < item->childCount(); ++i)
        out << treeTexts(item->child(i), depth + 1);
    return out;
}

QList<QPair<QString, QColor>> logLines(const QTextEdit* log)
{
    QList<QPair<QString, QColor>> out;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next()) {
        QColor c;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            c = it.fragment().charFormat().foreground().color();
        out.append({b.text(), c});
    }
    return out;
}

void saveShot(QWidget& w, const char* name)
{
    if (const char* folder = std::getenv("SHELL_B_SCREENSHOTS"))
        w.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// With SHELL_B_SCREENSHOTS naming a folder, keeps a picture of a window
// there (for looking at the layout under a real X server).
void saveScreenshot(QWidget& w, const char* name)
{
    const char* folder = std::getenv("SHELL_B_SCREENSHOTS");
    if (folder == nullptr)
        return;
    w.show();
    waitUntil([&] { return w.isVisible(); }, 500);
    QApplication::processEvents();
    saveShot(w, name);
    w.hide();
}

// Keeps the status the erase window showed when it appeared.
class RecordingErase : public Tfrm_Erase {
public:
    using Tfrm_Erase::Tfrm_Erase;
    QString shownStatus;

protected:
    void showEvent(QShowEvent* event) override
    {
        Tfrm_Erase::showEvent(event);
        if (shownStatus.isEmpty())
            shownStatus = status();
    }
};

} // namespace

void FormTest::scanAndSelect(int index)
{
    Tfrm_Init scan(&mainWindow());
    scan.exec();
    ASSERT_TRUE(mainWindow().str_InitMessage.isEmpty()) << mainWindow().str_InitMessage.toStdString();
    ASSERT_GT(mainWindow().cb_Drive->count(), index);
    mainWindow().cb_Drive->setCurrentIndex(index);
    ASSERT_TRUE(mainWindow().sdk_Burner->SetBurnDevice(index + 1));
}

// --- recorder scan and failure report ---------------------------------------

TEST_F(FormTest, ScanListsEveryRecorderWithNameVendorAndProduct)
{
    vrec({"create", recorders(), "E", "--vendor", "ACME", "--product", "Writer One"});
    vrec({"create", recorders(), "F", "--vendor", "Globex", "--product", "BD 12"});
    Tfrm_Init scan(&mainWindow());
    EXPECT_EQ(scan.windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    EXPECT_EQ(scan.size(), QSize(350, 64));
    EXPECT_EQ(scan.status(), "Scanning drives, please wait...");
    scan.exec();
    EXPECT_TRUE(mainWindow().str_InitMessage.isEmpty());
    EXPECT_EQ(comboItems(mainWindow().cb_Drive), (QStringList{"E: ACME Writer One", "F: Globex BD 12"}));
    EXPECT_TRUE(mainWindow().sdk_Burner->Active());
    // Device number = row index + 1.
    EXPECT_EQ(mainWindow().sdk_Burner->GetDeviceInfoEntry(2).DriveLetter, "F");
}

TEST_F(FormTest, ReadersAreListedOnlyWhenNoRecorderIsFound)
{
    // A drive that writes nothing is a reader.
    auto makeReader = [&](const std::string& name) {
        vrec({"create", recorders(), name, "--vendor", "ROMCo", "--product", "Reader"});
        const std::string file = recorder(name) + "/recorder.txt";
        std::ifstream in(file);
        std::string text, line;
        while (std::getline(in, line))
            text += (line.rfind("writes", 0) == 0 ? std::string("writes") : line) + "\n";
        in.close();
        std::ofstream(file) << text;
    };
    makeReader("R");
    {
        Tfrm_Init scan(&mainWindow());
        scan.exec();
    }
    EXPECT_TRUE(mainWindow().str_InitMessage.isEmpty());
    EXPECT_EQ(comboItems(mainWindow().cb_Drive), QStringList{"R: ROMCo Reader"});
    EXPECT_FALSE(mainWindow().sdk_Burner->BurningDevicesOnly());

    // With a recorder beside it, the first attempt already succeeds.
    window.reset();
    vrec({"create", recorders(), "W", "--vendor", "ACME", "--product", "Writer"});
    {
        Tfrm_Init scan(&mainWindow());
        scan.exec();
    }
    EXPECT_EQ(comboItems(mainWindow().cb_Drive), QStringList{"W: ACME Writer"});
    EXPECT_TRUE(mainWindow().sdk_Burner->BurningDevicesOnly());
}

TEST_F(FormTest, ScanWithoutAnyRecorderLeaves452AndTheReportExplains)
{
    std::filesystem::create_directories(recorders());
    {
        Tfrm_Init scan(&mainWindow());
        scan.exec();
    }
    EXPECT_EQ(mainWindow().str_InitMessage, "452");
    EXPECT_EQ(mainWindow().cb_Drive->count(), 0);

    pyrovane::test::TempDir noDevices("shell-b-dev");
    Tfrm_InitFix report(&mainWindow(), QString::fromStdString(noDevices.path().string()));
    report.setWindowTitle(mainWindow().str_InitMessage);
    bool closedByButton = false;
    whenModal<Tfrm_InitFix>([&](Tfrm_InitFix* dlg) {
        saveShot(*dlg, "initfix");
        closedByButton = true;
        dlg->btn_Close->click();
    });
    report.exec();
    EXPECT_TRUE(closedByButton);
    EXPECT_EQ(report.windowTitle(), "Error 452");
    EXPECT_EQ(report.lbl_Message->text(), "Initialization failed");
    const auto lines = logLines(report.mem_MainLog);
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[0].first, "Initialization failed 452");
    EXPECT_EQ(lines[0].second, QColor(255, 0, 0));
    EXPECT_EQ(lines[1].first, "Optical drive cannot be detected");
    EXPECT_EQ(lines[2].first, "");
    EXPECT_EQ(lines[3].first, "Make sure that optical device is connected to the computer.");
    EXPECT_EQ(lines[3].second, QColor(0, 0, 128));
}

TEST_F(FormTest, EngineThatCannotBeActivatedGivesTheNoEngineReport)
{
    vrec({"create", recorders(), "E"});
    // Only one component of a process may be active: the scan's activation fails.
    engine::TBurnEngine other;
    other.SetActive(true);
    ASSERT_EQ(other.LastError(), 0);
    {
        Tfrm_Init scan(&mainWindow());
        scan.exec();
    }
    EXPECT_EQ(mainWindow().str_InitMessage, "Unable to initialize SDK");
    EXPECT_EQ(mainWindow().cb_Drive->count(), 0);

    Tfrm_InitFix report(&mainWindow());
    report.setWindowTitle(mainWindow().str_InitMessage);
    whenModal<Tfrm_InitFix>([](Tfrm_InitFix* dlg) { dlg->btn_Close->click(); });
    report.exec();
    EXPECT_EQ(report.windowTitle(), "Error");
    EXPECT_EQ(report.lbl_Message->text(), "Unable to initialize SDK");
    const auto lines = logLines(report.mem_MainLog);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].first, "Unable to initialize SDK");
    EXPECT_EQ(lines[2].first, "The application DLL could not be found.");
    EXPECT_EQ(lines[4].first, "Try to re-install the software.");
    EXPECT_EQ(lines[4].second, QColor(0, 128, 0));
}

TEST(InitFixReport, HintsFollowTheFailureAndTheDriveAccess)
{
    shell_b_test::app();
    struct Case {
        QString failure;
        OpticalAccess access;
        QString caption;
        QStringList lines;
    } cases[] = {
        {"SCSI error 5", {true, true}, "Error",
         {"SCSI error 5", "", "The application DLL could not be found.", "",
          "Try to re-install the software."}},
        {"452", {false, false}, "Error 452",
         {"Initialization failed 452", "Optical drive cannot be detected", "",
          "Make sure that optical device is connected to the computer.", "",
          "No drive? Set PYROVANE_VIRTUAL_RECORDERS to a folder of virtual recorders (README: \"Trying "
          "it with a virtual recorder\")."}},
        {"452", {true, true}, "Error 452",
         {"Initialization failed 452", "Optical drive found, but cannot be accessed", "",
          "Check system security settings and allow access to optical drive.", ""}},
        {"452", {true, false}, "Error 452",
         {"Initialization failed 452", "Optical drive found, but cannot be accessed", "",
          "Check system security settings and allow access to optical drive.", "",
          "Ask for read and write access to the optical drive's device node (usually "
          "membership of the group \"cdrom\"), then log in again."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.toStdString());
        const InitFixReport r = buildInitFixReport(c.failure, c.access);
        EXPECT_EQ(r.caption, c.caption);
        QStringList texts;
        for (const ReportLine& l : r.lines)
            texts << l.text;
        EXPECT_EQ(texts, c.lines);
    }
}

TEST(InitFixReport, DarkStyleLightensTheRedLines)
{
    shell_b_test::app();
    ToolMainWindow main;
    main.bool_DarkStyle = true;
    Tfrm_InitFix report(&main);
    report.AddToLog("red", clLogRed);
    report.AddToLog("navy", clReportNavy);
    const auto lines = logLines(report.mem_MainLog);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].second, QColor(0xE4, 0x61, 0x61));
    EXPECT_EQ(lines[1].second, QColor(0, 0, 128));
}

TEST(InitFixReport, ProbeFindsOpticalNodes)
{
    pyrovane::test::TempDir dev("shell-b-dev");
    EXPECT_FALSE(probeOpticalAccess(QString::fromStdString(dev.path().string())).hasOpticalDrive);
    pyrovane::test::writeFile(dev / "sda", "");
    pyrovane::test::writeFile(dev / "srx", "");
    EXPECT_FALSE(probeOpticalAccess(QString::fromStdString(dev.path().string())).hasOpticalDrive);
    pyrovane::test::writeFile(dev / "sr1", "");
    const OpticalAccess a = probeOpticalAccess(QString::fromStdString(dev.path().string()));
    EXPECT_TRUE(a.hasOpticalDrive);
    EXPECT_TRUE(a.canAccessDrives);
}

// --- disc-reading wait ---------------------------------------------------------

TEST_F(FormTest, ReadingWaitClassifiesBlankAppendableAndClosedDiscs)
{
    const std::string image = makeImage("data");
    vrec({"create", recorders(), "A"});
    vrec({"create", recorders(), "B"});
    vrec({"create", recorders(), "C"});
    vrec({"create", recorders(), "D"});
    vrec({"insert", recorder("A"), "CD-R"});
    vrec({"insert", recorder("B"), "DVD+R", "--from", image});
    vrec({"insert", recorder("C"), "BD-RE", "--from", image});
    scanAndSelect(0);
    struct Case {
        int index;
        bool noDisc;
        int isItDVD;
        std::optional<engine::TMediumStatus> status;
    } cases[] = {
        {0, false, 1, engine::mtEmptyDisk},
        {1, false, 2, engine::mtIncompleteDisk},
        {2, false, 3, std::nullopt},
        {3, true, 1, std::nullopt}, // nothing inserted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        mainWindow().cb_Drive->setCurrentIndex(c.index);
        ASSERT_TRUE(mainWindow().sdk_Burner->SetBurnDevice(c.index + 1));
        Tfrm_ReadDisc wait(&mainWindow());
        EXPECT_EQ(wait.status(), "Gathering information, please wait...");
        wait.exec();
        EXPECT_EQ(mainWindow().sdk_NoDisc, c.noDisc);
        EXPECT_EQ(mainWindow().IsItDVD, c.isItDVD);
        if (c.status) {
            EXPECT_EQ(mainWindow().sdk_Burner->MediumInformation().MediumStatus, *c.status);
        }
    }
}

TEST_F(FormTest, SecondReadAfterEjectReportsNoDisc)
{
    vrec({"create", recorders(), "E"});
    vrec({"insert", recorder("E"), "DVD+RW"});
    scanAndSelect(0);
    {
        Tfrm_ReadDisc wait(&mainWindow());
        wait.exec();
    }
    EXPECT_FALSE(mainWindow().sdk_NoDisc);
    EXPECT_EQ(mainWindow().IsItDVD, 2);
    vrec({"eject", recorder("E")});
    {
        Tfrm_ReadDisc wait(&mainWindow());
        wait.exec();
    }
    EXPECT_TRUE(mainWindow().sdk_NoDisc);
    EXPECT_EQ(mainWindow().IsItDVD, 1);
}

// A reading wait whose worker holds until it is released, as a slow drive does.
class HeldRead : public Tfrm_ReadDisc {
public:
    using Tfrm_ReadDisc::Tfrm_ReadDisc;
    std::atomic<bool> release{false};
    std::atomic<bool> reading{false};

protected:
    DiscReadResult readMedium(engine::TBurnEngine&) override
    {
        reading = true;
        while (!release)
            QThread::msleep(5);
        return {false, 3};
    }
};

TEST_F(FormTest, WaitWindowRefusesToCloseWhileItsWorkerRuns)
{
    vrec({"create", recorders(), "E"});
    scanAndSelect(0);
    HeldRead wait(&mainWindow());
    bool stayedOpen = false;
    whenModal<Tfrm_ReadDisc>([&](Tfrm_ReadDisc* modal) {
        auto* dlg = static_cast<HeldRead*>(modal);
        ASSERT_TRUE(waitUntil([dlg] { return dlg->reading.load(); }));
        dlg->close(); // what closing all windows on SIGTERM does
        QApplication::processEvents();
        stayedOpen = dlg->isVisible();
        dlg->release = true;
    });
    wait.exec();
    EXPECT_TRUE(stayedOpen);
    // The overridden reading decides the result the main window gets.
    EXPECT_FALSE(mainWindow().sdk_NoDisc);
    EXPECT_EQ(mainWindow().IsItDVD, 3);
}

// --- insert prompt ----------------------------------------------------------------

TEST_F(FormTest, InsertPromptOpensTheTrayBeforeCancelIsOffered)
{
    vrec({"create", recorders(), "E"});
    vrec({"insert", recorder("E"), "CD-R"});
    scanAndSelect(0);
    mainWindow().ModalOK = true;

    Tfrm_Insert prompt(&mainWindow());
    prompt.lbl_Message->setText("The disc is full.");
    prompt.lbl_Media->setText("Insert a blank disc.");
    EXPECT_EQ(prompt.windowTitle(), "Waiting for disc [E:]");
    EXPECT_FALSE(prompt.btn_Cancel->isEnabled());
    bool trayOpenedFirst = false;
    whenModal<Tfrm_Insert>([&](Tfrm_Insert* dlg) {
        ASSERT_TRUE(waitUntil([dlg] { return dlg->btn_Cancel->isEnabled(); }));
        saveShot(*dlg, "insert");
        // Ejecting a virtual recorder takes its medium out.
        trayOpenedFirst = !std::filesystem::exists(recorder("E") + "/medium/state.txt");
        dlg->btn_Cancel->click();
    }, 5000);
    prompt.exec();
    EXPECT_TRUE(trayOpenedFirst);
    EXPECT_FALSE(mainWindow().ModalOK);

    Tfrm_Insert again(&mainWindow());
    whenModal<Tfrm_Insert>([](Tfrm_Insert* dlg) { dlg->btn_OK->click(); });
    again.exec();
    EXPECT_TRUE(mainWindow().ModalOK);
}

// OK before the start timer has run: the prompt is answered and the disc
// that went in stays in.
TEST_F(FormTest, InsertPromptAnsweredBeforeItsTimerLeavesTheTrayClosed)
{
    vrec({"create", recorders(), "E"});
    vrec({"insert", recorder("E"), "CD-R"});
    scanAndSelect(0);
    mainWindow().show();
    Tfrm_Insert prompt(&mainWindow());
    prompt.show(); // the 10 ms timer has not run yet
    prompt.btn_OK->click();
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_TRUE(mainWindow().ModalOK);
    QElapsedTimer t;
    t.start();
    waitUntil([&] { return t.elapsed() > 200; });
    EXPECT_TRUE(std::filesystem::exists(recorder("E") + "/medium/state.txt")) << "the tray was opened after OK";
    EXPECT_FALSE(prompt.btn_Cancel->isEnabled());
}

TEST_F(FormTest, EscapeIsIgnoredUntilTheTrayHasBeenOpened)
{
    vrec({"create", recorders(), "E"});
    scanAndSelect(0);
    mainWindow().show();
    Tfrm_Insert prompt(&mainWindow());
    prompt.show(); // the 10 ms timer has not run yet
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&prompt, &esc);
    EXPECT_TRUE(prompt.isVisible());
    EXPECT_TRUE(waitUntil([&] { return prompt.btn_Cancel->isEnabled(); }));
    QApplication::sendEvent(&prompt, &esc);
    EXPECT_FALSE(prompt.isVisible());
    EXPECT_FALSE(mainWindow().ModalOK);
}

// --- erase window -----------------------------------------------------------------

TEST(EraseWindow, ElapsedTimeHasTwoDigitFields)
{
    struct Case {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {9, "00:09"}, {65, "01:05"}, {3599, "59:59"}, {6000, "100:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(elapsedText(c.seconds), QString::fromLatin1(c.text));
}

TEST_F(FormTest, EraseOfADvdRwEndsWithTheEngineEventAndABlankDisc)
{
    const std::string image = makeImage("rw");
    vrec({"create", recorders(), "E"});
    vrec({"insert", recorder("E"), "DVD-RW", "--from", image});
    scanAndSelect(0);
    mainWindow().EraseError = "left over";

    RecordingErase erase(&mainWindow());
    erase.QuickErase = false;
    const int result = erase.exec(); // closes only through the erase-done event
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(erase.shownStatus, "Formatting disc, please wait... 00:00");
    EXPECT_TRUE(mainWindow().EraseError.isEmpty()) << mainWindow().EraseError.toStdString();

    Tfrm_ReadDisc wait(&mainWindow());
    wait.exec();
    EXPECT_FALSE(mainWindow().sdk_NoDisc);
    EXPECT_EQ(mainWindow().sdk_Burner->MediumInformation().MediumStatus, engine::mtEmptyDisk);
}

TEST_F(FormTest, FailedEraseClosesTheWindowWithTheErrorText)
{
    vrec({"create", recorders(), "E"});
    vrec({"insert", recorder("E"), "CD-R"});
    scanAndSelect(0);
    mainWindow().EraseError.clear();
    RecordingErase erase(&mainWindow());
    erase.QuickErase = true;
    EXPECT_EQ(erase.exec(), QDialog::Accepted);
    EXPECT_EQ(erase.shownStatus, "Erasing disc, please wait... 00:00");
    EXPECT_FALSE(mainWindow().EraseError.isEmpty());
}

// --- medium details ---------------------------------------------------------------

TEST_F(FormTest, DetailsOfNoDiscShowOneRowAndNoTree)
{
    vrec({"create", recorders(), "E"});
    scanAndSelect(0);
    mainWindow().sdk_NoDisc = false; // left from an earlier read
    QStringList rows;
    int treeItems = -1;
    whenModal<Tfrm_Surveon>([&](Tfrm_Surveon* dlg) {
        rows = infoRows(*dlg);
        treeItems = dlg->tv_Disc->topLevelItemCount();
        dlg->btn_Ok->click();
    });
    mainWindow().btn_InfoClick(); // reads the disc, then shows the details
    EXPECT_EQ(rows, QStringList{"No disc="});
    EXPECT_EQ(treeItems, 0);
}

TEST_F(FormTest, DetailsOfBlankAppendableAndClosedDiscs)
{
    const std::string image = makeImage("closed", 3 * 1048576);
    vrec({"create", recorders(), "A"});
    vrec({"create", recorders(), "B"});
    vrec({"create", recorders(), "C"});
    vrec({"insert", recorder("A"), "CD-R"});
    vrec({"insert", recorder("B"), "DVD+R", "--from", image});
    vrec({"insert", recorder("C"), "CD-R", "--from", image, "--closed"});
    vrec({"create", recorders(), "D"});
    vrec({"create", recorders(), "E"});
    vrec({"insert", recorder("D"), "DVD+RW", "--from", image});
    vrec({"insert", recorder("E"), "DVD+RW"});
    scanAndSelect(0);

    auto details = [&](int index) {
        mainWindow().cb_Drive->setCurrentIndex(index);
        EXPECT_TRUE(mainWindow().sdk_Burner->SetBurnDevice(index + 1));
        Tfrm_ReadDisc wait(&mainWindow());
        wait.exec();
        auto dlg = std::make_unique<Tfrm_Surveon>(&mainWindow());
        return dlg;
    };

    auto blank = details(0);
    QStringList rows = infoRows(*blank);
    ASSERT_EQ(rows.size(), 6);
    EXPECT_EQ(rows[0], "Disc type=CD-R");
    EXPECT_EQ(rows[1], "Disc status=Empty disc");
    EXPECT_EQ(rows[3], "Used space=0 MB");
    EXPECT_EQ(rows[5], "Sessions=0");
    ASSERT_EQ(blank->tv_Disc->topLevelItemCount(), 1);
    EXPECT_EQ(treeTexts(blank->tv_Disc->topLevelItem(0)), QStringList{"CD-R"});

    auto open = details(1);
    rows = infoRows(*open);
    EXPECT_EQ(rows[0], "Disc type=DVD+R");
    EXPECT_EQ(rows[1], "Disc status=Incomplete disc");
    EXPECT_EQ(rows[5], "Sessions=1");
    const QStringList openTree = treeTexts(open->tv_Disc->topLevelItem(0));
    ASSERT_EQ(openTree.size(), 3);
    EXPECT_TRUE(openTree[1].startsWith("  Session 01 (")) << openTree[1].toStdString();
    EXPECT_TRUE(openTree[2].startsWith("    Track 01: ")) << openTree[2].toStdString();
    EXPECT_TRUE(openTree[2].contains("ISO9660")) << openTree[2].toStdString();

    saveScreenshot(*open, "details-appendable");
    auto closed = details(2);
    rows = infoRows(*closed);
    EXPECT_EQ(rows[1], "Disc status=Complete disc");
    EXPECT_EQ(rows[4], "Free space=0 MB");
    EXPECT_EQ(rows[3], "Used space=" + closed->tv_Disc->topLevelItem(0)->child(0)->text(0)
                                          .section('(', 1).section(')', 0, 0));

    // An overwritable disc is blank only when track 1 has no file system,
    // whatever status the drive reports.
    EXPECT_NE(infoRows(*details(3))[1], "Disc status=Empty disc");
    EXPECT_EQ(infoRows(*details(4))[1], "Disc status=Empty disc");
}

TEST_F(FormTest, AudioTracksCountFullAudioSectors)
{
    vrec({"create", recorders(), "E"});
    vrec({"insert", recorder("E"), "CD-R"});
    // Two audio tracks of one minute (4500 sectors of 2352 bytes, 10.1 MB
    // each) in one closed session.
    {
        const std::string state = recorder("E") + "/medium/state.txt";
        std::ifstream in(state);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        in.close();
        const auto pos = text.find("closed 0");
        ASSERT_NE(pos, std::string::npos) << text;
        text.replace(pos, 8, "closed 1");
        text += "session 1 0 9000 ok\n";
        text += "track 1 1 0 4500 audio\ntrack 2 1 4500 4500 audio\n";
        std::ofstream(state) << text;
    }
    scanAndSelect(0);
    Tfrm_ReadDisc wait(&mainWindow());
    wait.exec();
    ASSERT_FALSE(mainWindow().sdk_NoDisc);
    Tfrm_Surveon dlg(&mainWindow());
    ASSERT_EQ(dlg.tv_Disc->topLevelItemCount(), 1);
    const QStringList tree = treeTexts(dlg.tv_Disc->topLevelItem(0));
    ASSERT_EQ(tree.size(), 4);
    EXPECT_EQ(tree[0], "Sonarel");
    EXPECT_EQ(tree[1], "  Session 01 (20 MB)");   // 2 x 10,584,000 bytes
    EXPECT_EQ(tree[2], "    Track 01: 10 MB");    // 2048-byte sectors would give 9 MB
    EXPECT_EQ(tree[3], "    Track 02: 10 MB");
    EXPECT_EQ(infoRows(dlg)[3], "Used space=20 MB");
    saveScreenshot(dlg, "details-audio");
}
