// The data tool's main window on a small generated tree: adding by drop and
// paste with the replace question, editing with its refusals, properties,
// sorting, navigation and the compilation files. Modal boxes are answered
// through their own buttons.

#include "compilation/frm_add.h"
#include "compilation/frm_input.h"
#include "compilation/frm_main.h"
#include "compilation/frm_properties.h"
#include "compilation/model/item_date.h"
#include "compilation/model/item_names.h"
#include "shell/tool_icons.h"
#include "tests/support/header_arrows.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QFileSystemModel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QMimeDatabase>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <functional>

using namespace pyrovane::compilation;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Replaces the two steps that reach outside the window. The recorder scan does nothing, so the
// tests need no drive, and opening a source file records its path in opened instead of starting
// another program.
class TestWindow : public Tfrm_Main {
public:
    QStringList opened;

protected:
    void runRecorderScan() override {}
    void openSourceFile(const QString& path) override { opened << path; }
};

// A window whose program folder is the source tree's resources, with the
// dark style shipped there chosen.
class ThemedWindow : public TestWindow {
protected:
    // The path is joined from a compile-time macro, so these tests need the source tree to be
    // present when they run.
    QString programFolderPath() const override { return QStringLiteral(PYROVANE_SOURCE_DIR "/resources"); }
};

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Runs action on the next modal window of type T as soon as it shows; the
// action answers it through its own controls. A box that never comes is a
// failure after a few seconds, and whatever modal window is open then is
// closed so that the test ends instead of waiting.
template <class T>
void onNextModal(std::function<void(T*)> action)
{
    // Must be called before the code that opens the window, because that code blocks in the
    // window's own event loop and the timer fires inside it. The timer has no parent and deletes
    // itself on both ways out.
    auto* timer = new QTimer;
    timer->setInterval(5);
    // The clock is shared with the lambda because the ticks come after this function has returned.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, action, started] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        // No window yet, a window of another type, or one not visible yet all mean waiting for the
        // next tick. This lets two calls for different types be pending at once, each picking out
        // its own window.
        if (modal == nullptr || !modal->isVisible()) {
            if (started->elapsed() > 5000) {
                timer->stop();
                timer->deleteLater();
                if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                    open->reject();
                // QFAIL returns from the lambda and not from the test, which goes on after its
                // blocked call. That is why the open dialog is rejected first.
                QFAIL("the expected window did not show");
            }
            return;
        }
        // Stopped before the action runs, because the action may open another window with its own
        // event loop, where further ticks would run the action a second time.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Returns at once; the click comes later, when the box shows. The string behind text is filled at
// that moment, so it must still exist then.
void clickBox(QMessageBox::StandardButton button, QString* text = nullptr)
{
    onNextModal<QMessageBox>([button, text](QMessageBox* box) {
        if (text != nullptr)
            *text = box->text();
        box->button(button)->click();
    });
}

// Prepares the answer to the name question of New folder and Rename. The caller then runs the
// command, which blocks until this has typed the name and pressed OK.
void typeName(const QString& name)
{
    onNextModal<Tfrm_Input>([name](Tfrm_Input* input) {
        input->Edit1->setText(name);
        input->btn_OK->click();
    });
}

// A name typed, then the refusal box closed with OK; returns its text.
QString typeRefusedName(Tfrm_Main& win, void (Tfrm_Main::*command)(), const QString& name)
{
    // Two timers work during the one blocking command: typeName's answers the input window and the
    // one below closes the message box. The result stays empty if no box appears, which callers
    // use to check that a name is passed over without a message.
    QString text;
    typeName(name);
    // A plain timer is used because onNextModal treats a box that does not come as a failure, and
    // here that is a valid outcome.
    auto* watch = new QTimer;
    watch->setInterval(5);
    QObject::connect(watch, &QTimer::timeout, [&text, watch] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    watch->start();
    (win.*command)();
    // The lambda holds a reference to the local text, so the timer has to be gone before the
    // function returns.
    delete watch;
    return text;
}

// Serves both kinds of dialog. Like the other helpers it has to be called before the command that
// opens the dialog.
void fileDialog(const QString& path)
{
    onNextModal<QFileDialog>([path](QFileDialog* dlg) {
        dlg->selectFile(path);
        auto* buttons = dlg->findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        // A save dialog has a Save button and an open dialog an Open button; button() gives null
        // for the one that is absent.
        QPushButton* ok = buttons->button(QDialogButtonBox::Save) ? buttons->button(QDialogButtonBox::Save)
                                                                   : buttons->button(QDialogButtonBox::Open);
        QVERIFY(ok != nullptr);
        ok->click();
    });
}

// Returns the captions in the order of the rows, so comparing them checks the sorting as well as
// the contents. Inside a folder the \"..\" row is included.
QStringList captions(const Tfrm_Main& w)
{
    QStringList out;
    for (const CompilationRow& r : w.listModel->rows())
        out << r.caption;
    return out;
}

// Replaces the selection. Names are matched exactly, including letter case, which the test with
// dup.txt and DUP.TXT relies on. A name that is not in the list is passed over without an error.
void selectCaptions(Tfrm_Main& w, const QStringList& names)
{
    w.fileList->clearSelection();
    for (int i = 0; i < w.listModel->rowCount(); ++i)
        if (names.contains(w.listModel->row(i).caption))
            w.fileList->selectionModel()->select(w.listModel->index(i, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A drop only starts tmr_Add, and the items are added when it fires, so the result can be checked
// after the timer has stopped and no box is left open. If a question is expected, its answer must
// be prepared before this call.
void dropAndWait(Tfrm_Main& w, const QStringList& paths)
{
    w.drop_ListDrop(paths);
    QTRY_VERIFY_WITH_TIMEOUT(!w.tmr_Add->isActive() && QApplication::activeModalWidget() == nullptr, 5000);
}

} // namespace

// Qt Test calls init before and cleanup after each test slot, so every test gets a fresh window.
// The temporary folder is made once and shared, and the sort column and direction are static in
// Tfrm_Main, so they carry over from one test to the next.
class FilbrookWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDir> tmp;
    // Declared after the temporary folder, so it would be destroyed before it.
    std::unique_ptr<TestWindow> win;

    // src/photos/{a.jpg 100, b.jpg 7, sub/c.jpg 5}, src/note.txt 30, src/docs (file) 3
    void makeSources()
    {
        writeFile(*tmp / "src/photos/a.jpg", std::string(100, 'a'));
        writeFile(*tmp / "src/photos/b.jpg", std::string(7, 'b'));
        writeFile(*tmp / "src/photos/sub/c.jpg", std::string(5, 'c'));
        writeFile(*tmp / "src/note.txt", std::string(30, 'n'));
        writeFile(*tmp / "src/docs", std::string(3, 'd'));
        // The again folder repeats two names with other contents: photos is a file of one byte
        // instead of a folder, and note.txt has 2 bytes instead of 30. A replacement therefore
        // shows in the total size.
        writeFile(*tmp / "again/photos", std::string(1, 'x'));
        writeFile(*tmp / "again/note.txt", std::string(2, 'y'));
    }

private slots:
    void initTestCase()
    {
        // The expected texts contain US number formats, so the default locale is set before any
        // window is created.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        tmp = std::make_unique<TempDir>();
        // The settings file is looked up below this folder. Setting it before the first window
        // keeps the tests off the user's own settings and lets the add dialog test read and write
        // the file.
        qputenv("APPDATA", QByteArray::fromStdString((*tmp / "appdata").string()));
        makeSources();
    }

    void init()
    {
        win = std::make_unique<TestWindow>();
        win->FormCreate();
        win->show();
        QVERIFY(QTest::qWaitForWindowExposed(win.get()));
        // The start-up road runs from the start timer; it starts a new
        // compilation, so the test may touch the tree only after it.
        QTRY_VERIFY(!win->tmr_Start->isActive());
        QCoreApplication::processEvents();
        // The path box starts with the root as its single entry; the navigation test counts
        // upwards from there.
        QCOMPARE(win->cb_Path->count(), 1);
    }

    void cleanup()
    {
        win->ParamExit = QStringLiteral("-X"); // no save question on closing
        win->close();
        win.reset();
    }

    void startsWithEmptyCompilationAndCaptions()
    {
        QCOMPARE(win->windowTitle(), QStringLiteral("Filbrook - Pyrovane Premium"));
        QCOMPARE(win->Compilation1->title(), QStringLiteral("Compilation"));
        QCOMPARE(win->Open1->text(), QStringLiteral("Load file list..."));
        QCOMPARE(win->AddFiles1->text(), QStringLiteral("Add files..."));
        QCOMPARE(win->btn_Add->toolTip(), QStringLiteral("Add files (Ctrl+D)"));
        QCOMPARE(win->listModel->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Modified"));
        // The Modified column shows a date and time in full, with room for
        // the cell's margins and the sort arrow.
        const QString date = formatItemDate(QDateTime(QDate(2024, 12, 28), QTime(23, 59, 58)));
        QVERIFY2(win->fileList->header()->sectionSize(3) >= win->fileList->fontMetrics().horizontalAdvance(date) + 30,
                 qPrintable(QString("%1 px for \"%2\"").arg(win->fileList->header()->sectionSize(3)).arg(date)));
        QCOMPARE(win->cb_Disc->currentText(), QStringLiteral("DVD 4.7GB"));
        QCOMPARE(win->cb_Disc->itemText(0), QStringLiteral("CD 700MB"));
        QCOMPARE(win->listModel->rowCount(), 0);
        QVERIFY(win->pnl_Note->isVisible());
        QCOMPARE(win->lbl_Total->text(), QStringLiteral("Size on disc: 0 MB (Files: 0, Folders: 0)"));
        QCOMPARE(win->prg_Data->Position(), 0);
        win->Edit1Click();
        // With no rows, the commands that need an item are off.
        QVERIFY(!win->Rename1->isEnabled());
        QVERIFY(!win->Properties1->isEnabled());
        QVERIFY(!win->Remove1->isEnabled());
        QVERIFY(!win->SelectAll1->isEnabled());
        // Paste in the main menu stays on because it also serves the disc name, where plain text
        // is welcome. The pop-up's Paste below belongs to the list alone.
        QVERIFY(win->Paste1->isEnabled());
        QVERIFY(win->NewFolder1->isEnabled());
        // The pop-up's Paste needs files on the clipboard, not text.
        QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
        win->mnu_PopupPopup();
        QVERIFY(!win->Paste2->isEnabled());
    }

    // Without an icon theme every toolbar button shows the suite's own
    // drawing for it, and no two buttons look alike (Add is not New, Paste
    // is not Open).
    void toolbarIconsWithoutAThemeAreTheSuitesOwn()
    {
        const QString theme = QIcon::themeName();
        QIcon::setThemeName(QStringLiteral("pyrovane-no-such-theme"));
        TestWindow bare;
        // The real theme is put back right after the window has taken its icons, before any check
        // can end the test early and leave the later ones without a theme.
        QIcon::setThemeName(theme);
        const std::pair<QAbstractButton*, const char*> buttons[] = {
            {bare.btn_Burn, "burn.svg"},        {bare.btn_options, "options.svg"},
            {bare.btn_Add, "add.svg"},          {bare.btn_Paste, "paste.svg"},
            {bare.btn_NewFolder, "new-folder.svg"}, {bare.btn_Properties, "properties.svg"},
            {bare.btn_Remove, "remove.svg"},    {bare.btn_Info, "info.svg"},
            {bare.btn_Erase, "erase.svg"}};
        QList<QImage> seen;
        for (const auto& [button, file] : buttons) {
            // Icons have no useful comparison of their own, so both are drawn at 24 by 24 pixels
            // and the images compared.
            const QImage shown = button->icon().pixmap(24, 24).toImage();
            const QIcon own = pyrovane::shell::ownIcon(QLatin1String(file));
            QVERIFY2(!own.isNull(), file);
            QVERIFY2(shown == own.pixmap(24, 24).toImage(), file);
            QVERIFY2(!seen.contains(shown), file);
            seen << shown;
        }
        bare.ParamExit = QStringLiteral("-X");
    }

    void dropAndPasteWithTheReplaceQuestion()
    {
        // A drop from outside the list, as a file manager sends it.
        QMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(q(*tmp / "src/photos")), QUrl::fromLocalFile(q(*tmp / "src/note.txt"))});
        // Item views receive drag events on their viewport, so the three events go there in the
        // order a real drag sends them: enter, move, drop.
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(win->fileList->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(QPoint(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(win->fileList->viewport(), &move);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(win->fileList->viewport(), &drop);
        QVERIFY(drop.isAccepted());
        // The drop is accepted at once and the adding is left to the timer, so the drag has ended
        // before any question can open.
        QVERIFY(win->tmr_Add->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(!win->tmr_Add->isActive() && QApplication::activeModalWidget() == nullptr, 5000);
        QCOMPARE(captions(*win), (QStringList{"photos", "note.txt"}));
        // The folder photos brings three files and its sub-folder, and note.txt is the fourth
        // file.
        QCOMPARE(win->xml_Compilation.int_TotalFiles, 4);
        QCOMPARE(win->xml_Compilation.int_TotalFolders, 2);
        QVERIFY(!win->pnl_Note->isVisible());
        QVERIFY(win->lbl_Total->text().endsWith(QStringLiteral("(Files: 4, Folders: 2)")));

        // Dropping a file named like the folder: the question, answered Yes.
        QString question;
        // Prepared before the drop, since the question blocks the code that asks it.
        clickBox(QMessageBox::Yes, &question);
        dropAndWait(*win, {q(*tmp / "again/photos")});
        QVERIFY(question.contains(QStringLiteral("\"photos\"")));
        QVERIFY(question.startsWith(QStringLiteral("File or folder with following name already exists:")));
        QCOMPARE(captions(*win), (QStringList{"note.txt", "photos"}));
        QVERIFY(win->listModel->row(1).isFile);
        // The replaced folder takes its three files, its sub-folder and 112 bytes with it. What
        // remains is note.txt with 30 bytes and the new photos with one, 31 in all.
        QCOMPARE(win->xml_Compilation.int_TotalFiles, 2);
        QCOMPARE(win->xml_Compilation.int_TotalFolders, 0);
        QCOMPARE(win->xml_Compilation.int_TotalSize, 31);

        // Paste from the clipboard, answered No: nothing changes.
        auto* mime = new QMimeData;
        mime->setUrls({QUrl::fromLocalFile(q(*tmp / "again/note.txt"))});
        // The clipboard takes ownership of the data object, so it is allocated with new and not
        // deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
        win->mnu_PopupPopup();
        QVERIFY(win->Paste2->isEnabled());
        clickBox(QMessageBox::No);
        // Paste1Click goes by the keyboard focus: files go to the list, text to the disc name.
        win->fileList->setFocus();
        win->Paste1Click();
        // Had the file been replaced, the size would be 1 + 2 = 3.
        QCOMPARE(win->xml_Compilation.int_TotalSize, 31);
        QCOMPARE(win->listModel->rowCount(), 2);

        // With the disc name focused, Paste puts the clipboard text there.
        QGuiApplication::clipboard()->setText(QStringLiteral("Holiday"));
        win->txt_DiscName->clear();
        // A field gets the keyboard focus only in the active window, so the window is activated
        // first and the focus then waited for. The field was cleared so that the pasted text is
        // all it holds.
        QApplication::setActiveWindow(win.get());
        win->txt_DiscName->setFocus();
        QTRY_VERIFY(win->txt_DiscName->hasFocus());
        win->Paste1Click();
        QCOMPARE(win->txt_DiscName->text(), QStringLiteral("Holiday"));
        QCOMPARE(win->listModel->rowCount(), 2);

        // Clipboard paths have no length limit.
        fs::path deep = *tmp / "deep";
        for (int i = 0; i < 12; ++i)
            deep /= std::string(30, char('a' + i));
        writeFile(deep / "long-path.txt", "12345");
        // Checks the test's own input: twelve names of 30 characters with their separators give
        // 372, and the folder above them has to supply the rest.
        QVERIFY(deep.string().size() > 400);
        auto* longMime = new QMimeData;
        longMime->setUrls({QUrl::fromLocalFile(q(deep / "long-path.txt"))});
        QGuiApplication::clipboard()->setMimeData(longMime);
        win->fileList->setFocus();
        win->Paste1Click();
        QVERIFY(captions(*win).contains(QStringLiteral("long-path.txt")));
        QCOMPARE(CompilationTree::attr(CompilationTree::GetNode(QStringLiteral("long-path.txt"), win->RootElement()),
                                       "source"),
                 q(deep / "long-path.txt"));
    }

    void droppedPathThatIsGoneIsReportedAndKeepsTheItem()
    {
        // The missing path has the same file name as an item already in the list. The only box
        // answered is the report with its OK button, so a missing file has to be found before the
        // question about replacing comes up.
        dropAndWait(*win, {q(*tmp / "src/note.txt")});
        QString report;
        clickBox(QMessageBox::Ok, &report);
        dropAndWait(*win, {q(*tmp / "gone/note.txt")});
        QVERIFY(report.contains(q(*tmp / "gone/note.txt")));
        QCOMPARE(captions(*win), QStringList{"note.txt"});
        QCOMPARE(win->xml_Compilation.int_TotalSize, 30);
    }

    void newFolderWithEachRefusal()
    {
        // docs is a file and photos a folder here. The refusal names the kind of the item that
        // holds the name, not the kind being created, and letter case makes no difference.
        dropAndWait(*win, {q(*tmp / "src/docs"), q(*tmp / "src/photos")});
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_NewFolderClick, QStringLiteral("DOCS")),
                 QStringLiteral("File with this name already exists."));
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_NewFolderClick, QStringLiteral("Photos")),
                 QStringLiteral("Folder with this name already exists."));
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_NewFolderClick, QStringLiteral("..")),
                 QStringLiteral("The folder name contains invalid characters."));
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_NewFolderClick, QStringLiteral("a:b")),
                 QStringLiteral("The folder name contains invalid characters."));
        // Still photos and its sub-folder: none of the refused names has left a folder behind.
        QCOMPARE(win->xml_Compilation.int_TotalFolders, 2);
        // A blank name is passed over without a message, so no box is awaited.
        typeName(QStringLiteral("   "));
        win->btn_NewFolderClick();
        QCOMPARE(win->listModel->rowCount(), 2);

        typeName(QStringLiteral(" New "));
        win->btn_NewFolderClick();
        // Folders stand before files, and the leading space puts the new folder first among them.
        // It is also the one selected row afterwards.
        QCOMPARE(captions(*win), (QStringList{" New ", "photos", "docs"}));
        QCOMPARE(win->xml_Compilation.int_TotalFolders, 3);
        QCOMPARE(win->selectedRows().size(), std::size_t(1));
        QCOMPARE(win->selectedRows().front().caption, QStringLiteral(" New "));
    }

    void renameWithEachRefusal()
    {
        dropAndWait(*win, {q(*tmp / "src/docs"), q(*tmp / "src/photos"), q(*tmp / "src/note.txt")});
        selectCaptions(*win, {"note.txt"});
        // As with a new folder, the message names the kind of the item in the way, although the
        // renamed item is a file.
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_RenameClick, QStringLiteral("PHOTOS")),
                 QStringLiteral("Folder with this name already exists."));
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_RenameClick, QStringLiteral("Docs")),
                 QStringLiteral("File with this name already exists."));
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_RenameClick, QStringLiteral("what?")),
                 QStringLiteral("The file name contains invalid characters."));
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_RenameClick, QStringLiteral(".")),
                 QStringLiteral("The file name contains invalid characters."));
        // Confirming the unchanged name is no change and no message.
        QCOMPARE(typeRefusedName(*win, &Tfrm_Main::btn_RenameClick, QStringLiteral("note.txt")), QString());
        QCOMPARE(captions(*win), (QStringList{"photos", "docs", "note.txt"}));

        // Letter case only: renamed in place, no re-sort.
        typeName(QStringLiteral("NOTE.TXT"));
        win->btn_RenameClick();
        QCOMPARE(captions(*win), (QStringList{"photos", "docs", "NOTE.TXT"}));
        // A real rename sorts again and keeps the renamed row selected.
        typeName(QStringLiteral("a-note.txt"));
        win->btn_RenameClick();
        // The new name sorts before docs, so the row moves up, but it stays below the folder.
        QCOMPARE(captions(*win), (QStringList{"photos", "a-note.txt", "docs"}));
        QCOMPARE(win->selectedRows().front().caption, QStringLiteral("a-note.txt"));
        pugi::xml_node renamed = CompilationTree::GetNode(QStringLiteral("a-note.txt"), win->RootElement());
        QCOMPARE(CompilationTree::attr(renamed, "source"), q(*tmp / "src/note.txt"));
    }

    void removeLowersTheTotals()
    {
        dropAndWait(*win, {q(*tmp / "src/photos"), q(*tmp / "src/note.txt"), q(*tmp / "src/docs")});
        selectCaptions(*win, {"photos", "docs"});
        QVERIFY(win->btn_Remove->isEnabled());
        // The selection is 112 + 3 = 115 bytes, about 0.11 KB. The folder adds its contents to the
        // size but not to the file count.
        QCOMPARE(win->lbl_Current->text(), QStringLiteral("Selected: 0.1 KB (Files: 1, Folders: 1)"));
        win->btn_RemoveClick();
        QCOMPARE(captions(*win), QStringList{"note.txt"});
        // Here the contents do count: removing photos and docs takes away four of the five files
        // and both folders.
        QCOMPARE(win->xml_Compilation.int_TotalFiles, 1);
        QCOMPARE(win->xml_Compilation.int_TotalFolders, 0);
        QCOMPARE(win->xml_Compilation.int_TotalSize, 30);
        QVERIFY(win->lbl_Total->text().startsWith(QStringLiteral("Size on disc: 0 MB (Files: 1, Folders: 0)")));
    }

    void propertiesOfOneAndOfSeveralItems()
    {
        dropAndWait(*win, {q(*tmp / "src/photos"), q(*tmp / "src/note.txt")});
        selectCaptions(*win, {"note.txt"});
        onNextModal<Tfrm_Properties>([](Tfrm_Properties* box) {
            QCOMPARE(box->txt_Size->text(), QStringLiteral("30 bytes (30 bytes)"));
            QCOMPARE(box->cb_Priority->currentIndex(), 0);
            box->cb_Priority->setCurrentIndex(3);
            box->chk_Hidden->setChecked(true);
            box->btn_OK->click();
        });
        win->Properties1Click();
        pugi::xml_node note = CompilationTree::GetNode(QStringLiteral("note.txt"), win->RootElement());
        // The choice is stored as its percentage and not as its index: index 3 becomes 75, and
        // index 4 below becomes 100.
        QCOMPARE(CompilationTree::attr(note, "priority"), QStringLiteral("75"));
        QCOMPARE(CompilationTree::attr(note, "hidden"), QStringLiteral("1"));

        // Several items: Escape leaves every item as it was.
        selectCaptions(*win, {"note.txt", "photos"});
        onNextModal<Tfrm_MultiProperties>([](Tfrm_MultiProperties* box) {
            // This box counts what the folder holds as well: note.txt with the three files in
            // photos, and photos with its sub-folder.
            QCOMPARE(box->txt_Files->text(), QStringLiteral("4"));
            QCOMPARE(box->txt_Folders->text(), QStringLiteral("2"));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        win->Properties1Click();
        QCOMPARE(CompilationTree::attr(note, "priority"), QStringLiteral("75"));
        QCOMPARE(CompilationTree::attr(note, "hidden"), QStringLiteral("1"));

        // OK applies the choice to the selected items only, not their contents.
        onNextModal<Tfrm_MultiProperties>([](Tfrm_MultiProperties* box) {
            box->cb_Priority->setCurrentIndex(4);
            box->btn_OK->click();
        });
        win->Properties1Click();
        pugi::xml_node photos = CompilationTree::GetNode(QStringLiteral("photos"), win->RootElement());
        QCOMPARE(CompilationTree::attr(note, "priority"), QStringLiteral("100"));
        // OK writes both settings of the box, so the unticked Hidden clears the mark that the
        // first part of the test set on note.txt.
        QCOMPARE(CompilationTree::attr(note, "hidden"), QStringLiteral("0"));
        QCOMPARE(CompilationTree::attr(photos, "priority"), QStringLiteral("100"));
        QCOMPARE(CompilationTree::attr(photos.first_child(), "priority"), QStringLiteral("0"));
    }

    void sortingByEveryColumnBothWays()
    {
        // The sort state is static and may come from an earlier test, so it is set here. The first
        // click on Name then repeats the current column and turns the order round.
        Tfrm_Main::SortColumn = 0;
        Tfrm_Main::SortDescending = false;
        dropAndWait(*win, {q(*tmp / "src/photos/a.jpg"), q(*tmp / "src/photos/sub"), q(*tmp / "src/note.txt"),
                           q(*tmp / "src/photos/b.jpg"), q(*tmp / "src/docs")});
        // Distinct dates: a.jpg oldest, docs newest.
        const char* order[] = {"a.jpg", "b.jpg", "note.txt", "docs"};
        for (int i = 0; i < 4; ++i)
            CompilationTree::setAttr(CompilationTree::GetNode(QLatin1String(order[i]), win->RootElement()), "date",
                                     formatItemDate(QDateTime(QDate(2025, 3, i + 1), QTime(10, 0))));
        // The dates were changed in the tree directly, so the rows have to be built again before
        // they can be sorted by them.
        win->FillList(QStringLiteral("\\"));
        QHeaderView* header = win->fileList->header();
        // A click on a new column sorts ascending and a second click on the same one descending.
        // By size the ascending order is 3, 7, 30 and 100 bytes. The folder sub stays first both
        // ways.
        struct Click { int column; QStringList expected; };
        const Click clicks[] = {
            {0, {"sub", "note.txt", "docs", "b.jpg", "a.jpg"}}, // Name again: descending
            {1, {"sub", "docs", "b.jpg", "note.txt", "a.jpg"}},
            {1, {"sub", "a.jpg", "note.txt", "b.jpg", "docs"}},
            {2, {"sub", "docs", "a.jpg", "b.jpg", "note.txt"}},
            {2, {"sub", "note.txt", "a.jpg", "b.jpg", "docs"}},
            {3, {"sub", "a.jpg", "b.jpg", "note.txt", "docs"}},
            {3, {"sub", "docs", "note.txt", "b.jpg", "a.jpg"}},
            {0, {"sub", "a.jpg", "b.jpg", "docs", "note.txt"}},
        };
        for (const Click& c : clicks) {
            // Emits the signal that a click on the header sends, so no mouse position has to be
            // worked out.
            emit header->sectionClicked(c.column);
            if (c.column == 2) {
                // Type names come from the system's type database; compare
                // with the order they give instead of fixed names.
                std::vector<CompilationRow> rows = win->listModel->rows();
                // Row 0 is the folder, which stands first whatever its type name, so the first
                // pair compared is rows 1 and 2.
                for (std::size_t i = 2; i < rows.size(); ++i)
                    QVERIFY(Tfrm_Main::SortDescending
                                ? foldAZ(rows[i - 1].typeText) >= foldAZ(rows[i].typeText)
                                : foldAZ(rows[i - 1].typeText) <= foldAZ(rows[i].typeText));
                QCOMPARE(captions(*win).first(), QStringLiteral("sub"));
                continue;
            }
            QCOMPARE(captions(*win), c.expected);
            using pyrovane::test::Arrow;
            const std::map<int, Arrow> drawn = pyrovane::test::drawnSortArrows(header);
            // The map must hold exactly one entry, so an arrow left on the column sorted before
            // would fail the comparison too.
            QVERIFY(drawn == (std::map<int, Arrow>{{c.column, Tfrm_Main::SortDescending ? Arrow::Down : Arrow::Up}}));
        }
        // Inside a folder the ".." row stays on top whatever the sort.
        win->FillList(QStringLiteral("\\sub"));
        emit header->sectionClicked(0);
        QCOMPARE(captions(*win), (QStringList{"..", "c.jpg"}));
        // The second click also brings the shared sort state back to ascending by name, the order
        // the other tests expect.
        emit header->sectionClicked(0);
        QCOMPARE(captions(*win), (QStringList{"..", "c.jpg"}));
        QVERIFY(!Tfrm_Main::SortDescending);
    }

    void navigationWithParentRowAndPathBox()
    {
        dropAndWait(*win, {q(*tmp / "src/photos"), q(*tmp / "src/note.txt")});
        selectCaptions(*win, {"photos"});
        // The handler takes no argument and works on the selected row, so the row is selected
        // first.
        win->lw_FilesDblClick();
        QCOMPARE(win->str_GlobalPath, QStringLiteral("\\photos"));
        QCOMPARE(captions(*win).first(), QStringLiteral(".."));
        selectCaptions(*win, {"sub"});
        win->lw_FilesDblClick();
        QCOMPARE(win->str_GlobalPath, QStringLiteral("\\photos\\sub"));
        QCOMPARE(captions(*win), (QStringList{"..", "c.jpg"}));
        // The root and the two folders entered: each folder visited adds an entry.
        QCOMPARE(win->cb_Path->count(), 3);

        // ".." shows the parent with the folder just left selected.
        selectCaptions(*win, {".."});
        // The parent row is no item of the compilation, so it cannot be removed.
        QVERIFY(!win->btn_Remove->isEnabled());
        win->lw_FilesDblClick();
        QCOMPARE(win->str_GlobalPath, QStringLiteral("\\photos"));
        QCOMPARE(win->selectedRows().size(), std::size_t(1));
        QCOMPARE(win->selectedRows().front().caption, QStringLiteral("sub"));

        // Backspace goes up; at the root it does nothing.
        QTest::keyClick(win->fileList, Qt::Key_Backspace);
        QCOMPARE(win->str_GlobalPath, QStringLiteral("\\"));
        QCOMPARE(win->listModel->rowCount(), 2);
        QTest::keyClick(win->fileList, Qt::Key_Backspace);
        QCOMPARE(win->str_GlobalPath, QStringLiteral("\\"));

        // The path box: a visited folder, then one removed since.
        const int subEntry = win->cb_Path->findText(QStringLiteral("\\photos\\sub"));
        // Index 0 is the root and -1 means not found, so this one check rules out both.
        QVERIFY(subEntry > 0);
        win->cb_PathSelect(subEntry);
        QCOMPARE(win->str_GlobalPath, QStringLiteral("\\photos\\sub"));
        win->cb_PathSelect(0);
        selectCaptions(*win, {"photos"});
        win->btn_RemoveClick();
        const int stale = win->cb_Path->findText(QStringLiteral("\\photos"));
        // Removing the folder leaves its path in the box. The entry is dropped only when it is
        // chosen, and the window then stays at the root.
        QVERIFY(stale > 0);
        win->cb_PathSelect(stale);
        QCOMPARE(win->str_GlobalPath, QStringLiteral("\\"));
        QCOMPARE(win->cb_Path->findText(QStringLiteral("\\photos")), -1);
        QCOMPARE(captions(*win), QStringList{"note.txt"});
    }

    void dragMovesIntoAFolderAndSkipsClashes()
    {
        dropAndWait(*win, {q(*tmp / "src/photos"), q(*tmp / "src/photos/a.jpg"), q(*tmp / "src/note.txt")});
        selectCaptions(*win, {"a.jpg", "note.txt"});
        // Rows are looked up by caption because their positions depend on the sort order.
        const int photosRow = int(captions(*win).indexOf(QStringLiteral("photos")));
        const int noteRow = int(captions(*win).indexOf(QStringLiteral("note.txt")));
        QVERIFY(win->lw_FilesDragOver(photosRow));
        QVERIFY(!win->lw_FilesDragOver(noteRow)); // a file is no target
        win->lw_FilesDragDrop(photosRow);
        // photos already holds an a.jpg: that one stays where it was.
        QCOMPARE(captions(*win), (QStringList{"photos", "a.jpg"}));
        pugi::xml_node photos = CompilationTree::GetNode(QStringLiteral("photos"), win->RootElement());
        QVERIFY(CompilationTree::GetNode(QStringLiteral("note.txt"), photos));
        // A move changes no totals: three files from photos, the separate a.jpg and note.txt still
        // make five.
        QCOMPARE(win->xml_Compilation.int_TotalFiles, 5);
    }

    void doubleClickOpensOnlyExistingLocalFiles()
    {
        dropAndWait(*win, {q(*tmp / "src/note.txt")});
        CompilationTree::AppendFile(win->RootElement(), QStringLiteral("disc.txt"), QDateTime::currentDateTime(), false,
                                    1, QStringLiteral("\\disc.txt"), QStringLiteral("m"));
        // /bin/sh is there on a Unix system, so the \"m\" mark is what has to keep this item from
        // being opened.
        CompilationTree::AppendFile(win->RootElement(), QStringLiteral("listed.txt"), QDateTime::currentDateTime(),
                                    false, 1, QStringLiteral("/bin/sh"), QStringLiteral("m"));
        CompilationTree::AppendFile(win->RootElement(), QStringLiteral("gone.txt"), QDateTime::currentDateTime(), false,
                                    1, q(*tmp / "gone.txt"));
        // A relative path would be resolved against the current folder, so it is not opened even
        // if such a file exists there.
        CompilationTree::AppendFile(win->RootElement(), QStringLiteral("relative.txt"), QDateTime::currentDateTime(),
                                    false, 1, QStringLiteral("src/note.txt"));
        win->FillList(QStringLiteral("\\"));
        for (const char* name : {"disc.txt", "listed.txt", "gone.txt", "relative.txt", "note.txt"}) {
            selectCaptions(*win, {QLatin1String(name)});
            win->lw_FilesDblClick();
        }
        QCOMPARE(win->opened, QStringList{q(*tmp / "src/note.txt")});
    }

    void saveOpenAndMalformedFiles()
    {
        dropAndWait(*win, {q(*tmp / "src/photos")});
        // Set before saving, because the name goes into the file and is expected back when it is
        // loaded.
        win->txt_DiscName->setText(QStringLiteral("Typed later"));
        const QString saved = q(*tmp / "saved-list");
        fileDialog(saved);
        QVERIFY(win->SaveFileList1Click());
        // The name typed in the dialog had no extension, so saving has added it.
        QVERIFY(QFileInfo::exists(saved + QStringLiteral(".pvfl")));
        // These three values imitate a continued disc. The cancelled and the failed load must
        // leave them alone, and a successful one must clear them.
        win->lw_ToDo.push_back({QStringLiteral("\\x"), QStringLiteral("df"), QStringLiteral("x")});
        win->int_UsedOnDisc = 1000;
        win->Multisession = true;

        // Open asks the save question first; Cancel keeps everything.
        clickBox(QMessageBox::Cancel);
        win->LoadFileList1Click();
        QCOMPARE(win->listModel->rowCount(), 1);
        QCOMPARE(win->lw_ToDo.size(), std::size_t(1));

        // A malformed file: a clear error and the compilation as it was.
        writeFile(*tmp / "bad.pvfl", "<compilation name=\"x\"><dir name=\"..\" date=\"\" parameter=\"\" "
                                     "priority=\"0\" hidden=\"0\" size=\"0\"/></compilation>");
        QString error;
        clickBox(QMessageBox::Ok, &error);
        // The file holds a folder named \"..\", which is refused. The rows, totals and change list
        // checked below show that the current compilation is given up only after a file has been
        // read successfully.
        QVERIFY(!win->LoadCompilation(q(*tmp / "bad.pvfl")));
        QVERIFY(error.contains(QStringLiteral("\"..\"")));
        QCOMPARE(captions(*win), QStringList{"photos"});
        QCOMPARE(win->xml_Compilation.int_TotalFiles, 3);
        QCOMPARE(win->lw_ToDo.size(), std::size_t(1));

        // No to the question, then the saved file: its name comes back and
        // nothing of the continued disc stays.
        win->txt_DiscName->setText(QStringLiteral("Other"));
        clickBox(QMessageBox::No);
        // Both answers are prepared together; each waits for its own window type, first the
        // question and then the file dialog.
        fileDialog(saved + QStringLiteral(".pvfl"));
        win->LoadFileList1Click();
        QCOMPARE(win->txt_DiscName->text(), QStringLiteral("Typed later"));
        QCOMPARE(captions(*win), QStringList{"photos"});
        // The three files in photos have 100 + 7 + 5 bytes.
        QCOMPARE(win->xml_Compilation.int_TotalSize, 112);
        QVERIFY(win->lw_ToDo.empty());
        QCOMPARE(win->int_UsedOnDisc, std::int64_t(0));
        QVERIFY(!win->Multisession);

        // New with rows: Yes, then the save dialog cancelled, still starts anew.
        clickBox(QMessageBox::Yes);
        onNextModal<QFileDialog>([](QFileDialog* dlg) { dlg->reject(); });
        win->NewCompilation1Click();
        QCOMPARE(win->listModel->rowCount(), 0);
        QCOMPARE(win->xml_Compilation.int_TotalFiles, 0);
    }

    void rowsActOnTheirOwnElement()
    {
        // Two items whose names match ignoring case (a file list from
        // elsewhere may hold them): each row removes its own element.
        CompilationTree::AppendFile(win->RootElement(), QStringLiteral("dup.txt"), QDateTime::currentDateTime(), false,
                                    10, QStringLiteral("/a/dup.txt"));
        CompilationTree::AppendFile(win->RootElement(), QStringLiteral("DUP.TXT"), QDateTime::currentDateTime(), false,
                                    20, QStringLiteral("/b/DUP.TXT"));
        // AppendFile was called without a tree object and cannot update the totals, so they are
        // counted here and the rows built afterwards.
        win->xml_Compilation.CountCompilation(win->RootElement());
        win->FillList(QStringLiteral("\\"));
        selectCaptions(*win, {"DUP.TXT"});
        onNextModal<Tfrm_Properties>([](Tfrm_Properties* box) {
            QCOMPARE(box->txt_Source->text(), QStringLiteral("/b/DUP.TXT"));
            box->chk_Hidden->setChecked(true);
            box->btn_OK->click();
        });
        win->Properties1Click();
        // The items were appended in order, so DUP.TXT is the last child. Finding the element by
        // name while ignoring case could have hit dup.txt instead.
        QCOMPARE(CompilationTree::attr(win->RootElement().last_child(), "hidden"), QStringLiteral("1"));
        QCOMPARE(CompilationTree::attr(win->RootElement().first_child(), "hidden"), QStringLiteral("0"));
        // The changed row is still selected after the properties box, so this removes the same
        // item.
        win->btn_RemoveClick();
        QCOMPARE(captions(*win), QStringList{"dup.txt"});
        QCOMPARE(CompilationTree::attr(win->RootElement().first_child(), "source"), QStringLiteral("/a/dup.txt"));
        QCOMPARE(win->xml_Compilation.int_TotalSize, 10);
    }

    void selectionSummaryAndDiscName()
    {
        dropAndWait(*win, {q(*tmp / "src/photos")});
        selectCaptions(*win, {"photos"});
        // A folder row counts as one folder, whatever it holds.
        QCOMPARE(win->lbl_Current->text(), QStringLiteral("Selected: 0.1 KB (Folders: 1)"));

        // Select all with the disc name focused selects its text, not rows.
        win->fileList->clearSelection();
        win->txt_DiscName->setText(QStringLiteral("Label"));
        QApplication::setActiveWindow(win.get());
        win->txt_DiscName->setFocus();
        QTRY_VERIFY(win->txt_DiscName->hasFocus());
        win->SelectAll1Click();
        QCOMPARE(win->txt_DiscName->selectedText(), QStringLiteral("Label"));
        QVERIFY(win->selectedRows().empty());

        // Typing into the label makes it the template; the expansion keeps
        // the tokens typed live.
        win->txt_DiscName->setText(QStringLiteral("Backup %disc%"));
        QCOMPARE(win->str_DiscTitle, QStringLiteral("Backup %disc%"));
        win->int_Copy = 2;
        // Writes the expansion for copy 2, \"Backup 3\", into the same field that the user types
        // in. The template must survive this, or later copies would all carry the number 3.
        win->PrepareDiscLabel();
        QCOMPARE(win->txt_DiscName->text(), QStringLiteral("Backup 3"));
        QCOMPARE(win->str_DiscTitle, QStringLiteral("Backup %disc%"));
        win->int_Copy = 0;
    }

    void addDialogAddsTheSelectionWithoutParentRow()
    {
        QStringList added;
        Tfrm_Add dialog([&added](const QStringList& paths) { added = paths; });
        dialog.setPath(q(*tmp / "src"));
        dialog.cb_View->setCurrentIndex(1);
        // The file model reads the folder in the background, so the rows are waited for: three
        // entries and the parent row. Select all then covers the parent row too, which the
        // callback must not receive.
        QTRY_VERIFY(dialog.fileModel->rowCount(dialog.lw_Data->rootIndex()) >= 4);
        QVERIFY(!dialog.btn_Add->isEnabled());
        dialog.lw_Data->selectAll();
        QVERIFY(dialog.btn_Add->isEnabled());
        dialog.btn_Add->click();
        // Sorted because the order in which the dialog passes the paths is not part of the test.
        added.sort();
        QCOMPARE(added, (QStringList{q(*tmp / "src/docs"), q(*tmp / "src/note.txt"), q(*tmp / "src/photos")}));
        dialog.btn_Finish->click();
        // Finish stores the folder and the view in the settings file below the APPDATA folder set
        // in initTestCase.
        const std::string ini = pyrovane::test::readFile(*tmp / "appdata/Pyrovane/Pyrovane/pyrovane.ini");
        QVERIFY2(ini.find("Path=" + (*tmp / "src").string()) != std::string::npos, ini.c_str());
        QVERIFY(ini.find("View=1") != std::string::npos);

        // A saved folder that no longer exists shows the home folder.
        writeFile(*tmp / "appdata/Pyrovane/Pyrovane/pyrovane.ini",
                  "[Pyrovane - Data]\nPath=" + (*tmp / "nowhere").string() + "\nView=7\n");
        const QByteArray home = qgetenv("HOME");
        // HOME is pointed at a known folder for the second dialog and put back at the end, as it
        // holds for the whole process.
        qputenv("HOME", (*tmp / "src/photos").string().c_str());
        Tfrm_Add second([](const QStringList&) {});
        QCOMPARE(second.path(), q(*tmp / "src/photos"));
        QCOMPARE(second.shCrumbBar->text(), q(*tmp / "src/photos"));
        // The stored view 7 matches no entry, so nothing is selected.
        QCOMPARE(second.cb_View->currentIndex(), -1);
        // Sizes in the units of the compilation's texts; folders show none.
        const QModelIndex root = second.lw_Data->rootIndex();
        QTRY_VERIFY(second.fileModel->rowCount(root) >= 3);
        QMap<QString, QString> sizes;
        for (int i = 0; i < second.fileModel->rowCount(root); ++i) {
            const QModelIndex name = second.fileModel->index(i, 0, root);
            sizes[second.fileModel->fileName(name)] = name.siblingAtColumn(1).data().toString();
        }
        // 100 bytes are about 0.098 KB, shown with one decimal.
        QCOMPARE(sizes.value("a.jpg"), QStringLiteral("0.1 KB"));
        QCOMPARE(sizes.value("sub"), QString());
        // Up leads to "/" and no further.
        for (int i = 0; i < 64 && second.path() != QStringLiteral("/"); ++i)
            second.btn_Up->click();
        // The loop stops after 64 steps even if Up leads nowhere, and this comparison then fails
        // instead of the test hanging.
        QCOMPARE(second.path(), QStringLiteral("/"));
        second.btn_Up->click();
        QCOMPARE(second.path(), QStringLiteral("/"));
        qputenv("HOME", home);
    }

    // Type names come from the system's type database; an extension it does
    // not know still gets the generic type's description.
    void typeNamesOfKnownAndUnknownExtensions()
    {
        const QMimeDatabase db;
        const QString generic = db.mimeTypeForName(QStringLiteral("application/octet-stream")).comment();
        // An empty description would let the comparisons below pass without proving anything.
        QVERIFY(!generic.isEmpty());
        QCOMPARE(itemTypeName(QStringLiteral("disk.bin"), false), generic);
        QCOMPARE(itemTypeName(QStringLiteral("noextension"), false), generic);
        QCOMPARE(itemTypeName(QStringLiteral("notes.txt"), false),
                 db.mimeTypeForName(QStringLiteral("text/plain")).comment());
        // The folder flag decides before the extension is looked at, so folder.bin is not taken
        // for a binary file.
        QCOMPARE(itemTypeName(QStringLiteral("folder.bin"), true),
                 db.mimeTypeForName(QStringLiteral("inode/directory")).comment());
    }

    void startWithAPathAddsOrLoadsIt()
    {
        // A folder with the file system named on the command line.
        win->ParamExit = QStringLiteral("-X");
        // The window from init has already gone through its start-up without arguments, so it is
        // replaced. ReadCommandLine has to come between FormCreate and the start timer's run,
        // which acts on the arguments.
        win->close();
        win = std::make_unique<TestWindow>();
        win->FormCreate();
        win->ReadCommandLine({QStringLiteral("ISO"), q(*tmp / "src/photos/"), QString(), QString(), QStringLiteral("Named")});
        win->show();
        // Adding runs from timers after the window shows, so the row is waited for. The slash at
        // the end of the path does not spoil the item's name.
        QTRY_COMPARE(win->listModel->rowCount(), 1);
        QCOMPARE(win->cb_FS->currentIndex(), 1);
        QCOMPARE(captions(*win), QStringList{"photos"});
        QCOMPARE(win->txt_DiscName->text(), QStringLiteral("Named"));
        QCOMPARE(win->str_DiscTitle, QStringLiteral("Named"));

        // Every entry of a folder ("*"), then a file list by its extension.
        win->ParamExit = QStringLiteral("-X");
        win->close();
        win = std::make_unique<TestWindow>();
        win->FormCreate();
        // The star stands for the entries of src, so photos, note.txt and docs become three rows
        // instead of one row for src.
        win->ReadCommandLine({QStringLiteral("DATA"), q(*tmp / "src") + QStringLiteral("/*")});
        win->show();
        QTRY_COMPARE(win->listModel->rowCount(), 3);
        QCOMPARE(win->cb_FS->currentIndex(), 2);
        const QString list = q(*tmp / "start.PVFL");
        // A result that tests as false means the file was written. Its upper-case extension is on
        // purpose: below, it must still be recognised as a file list.
        QVERIFY(!win->xml_Compilation.SaveCompilation(list, QStringLiteral("From file")));

        win->ParamExit = QStringLiteral("-X");
        win->close();
        win = std::make_unique<TestWindow>();
        win->FormCreate();
        win->ReadCommandLine({QStringLiteral("UDF"), list});
        win->show();
        QTRY_COMPARE(win->listModel->rowCount(), 3);
        QCOMPARE(win->txt_DiscName->text(), QStringLiteral("From file"));
        // Three files in photos with note.txt and docs, which shows that the list was loaded and
        // not added as a single file.
        QCOMPARE(win->xml_Compilation.int_TotalFiles, 5);
        QCOMPARE(win->cb_FS->currentIndex(), 0);
    }

    void styleColoursReachTheWheelAndTheNote()
    {
        ThemedWindow dark;
        dark.FormCreate();
        // Set before the window shows, so that the start-up applies this style. The colours are
        // read after the start timer has stopped.
        dark.Theme = QStringLiteral("Carbon");
        dark.show();
        QTRY_VERIFY(!dark.tmr_Start->isActive());
        QCOMPARE(dark.prg_Data->ColorRemain(), QColor(0x26, 0x28, 0x2b));
        QCOMPARE(dark.prg_Data->ColorInner(), QColor(0x3a, 0x3d, 0x42));
        QCOMPARE(dark.pnl_Note->palette().color(QPalette::Window), QColor(0x26, 0x28, 0x2b));
        dark.ParamExit = QStringLiteral("-X");
        dark.close();

        // A style name that names no file leaves the plain look, silently.
        ThemedWindow plain;
        plain.FormCreate();
        // The name carries a path instead of a bare style name, and it is not followed: the wheel
        // keeps its plain colour.
        plain.Theme = QStringLiteral("../themes/Carbon");
        plain.show();
        QTRY_VERIFY(!plain.tmr_Start->isActive());
        QCOMPARE(plain.prg_Data->ColorRemain(), QColor(0xFA, 0xFA, 0xFA));
        plain.ParamExit = QStringLiteral("-X");
        plain.close();
    }

    void screenshotOfAFewHundredItems()
    {
        for (int i = 0; i < 300; ++i)
            CompilationTree::AppendFile(win->RootElement(), QStringLiteral("track-%1.flac").arg(i, 3, 10, QLatin1Char('0')),
                                        QDateTime(QDate(2025, 3, 1), QTime(10, i % 60)), false, 31'000'000 + i,
                                        QStringLiteral("/music/%1.flac").arg(i));
        for (int i = 0; i < 12; ++i)
            CompilationTree::AppendDir(win->RootElement(), QStringLiteral("Album %1").arg(i + 1),
                                       QDateTime(QDate(2025, 2, 1), QTime(9, 0)), false);
        // The items went straight into the tree, so everything shown is refreshed in turn: totals,
        // rows, then the disc usage worked out from the totals.
        win->xml_Compilation.ResetTotals();
        win->xml_Compilation.CountCompilation(win->RootElement());
        win->FillList(QStringLiteral("\\"));
        win->UpdateDiscUsage();
        selectCaptions(*win, {"track-003.flac", "track-004.flac"});
        QCOMPARE(win->listModel->rowCount(), 312);
        // About 9.3 billion bytes go onto a disc of 4.7 billion. The missing space stays in
        // megabytes although it exceeds 4,000 of them, and the wheel stops at 100.
        QVERIFY(win->lbl_Free->text().endsWith(QStringLiteral("MB required")));
        QCOMPARE(win->prg_Data->Position(), 100);
        // Without this variable the test checks the figures and writes no picture.
        const QByteArray out = qgetenv("PYROVANE_SCREENSHOT");
        if (!out.isEmpty()) {
            // The empty window first: the note over the list, the empty wheel.
            TestWindow empty;
            empty.FormCreate();
            empty.show();
            QTRY_VERIFY(!empty.tmr_Start->isActive());
            // Gives the window time to finish painting before it is captured.
            QTest::qWait(200);
            // A name such as shot.png becomes shot-empty.png, so the two pictures do not overwrite
            // each other.
            QVERIFY(empty.grab().save(QString::fromLocal8Bit(out).replace(QStringLiteral(".png"), QStringLiteral("-empty.png"))));
            empty.ParamExit = QStringLiteral("-X");
            empty.close();
        }
        if (!out.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(win->grab().save(QString::fromLocal8Bit(out)));
        }
    }
};

// Supplies main with a QApplication, which the windows need. The generated moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(FilbrookWindowTest)
#include "frm_main_test.moc"
