// The erase tool's real window in this process on virtual recorders: quick
// and full erase of a DVD-RW holding a session, eject before the box, media
// that cannot be erased, no disc, the speed the engine holds when the erase
// starts, keep-awake, and the settings file left as it was.

#include "engine/burn_engine.h"
#include "shell/frm_erase.h"
#include "shell/system_critical.h"
#include "tests/support/keep_awake_record.h"
#include "tests/support/modal_answerer.h"
#include "tests/utilities/utility_sandbox.h"
#include "utilities/blankara/blankara_main.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

using pyrovane::blankara::Tfrm_Main;
using pyrovane::test::Answerer;
using pyrovane::test::qpath;
using pyrovane::test::runCommand;
using pyrovane::test::writeFile;
namespace fsys = std::filesystem;

namespace {

struct EraseRun {
    QString box;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString showAtBox; // pyrovane-vrec show while the box was up
    int speedAtErase = 0;
    bool erased = false;
    bool closeFocused = false; // the focus went to Close afterwards
    QList<bool> awake;
};

} // namespace

class BlankaraWindowTest : public QObject {
    Q_OBJECT

    QString image(pyrovane::test::UtilitySandbox& box)
    {
        const fsys::path src = box.dir / "src";
        writeFile(src / "notes.txt", "to be erased\n");
        writeFile(src / "big.bin", std::string(1 << 20, 'b'));
        const QString iso = qpath(box.dir / "disc.iso");
        return runCommand("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", iso, qpath(src)}).exitCode == 0
                   ? iso
                   : QString();
    }

    // Starts the window on recorder E, sets the erase kind and the eject
    // box, presses Erase and answers the box.
    EraseRun erase(pyrovane::test::UtilitySandbox& box, bool quick, bool eject, bool viaShortcut = false)
    {
        EraseRun run;
        Tfrm_Main w;
        pyrovane::test::KeepAwakeRecord awake;
        w.sys_Critical = &awake.critical;
        if (!pyrovane::test::startWindow(w))
            return run;
        (quick ? w.chk_Erase : w.chk_Format)->click();
        w.chk_Eject->setChecked(eject);
        auto done = w.sdk_Burner->OnEraseDone;
        w.sdk_Burner->OnEraseDone = [&, done](pyrovane::engine::TBurnEngine* sdk, const QString& error) {
            run.erased = true;
            run.speedAtErase = sdk->GetBurnSpeed();
            done(sdk, error);
        };
        Answerer answers;
        answers.expect([](QWidget* m) { return qobject_cast<QMessageBox*>(m) != nullptr; },
                       [&](QWidget* m) {
                           auto* b = static_cast<QMessageBox*>(m);
                           run.box = b->text();
                           run.icon = b->icon();
                           run.showAtBox = box.show("E");
                           b->button(QMessageBox::Ok)->click();
                       });
        if (viaShortcut) {
            QAction* action = w.findChild<QAction*>("Erase1");
            if (action == nullptr || action->shortcut() != QKeySequence(Qt::CTRL | Qt::Key_Delete))
                return run;
            action->trigger();
        } else {
            w.btn_Erase->click();
        }
        if (!QTest::qWaitFor([&] { return answers.allAnswered(); }, 10000))
            run.box += " <no box>";
        run.closeFocused = w.focusWidget() == w.btn_Close;
        run.awake = awake.calls;
        return run;
    }

private slots:
    // Quick and full erase of a DVD-RW holding a session: the success box,
    // a blank disc with no session; with the eject box the tray is open
    // before the box shows. The erase starts at the fastest speed.
    void erasesARewritableDisc_data()
    {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<bool>("eject");
        QTest::newRow("quick") << true << false;
        QTest::newRow("full") << false << false;
        QTest::newRow("quick, eject") << true << true;
    }

    void erasesARewritableDisc()
    {
        QFETCH(bool, quick);
        QFETCH(bool, eject);
        pyrovane::test::UtilitySandbox box;
        const QString iso = image(box);
        QVERIFY(box.create("E") && box.insert("E", {"DVD-RW", "--from", iso}));
        QVERIFY(box.show("E").contains("\nsession 1 "));
        box.writeSettings("[Pyrovane]\nSleep=1\n");
        const EraseRun run = erase(box, quick, eject);
        QCOMPARE(run.box, QString("Disc erased successfully."));
        QCOMPARE(run.icon, QMessageBox::Information);
        QVERIFY(run.erased);
        QCOMPARE(run.speedAtErase, 16 * 1385);
        QCOMPARE(run.awake, QList<bool>({true, false}));
        QVERIFY(run.closeFocused);
        const QString shown = box.show("E");
        QCOMPARE(shown.startsWith("tray open: medium out of the drive\n"), eject);
        QCOMPARE(run.showAtBox, shown);
        QVERIFY2(shown.contains("\nstatus blank\n"), qPrintable(shown));
        QVERIFY2(!shown.contains("\nsession "), qPrintable(shown));
    }

    // With LowSpeed the slowest entry is shown and the erase starts at the
    // slowest speed; with Sleep off no keep-awake is asked for; Ctrl+Del
    // erases like the button.
    void lowSpeedSleepOffAndShortcut()
    {
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E") && box.insert("E", {"DVD-RW", "--from", image(box)}));
        box.writeSettings("[Pyrovane]\nLowSpeed=1\nSleep=0\n");
        const EraseRun run = erase(box, true, false, true);
        QCOMPARE(run.box, QString("Disc erased successfully."));
        QCOMPARE(run.speedAtErase, 2 * 1385);
        QVERIFY(run.awake.isEmpty());
        QCOMPARE(box.settings(), std::string("[Pyrovane]\nLowSpeed=1\nSleep=0\n"));
    }

    // Media that cannot be erased are refused and stay as they were.
    void refusesMediaThatCannotBeErased_data()
    {
        QTest::addColumn<QString>("type");
        for (const char* type : {"CD-R", "DVD-R", "DVD+R", "BD-R"})
            QTest::newRow(type) << type;
    }

    void refusesMediaThatCannotBeErased()
    {
        QFETCH(QString, type);
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E") && box.insert("E", {type, "--from", image(box)}));
        const QString before = box.show("E");
        const EraseRun run = erase(box, true, true);
        QCOMPARE(run.box, QString("The disc is not erasable."));
        QCOMPARE(run.icon, QMessageBox::Critical);
        QVERIFY(!run.erased);
        QVERIFY(run.awake.isEmpty());
        QCOMPARE(box.show("E"), before);
    }

    void noDisc()
    {
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E"));
        const EraseRun run = erase(box, true, false);
        QCOMPARE(run.box, QString("There is no disc in the drive."));
        QVERIFY(!run.erased);
    }

    // The start-up selects the first recorder and lists its speeds; the
    // speed list shows the slowest entry with LowSpeed after every read.
    void startupAndSpeedList()
    {
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E") && box.insert("E", {"DVD+RW"}));
        QVERIFY(box.create("F") && box.insert("F", {"CD-RW"}));
        box.writeSettings("[Pyrovane]\nLowSpeed=1\nDevice=1\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(w.cb_Drive->currentIndex(), 0);
        QCOMPARE(w.sdk_Burner->BurnDevice(), 1);
        QCOMPARE(w.cb_WriteSpeed->itemText(0), QString("16x"));
        QCOMPARE(w.cb_WriteSpeed->currentIndex(), w.cb_WriteSpeed->count() - 1);
        w.cb_Drive->setCurrentIndex(1);
        w.cb_DriveChange();
        QCOMPARE(w.cb_WriteSpeed->itemText(0), QString("52x"));
        QCOMPARE(w.cb_WriteSpeed->currentText(), QString("4x"));
        QCOMPARE(w.size(), QSize(455, 357));
        QVERIFY(w.chk_Erase->isChecked() && !w.chk_Format->isChecked() && !w.chk_Eject->isChecked());
    }

    // A settings file the tool cannot read is said once, in a box (the
    // window shows no log), and never replaced.
    void unreadableSettingsAreSaidAndKept() { pyrovane::test::startOverUnreadableSettings<Tfrm_Main>(); }
};

QTEST_MAIN(BlankaraWindowTest)
#include "blankara_window_test.moc"
