// The details tool's real window in this process over a table of media in
// virtual recorders: each summary is parsed and compared with what
// `pyrovane-vrec show` says of the medium and with the recorder as it was
// created.

#include "engine/burn_engine.h"
#include "shell/progress_wheel.h"
#include "tests/support/modal_answerer.h"
#include "tests/utilities/utility_sandbox.h"
#include "utilities/surveon/surveon_main.h"

#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <map>

using pyrovane::surveon::Tfrm_Main;
using pyrovane::test::qpath;
using pyrovane::test::runCommand;
using pyrovane::test::writeFile;
namespace fsys = std::filesystem;

namespace {

struct ShownMedium {
    QString type, status;
    qint64 capacity = 0, used = 0, free = 0;
    struct Session {
        int number;
        qint64 start, sectors;
    };
    struct Track {
        int number;
        qint64 start, sectors;
        QString format;
        QStringList fileSystems;
    };
    QList<Session> sessions;
    QList<Track> tracks;
    std::map<int, std::map<QString, QString>> cdText; // track (0 the disc) -> field -> text
};

ShownMedium parseShow(const QString& text)
{
    ShownMedium m;
    for (const QString& line : text.split('\n')) {
        const QStringList w = line.split(' ', Qt::SkipEmptyParts);
        if (w.size() < 2)
            continue;
        if (w[0] == "type")
            m.type = line.mid(5);
        else if (w[0] == "status")
            m.status = w[1];
        else if (w[0] == "capacity")
            m.capacity = w[1].toLongLong();
        else if (w[0] == "used")
            m.used = w[1].toLongLong();
        else if (w[0] == "free")
            m.free = w[1].toLongLong();
        else if (w[0] == "session" && w.size() >= 6)
            m.sessions.append({w[1].toInt(), w[3].toLongLong(), w[5].toLongLong()});
        else if (w[0] == "track" && w.size() >= 9)
            m.tracks.append({w[1].toInt(), w[5].toLongLong(), w[7].toLongLong(), w[8], w.mid(9)});
        else if (w[0] == "cdtext" && w.size() >= 4)
            m.cdText[w[1].toInt()][w[2]] = line.section(' ', 3);
    }
    return m;
}

// The bytes of a size text "#,0 MB (#,0 bytes)".
qint64 bytesOf(const QString& sizeText)
{
    return sizeText.section('(', 1).section(' ', 0, 0).remove(',').toLongLong();
}

QString valueOf(const QStringList& summary, const QString& caption)
{
    for (const QString& line : summary)
        if (line.startsWith(caption + ": "))
            return line.mid(caption.size() + 2);
    return QStringLiteral("<missing>");
}

QString mb(qint64 bytes) { return QString::number(qRound64(double(bytes) / 1048576.0)); }

// The disc part of the summary a medium shown by pyrovane-vrec must give.
// A session of audio tracks counts 2352 bytes for each of its sectors, the
// pregaps of its tracks included; an audio track has its CD-Text title line
// as a child.
QStringList expectedDiscLines(const ShownMedium& m, const QString& name)
{
    QStringList lines{name};
    qint64 sessionBytes = 0;
    for (const auto& s : m.sessions) {
        QList<ShownMedium::Track> tracks;
        bool audio = true;
        for (const auto& t : m.tracks)
            if (t.start >= s.start && t.start < s.start + s.sectors) {
                tracks << t;
                audio = audio && t.format == "audio";
            }
        const qint64 bytes = s.sectors * (audio && !tracks.isEmpty() ? 2352 : 2048);
        sessionBytes += bytes;
        lines << QString(" -Session %1: %2 MB, LBA: %3").arg(s.number).arg(mb(bytes)).arg(s.start);
        for (const auto& t : tracks) {
            if (t.format == "audio") {
                lines << QString(" --Track %1: %2 MB, LBA: %3").arg(t.number).arg(mb(t.sectors * 2352)).arg(t.start);
                const auto text = m.cdText.find(t.number);
                if (text != m.cdText.end()) {
                    const QString performer = text->second.count("performer") ? text->second.at("performer") : "";
                    const QString title = text->second.count("title") ? text->second.at("title") : "";
                    lines << " ---" + (performer.isEmpty() ? title : performer + " - " + title);
                }
                continue;
            }
            lines << QString(" --Track %1: %2 MB, LBA: %3, %4")
                         .arg(t.number)
                         .arg(mb(t.sectors * 2048))
                         .arg(t.start)
                         .arg(t.format == "mode2" ? "MODE2" : "MODE1");
            if (t.fileSystems.contains("Bootable"))
                lines << " ---Bootable";
            if (t.fileSystems.contains("UDF"))
                lines << " ---UDF";
            if (t.fileSystems.contains("ISO9660"))
                lines << (t.fileSystems.contains("Joliet") ? " ---ISO9660 + Joliet" : " ---ISO9660");
        }
    }
    const bool overwritable = m.type == "DVD+RW" || m.type == "BD-RE";
    const bool blank = overwritable ? m.tracks.isEmpty() || m.tracks[0].fileSystems.isEmpty() : m.status == "blank";
    const QString status = blank ? "Empty disc" : m.status == "closed" ? "Complete disc" : "Incomplete disc";
    auto size = [](qint64 bytes) {
        QLocale l;
        l.setNumberOptions(QLocale::DefaultNumberOptions);
        return l.toString(qRound64(double(bytes) / 1048576.0)) + " MB (" + l.toString(bytes) + " bytes)";
    };
    lines << "Disc status: " + status << "Disc space: " + size(m.capacity)
          << "Used space: " + size(sessionBytes > 0 ? sessionBytes : m.used)
          << "Free space: " + size(m.status == "closed" ? 0 : m.free);
    return lines;
}

} // namespace

class SurveonWindowTest : public QObject {
    Q_OBJECT

    QString isoOf(pyrovane::test::UtilitySandbox& box, const QStringList& extra,
                  const QString& program = "xorriso")
    {
        const fsys::path src = box.dir / "src";
        writeFile(src / "docs/readme.txt", "details\n");
        writeFile(src / "data.bin", std::string(3 << 20, 'd'));
        const QString image = qpath(box.dir / ("disc" + QString::number(images_++) + ".iso").toStdString());
        const QStringList head = program == "xorriso" ? QStringList{"-as", "mkisofs", "-quiet"} : QStringList{"-quiet"};
        const auto made = runCommand(program, head + extra + QStringList{"-o", image, qpath(src)});
        return made.exitCode == 0 ? image : QString();
    }
    int images_ = 0;

    // Appends a session to the disc in `recorder`: an image of its own tree
    // made by xorriso to follow the disc's last session, at the address
    // pyrovane-vrec names.
    bool appendSession(pyrovane::test::UtilitySandbox& box, const QString& recorder)
    {
        const fsys::path tree = box.dir / ("more-" + recorder.toStdString());
        writeFile(tree / "second.txt", std::string(5000, 's'));
        QString next;
        if (!box.vrec({"next", box.recorder(recorder)}, &next))
            return false;
        const QString old = qpath(box.dir / "old.iso"), image = qpath(box.dir / "more.iso");
        const ShownMedium shown = parseShow(box.show(recorder));
        if (shown.sessions.isEmpty() || !box.vrec({"export", box.recorder(recorder), old}))
            return false;
        const auto made = runCommand("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-C",
                                                 QString::number(shown.sessions.back().start) + "," + next.trimmed(),
                                                 "-M", old, "-o", image, qpath(tree)});
        return made.exitCode == 0 && box.vrec({"append", box.recorder(recorder), image});
    }

private slots:
    // Every medium of the table, one recorder each, shown by changing the
    // drive: the disc part of the summary as pyrovane-vrec describes the
    // medium, the speed list and the summary's speed line, and the drive
    // part as the recorder was created.
    void summaryOfEachMedium()
    {
        pyrovane::test::UtilitySandbox box;
        const QString plain = isoOf(box, {"-J", "-R"});
        const QString udf = isoOf(box, {"-J", "-udf"}, "genisoimage");
        QVERIFY(!plain.isEmpty() && !udf.isEmpty());
        const QString audioCd = QStringLiteral("J");
        struct Medium {
            QString recorder;
            QStringList insert; // empty: filled below
            QString root, type; // the root line, the Disc type row
        };
        const QList<Medium> media{
            {"A", {"CD-R"}, "CD-R", "CD-R"},
            {"B", {"DVD+R", "--from", plain}, "DVD+R", "DVD+R"},
            {"C", {"DVD-ROM", "--from", plain}, "DVD-ROM", "DVD-ROM"},
            {"D", {"BD-R", "--size", "50050629632"}, "BD-R DL", "BD-R DL"},
            {"F", {"BD-RE", "--size", "100103356416", "--from", udf}, "BD-RE DL XL", "BD-RE DL XL"},
            {"G", {"DVD+RW", "--from", plain}, "DVD+RW", "DVD+RW"},
            {"H", {"DVD+RW"}, "DVD+RW", "DVD+RW"},
            {"I", {"CD-R", "--from", plain}, "CD-R", "CD-R"},
            {audioCd, {}, "Sonarel", "CD-ROM"},
        };
        QString sheet;
        for (const Medium& m : media) {
            QVERIFY(box.create(m.recorder, {"--vendor", "ACME" + m.recorder, "--product", "Burner 9"}));
            if (m.recorder == audioCd)
                QVERIFY(!(sheet = box.insertAudioCd(m.recorder)).isEmpty());
            else
                QVERIFY(box.insert(m.recorder, m.insert));
        }
        // I: a second session of its own tree that takes over the first.
        QVERIFY(appendSession(box, "I"));
        QCOMPARE(parseShow(box.show("I")).sessions.size(), 2);

        // The audio CD's CD-Text as pyrovane-vrec shows it is what cueprint
        // reads from the sheet.
        const auto cue = runCommand("cueprint", {"-i", "cue", "-d", "0|%T|%P\n", "-t", "%n|%t|%p\n", sheet});
        QCOMPARE(cue.exitCode, 0);
        const ShownMedium audio = parseShow(box.show(audioCd));
        int texts = 0;
        for (const QString& line : cue.out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split('|');
            QCOMPARE(f.size(), 3);
            QCOMPARE(audio.cdText.at(f[0].toInt()).at("title"), f[1]);
            QCOMPARE(audio.cdText.at(f[0].toInt()).at("performer"), f[2]);
            ++texts;
        }
        QCOMPARE(texts, 3);
        QCOMPARE(int(audio.cdText.size()), texts);

        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        QCOMPARE(w.cb_Drive->count(), media.size());
        QCOMPARE(w.cb_Drive->currentIndex(), 0);
        for (int i = 0; i < media.size(); ++i) {
            const Medium& m = media[i];
            if (i > 0) {
                w.cb_Drive->setCurrentIndex(i);
                w.cb_DriveChange();
            }
            const ShownMedium shown = parseShow(box.show(m.recorder));
            const QStringList summary = w.mem_Summary->toPlainText().split('\n');
            const QStringList want = expectedDiscLines(shown, m.root);
            QCOMPARE(summary.mid(0, want.size()), want);
            QCOMPARE(summary.value(want.size()),
                     "Current write speed: " + w.cb_WriteSpeed->itemText(0));
            QCOMPARE(summary.value(want.size() + 1), QString());
            // The rows of the disc tab say the same.
            QCOMPARE(w.lw_Info->topLevelItem(0)->text(1), m.type);
            QCOMPARE(bytesOf(w.lw_Info->topLevelItem(2)->text(1)), shown.capacity);
            QCOMPARE(w.lw_Info->topLevelItem(5)->text(1), QString::number(shown.sessions.size()));
            // The drive: vendor and product as created; Write for the media
            // it records, never for the read-only ones.
            QCOMPARE(valueOf(summary, "Vendor"), "ACME" + m.recorder);
            QCOMPARE(valueOf(summary, "Product"), QString("Burner 9"));
            for (const char* written : {"CD-R", "CD-RW", "DVD-R", "DVD-RW", "DVD+R", "DVD+RW", "DVD-R DL",
                                        "DVD+R DL", "DVD+RW DL", "BD-R", "BD-RE", "BD-R XL", "BD-RE XL", "DVD-RAM"})
                QCOMPARE(valueOf(summary, written), QString("Read | Write"));
            QCOMPARE(valueOf(summary, "DVD-RW DL"), QString("- | -"));
            QCOMPARE(valueOf(summary, "DVD-ROM"), QString("Read | -"));
            QCOMPARE(valueOf(summary, "BD-ROM"), QString("Read | -"));
            QCOMPARE(valueOf(summary, "Test write"), QString("Supported"));
            QCOMPARE(valueOf(summary, "Buffer protection"), QString("Supported"));
            QCOMPARE(summary.size(), want.size() + 2 + 11 + 17);
            if (m.recorder == audioCd) {
                // The tree: the audio disc, its session, each track with its
                // title line as cueprint read it from the sheet.
                const QTreeWidgetItem* root = w.tv_Disc->topLevelItem(0);
                QCOMPARE(root->text(0), QString("Sonarel"));
                QCOMPARE(root->childCount(), 1);
                const QTreeWidgetItem* session = root->child(0);
                QCOMPARE(session->childCount(), 2);
                for (int t = 1; t <= 2; ++t) {
                    QCOMPARE(session->child(t - 1)->childCount(), 1);
                    QCOMPARE(session->child(t - 1)->child(0)->text(0),
                             shown.cdText.at(t).at("performer") + " - " + shown.cdText.at(t).at("title"));
                }
            }
            if (m.recorder == "H") {
                // A blank DVD+RW: the speeds of a DVD from 16x, nothing used.
                QCOMPARE(w.cb_WriteSpeed->itemText(0), QString("16x"));
                QCOMPARE(w.prg_Data->Position(), 0);
            }
        }

        // Copy puts the whole summary, the drive part too, on the clipboard.
        QApplication::clipboard()->clear();
        w.btn_Copy->click();
        QCOMPARE(QApplication::clipboard()->text(), w.mem_Summary->toPlainText());
        QVERIFY(QApplication::clipboard()->text().contains("BD-ROM: Read | -"));
    }

    // The used share and the tree of a closed disc: the wheel counts the
    // session, a complete disc shows no free space.
    void wheelAndTreeOfAClosedDisc()
    {
        pyrovane::test::UtilitySandbox box;
        const QString plain = isoOf(box, {"-J", "-R"});
        QVERIFY(box.create("E") && box.insert("E", {"DVD-ROM", "--from", plain}));
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        // A read-only medium is exactly its image: it is full.
        QCOMPARE(w.prg_Data->Position(), 100);
        QCOMPARE(w.prg_Data->toolTip(), QString("100%"));
        QCOMPARE(w.tv_Disc->topLevelItemCount(), 1);
        const QTreeWidgetItem* root = w.tv_Disc->topLevelItem(0);
        QCOMPARE(root->text(0), QString("DVD-ROM"));
        QCOMPARE(root->childCount(), 1);
        QVERIFY(root->child(0)->text(0).startsWith("Session 1: "));
        QCOMPARE(root->child(0)->childCount(), 1);
        const QTreeWidgetItem* track = root->child(0)->child(0);
        QVERIFY(track->text(0).startsWith("Track 1: "));
        QCOMPARE(track->childCount(), 1);
        QCOMPARE(track->child(0)->text(0), QString("ISO9660 + Joliet"));
        QVERIFY(w.tv_Disc->isExpanded(w.tv_Disc->model()->index(0, 0)));
        QVERIFY(w.lw_Info->topLevelItem(4)->text(1).startsWith("0 MB (0 bytes)"));
    }

    // No disc: the one row, the fixed speeds, the drive tab as usual; and
    // nothing of the settings file changes when the window closes.
    void noDiscAndNoSettingsWritten()
    {
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E", {"--vendor", "ACME", "--product", "Empty"}));
        const std::string settings = "[Pyrovane]\nTheme=Missing\nLowSpeed=1\nDevice=3\n[DataCD]\nHeight=10\n";
        box.writeSettings(settings);
        {
            Tfrm_Main w;
            QVERIFY(pyrovane::test::startWindow(w));
            QCOMPARE(w.lw_Info->topLevelItemCount(), 1);
            QCOMPARE(w.lw_Info->topLevelItem(0)->text(0), QString("No disc"));
            QCOMPARE(w.lw_Info->topLevelItem(0)->text(1), QString());
            QCOMPARE(w.tv_Disc->topLevelItemCount(), 0);
            QStringList speeds;
            for (int i = 0; i < w.cb_WriteSpeed->count(); ++i)
                speeds << w.cb_WriteSpeed->itemText(i);
            QCOMPARE(speeds, QStringList({"52x", "32x", "24x", "16x", "8x", "4x"}));
            QCOMPARE(w.cb_WriteSpeed->currentIndex(), 0);
            QCOMPARE(w.WriteSpeedUnit, 150u);
            const QStringList summary = w.mem_Summary->toPlainText().split('\n');
            QCOMPARE(summary.value(0), QString("No disc"));
            QCOMPARE(summary.value(1), QString());
            QCOMPARE(summary.value(2), QString("Vendor: ACME"));
            QCOMPARE(summary.size(), 2 + 11 + 17);
            QCOMPARE(w.prg_Data->toolTip(), QString("0%"));
            // Choosing a speed hands nothing to the engine here.
            const int before = w.sdk_Burner->GetBurnSpeed();
            emit w.cb_WriteSpeed->activated(5);
            QCOMPARE(w.sdk_Burner->GetBurnSpeed(), before);
            QVERIFY(w.close());
        }
        QCOMPARE(box.settings(), settings);
    }

    // A settings file the tool cannot read is said once, in a box (the
    // window shows no log), and never replaced.
    void unreadableSettingsAreSaidAndKept() { pyrovane::test::startOverUnreadableSettings<Tfrm_Main>(); }
};

QTEST_MAIN(SurveonWindowTest)
#include "surveon_window_test.moc"
