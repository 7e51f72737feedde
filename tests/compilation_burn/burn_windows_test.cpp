// The burn road's own windows, answered through their buttons.

#include "compilation/burn/frm_prepare.h"
#include "compilation/burn/frm_sessions.h"

#include <QListWidget>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <mutex>

using namespace pyrovane::compilation;

namespace {

// Serves as the target of the walk and keeps folder and file calls as text, in the order they
// come. The setters for attributes, times and the user parameter leave no trace, so a test
// compares only names.
class CountingTarget : public ProjectTarget {
public:
    void CreateDir(const QString& dir, const QString&) override { record("dir " + dir); }
    void AddFile(const QString&, const QString&, const QString& name) override
    {
        // The wait comes before the record, so a file held at the gate is not in the list yet.
        if (gate)
            gate->acquire();
        record("file " + name);
        // Each file overwrites the code, so it has to be read after every AddFile: with f1.txt
        // failing, three files leave 0, 3 and 0 in turn. CreateDir does not touch it.
        last = failing.contains(name) ? 3 : 0;
    }
    void SetFileAttr(const QString&, bool, bool) override {}
    void SetFileTimes(const QString&, const QDateTime&, const QDateTime&, const QDateTime&) override {}
    void SetFileUserParam(const QString&, intptr_t) override {}
    int LastError() override { return last; }

    void record(const QString& call)
    {
        std::lock_guard lock(mutex);
        calls << call;
    }
    QStringList snapshot()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::mutex mutex;
    QStringList calls;
    QStringList failing;
    // Not owned. Null lets files pass at once; otherwise each AddFile uses up one permit and
    // blocks when none is left.
    QSemaphore* gate = nullptr;
    int last = 0;
};

struct PrepareRun {
    int errors = 0;
    bool cancelled = false;
    QStringList log;
    int prepares = 0;
};

} // namespace

class BurnWindowsTest : public QObject {
    Q_OBJECT

    pugi::xml_document doc_;

    // Builds one folder, docs, with files counted from f0.txt. The node returned is a handle into
    // doc_, and the reset makes handles from an earlier call invalid, so one tree must be used up
    // before the next is built.
    pugi::xml_node tree(int files)
    {
        doc_.reset();
        pugi::xml_node root = doc_.append_child("compilation");
        pugi::xml_node dir = root.append_child("dir");
        dir.append_attribute("name") = "docs";
        dir.append_attribute("priority") = "0";
        for (int i = 0; i < files; ++i) {
            pugi::xml_node f = dir.append_child("file");
            f.append_attribute("name") = ("f" + std::to_string(i) + ".txt").c_str();
            f.append_attribute("source") = "/dev/null";
            f.append_attribute("priority") = "0";
        }
        return root;
    }

    // Runs the window modally around the caller's prepare step. exec blocks, so whileShown is put
    // on a timer beforehand and acts from the window's own event loop.
    PrepareRun runPrepare(CountingTarget& target, pugi::xml_node root,
                          std::function<int()> prepare, std::function<void(Tfrm_Prepare&)> whileShown = {})
    {
        // The callbacks hold references to the run and the mutex, so both are declared before the
        // window: destruction runs backwards and the window goes first.
        PrepareRun run;
        std::mutex logMutex;
        PrepareJob job;
        job.target = &target;
        job.root = root;
        job.settings.maxChars = 127;
        job.totalFiles = 3;
        job.prepare = [&] {
            ++run.prepares;
            return prepare();
        };
        job.log = [&](const QString& line, pyrovane::shell::TColor) {
            std::lock_guard lock(logMutex);
            run.log << line;
        };
        Tfrm_Prepare window(nullptr, std::move(job));
        window.b_AddData = true;
        if (whileShown)
            QTimer::singleShot(150, &window, [&] { whileShown(window); });
        QTimer::singleShot(10000, &window, [&] { QFAIL("the prepare window did not close"); });
        window.exec();
        run.errors = window.int_PrepareErrors;
        run.cancelled = window.bool_CancelPrepare;
        return run;
    }

private slots:
    void walksThenPrepares()
    {
        CountingTarget target;
        const PrepareRun run = runPrepare(target, tree(3), [] { return 0; });
        QCOMPARE(run.errors, 0);
        QCOMPARE(run.prepares, 1);
        QCOMPARE(target.snapshot(), QStringList({"dir docs", "file f0.txt", "file f1.txt", "file f2.txt"}));
        QCOMPARE(run.log.size(), 2);
        QVERIFY(run.log[0].endsWith("] Checking files"));
        QVERIFY(run.log[1].endsWith("] Preparing compilation"));
    }

    void failuresAreCountedAndStopThePrepare()
    {
        CountingTarget target;
        target.failing = {"f1.txt"};
        const PrepareRun walkFailed = runPrepare(target, tree(3), [] { return 0; });
        QCOMPARE(walkFailed.errors, 1);
        QCOMPARE(walkFailed.prepares, 0);

        CountingTarget fits;
        // The code 145 adds one error, not 145, and is turned into words in the log.
        const PrepareRun tooBig = runPrepare(fits, tree(1), [] { return 145; });
        QCOMPARE(tooBig.errors, 1);
        QCOMPARE(tooBig.log.last(), QString("(Error 145) Prepare process failed (There is not enough space on the disc)"));

        CountingTarget throwing;
        const PrepareRun thrown =
            runPrepare(throwing, tree(1), []() -> int { throw std::runtime_error("layout broke"); });
        QCOMPARE(thrown.errors, 1);
        QVERIFY(thrown.log.last().endsWith("] Error... layout broke"));
    }

    void cancelStopsTheWalkAndSkipsThePrepare()
    {
        CountingTarget target;
        QSemaphore gate;
        target.gate = &gate;
        gate.release(1); // the first file goes through, the second waits
        const PrepareRun run = runPrepare(target, tree(3), [] { return 0; }, [&](Tfrm_Prepare& w) {
            // Escape alone must not close the window while the walk runs.
            QTest::keyClick(&w, Qt::Key_Escape);
            // The second file still waits at the gate, so the walk cannot be over here. Escape has
            // counted as a cancel, shown by the disabled button, but the window has to stay until
            // the walk stops.
            QVERIFY(!w.btn_Cancel->isEnabled());
            QVERIFY(w.isVisible());
            // More permits than the remaining files need, so the walk cannot block again.
            gate.release(10);
        });
        QVERIFY(run.cancelled);
        QCOMPARE(run.prepares, 0);
        // The folder, the first file and the file already waiting make 3; a fourth entry would
        // mean the walk went on after the cancel.
        QVERIFY(target.snapshot().size() <= 3);
    }

    void sessionDialogAnswers()
    {
        {
            // First session 1, last 3: row r stands for session 1 + r, so row 1 gives 2. The last
            // row, selected from the start, continues the disc.
            Tfrm_Multisession dialog(nullptr, 1, 3);
            QTimer::singleShot(300, &dialog, [&] {
                QCOMPARE(dialog.lb_Sessions->count(), 3);
                QCOMPARE(dialog.lb_Sessions->item(0)->text(), QString("Load data from session #1"));
                QCOMPARE(dialog.lb_Sessions->item(2)->text(), QString("Continue multisession disc"));
                QCOMPARE(dialog.lb_Sessions->currentRow(), 2);
                dialog.lb_Sessions->setCurrentRow(1);
                dialog.btn_OK->click();
            });
            dialog.exec();
            QVERIFY(dialog.session_Yes);
            QCOMPARE(dialog.SessionToImport, 2);
        }
        {
            // A disc whose first session is 2: the rows carry the real numbers.
            Tfrm_Multisession dialog(nullptr, 2, 3);
            QTimer::singleShot(300, &dialog, [&] {
                dialog.lb_Sessions->setCurrentRow(0);
                dialog.btn_OK->click();
            });
            dialog.exec();
            QCOMPARE(dialog.SessionToImport, 2);
        }
        {
            // The close box is Cancel.
            Tfrm_Multisession dialog(nullptr, 1, 2);
            // Set beforehand, so the check proves that closing clears the answer and not just that
            // it starts out false.
            dialog.session_Yes = true;
            QTimer::singleShot(300, &dialog, [&] { dialog.close(); });
            dialog.exec();
            QVERIFY(!dialog.session_Yes);
        }
    }
};

QTEST_MAIN(BurnWindowsTest)
#include "burn_windows_test.moc"
