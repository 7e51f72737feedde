// The disc-copy tool's copy through a temporary image, in its real window
// on virtual recorders: a data DVD copied through its ISO image on two
// recorders and within one (the tray opens after the image stage and the
// prompt waits for a blank disc), three copies from one image with a blank
// disc inserted at each prompt, and a used CD-RW erased before it is
// written. The copies are judged by pyrovane-vrec's layout and export.

#include "tests/imagecopy/copy_sandbox.h"
#include "tests/imagecopy/twinnel_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>

using pyrovane::test::Answerer;
using pyrovane::test::CopySandbox;
using pyrovane::test::pattern;
using pyrovane::test::qpath;
using pyrovane::test::copyAndWait;
using pyrovane::test::insertThenOk;
using pyrovane::test::logOf;
using pyrovane::twinnel::Tfrm_Main;
namespace fsys = std::filesystem;

class TwinnelTwoStageTest : public QObject {
    Q_OBJECT

private slots:
    // Through the image on two recorders and within one: the copy holds the
    // source's layout and bytes, the image is gone after closing.
    void dataDvdThroughItsImage_data()
    {
        QTest::addColumn<bool>("oneDrive");
        QTest::newRow("two recorders") << false;
        QTest::newRow("one recorder") << true;
    }

    void dataDvdThroughItsImage()
    {
        QFETCH(bool, oneDrive);
        CopySandbox box;
        const QString iso = box.image("one", {{"a.txt", pattern(100000, 'a')}, {"Sub/b.bin", pattern(3 << 20, 'b')}},
                                      "TWOSTAGE");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        if (!oneDrive)
            QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        box.writeSettings(oneDrive ? "[Pyrovane]\nSleep=0\nEject=0\n" : "[Pyrovane]\nSleep=0\nEject=0\nDirect=0\n");
        const QStringList layout = box.layout("S");
        const QByteArray source = box.exported("S");

        auto w = std::make_unique<Tfrm_Main>();
        QVERIFY(pyrovane::test::startWindow(*w));
        Answerer answers;
        QString jobFolder;
        QString trayAtPrompt;
        if (oneDrive) {
            answers.expectBox("Disc will be copied in two stages using drive:", QMessageBox::Ok);
            insertThenOk(answers, [&](const QString& caption) {
                QCOMPARE(caption, QString("Waiting for disc [S:]"));
                trayAtPrompt = box.show("S");
                jobFolder = w->jobFolder();
                QVERIFY(box.insert("S", {"DVD+R"}));
            });
        }
        QVERIFY(copyAndWait(*w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        const QString log = logOf(*w);
        QVERIFY2(log.contains("Copy process completed successfully"), qPrintable(log));
        QVERIFY(log.contains("Copying to image \""));
        QVERIFY(!log.contains(" #1"));
        const QString target = oneDrive ? "S" : "T";
        QCOMPARE(box.layout(target), layout);
        QVERIFY(box.exported(target) == source);
        if (oneDrive) {
            QVERIFY2(trayAtPrompt.startsWith("tray open"), qPrintable(trayAtPrompt));
            QVERIFY(QFileInfo::exists(jobFolder + "/pyrovane.iso"));
        } else {
            jobFolder = w->jobFolder();
        }
        QVERIFY(w->close());
        w.reset();
        QVERIFY(!QFileInfo::exists(jobFolder));
    }

    // Three copies from one image: each disc is numbered in the log as it
    // starts, each comes out equal to the source.
    void threeCopies()
    {
        CopySandbox box;
        const QString iso = box.image("one", {{"data.bin", pattern(1 << 20, 'c')}}, "COPIES");
        QVERIFY(box.create("S") && box.insert("S", {"DVD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"DVD+R"}));
        box.writeSettings("[Pyrovane]\nSleep=0\nEject=1\nDirect=0\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        w.int_Copies = 3;
        Answerer answers;
        QList<QByteArray> discs;
        for (int i = 0; i < 2; ++i)
            insertThenOk(answers, [&](const QString&) {
                discs << box.exported("T"); // the disc just written, ejected
                QVERIFY(box.insert("T", {"DVD+R"}));
            });
        QVERIFY(copyAndWait(w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        discs << box.exported("T");
        const QString log = logOf(w);
        QVERIFY(log.indexOf("Copying to disc #1") < log.indexOf("Copying to disc #2"));
        QVERIFY(log.indexOf("Copying to disc #2") < log.indexOf("Copying to disc #3"));
        QCOMPARE(log.count("Copy process completed successfully"), 3);
        QCOMPARE(log.count("Total time:"), 1);
        QCOMPARE(discs.size(), 3);
        for (const QByteArray& disc : discs)
            QVERIFY(disc == pyrovane::test::fileBytes(iso));
        QCOMPARE(w.int_CopiesDone, 0);
    }

    // A used CD-RW in the destination: the erase question, the quick erase,
    // then the copy.
    void usedRewritableDiscErasedThenWritten()
    {
        CopySandbox box;
        const QString iso = box.image("cd", {{"a.txt", pattern(100000, 'e')}}, "ERASEFIRST");
        QVERIFY(box.create("S") && box.insert("S", {"CD-ROM", "--from", iso}));
        QVERIFY(box.create("T") && box.insert("T", {"CD-RW", "--from", box.image("old", {{"old.txt", "old"}}, "OLD")}));
        box.writeSettings("[Pyrovane]\nSleep=0\nEject=0\nDirect=0\n");
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        Answerer answers;
        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Ok);
        QVERIFY(copyAndWait(w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY2(logOf(w).contains("Copy process completed successfully"), qPrintable(logOf(w)));
        QVERIFY(!w.Erasing);
        // The image's sectors; a CD track may be padded to its shortest length.
        const QByteArray copy = box.exported("T");
        const QByteArray image = pyrovane::test::fileBytes(iso);
        QVERIFY(copy.startsWith(image));
        QVERIFY(copy.mid(image.size()).count('\0') == copy.size() - image.size());
        QVERIFY(!box.show("T").contains("old"));
    }
};

QTEST_MAIN(TwinnelTwoStageTest)
#include "twinnel_two_stage_test.moc"
