// The audio tool's burn road end to end, in process: the real main window
// and engine on virtual recorders in a temporary APPDATA, sources made by
// ffmpeg, every dialog answered through its buttons, the medium checked with
// pyrovane-vrec.

#include "audio/burn/audio_disc_checks.h"
#include "audio/burn/audio_road.h"
#include "compilation/frm_add.h"
#include "engine/burn_engine.h"
#include "shell/frm_erase.h"
#include "shell/frm_insert.h"
#include "tests/audio/audio_window_fixture.h"
#include "tests/support/modal_answerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

using namespace pyrovane::audio;
using pyrovane::test::Answerer;
using pyrovane::test::AudioWindowFixture;
using pyrovane::test::qpath;

namespace {

bool isInsertPrompt(QWidget* w)
{
    return qobject_cast<pyrovane::shell::Tfrm_Insert*>(w) != nullptr;
}

// The audio tracks `pyrovane-vrec show` lists.
int audioTracks(const QString& show)
{
    return int(show.count(QRegularExpression(QStringLiteral("^track \\d+ .* audio$"),
                                             QRegularExpression::MultilineOption)));
}

} // namespace

class AudioRoadTest : public QObject {
    Q_OBJECT

    // Starts the burn and waits for the job's end (which may come before
    // the command returns); the log, or why there is none.
    QString burnAndWait(Tfrm_Main& w, int timeoutMs = 60000)
    {
        QSignalSpy done(&w.road(), &AudioRoad::jobFinished);
        w.BurnCompilation1Click();
        if (done.isEmpty() && !done.wait(timeoutMs))
            return QStringLiteral("<the job did not finish> ") + w.mem_MainLog->toPlainText();
        return w.mem_MainLog->toPlainText();
    }

    // The window on recorder E holding `type`, with the given tracks added.
    Tfrm_Main& openWith(AudioWindowFixture& f, const QString& type, const QStringList& tracks)
    {
        f.recorder("E", type);
        Tfrm_Main& w = f.open({}, false);
        w.drop_ListDrop(tracks);
        return w;
    }

private slots:
    // Burn with an empty list opens the add dialog; closing it without
    // tracks is answered with a warning and nothing is read or written.
    void emptyListOpensTheAddDialog()
    {
        AudioWindowFixture f;
        Tfrm_Main& w = openWith(f, "CD-R", {});
        Answerer answers;
        answers.expect([](QWidget* m) { return qobject_cast<pyrovane::compilation::Tfrm_Add*>(m) != nullptr; },
                       [](QWidget* m) { static_cast<pyrovane::compilation::Tfrm_Add*>(m)->btn_Finish->click(); });
        answers.expectBox("Please add at least one file to the list.", QMessageBox::Ok);
        w.BurnCompilation1Click();
        QVERIFY(answers.allAnswered());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY(w.pnl_Project->isVisible());
        QVERIFY(f.show("E").contains("status blank"));
    }

    // More rows than a CD holds are refused before the disc is looked at.
    void hundredRowsAreRefusedBeforeTheDisc()
    {
        AudioWindowFixture f;
        const QString one = f.sine("short.wav", 0.1);
        QStringList hundred;
        for (int i = 0; i < 100; ++i)
            hundred << one;
        Tfrm_Main& w = openWith(f, "DVD+R", hundred);
        QCOMPARE(w.tracks->count(), 100);
        QCOMPARE(w.tracks->row(99)[TrackRow::Display].left(3), QString("100"));
        Answerer answers;
        answers.expectBox(tooManyTracksText(), QMessageBox::Ok);
        w.BurnCompilation1Click();
        QVERIFY(answers.allAnswered());
        // A disc check would have asked for a CD instead of the DVD.
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY(w.pnl_Project->isVisible());
    }

    // A DVD gets the prompt for an empty CD; a blank CD-R put in at the
    // prompt is checked again and written.
    void dvdThenACdR()
    {
        AudioWindowFixture f;
        Tfrm_Main& w = openWith(f, "DVD+R", {f.sine("a.wav", 1), f.sine("b.flac", 1)});
        Answerer answers;
        QString message, media;
        answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* prompt = static_cast<pyrovane::shell::Tfrm_Insert*>(m);
            message = prompt->lbl_Message->text();
            media = prompt->lbl_Media->text();
            // The prompt opens the tray first.
            QTRY_VERIFY_WITH_TIMEOUT(prompt->btn_Cancel->isEnabled(), 10000);
            f.vrec({"insert", f.recorderPath("E"), "CD-R"});
            prompt->btn_OK->click();
        });
        const QString log = burnAndWait(w);
        QVERIFY(answers.allAnswered());
        QCOMPARE(message, QString("Your compilation cannot be written on this kind of disc."));
        // Its lines are shown as lines, not as the carriage returns they are joined with.
        QCOMPARE(media, audioInsertMediaText().replace('\r', '\n'));
        QVERIFY(media.contains("continue.\n\nDisc required"));
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        QVERIFY2(log.contains("CD-R, CD-Text, "), qPrintable(log));
        const QString show = f.show("E");
        QCOMPARE(audioTracks(show), 2);
        QVERIFY2(show.contains("type CD-R"), qPrintable(show));
        QVERIFY(!w.road().busy());
        w.btn_Advance->click();
        QVERIFY(w.pnl_Project->isVisible());
        QVERIFY(w.mem_MainLog->toPlainText().isEmpty());
    }

    // A CD-RW with data: Cancel leaves it as it is; OK erases it quickly and
    // the tracks are written.
    void cdRwWithDataIsErasedFirst()
    {
        AudioWindowFixture f;
        pyrovane::test::writeFile(f.dir / "data/file.txt", "data on the disc\n");
        QProcess xorriso;
        xorriso.start("xorriso", {"-as", "mkisofs", "-quiet", "-o", qpath(f.dir / "data.iso"), qpath(f.dir / "data")});
        QVERIFY(xorriso.waitForFinished(60000) && xorriso.exitCode() == 0);
        QVERIFY(f.recorder("E", ""));
        QVERIFY(f.vrec({"insert", f.recorderPath("E"), "CD-RW", "--from", qpath(f.dir / "data.iso")}));
        Tfrm_Main& w = f.open({}, false);
        w.drop_ListDrop({f.sine("a.mp3", 1, {"-ac", "1", "-ar", "48000"})});
        const QString before = f.show("E");
        QVERIFY2(before.contains("data"), qPrintable(before));

        Answerer answers;
        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Cancel);
        w.BurnCompilation1Click();
        QVERIFY(answers.allAnswered());
        QCOMPARE(f.show("E"), before);
        QVERIFY(w.pnl_Project->isVisible());

        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Ok);
        const QString log = burnAndWait(w);
        QVERIFY(answers.allAnswered());
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        const QString after = f.show("E");
        QCOMPARE(audioTracks(after), 1);
        QVERIFY2(!after.contains(" data"), qPrintable(after));
    }

    // Two copies: after the first disc the tray opens, the prompt asks for
    // an empty disc, and the log gets disc 2 of 2 without a second head.
    // After the last disc this process's temporary folder is emptied, no
    // other one.
    void twoCopies()
    {
        AudioWindowFixture f;
        f.settings("Confirm=0\nEject=1\n");
        Tfrm_Main& w = openWith(f, "CD-R", {f.sine("a.wav", 1), f.sine("b.ogg", 1)});
        const std::filesystem::path own = w.tempFolder().path() / "left.tmp";
        const std::filesystem::path other = f.appData / "Pyrovane/Temp/other-process/theirs.tmp";
        const std::filesystem::path shared = f.appData / "Pyrovane/Temp/loose.tmp";
        for (const auto& file : {own, other, shared})
            pyrovane::test::writeFile(file, "x");
        w.int_Copies = 2;
        Answerer answers;
        QString message, firstDisc;
        answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* prompt = static_cast<pyrovane::shell::Tfrm_Insert*>(m);
            message = prompt->lbl_Message->text();
            QTRY_VERIFY_WITH_TIMEOUT(prompt->btn_Cancel->isEnabled(), 10000);
            firstDisc = f.show("E");
            f.vrec({"insert", f.recorderPath("E"), "CD-R"});
            prompt->btn_OK->click();
        });
        const QString log = burnAndWait(w);
        QVERIFY(answers.allAnswered());
        QCOMPARE(message, QString("There is no disc in the drive."));
        QCOMPARE(audioTracks(firstDisc), 2);
        QCOMPARE(int(log.count("Sonarel - Pyrovane Premium")), 1);
        QVERIFY2(log.contains("Disc #1 of 2") && log.contains("Disc #2 of 2"), qPrintable(log));
        QCOMPARE(int(log.count("Burn process completed successfully")), 2);
        QCOMPARE(audioTracks(f.show("E")), 2);
        QVERIFY(!std::filesystem::exists(own));
        QVERIFY(std::filesystem::exists(other));
        QVERIFY(std::filesystem::exists(shared));
    }

    // Cancel during the burn: No lets it go on; Yes logs the cancel in red,
    // aborts the engine and makes no further copy.
    void cancelDuringTheBurn()
    {
        AudioWindowFixture f;
        Tfrm_Main& w = openWith(f, "CD-R", {f.sine("long.wav", 30), f.sine("more.wav", 30)});
        w.int_Copies = 2;
        Answerer answers;
        answers.expectBox("Are you sure you want to cancel?", QMessageBox::No);
        answers.expectBox("Are you sure you want to cancel?", QMessageBox::Yes);
        // Cancel from inside progress events: the engine's thread waits for
        // the handler, so the burn is certainly still running.
        auto progress = w.sdk_Burner->OnProcess;
        int pressed = 0;
        w.sdk_Burner->OnProcess = [&, progress](pyrovane::engine::TBurnEngine* s, float p, float b, float c,
                                                double bw, double is) {
            progress(s, p, b, c, bw, is);
            if (pressed < 2 && w.bool_Burning && w.btn_Cancel->isEnabled()) {
                ++pressed;
                w.btn_Cancel->click();
            }
        };
        const QString log = burnAndWait(w);
        QCOMPARE(pressed, 2);
        QVERIFY(answers.allAnswered());
        QVERIFY2(log.contains("Cancelling"), qPrintable(log));
        QVERIFY2(log.contains("Burn process failed ("), qPrintable(log));
        QVERIFY(!log.contains("Disc #2 of 2"));
        QVERIFY(!w.bool_Burning);
        QVERIFY(!w.road().busy());
    }

    // A source removed before the burn: the track is named, the disc is not
    // written without it, and no further copy is made.
    void sourceRemovedBeforeTheBurn()
    {
        AudioWindowFixture f;
        const QString gone = f.sine("b.wav", 1);
        Tfrm_Main& w = openWith(f, "CD-R", {f.sine("a.wav", 1), gone, f.sine("c.wav", 1)});
        QCOMPARE(w.tracks->count(), 3);
        QVERIFY(QFile::remove(gone));
        w.int_Copies = 2;
        Answerer answers;
        const QString log = burnAndWait(w);
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY2(log.contains(QRegularExpression("\\] Unable to add track #2 \\(Error \\d+\\)")), qPrintable(log));
        QVERIFY2(log.contains("Prepare process failed"), qPrintable(log));
        QVERIFY(!log.contains("Burn process"));
        QVERIFY(!log.contains("Disc #2 of 2"));
        const QString show = f.show("E");
        QVERIFY2(show.contains("status blank") && audioTracks(show) == 0, qPrintable(show));
    }

    // CD-Text the engine cannot write stops the disc at Prepare with the
    // engine's reason; nothing is written without it.
    void cdTextTheEngineRefusesStopsTheDisc()
    {
        AudioWindowFixture f;
        Tfrm_Main& w = openWith(f, "CD-R", {f.sine("a.wav", 1), f.sine("b.wav", 1)});
        TrackRow second = w.tracks->row(1);
        second[TrackRow::Isrc] = QStringLiteral("not an isrc");
        w.tracks->setRow(1, second);
        Answerer answers;
        const QString log = burnAndWait(w);
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join('|')));
        QVERIFY2(log.contains(QRegularExpression("\\] Prepare process failed \\(\\d+ [Tt]rack 2")), qPrintable(log));
        QVERIFY(!log.contains("Burn process"));
        QVERIFY(f.show("E").contains("status blank"));

        // Without CD-Text the code is not given and the disc is written.
        w.btn_Advance->click();
        w.CDText = false;
        const QString plain = burnAndWait(w);
        QVERIFY2(plain.contains("Burn process completed successfully"), qPrintable(plain));
        QVERIFY2(!plain.contains("CD-Text"), qPrintable(plain));
        QVERIFY(!f.show("E").contains("cdtext"));
    }

    // While the progress panel shows, closing the window is refused and
    // runs Cancel.
    void closingDuringTheJobRunsCancel()
    {
        AudioWindowFixture f;
        Tfrm_Main& w = openWith(f, "CD-R", {f.sine("long.wav", 30)});
        Answerer answers;
        answers.expectBox("Are you sure you want to cancel?", QMessageBox::No);
        auto progress = w.sdk_Burner->OnProcess;
        bool tried = false;
        bool stillOpen = false;
        w.sdk_Burner->OnProcess = [&, progress](pyrovane::engine::TBurnEngine* s, float p, float b, float c,
                                                double bw, double is) {
            progress(s, p, b, c, bw, is);
            if (!tried && w.bool_Burning) {
                tried = true;
                w.close();
                stillOpen = w.isVisible();
            }
        };
        const QString log = burnAndWait(w);
        QVERIFY(tried && stillOpen);
        QVERIFY(answers.allAnswered());
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
    }
};

QTEST_MAIN(AudioRoadTest)
#include "audio_road_test.moc"
