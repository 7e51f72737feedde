/*
 * Drives the launcher's main window through its real controls and checks what reaches the screen,
 * the settings file and the tools it starts. Before each test, init builds a private folder tree,
 * fills it with stub tools that record how they were called, and points the environment at it;
 * cleanup undoes the application-wide style and icon state. Modal dialogs block the code that
 * opens them, so their answers are armed beforehand through whenModal. Local servers play the
 * update site, and the built launcher runs as a second process for the single-instance test.
 */
#include "launcher/frm_main.h"
#include "launcher/frm_settings.h"
#include "launcher/frm_update.h"
#include "launcher/launcher_commands.h"
#include "launcher/web_data.h"
#include "platform/app_paths.h"
#include "platform/launcher_socket.h"
#include "shell/glass_button.h"
#include "shell/ini_file.h"
#include "shell/settings.h"

#include "tests/launcher/net_fixtures.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;
using namespace pyrovane;
using launcher::kCommands;
using launcher::Tfrm_Main;
using pyrovane::test::HttpAnswer;
using pyrovane::test::TempDir;
using pyrovane::test::TestWebServer;
using pyrovane::test::readFile;
using pyrovane::test::writeFile;

namespace {

// Acts on the next modal dialog that matches, once it is up.
void whenModal(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> act)
{
    // A timer is used because a modal dialog runs its own event loop inside the call that opens
    // it, and timers still fire there. So whenModal must be called before the action that opens
    // the dialog. If no matching dialog comes up, the timer goes on polling.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // Everything is captured by value, as this function has long returned when the timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, wanted, act] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && wanted(modal)) {
            // Stopped before acting, because the action can open another dialog with its own event
            // loop, in which this timer would fire again. The deletion is deferred since the timer
            // is still emitting its signal.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

// Presses OK on the next message box and hands back its text.
void answerBox(QString& text)
{
    // The caller's string is held by reference and must outlive the box. The cast below relies on
    // the type check made here.
    whenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
              [&text](QWidget* w) {
                  auto* box = static_cast<QMessageBox*>(w);
                  // Read before the click, because the click closes the box.
                  text = box->text();
                  box->button(QMessageBox::Ok)->click();
              });
}

// Pumps events until the condition holds or the time is up. The condition is tested before the
// first round, so one that is already true costs nothing, and once more at the end, so one met in
// the last round still counts.
bool waitFor(const std::function<bool()>& pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Processes events for ms, and at least once: a thread that gets the CPU
// back only after ms still handles what was posted.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    while (t.elapsed() < ms);
}

shell::IniDocument ini()
{
    // Reads from disk at every call, so a test sees what was saved and not what the window holds
    // in memory.
    return shell::IniFile(shell::settingsFilePath()).read();
}

void setKeys(const QString& text)
{
    // Writes plain text instead of going through IniFile, which lets a test store malformed values
    // such as Icons=x.
    writeFile(shell::settingsFilePath(), text.toStdString());
}

// The program folder of a test: the shipped themes and icons and, for every
// tool, a stub that records its argument count, its arguments and a copy of
// the settings file as it was when it started.
void makeProgramFolder(const fs::path& folder)
{
    fs::create_directories(folder);
    fs::copy(fs::path(PYROVANE_SOURCE_DIR) / "resources/themes", folder / "themes", fs::copy_options::recursive);
    fs::copy(fs::path(PYROVANE_SOURCE_DIR) / "resources/icons", folder / "icons", fs::copy_options::recursive);
    for (const char* tool : {"filbrook", "partiva", "twinnel", "sonarel", "vidorra", "scorvale", "rastrel",
                             "extrova", "blankara", "surveon", "prooflin", "ripwell"}) {
        const std::string script =
            std::string("#!/bin/sh\nrec=\"$STUB_RECORD/") + tool + "\"\n"
            "cp \"$APPDATA/Pyrovane/Pyrovane/pyrovane.ini\" \"$rec.ini\" 2>/dev/null\n"
            "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$rec.tmp\"\n"
            "mv \"$rec.tmp\" \"$rec.args\"\n";
        writeFile(folder / tool, script);
        fs::permissions(folder / tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                           | fs::perms::others_read | fs::perms::others_exec);
    }
}

QString texts(const std::vector<QString>& list)
{
    QStringList l(list.begin(), list.end());
    return l.join('|');
}

} // namespace

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Must be invokable because setUrlHandler is given the method's name and calls it through the
    // meta-object.
    Q_INVOKABLE void open(const QUrl& url) { opened.append(url); }
};

// Qt Test runs each private slot as a test, with init before and cleanup after every one and once
// per row where a slot ending in _data supplies rows. The launcher, its stubs and the local
// servers share the folders and environment set in init.
class LauncherWindowTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempDir> dir_;
    fs::path programs_;
    fs::path records_;

    std::unique_ptr<Tfrm_Main> window(bool show = true)
    {
        // The program folder is passed in, so the window finds the stubs, themes and icons of this
        // test.
        auto w = std::make_unique<Tfrm_Main>(QString::fromStdString(programs_.string()));
        if (show) {
            // Showing is optional because some tests need a window that has not been on screen
            // yet; the update check, for one, waits for the first show.
            w->show();
            QCoreApplication::processEvents();
        }
        return w;
    }
    // Waits until the stub has left its record, then returns the argument count followed by the
    // bracketed arguments. The record is removed afterwards, so the next wait for the same tool
    // cannot be met by an old start. A tool that did not run gives a marker text, which makes the
    // failed comparison readable.
    QStringList waitForStart(const std::string& tool, std::string* iniCopy = nullptr)
    {
        const fs::path args = records_ / (tool + ".args");
        if (!waitFor([&] { return fs::exists(args); }, 10000))
            return {"<not started>"};
        const QString text = QString::fromStdString(readFile(args));
        // Can be read without a further wait, since the stub copies the settings before it
        // publishes its arguments.
        if (iniCopy != nullptr)
            *iniCopy = readFile(records_ / (tool + ".ini"));
        fs::remove(args);
        fs::remove(records_ / (tool + ".ini"));
        return text.split('\n', Qt::SkipEmptyParts);
    }
    QString dataHome() const { return QString::fromStdString((dir_->path() / "data").string()); }

private slots:
    void init()
    {
        dir_ = std::make_unique<TempDir>("launcher-window");
        programs_ = dir_->path() / "programs";
        records_ = dir_->path() / "records";
        makeProgramFolder(programs_);
        fs::create_directories(records_);
        fs::create_directories(dir_->path() / "run");
        fs::permissions(dir_->path() / "run", fs::perms::owner_all);
        fs::create_directories(dir_->path() / "data");
        // Set before a window exists, as the launcher looks up its folders from these variables.
        // The stubs inherit them too and need APPDATA and STUB_RECORD to find the settings and the
        // record folder.
        qputenv("APPDATA", QByteArray::fromStdString((dir_->path() / "appdata").string()));
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((dir_->path() / "run").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((dir_->path() / "data").string()));
        qputenv("STUB_RECORD", QByteArray::fromStdString(records_.string()));
        // Makes the local server's certificate acceptable, so that certificate checks can stay on
        // during the tests.
        qputenv("SSL_CERT_FILE", QByteArray::fromStdString(test::TestCertificates::get().trusted.string()));
        // No test reaches the internet: the update check is off unless a
        // test points it at its own server.
        setKeys("[Pyrovane]\nAutoUpdate=0\n");
    }
    void cleanup()
    {
        // The style sheet and the icon theme belong to the application, which lives through all
        // tests, so a theme chosen in one would colour the next.
        qApp->setStyleSheet(QString());
        QIcon::setThemeName(QString());
        dir_.reset();
    }

    // --- tool starting -----------------------------------------------------------------

    void everyCommandFromEveryControlStartsItsTool()
    {
        auto w = window();
        const char* controls[] = {"menu", "icons tile", "category tile", "button"};
        int round = 0;
        // Each command is started from four controls, which must agree on the program and its
        // parameter.
        for (size_t i = 0; i < kCommands.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                // A key changes before every start: the tool must see it.
                w->b_AskSave = (round % 2) == 0;
                // The two switches follow different cycles. Rounds 0 to 3 give Confirm 1, 0, 1, 0
                // and Sleep 0, 1, 1, 0, so Confirm flips at every start and a stale file cannot
                // pass.
                w->b_PreventSleep = (round % 3) != 0;
                ++round;
                switch (c) {
                case 0: w->mnu_Command[i]->trigger(); break;
                case 1: w->tile_Icons[i]->click(); break;
                case 2: w->tile_Category[i]->click(); break;
                case 3: w->btn_Command[i]->click(); break;
                }
                std::string copy;
                const QStringList args = waitForStart(kCommands[i].program, &copy);
                const QString parameter = QString::fromLatin1(kCommands[i].parameter);
                // A command without a parameter must pass no argument at all, not an empty one,
                // which the stub would count as 1.
                const QStringList expected = parameter.isEmpty() ? QStringList{"0"} : QStringList{"1", "[" + parameter + "]"};
                QVERIFY2(args == expected, qPrintable(QString("%1 by %2: %3").arg(kCommands[i].id, controls[c], args.join(' '))));
                const shell::IniDocument seen = shell::IniDocument::parse(QString::fromStdString(copy));
                // The default handed to readBool is the opposite of what is expected, so a missing
                // key fails instead of passing by luck.
                QCOMPARE(seen.readBool("Pyrovane", "Confirm", !w->b_AskSave), w->b_AskSave);
                QCOMPARE(seen.readBool("Pyrovane", "Sleep", !w->b_PreventSleep), w->b_PreventSleep);
            }
        // Auto close is off here, so the launcher stays open after every start.
        QVERIFY(w->isVisible());
    }

    void toolsThatCannotStartWarn()
    {
        // Three ways to be unusable: no file, a file without an execute bit, and a folder with the
        // tool's name. They share one message.
        fs::remove(programs_ / "surveon");
        fs::permissions(programs_ / "blankara", fs::perms::owner_read | fs::perms::owner_write
                                                   | fs::perms::group_read | fs::perms::others_read);
        fs::remove(programs_ / "prooflin");
        fs::create_directories(programs_ / "prooflin");
        auto w = window();
        w->b_CloseWindow = true; // a failed start never closes the launcher
        for (const char* tool : {"surveon", "blankara", "prooflin"}) {
            size_t index = 0;
            while (QString::fromLatin1(kCommands[index].program) != tool)
                ++index;
            QString text;
            // Armed first, because RunTool does not return until its warning is answered.
            answerBox(text);
            QVERIFY(!w->RunTool(tool, {}));
            QCOMPARE(text, QString("The application file could not be found:  %1.\n"
                                   "The program must be reinstalled in order to access the file.").arg(tool));
            QVERIFY(w->isVisible());
            // No record means that the stub did not run, beyond the call having returned false.
            QVERIFY(!fs::exists(records_ / (std::string(tool) + ".args")));
        }
        // The keys were saved all the same.
        QCOMPARE(ini().readBool("Pyrovane", "AutoClose", false), true);
    }

    void autoCloseOnlyAfterAStartThatWorked()
    {
        auto w = window();
        w->b_CloseWindow = true;
        w->tile_Icons[0]->click();
        QCOMPARE(waitForStart("filbrook"), (QStringList{"1", "[ISO]"}));
        // The window goes away once the start has worked, and the setting has been saved by then.
        QVERIFY(!w->isVisible());
        QCOMPARE(ini().readBool("Pyrovane", "AutoClose", false), true);

        // An empty program folder makes the start fail, and the same setting must then leave the
        // window open.
        auto empty = std::make_unique<Tfrm_Main>(QString());
        empty->show();
        empty->b_CloseWindow = true;
        QString text;
        answerBox(text);
        QVERIFY(!empty->RunTool("filbrook", "ISO"));
        QVERIFY(text.contains("filbrook."));
        QVERIFY(empty->isVisible());
    }

    // --- layouts ------------------------------------------------------------------------

    void startStateFollowsTheSettings_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("panel");    // classic, modern, buttons
        QTest::addColumn<bool>("hint");
        QTest::addColumn<QString>("checked");  // the View item
        QTest::addColumn<int>("category");     // pressed category button, -1 none
        // Outside the Categories layout the first category is still marked as chosen, though its
        // panel is not on screen.
        QTest::newRow("buttons") << "UI19=0" << "buttons" << false << "Buttons" << 0;
        QTest::newRow("categories iso") << "UI19=1\nCategory=2" << "modern" << false << "Categories" << 2;
        // 7 is outside the four categories 0 to 3: no button is pressed and none of the four
        // panels is shown.
        QTest::newRow("categories none") << "UI19=1\nCategory=7" << "modern" << false << "Categories" << -1;
        QTest::newRow("icons") << "UI19=2" << "classic" << true << "Icons" << 0;
        // An unknown layout is not the same as a missing one: both show the classic panel and mark
        // Icons, but the unknown one has no hint line.
        QTest::newRow("unknown") << "UI19=7" << "classic" << false << "Icons" << 0;
        QTest::newRow("missing") << "" << "classic" << true << "Icons" << 0;
    }
    void startStateFollowsTheSettings()
    {
        QFETCH(QString, keys);
        QFETCH(QString, panel);
        QFETCH(bool, hint);
        QFETCH(QString, checked);
        QFETCH(int, category);
        // AutoUpdate=0 is repeated here because this text takes the place of the one that init
        // wrote.
        setKeys("[Pyrovane]\nAutoUpdate=0\n" + keys + "\n");
        auto w = window();
        QCOMPARE(w->pnl_Classic->isVisible(), panel == "classic");
        QCOMPARE(w->pnl_Modern->isVisible(), panel == "modern");
        QCOMPARE(w->pnl_Buttons->isVisible(), panel == "buttons");
        QCOMPARE(w->pnl_Hint->isVisible(), hint);
        const QString view = w->Horizontal1->isChecked() ? "Icons" : w->Buttons1->isChecked() ? "Buttons" : "Categories";
        QCOMPARE(view, checked);
        int pressed = -1;
        for (int c = 0; c < 4; ++c)
            if (w->btn_Category[size_t(c)]->isChecked()) {
                // When a pressed button is found, none may have been found before, so two pressed
                // buttons fail here.
                QCOMPARE(pressed, -1);
                pressed = c;
            }
        QCOMPARE(pressed, category);
        // isHidden looks at the panel's own flag. isVisible would also be false where the
        // surrounding layout is hidden, as in the rows that use another view.
        for (int c = 0; c < 4; ++c)
            QCOMPARE(!w->sb_Panels[size_t(c)]->isHidden(), c == category);
    }

    void viewItemsAndArrowKeys()
    {
        auto w = window();
        w->Buttons1->trigger();
        // Each view item must hide the other panels as well as show its own, and the hint line
        // belongs to the Icons view.
        QVERIFY(w->pnl_Buttons->isVisible() && !w->pnl_Classic->isVisible() && !w->pnl_Hint->isVisible());
        w->Categories1->trigger();
        QVERIFY(w->pnl_Modern->isVisible() && !w->pnl_Buttons->isVisible() && !w->pnl_Hint->isVisible());
        QVERIFY(w->btn_Category[0]->isChecked());
        w->Horizontal1->trigger();
        QVERIFY(w->pnl_Classic->isVisible() && !w->pnl_Modern->isVisible() && w->pnl_Hint->isVisible());

        struct Row {
            // The arrow keys stop at the ends, so Down on 3 stays at 3 and Up on 0 stays at 0.
            // Left does nothing, and in the other two layouts the keys leave the category alone.
            QAction* layout;
            int from;
            Qt::Key key;
            int to;
        } rows[] = {
            {w->Categories1, 0, Qt::Key_Down, 1}, {w->Categories1, 1, Qt::Key_Down, 2},
            {w->Categories1, 2, Qt::Key_Down, 3}, {w->Categories1, 3, Qt::Key_Down, 3},
            {w->Categories1, 3, Qt::Key_Up, 2},   {w->Categories1, 1, Qt::Key_Up, 0},
            {w->Categories1, 0, Qt::Key_Up, 0},   {w->Categories1, 2, Qt::Key_Left, 2},
            {w->Horizontal1, 1, Qt::Key_Down, 1}, {w->Buttons1, 2, Qt::Key_Up, 2},
        };
        for (const Row& row : rows) {
            // The layout is switched before the category is set, so each row begins in a known
            // state whatever the row before it left.
            row.layout->trigger();
            w->ShowCategory(row.from);
            // The release reaches the window through the focused control.
            w->btn_Category[size_t(row.from)]->setFocus();
            // Without a focused control, for instance when the button is hidden in this layout,
            // the key goes to the window itself.
            QTest::keyRelease(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : w.get(), row.key);
            QVERIFY2(w->btn_Category[size_t(row.to)]->isChecked(),
                     qPrintable(QString("%1 %2 -> %3").arg(row.layout->text()).arg(row.from).arg(row.to)));
            QVERIFY(!w->sb_Panels[size_t(row.to)]->isHidden());
        }
        // An index outside 0..3 leaves nothing shown or pressed.
        w->ShowCategory(4);
        QVERIFY(!w->visibleCategory());
    }

    void hintLineShowsTheTileDescription()
    {
        auto w = window();
        QVERIFY(w->pnl_Hint->isVisible());
        // The first and the last of the 16 commands stand for the rest.
        for (size_t i : {size_t(0), size_t(15)}) {
            // The event is sent straight to the tile, so the test does not depend on where the
            // real pointer is.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(w->tile_Icons[i], &enter);
            QCOMPARE(w->pnl_Hint->text(), " " + kCommands[i].description.translated());
            // The hint line already shows the description, so a tooltip would show it twice.
            QVERIFY(w->tile_Icons[i]->toolTip().isEmpty());
        }
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w->tile_Icons[15], &leave);
        // The empty hint is a single space, in line with the space put before every description.
        QCOMPARE(w->pnl_Hint->text(), QString(" "));
        w->Categories1->trigger();
        QVERIFY(!w->pnl_Hint->isVisible());
    }

    void gridsStayCentred()
    {
        auto w = window();
        for (const QSize size : {QSize(760, 560), QSize(672, 514), QSize(600, 520)}) {
            w->resize(size);
            // The new geometry arrives through events, so they are processed before anything is
            // measured.
            settle(50);
            const QRect m = w->pnl_Margins->geometry();
            // Four tiles of 96 and three gaps of 40 make 504. In a panel 672 wide the grid then
            // starts at (672 - 504) / 2 = 84.
            QCOMPARE(m.width(), 4 * 96 + 3 * 40);
            QCOMPARE(m.left(), (w->pnl_Classic->width() - 4 * 96 - 3 * 40) / 2);
            QCOMPARE(m.top(), (w->pnl_Classic->height() - m.height()) / 2);
        }
        w->Buttons1->trigger();
        for (const QSize size : {QSize(780, 590), QSize(672, 514)}) {
            w->resize(size);
            settle(50);
            const QRect m = w->pnl_Margins2->geometry();
            QCOMPARE(m.left(), (w->pnl_Buttons->width() - 640) / 2);
            // The added 36 moves the block 18 pixels below the true centre: in a panel 490 high
            // its top is (490 + 36 - 430) / 2 = 48.
            QCOMPARE(m.top(), (w->pnl_Buttons->height() + 36 - 430) / 2);
            // These positions are relative to the block, so they stay the same at both window
            // sizes while the block itself moves.
            QCOMPARE(w->btn_Command[0]->geometry(), QRect(24, 88, 129, 36));
            QCOMPARE(w->btn_Command[15]->geometry(), QRect(488, 220, 129, 36));
        }
    }

    void captionsWithoutAndWithALanguageFile()
    {
        {
            // The inner scope destroys this window before the language file is written, so the
            // second one starts afresh. Captions are set without showing the window.
            auto w = window(false);
            std::vector<QString> tiles, categoryTiles, menu, buttons, hints;
            for (size_t i = 0; i < kCommands.size(); ++i) {
                tiles.push_back(w->tile_Icons[i]->text());
                categoryTiles.push_back(w->tile_Category[i]->text());
                menu.push_back(w->mnu_Command[i]->text());
                buttons.push_back(w->btn_Command[i]->text());
                hints.push_back(w->tile_Category[i]->AltText());
            }
            QCOMPARE(texts(tiles), QString("Filbrook|Boot Disc|Partiva|Twinnel|Sonarel|MP3 Disc|DVD-Video|BDMV|Scorvale|"
                                           "Rastrel|Boot ISO|Extrova|Blankara|Surveon|Prooflin|Ripwell"));
            QCOMPARE(texts(categoryTiles), texts(menu));
            // Command 7 is the one whose caption depends on the place: the longer text in the menu
            // and on the category tile, the short one on the icon tile and the button.
            QCOMPARE(menu[7], QString("BDMV/AVCHD"));
            QCOMPARE(buttons[7], QString("BDMV"));
            for (size_t i = 0; i < kCommands.size(); ++i) {
                if (i != 7) {
                    QCOMPARE(menu[i], tiles[i]);
                    QCOMPARE(buttons[i], tiles[i]);
                }
                // Both kinds of tile carry the same description, one as status tip and the other
                // as AltText.
                QCOMPARE(w->tile_Icons[i]->statusTip(), hints[i]);
            }
            QCOMPARE(hints[0], QString("Create standard data CD, DVD or Blu-ray disc."));
            QCOMPARE(hints[15], QString("Twinnel to disc image."));
            QCOMPARE(w->mnu_Categories[2]->title(), QString("ISO Images"));
            QCOMPARE(w->btn_Category[3]->text(), QString("Disc Tools"));
            QCOMPARE(w->Restoredefaults1->text(), QString("Restore default settings"));
            QCOMPARE(w->CheckUpdates1->text(), QString("Check for updates"));
            QCOMPARE(w->Windows111->text(), QString("Windows 11"));
            QCOMPARE(w->Theme_System->text(), QString("System"));
            QCOMPARE(w->windowTitle(), QString("Pyrovane Premium"));
        }
        // The keys are spread over several sections and cover just a few captions, so the test
        // sees translated and untranslated texts side by side.
        writeFile(programs_ / "Test.lng",
                  "[Language]\nCodepage=65001\n[v3.0]\nFilbrook=Brennen\nData=Daten\nView=Ansicht\n"
                  "[v6.0]\nVerifyHint=Disc prüfen.\n[v8.0]\nBDMV=Blu-ray-Struktur.\n");
        auto w = window(false);
        // No setting names the file: it is found because it lies in the program folder.
        QCOMPARE(w->str_LangFile, QString::fromStdString((programs_ / "Test.lng").string()));
        QCOMPARE(w->tile_Icons[0]->text(), QString("Brennen"));
        QCOMPARE(w->mnu_Command[0]->text(), QString("Brennen"));
        QCOMPARE(w->btn_Command[0]->text(), QString("Brennen"));
        QCOMPARE(w->tile_Category[0]->text(), QString("Brennen"));
        QCOMPARE(w->btn_Category[0]->text(), QString("Daten"));
        QCOMPARE(w->mnu_Categories[0]->title(), QString("Daten"));
        QCOMPARE(w->mnu_View->title(), QString("Ansicht"));
        QCOMPARE(w->tile_Category[14]->AltText(), QString("Disc prüfen."));
        // For command 7 the key translates the description while the caption keeps its text, so
        // the two must not share a lookup.
        QCOMPARE(w->tile_Icons[7]->statusTip(), QString("Blu-ray-Struktur."));
        QCOMPARE(w->tile_Icons[7]->text(), QString("BDMV"));
        // A text without a key in the file keeps its English wording.
        QCOMPARE(w->tile_Icons[1]->text(), QString("Boot Disc"));
        QCOMPARE(w->btn_Category[1]->text(), QString("Multimedia"));
    }

    // --- settings, themes, icons ---------------------------------------------------------

    void themeMenuAndColours()
    {
        // Files that put the menu to the test: a name with an ampersand, a hidden file, a name
        // equal to the built-in System entry, and a folder with the right ending. Only the first
        // may add an item.
        writeFile(programs_ / "themes/A&B.qss", "/* name: A and B\n button: #123456 */\n");
        writeFile(programs_ / "themes/.hidden.qss", "/* button: #123456 */\n");
        writeFile(programs_ / "themes/System.qss", "/* button: #123456 */\n");
        fs::create_directories(programs_ / "themes/Folder.qss");
        auto w = window();
        QStringList items;
        for (QAction* a : w->mnu_Theme->actions())
            if (!a->isSeparator())
                items << a->text();
        // The ampersand is doubled because Qt menus take a single one as the mark of a shortcut
        // letter. The plain name is kept in the action's data.
        QCOMPARE(items, (QStringList{"System", "A&&B", "Carbon", "Light"}));

        // Kept so that the return to System can be compared with the colours the window started
        // with.
        const QColor systemFace = w->tile_Icons[0]->Color();
        QAction* carbon = nullptr;
        for (QAction* a : w->mnu_Theme->actions())
            if (a->data().toString() == "Carbon")
                carbon = a;
        QVERIFY(carbon != nullptr);
        carbon->trigger();
        QCOMPARE(w->CurrentTheme, QString("Carbon"));
        QVERIFY(qApp->styleSheet().contains("#26282b"));
        QCOMPARE(w->tile_Icons[0]->Color(), QColor("#34383e"));
        QCOMPARE(w->tile_Icons[0]->FrameColor(), QColor("#5a7390"));
        QCOMPARE(w->tile_Icons[0]->DownColor(), QColor("#46617a"));
        QCOMPARE(w->tile_Category[0]->TextColor(), QColor("#e8e8e8"));
        QCOMPARE(w->btn_Category[0]->Color(), QColor("#34383e"));
        // The hint line is a label that takes its text colour through its palette, so it is
        // checked apart from the buttons.
        QCOMPARE(w->pnl_Hint->palette().color(QPalette::WindowText), QColor("#e8e8e8"));
        w->Theme_System->trigger();
        QVERIFY(qApp->styleSheet().isEmpty());
        QVERIFY(w->CurrentTheme.isEmpty());
        QCOMPARE(w->tile_Icons[0]->Color(), systemFace);
        QCOMPARE(w->tile_Category[0]->Color(), systemFace); // the Icons tiles' colours now
        // The file's base name is saved, even where the style's own name differs.
        for (QAction* a : w->mnu_Theme->actions())
            if (a->data().toString() == "A&B")
                a->trigger();
        QCOMPARE(w->CurrentTheme, QString("A&B"));
        // The choice is held in memory until the window closes, which writes it to the file.
        w->close();
        QCOMPARE(ini().readString("Pyrovane", "Theme", ""), QString("A&B"));
    }

    void savedThemeIsRestoredOnlyFromTheThemesFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("applied");
        QTest::newRow("file") << "Carbon" << "Carbon";
        // The stored name is matched without regard to case, and the spelling of the file on disk
        // is what gets used and saved.
        QTest::newRow("case") << "carbon" << "Carbon";
        // A name that leads out of the themes folder counts as no theme, just like a file that no
        // longer exists.
        QTest::newRow("outside") << "../x" << "";
        QTest::newRow("gone") << "Vanished" << "";
        QTest::newRow("empty") << "" << "";
    }
    void savedThemeIsRestoredOnlyFromTheThemesFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, applied);
        writeFile(dir_->path() / "x.qss", "/* button: #ff0000 */ QWidget { background: red; }");
        setKeys("[Pyrovane]\nAutoUpdate=0\nTheme=" + stored + "\n");
        auto w = window();
        QCOMPARE(w->CurrentTheme, applied);
        QCOMPARE(qApp->styleSheet().isEmpty(), applied.isEmpty());
        QCOMPARE(w->Theme_System->isChecked(), applied.isEmpty());
        w->close();
        // The question mark as default tells an empty saved theme from a missing key. Closing also
        // replaces a rejected name with the theme in use.
        QCOMPARE(ini().readString("Pyrovane", "Theme", "?"), applied);
    }

    void iconSets()
    {
        // A desktop theme that has one of the Classic names.
        const fs::path themes = dir_->path() / "icons";
        // Writing this file creates the folder that index.theme names as its directory.
        writeFile(themes / "TestTheme/scalable/.keep", "");
        writeFile(themes / "TestTheme/index.theme",
                  "[Icon Theme]\nName=TestTheme\nDirectories=scalable\n[scalable]\nSize=48\nType=Scalable\n"
                  "MinSize=8\nMaxSize=512\n");
        // A flat picture under the name edit-find gives the desktop theme exactly one icon the
        // Classic set can use, so the other tiles must fall back.
        fs::copy_file(programs_ / "icons/flat/16.svg", themes / "TestTheme/scalable/edit-find.svg",
                      fs::copy_options::overwrite_existing);
        QIcon::setThemeSearchPaths({QString::fromStdString(themes.string())});
        QIcon::setThemeName("TestTheme");

        setKeys("[Pyrovane]\nAutoUpdate=0\nIcons=1\n");
        auto w = window();
        QVERIFY(w->Classicicons1->isChecked());
        // An icon taken from a desktop theme reports its name, which proves that it did not come
        // from our own files.
        QCOMPARE(w->tile_Icons[14]->icon().name(), QString("edit-find"));
        QCOMPARE(w->tile_Category[14]->icon().name(), QString("edit-find"));
        QCOMPARE(w->tile_Icons[14]->iconSize(), QSize(32, 32));
        // A name the theme lacks falls back to our Default picture.
        QVERIFY(!w->tile_Icons[0]->icon().isNull());
        // An icon loaded from a file has no theme name, so an empty name together with a picture
        // shows the fallback at work.
        QVERIFY(w->tile_Icons[0]->icon().name().isEmpty());
        // Compared as pixels, because two icons loaded separately are different objects even when
        // they show the same file.
        const QImage fallback = w->tile_Icons[0]->icon().pixmap(36, 36).toImage();
        const QImage ownDefault = QIcon(QString::fromStdString((programs_ / "icons/default/0.svg").string())).pixmap(36, 36).toImage();
        QCOMPARE(fallback, ownDefault);

        w->Windows111->trigger();
        // Classic icons are 32 pixels and these are 36, so switching the set has to change the
        // size along with the pictures.
        QCOMPARE(w->tile_Icons[3]->iconSize(), QSize(36, 36));
        const QImage flat = w->tile_Icons[3]->icon().pixmap(36, 36).toImage();
        QCOMPARE(flat, QIcon(QString::fromStdString((programs_ / "icons/flat/3.svg").string())).pixmap(36, 36).toImage());
        w->close();
        QCOMPARE(ini().readInteger("Pyrovane", "Icons", -1), 2LL);
        // A number beyond the known sets and a value that is no number both select the Default
        // icons.
        for (const char* value : {"5", "x"}) {
            setKeys(QString("[Pyrovane]\nAutoUpdate=0\nIcons=%1\n").arg(value));
            auto d = window();
            QVERIFY(d->Default2->isChecked());
        }
    }

    void oversizedWindowIsClamped()
    {
        setKeys("[Pyrovane]\nAutoUpdate=0\nWidth=100000\nHeight=10\n");
        auto w = window();
        const QSize room = w->screen()->availableGeometry().size();
        // Too wide is cut to the free area of the screen, and too low is raised to the window's
        // minimum height.
        QCOMPARE(w->width(), room.width());
        QCOMPARE(w->height(), w->minimumHeight());
    }

    void settingsDialogWritesNothingUntilTheLauncherSaves()
    {
        auto w = window();
        // Taken after the window is up, so that it holds whatever the start itself may have
        // written.
        const std::string before = readFile(shell::settingsFilePath());
        whenModal([](QWidget* m) { return qobject_cast<launcher::Tfrm_Settings*>(m) != nullptr; },
                  [](QWidget* m) {
                      auto* d = static_cast<launcher::Tfrm_Settings*>(m);
                      QVERIFY(!d->Shell1->isChecked());
                      // Every switch is set to the opposite of its default, so each comparison
                      // below shows a change that went through the dialog.
                      d->Asktosave1->setChecked(true);
                      d->Closemainwindow1->setChecked(true);
                      d->Prevent1->setChecked(false);
                      d->Useoptimalburnspeed1->setChecked(true);
                      d->Savelog1->setChecked(false);
                      d->btn_OK->click();
                  });
        w->Settings1->trigger();
        // OK moves the values into the main window's fields at once, while the file stays as it
        // was until the window closes.
        QVERIFY(w->b_AskSave && w->b_CloseWindow && !w->b_PreventSleep && w->b_OptimalSpeed && !w->b_SaveLog);
        QCOMPARE(readFile(shell::settingsFilePath()), before);
        QVERIFY(!fs::exists(dir_->path() / "data/file-manager"));
        w->close();
        const shell::IniDocument doc = ini();
        QCOMPARE(doc.readString("Pyrovane", "Confirm", ""), QString("1"));
        QCOMPARE(doc.readString("Pyrovane", "AutoClose", ""), QString("1"));
        QCOMPARE(doc.readString("Pyrovane", "Sleep", ""), QString("0"));
        QCOMPARE(doc.readString("Pyrovane", "Optimal", ""), QString("1"));
        QCOMPARE(doc.readString("Pyrovane", "SaveLog", ""), QString("0"));

        // Cancel changes nothing.
        auto again = window();
        whenModal([](QWidget* m) { return qobject_cast<launcher::Tfrm_Settings*>(m) != nullptr; },
                  [](QWidget* m) {
                      auto* d = static_cast<launcher::Tfrm_Settings*>(m);
                      // The second window has read the saved value, so unticking it here is a real
                      // change for Cancel to discard.
                      QVERIFY(d->Asktosave1->isChecked());
                      d->Asktosave1->setChecked(false);
                      d->btn_Cancel->click();
                  });
        again->Settings1->trigger();
        QVERIFY(again->b_AskSave);
    }

    void settingsDialogRegistersTheFileManagerEntries()
    {
        writeFile(dir_->path() / "data/file-manager/actions/other.desktop", "x");
        auto w = window();
        // Opens the dialog once, checks that the box shows the present registration, sets it and
        // presses OK. The inner lambda copies the two flags, because it runs later from a timer.
        const auto toggle = [&](bool expectedState, bool check) {
            whenModal([](QWidget* m) { return qobject_cast<launcher::Tfrm_Settings*>(m) != nullptr; },
                      [=](QWidget* m) {
                          auto* d = static_cast<launcher::Tfrm_Settings*>(m);
                          QCOMPARE(d->Shell1->isChecked(), expectedState);
                          d->Shell1->setChecked(check);
                          d->btn_OK->click();
                      });
            w->Settings1->trigger();
        };
        const fs::path entry = dir_->path() / "data/kio/servicemenus/pyrovane-filbrook.desktop";
        toggle(false, false); // OK without a change writes nothing
        QVERIFY(!fs::exists(dir_->path() / "data/kio"));
        toggle(false, true);
        QVERIFY(fs::exists(entry));
        QVERIFY(fs::exists(dir_->path() / "data/file-manager/actions/pyrovane-extrova.desktop"));
        // Leaving the box ticked must keep the entries, which the next call confirms by expecting
        // it ticked again.
        toggle(true, true);
        toggle(true, false);
        QVERIFY(!fs::exists(entry));
        QVERIFY(fs::exists(dir_->path() / "data/file-manager/actions/other.desktop"));

        // A folder that cannot be written warns and leaves no file of ours.
        fs::remove_all(dir_->path() / "data/kio");
        writeFile(dir_->path() / "data/kio", "a file where the folder belongs");
        QString warning;
        whenModal([](QWidget* m) { return qobject_cast<launcher::Tfrm_Settings*>(m) != nullptr; },
                  [&warning](QWidget* m) {
                      auto* d = static_cast<launcher::Tfrm_Settings*>(m);
                      d->Shell1->setChecked(true);
                      // A second watcher is armed before OK, because the warning opens on top of
                      // the settings dialog while that click is still being handled.
                      answerBox(warning);
                      d->btn_OK->click();
                  });
        w->Settings1->trigger();
        QVERIFY(warning.startsWith("The context menu entries could not be changed:"));
        // Entries for the actions folder could be written, so their absence shows that a
        // half-finished registration is rolled back.
        QVERIFY(!fs::exists(dir_->path() / "data/file-manager/actions/pyrovane-filbrook.desktop"));
        QVERIFY(fs::exists(dir_->path() / "data/file-manager/actions/other.desktop"));
    }

    void restoreDefaultsDeletesTheFile()
    {
        // These values differ from the defaults in layout, icons, theme and switches, and one
        // section belongs to a tool, so the reset has something to undo everywhere.
        setKeys("[Pyrovane]\nAutoUpdate=0\nUI19=0\nIcons=2\nTheme=Carbon\nAutoClose=1\nSleep=0\n[DataCD]\nWidth=900\n");
        auto w = window();
        w->resize(700, 560);
        QVERIFY(w->pnl_Buttons->isVisible());
        w->Restoredefaults1->trigger();
        QVERIFY(!fs::exists(shell::settingsFilePath()));
        QVERIFY(w->pnl_Classic->isVisible() && w->pnl_Hint->isVisible());
        QVERIFY(w->Default2->isChecked());
        QVERIFY(w->Theme_System->isChecked());
        QVERIFY(qApp->styleSheet().isEmpty());
        // The update check is on by default, so the reset ticks this item although the file had it
        // off.
        QVERIFY(w->CheckUpdates1->isChecked());
        QVERIFY(!w->b_CloseWindow && w->b_PreventSleep && w->b_SaveLog && !w->b_AskSave && !w->b_OptimalSpeed);
        QCOMPARE(w->size(), QSize(672, 514));
        w->CheckUpdates1->setChecked(false); // no check from the next start of this test
        w->close();
        // Closing writes a new file that holds the launcher's keys; the tool's section is gone
        // because the reset removed the whole file.
        QVERIFY(!ini().hasSection("DataCD"));
        QCOMPARE(ini().readString("Pyrovane", "UI19", ""), QString("2"));
    }

    void logAndHelpWarnWhenMissing()
    {
        auto w = window();
        QString text;
        // One box is armed for each action, since a watcher serves a single dialog and then ends.
        answerBox(text);
        w->Openlog1->trigger();
        QCOMPARE(text, QString("Log file could not be found."));
        answerBox(text);
        w->Help2->trigger();
        QCOMPARE(text, QString("The compiled help (.chm) file could not be found.\n"
                               "The program must be reinstalled in order to access the help."));
    }

    // --- update check --------------------------------------------------------------------

    void updateCheck_data()
    {
        QTest::addColumn<QString>("route"); // what the server does
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("dialog");
        for (const char* body : {"19.4", "19.5", "19.10", "20.0", "18.9", "19.04", "19.5\n", "", "20", "abc",
                                 "+20.0", "19.$A", "99999999999.0"}) {
            // Three of the bodies are newer than the running version and should bring up the
            // dialog; the rest are older, equal or malformed.
            const bool newer = QString(body) == "19.5" || QString(body) == "19.10" || QString(body) == "20.0";
            // The line break is spelt out in the row's name so that the test output stays on one
            // line.
            QTest::newRow(QByteArray("body ") + QByteArray(body).replace('\n', "\\n")) << "plain" << body << newer;
        }
        QTest::newRow("status 404") << "404" << "20.0" << false;
        QTest::newRow("status 500") << "500" << "20.0" << false;
        // The routes from here on carry a body that would count as newer, so a missing dialog can
        // be put down to the transport and not to the version.
        QTest::newRow("redirect to https") << "https redirect" << "20.0" << true;
        QTest::newRow("redirect to http") << "http redirect" << "20.0" << false;
        QTest::newRow("10 MB announced") << "big" << "20.0" << false;
        QTest::newRow("10 MB unannounced") << "big unannounced" << "20.0" << false;
        QTest::newRow("untrusted certificate") << "untrusted" << "20.0" << false;
    }
    void updateCheck()
    {
        QFETCH(QString, route);
        QFETCH(QString, body);
        QFETCH(bool, dialog);
        // Three servers: the trusted one that is normally asked, a plain http one that must stay
        // untouched, and one whose certificate is not trusted.
        TestWebServer server;
        TestWebServer plain(TestWebServer::Kind::Http);
        TestWebServer stranger(TestWebServer::Kind::HttpsUntrusted);
        HttpAnswer answer;
        answer.body = body.toUtf8();
        QString address = server.url("/update.ver");
        if (route == "404" || route == "500") {
            answer.status = route.toInt();
        } else if (route == "https redirect") {
            // The real answer moves to the new path first, because the next line replaces the
            // variable with the redirect.
            server.answer("/moved.ver", answer);
            answer = HttpAnswer{301, {}, true, false, {{"Location", server.url("/moved.ver").toUtf8()}}};
        } else if (route == "http redirect") {
            answer = HttpAnswer{301, {}, true, false,
                                {{"Location", QString("http://127.0.0.1:%1/update.ver").arg(plain.port()).toUtf8()}}};
        } else if (route.startsWith("big")) {
            // The padding follows the version text. With the length announced the client can
            // refuse at once; without it the limit has to work while data comes in.
            answer.body += QByteArray(10 * 1024 * 1024, ' ');
            answer.contentLength = route == "big";
        } else if (route == "untrusted") {
            address = stranger.url("/update.ver");
            stranger.answer("/update.ver", answer);
        }
        server.answer("/update.ver", answer);
        setKeys("[Pyrovane]\nAutoUpdate=1\nUpdateAddress=" + address + "\n");

        QString shown;
        // Armed before the window is shown, since the show starts the check. Rows without a dialog
        // arm nothing, so an unexpected one would stay open and be found below.
        if (dialog)
            whenModal([](QWidget* m) { return qobject_cast<launcher::Tfrm_Update*>(m) != nullptr; },
                      [&shown](QWidget* m) {
                          auto* d = static_cast<launcher::Tfrm_Update*>(m);
                          shown = d->lbl_Media->text();
                          QCOMPARE(d->windowTitle(), QString("Update"));
                          // The label shows text that came from a server, so it must not be read
                          // as markup.
                          QCOMPARE(d->lbl_Media->textFormat(), Qt::PlainText);
                          d->btn_Cancel->click();
                      });
        auto w = window();
        // Update is null until the check has started, so both conditions are needed to know that
        // it ran and ended.
        QVERIFY(waitFor([&] { return w->Update != nullptr && !w->Update->Running(); }));
        if (dialog) {
            QVERIFY(waitFor([&] { return !shown.isEmpty(); }));
            QCOMPARE(shown, "Pyrovane Premium " + body);
            QVERIFY(w->CheckUpdates1->isChecked());
        } else {
            // A fixed pause is needed because the absence of a dialog gives no signal to wait for.
            settle(300);
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            QVERIFY(w->NewVersion.isEmpty());
        }
        // Zero connections prove that the redirect to http was not followed, not merely that its
        // answer was ignored.
        QCOMPARE(plain.connections(), 0);
        for (const auto& r : server.requests())
            QCOMPARE(r.headers.value("user-agent"), QByteArray("WebData"));
        if (route == "plain")
            QCOMPARE(int(server.requests().size()), 1);
    }

    void silentServerKeepsTheWindowResponsive()
    {
        TestWebServer server;
        HttpAnswer silent;
        // The server takes the request but sends nothing back, which keeps the fetch pending.
        silent.silent = true;
        server.answer("/update.ver", silent);
        setKeys("[Pyrovane]\nAutoUpdate=1\nUpdateAddress=" + server.url("/update.ver") + "\n");
        auto w = window();
        QVERIFY(waitFor([&] { return w->Update != nullptr && w->Update->Running(); }));
        // Waiting for the request to arrive makes sure that the fetch is under way when the window
        // is tested and closed.
        QVERIFY(waitFor([&] { return server.requests().size() == 1; }));
        // The check's time limit is 15 s: a loop held by the fetch, or a
        // close that waits for it, would take that long; 5 s leaves a loaded
        // machine its delays and still tells the two apart.
        bool ticked = false;
        // The timer can fire only if the event loop keeps running, so it stands for a window that
        // still reacts.
        QTimer::singleShot(50, [&ticked] { ticked = true; });
        QVERIFY(waitFor([&] { return ticked; }, 5000));
        QElapsedTimer clock;
        clock.start();
        w->close();
        QVERIFY(clock.elapsed() < 5000);
        // Closing must end the check and not just leave it behind, or it would outlive the window
        // it reports to.
        QVERIFY(!w->Update->Running());
    }

    void noCheckWithoutTheSettingAndOnlyOnePerStart()
    {
        TestWebServer server;
        HttpAnswer answer;
        answer.body = "19.4";
        server.answer("/update.ver", answer);
        setKeys("[Pyrovane]\nAutoUpdate=0\nUpdateAddress=" + server.url("/update.ver") + "\n");
        {
            auto w = window();
            // Half a second gives an unwanted check time to show itself.
            settle(500);
            QVERIFY(w->Update == nullptr);
            QVERIFY(w->CheckUpdates1->isVisible());
            QVERIFY(!w->CheckUpdates1->isChecked());
            w->CheckUpdates1->trigger(); // switched on during a run: no check before the next start
            settle(300);
            QVERIFY(w->Update == nullptr);
            QCOMPARE(server.connections(), 0);
        }
        setKeys("[Pyrovane]\nAutoUpdate=1\nUpdateAddress=" + server.url("/update.ver") + "\n");
        auto w = window(false);
        // The item is still hidden before the window's first show and can be seen after it, as the
        // part with the check switched off has shown.
        QVERIFY(!w->CheckUpdates1->isVisible());
        w->show();
        QVERIFY(waitFor([&] { return w->Update != nullptr && !w->Update->Running(); }));
        // A second show must not start a second check, so the server still counts one request
        // afterwards.
        w->hide();
        w->show();
        settle(400);
        QCOMPARE(int(server.requests().size()), 1);
    }

    void dontCheckAppliesWithYesAndNo_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("dontCheck");
        QTest::newRow("yes, don't check") << true << true;
        // The box counts even when the offer is declined: it settles later checks, while the
        // buttons settle whether the page is opened.
        QTest::newRow("no, don't check") << false << true;
        QTest::newRow("yes") << true << false;
        QTest::newRow("escape") << false << false;
    }
    void dontCheckAppliesWithYesAndNo()
    {
        QFETCH(bool, yes);
        QFETCH(bool, dontCheck);
        TestWebServer server;
        HttpAnswer answer;
        answer.body = "20.0";
        server.answer("/update.ver", answer);
        setKeys("[Pyrovane]\nAutoUpdate=1\nUpdateAddress=" + server.url("/update.ver") + "\n");
        UrlCatcher catcher;
        QList<QUrl>& opened = catcher.opened;
        // Takes the place of the desktop's browser, so no page is really opened and the requested
        // address can be compared.
        QDesktopServices::setUrlHandler("https", &catcher, "open");
        bool answered = false;
        whenModal([](QWidget* m) { return qobject_cast<launcher::Tfrm_Update*>(m) != nullptr; },
                  [&](QWidget* m) {
                      auto* d = static_cast<launcher::Tfrm_Update*>(m);
                      d->chk_Ask->setChecked(dontCheck);
                      if (yes)
                          d->btn_OK->click();
                      else if (dontCheck)
                          d->btn_Cancel->click();
                      else
                          QTest::keyClick(d, Qt::Key_Escape);
                      // Set last, so the wait below ends after the button has done its work.
                      answered = true;
                  });
        auto w = window();
        QVERIFY(waitFor([&] { return answered; }));
        // Unregistered ahead of the comparisons, because a failed one returns from the test and
        // destroys the catcher.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(opened, yes ? QList<QUrl>{QUrl("https://www.pyrovane.org/")} : QList<QUrl>{});
        // The menu item follows the box at once, and closing the window then saves it.
        QCOMPARE(w->CheckUpdates1->isChecked(), !dontCheck);
        w->close();
        QCOMPARE(ini().readString("Pyrovane", "AutoUpdate", ""), QString(dontCheck ? "0" : "1"));
    }

    // --- single instance with the built launcher as the second start -------------------

    void notYetShownLauncherSendsTheNewStartAway()
    {
        // This process plays the first instance and holds the socket, so the launcher started
        // below finds it taken.
        platform::LauncherServer server;
        QCOMPARE(server.claim(), platform::LauncherServer::Claim::Listening);
        auto w = window(false);
        // The server asks this each time, so the answer changes once the window has been shown.
        server.setVisibilityQuery([&w] { return w->shownOnce(); });
        QObject::connect(&server, &platform::LauncherServer::raiseRequested, w.get(), &Tfrm_Main::bringToFront);
        // With no settings file, one that appears later would give away that the new process
        // opened a window of its own.
        fs::remove(shell::settingsFilePath());

        test::ProgramOptions options;
        // The child gets the same folders as this process, as it must look for the same socket and
        // settings file.
        options.appData = dir_->path() / "appdata";
        options.runtimeDir = dir_->path() / "run";
        options.dataHome = dir_->path() / "data";
        test::RunningProgram second("pyrovane", {}, options);
        // waitFor also runs this process's event loop, which the server needs to answer the child.
        // A plain wait would leave both stuck.
        QVERIFY(waitFor([&] { return !second.running(); }, 5000));
        QVERIFY(second.wait(std::chrono::seconds(1)).exitedWith(0));
        QVERIFY(!w->isVisible());
        // The new start made no window: it would have saved its keys.
        QVERIFY(!fs::exists(shell::settingsFilePath()));

        // Shown and then minimised, the next start restores it.
        w->show();
        w->showMinimized();
        QVERIFY(waitFor([&] { return w->isMinimized(); }, 2000));
        test::RunningProgram third("pyrovane", {}, options);
        QVERIFY(waitFor([&] { return !third.running(); }, 5000));
        QVERIFY(third.wait(std::chrono::seconds(1)).exitedWith(0));
        // The raise request arrives through the event loop, so it may take effect after the child
        // has ended.
        QVERIFY(waitFor([&] { return !w->isMinimized(); }, 2000));
        QVERIFY(w->isVisible());
    }
};

int main(int argc, char** argv)
{
    // Widgets need an application object before the first of them is made, and this one serves all
    // tests. The arguments reach Qt Test too, so single tests can be chosen on the command line.
    QApplication app(argc, argv);
    LauncherWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "launcher_window_test.moc"
