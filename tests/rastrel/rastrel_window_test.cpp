// The image tool's window in this process: the settings it restores and
// writes, its captions and label, and the make road's room check and
// failure handling with a replaced free-space query.

#include "compilation/model/compilation_tree.h"
#include "engine/burn_engine.h"
#include "shell/frm_options.h"
#include "shell/ini_file.h"
#include "span_iso/rastrel/rastrel_main.h"
#include "tests/support/task_bar_record.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTabWidget>
#include <QTimer>

#include <sys/mount.h>

#include <memory>

using pyrovane::rastrel::Tfrm_Main;
using pyrovane::test::readFile;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Answers the next message box named `name` with `button` and keeps its
// text. A box that does not come within a few seconds leaves `text` empty.
std::shared_ptr<QString> answerNextBox(const QString& name,
                                       QMessageBox::StandardButton button = QMessageBox::Ok)
{
    // Shared with the timer's callback, which fills it while the caller is still blocked inside
    // the call that opened the box. The helper must therefore be armed before that call.
    auto text = std::make_shared<QString>();
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, text, name, started, button] {
        // Null when nothing modal is open or when the modal widget is not a message box; both just
        // mean another round.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && box->objectName() == name) {
            *text = box->text();
            box->button(button)->click();
        } else if (started->elapsed() < 5000) {
            // Looks again 5 ms later. Once 5000 ms have passed without a match, control falls
            // through to the clean-up instead.
            return;
        }
        timer->stop();
        timer->deleteLater();
    });
    timer->start();
    return text;
}

// Runs `action` on the options dialog once it shows, then presses OK.
void onOptionsDialog(const std::function<void(pyrovane::shell::Tfrm_Options&)>& action)
{
    // Has to be armed before the call that opens the dialog, since that call returns only after
    // OK. There is no time limit here, so the timer keeps looking until a dialog shows.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* dialog = qobject_cast<pyrovane::shell::Tfrm_Options*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // Stopped before the action runs, so that events handled during the action or the OK click
        // cannot start it a second time.
        timer->stop();
        timer->deleteLater();
        action(*dialog);
        dialog->btn_OK->click();
    });
    timer->start();
}

} // namespace

// Drives a real window through its widgets and handlers. A test writes its settings first, then
// calls start(), and at the end clears Confirm and closes the window. Steps that open a modal box
// need their answer armed beforehand, because the call does not return until the box is closed.
class RastrelWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> appData;
    std::unique_ptr<TempDir> work;

    // Lies below the folder that init() puts into APPDATA, so settings written here are the ones
    // the window restores.
    fs::path ini() const { return appData->path() / "Pyrovane" / "Pyrovane" / "pyrovane.ini"; }

    // A window started as the program starts it, up to the end of its
    // start-up road.
    std::unique_ptr<Tfrm_Main> start(const QStringList& args,
                                     const std::function<void(Tfrm_Main&)>& before = {})
    {
        // The order matters: `before` runs on the bare window, so replaced queries and recorders
        // are in place before ReadCommandLine. Arguments with a source and a destination start a
        // make without any click.
        auto w = std::make_unique<Tfrm_Main>();
        if (before)
            before(*w);
        w->FormCreate();
        w->ReadCommandLine(args);
        w->show();
        // On a timeout the macro leaves with a plain return, which a function returning a pointer
        // does not allow; the lambda gives it a void function to leave. The test is then marked as
        // failed, but the window is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(w->sdk_Burner->Active(), 5000); }();
        return w;
    }

    // Call this before start(); a window that is already up has restored its values.
    void writeSettings(const std::string& text) { writeFile(ini(), text); }

private slots:
    // Qt Test runs this before each test function and again before each data row, so no row sees
    // the settings another one wrote.
    void init()
    {
        appData = std::make_unique<TempDir>("rastrel-win-app");
        work = std::make_unique<TempDir>("rastrel-win");
        qputenv("APPDATA", QByteArray::fromStdString(appData->path().string()));
        // Two files, which is the count the tests wait for after adding the folder. The 100000
        // bytes also give a lower bound for the made image and are more than the 64k disk of the
        // full-disk test can hold.
        writeFile(work->path() / "src" / "a.bin", std::string(100000, 'a'));
        writeFile(work->path() / "src" / "sub" / "b.txt", "bee\n");
    }

    // Rows for the test of the same name without "_data". A number past the list and a text that
    // is no number both select entry 0.
    void discSizeIsRestoredAndWritten_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::newRow("DVD DL") << "2" << 2;
        QTest::newRow("Blu-ray 25GB") << "3" << 3;
        QTest::newRow("Blu-ray XL 128GB") << "6" << 6;
        QTest::newRow("out of the list") << "7" << 0;
        QTest::newRow("not a number") << "x" << 0;
    }
    void discSizeIsRestoredAndWritten()
    {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        writeSettings("[ISO]\nMedia=" + stored.toStdString() + "\n[Pyrovane]\nCache=64\nDevice=3\n");
        auto w = start({});
        QCOMPARE(w->cb_Disc->currentIndex(), selected);
        // Cache is stored in units of 1048576 bytes: 64 becomes 67108864.
        QCOMPARE(w->sdk_Burner->Options.CacheSize, std::int64_t(64) * 1048576);
        // Stays 1 although the settings name device 3, as that key belongs to the other tools.
        QCOMPARE(w->sdk_Burner->BurnDevice(), 1);
        QVERIFY(w->cb_Drive->isHidden());
        // No row starts at 5, so a 5 in the file afterwards can only come from this choice.
        w->cb_Disc->setCurrentIndex(5);
        w->Confirm = false;
        w->close();
        // Read from the disk after closing. The default of -1 keeps a missing key from passing as
        // a stored value.
        const pyrovane::shell::IniDocument doc = pyrovane::shell::IniFile(ini()).read();
        QCOMPARE(doc.readInteger(QStringLiteral("ISO"), QStringLiteral("Media"), -1), 5LL);
        // The recorder key of the other tools stays as they wrote it.
        QCOMPARE(doc.readInteger(QStringLiteral("Pyrovane"), QStringLiteral("Device"), -1), 3LL);
    }

    void captionsByType()
    {
        {
            // Each window lives in a block of its own, so the first is destroyed before the second
            // starts.
            auto w = start({QStringLiteral("BOOT")});
            QCOMPARE(w->windowTitle(), QStringLiteral("Rastrel Boot - Pyrovane Premium"));
            QVERIFY(w->cb_FS->isHidden());
            QCOMPARE(w->btn_Burn->text(), QStringLiteral("Make"));
            w->Confirm = false;
        w->close();
        }
        {
            auto w = start({});
            QCOMPARE(w->windowTitle(), QStringLiteral("Rastrel - Pyrovane Premium"));
            QVERIFY(!w->cb_FS->isHidden());
            w->Confirm = false;
        w->close();
        }
    }

    void labelTemplateHasNoDiscNumber()
    {
        writeSettings("[Pyrovane]\nISODiscLabel=Backup%DISC%\n");
        auto w = start({});
        QCOMPARE(w->txt_DiscName->text(), QStringLiteral("Backup"));
        // Only the text box drops the placeholder; the template itself is kept whole.
        QCOMPARE(w->str_DiscTitle, QStringLiteral("Backup%DISC%"));
        w->Confirm = false;
        w->close();
    }

    // A compilation file of the data tool that continued a disc: a folder
    // and a file imported from it ("m") beside an own file and folder.
    fs::path writeContinuedCompilation()
    {
        // The sizes are chosen so that the sum tells which rule was used: 500 is the own file
        // alone, 1500 includes the imported 1000. The source of own.txt does not exist, so its
        // size has to come from the attribute.
        const fs::path file = work->path() / "continued.pvfl";
        writeFile(file,
                  "<compilation name=\"Old\">"
                  "<dir name=\"old\" date=\"01.02.2020 10:00:00\" parameter=\"m\" priority=\"0\" "
                  "hidden=\"0\" size=\"0\">"
                  "<file name=\"a.bin\" date=\"01.02.2020 10:00:00\" parameter=\"m\" priority=\"0\" "
                  "hidden=\"0\" size=\"1000\" source=\"\"/></dir>"
                  "<dir name=\"new\" date=\"01.02.2020 10:00:00\" parameter=\"\" priority=\"0\" "
                  "hidden=\"0\" size=\"0\"/>"
                  "<file name=\"own.txt\" date=\"01.02.2020 10:00:00\" parameter=\"\" priority=\"0\" "
                  "hidden=\"0\" size=\"500\" source=\"/nowhere/own.txt\"/>"
                  "</compilation>");
        return file;
    }

    static int rowNamed(const Tfrm_Main& w, const QString& name)
    {
        // Searches only the folder now listed, with an exact match of the name. Call FillList
        // first when the item lies elsewhere, and look the row up again after a removal, as row
        // numbers shift.
        for (int i = 0; i < w.listModel->rowCount(); ++i)
            if (w.listModel->row(i).caption == name)
                return i;
        return -1;
    }

    static void selectOnly(Tfrm_Main& w, int row)
    {
        // The selection below adds to what is selected, so without this an earlier choice would be
        // removed or dragged along.
        w.fileList->clearSelection();
        w.fileList->selectionModel()->select(w.listModel->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void importedItemsCountInTotalsAndFolderSums()
    {
        const QString file = q(writeContinuedCompilation());
        // The data tool's rule leaves the imported bytes out: they are on the
        // disc already.
        pyrovane::compilation::CompilationTree dataTool;
        // The two loaders answer in opposite ways: the tree gives a false value on success, the
        // window gives true.
        QVERIFY(!dataTool.LoadCompilation(file));
        QCOMPARE(dataTool.int_TotalSize, std::int64_t(500));

        auto w = start({});
        QVERIFY(w->LoadCompilation(file));
        // 1000 imported bytes and 500 own ones. The counts likewise take in a.bin and own.txt, and
        // the folders old and new.
        QCOMPARE(w->xml_Compilation.int_TotalSize, std::int64_t(1500));
        QCOMPARE(w->xml_Compilation.int_TotalFiles, std::int64_t(2));
        QCOMPARE(w->xml_Compilation.int_TotalFolders, std::int64_t(2));
        const int old = rowNamed(*w, QStringLiteral("old"));
        // rowNamed gives -1 for a missing item, which must not reach row() below.
        QVERIFY(old >= 0);
        // The folder's own size attribute is 0; the 1000 is the sum of what it holds.
        QCOMPARE(w->listModel->row(old).bytes, std::int64_t(1000));
        w->Confirm = false;
        w->close();
    }

    void removingImportedItemsWritesNoChangeList()
    {
        auto w = start({});
        QVERIFY(w->LoadCompilation(q(writeContinuedCompilation())));
        // Inside the imported folder: the file goes with its bytes.
        w->FillList(QStringLiteral("\\old"));
        selectOnly(*w, rowNamed(*w, QStringLiteral("a.bin")));
        w->btn_RemoveClick();
        // 1500 less the 1000 of a.bin, and one file of two is left.
        QCOMPARE(w->xml_Compilation.int_TotalSize, std::int64_t(500));
        QCOMPARE(w->xml_Compilation.int_TotalFiles, std::int64_t(1));
        w->FillList(QStringLiteral("\\"));
        // The row is looked up after the list has gone back to the root, because "old" is not
        // listed inside itself.
        selectOnly(*w, rowNamed(*w, QStringLiteral("old")));
        w->btn_RemoveClick();
        QCOMPARE(w->xml_Compilation.int_TotalFolders, std::int64_t(1));
        QCOMPARE(rowNamed(*w, QStringLiteral("old")), -1);
        // Removing items marked "m" must queue no entry here, though both removals above were of
        // such items.
        QVERIFY(w->lw_ToDo.empty());
        w->Confirm = false;
        w->close();
    }

    void importedFolderCanBeDraggedOntoAFolder()
    {
        auto w = start({});
        QVERIFY(w->LoadCompilation(q(writeContinuedCompilation())));
        // The selection is what is being dragged and lw_FilesDragOver takes only the target row,
        // so this has to come first.
        selectOnly(*w, rowNamed(*w, QStringLiteral("old")));
        QVERIFY(w->lw_FilesDragOver(rowNamed(*w, QStringLiteral("new"))));
        // Files are no drop targets.
        QVERIFY(!w->lw_FilesDragOver(rowNamed(*w, QStringLiteral("own.txt"))));
        w->Confirm = false;
        w->close();
    }

    void optionsDialogPagesAndKeys_data()
    {
        // `type` goes to the command line and `fs` to the FS key. In each row the page that opens
        // is also the first visible one.
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("fs");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("visible");
        // Index 2 stands for both file systems in the DATA row below, yet with BOOT the UDF page
        // stays hidden.
        QTest::newRow("boot") << "BOOT" << 2 << "Boot" << QStringList{"Boot", "ISO", "Dates", "Labels"};
        QTest::newRow("iso+udf") << "DATA" << 2 << "ISO" << QStringList{"ISO", "UDF", "Dates", "Labels"};
        QTest::newRow("udf") << "DATA" << 0 << "UDF" << QStringList{"UDF", "Dates", "Labels"};
        QTest::newRow("iso") << "DATA" << 1 << "ISO" << QStringList{"ISO", "Dates", "Labels"};
    }
    // The image tool's options have no burning page, open on the page of
    // what is made, and OK leaves the burning keys of the other tools alone.
    void optionsDialogPagesAndKeys()
    {
        QFETCH(QString, type);
        QFETCH(int, fs);
        QFETCH(QString, current);
        QFETCH(QStringList, visible);
        // Verify is left out on purpose: the test can then see that OK changes no burning key and
        // adds none either.
        writeSettings("[Pyrovane]\nCache=512\nLowSpeed=1\nFinalize=1\nEject=1\nFS=" + std::to_string(fs) + "\n");
        auto w = start({type});
        QString shownPage;
        QStringList shownPages;
        // Starts as true so that the check below fails if the dialog was never reached.
        bool multiLabel = true;
        // The values are only copied here and compared after the dialog has closed, because a
        // failed check inside the lambda would leave just the lambda, not the test.
        onOptionsDialog([&](pyrovane::shell::Tfrm_Options& d) {
            shownPage = d.pc_Main->tabText(d.pc_Main->currentIndex());
            for (int i = 0; i < d.pc_Main->count(); ++i)
                if (d.pc_Main->isTabVisible(i))
                    shownPages << d.pc_Main->tabText(i);
            multiLabel = d.chk_Multilabel->isVisible();
            d.txt_DiscName->setText(QStringLiteral("Image%disc%"));
        });
        // Returns once the armed timer has pressed OK, so the file and the window can be checked
        // right after it.
        w->Options1Click();
        QCOMPARE(shownPage, current);
        QCOMPARE(shownPages, visible);
        QVERIFY(!multiLabel);
        const pyrovane::shell::IniDocument doc = pyrovane::shell::IniFile(ini()).read();
        const QString main = QStringLiteral("Pyrovane");
        QCOMPARE(doc.readInteger(main, QStringLiteral("Cache"), -1), 512LL);
        QVERIFY(doc.readBool(main, QStringLiteral("LowSpeed"), false));
        QVERIFY(doc.readBool(main, QStringLiteral("Finalize"), false));
        QVERIFY(doc.readBool(main, QStringLiteral("Eject"), false));
        QVERIFY(!doc.value(main, QStringLiteral("Verify")).has_value());
        QCOMPARE(doc.readString(main, QStringLiteral("ISODiscLabel"), QString()), QStringLiteral("Image%disc%"));
        // The open window takes over the new template at once, again without the placeholder that
        // the file keeps.
        QCOMPARE(w->txt_DiscName->text(), QStringLiteral("Image"));
        w->Confirm = false;
        w->close();
    }

    // The Make command: save dialog, make, Advance back to the compilation,
    // and a second make with a log of its own.
    void makeCommandTwice()
    {
        // The log's times follow the default locale, so a fixed one is set to get the AM or PM
        // that the pattern expects.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        struct Restore {
            QLocale locale;
            // Runs on each way out, including the early return of a failed check, so later tests
            // get their locale back.
            ~Restore() { QLocale::setDefault(locale); }
        } restore{before};
        writeSettings("[Pyrovane]\nAutoISO=0\nISOFileSystem=2\n");
        const fs::path image = work->path() / "made.iso";
        auto w = start({QStringLiteral("ISO"), q(work->path() / "src")});
        // The files are added while events are handled; a make started earlier could miss some of
        // them.
        QTRY_COMPARE_WITH_TIMEOUT(w->xml_Compilation.int_TotalFiles, std::int64_t(2), 5000);
        const QString caption = w->windowTitle();
        int dialogs = 0;
        // Stands in for the save dialog, which would wait for a user, and counts how often it is
        // asked.
        w->dlg_Save = [&] {
            ++dialogs;
            return q(image);
        };
        const auto bar = pyrovane::test::recordTaskBar(*w);
        for (int round = 0; round < 2; ++round) {
            // Removed in each round, so a file found later was made by this round. In the first
            // round there is nothing to remove, which is no error.
            fs::remove(image);
            w->btn_BurnClick();
            // This is the log's last line, so the log is complete when it shows up.
            QTRY_VERIFY_WITH_TIMEOUT(w->mem_MainLog->toPlainText().contains(QStringLiteral("Total time:")), 20000);
            const QString log = w->mem_MainLog->toPlainText();
            QVERIFY2(log.contains(QStringLiteral("Build process completed successfully")), qPrintable(log));
            // The log's last line gives the time as a clock, the task-bar
            // button stands at 100 in the normal state.
            QVERIFY2(log.contains(QRegularExpression(QStringLiteral("Total time: \\d\\d:\\d\\d:\\d\\d$"))),
                     qPrintable(log));
            QCOMPARE(bar->state, 2);
            QCOMPARE(bar->value, 100);
            // Event lines carry the time in the locale's own format, as in
            // the other tools (here with the marker of a 12-hour clock).
            QVERIFY2(log.contains(QRegularExpression(
                         QStringLiteral("^\\[\\d{1,2}:\\d\\d:\\d\\d [AP]M\\] Applying settings$"),
                         QRegularExpression::MultilineOption)),
                     qPrintable(log));
            // A count of 1 in the second round proves that the log began anew and did not grow on
            // the first one.
            QCOMPARE(log.count(q(image)), 1);
            QCOMPARE(log.count(QStringLiteral("Applying settings")), 1);
            QVERIFY(fs::file_size(image) > 100000);
            QVERIFY2(log.contains(QStringLiteral("Image file size: ")
                                  + Tfrm_Main::GetImageFileSizeText(q(image), QStringLiteral("MB"))),
                     qPrintable(log));
            QVERIFY(w->btn_Advance->isVisible());
            // Going back empties the log and resets the caption and the task bar, which is the
            // state the next round starts from.
            w->btn_Advance->click();
            QVERIFY(w->mem_MainLog->toPlainText().isEmpty());
            QCOMPARE(w->windowTitle(), caption);
            QCOMPARE(bar->state, 0);
        }
        QCOMPARE(dialogs, 2);
        TempDir out("rastrel-x");
        // An independent reader unpacks the image, so the content is judged by something other
        // than the engine that wrote it.
        const auto x = pyrovane::test::runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract",
                                                "/", (out / "t").string()});
        QCOMPARE(x.exitCode, 0);
        QCOMPARE(readFile(out / "t" / "src" / "sub" / "b.txt"), std::string("bee\n"));
        w->Confirm = false;
        w->close();
    }

    // A boot image that is not there stops the Make command before the save
    // dialog.
    void makeWithoutBootFileIsRefused()
    {
        // none.img is never created, so the path is set but leads to nothing.
        writeSettings("[Pyrovane]\nBootImage=" + (work->path() / "none.img").string() + "\n");
        auto w = start({QStringLiteral("BOOT")});
        bool asked = false;
        w->dlg_Save = [&] {
            asked = true;
            return QString();
        };
        // Armed first, since the refusal blocks btn_BurnClick until it is answered.
        auto text = answerNextBox(QStringLiteral("EditRefusal"));
        w->btn_BurnClick();
        QCOMPARE(*text, QStringLiteral("Please specify boot image file in Options > Boot."));
        QVERIFY(!asked);
        w->Confirm = false;
        w->close();
    }

    // Cancel while the image is written: No lets the make go on, Yes stops
    // it; the image that was there stays and nothing is left beside it.
    void cancelledMakeKeepsTheOldImage()
    {
        const fs::path big = work->path() / "big" / "sparse.bin";
        writeFile(big, "");
        // Grows the empty file to 805306368 bytes, mostly without using disk space, so that
        // writing takes long enough to be cancelled midway.
        fs::resize_file(big, 768LL << 20);
        const fs::path image = work->path() / "out" / "old.iso";
        // Three MiB of one letter: any overwrite or shortening shows in the comparison at the end.
        writeFile(image, std::string(3 << 20, 'p'));
        std::shared_ptr<pyrovane::test::TaskBarRecord> bar;
        // With a source and a destination the make starts by itself, so the recorder is attached
        // through the hook before the first state change.
        auto w = start({QStringLiteral("UDF"), q(big.parent_path()), q(image)},
                       [&](Tfrm_Main& w) { bar = pyrovane::test::recordTaskBar(w); });
        // Cancelling must hit the writing itself, so wait until bytes have gone out.
        QTRY_VERIFY_WITH_TIMEOUT(w->BytesWritten > 0, 20000);

        // The Cancel button asks once: every question is answered No and
        // counted until the click has returned.
        QStringList asked;
        QTimer answerNo;
        answerNo.setInterval(5);
        QObject::connect(&answerNo, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box != nullptr && box->isVisible() && box->objectName() == QStringLiteral("CancelQuestion")) {
                asked << box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        answerNo.start();
        w->btn_Cancel->click();
        // Must stop before the next question, or it would answer No there ahead of the Yes.
        answerNo.stop();
        QCOMPARE(asked, QStringList({QStringLiteral("Are you sure you want to cancel?")}));
        QVERIFY(w->bool_Burning);
        QVERIFY(w->btn_Cancel->isEnabled());

        auto yes = answerNextBox(QStringLiteral("CancelQuestion"), QMessageBox::Yes);
        w->btn_CancelClick();
        // An empty text would mean that no question came within the time limit.
        QVERIFY(!yes->isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(w->mem_MainLog->toPlainText().contains(QStringLiteral("Total time:")), 20000);
        const QString log = w->mem_MainLog->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("Cancelling")), qPrintable(log));
        // The old image under the name is not reported as what was made.
        QVERIFY2(log.contains(QStringLiteral("Image file size: 0 MB")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Build process failed (")), qPrintable(log));
        // A failed make leaves the button at 4, where a successful one leaves it at 2.
        QCOMPARE(bar->state, 4);
        QCOMPARE(bar->value, 100);
        QVERIFY(readFile(image) == std::string(3 << 20, 'p'));
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(image.parent_path()))
            ++entries;
        // Just old.iso; a partial image left beside it would make two.
        QCOMPARE(entries, 1);
        w->Confirm = false;
        w->close();
    }

    // A destination without a source makes nothing.
    void destinationAloneMakesNothing()
    {
        const fs::path image = work->path() / "none.iso";
        // The empty second argument keeps the destination in its place; leaving it out would turn
        // the image path into the source.
        auto w = start({QStringLiteral("ISO"), QString(), q(image)});
        // Lets events run for a while, so a make that was wrongly started would leave its file or
        // its log lines.
        QTest::qWait(300);
        QVERIFY(!fs::exists(image));
        QVERIFY(w->mem_MainLog->toPlainText().isEmpty());
        QCOMPARE(w->xml_Compilation.int_TotalFiles, std::int64_t(0));
        w->Confirm = false;
        w->close();
    }

    // The room check measures the image with its file-system part against
    // the bytes available; exactly enough goes ahead.
    void roomCheckUsesTheExpectedImageSize()
    {
        const fs::path image = work->path() / "out.iso";
        auto w = start({QStringLiteral("ISO"), q(work->path() / "src") + QStringLiteral("/*")});
        QTRY_COMPARE_WITH_TIMEOUT(w->xml_Compilation.int_TotalFiles, std::int64_t(2), 5000);
        // Taken from the window after both files are in, as adding more would move the limit used
        // below.
        const std::int64_t expected = w->expectedImageSize();
        QVERIFY(expected > w->xml_Compilation.int_TotalSize);

        // One byte short is the smallest lack of room and must already be refused.
        w->GetDriveFreeSpace = [&](const fs::path&) { return std::optional<std::int64_t>(expected - 1); };
        auto text = answerNextBox(QStringLiteral("NotEnough"));
        QVERIFY(!w->checkFreeSpace(q(image)));
        QVERIFY(text->startsWith(QStringLiteral("There is not enough space on the disc.\r")));
        QVERIFY(text->contains(q(work->path())));

        // No answer is armed from here on, so these calls have to pass without opening a box.
        w->GetDriveFreeSpace = [&](const fs::path&) { return std::optional<std::int64_t>(expected); };
        QVERIFY(w->checkFreeSpace(q(image)));
        // An empty answer means the free space is unknown, and that does not stop the make.
        w->GetDriveFreeSpace = [&](const fs::path&) { return std::optional<std::int64_t>(); };
        QVERIFY(w->checkFreeSpace(q(image)));
        w->Confirm = false;
        w->close();
    }

    // The tool's room check is passed by a wrong answer; the engine asks the
    // disk itself before it writes: the make fails in its prepare step and
    // the image that was there stays as it was, with nothing beside it.
    void fullDiskRefusedByTheEngineKeepsTheOldImage()
    {
        const fs::path small = work->path() / "small";
        fs::create_directories(small);
        if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("cannot mount a small tmpfs here");
        // Declared before the window and so destroyed after it: the window is gone when the folder
        // is unmounted, on early returns too.
        struct Unmount {
            fs::path p;
            ~Unmount() { ::umount(p.c_str()); }
        } unmount{small};
        // Written after mounting, because a file put there earlier would be hidden beneath the
        // mounted disk.
        const fs::path image = small / "out.iso";
        writeFile(image, "previous image");

        auto w = start({QStringLiteral("DATA"), q(work->path() / "src"), q(image)}, [](Tfrm_Main& w) {
            w.GetDriveFreeSpace = [](const fs::path&) { return std::optional<std::int64_t>(1LL << 40); };
        });
        // A failed make ends with the same last line as a successful one, so the wait works for
        // both.
        QTRY_VERIFY_WITH_TIMEOUT(w->mem_MainLog->toPlainText().contains(QStringLiteral("Total time:")), 20000);
        const QString log = w->mem_MainLog->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("Prepare process failed (There is not enough space on the disc)")),
                 qPrintable(log));
        // The refusal has to come before the build step starts, which is why the old image is
        // never touched.
        QVERIFY(!log.contains(QStringLiteral("Build process started")));
        QVERIFY(!log.contains(QStringLiteral("completed successfully")));
        QVERIFY(!w->bool_Burning);
        QCOMPARE(readFile(image), std::string("previous image"));
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(small))
            ++entries;
        // Only out.iso is there, so the engine has left no partial file on the small disk.
        QCOMPARE(entries, 1);
        w->Confirm = false;
        w->close();
    }
};

// Creates the QApplication that the widgets need and runs the slots. The generated file below is
// included here because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(RastrelWindowTest)
#include "rastrel_window_test.moc"
