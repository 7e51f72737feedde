// The disc-copy tool copying CDs in its real window on virtual recorders,
// by each road (direct; through the image on two recorders; through the
// image within one recorder) from each kind of source: a two-session CD-R
// (an xorriso image, then an xorriso -C session appended) and an audio CD
// with its catalogue number, an ISRC and CD-Text. Both make the image stage
// read raw sectors into a BIN with its sheet, which the disc stage burns as
// a cue project. The copy is judged by pyrovane-vrec (the same sessions,
// tracks, catalogue number, ISRCs and CD-Text at the same addresses, the
// export byte for byte), and by xorriso (the data CD's second session with
// both sessions' files) or cd-info (the audio CD's tracks and CD-Text).

#include "tests/imagecopy/copy_sandbox.h"
#include "tests/imagecopy/twinnel_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QMessageBox>

using pyrovane::test::Answerer;
using pyrovane::test::copyAndWait;
using pyrovane::test::CopySandbox;
using pyrovane::test::insertThenOk;
using pyrovane::test::logOf;
using pyrovane::test::pattern;
using pyrovane::test::qpath;
using pyrovane::twinnel::Tfrm_Main;

class TwinnelCdCopyTest : public QObject {
    Q_OBJECT

private slots:
    void cdCopies_data()
    {
        QTest::addColumn<QString>("road"); // "direct", "two recorders", "one recorder"
        QTest::addColumn<bool>("audio");
        for (const char* road : {"direct", "two recorders", "one recorder"}) {
            QTest::newRow(qPrintable(QString(road) + ", two-session CD-R")) << QString(road) << false;
            QTest::newRow(qPrintable(QString(road) + ", audio CD")) << QString(road) << true;
        }
    }

    void cdCopies()
    {
        QFETCH(QString, road);
        QFETCH(bool, audio);
        CopySandbox box;
        if (audio) {
            QVERIFY(!box.audioCd("S").isEmpty());
        } else {
            QVERIFY(box.create("S"));
            const QString iso = box.image("one", {{"first.txt", pattern(100000, 'f')}, {"Sub/big.bin", pattern(1 << 20, 'b')}},
                                          "TWOSESSIONS");
            QVERIFY(box.insert("S", {"CD-R", "--from", iso}));
            QVERIFY(box.appendXorrisoSession("S", {{"second.txt", "the second session"}}));
        }
        const bool oneDrive = road == "one recorder";
        if (!oneDrive)
            QVERIFY(box.create("T") && box.insert("T", {"CD-R"}));
        box.writeSettings(road == "two recorders" ? "[Pyrovane]\nSleep=0\nEject=0\nDirect=0\n"
                                                  : "[Pyrovane]\nSleep=0\nEject=0\n");
        const QStringList layout = box.layout("S");
        QCOMPARE(layout.filter(QRegularExpression("^session ")).size(), audio ? 1 : 2);
        const QByteArray source = box.exported("S");
        const QStringList sourceInfo = audio ? box.cdInfoOfExport("S") : QStringList();
        if (audio) {
            QVERIFY2(sourceInfo.contains("CD-TEXT for Track  1:"), qPrintable(sourceInfo.join('|')));
            QVERIFY(sourceInfo.contains("Media Catalog Number (MCN): 0724384960650"));
        }

        auto w = std::make_unique<Tfrm_Main>();
        QVERIFY(pyrovane::test::startWindow(*w));
        Answerer answers;
        QString jobFolder;
        QByteArray imageDuringPrompt;
        if (oneDrive) {
            answers.expectBox("Disc will be copied in two stages using drive:", QMessageBox::Ok);
            insertThenOk(answers, [&](const QString&) {
                jobFolder = w->jobFolder();
                imageDuringPrompt = pyrovane::test::fileBytes(jobFolder + "/pyrovane.bin");
                QVERIFY(box.show("S").startsWith("tray open"));
                QVERIFY(box.insert("S", {"CD-R"}));
            });
        }
        QVERIFY(copyAndWait(*w, answers));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        const QString log = logOf(*w);
        QVERIFY2(log.contains("Copy process completed successfully"), qPrintable(log));
        QVERIFY(w->RawCopy);
        if (road != "direct") {
            if (!oneDrive)
                jobFolder = w->jobFolder();
            QVERIFY(log.contains("Copying to image \"" + jobFolder + "/pyrovane.bin\""));
            QVERIFY(QFileInfo::exists(jobFolder + "/pyrovane.cue"));
            if (oneDrive)
                QVERIFY(!imageDuringPrompt.isEmpty());
        }

        const QString target = oneDrive ? "S" : "T";
        QCOMPARE(box.layout(target), layout);
        const QByteArray copy = box.exported(target);
        QVERIFY(!copy.isEmpty());
        QVERIFY(copy == source);
        if (audio) {
            QCOMPARE(box.cdInfoOfExport(target), sourceInfo);
        } else {
            const QString copyIso = qpath(box.dir / "copy.iso");
            pyrovane::test::writeFile(copyIso.toStdString(), copy.toStdString());
            const auto files = box.extracted(copyIso, box.sessionStart(target, 2));
            QCOMPARE(files.size(), size_t(3));
            QCOMPARE(files.at("second.txt"), QByteArray("the second session"));
            QVERIFY(files.at("first.txt") == pattern(100000, 'f'));
            QVERIFY(files.at("Sub/big.bin") == pattern(1 << 20, 'b'));
        }

        QVERIFY(w->close());
        w.reset();
        if (!jobFolder.isEmpty())
            QVERIFY(!QFileInfo::exists(jobFolder));
    }
};

QTEST_MAIN(TwinnelCdCopyTest)
#include "twinnel_cd_copy_test.moc"
