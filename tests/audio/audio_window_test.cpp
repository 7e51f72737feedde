// The audio tool's main window and its dialogs, in process, with a fake
// engine track side; every modal dialog is answered through its buttons.

#include "audio/audio_add_dialog.h"
#include "audio/burn/audio_road.h"
#include "audio/frm_cdtext.h"
#include "audio/frm_options.h"
#include "audio/frm_progress.h"
#include "compilation/frm_add.h"
#include "engine/burn_engine.h"
#include "shell/digit_spin_box.h"
#include "shell/ini_file.h"
#include "shell/progress_wheel.h"
#include "shell/translation.h"
#include "tests/audio/audio_window_fixture.h"
#include "tests/support/modal_answerer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>

using namespace pyrovane::audio;
using pyrovane::test::Answerer;
using pyrovane::test::AudioWindowFixture;
using pyrovane::test::qpath;

namespace {

// Joins the Display cell of each row in list order, so one comparison checks order, count and
// numbering together. Two untitled rows give "01|02"; an empty list gives an empty string.
QString displayLines(const Tfrm_Main& w)
{
    QStringList lines;
    for (const TrackRow& r : w.tracks->rows())
        lines << r[TrackRow::Display];
    return lines.join(QLatin1Char('|'));
}

// Works like displayLines but takes the row's caption, which in these tests is the bare file name.
// A caption stays with its track when rows are renumbered or given CD-Text, so it is the one to
// use for checking which track went where.
QString captions(const Tfrm_Main& w)
{
    QStringList names;
    for (const TrackRow& r : w.tracks->rows())
        names << r.caption;
    return names.join(QLatin1Char('|'));
}

// Builds the predicate that tells the Answerer which modal window an answer is meant for.
// qobject_cast gives null for any other class, so an answer registered with it may static_cast the
// widget to Dialog.
template <class Dialog>
std::function<bool(QWidget*)> is()
{
    return [](QWidget* m) { return qobject_cast<Dialog*>(m) != nullptr; };
}

// The scan dialog once it shows its report. The scan runs inside the
// dialog and processes events between its steps, so an answer that waited
// for the report from within one of those steps would stop the scan itself:
// the answer is given only when the report is already there.
bool scanReport(QWidget* m)
{
    // The null test has to come first: the predicate may be offered a widget of another class, and
    // the short circuit then keeps showsReport() from being called through a null pointer.
    auto* scan = qobject_cast<Tfrm_Progress*>(m);
    return scan != nullptr && scan->showsReport();
}

// Sets the clipboard's file list.
void clipboardFiles(const QStringList& paths)
{
    // The clipboard takes ownership of this object in setMimeData, so it has no parent and must
    // not be deleted or put on the stack here.
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    // File lists travel as URLs in the MIME data, not as text. That is what lets the tests tell a
    // copied file from a copied path, which setText would place there.
    mime->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(mime);
}

} // namespace

// Drives the audio window by calling its handlers directly and comparing its public widgets, rows,
// log and settings file. Qt Test runs each private slot as one test, and each slot builds its own
// fixture, so files, recorders and window do not carry over; the current language is process-wide
// and has to be reset by the test that sets it. Handlers that open a modal dialog return only once
// it is closed, so its answer is registered with an Answerer before the call. Values seen inside
// an answer are mostly copied out and checked afterwards.
class AudioWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Without a language file every text is the English default; with one,
    // each of the table's lookups reaches all of its receivers.
    void captionsWithoutAndWithALanguageFile()
    {
        AudioWindowFixture f;
        // The empty type creates the recorder without inserting a medium, so the window opens with
        // a drive but no disc.
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        QCOMPARE(w.windowTitle(), QString("Sonarel - Pyrovane Premium"));
        QCOMPARE(w.btn_Up->toolTip(), QString("Move up (Ctrl+Up)"));
        QCOMPARE(w.AddTracks1->text(), QString("Add tracks..."));
        QCOMPARE(w.AddTracks2->text(), QString("Add tracks..."));
        QCOMPARE(w.tracks->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Title"));
        QCOMPARE(w.btn_Edit->toolTip(), QString("CD-Text (F2)"));
        QCOMPARE(w.str_Max, QString("max."));
        // The add button shows no text of its own; its caption goes to the tool tip, which is why
        // the table below reads btn_Add->toolTip().
        QCOMPARE(w.btn_Add->text(), QString());

        // One language file key with the places its text must reach. The receivers are read
        // through a function so the table can be built before TranslateMain and evaluated after
        // it; suffixes[i] belongs to the i-th string returned.
        struct Entry {
            const char* section;
            const char* key;
            std::function<QStringList(const Tfrm_Main&)> receivers;
            QStringList suffixes; // one per receiver, "" for none
        };
        using W = const Tfrm_Main&;
        // The suffixes are what the window itself adds to the looked-up text, such as a shortcut
        // in a tool tip or the dots of a menu item. Equal key names in different sections are
        // separate entries: "Burn" in "Menus" feeds only the button's tool tip, while "Burn" in
        // "v2.3.0" feeds the button text and the menu item.
        const std::vector<Entry> table = {
            {"v8.9", "Shutdown", [](W w) { return QStringList{w.chk_ShutDown->text()}; }, {""}},
            {"Menus", "Disc", [](W w) { return QStringList{w.str_Disc}; }, {""}},
            {"Buttons", "Up", [](W w) { return QStringList{w.MoveUp2->text(), w.btn_Up->toolTip(), w.TrackUp1->text()}; },
             {"", " (Ctrl+Up)", ""}},
            {"Buttons", "Down",
             [](W w) { return QStringList{w.MoveDown2->text(), w.btn_Down->toolTip(), w.TrackDown1->text()}; },
             {"", " (Ctrl+Down)", ""}},
            {"v3.0", "AddTracks",
             [](W w) { return QStringList{w.AddTracks1->text(), w.btn_Add->toolTip(), w.AddTracks2->text()}; },
             {"...", " (Ctrl+D)", "..."}},
            {"Menus", "Paste", [](W w) { return QStringList{w.Paste2->text(), w.btn_Paste->toolTip(), w.Paste1->text()}; },
             {"", " (Ctrl+V)", ""}},
            {"Menus", "SelectAll", [](W w) { return QStringList{w.SelectAll2->text(), w.SelectAll1->text()}; }, {"", ""}},
            {"Buttons", "Remove",
             [](W w) { return QStringList{w.Remove2->text(), w.btn_Remove->toolTip(), w.Remove1->text()}; },
             {"", " (Del)", ""}},
            {"v2.1.2", "Properties2", [](W w) { return QStringList{w.Properties2->text(), w.Properties1->text()}; },
             {"", ""}},
            {"v4.0", "FreeTime", [](W w) { return QStringList{w.str_MinFree}; }, {""}},
            {"Messages", "Minutes", [](W w) { return QStringList{w.str_Min}; }, {""}},
            {"v3.0", "ClickTracks", [](W w) { return QStringList{w.lbl_Note->text()}; }, {""}},
            {"Captions", "AudioColumn1", [](W w) { return QStringList{w.tracks->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString()}; }, {""}},
            {"Captions", "AudioColumn2", [](W w) { return QStringList{w.tracks->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()}; }, {""}},
            {"Captions", "AudioColumn3", [](W w) { return QStringList{w.tracks->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString()}; }, {""}},
            {"Captions", "AudioColumn4", [](W w) { return QStringList{w.tracks->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString()}; }, {""}},
            {"Strings", "Selected", [](W w) { return QStringList{w.str_Selected}; }, {""}},
            {"Strings", "Track", [](W w) { return QStringList{w.str_Track}; }, {""}},
            {"Strings", "Tracks", [](W w) { return QStringList{w.str_Tracks}; }, {""}},
            {"v8.0", "Tracks2", [](W w) { return QStringList{w.str_Tracks2}; }, {""}},
            {"Strings", "KBS", [](W w) { return QStringList{w.str_KBS}; }, {""}},
            {"Strings", "Processing", [](W w) { return QStringList{w.str_Processing}; }, {""}},
            {"Strings", "TotalTime", [](W w) { return QStringList{w.str_TotalTime}; }, {""}},
            {"Buttons", "Cancel", [](W w) { return QStringList{w.btn_Cancel->text()}; }, {""}},
            {"Menus", "Burn", [](W w) { return QStringList{w.btn_Burn->toolTip()}; }, {""}},
            {"v2.3.0", "Burn", [](W w) { return QStringList{w.btn_Burn->text(), w.Burn1->text()}; }, {"", ""}},
            {"v2.3.3", "Options", [](W w) { return QStringList{w.btn_options->toolTip(), w.Options1->text()}; },
             {" (F10)", ""}},
            {"v2.3.0", "Surveon", [](W w) { return QStringList{w.btn_Info->toolTip(), w.Surveon1->text()}; },
             {" (F5)", ""}},
            {"v3.0", "Erase", [](W w) { return QStringList{w.btn_Erase->toolTip(), w.Blankara1->text()}; },
             {" (Ctrl+Del)", ""}},
            {"Menus", "WelcomeScreen", [](W w) { return QStringList{w.ReturntoWelcomeScreen1->text()}; }, {""}},
            {"Menus", "Exit", [](W w) { return QStringList{w.Exit1->text()}; }, {""}},
            {"Strings", "Cancelling", [](W w) { return QStringList{w.str_Cancelling}; }, {""}},
            {"Captions", "DiscProgress", [](W w) { return QStringList{w.lbl_DiscProgress->text()}; }, {""}},
            {"Messages", "ClosingTrack", [](W w) { return QStringList{w.str_Closing}; }, {""}},
            {"Strings", "Written", [](W w) { return QStringList{w.str_Written}; }, {""}},
            {"Strings", "BurnStart", [](W w) { return QStringList{w.str_BurnStart}; }, {""}},
            {"Strings", "TestStart", [](W w) { return QStringList{w.str_TestStart}; }, {""}},
            {"Strings", "Of", [](W w) { return QStringList{w.str_OF}; }, {""}},
            {"Strings", "Elapsed", [](W w) { return QStringList{w.lbl_TimeElapsed->text()}; }, {""}},
            {"v3.0", "Remaining", [](W w) { return QStringList{w.lbl_TimeRemaining->text()}; }, {""}},
            {"v3.0", "Buffer", [](W w) { return QStringList{w.lbl_Buffer->text()}; }, {":"}},
            {"v2.2", "Advance", [](W w) { return QStringList{w.btn_Advance->text()}; }, {""}},
            {"Menus", "Compilation", [](W w) { return QStringList{w.Compilation1->title()}; }, {""}},
            {"v3.0", "OpenPlayList", [](W w) { return QStringList{w.Open1->text()}; }, {""}},
            {"v3.0", "SavePlayList", [](W w) { return QStringList{w.Save1->text()}; }, {""}},
            {"Menus", "NewCompilation", [](W w) { return QStringList{w.New1->text()}; }, {""}},
            {"v6.4", "CopyList", [](W w) { return QStringList{w.Copytracklisttoclipboard1->text()}; }, {""}},
            {"Captions3", "Refresh", [](W w) { return QStringList{w.Refresh1->text()}; }, {""}},
            {"Menus", "Eject", [](W w) { return QStringList{w.EjectDisc1->text()}; }, {""}},
            {"Menus", "Recorder", [](W w) { return QStringList{w.Recorder1->title()}; }, {""}},
            {"v3.0", "Play", [](W w) { return QStringList{w.Play1->text()}; }, {""}},
            {"v3.0", "Stop", [](W w) { return QStringList{w.Stop1->text()}; }, {""}},
            {"v3.0", "Edit", [](W w) { return QStringList{w.Edit1->title()}; }, {""}},
            {"Menus", "Help", [](W w) { return QStringList{w.Help1->title(), w.Help2->text()}; }, {"", ""}},
            {"Welcome Hints", "About", [](W w) { return QStringList{w.About1->text()}; }, {""}},
        };
        // Pins the number of keys, so an entry dropped from the table by accident fails here
        // instead of silently narrowing the test.
        QCOMPARE(int(table.size()), 55);
        // Every entry its own text: a section holding several keys gets them
        // together, as a language file has them.
        std::map<QString, QStringList> sections;
        // The table index becomes the text, for example Shutdown=T0 and Up=T2. Since no two
        // entries share a text, a receiver fed from the wrong key shows another number and fails.
        for (std::size_t i = 0; i < table.size(); ++i)
            sections[QLatin1String(table[i].section)] << QStringLiteral("%1=T%2").arg(QLatin1String(table[i].key)).arg(i);
        QString text = QStringLiteral("[Language]\nCodepage=65001\n");
        for (const auto& [section, keys] : sections)
            text += QLatin1Char('[') + section + QStringLiteral("]\n") + keys.join(QLatin1Char('\n')) + QLatin1Char('\n');
        const std::filesystem::path lng = f.dir / "Test.lng";
        pyrovane::test::writeFile(lng, text.toStdString());
        // The search gets the folder, not the file, and the result is set for the whole process.
        // The window is already open with its English texts, so TranslateMain has to be called to
        // apply the new ones.
        pyrovane::shell::setCurrentLanguage(pyrovane::shell::findLanguageFile(qpath(f.dir.path())));
        w.TranslateMain();
        int receivers = 0;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const QStringList got = table[i].receivers(w);
            // Comparing the sizes first keeps the suffix index in the loop below within range. For
            // entry 2, "Up", the loop then expects "T2", "T2 (Ctrl+Up)" and "T2".
            QCOMPARE(got.size(), table[i].suffixes.size());
            for (int r = 0; r < got.size(); ++r)
                QCOMPARE(got[r], QStringLiteral("T%1").arg(i) + table[i].suffixes[r]);
            receivers += int(got.size());
        }
        // Counts the texts actually compared: 55 entries with one receiver each, plus 17 more from
        // the twelve entries that have two or three. Removing a receiver together with its suffix
        // would pass the loop and is only noticed here.
        QCOMPARE(receivers, 72);
        // No entry in the table feeds this tool tip, so it must still show its default after the
        // translation.
        QCOMPARE(w.btn_Edit->toolTip(), QString("CD-Text (F2)"));
        // Puts the process back to no language file; otherwise the tests that follow, which expect
        // English defaults, would read the T texts.
        pyrovane::shell::setCurrentLanguage({});
    }

    // The first start: the disc choices, the empty list's hint and capacity,
    // the fixed speeds without a disc with the lowest chosen, and the eight
    // decoder plug-ins asked for.
    void firstStartWithoutADisc()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        // The order is compared as well as the names. open() has already waited until the fake
        // engine saw eight plug-ins, so the list is complete at this point.
        QCOMPARE(f.engine->plugins, QStringList({"bassmix.dll", "bass_ape.dll", "bass_ac3.dll", "bassalac.dll",
                                                 "bassflac.dll", "basswv.dll", "basswma.dll", "tags.dll"}));
        QStringList discs;
        for (int i = 0; i < w.cb_Disc->count(); ++i)
            discs << w.cb_Disc->itemText(i);
        QCOMPARE(discs, QStringList({"CD 74 min", "CD 80 min", "CD 90 min"}));
        QCOMPARE(w.cb_Disc->currentIndex(), 1);
        QVERIFY(w.pnl_Note->isVisible());
        // The capacity follows the chosen disc: index 1 is "CD 80 min", and with an empty list all
        // 80 minutes are free.
        QCOMPARE(w.lbl_Free->text(), QString("80 min available"));
        QCOMPARE(w.prg_Data->Position(), 0);
        QStringList speeds;
        for (int i = 0; i < w.cb_WriteSpeed->count(); ++i)
            speeds << w.cb_WriteSpeed->itemText(i);
        QCOMPARE(speeds, QStringList({"52x", "32x", "24x", "16x", "8x", "4x"}));
        // The settings file has no AudioLowSpeed key, so this is the default behaviour: the last
        // and slowest entry is chosen, not the first.
        QCOMPARE(w.cb_WriteSpeed->currentText(), QString("4x"));
        QCOMPARE(w.WriteSpeedUnit, 150u);
        QVERIFY(!w.btn_Remove->isEnabled());
        QVERIFY(!w.btn_Up->isEnabled());
        QVERIFY(!w.btn_Down->isEnabled());
        // The Edit menu's items are enabled or disabled when the menu opens, so the handler has to
        // run before their state means anything.
        w.Edit1Click();
        QVERIFY(!w.SelectAll1->isEnabled());
        QVERIFY(!w.Copytracklisttoclipboard1->isEnabled());
    }

    // The list's commands on rows the scan made: renumbering, moving,
    // dragging below the last row, sorting, the summary, the clipboard text,
    // removing, playing.
    void listCommands()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        // The lengths are keyed by file name and must be set before the drop, because the scan
        // reads them. They add up to 90 + 30 + 45 + 200 = 365 seconds, the 06:05 expected below.
        f.engine->playTimes = {{"b.mp3", 90}, {"a.wav", 30}, {"d.flac", 45}, {"c.ogg", 200}};
        const QStringList paths = {f.track("b.mp3"), f.track("a.wav"), f.track("d.flac"), f.track("c.ogg")};
        w.drop_ListDrop(paths);
        QCOMPARE(captions(w), QString("b.mp3|a.wav|d.flac|c.ogg"));
        QCOMPARE(displayLines(w), QString("01|02|03|04"));
        QVERIFY(!w.pnl_Note->isVisible());
        QCOMPARE(w.lbl_Total->text(), QString("Total time: 06:05 (Tracks: 4) "));

        // Rows 2 and 3 are d.flac and c.ogg, 45 + 200 = 245 seconds or 04:05. The selection
        // touches the last row, so only Up is possible.
        w.selectRows({2, 3});
        QVERIFY(w.btn_Up->isEnabled());
        QVERIFY(!w.btn_Down->isEnabled());
        QCOMPARE(w.lbl_Current->text(), QString("Selected: 2 tracks, 04:05 "));
        // The selected rows move as one block and stay selected. Here a.wav, the row above the
        // block, ends up below it, and the selection goes from {2, 3} to {1, 2}.
        w.btn_UpClick();
        QCOMPARE(captions(w), QString("b.mp3|d.flac|c.ogg|a.wav"));
        QCOMPARE(w.selectedRows(), Selection({1, 2}));
        w.btn_UpClick();
        QCOMPARE(captions(w), QString("d.flac|c.ogg|b.mp3|a.wav"));
        QCOMPARE(w.selectedRows(), Selection({0, 1}));
        QVERIFY(!w.btn_Up->isEnabled());
        // Calling the handler directly goes past the disabled button, so this checks that the
        // handler itself leaves a block at row 0 alone and does not reorder the rows inside it.
        w.btn_UpClick(); // blocked at the top
        QCOMPARE(captions(w), QString("d.flac|c.ogg|b.mp3|a.wav"));

        // A drop below the last row moves the selection to the end in order.
        QVERIFY(w.fileList->acceptRowDrop(-1));
        // The row -1 stands for a drop with no row under it. The selected d.flac and c.ogg leave
        // rows 0 and 1 and are placed after b.mp3 and a.wav, keeping their own order.
        w.lw_FilesDragDrop(-1);
        QCOMPARE(captions(w), QString("b.mp3|a.wav|d.flac|c.ogg"));
        QCOMPARE(w.selectedRows(), Selection({2, 3}));

        // "Source" sorts by file name; "Track" does not sort.
        w.lw_FilesColumnClick(3);
        QCOMPARE(captions(w), QString("a.wav|b.mp3|c.ogg|d.flac"));
        // d.flac and c.ogg were selected at rows 2 and 3, and the sort only swaps them, so the
        // same two rows are expected. The last row is still selected, hence Down stays disabled in
        // both the button and the menu.
        QCOMPARE(w.selectedRows(), Selection({2, 3}));
        QVERIFY(!w.btn_Down->isEnabled());
        QVERIFY(!w.TrackDown1->isEnabled());
        w.lw_FilesColumnClick(1);
        QCOMPARE(captions(w), QString("a.wav|b.mp3|c.ogg|d.flac"));
        // Column 2 sorts by playing time, shortest first: 30, 45, 90 and 200 seconds. That differs
        // from the name order, where b.mp3 comes before d.flac, so the two sorts cannot be
        // confused.
        w.lw_FilesColumnClick(2);
        QCOMPARE(captions(w), QString("a.wav|d.flac|b.mp3|c.ogg"));
        // The numbers belong to the positions, not to the tracks, so they must run from 01 again
        // after every reordering.
        QCOMPARE(displayLines(w), QString("01|02|03|04"));

        QTRY_VERIFY(true);
        w.Copytracklisttoclipboard1Click();
        // The text follows the current, sorted order, with one line per track and a line break
        // after the last one too.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("01. a.wav\n02. d.flac\n03. b.mp3\n04. c.ogg\n"));

        w.selectRows({1});
        w.btn_PlayClick();
        // Row 1 is d.flac after the sort by length, which is paths[2] in the order the files were
        // dropped. The engine must get the full path, not the caption.
        QCOMPARE(f.engine->played, QStringList({paths[2]}));
        w.btn_StopClick();
        QVERIFY(!f.engine->isPlaying);

        // The two rows are not neighbours, so removing the first one moves the other from row 3 to
        // row 2; the handler has to allow for that shift. What is left, d.flac and b.mp3, lasts 45
        // + 90 = 135 seconds, or 02:15.
        w.selectRows({0, 3});
        w.btn_RemoveClick();
        QCOMPARE(captions(w), QString("d.flac|b.mp3"));
        QCOMPARE(displayLines(w), QString("01|02"));
        QCOMPARE(w.lbl_Total->text(), QString("Total time: 02:15 (Tracks: 2) "));
        // Nothing is selected after a removal, and everything that depends on a selection has to
        // follow: Remove is disabled and the line about the selected tracks is empty.
        QCOMPARE(w.selectedRows(), Selection());
        QVERIFY(!w.btn_Remove->isEnabled());
        QVERIFY(w.lbl_Current->text().isEmpty());

        // The Edit menu's items follow the list when it opens.
        clipboardFiles({paths[0]});
        // The list still has rows but no selection, so Select all is available and Play is not.
        // Paste depends only on the clipboard holding a file list.
        w.Edit1Click();
        QVERIFY(w.Paste1->isEnabled());
        QVERIFY(w.SelectAll1->isEnabled());
        QVERIFY(!w.Play1->isEnabled());
        QGuiApplication::clipboard()->setText(QStringLiteral("text"));
        w.Edit1Click();
        QVERIFY(!w.Paste1->isEnabled());
    }

    // Paste routes like a drop: audio files are scanned, a playlist first is
    // loaded (the others are not used).
    void pasteRoutes()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        const QString a = f.track("a.mp3");
        const QString b = f.track("b.mp3");
        clipboardFiles({a, b});
        w.Paste1Click();
        QCOMPARE(captions(w), QString("a.mp3|b.mp3"));
        // The upper-case extension checks that a playlist is recognised whatever its case. Its
        // entry b.mp3 is relative and is looked up in the playlist's own folder.
        pyrovane::test::writeFile(f.dir / "music/list.M3U8", "b.mp3\n");
        clipboardFiles({qpath(f.dir / "music/list.M3U8"), a});
        w.Paste1Click();
        // Only one row is new, the b.mp3 named in the playlist. The a.mp3 that stood after the
        // playlist on the clipboard would otherwise appear as a fourth row.
        QCOMPARE(captions(w), QString("a.mp3|b.mp3|b.mp3"));
        // Text on the clipboard is no file list: nothing happens.
        QGuiApplication::clipboard()->setText(a);
        // The text is the path of an existing track, so only the missing file list can be the
        // reason why nothing is added.
        w.Paste1Click();
        QCOMPARE(w.tracks->count(), 3);
    }

    // Refused files leave the scan dialog open as their report until OK;
    // files of other kinds are skipped without a word.
    void scanReportsRefusals()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        std::filesystem::create_directories(f.dir / "music/folder");
        // A folder without files and a file with a foreign extension: neither counts as refused,
        // so no report may open for them.
        const QStringList quiet = {qpath(f.dir / "music/folder"), f.track("notes.txt")};
        {
            // With no expectation registered, any dialog that opens ends up in `unexpected`. The
            // block ends this Answerer before the next one starts handling dialogs.
            Answerer answers; // nothing may wait
            w.drop_ListDrop(quiet);
            QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        }
        QCOMPARE(w.tracks->count(), 0);

        Answerer answers;
        QString errors, button, log;
        bool logShown = false;
        // The values are copied out while the dialog is open and compared after the drop has
        // returned. A failing QCOMPARE in here would leave only the lambda, not the test.
        answers.expect(scanReport, [&](QWidget* m) {
            auto* scan = static_cast<Tfrm_Progress*>(m);
            errors = scan->lbl_ErrorCount->text();
            button = scan->btn_Cancel->text();
            log = scan->mem_Log->toPlainText();
            logShown = scan->mem_Log->isVisible();
            // In the report state the same button reads OK. The click closes the dialog, and only
            // then does drop_ListDrop below return.
            scan->btn_Cancel->click();
        });
        const QString r1 = f.track("refuse one.mp3");
        const QString r2 = f.track("refuse two.wav");
        // The good file stands between two refused ones, so the scan has to go on after a refusal
        // and the log has to keep the order of the files.
        w.drop_ListDrop({r1, f.track("good.mp3"), r2});
        QVERIFY(answers.allAnswered());
        QCOMPARE(errors, QString("2"));
        QCOMPARE(button, QString("OK"));
        QVERIFY(logShown);
        QCOMPARE(log, "(Error 5) Cannot add track " + r1 + "\n(Error 5) Cannot add track " + r2);
        QCOMPARE(captions(w), QString("good.mp3"));
    }

    // In a "-B" run the refusals go to the log in red and nothing waits.
    void unattendedScanLogsRefusals()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        // Set on the open window instead of passed to open(), because a "-B" on the command line
        // would also start the burn. Here only the scan should see an unattended run.
        w.ParamBurn = QStringLiteral("-B");
        Answerer answers;
        const QString bad = f.track("refuse.mp3");
        w.drop_ListDrop({bad, f.track("fine.mp3")});
        QVERIFY(answers.unexpected.isEmpty());
        QCOMPARE(captions(w), QString("fine.mp3"));
        QVERIFY2(w.mem_MainLog->toPlainText().contains("(Error 5) Cannot add track " + bad),
                 qPrintable(w.mem_MainLog->toPlainText()));
    }

    // Playlist and CUE texts go to the rows made for their own entries, also
    // when the list already held rows and when an entry is refused.
    void listTextsGoToTheirRows()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        // This row takes position 0, so the playlist's texts must start at row 1. Code that
        // counted from the top of the list would write them one row too high.
        w.drop_ListDrop({f.track("before.mp3")});
        const QString lists = qpath(f.dir / "music/lists");
        f.track("up.mp3");
        f.track("_intro.mp3");
        f.track("\xC3\x84rzte.mp3");
        f.track("refuse.mp3");
        const QString absolute = f.track("abs.flac");
        // Paths are relative to the playlist's folder, with either kind of slash. A text line
        // applies only to the next file: that of refuse.mp3 must vanish with it and not slide to
        // _intro.mp3, which has none of its own.
        pyrovane::test::writeFile(f.dir / "music/lists/mix.m3u8",
                                  "#EXTM3U\n"
                                  "#EXTINF:10,AC-DC - Back - In Black\n"
                                  "../up.mp3\n"
                                  "#EXTINF:5,refused - never shown\n"
                                  "../refuse.mp3\n"
                                  "../_intro.mp3\n"
                                  "#EXTINF:3,Only a title\n"
                                  + absolute.toStdString() + "\n"
                                  "missing.mp3\n"
                                  "..\\\xC3\x84rzte.mp3\n");
        // refuse.mp3 makes the scan end in its report, which would keep LoadPlayList from
        // returning until someone presses the button.
        Answerer report;
        report.expect(scanReport, [](QWidget* m) {
            auto* scan = static_cast<Tfrm_Progress*>(m);
            scan->btn_Cancel->click();
        });
        w.LoadPlayList(lists + "/mix.m3u8");
        QVERIFY(report.allAnswered());
        // Ten lines, but only four new rows: the refused and the missing file leave none, and the
        // entry written with a backslash is found.
        QCOMPARE(captions(w), QString::fromUtf8("before.mp3|up.mp3|_intro.mp3|abs.flac|\xC3\x84rzte.mp3"));
        // Performer and title in one string with a slash between them, so "/" means both are empty
        // and "/First" means a title without a performer.
        const auto texts = [&](int row) {
            return w.tracks->row(row)[TrackRow::Performer] + "/" + w.tracks->row(row)[TrackRow::Title];
        };
        // The text is split at the first " - " with spaces around it. The hyphen in AC-DC does not
        // count, and the second " - " stays in the title.
        QCOMPARE(texts(1), QString("AC-DC/Back - In Black"));
        QCOMPARE(texts(2), QString("/"));
        QCOMPARE(texts(3), QString("/Only a title"));
        QCOMPARE(w.tracks->row(1)[TrackRow::Display], QString("02. AC-DC - Back - In Black"));

        // PLS: a missing Title key clears the title the tags gave.
        pyrovane::test::writeFile(f.dir / "music/lists/two.pls",
                                  "[playlist]\nFile1=../up.mp3\nTitle1=First\nFile2=../abs.flac\nNumberOfEntries=2\n");
        TrackRow tagged = w.tracks->row(3);
        // Clearing the list makes the rows of the PLS start at 0, where texts(0) and texts(1) look
        // for them.
        w.tracks->clear();
        w.LoadPlayList(lists + "/two.pls");
        QCOMPARE(captions(w), QString("up.mp3|abs.flac"));
        QCOMPARE(texts(0), QString("/First"));
        QCOMPARE(texts(1), QString("/"));

        // CUE: the disc texts from before the first FILE, a title per FILE
        // entry; a refused file shifts nothing.
        pyrovane::test::writeFile(f.dir / "music/lists/sheet.cue",
                                  "REM COMMENT \"TITLE \\\"not this\\\"\"\n"
                                  "PERFORMER \"Disc Band\"\n"
                                  "title Disc Name\n"
                                  "FILE \"../refuse.mp3\" MP3\n"
                                  "  TRACK 01 AUDIO\n"
                                  "    TITLE \"Refused\"\n"
                                  "FILE ../up.mp3 MP3\n"
                                  "  TRACK 02 AUDIO\n"
                                  "    TITLE \"A FILE title\"\n"
                                  "    PERFORMER \"P\"\n");
        Answerer answers;
        answers.expect(scanReport, [](QWidget* m) {
            auto* scan = static_cast<Tfrm_Progress*>(m);
            scan->btn_Cancel->click();
        });
        // Loading a CUE adds to the list like the other formats, so up.mp3 becomes row 2 behind
        // the two PLS entries.
        w.LoadCUE(lists + "/sheet.cue");
        QVERIFY(answers.allAnswered());
        QCOMPARE(captions(w), QString("up.mp3|abs.flac|up.mp3"));
        // The texts come from the second FILE entry. If the refused first file shifted the texts,
        // "Refused" would show up here instead.
        QCOMPARE(texts(2), QString("P/A FILE title"));
        // The disc texts are the ones that stand before any FILE line. The title is also found
        // with a lower-case keyword and no quotes, and the word TITLE inside the REM line is not
        // mistaken for one.
        QCOMPARE(w.discText.Performer, QString("Disc Band"));
        QCOMPARE(w.discText.Title, QString("Disc Name"));
    }

    // What the list saves, it reads back unchanged; a list too large to be a
    // playlist is refused with a message and changes nothing.
    void saveAndReloadChangeNoText()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        w.drop_ListDrop({f.track("one.mp3"), f.track("two.mp3"), f.track("three.mp3")});
        // Edits a copy of the row and hands it back with setRow, which stores the texts without
        // going through the CD-Text dialog.
        const auto set = [&](int row, const QString& performer, const QString& title) {
            TrackRow r = w.tracks->row(row);
            r[TrackRow::Performer] = performer;
            r[TrackRow::Title] = title;
            w.tracks->setRow(row, r);
        };
        set(0, "AC-DC", "T.N.T. - live");
        set(1, "", "Only title");
        set(2, QString::fromUtf8("\xC3\x89" "dith"), QString::fromUtf8("Non, je ne regrette rien \xE2\x99\xAA"));
        // A copy of the rows, because the list is cleared for every format. Each pass refills it
        // from here, so a text lost in one format does not affect the next.
        const TrackRows saved = w.tracks->rows();
        for (const char* name : {"list.m3u", "list.pls", "list.m3u8"}) {
            w.tracks->clear();
            for (const TrackRow& r : saved)
                w.tracks->appendRow(r);
            const QString file = qpath(f.dir / name);
            // The function stands in for the file dialog and only returns a path, so the extension
            // is all the window has to go by for the format. It captures `file` by value, which
            // keeps it valid after this pass of the loop ends.
            w.dlg_Save_M3U = [file] { return file; };
            QVERIFY(w.SavePlaylist1Click());
            // Loading adds to the list, so without this the three saved rows would still be there
            // and the count below would be six.
            w.tracks->clear();
            w.dlg_Open_M3U = [file] { return file; };
            w.OpenPlaylist1Click();
            QCOMPARE(w.tracks->count(), 3);
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(w.tracks->row(i)[TrackRow::Title], saved[std::size_t(i)][TrackRow::Title]);
                // A PLS keeps no performer: the row keeps what its tags say.
                if (!QString(name).endsWith(".pls"))
                    QCOMPARE(w.tracks->row(i)[TrackRow::Performer], saved[std::size_t(i)][TrackRow::Performer]);
                QCOMPARE(w.tracks->row(i)[TrackRow::Source], saved[std::size_t(i)][TrackRow::Source]);
            }
        }

        const std::filesystem::path big = f.dir / "big.m3u";
        // Seventeen megabytes of '#' would read as one long comment line, so it is the size and
        // not the content that gets the file refused.
        pyrovane::test::writeFile(big, std::string(17 * 1024 * 1024, '#'));
        Answerer answers;
        QString message;
        answers.expect(
            [](QWidget* m) { return m->objectName() == QLatin1String("ListError"); },
            [&](QWidget* m) {
                // The text is taken before OK is clicked, because the box may be gone by the time
                // LoadPlayList returns.
                message = static_cast<QMessageBox*>(m)->text();
                static_cast<QMessageBox*>(m)->button(QMessageBox::Ok)->click();
            });
        w.LoadPlayList(qpath(big));
        QVERIFY(answers.allAnswered());
        QVERIFY2(message.startsWith(qpath(big)), qPrintable(message));
        // The three rows are those of the last reload in the loop above. A refused file must
        // neither clear nor extend the list.
        QCOMPARE(w.tracks->count(), 3);
    }

    // The CD-Text dialog: the disc page alone without a selection; the first
    // selected row with one; Cancel keeps everything.
    void cdTextDialog()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        f.engine->playTimes = {{"a.mp3", 100}, {"b.mp3", 100}};
        w.drop_ListDrop({f.track("a.mp3"), f.track("b.mp3")});
        QCOMPARE(w.TotalSeconds, 200);

        Answerer answers;
        int pages = 0;
        // Registered before btn_EditClick, which returns only when the dialog has closed. With no
        // row selected the dialog has no track to show, so a single page is expected.
        answers.expect(is<Tfrm_CDText>(), [&](QWidget* m) {
            auto* d = static_cast<Tfrm_CDText*>(m);
            pages = d->pc_Main->count();
            d->txt_DiscTitle->setText("My Disc");
            d->txt_MCN->setText("12345678901234567");
            d->btn_OK->click();
        });
        w.btn_EditClick();
        QCOMPARE(pages, 1);
        QCOMPARE(w.discText.Title, QString("My Disc"));
        QCOMPARE(w.discText.EAN, QString("1234567890123")); // the field holds 13
        QCOMPARE(displayLines(w), QString("01|02"));

        // Both rows are selected, but the dialog edits only the first one: a.mp3 gets the texts
        // and the second row keeps its plain "02".
        w.selectRows({0, 1});
        answers.expect(is<Tfrm_CDText>(), [&](QWidget* m) {
            auto* d = static_cast<Tfrm_CDText*>(m);
            QCOMPARE(d->txt_Name->text(), QString("a.mp3"));
            QCOMPARE(d->txt_DiscTitle->text(), QString("My Disc"));
            d->txt_performer->setText("Band");
            d->txt_Title->setText("Song");
            d->txt_ISRC->setText("USABC9912345678");
            d->txt_Pause->setText("2");
            d->pc_Main->setCurrentWidget(d->tab_Disc); // OK stores the track page all the same
            d->btn_OK->click();
        });
        w.btn_EditClick();
        QCOMPARE(displayLines(w), QString("01. Band - Song|02"));
        // Fifteen characters were set and twelve are kept, cut at the end, in the same way as the
        // disc number above.
        QCOMPARE(w.tracks->row(0)[TrackRow::Isrc], QString("USABC9912345"));
        // The pause counts as playing time: 100 + 100 seconds of music plus the 2 just entered.
        QCOMPARE(w.TotalSeconds, 202);

        // Both fields are changed before Cancel, so the unchanged display line and total show that
        // nothing is stored before OK.
        answers.expect(is<Tfrm_CDText>(), [&](QWidget* m) {
            auto* d = static_cast<Tfrm_CDText*>(m);
            d->txt_Title->setText("Other");
            d->txt_Pause->clear();
            d->btn_Cancel->click();
        });
        w.btn_EditClick();
        QVERIFY(answers.allAnswered());
        QCOMPARE(displayLines(w), QString("01. Band - Song|02"));
        QCOMPARE(w.TotalSeconds, 202);

        // An emptied pause is stored as typed and counts as none.
        answers.expect(is<Tfrm_CDText>(), [&](QWidget* m) {
            auto* d = static_cast<Tfrm_CDText*>(m);
            d->txt_Pause->clear();
            d->btn_OK->click();
        });
        w.btn_EditClick();
        QCOMPARE(w.tracks->row(0)[TrackRow::Pause], QString());
        QCOMPARE(w.TotalSeconds, 200);
    }

    // The options dialog: its keys in one write, Default and Cancel, a new
    // pause for every row, an emptied field refused.
    void optionsDialog()
    {
        AudioWindowFixture f;
        // LowSpeed and the extra section are there to be left alone: saving the options must
        // change only the audio tool's own keys and keep the rest of the file.
        f.settings("Confirm=0\nEject=0\nLowSpeed=0\nTheme=Nothing\n", "[Other]\nKey=kept\n");
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        QVERIFY(w.bool_LowSpeed); // AudioLowSpeed, not the data tools' LowSpeed
        f.engine->playTimes = {{"a.mp3", 10}, {"b.mp3", 10}};
        w.drop_ListDrop({f.track("a.mp3"), f.track("b.mp3")});
        QCOMPARE(w.TotalSeconds, 20);

        Answerer answers;
        bool tempHidden = false, volumeEnabled = true;
        QString pauseAfterThirdDigit;
        answers.expect(is<Tfrm_Options>(), [&](QWidget* m) {
            auto* d = static_cast<Tfrm_Options*>(m);
            // isHidden() is used because isVisible() is also false for a widget on a page that is
            // not in front, which would prove nothing here.
            tempHidden = d->chk_Temp->isHidden();
            volumeEnabled = d->ud_Volume->isEnabled();
            d->cb_Method->setCurrentIndex(2);
            d->txt_Pause->setText("99");
            d->txt_Pause->setFocus();
            // Moves the cursor to the end without selecting. With "99" selected the key would
            // replace the text instead of being refused as a third digit.
            d->txt_Pause->end(false);
            QTest::keyClick(d->txt_Pause, Qt::Key_1); // a third digit does not fit
            pauseAfterThirdDigit = d->txt_Pause->text();
            d->txt_Cache->setText("5000");
            d->btn_OK->click();
        });
        w.Options1Click();
        QVERIFY(answers.allAnswered());
        QVERIFY(tempHidden);
        QVERIFY(!volumeEnabled);
        QCOMPARE(pauseAfterThirdDigit, QString("99"));
        const pyrovane::shell::IniDocument ini = pyrovane::shell::IniFile(f.iniPath()).read();
        QCOMPARE(ini.readString("Pyrovane", "Method", ""), QString("2"));
        QCOMPARE(ini.readString("Pyrovane", "Pause", ""), QString("99"));
        // The 5000 typed above is brought down to 1024 before it is saved. The burner gets the
        // same limited value converted to bytes, 1024 * 1048576.
        QCOMPARE(ini.readString("Pyrovane", "Cache", ""), QString("1024"));
        QCOMPARE(ini.readString("Pyrovane", "LowSpeed", ""), QString("0"));
        QCOMPARE(ini.readString("Other", "Key", ""), QString("kept"));
        QCOMPARE(w.Method, 2);
        QCOMPARE(w.tracks->row(1)[TrackRow::Pause], QString("99"));
        // The new pause is put on both tracks already in the list, not only on later ones: 10 + 10
        // seconds of music plus 2 * 99 of pause make 218.
        QCOMPARE(w.TotalSeconds, 20 + 2 * 99);
        QCOMPARE(w.sdk_Burner->Options.CacheSize, 1024ll * 1048576);

        int shownMethod = -1, defaultMethod = -1;
        answers.expect(is<Tfrm_Options>(), [&](QWidget* m) {
            auto* d = static_cast<Tfrm_Options*>(m);
            shownMethod = d->cb_Method->currentIndex();
            // Default only changes what the dialog shows: the method goes from 2 to 1, yet after
            // Cancel both the window and the settings file keep their old values.
            d->btn_DefaultClick();
            defaultMethod = d->cb_Method->currentIndex();
            d->btn_Cancel->click();
        });
        // The whole file is compared as text, so any write, even of a key this test does not name,
        // is noticed.
        const QString before = f.ini();
        w.Options1Click();
        QCOMPARE(shownMethod, 2);
        QCOMPARE(defaultMethod, 1);
        QCOMPARE(f.ini(), before);
        QCOMPARE(w.Method, 2);

        // The next three answers form one sequence for a single Options1Click: empty the field and
        // press OK, confirm the refusal, then meet the same dialog again, which a refusal leaves
        // open.
        answers.expect(is<Tfrm_Options>(), [](QWidget* m) {
            auto* d = static_cast<Tfrm_Options*>(m);
            d->txt_Copies->clear();
            // Pressed from the event loop, so the refusal's box is answered
            // by the next step rather than inside this one.
            QTimer::singleShot(0, d->btn_OK, &QPushButton::click);
        });
        answers.expectBox("is not a valid integer value", QMessageBox::Ok);
        QString refusal;
        answers.expect(is<Tfrm_Options>(), [&](QWidget* m) {
            auto* d = static_cast<Tfrm_Options*>(m);
            refusal = d->lastError();
            // The second Default call has something to undo: the two check boxes are switched away
            // from their defaults in between. The keys read below show both back at their default.
            d->btn_DefaultClick();
            d->chk_Lowest->setChecked(false);
            d->chk_Filename->setChecked(true);
            d->btn_DefaultClick();
            // Set after the last Default, so nothing can overwrite the 2 before OK reads it.
            d->txt_Copies->setText("2");
            d->btn_OK->click();
        });
        w.Options1Click();
        QVERIFY(answers.allAnswered());
        QVERIFY(answers.unexpected.isEmpty());
        QCOMPARE(refusal, QString("'' is not a valid integer value"));
        const pyrovane::shell::IniDocument after = pyrovane::shell::IniFile(f.iniPath()).read();
        QCOMPARE(after.readString("Pyrovane", "AudioLowSpeed", ""), QString("1"));
        QCOMPARE(after.readString("Pyrovane", "Filename", ""), QString("0"));
        QCOMPARE(after.readString("Pyrovane", "Method", ""), QString("1"));
        QCOMPARE(after.readString("Pyrovane", "Pause", ""), QString("0"));
        // The number of copies is kept only in the running window and is not written to the
        // settings file.
        QVERIFY(!after.value("Pyrovane", "Copies"));
        QCOMPARE(w.int_Copies, 2);
        // The default pause of 0 replaces the 99 on both rows, so only the 20 seconds of music
        // remain.
        QCOMPARE(w.TotalSeconds, 20);
    }

    // The add dialog of the audio tool: details view, all audio types, its
    // own settings section.
    void addDialog()
    {
        AudioWindowFixture f;
        // The upper-case .WAVE checks that the filter ignores case, and d.txt must stay out of
        // every list below.
        for (const char* name : {"a.wav", "b.WAVE", "c.mp3", "d.txt", "e.ape", "f.flac"})
            pyrovane::test::writeFile(f.dir / "pick" / name, "x");
        std::filesystem::create_directories(f.dir / "pick/sub");
        // Lists the names under the folder the view shows. The model reads folders in the
        // background and in no fixed order, so the names are sorted and the callers wait with
        // QTRY_COMPARE.
        const auto listed = [](pyrovane::compilation::Tfrm_Add& d) {
            QStringList names;
            const QModelIndex root = d.lw_DataDetails->rootIndex();
            for (int i = 0; i < d.fileModel->rowCount(root); ++i)
                names << d.fileModel->fileName(d.fileModel->index(i, 0, root));
            names.sort(Qt::CaseInsensitive);
            return names.join(QLatin1Char(' '));
        };
        {
            // The block destroys this dialog before a second one is created, so the second can
            // know the filter and folder only from the settings file.
            pyrovane::compilation::Tfrm_Add d([](const QStringList&) {}, nullptr, audioAddDialogProfile());
            QCOMPARE(d.windowTitle(), QString("Add Tracks"));
            QCOMPARE(d.cb_View->currentIndex(), 2);
            QVERIFY(d.cb_Filter != nullptr);
            QCOMPARE(d.cb_Filter->count(), 10);
            QCOMPARE(d.cb_Filter->itemText(0), QString("All audio formats"));
            QCOMPARE(d.cb_Filter->itemText(1), QString(" - WAV"));
            QCOMPARE(d.cb_Filter->currentIndex(), 0);
            d.setPath(qpath(f.dir / "pick"));
            QTRY_COMPARE(listed(d), QString(".. a.wav b.WAVE c.mp3 e.ape f.flac sub"));
            d.cb_Filter->setCurrentIndex(1);
            // In Qt, setCurrentIndex does not emit the signal for a user's choice, so the handler
            // is called by hand after it.
            d.cb_FilterSelect(1);
            d.cb_FilterSelect(42); // outside the table: nothing changes
            QTRY_COMPARE(listed(d), QString(".. a.wav b.WAVE sub"));
            d.btn_Finish->click();
        }
        const pyrovane::shell::IniDocument ini = pyrovane::shell::IniFile(f.iniPath()).read();
        QCOMPARE(ini.readString("Pyrovane - Audio", "Filter", ""), QString("1"));
        QCOMPARE(ini.readString("Pyrovane - Audio", "View", ""), QString("2"));
        QCOMPARE(ini.readString("Pyrovane - Audio", "Path", ""), qpath(f.dir / "pick"));
        // The data tool's add dialog has its own section. A path found there would mean the
        // profile's section name was not used everywhere.
        QVERIFY(!ini.value("Pyrovane - Data", "Path"));
        pyrovane::compilation::Tfrm_Add again([](const QStringList&) {}, nullptr, audioAddDialogProfile());
        QCOMPARE(again.cb_Filter->currentIndex(), 1);
        QTRY_COMPARE(listed(again), QString(".. a.wav b.WAVE sub"));
    }

    // New asks with Yes, No and Cancel whatever Confirm says; Yes followed by
    // a cancelled save keeps the list.
    void newCompilation()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", ""));
        Tfrm_Main& w = f.open();
        w.discText.Title = "kept";
        w.drop_ListDrop({f.track("a.mp3")});
        bool saveAsked = false;
        // An empty path is what a cancelled file dialog returns. The flag tells a save that was
        // asked for and given up from one that was never offered.
        w.dlg_Save_M3U = [&] {
            saveAsked = true;
            return QString();
        };
        Answerer answers;
        // The three answers are used in this order, one for each of the three calls below. Confirm
        // is 0 in the fixture's settings, so the question must come regardless of it.
        answers.expectBox("Do you want to save your compilation?", QMessageBox::Cancel);
        answers.expectBox("Do you want to save your compilation?", QMessageBox::Yes);
        answers.expectBox("Do you want to save your compilation?", QMessageBox::No);
        w.NewCompilation1Click();
        QCOMPARE(w.tracks->count(), 1);
        w.NewCompilation1Click();
        QVERIFY(saveAsked);
        // Yes alone does not clear the list; the save has to succeed first. Otherwise a cancelled
        // file dialog would cost the user the compilation.
        QCOMPARE(w.tracks->count(), 1);
        w.NewCompilation1Click();
        QVERIFY(answers.allAnswered());
        QCOMPARE(w.tracks->count(), 0);
        QVERIFY(w.pnl_Note->isVisible());
        // New empties the track list but leaves the disc's CD-Text as it was.
        QCOMPARE(w.discText.Title, QString("kept"));
    }

    // Closing with tracks asks to save when Confirm is on, not with "-X";
    // the window keys are written, and no other tool's.
    void closingAndWindowKeys()
    {
        AudioWindowFixture f;
        // Each value has a use below: Device=5 lies beyond the two recorders and falls back to the
        // first, and LowSpeed and FS must still be there after closing.
        f.settings("Confirm=1\nEject=0\nDevice=5\nLowSpeed=1\nFS=2\n",
                   "[Sonarel]\nHeight=500\nWidth=700\nColumn2=150\n");
        QVERIFY(f.recorder("E", ""));
        QVERIFY(f.recorder("F", ""));
        Tfrm_Main& w = f.open();
        QCOMPARE(w.cb_Drive->currentIndex(), 0); // Device 5 of two recorders
        QCOMPARE(w.size(), QSize(700, 500));
        QCOMPARE(w.fileList->header()->sectionSize(1), 150);
        // Column2 is the second column, section 1 of the header. The first column has no key in
        // the file, so it gets its default width.
        QCOMPARE(w.fileList->header()->sectionSize(0), 280);
        w.drop_ListDrop({f.track("a.mp3")});
        Answerer answers;
        // Cancel has to stop the close itself, so the window is still visible and can be closed
        // again further down.
        answers.expectBox("Do you want to save your compilation?", QMessageBox::Cancel);
        w.close();
        QVERIFY(w.isVisible());
        answers.expectBox("Do you want to save your compilation?", QMessageBox::No);
        // The drive and the size are changed after the refused close, so the keys read below must
        // come from the close that went through.
        w.cb_Drive->setCurrentIndex(1);
        w.resize(720, 510);
        w.close();
        QVERIFY(!w.isVisible());
        QVERIFY(answers.allAnswered());
        const pyrovane::shell::IniDocument ini = pyrovane::shell::IniFile(f.iniPath()).read();
        QCOMPARE(ini.readString("Sonarel", "Width", ""), QString("720"));
        QCOMPARE(ini.readString("Sonarel", "Height", ""), QString("510"));
        QCOMPARE(ini.readString("Sonarel", "Maximized", ""), QString("0"));
        QCOMPARE(ini.readString("Sonarel", "Column2", ""), QString("150"));
        QCOMPARE(ini.readString("Pyrovane", "Device", ""), QString("1"));
        QCOMPARE(ini.readString("Pyrovane", "DiscColor", ""), QString("$00BAA601"));
        QCOMPARE(ini.readString("Pyrovane", "LowSpeed", ""), QString("1"));
        QCOMPARE(ini.readString("Pyrovane", "FS", ""), QString("2"));
        QVERIFY(!ini.value("DataCD", "Width"));

        // With "-X" closing asks nothing; a maximized window keeps the last
        // normal size.
        f.settings("Confirm=1\nEject=0\n", "[Sonarel]\nHeight=500\nWidth=700\nMaximized=1\n");
        // open() replaces the fixture's window, so `w` must not be used from here on. The
        // arguments go by position: the empty third one holds the place of "-B", which leaves "-X"
        // as the fourth.
        Tfrm_Main& x = f.open({qpath(f.dir / "none.m3u"), "E", "", "-X"});
        QVERIFY(x.isMaximized());
        x.drop_ListDrop({f.track("b.mp3")});
        Answerer none;
        x.close();
        QVERIFY(!x.isVisible());
        QVERIFY(none.unexpected.isEmpty());
        const pyrovane::shell::IniDocument after = pyrovane::shell::IniFile(f.iniPath()).read();
        QCOMPARE(after.readString("Sonarel", "Maximized", ""), QString("1"));
        // Width keeps the 700 from the file and not the maximized width, so the window has a
        // sensible size to return to later.
        QCOMPARE(after.readString("Sonarel", "Width", ""), QString("700"));
    }

    // An unattended run whose track is refused at burn time ends the disc,
    // saves the log and closes the window: nothing is left waiting.
    void unattendedRunEndsWhenATrackIsRefusedAtBurnTime()
    {
        AudioWindowFixture f;
        QVERIFY(f.recorder("E", "CD-R"));
        Tfrm_Main& w = f.open();
        const QString gone = f.track("gone.mp3");
        w.drop_ListDrop({f.track("kept.mp3"), gone});
        // The file is deleted only after the scan has accepted it, so the failure comes when the
        // tracks are handed over for burning.
        QVERIFY(QFile::remove(gone));
        w.ParamExit = QStringLiteral("-X");
        Answerer answers;
        w.BurnCompilation1Click();
        // The run ends and closes the window from the event loop, so the test has to keep
        // processing events while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        const QString log = f.logText();
        // The log counts tracks from 1, so the removed file, second in the list, is #2.
        QVERIFY2(log.contains("Unable to add track #2 (Error 5)") && log.contains("Prepare process failed"),
                 qPrintable(log));
        QVERIFY(f.show("E").contains("status blank"));
    }

    // Cancel confirmed while the tracks are handed to the engine gives the
    // disc up before anything reaches the drive: no burn, the disc blank,
    // the tray left closed.
    void cancelWhileTheProjectIsBuilt()
    {
        AudioWindowFixture f;
        // Eject is switched on so that the closed tray checked at the end shows the effect of
        // cancelling; with Eject=0 it would stay closed in any case.
        f.settings("Confirm=0\nEject=1\n");
        QVERIFY(f.recorder("E", "CD-R"));
        Tfrm_Main& w = f.open();
        w.drop_ListDrop({f.track("a.mp3"), f.track("b.mp3"), f.track("c.mp3")});
        Answerer answers;
        answers.expectBox("Are you sure you want to cancel?", QMessageBox::Yes);
        int added = 0;
        // The fake engine calls this for each track it is offered, which puts the click in the
        // middle of building the project. Comparing with exactly 2 presses Cancel once only.
        f.engine->onAdd = [&](const QString&) {
            if (++added == 2)
                w.btn_Cancel->click();
        };
        // The spy must exist before the burn starts, because the signal is expected during the
        // call itself: the check right after it does not wait.
        QSignalSpy done(&w.road(), &AudioRoad::jobFinished);
        w.BurnCompilation1Click();
        QVERIFY(!done.isEmpty());
        QVERIFY(answers.allAnswered());
        QCOMPARE(added, 2); // the third track was never offered
        const QString log = w.mem_MainLog->toPlainText();
        QVERIFY2(log.contains("Cancelling") && log.contains("Operation cancelled by user"), qPrintable(log));
        // A cancel by the user and a failed preparation are logged as different endings. Neither
        // the failure line nor any line of the burn itself may appear.
        QVERIFY(!log.contains("Prepare process failed"));
        QVERIFY(!log.contains("Burn process"));
        QVERIFY(!w.road().busy());
        const QString show = f.show("E");
        QVERIFY2(show.contains("status blank") && !show.contains("tray open"), qPrintable(show));
    }

    // The command line: the list is loaded, its drive chosen; a "-B" run
    // with nothing to burn, or more than a CD holds, ends with a red line.
    void commandLine()
    {
        // Two recorders are needed to show that the argument picks the drive: without it, D could
        // simply be the one shown.
        AudioWindowFixture f;
        QVERIFY(f.recorder("D", ""));
        QVERIFY(f.recorder("E", ""));
        f.track("a.mp3");
        f.track("b.mp3");
        pyrovane::test::writeFile(f.dir / "music/list.m3u", "a.mp3\nb.mp3\n");
        {
            Tfrm_Main& w = f.open({qpath(f.dir / "music/list.m3u"), "e"});
            QCOMPARE(captions(w), QString("a.mp3|b.mp3"));
            // The drive letter was given in lower case and is stored in upper case, the form the
            // recorder names in the list use.
            QCOMPARE(w.ParamDrive, QString("E"));
            QVERIFY(w.cb_Drive->currentText().startsWith("E: "));
            w.close();
        }
        {
            // The list does not exist, so the run has no tracks. It must still close by itself,
            // and the lower-case "-b" and "-x" must work like "-B" and "-X".
            Tfrm_Main& w = f.open({qpath(f.dir / "music/missing.m3u"), "E", "-b", "-x"});
            QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
            QVERIFY2(f.logText().contains("Please add at least one file to the list."), qPrintable(f.logText()));
        }
        // Builds t0.mp3 to t99.mp3, which is 100 tracks and so just one more than the 99 a CD can
        // hold.
        std::string hundred;
        for (int i = 0; i < 100; ++i) {
            f.track("t" + std::to_string(i) + ".mp3");
            hundred += "t" + std::to_string(i) + ".mp3\n";
        }
        pyrovane::test::writeFile(f.dir / "music/hundred.m3u", hundred);
        Tfrm_Main& w = f.open({qpath(f.dir / "music/hundred.m3u"), "E", "-B", "-X"});
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 20000);
        // All 100 tracks are loaded; the limit stops the burn, not the loading. The last row also
        // shows that the number simply grows to three digits.
        QCOMPARE(w.tracks->count(), 100);
        QCOMPARE(w.tracks->row(99)[TrackRow::Display], QString("100"));
        QVERIFY2(f.logText().contains("at most 99 tracks"), qPrintable(f.logText()));
        // Refused before the disc is looked at (the recorder holds none).
        QVERIFY2(!f.logText().contains("There is no disc in the drive."), qPrintable(f.logText()));
    }
};

// Supplies main() with an application object and runs the test slots. The class with Q_OBJECT is
// declared in a source file, so the generated .moc file has to be included after it.
QTEST_MAIN(AudioWindowTest)
#include "audio_window_test.moc"
