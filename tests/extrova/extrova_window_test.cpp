// The image browser's real window in this process: tree and list as
// xorriso lists the image, the sort, ".." and selection lines, a file that
// is no image, extraction with its questions and counts, Cancel and a file
// that runs past the image's end, verification and the checksum dialog.

#include "compilation/file_list_view.h"
#include "engine/burn_engine.h"
#include "shell/tool_icons.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"
#include "utilities/extrova/extrova_main.h"
#include "utilities/extrova/frm_checksum.h"
#include "utilities/extrova/frm_extract_audio.h"
#include "utilities/extrova/frm_verify.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMimeData>
#include <QSplitter>
#include <QUrl>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <map>
#include <set>

#include <unistd.h>

using pyrovane::extrova::Tfrm_Checksum;
using pyrovane::extrova::Tfrm_ExtractAudio;
using pyrovane::extrova::Tfrm_Main;
using pyrovane::extrova::Tfrm_Verify;
using pyrovane::test::Answerer;
using pyrovane::test::readFile;
using pyrovane::test::runTool;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;
namespace fsys = std::filesystem;

namespace {

QString q(const fsys::path& p) { return QString::fromStdString(p.string()); }

// Compares the two icons as drawn at 24 by 24 pixels. An empty first icon gives false, so a
// negated call proves a difference only after a positive one has shown that the icon is there.
bool sameImage(const QIcon& a, const QIcon& b)
{
    return !a.isNull() && a.pixmap(24, 24).toImage() == b.pixmap(24, 24).toImage();
}

// A window whose start-up has run; the engine is on.
struct Window {
    // Declared before the window and so destroyed after it: the images and settings in the folder
    // outlast the window that uses them.
    TempDir dir{"pyrovane-extrova-window"};
    Tfrm_Main w;
    Window()
    {
        // Must be set before FormCreate, which reads the stored settings from below this folder.
        // The folder is new, so each window starts with the defaults.
        qputenv("APPDATA", (dir / "appdata").c_str());
        w.FormCreate();
        w.show();
        // Runs the event loop for up to 10 seconds until the engine is on. The outcome is not
        // checked here; a window whose engine stayed off shows up in the checks after OpenImage.
        QTest::qWaitFor([&] { return w.sdk_Burner->Active(); }, 10000);
    }
    ~Window() { qunsetenv("APPDATA"); }
    // The captions in the order listed, with the ".." row among them when there is one.
    QStringList captions() const
    {
        QStringList out;
        for (int i = 0; i < w.rowCount(); ++i)
            out << w.row(i).caption;
        return out;
    }
    // Case counts, and -1 means no such row. Sorting or changing folder moves the rows, so the
    // index has to be asked for again afterwards.
    int rowOf(const QString& caption) const
    {
        for (int i = 0; i < w.rowCount(); ++i)
            if (w.row(i).caption == caption)
                return i;
        return -1;
    }
};

fsys::path xorrisoImage(const fsys::path& src, const fsys::path& image)
{
    // The -R option adds Rock Ridge names, which keep the case and length of the source names. A
    // failed run is logged and the path returned all the same, so the caller's own checks have to
    // catch it.
    const auto r = runTool({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", image.string(), src.string()});
    if (r.exitCode != 0)
        qWarning("%s", r.output.c_str());
    return image;
}

// "/path" -> size, or -1 for a folder, as `xorriso -find / -exec lsdl` lists it.
std::map<QString, qint64> xorrisoListing(const fsys::path& image)
{
    const auto r = runTool({"xorriso", "-indev", image.string(), "-find", "/", "-exec", "lsdl"});
    std::map<QString, qint64> out;
    for (const QString& line : QString::fromStdString(r.output).split('\n')) {
        const qsizetype quote = line.indexOf('\'');
        // Keeps the lines that begin like the mode of a file or a folder and hold a quoted path;
        // the tool's other messages are passed over.
        if (quote < 0 || !(line.startsWith('-') || line.startsWith('d')))
            continue;
        // The columns are padded with blanks, which simplified() folds into one. Mode, links,
        // owner and group come first, so the size is field 4. The path is cut off beforehand,
        // since a name may hold blanks.
        const QStringList fields = line.left(quote).simplified().split(' ');
        const QString path = line.mid(quote + 1).chopped(1);
        if (path == "/")
            continue;
        out[path] = line.startsWith('d') ? -1 : fields.value(4).toLongLong();
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, in the order declared here. Each makes its own windows
// and temporary folder, but the environment, the current folder and the default locale belong to
// the process and carry over from one test to the next.
class ExtrovaWindowTest : public QObject {
    Q_OBJECT
private slots:
    void treeAndListShowWhatXorrisoLists();
    void sortingParentRowAndSelectionLines();
    void aFileThatIsNoImageLeavesTheWindowAsAfterClose();
    void extractionQuestionsCountsAndAFileCutOffByTheImagesEnd();
    void cancelInALargeFileLeavesNoPartialFile();
    void verificationLogsFilesByFolderAndTheErrorsOfACutImage();
    void checksumOfALargeSparseFileKeepsTheWindowResponsive();
    void aDropOpensTheFirstPathAndExtractAllTakesTheRoot();
    void audioRowsSaveTheirOwnTracksAfterASortAndTheChecksumIsTheSheets();
    void windowKeysAndTheirDefaults();
    void theRootIsNamedAfterTheUdfLabelElseTheIsoLabelElseIso();
    void enterOpensTheListedFoldersChildOfExactlyThatName();
};

// The source has folders nested three deep, an empty folder and an empty file, so a folder without
// files must still get its node and a size of 0 must not hide a row.
void ExtrovaWindowTest::treeAndListShowWhatXorrisoLists()
{
    Window t;
    const fsys::path src = t.dir / "src";
    writeFile(src / "top.txt", std::string(1500, 't'));
    writeFile(src / "A/a1.bin", std::string(70000, 'a'));
    writeFile(src / "A/B/b1.txt", std::string(5, 'b'));
    writeFile(src / "A/B/C/c1.txt", std::string(3000, 'c'));
    writeFile(src / "Z/z.txt", "");
    fsys::create_directories(src / "Empty");
    const fsys::path image = xorrisoImage(src, t.dir / "a.iso");
    const std::map<QString, qint64> listing = xorrisoListing(image);
    QVERIFY(!listing.empty());
    t.w.OpenImage(q(image));
    QVERIFY(t.w.imageOpen);
    QVERIFY(t.w.windowTitle().contains("[" + q(image) + "]"));

    // Every folder of the image is a node, and nothing else is.
    std::set<QString> nodes, folders;
    for (const auto& [path, size] : listing)
        if (size < 0)
            folders.insert(path);
    // Walks the tree with its own stack, starting at the root node, which is not recorded because
    // the listing leaves "/" out as well.
    std::vector<QTreeWidgetItem*> pending{t.w.rootNode()};
    while (!pending.empty()) {
        QTreeWidgetItem* n = pending.back();
        pending.pop_back();
        // GetNodePath separates with backslashes and ends with one: "A\B\" loses its last
        // character and becomes "/A/B", the form used by the listing.
        if (n != t.w.rootNode())
            nodes.insert("/" + t.w.GetNodePath(n).chopped(1).replace('\\', '/'));
        for (int i = 0; i < n->childCount(); ++i)
            pending.push_back(n->child(i));
    }
    QCOMPARE(nodes, folders);

    // Each folder lists its items with their sizes (a folder: all below it).
    folders.insert("");
    // The root is in the set as the empty string, so that adding "/" gives the prefix of the
    // top-level paths, just as it does for the other folders.
    for (const QString& folder : folders) {
        QTreeWidgetItem* node = t.w.nodeOfFolder(QString(folder).replace('/', '\\'));
        QVERIFY2(node != nullptr, qPrintable(folder));
        t.w.tv_Content->setCurrentItem(node);
        std::map<QString, qint64> want, got;
        for (const auto& [path, size] : listing) {
            // Direct children only: for "/A", "/A/a1.bin" is kept and "/A/B/b1.txt" skipped
            // because its rest still holds a slash. The slash after the folder also keeps out a
            // neighbour whose name merely begins the same.
            if (!path.startsWith(folder + "/") || path.mid(folder.size() + 1).contains('/'))
                continue;
            qint64 bytes = size;
            if (size < 0) {
                bytes = 0;
                // Adds up the files at any depth below the folder; the test for s > 0 drops the -1
                // of nested folders. For "/A" this gives 70000 + 5 + 3000 = 73005.
                for (const auto& [below, s] : listing)
                    if (below.startsWith(path + "/") && s > 0)
                        bytes += s;
            }
            want[path.mid(folder.size() + 1)] = bytes;
        }
        // Both sides are maps, so the order of the rows does not matter here. A ".." row would be
        // one entry too many: choosing a folder in the tree lists none.
        for (int i = 0; i < t.w.rowCount(); ++i)
            got[t.w.row(i).caption] = t.w.row(i).bytes();
        QCOMPARE(got, want);
    }
}

void ExtrovaWindowTest::sortingParentRowAndSelectionLines()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Window t;
    const fsys::path src = t.dir / "src";
    // The five files come to 1024 + 1024 + 5000 + 1 + 10 = 7059 bytes, which is 6.89 KB and shown
    // as 7 KB. Seen from the root, all of them count towards Sub.
    writeFile(src / "Sub/b.txt", std::string(1024, 'b'));
    writeFile(src / "Sub/a.txt", std::string(1024, 'a'));
    writeFile(src / "Sub/c.dat", std::string(5000, 'c'));
    writeFile(src / "Sub/Inner/x", "x");
    writeFile(src / "Sub/Deep/y", std::string(10, 'y'));
    const fsys::path image = xorrisoImage(src, t.dir / "a.iso");
    t.w.OpenImage(q(image));
    QCOMPARE(t.captions(), QStringList{"Sub"});
    QVERIFY(t.w.lbl_Selected->text().startsWith("Total size: 7 KB (Folders: 1)"));

    // Into Sub by Enter on its row.
    t.w.selectRow(0, true);
    t.w.lw_FilesDblClick();
    QCOMPARE(t.w.CurrentDir, QString("\\Sub\\"));
    QCOMPARE(t.w.lbl_Selected->text(), QString("Total size: 7 KB (Files: 3, Folders: 2) "));
    // One sequence, not four separate cases: each click starts from the order the last one left. A
    // new column starts ascending, and the same column again reverses it. Folders stay ahead of
    // files both ways, with ".." first.
    const struct {
        int column;
        const char* order;
    } clicks[] = {
        {1, ".. Inner Deep a.txt b.txt c.dat"}, // Size ascending
        {1, ".. Deep Inner c.dat a.txt b.txt"}, // Size again: descending, ties as they were
        {0, ".. Deep Inner a.txt b.txt c.dat"}, // Name: ascending again
        {0, ".. Inner Deep c.dat b.txt a.txt"},
    };
    for (const auto& c : clicks) {
        // The first of these clicks is also what brings in the ".." row, which the totals line
        // read just before does not count.
        t.w.lw_FilesColumnClick(c.column);
        QCOMPARE(t.captions().join(' '), QString(c.order));
    }
    // The selection line counts what is selected, ".." as nothing.
    t.w.lw_Files->clearSelection();
    // With false, the row is added to those already selected, so the two calls leave both files
    // selected.
    t.w.selectRow(t.rowOf("a.txt"), false);
    t.w.selectRow(t.rowOf("b.txt"), false);
    QCOMPARE(t.w.lbl_Selected->text(), QString("Selected: 2 KB (Files: 2) "));
    QVERIFY(t.w.btn_Verify->isEnabled());
    t.w.selectRow(t.rowOf("Deep"), false);
    // 1024 + 1024 + 10 = 2058 bytes are 2.01 KB, but KB are shown whole, so the expected text is
    // turned into "2 KB".
    QCOMPARE(t.w.lbl_Selected->text(), QString("Selected: 2.01 KB (Files: 2, Folders: 1) ").replace("2.01 KB", "2 KB"));
    t.w.lw_Files->clearSelection();
    QCOMPARE(t.w.lbl_Selected->text(), QString("Total size: 7 KB (Files: 3, Folders: 2) "));
    QVERIFY(!t.w.btn_Verify->isEnabled());

    // Backspace lists the parent and selects the folder left.
    t.w.lw_FilesColumnClick(0);
    // The selection is emptied first, as entering and leaving Deep is checked below by the one row
    // that ends up selected.
    t.w.lw_Files->clearSelection();
    t.w.selectRow(t.rowOf("Deep"), true);
    t.w.lw_FilesDblClick(); // into Deep
    QCOMPARE(t.w.CurrentDir, QString("\\Sub\\Deep\\"));
    t.w.lw_FilesBackspace(); // no "..": up one folder
    // Going up leaves the path without a closing backslash, while entering a folder leaves one.
    // Code that compares CurrentDir has to allow for both forms.
    QCOMPARE(t.w.CurrentDir, QString("\\Sub"));
    QVERIFY(t.w.isRowSelected(t.rowOf("Deep")));
    QCOMPARE(t.w.selectedRowCount(), 1);
    // At the root a sort adds no "..".
    t.w.tv_Content->setCurrentItem(t.w.rootNode());
    t.w.lw_FilesColumnClick(1);
    QCOMPARE(t.captions(), QStringList{"Sub"});
}

void ExtrovaWindowTest::aFileThatIsNoImageLeavesTheWindowAsAfterClose()
{
    Window t;
    // The bytes follow a fixed pattern, so each run sees the same file. It is long enough to
    // contain sector 16, where an ISO 9660 image has its first descriptor, and the pattern does
    // not spell "CD001" there.
    std::string noise(100000, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char(i * 131 + 7);
    writeFile(t.dir / "noise.iso", noise);
    Answerer answers;
    // The load fails, the engine is switched off and on, and the second load
    // fails the same way.
    answers.expectBox("Error 5", QMessageBox::Ok);
    // The boxes are queued before OpenImage because that call returns only after they have been
    // answered. Two are needed, one for each load.
    answers.expectBox("Error 5", QMessageBox::Ok);
    t.w.OpenImage(q(t.dir / "noise.iso"));
    QVERIFY(answers.allAnswered());
    // allAnswered tells whether the awaited boxes came; this list holds those that nobody awaited,
    // so a third error box would show up here.
    QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
    QVERIFY(!t.w.imageOpen);
    QCOMPARE(t.w.windowTitle(), QString("Extrova - Pyrovane Premium"));
    QVERIFY(!t.w.Close1->isEnabled());
    QVERIFY(!t.w.Checksum1->isEnabled());
    QCOMPARE(t.w.rowCount(), 0);

    // A sheet without its BIN: the BIN's path on the second line.
    writeFile(t.dir / "alone.cue", "FILE \"alone.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    // The sheet gives a bare file name, and the message shows it joined to the sheet's own folder.
    answers.expectBox("The image file is not found.\n" + q(t.dir / "alone.bin"), QMessageBox::Ok);
    t.w.OpenImage(q(t.dir / "alone.cue"));
    QVERIFY(answers.allAnswered());
    // Named relatively, it is the same path with ".bin" for its extension.
    fsys::copy_file(t.dir / "alone.cue", t.dir / "Rel.Cue");
    // The current folder belongs to the whole process, so it is remembered here and put back
    // before the next check: a failing QVERIFY returns at once and would leave the later tests in
    // the wrong folder.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(q(t.dir.path())));
    // The copied sheet still names alone.bin inside. That the message says Rel.bin shows that the
    // path comes from the sheet's file name and not from its FILE line.
    answers.expectBox("The image file is not found.\nRel.bin", QMessageBox::Ok);
    t.w.OpenImage("Rel.Cue");
    QDir::setCurrent(before);
    QVERIFY(answers.allAnswered());
    QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
}

void ExtrovaWindowTest::extractionQuestionsCountsAndAFileCutOffByTheImagesEnd()
{
    Window t;
    const fsys::path src = t.dir / "src";
    for (int i = 0; i < 10; ++i)
        writeFile(src / ("f" + std::to_string(i) + ".txt"), "image " + std::to_string(i));
    const fsys::path image = xorrisoImage(src, t.dir / "a.iso");
    t.w.OpenImage(q(image));
    QCOMPARE(t.w.rowCount(), 10);
    const fsys::path dest = t.dir / "dest";
    writeFile(dest / "f1.txt", "mine 1");
    writeFile(dest / "f2.txt", "mine 2");
    writeFile(dest / "f3.txt", "mine 3");
    // The link points at f2.txt, so writing through it instead of replacing it would change f2;
    // the last check on f2 below looks for exactly that.
    fsys::create_symlink(dest / "f2.txt", dest / "f4.txt");
    // Three rows of ten: Yes replaces f1, No keeps f2; f5 is new.
    for (const char* name : {"f1.txt", "f2.txt", "f5.txt"})
        t.w.selectRow(t.rowOf(name), false);
    QStringList counts;
    Answerer answers;
    // ExtractToFolder returns only when the job is over, so the answers have to be waiting before
    // it is called. f5.txt is new in the target and raises no question.
    answers.expectBox("\"f1.txt\"", QMessageBox::Yes);
    answers.expectBox("\"f2.txt\"", QMessageBox::No);
    QTimer watch;
    // Polls the label while the job runs the event loop and notes each new text. The window
    // pointer is null outside a job, so it is tested before each use.
    connect(&watch, &QTimer::timeout, [&] {
        if (t.w.extractWindow != nullptr && (counts.isEmpty() || counts.last() != t.w.extractWindow->lbl_Of->text()))
            counts << t.w.extractWindow->lbl_Of->text();
    });
    watch.start(1);
    t.w.ExtractToFolder(q(dest));
    watch.stop();
    QVERIFY(answers.allAnswered());
    QCOMPARE(readFile(dest / "f1.txt"), std::string("image 1"));
    QCOMPARE(readFile(dest / "f2.txt"), std::string("mine 2"));
    QCOMPARE(readFile(dest / "f5.txt"), std::string("image 5"));
    QVERIFY(!fsys::exists(dest / "f0.txt"));
    // Keeping a file by answering No is enough to make the extraction count as incomplete, even
    // though nothing failed.
    QVERIFY(!t.w.lastExtractionComplete); // f2 was kept
    // The total is the three selected rows, not the ten listed. Only the first and last counts are
    // asked for, since a poll can miss a text that is shown briefly.
    QVERIFY(counts.contains("1 of 3") && counts.contains("3 of 3"));

    // Cancel at the question ends it; the link in the target is an item,
    // replaced only after Yes.
    t.w.lw_Files->clearSelection();
    for (const char* name : {"f3.txt", "f4.txt", "f6.txt"})
        t.w.selectRow(t.rowOf(name), false);
    // One answer for three rows: after Cancel neither the link f4 nor the new f6 is dealt with, so
    // no second question comes.
    answers.expectBox("\"f3.txt\"", QMessageBox::Cancel);
    t.w.ExtractToFolder(q(dest));
    QVERIFY(answers.allAnswered());
    QCOMPARE(readFile(dest / "f3.txt"), std::string("mine 3"));
    QVERIFY(fsys::is_symlink(dest / "f4.txt"));
    QVERIFY(!fsys::exists(dest / "f6.txt"));
    t.w.lw_Files->clearSelection();
    t.w.selectRow(t.rowOf("f4.txt"), false);
    answers.expectBox("\"f4.txt\"", QMessageBox::Yes);
    t.w.ExtractToFolder(q(dest));
    // Yes swaps the link itself for a regular file, and the file it pointed to keeps its contents.
    QVERIFY(!fsys::is_symlink(dest / "f4.txt"));
    QCOMPARE(readFile(dest / "f4.txt"), std::string("image 4"));
    QCOMPARE(readFile(dest / "f2.txt"), std::string("mine 2"));

    // A file that runs past the image's end fails: one box, no partial file,
    // the file already there unchanged, no further row.
    writeFile(src / "abig.bin", std::string(3 << 20, 'z'));
    const fsys::path cut = xorrisoImage(src, t.dir / "cut.iso");
    // The directory records lie at the front and survive, so the image still opens and lists
    // abig.bin at its full 3 MiB, while the end of its data is gone.
    fsys::resize_file(cut, fsys::file_size(cut) - (2 << 20));
    t.w.OpenImage(q(cut));
    const fsys::path dest2 = t.dir / "dest2";
    writeFile(dest2 / "abig.bin", "old");
    t.w.lw_Files->clearSelection();
    t.w.selectRow(t.rowOf("abig.bin"), false);
    t.w.selectRow(t.rowOf("f9.txt"), false);
    answers.expectBox("\"abig.bin\"", QMessageBox::Yes);
    // The question comes before the reading starts, so the failure box is second. Having agreed to
    // replace the file does not cost the old copy, because the new data never became complete.
    answers.expectBox("Unable to save data", QMessageBox::Ok);
    t.w.ExtractToFolder(q(dest2));
    QVERIFY(answers.allAnswered());
    QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
    QCOMPARE(readFile(dest2 / "abig.bin"), std::string("old"));
    // Collects whatever is in the target under any name, so a partial file left under a temporary
    // name would be counted too.
    std::set<std::string> names;
    for (const auto& e : fsys::directory_iterator(dest2))
        names.insert(e.path().filename().string());
    QCOMPARE(names.size(), size_t(1)); // f9 (after it in the list) was not extracted either
}

void ExtrovaWindowTest::cancelInALargeFileLeavesNoPartialFile()
{
    Window t;
    const fsys::path src = t.dir / "src";
    // 256 MiB, so that the job is still running when the click arrives. Each block of 4096 bytes
    // starts with the low byte of its number: block 5 starts with 5, block 256 with 0 again.
    std::string big(256 << 20, '\0');
    for (size_t i = 0; i < big.size(); i += 4096)
        big[i] = char(i >> 12);
    writeFile(src / "big.bin", big);
    big.clear();
    const fsys::path image = xorrisoImage(src, t.dir / "a.iso");
    fsys::remove_all(src);
    t.w.OpenImage(q(image));
    const fsys::path dest = t.dir / "dest";
    writeFile(dest / "big.bin", "old");
    t.w.SelectAll1Click();
    Answerer answers;
    answers.expectBox("\"big.bin\"", QMessageBox::Yes);
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    // Cancel is pressed on the job's first progress event, which comes once
    // the first piece of the file is written: the dialog's bar is redrawn
    // only every few tens of milliseconds, and a fast disk writes the whole
    // file in less.
    const auto shown = t.w.sdk_Burner->OnProcess;
    t.w.sdk_Burner->OnProcess = [&, shown](pyrovane::engine::TBurnEngine* e, float percent, float buffer, float cache,
                                           double done, double all) {
        // The window's own handler runs first, so the dialog is kept up to date as it would be
        // without this wrapper.
        shown(e, percent, buffer, cache, done, all);
        Tfrm_ExtractAudio* d = t.w.extractWindow;
        // Acts once, and only in the middle of the job: after some bytes are written and before
        // the last. cancelledAt is both the time stamp and the mark that the click has been sent.
        if (d != nullptr && cancelledAt < 0 && done > 0 && done < all) {
            cancelledAt = clock.elapsed();
            // The click is posted to the event loop and not made here, so this handler has
            // returned to the engine before the cancelling begins.
            QTimer::singleShot(0, d->btn_Cancel, &QPushButton::click);
        }
    };
    clock.start();
    t.w.ExtractToFolder(q(dest));
    const qint64 closedAt = clock.elapsed();
    // The wrapper refers to local variables that are destroyed before the window, so it must not
    // stay installed.
    t.w.sdk_Burner->OnProcess = shown;
    QVERIFY(answers.allAnswered());
    QVERIFY2(cancelledAt >= 0, "the job ended before a progress event could be seen");
    QVERIFY2(closedAt - cancelledAt < 1000, qPrintable(QString::number(closedAt - cancelledAt)));
    // The old file survives although its replacement was agreed to, and it is the one entry left
    // in the folder.
    QCOMPARE(readFile(dest / "big.bin"), std::string("old"));
    QCOMPARE(std::distance(fsys::directory_iterator(dest), fsys::directory_iterator()), 1);
    QVERIFY(!t.w.lastExtractionComplete);
}

void ExtrovaWindowTest::verificationLogsFilesByFolderAndTheErrorsOfACutImage()
{
    Window t;
    const fsys::path src = t.dir / "src";
    writeFile(src / "one/a.txt", "a");
    writeFile(src / "one/b.txt", "b");
    writeFile(src / "two/c.txt", "c");
    writeFile(src / "two/zz.bin", std::string(3 << 20, 'z'));
    const fsys::path image = xorrisoImage(src, t.dir / "a.iso");
    // Selects the given rows, runs the verification and returns the log, the file count and the
    // error count as texts. The answer is queued first because btn_VerifyClick does not return
    // until the dialog is closed.
    auto verify = [&](const QStringList& rows) {
        t.w.lw_Files->clearSelection();
        for (const QString& r : rows)
            t.w.selectRow(t.rowOf(r), false);
        QString log, files, errors;
        Answerer answers;
        answers.expect([](QWidget* w) { return qobject_cast<Tfrm_Verify*>(w) != nullptr; },
                       [&](QWidget* w) {
                           auto* v = static_cast<Tfrm_Verify*>(w);
                           // Runs inside the dialog's own event loop, so the verification goes on
                           // while this waits. The texts are read before the click that closes the
                           // dialog.
                           QTest::qWaitFor([v] { return v->finished(); }, 20000);
                           log = v->mem_MainLog->toPlainText();
                           files = v->lbl_Files->text();
                           errors = v->lbl_Errors->text();
                           v->btn_Cancel->click();
                       });
        t.w.btn_VerifyClick();
        return QStringList{log, files, errors};
    };
    t.w.OpenImage(q(image));
    QStringList got = verify({"one", "two"});
    // The folder is written once as a heading with its files below it by bare name, and a blank
    // line closes each group.
    QCOMPARE(got[0], QString("one\\\na.txt... OK\nb.txt... OK\n\ntwo\\\nc.txt... OK\nzz.bin... OK\n\nDone."));
    QCOMPARE(got[1], QString("Files: 4"));
    QCOMPARE(got[2], QString("Errors: 0"));

    // Takes 2 MiB off the end, which reaches into the data of zz.bin but not of c.txt. The image
    // is then opened again, so that the verification works on the shortened file.
    fsys::resize_file(image, fsys::file_size(image) - (2 << 20));
    t.w.OpenImage(q(image));
    got = verify({"two"});
    // A file that fails is logged with its folder in front, unlike the good ones. What follows the
    // dots is the error text, which is not compared.
    QVERIFY2(got[0].startsWith("two\\\nc.txt... OK\ntwo\\zz.bin... "), qPrintable(got[0]));
    QVERIFY(got[0].endsWith("\n\nDone."));
    // The file count covers only those that passed: of the two files in the folder, one is counted
    // here and the other under the errors.
    QCOMPARE(got[1], QString("Files: 1"));
    QCOMPARE(got[2], QString("Errors: 1"));
}

void ExtrovaWindowTest::checksumOfALargeSparseFileKeepsTheWindowResponsive()
{
    TempDir dir("pyrovane-extrova-md5");
    const fsys::path empty = dir / "empty.iso";
    writeFile(empty, "");
    const fsys::path sparse = dir / "sparse.iso";
    writeFile(sparse, "head of the image");
    fsys::resize_file(sparse, (9ull << 29)); // 4.5 GiB, almost all of it a hole
    {
        // "r+" opens the file without emptying it, so its size and the text at the front are kept.
        FILE* f = std::fopen(sparse.c_str(), "r+");
        QVERIFY(f != nullptr);
        // The offset is 4294967296 + 12345. A reader with 32-bit positions would wrap round to
        // 12345 and one that stops at 4 GiB would miss the text; either way the digest would
        // differ.
        std::fseek(f, (5ll << 30) - (1ll << 30) + 12345, SEEK_SET); // past 4 GiB
        std::fputs("beyond four gibibytes", f);
        std::fclose(f);
    }
    const auto sum = runTool({"md5sum", sparse.string()});
    // md5sum prints the digest, then blanks and the file name, so the part before the first blank
    // is taken. The length check that follows catches a run that printed an error instead.
    const QString want = QString::fromStdString(sum.output).section(' ', 0, 0);
    QCOMPARE(want.size(), 32);

    // The MD5 digest of no bytes at all is a known constant, so the empty file needs no tool to
    // compare with.
    for (const auto& [file, digest] : {std::pair{empty, QString("d41d8cd98f00b204e9800998ecf8427e")},
                                       std::pair{sparse, want}}) {
        Tfrm_Checksum box(nullptr, q(file));
        box.show();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer tick;
        // The timer is due every 10 ms and can fire only when the event loop is free, so the
        // longest gap between two ticks measures how long the window was blocked.
        connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(10);
        // Both conditions are needed: the button alone could still be enabled before the reading
        // has begun.
        QVERIFY(QTest::qWaitFor([&] { return box.btn_OK->isEnabled() && !box.txt_MD5l->text().isEmpty(); }, 120000));
        tick.stop();
        QCOMPARE(box.txt_MD5l->text(), digest);
        QCOMPARE(box.txt_MD5->text(), digest.toUpper());
        QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
        box.btn_OK->click();
    }

    // Closing the dialog while it reads stops the worker at once.
    {
        QElapsedTimer clock;
        {
            Tfrm_Checksum box(nullptr, q(sparse));
            box.show();
            // The OK button is disabled while the worker reads, so this waits until the work has
            // started; closing earlier would not test the stop.
            QVERIFY(QTest::qWaitFor([&] { return !box.btn_OK->isEnabled(); }, 5000));
            QTest::qWait(100);
            clock.start();
            box.close();
        }
        // Measured after the inner block, so the time includes the destruction of the dialog and
        // any wait for its worker there.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        // The wait cursor is set for the whole application and would outlive the dialog, so
        // closing early has to take it back as well.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // A file that cannot be read: an error box, then the cursor, the OK
    // button and the fields are back, and no digest is shown.
    {
        const fsys::path gone = dir / "gone.iso";
        Tfrm_Checksum box(nullptr, q(gone));
        Answerer answers;
        answers.expectBox(q(gone), QMessageBox::Ok);
        box.show();
        QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, 10000));
        // An answered box may still be on its way out. Waiting until it is no longer the active
        // modal window lets the code behind it run before the state is checked.
        QVERIFY(QTest::qWaitFor(
            [&] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr; }, 5000));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(box.btn_OK->isEnabled());
        QVERIFY(box.txt_MD5->isEnabled());
        QVERIFY(box.txt_MD5l->text().isEmpty());
    }
}

void ExtrovaWindowTest::aDropOpensTheFirstPathAndExtractAllTakesTheRoot()
{
    Window t;
    const fsys::path src = t.dir / "src";
    writeFile(src / "top.txt", "top");
    writeFile(src / "Sub/inner.txt", "inner");
    const fsys::path first = xorrisoImage(src, t.dir / "first.iso");
    const fsys::path second = xorrisoImage(src, t.dir / "second.iso");
    // The events below only point at this data and do not own it, so it has to live until the drop
    // is handled and is deleted by hand after that.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(q(first)), QUrl::fromLocalFile(q(second)),
                   QUrl::fromLocalFile(q(t.dir / "src/top.txt"))});
    // As a drag from the file manager arrives: entering, moving, dropping.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // A list view gets its drag events through its viewport. In a real drag, moves and the drop
    // follow only after the entering event was accepted.
    QApplication::sendEvent(t.w.lw_Files->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.w.lw_Files->viewport(), &move);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t.w.lw_Files->viewport(), &drop);
    QVERIFY2(t.w.imageOpen, qPrintable(t.w.str_GlobalFile));
    QCOMPARE(t.w.str_GlobalFile, q(first));
    delete mime;

    // Extract all while a subfolder is listed: the rows of the root. The
    // folder dialog is cancelled; the folder chosen before still counts.
    t.w.selectRow(t.rowOf("Sub"), true);
    t.w.lw_FilesDblClick();
    QCOMPARE(t.w.CurrentDir, QString("\\Sub\\"));
    const fsys::path dest = t.dir / "dest";
    fsys::create_directories(dest);
    t.w.str_MainDir = q(dest);
    Answerer answers;
    answers.expect([](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
                   [](QWidget* w) { static_cast<QFileDialog*>(w)->reject(); });
    t.w.Extractall1Click();
    QVERIFY(answers.allAnswered());
    QCOMPARE(readFile(dest / "top.txt"), std::string("top"));
    QCOMPARE(readFile(dest / "Sub/inner.txt"), std::string("inner"));
    // This file in the top folder would mean that the rows of the listed Sub were extracted
    // instead of the root's.
    QVERIFY(!fsys::exists(dest / "inner.txt"));

    // Properties of a row: the read-only box with the row's texts.
    t.w.lw_Files->clearSelection();
    // Sub was listed before, but top.txt is found here because extracting all has left the root
    // listed.
    t.w.selectRow(t.rowOf("top.txt"), true);
    QString size, source;
    bool editable = true;
    answers.expect([](QWidget* w) { return w->objectName() == "frm_Properties"; },
                   [&](QWidget* w) {
                       // The dialog is reached by the object names of its fields. findChild gives
                       // null for an unknown name, so renaming a field there breaks this test.
                       size = w->findChild<QLineEdit*>("txt_Size")->text();
                       source = w->findChild<QLineEdit*>("txt_Source")->text();
                       editable = w->findChild<QWidget*>("cb_Priority")->isVisible();
                       w->findChild<QPushButton*>("btn_OK")->click();
                   });
    t.w.Properties1Click();
    QVERIFY(answers.allAnswered());
    // The size is given twice, in short form and in exact bytes; below 1024 both read the same.
    QCOMPARE(size, QString("3 bytes (3 bytes)"));
    QCOMPARE(source, QString("\\top.txt"));
    QVERIFY(!editable);
}

void ExtrovaWindowTest::audioRowsSaveTheirOwnTracksAfterASortAndTheChecksumIsTheSheets()
{
    Window t;
    // 300 sectors of 2352 bytes are 4 seconds at 75 sectors a second. With starts at 0, 1 and 2
    // seconds, the tracks take 75, 75 and 150 sectors.
    std::string pcm(2352 * 300, '\0');
    uint32_t seed = 9;
    for (char& c : pcm) {
        // A fixed seed gives the same varied bytes in each run, so samples taken from the wrong
        // track would not match. The unsigned arithmetic is meant to wrap.
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 16);
    }
    // The file ends in .BIN while the sheet says .bin: it has to be found although the case
    // differs.
    writeFile(t.dir / "cd.BIN", pcm);
    writeFile(t.dir / "cd.cue", "FILE \"cd.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"Alpha\"\n    INDEX 01 00:00:00\n"
                                "  TRACK 02 AUDIO\n    TITLE \"Beta\"\n    INDEX 01 00:01:00\n"
                                "  TRACK 03 AUDIO\n    TITLE \"Gamma\"\n    INDEX 01 00:02:00\n");
    t.w.OpenImage(q(t.dir / "cd.cue"));
    QVERIFY(t.w.IsSonarel);
    QCOMPARE(t.w.rootNode()->text(0), QString("Sonarel"));
    QCOMPARE(t.captions(), (QStringList{"Alpha.wav", "Beta.wav", "Gamma.wav"}));
    QCOMPARE(t.w.row(0).bytes(), qint64(75 * 2352));
    t.w.SelectAll1Click();
    QVERIFY(t.w.btn_Extract->isEnabled());
    QVERIFY(!t.w.btn_Verify->isEnabled()); // audio rows are not verified
    t.w.lw_FilesColumnClick(0); // Name, the sort column already: descending
    QCOMPARE(t.captions(), (QStringList{"Gamma.wav", "Beta.wav", "Alpha.wav"}));
    const fsys::path dest = t.dir / "wav";
    fsys::create_directories(dest);
    // The rows now stand in the reverse order of the tracks. A row that used its position as the
    // track number would save Alpha's sound as Gamma.wav.
    t.w.ExtractToFolder(q(dest));
    QVERIFY(t.w.lastExtractionComplete);
    // Skips the 44 bytes of the WAV header. A file shorter than that makes substr throw instead of
    // comparing as empty.
    auto samples = [](const fsys::path& wav) { return readFile(wav).substr(44); };
    QVERIFY(samples(dest / "Alpha.wav") == pcm.substr(0, 75 * 2352));
    QVERIFY(samples(dest / "Beta.wav") == pcm.substr(75 * 2352, 75 * 2352));
    // The last track has no successor to end it and runs to the end of the BIN: 150 sectors.
    QVERIFY(samples(dest / "Gamma.wav") == pcm.substr(150 * 2352));

    // The checksum of an opened sheet is the sheet's own.
    const auto sum = runTool({"md5sum", (t.dir / "cd.cue").string()});
    QString shown;
    Answerer answers;
    answers.expect([](QWidget* w) { return qobject_cast<Tfrm_Checksum*>(w) != nullptr; },
                   [&](QWidget* w) {
                       auto* box = static_cast<Tfrm_Checksum*>(w);
                       // The digest is worked out while the dialog is open, so its field is waited
                       // for before it is read and the dialog closed.
                       QTest::qWaitFor([box] { return !box->txt_MD5l->text().isEmpty(); }, 10000);
                       shown = box->txt_MD5l->text();
                       box->btn_OK->click();
                   });
    t.w.Checksum1Click();
    QVERIFY(answers.allAnswered());
    QCOMPARE(shown, QString::fromStdString(sum.output).section(' ', 0, 0));
}

void ExtrovaWindowTest::windowKeysAndTheirDefaults()
{
    TempDir dir("pyrovane-extrova-keys");
    qputenv("APPDATA", (dir / "appdata").c_str());
    const fsys::path ini = dir / "appdata/Pyrovane/Pyrovane/pyrovane.ini";
    {
        // No section: the form's size and a tree 185 pixels wide.
        Tfrm_Main w;
        // The settings are read here, so each block makes a new window after the file has been put
        // in place.
        w.FormCreate();
        QCOMPARE(w.size(), QSize(872, 634));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The splitter shares out its width once the window is laid out, hence the wait for it to
        // be exposed.
        QCOMPARE(w.Splitter1->sizes().value(0), 185);
        QCOMPARE(w.lw_Files->header()->sectionSize(0), 300);
        QVERIFY(sameImage(w.btn_Verify->icon(), pyrovane::shell::ownIcon("check.svg")));
    }
    // Keys present but not numbers take the defaults; numbers are taken.
    // Icons 2 gives the five toolbar buttons the flat drawings.
    writeFile(ini, "[Extrova]\nHeight=tall\nWidth=900\nTreeview=wide\nColumn1=x\nColumn2=77\n[Pyrovane]\nSleep=0\nIcons=2\n");
    {
        Tfrm_Main w;
        w.FormCreate();
        // The width is taken from the file. "tall" is not a number and gives 680, not the 634 of a
        // missing section: the two cases have different defaults.
        QCOMPARE(w.size(), QSize(900, 680));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Likewise 180 here for an unreadable number, against 185 when the section is missing.
        QCOMPARE(w.Splitter1->sizes().value(0), 180);
        QCOMPARE(w.lw_Files->header()->sectionSize(0), 300);
        // Column keys count from 1 and header sections from 0, so Column2 sets section 1.
        QCOMPARE(w.lw_Files->header()->sectionSize(1), 77);
        QVERIFY(!w.KeepAwake);
        QCOMPARE(w.sdk_Burner->Options.CacheSize, qint64(1048576));
        const std::pair<QToolButton*, const char*> flat[] = {{w.btn_Open, "add.svg"},
                                                             {w.btn_Extract, "paste.svg"},
                                                             {w.btn_ExtractAll, "paste.svg"},
                                                             {w.btn_Verify, "check.svg"},
                                                             {w.btn_Properties, "properties.svg"}};
        for (const auto& [button, file] : flat) {
            QVERIFY2(sameImage(button->icon(), pyrovane::shell::ownIcon(file, "flat")), file);
            // Without this check the one before would prove little, since it would also pass if
            // the flat and the ordinary drawing were the same picture.
            QVERIFY2(!sameImage(button->icon(), pyrovane::shell::ownIcon(file)), file);
            QCOMPARE(button->iconSize(), QSize(24, 24));
        }
    }
    qunsetenv("APPDATA");
}

// Writes `label` over the primary volume descriptor's volume identifier
// (sector 16, 32 bytes at offset 40), padded with blanks.
void setIsoVolumeId(const fsys::path& image, const std::string& label)
{
    std::string bytes = readFile(image);
    const size_t at = 16 * 2048 + 40;
    // Byte 0 of the sector is the descriptor type and "CD001" follows it. A failure here marks the
    // test as failed but returns from this helper alone, and the caller carries on.
    QVERIFY(bytes.size() > at + 32 && bytes.compare(16 * 2048 + 1, 5, "CD001") == 0);
    std::string field = label;
    // Pads or cuts the label to exactly 32 bytes, so nothing after it moves. An empty label
    // becomes 32 blanks.
    field.resize(32, ' ');
    bytes.replace(at, 32, field);
    writeFile(image, bytes);
}

void ExtrovaWindowTest::theRootIsNamedAfterTheUdfLabelElseTheIsoLabelElseIso()
{
    Window t;
    const fsys::path src = t.dir / "src";
    writeFile(src / "a.txt", "a");
    // genisoimage writes the same label into both file systems, so the ISO 9660 one is overwritten
    // afterwards to tell which was used. A null isoLabel leaves the image as made, while an empty
    // one blanks the label.
    const struct {
        const char* name;
        std::vector<std::string> make; // OUT stands for the image
        const char* isoLabel;          // written over the ISO 9660 label
        const char* root;
    } rows[] = {
        {"UDF beside ISO 9660", {"genisoimage", "-quiet", "-udf", "-V", "UDFLABEL", "-o", "OUT"}, "ISOLABEL", "UDFLABEL"},
        {"ISO 9660 alone", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-V", "ISOLABEL", "-o", "OUT"}, nullptr,
         "ISOLABEL"},
        {"no label", {"xorriso", "-as", "mkisofs", "-quiet", "-R", "-V", "X", "-o", "OUT"}, "", "ISO"},
    };
    for (const auto& row : rows) {
        const fsys::path image = t.dir / (std::string(row.name) + ".iso");
        std::vector<std::string> make = row.make;
        for (std::string& a : make)
            if (a == "OUT")
                a = image.string();
        make.push_back(src.string());
        QVERIFY2(runTool(make).exitCode == 0, row.name);
        if (row.isoLabel != nullptr)
            setIsoVolumeId(image, row.isoLabel);
        // One window opens the three images in turn, so the root's name must be set anew each time
        // and not kept from the image before.
        t.w.OpenImage(q(image));
        QVERIFY2(t.w.imageOpen, row.name);
        QCOMPARE(t.w.rootNode()->text(0), QString(row.root));
        QCOMPARE(t.captions(), QStringList{"a.txt"});
    }
}

void ExtrovaWindowTest::enterOpensTheListedFoldersChildOfExactlyThatName()
{
    Window t;
    const fsys::path src = t.dir / "src";
    // Two folders whose names differ only in case, and two plain ones.
    writeFile(src / "Sub/ABC/upper.txt", "U");
    writeFile(src / "Sub/abc/lower.txt", "l");
    writeFile(src / "Sub/Deep/deep.txt", "d");
    writeFile(src / "Sub/Inner/inner.txt", "i");
    const fsys::path image = xorrisoImage(src, t.dir / "a.iso");
    t.w.OpenImage(q(image));
    QTreeWidgetItem* sub = t.w.nodeOfFolder("\\Sub\\");
    QVERIFY(sub != nullptr);
    const struct {
        const char* from; // the tree node selected first
        bool backspace;   // then Backspace lists its parent
        const char* row;  // the row entered
        const char* dir;
        const char* item; // what the folder entered lists
    } rows[] = {
        {"\\Sub\\", false, "ABC", "\\Sub\\ABC\\", "upper.txt"},
        {"\\Sub\\", false, "abc", "\\Sub\\abc\\", "lower.txt"},
        // The tree still selects Inner, where a search from the selected node
        // would find no Deep.
        {"\\Sub\\Inner\\", true, "Deep", "\\Sub\\Deep\\", "deep.txt"},
        {"\\Sub\\Inner\\", true, "Inner", "\\Sub\\Inner\\", "inner.txt"},
    };
    for (const auto& r : rows) {
        QTreeWidgetItem* node = t.w.nodeOfFolder(r.from);
        QVERIFY2(node != nullptr, r.from);
        t.w.tv_Content->setCurrentItem(node);
        if (r.backspace) {
            t.w.lw_FilesBackspace();
            // The list has moved up to Sub while the tree has not followed, which is the state the
            // last two rows of the table are about.
            QCOMPARE(t.w.CurrentDir, QString("\\Sub"));
        }
        t.w.lw_Files->clearSelection();
        const int i = t.rowOf(r.row);
        QVERIFY2(i >= 0, r.row);
        t.w.selectRow(i, true);
        // In the last case the folder entered is already the tree's current node. Selecting it
        // again sends no change signal, so the list must be filled without relying on one; the two
        // checks below would otherwise still see Sub.
        t.w.lw_FilesDblClick();
        QCOMPARE(t.w.CurrentDir, QString(r.dir));
        QCOMPARE(t.captions(), QStringList{r.item});
    }
}

// Makes the application object that widgets need and runs the slots. The .moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(ExtrovaWindowTest)
#include "extrova_window_test.moc"
