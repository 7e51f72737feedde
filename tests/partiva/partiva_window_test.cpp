// The spanning tool end to end, in process: the real main window spreads a
// compilation over three virtual CD-Rs, its dialogs answered through their
// buttons; each disc is exported with pyrovane-vrec and read by xorriso and 7z.

#include "shell/frm_insert.h"
#include "shell/frm_options.h"
#include "shell/ini_file.h"
#include "span_iso/partiva/frm_discs.h"
#include "span_iso/partiva/partiva_main.h"
#include "span_iso/partiva/span_road.h"
#include "tests/support/modal_answerer.h"
#include "tests/support/qt_tools.h"
#include "tests/support/task_bar_record.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <map>

using namespace pyrovane::partiva;
using pyrovane::compilation::CompilationTree;
using pyrovane::test::Answerer;
using pyrovane::test::Command;
using pyrovane::test::qpath;
using pyrovane::test::run;
using pyrovane::test::ShowWatcher;
namespace fsys = std::filesystem;

namespace {

} // namespace

class PartivaWindowTest : public QObject {
    Q_OBJECT

    pyrovane::test::TempDir dir{"pyrovane-partiva"};
    fsys::path appData = dir / "appdata";
    fsys::path recorders = dir / "rec";

    bool vrec(const QStringList& args)
    {
        const Command c = run(QStringLiteral(PYROVANE_PROGRAM_DIR "/pyrovane-vrec"), args);
        if (c.exitCode != 0)
            qWarning().noquote() << "pyrovane-vrec" << args.join(' ') << c.out;
        return c.exitCode == 0;
    }
    QString recorder() { return qpath(recorders / "E"); }

    // Files of an exported disc as xorriso lists them: lower case, without
    // ISO 9660 version numbers.
    QStringList xorrisoFiles(const QString& image)
    {
        const QString out = run("xorriso", {"-abort_on", "FATAL", "-indev", "stdio:" + image, "-find", "/",
                                            "-type", "f"}).out;
        QStringList files;
        for (const QString& line : out.split('\n'))
            if (line.startsWith("'/"))
                files << line.mid(1, line.size() - 2).toLower().remove(";1");
        files.sort();
        return files;
    }

    // Six files whose recorded sizes need two per CD: the set takes three
    // discs. The sources are small; the division follows the recorded sizes.
    // `extra` may add items (an oversize file, imported items) at the end.
    QString makeSet(const std::function<void(pugi::xml_node root)>& extra = {})
    {
        const fsys::path src = dir / "src";
        for (const char* n : setNames)
            pyrovane::test::writeFile(src / n, std::string("content of ") + n + "\n");
        CompilationTree tree;
        const QDateTime t = QDateTime::currentDateTime();
        const auto add = [&](pugi::xml_node parent, const char* name) {
            CompilationTree::AppendFile(parent, name, t, false, 300000000, qpath(src / name));
        };
        pugi::xml_node docs = CompilationTree::AppendDir(tree.RootElement(), "docs", t, false);
        add(docs, "a1.txt");
        add(docs, "a2.txt");
        add(CompilationTree::AppendDir(docs, "sub dir", t, false), "b1.txt");
        add(tree.RootElement(), "b2.txt");
        pugi::xml_node media = CompilationTree::AppendDir(tree.RootElement(), "media", t, false);
        add(media, "c1.bin");
        add(media, "c2.bin");
        if (extra)
            extra(tree.RootElement());
        const QString pvfl = qpath(dir / "set.pvfl");
        if (tree.SaveCompilation(pvfl, "SPAN"))
            return QString();
        return pvfl;
    }

    // The window started like the program with a compilation file and a
    // blank CD-R in recorder E.
    bool openWindow(Tfrm_Main& w, const QString& type, const QString& pvfl)
    {
        if (!vrec({"create", qpath(recorders), "E"}) || !vrec({"insert", recorder(), "CD-R"}))
            return false;
        w.FormCreate();
        w.ReadCommandLine({type, pvfl, "E", "", "", ""});
        w.show();
        QElapsedTimer t;
        t.start();
        while ((!w.hasCompilationRows() || w.cb_Disc->currentIndex() != 0) && t.elapsed() < 30000)
            QTest::qWait(20);
        return w.hasCompilationRows();
    }

    static constexpr const char* setNames[] = {"a1.txt", "a2.txt", "b1.txt", "b2.txt", "c1.bin", "c2.bin"};

    // The prompt opens the tray as it shows; the disc just written is taken
    // out of the recorder first (exported to disc<n>.img), as a user keeps it.
    QStringList images_;
    std::unique_ptr<ShowWatcher> exporter_;
    void exportEachDiscAtThePrompt()
    {
        exporter_ = std::make_unique<ShowWatcher>([this](QObject* o) {
            if (!qobject_cast<pyrovane::shell::Tfrm_Insert*>(o))
                return;
            const QString image = qpath(dir / QString("disc%1.img").arg(images_.size() + 1).toStdString());
            if (vrec({"export", recorder(), image}))
                images_ << image;
        });
    }
    // Once the tray is open: a blank CD-R goes in, then OK.
    std::function<void(QWidget*)> answerPrompt = [this](QWidget* prompt) {
        auto* insert = static_cast<pyrovane::shell::Tfrm_Insert*>(prompt);
        QTRY_VERIFY_WITH_TIMEOUT(insert->btn_Cancel->isEnabled(), 10000);
        QVERIFY(vrec({"insert", recorder(), "CD-R"}));
        insert->btn_OK->click();
    };
    static bool isPrompt(QWidget* m) { return qobject_cast<pyrovane::shell::Tfrm_Insert*>(m) != nullptr; }
    static bool isDiscs(QWidget* m) { return qobject_cast<Tfrm_Discs*>(m) != nullptr; }
    static std::function<bool(QWidget*)> boxSaying(const QString& text)
    {
        return [text](QWidget* m) {
            auto* box = qobject_cast<QMessageBox*>(m);
            return box && box->text().contains(text);
        };
    }
    static void clickFirst(QWidget* m) { static_cast<QMessageBox*>(m)->buttons().first()->click(); }

    // Waits for the set to end after the Burn command.
    bool burnSet(Tfrm_Main& w)
    {
        QSignalSpy done(&w.road(), &pyrovane::compilation::BurnRoad::jobFinished);
        QTimer::singleShot(0, &w, [&w] { w.btn_BurnClick(); });
        return done.wait(120000);
    }

private slots:
    void init()
    {
        exporter_.reset();
        images_.clear();
        fsys::remove_all(appData);
        fsys::remove_all(recorders);
        fsys::create_directories(recorders);
        qputenv("APPDATA", appData.string().c_str());
        qputenv("PYROVANE_VIRTUAL_RECORDERS", recorders.string().c_str());
        pyrovane::test::writeFile(appData / "Pyrovane/Pyrovane/pyrovane.ini",
                                  "[Pyrovane]\nEject=0\nSleep=0\nVerify=0\nLogFile=1\nAutoISO=1\n");
    }

    // A burn switch with a source that adds nothing: no box waits for an
    // answer, no disc selection opens, and the log says why nothing is burnt.
    void commandLineBurnWithNothingToBurn()
    {
        QVERIFY(vrec({"create", qpath(recorders), "E"}) && vrec({"insert", recorder(), "CD-R"}));
        Answerer answers;
        answers.expect(isDiscs, [](QWidget* m) { static_cast<Tfrm_Discs*>(m)->reject(); });
        Tfrm_Main w;
        w.FormCreate();
        w.ReadCommandLine({"DATA", qpath(dir / "missing"), "E", "-B", "", ""});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(w.mem_MainLog->toPlainText().contains("There is nothing to burn"), 30000);
        const QString log = w.mem_MainLog->toPlainText();
        QVERIFY2(log.contains("These items could not be added: " + qpath(dir / "missing")), qPrintable(log));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));
        QVERIFY(!answers.allAnswered()); // the disc selection never opened
        QVERIFY(!w.bool_Burning);
        w.Confirm = false;
        w.close();
    }

    // Plain ISO 9660 names (no Joliet) put disc 2's first file in a folder
    // whose name the conversion changes ("sub dir" -> "SUB_DIR").
    void spansACompilationOverThreeCdrs()
    {
        const fsys::path src = dir / "src";
        const QString pvfl = makeSet();
        QVERIFY(!pvfl.isEmpty());
        Tfrm_Main w;
        QVERIFY(openWindow(w, "ISO", pvfl));
        QCOMPARE(w.lst_Files, QStringList({"600002146-2", "600002146-2", "600002146-2"}));
        QCOMPARE(w.lbl_Required->text(), QString("x3"));
        // The disc count stands in the free-space row, right beside it.
        const QRect required = w.lbl_Required->geometry();
        const QRect free = w.lbl_Free->geometry();
        QVERIFY2(std::abs(required.center().y() - free.center().y()) <= 2
                     && free.left() >= required.right() && free.left() - required.right() <= 20,
                 qPrintable(QString("x3 at %1,%2, free space at %3,%4")
                                .arg(required.left()).arg(required.top()).arg(free.left()).arg(free.top())));
        QVERIFY(!w.Eject);
        QVERIFY(w.LogFile);

        QStringList& images = images_;
        exportEachDiscAtThePrompt();
        QStringList discItems;
        Answerer answers;
        answers.expect(isDiscs, [&](QWidget* m) {
                           auto* d = static_cast<Tfrm_Discs*>(m);
                           for (int i = 0; i < d->lst_Discs->count(); ++i)
                               discItems << d->lst_Discs->item(i)->text();
                           d->btn_OK->click();
                       });
        answers.expect(isPrompt, answerPrompt);
        answers.expect(isPrompt, answerPrompt);

        const auto bar = pyrovane::test::recordTaskBar(w);
        QVERIFY2(burnSet(w), qPrintable(w.mem_MainLog->toPlainText()));
        QVERIFY2(answers.allAnswered(), qPrintable(w.mem_MainLog->toPlainText()));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));
        // The task-bar button ends the set at 100 in the normal state.
        QCOMPARE(bar->state, 2);
        QCOMPARE(bar->value, 100);
        QCOMPARE(discItems.size(), 3);
        QVERIFY2(discItems[0].startsWith("Disc 1  [572 MB,  2 files]"), qPrintable(discItems[0]));

        const QString last = qpath(dir / "disc3.img");
        QVERIFY(vrec({"export", recorder(), last}));
        images << last;

        const QString log = w.mem_MainLog->toPlainText();
        QVERIFY2(log.contains("Disc #3 of 3"), qPrintable(log));
        QCOMPARE(log.count("Burn process completed successfully"), 3);

        const QList<QStringList> expected = {
            {"/docs/a1.txt", "/docs/a2.txt"},
            {"/b2.txt", "/docs/sub_dir/b1.txt"},
            {"/media/c1.bin", "/media/c2.bin"},
        };
        std::map<QString, QByteArray> all;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(xorrisoFiles(images[i]), expected[i]);
            const QString out = qpath(dir / QString("x%1").arg(i).toStdString());
            QCOMPARE(run("7z", {"x", "-y", "-o" + out, images[i]}).exitCode, 0);
            for (const auto& [path, bytes] : pyrovane::test::filesOf(out, true)) {
                QVERIFY2(!all.count(fsys::path(path.toStdString()).filename().string().c_str()),
                         qPrintable(path + " is on two discs"));
                all[QString::fromStdString(fsys::path(path.toStdString()).filename().string())] = bytes;
            }
        }
        QCOMPARE(all.size(), size_t(6));
        for (const char* n : setNames)
            QCOMPARE(all[n], QByteArray((std::string("content of ") + n + "\n").c_str()));

        // The per-disc file lists name the sources of each disc.
        const fsys::path lists = appData / "Pyrovane/Pyrovane";
        QCOMPARE(QString::fromStdString(pyrovane::test::readFile(lists / "Disc1.txt")),
                 qpath(src / "a1.txt") + "\n" + qpath(src / "a2.txt") + "\n");
        QCOMPARE(QString::fromStdString(pyrovane::test::readFile(lists / "Disc2.txt")),
                 qpath(src / "b1.txt") + "\n" + qpath(src / "b2.txt") + "\n");
        QCOMPARE(QString::fromStdString(pyrovane::test::readFile(lists / "Disc3.txt")),
                 qpath(src / "c1.bin") + "\n" + qpath(src / "c2.bin") + "\n");
        w.close();
    }

    // Disc 2 of 3 unticked: it is walked but not tested or written, and
    // disc 3 still starts at its own first file.
    void skipsAnUnselectedDisc()
    {
        const QString pvfl = makeSet();
        QVERIFY(!pvfl.isEmpty());
        Tfrm_Main w;
        QVERIFY(openWindow(w, "ISO", pvfl));
        exportEachDiscAtThePrompt();
        Answerer answers;
        answers.expect(isDiscs, [](QWidget* m) {
            auto* d = static_cast<Tfrm_Discs*>(m);
            d->lst_Discs->item(1)->setCheckState(Qt::Unchecked);
            d->btn_OK->click();
        });
        answers.expect(isPrompt, answerPrompt);
        QVERIFY2(burnSet(w), qPrintable(w.mem_MainLog->toPlainText()));
        QVERIFY(answers.allAnswered());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));
        QCOMPARE(w.lst_Discs, QStringList({"0", "2"}));
        const QString last = qpath(dir / "last.img");
        QVERIFY(vrec({"export", recorder(), last}));
        QCOMPARE(images_.size(), 1);
        QCOMPARE(xorrisoFiles(images_[0]), QStringList({"/docs/a1.txt", "/docs/a2.txt"}));
        QCOMPARE(xorrisoFiles(last), QStringList({"/media/c1.bin", "/media/c2.bin"}));
        const QString log = w.mem_MainLog->toPlainText();
        QCOMPARE(log.count("Disc skipped"), 1);
        QCOMPARE(log.count("Burn process completed successfully"), 2);
        QVERIFY(fsys::exists(appData / "Pyrovane/Pyrovane/Disc2.txt"));
        QCOMPARE(pyrovane::test::readFile(appData / "Pyrovane/Pyrovane/Disc2.txt"), std::string());
        w.close();
    }

    // A file too large for any disc stops both commands with its name and
    // cost; files of an imported session are named and left out.
    void refusesOversizeFilesAndReportsImportedItems()
    {
        const QString pvfl = makeSet([](pugi::xml_node root) {
            const QDateTime t = QDateTime::currentDateTime();
            CompilationTree::AppendFile(root, "huge.iso", t, false, 800000000, "/nowhere/huge.iso");
            CompilationTree::AppendFile(root, "old.txt", t, false, 700000000, "\\old.txt", "m");
        });
        QVERIFY(!pvfl.isEmpty());
        Tfrm_Main w;
        QVERIFY(openWindow(w, "ISO", pvfl));
        QCOMPARE(w.lst_Files, QStringList({"600002146-2", "600002146-2", "600002146-2"}));
        QCOMPARE(w.arrangement.imported, QStringList{"\\old.txt"});
        QCOMPARE(w.lst_Fit.size(), 1);

        Answerer answers;
        answers.expect(boxSaying("File size exceeds disc capacity CD 700MB"), [](QWidget* m) {
            QVERIFY(static_cast<QMessageBox*>(m)->text().contains("\\huge.iso [763 MB]"));
            clickFirst(m);
        });
        answers.expect(boxSaying("File size exceeds disc capacity"), clickFirst);
        w.btn_CheckClick();
        w.btn_BurnClick();
        QVERIFY(answers.allAnswered());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));

        // Without the oversize file, the imported one is named before the
        // disc selection, which Cancel leaves with nothing started.
        w.RootElement().remove_child(w.RootElement().find_child_by_attribute("name", "huge.iso"));
        w.UpdateDiscUsage();
        QVERIFY(w.lst_Fit.isEmpty());
        answers.expect(boxSaying("\\old.txt"), clickFirst);
        answers.expect(isDiscs, [](QWidget* m) { static_cast<Tfrm_Discs*>(m)->btn_Cancel->click(); });
        w.btn_BurnClick();
        QVERIFY2(answers.allAnswered(), qPrintable(answers.unexpected.join(" | ")));
        QVERIFY(w.lst_Discs.isEmpty());
        QCOMPARE(w.int_Copy, 0);
        QVERIFY(w.mem_MainLog->toPlainText().isEmpty());
        w.close();
    }

    // The options dialog of the spanning tool: the file-list switch and its
    // folder, no copies; a "BLURAY" start writes the UDF choice under the
    // Blu-ray keys and the next such start reads it back from there.
    void optionsDialogAndBlurayUdfChoice()
    {
        const fsys::path ini = appData / "Pyrovane/Pyrovane/pyrovane.ini";
        pyrovane::test::writeFile(ini, "[Pyrovane]\nUDFVersion=1\nUDFPartition=0\n");
        QVERIFY(vrec({"create", qpath(recorders), "E"}));
        {
            Tfrm_Main w;
            w.FormCreate();
            w.ReadCommandLine({"BLURAY"});
            w.show();
            QTRY_VERIFY(!w.str_Title.isEmpty());
            bool logShown = false, copiesShown = true, multiLabelShown = true;
            QString folder, page;
            Answerer answers;
            answers.expect([](QWidget* m) { return qobject_cast<pyrovane::shell::Tfrm_Options*>(m) != nullptr; },
                           [&](QWidget* m) {
                               auto* d = static_cast<pyrovane::shell::Tfrm_Options*>(m);
                               logShown = d->chk_Log->isVisible();
                               copiesShown = d->ud_Copies->isVisible();
                               multiLabelShown = d->chk_Multilabel->isVisible();
                               folder = d->lbl_Temp->text();
                               page = d->pc_Main->currentWidget() == d->tab_Burn ? "Burn" : "other";
                               d->chk_Log->setChecked(true);
                               d->chk_AutoUDF->setChecked(false);
                               d->cb_UDFVersion->setCurrentIndex(4);
                               d->cb_UDFPartition->setCurrentIndex(1);
                               d->txt_DiscName->setText("Span%disc%");
                               d->btn_OK->click();
                           });
            w.Options1Click();
            QVERIFY(answers.allAnswered());
            QVERIFY(logShown);
            QVERIFY(!copiesShown);
            QVERIFY(!multiLabelShown);
            QCOMPARE(page, QString("Burn"));
            QCOMPARE(folder, QString::fromStdString((appData / "Pyrovane/Pyrovane/").string()));
            QVERIFY(w.LogFile);
            const pyrovane::shell::IniDocument doc = pyrovane::shell::IniFile(ini).read();
            QVERIFY(doc.readBool("Pyrovane", "LogFile", false));
            QCOMPARE(doc.readString("Pyrovane", "PartivaLabel", ""), QString("Span%disc%"));
            QCOMPARE(doc.readInteger("Pyrovane", "BDUDFVersion", -1), 4LL);
            QCOMPARE(doc.readInteger("Pyrovane", "BDUDFPartition", -1), 1LL);
            QCOMPARE(doc.readInteger("Pyrovane", "UDFVersion", -1), 1LL);
            w.close();
        }
        for (const auto& [type, version, partition] :
             std::vector<std::tuple<QString, int, int>>{{"BLURAY", 4, 1}, {"ISO", 1, 0}}) {
            Tfrm_Main w;
            w.FormCreate();
            w.ReadCommandLine({type});
            w.show();
            QTRY_VERIFY(!w.str_Title.isEmpty());
            QCOMPARE(int(w.UDFVersion), version);
            QCOMPARE(int(w.UDFPartition), partition);
            w.close();
        }
    }

    // "Shutdown when done" acts once the set is over, not after its first
    // disc. The system bus points nowhere here, so the request is refused
    // and logged, and the window closes as it would before switching off.
    void shutdownWhenDoneActsAfterTheLastDisc()
    {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/pyrovane-test-bus");
        const QString pvfl = makeSet();
        QVERIFY(!pvfl.isEmpty());
        Tfrm_Main w;
        QVERIFY(openWindow(w, "ISO", pvfl));
        w.chk_ShutDown->setChecked(true);
        Answerer answers;
        answers.expect(isDiscs, [](QWidget* m) {
            auto* d = static_cast<Tfrm_Discs*>(m);
            d->lst_Discs->item(1)->setCheckState(Qt::Unchecked);
            d->lst_Discs->item(2)->setCheckState(Qt::Unchecked);
            d->btn_OK->click();
        });
        // Closing asks to keep the compilation first.
        answers.expect(boxSaying("save your compilation"),
                       [](QWidget* m) { static_cast<QMessageBox*>(m)->button(QMessageBox::No)->click(); });
        QVERIFY2(burnSet(w), qPrintable(w.mem_MainLog->toPlainText()));
        const QString log = w.mem_MainLog->toPlainText();
        QCOMPARE(log.count("could not be switched off"), 1);
        QVERIFY2(log.indexOf("could not be switched off") > log.indexOf("Disc #3 of 3"), qPrintable(log));
        QTRY_VERIFY(!w.isVisible());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // "-B50" chooses Blu-ray DL 50, arranges for it and opens the disc
    // selection; nothing is written before it is confirmed.
    void burnSwitchChoosesTheDiscSize()
    {
        const QString pvfl = makeSet();
        QVERIFY(!pvfl.isEmpty());
        QVERIFY(vrec({"create", qpath(recorders), "E"}) && vrec({"insert", recorder(), "CD-R"}));
        Tfrm_Main w;
        QStringList items;
        int discIndex = -1;
        Answerer answers;
        answers.expect(isDiscs, [&](QWidget* m) {
            auto* d = static_cast<Tfrm_Discs*>(m);
            discIndex = w.cb_Disc->currentIndex();
            for (int i = 0; i < d->lst_Discs->count(); ++i)
                items << d->lst_Discs->item(i)->text();
            d->btn_Cancel->click();
        });
        w.FormCreate();
        w.ReadCommandLine({"ISO", pvfl, "E", "-b50", "", ""});
        w.show();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 30000);
        QCOMPARE(discIndex, 4);
        QCOMPARE(items, QStringList{"Disc 1  [1,717 MB,  6 files]"});
        QVERIFY(w.mem_MainLog->toPlainText().isEmpty());
        w.close();
    }

    // Check takes every disc through the walk and the engine's prepare step
    // and writes nothing: the blank disc stays blank for all three.
    void checkPreparesEveryDiscWithoutWriting()
    {
        const QString pvfl = makeSet();
        QVERIFY(!pvfl.isEmpty());
        Tfrm_Main w;
        QVERIFY(openWindow(w, "ISO", pvfl));
        Answerer answers;
        answers.expect(isDiscs, [](QWidget* m) { static_cast<Tfrm_Discs*>(m)->btn_OK->click(); });
        QSignalSpy done(&w.road(), &pyrovane::compilation::BurnRoad::jobFinished);
        QTimer::singleShot(0, &w, [&w] { w.btn_CheckClick(); });
        QVERIFY2(done.wait(60000), qPrintable(w.mem_MainLog->toPlainText()));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join(" | ")));
        const QString log = w.mem_MainLog->toPlainText();
        QCOMPARE(log.count("] 2 files"), 3);
        QCOMPARE(log.count("Done."), 3);
        QCOMPARE(log.count("Burn process"), 0);
        QVERIFY(run(QStringLiteral(PYROVANE_PROGRAM_DIR "/pyrovane-vrec"), {"show", recorder()}).out.contains("status blank"));
        w.close();
    }
};

QTEST_MAIN(PartivaWindowTest)
#include "partiva_window_test.moc"
