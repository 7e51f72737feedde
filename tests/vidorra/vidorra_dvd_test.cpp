// DVD-Video discs from the media tool's real window: the mode dialog, the
// conversion of lavfi clips made by the test to DVD MPEG-2, the authoring
// with dvdauthor and the burn to a virtual DVD+R. The exported disc is
// judged by ffprobe, lsdvd, dvdunauthor, udfinfo, xorriso and genisoimage.

#include "media/forms/frm_video.h"
#include "media/video/dvd_encoder_options.h"
#include "tests/media_video/video_test_support.h"
#include "tests/support/iso_extents.h"
#include "tests/vidorra/vidorra_fixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>

#include <set>

using namespace pyrovane;
using namespace pyrovane::test;
using pyrovane::vidorra::Tfrm_Main;
using pyrovane::vidorra::Tfrm_Video;

namespace {

QString clipPath(Clip which)
{
    return qpath(clip(which));
}

// File name -> first sector counted from VIDEO_TS.IFO, each file in one extent.
std::map<std::string, int64_t> offsetsFromIfo(const QString& image, QString* problem)
{
    std::string output;
    const auto extents = reportLba(image.toStdString(), "/VIDEO_TS", &output);
    std::map<std::string, int64_t> out;
    const auto ifo = extents.find("/VIDEO_TS/VIDEO_TS.IFO");
    if (ifo == extents.end()) {
        *problem = QString::fromStdString(output);
        return out;
    }
    for (const auto& [path, list] : extents) {
        if (list.size() != 1)
            *problem += QString::fromStdString(path) + " has several extents; ";
        out[path] = int64_t{list.front().lba} - int64_t{ifo->second.front().lba};
    }
    return out;
}

// genisoimage -dvd-video of a folder holding VIDEO_TS.
QString genisoimageOf(const QString& folder, const QString& image)
{
    const Command g = run("genisoimage", {"-quiet", "-dvd-video", "-o", image, folder});
    return g.exitCode == 0 ? image : QString();
}

struct Title {
    double seconds = 0;
    int chapters = 0;
};

// lsdvd's titles and the format line of the first title set.
std::vector<Title> lsdvdTitles(const QString& image, QString* format, QString* all)
{
    const Command c = run("lsdvd", {"-v", image});
    *all = c.out;
    std::vector<Title> titles;
    static const QRegularExpression title(R"(Title: \d+, Length: (\d\d):(\d\d):(\d\d)\.(\d+) Chapters: (\d+))");
    for (auto it = title.globalMatch(c.out); it.hasNext();) {
        const auto m = it.next();
        titles.push_back({m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt()
                              + ("0." + m.captured(4)).toDouble(),
                          m.captured(5).toInt()});
    }
    static const QRegularExpression fmt(R"(Format: (\w+), Aspect ratio: ([\d/]+))");
    const auto m = fmt.match(c.out);
    *format = m.hasMatch() ? m.captured(1) + " " + m.captured(2) : QString();
    return titles;
}

// The keys of a stream that the authoring must leave as the conversion made them.
std::map<std::string, std::string> streamKeys(const std::map<std::string, std::string>& stream)
{
    std::map<std::string, std::string> kept;
    for (const char* key : {"codec_type", "codec_name", "width", "height", "display_aspect_ratio", "r_frame_rate",
                            "pix_fmt", "sample_rate", "channels", "channel_layout"})
        if (auto it = stream.find(key); it != stream.end())
            kept[key] = it->second;
    return kept;
}


} // namespace

class VidorraDvdTest : public QObject {
    Q_OBJECT

    // A DVD-Video window in convert mode (DVD mode `pal`) on a blank DVD+R.
    struct Rig {
        explicit Rig(const std::string& appData = "appdata") : box(appData) {}
        Sandbox box;
        Answerer answers;
        Tfrm_Main w;
        bool start(int pal, const QString& radio = "chk_Convert", const QString& folder = {})
        {
            if (!box.addRecorder("DVD+R"))
                return false;
            expectDvdMode(answers, radio, pal, folder);
            return startWindow(w, {}) && answers.allAnswered();
        }
        QString work() { return w.dvdWorkFolder(); }
    };

    // Authors two PAL clips made by ffmpeg's own DVD target into
    // `dest`/VIDEO_TS with dvdauthor, as another program would.
    static bool authorElsewhere(const fsys::path& dest)
    {
        std::vector<std::string> clips;
        for (int i = 0; i < 2; ++i) {
            const fsys::path clip = dest.parent_path() / ("c" + std::to_string(i) + ".mpg");
            if (!ffmpeg({"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=1", "-f", "lavfi", "-i",
                         "sine=frequency=" + std::to_string(440 + 220 * i) + ":duration=1", "-target", "pal-dvd",
                         "-aspect", "16:9", clip.string()}))
                return false;
            clips.push_back(clip.string());
        }
        // The table of contents of a disc without menus needs the TV system.
        qputenv("VIDEO_FORMAT", "PAL");
        const fsys::path xml = dest.parent_path() / "other.xml";
        writeFile(xml, "<dvdauthor dest=\"" + dest.string() + "\"><titleset><titles><pgc><vob file=\"" + clips[0]
                           + "\"/></pgc><pgc><vob file=\"" + clips[1] + "\"/></pgc></titles></titleset></dvdauthor>");
        const Command a = run("dvdauthor", {"-x", qpath(xml)});
        const Command t = run("dvdauthor", {"-o", qpath(dest), "-T"});
        qunsetenv("VIDEO_FORMAT");
        if (a.exitCode != 0 || t.exitCode != 0)
            qWarning().noquote() << a.out << t.out;
        return a.exitCode == 0 && t.exitCode == 0;
    }

private slots:
    void initTestCase()
    {
        // The clips are made once, before any window runs.
        for (Clip c : {Clip::Mp4, Clip::Avi, Clip::Long, Clip::TextFile})
            QVERIFY(fsys::exists(clip(c)));
    }

    void convertedDiscsPlay_data()
    {
        QTest::addColumn<int>("pal");
        QTest::addColumn<QString>("format");
        QTest::newRow("PAL 16:9") << 0 << "PAL 16/9";
        QTest::newRow("NTSC 4:3") << 3 << "NTSC 4/3";
    }

    void convertedDiscsPlay()
    {
        QFETCH(int, pal);
        QFETCH(QString, format);
        Rig r;
        QVERIFY(r.start(pal));
        QVERIFY(r.w.bool_ConvertDVD);
        QCOMPARE(int(r.w.sdk_Burner->ProjectType()), int(engine::ptVideoDVD));
        writeFile(r.box.dir / "notes.txt", "not a video\n");
        addPaths(r.w, {clipPath(Clip::Mp4), clipPath(Clip::Avi), qpath(r.box.dir / "notes.txt")});
        const QString log = burnAndWait(r.w, 240000);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        QVERIFY(log.contains("Converting... clip one.mp4 ("));
        QVERIFY(log.contains("dvd1.mpg... OK ("));
        QVERIFY(log.contains("dvd2.mpg... OK ("));
        QVERIFY(log.contains("Preparing DVD table of contents"));
        // The converted files are gone; the authored folder stays for the copies.
        QVERIFY(QDir(r.work()).entryList({"*.mpg"}, QDir::Files).isEmpty());
        QVERIFY(QFileInfo(r.work() + "/VIDEO_TS/VIDEO_TS.IFO").isFile());

        const QString image = r.box.exportImage();
        // Only the authored folder is on the disc, in DVD-Video's file systems.
        const Command files = run("xorriso", {"-abort_on", "FATAL", "-indev", "stdio:" + image, "-find", "/",
                                              "-type", "f"});
        QStringList listed;
        for (const QString& line : files.out.split('\n'))
            if (line.startsWith("'/"))
                listed << line.mid(1, line.size() - 2);
        QVERIFY2(!listed.isEmpty(), qPrintable(files.out));
        for (const QString& f : listed)
            QVERIFY2(f.startsWith("/VIDEO_TS/"), qPrintable(f));
        QVERIFY2(log.contains(QString("%1 files (").arg(listed.size())), qPrintable(log));
        const Command udf = run("udfinfo", {image});
        QVERIFY2(udf.out.contains("\nudfrev=1.02\n"), qPrintable(udf.out));

        // The title VOB carries what `ffmpeg -i SOURCE <string> OUT` makes.
        const QString out = qpath(r.box.dir / "vts");
        const auto extracted = extract(image, out, "udf");
        const QString vob = out + "/VIDEO_TS/VTS_01_1.VOB";
        QVERIFY2(QFileInfo(vob).isFile(), qPrintable(QStringList(extracted.size() ? "" : "nothing").join("")));
        const auto streams = probeStreams(vob.toStdString());
        const fsys::path reference = r.box.dir / "reference.mpg";
        std::vector<std::string> args = {"-i", clip(Clip::Mp4).string()};
        for (const QString& word : vidorra::dvdEncoderOptions(pal).split(' '))
            args.push_back(word.toStdString());
        args.push_back(reference.string());
        QVERIFY(ffmpeg(args));
        const auto want = probeStreams(reference);
        std::set<std::string> codecs;
        int compared = 0;
        for (const auto& s : streams) {
            codecs.insert(s.count("codec_name") ? s.at("codec_name") : "?");
            for (const auto& w : want)
                if (w.at("codec_name") == s.at("codec_name") && w.at("codec_name") != "dvd_nav_packet") {
                    QCOMPARE(streamKeys(s), streamKeys(w));
                    ++compared;
                }
        }
        QCOMPARE(compared, 2);
        QVERIFY(codecs.count("dvd_nav_packet"));
        const bool ntsc = pal == 3;
        for (const auto& s : streams) {
            if (s.at("codec_name") == "mpeg2video") {
                QCOMPARE(QString::fromStdString(s.at("width") + "x" + s.at("height")),
                         QString(ntsc ? "720x480" : "720x576"));
                QCOMPARE(QString::fromStdString(s.at("r_frame_rate")), QString(ntsc ? "30000/1001" : "25/1"));
                QCOMPARE(QString::fromStdString(s.at("display_aspect_ratio")), QString(ntsc ? "4:3" : "16:9"));
            } else if (s.at("codec_name") == "ac3") {
                QCOMPARE(QString::fromStdString(s.at("sample_rate")), QString("48000"));
                QCOMPARE(QString::fromStdString(s.at("channels")), QString("2"));
            }
        }

        // lsdvd: two titles of one chapter, as long as their sources.
        QString shownFormat, all;
        const std::vector<Title> titles = lsdvdTitles(image, &shownFormat, &all);
        QCOMPARE(titles.size(), size_t(2));
        QVERIFY2(std::abs(titles[0].seconds - 3.0) <= 1.0, qPrintable(all));
        QVERIFY2(std::abs(titles[1].seconds - 2.0) <= 1.0, qPrintable(all));
        QCOMPARE(titles[0].chapters, 1);
        QCOMPARE(titles[1].chapters, 1);
        QCOMPARE(shownFormat, format);

        // dvdauthor's own reader takes both titles apart again.
        const fsys::path back = r.box.dir / "unauthored";
        fsys::create_directories(back);
        QProcess un;
        un.setWorkingDirectory(qpath(back));
        un.setProcessChannelMode(QProcess::MergedChannels);
        un.start("dvdunauthor", {out});
        QVERIFY(un.waitForFinished(60000));
        const QString xml = QString::fromStdString(readFile(back / "dvdauthor.xml"));
        QVERIFY2(un.exitCode() == 0, qPrintable(QString::fromUtf8(un.readAll())));
        const QString titlesPart = xml.section("<titles>", 1).section("</titles>", 0, 0);
        QCOMPARE(countOf(titlesPart, "<pgc"), 2);

        // Each file lies where the IFOs put it, as genisoimage lays the folder out.
        QString problem;
        const auto ours = offsetsFromIfo(image, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QString theirs = genisoimageOf(out, qpath(r.box.dir / "theirs.iso"));
        QVERIFY(!theirs.isEmpty());
        QCOMPARE(ours, offsetsFromIfo(theirs, &problem));
        r.w.close();
        // Closing removes the work folder with the process's temporary folder.
        QVERIFY(!QFileInfo::exists(r.work()));
    }

    // A source that is gone or that FFmpeg refuses gets a red line naming
    // it, and the disc is not burnt without its title; the queue goes on.
    void unconvertibleSourcesFailTheBurn_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("second of three deleted") << true;
        QTest::newRow("a text file with a video's name") << false;
    }

    void unconvertibleSourcesFailTheBurn()
    {
        QFETCH(bool, deleted);
        Rig r;
        QVERIFY(r.start(0));
        const fsys::path gone = r.box.dir / "gone clip.avi";
        fsys::copy_file(clip(Clip::Avi), gone);
        const QString middle = deleted ? qpath(gone) : clipPath(Clip::TextFile);
        addPaths(r.w, {clipPath(Clip::Avi), middle, clipPath(Clip::Mp4)});
        if (deleted)
            fsys::remove(gone);
        QStringList captions;
        std::unique_ptr<QObject> context;
        ShowWatcher watch([&](QObject* o) {
            if (auto* video = qobject_cast<Tfrm_Video*>(o)) {
                context = std::make_unique<QObject>();
                captions << video->windowTitle();
                QObject::connect(video, &QWidget::windowTitleChanged, context.get(),
                                 [&](const QString& t) { captions << t; });
            }
        });
        const QString log = burnAndWait(r.w, 240000);
        QVERIFY2(log.contains("Loading file... " + QDir::toNativeSeparators(middle) + " - "), qPrintable(log));
        QVERIFY2(log.contains("] Prepare process failed"), qPrintable(log));
        QVERIFY(!log.contains("Burn process"));
        QVERIFY(r.box.show().contains("status blank"));
        // The titles are those of the first and third sources.
        const QString xml = QString::fromUtf8(QFile(r.work() + "/dvd.xml").exists()
                                                  ? QByteArray::fromStdString(readFile((r.work() + "/dvd.xml").toStdString()))
                                                  : QByteArray());
        QCOMPARE(countOf(xml, "<pgc>"), 2);
        QVERIFY2(xml.contains("dvd1.mpg") && xml.contains("dvd3.mpg") && !xml.contains("dvd2.mpg"), qPrintable(xml));
        if (deleted) {
            QStringList distinct;
            for (const QString& c : captions)
                if (c.startsWith("Converting") && (distinct.isEmpty() || distinct.last() != c))
                    distinct << c;
            QCOMPARE(distinct, QStringList({"Converting... [1/3]", "Converting... [3/3]"}));
        }
        // No partial output of the refused source.
        QVERIFY(QDir(r.work()).entryList({"*dvd2*"}, QDir::Files | QDir::Hidden).isEmpty());
        r.w.close();
    }

    void cancelInTheSecondFile()
    {
        Rig r;
        QVERIFY(r.start(0));
        addPaths(r.w, {clipPath(Clip::Avi), clipPath(Clip::Long)});
        bool pressed = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* video = qobject_cast<Tfrm_Video*>(QApplication::activeModalWidget());
            if (!pressed && video && video->sourceIndex() == 1 && video->FFEncoder->isRunning()) {
                pressed = true;
                // Escape is Cancel, as the button is.
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(video, &esc);
            }
        });
        poll.start();
        const QString log = burnAndWait(r.w, 240000);
        poll.stop();
        QVERIFY2(pressed, qPrintable(log));
        QCOMPARE(countOf(log, "Operation cancelled by user"), 1);
        QVERIFY(!log.contains("Preparing DVD table of contents"));
        QVERIFY2(log.contains("] Prepare process failed"), qPrintable(log));
        QVERIFY(r.box.show().contains("status blank"));
        // The encoder was stopped and waited for: nothing of the second file,
        // and no authoring.
        QVERIFY(QDir(r.work()).entryList({"*dvd2*"}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(!QFileInfo::exists(r.work() + "/dvd.xml"));
        QVERIFY(!QFileInfo::exists(r.work() + "/VIDEO_TS"));
        r.w.close();
    }

    void twoCopiesConvertOnce()
    {
        Rig r;
        r.box.settings("Eject=1\nSleep=0\nConfirm=0\n");
        QVERIFY(r.start(1));
        addPaths(r.w, {clipPath(Clip::Avi)});
        QString first;
        r.answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* prompt = static_cast<shell::Tfrm_Insert*>(m);
            QTRY_VERIFY_WITH_TIMEOUT(prompt->btn_Cancel->isEnabled(), 10000);
            first = r.box.exportImage("E", "first.img");
            QVERIFY(r.box.vrec({"insert", r.box.recorder(), "DVD+R"}));
            prompt->btn_OK->click();
        });
        r.w.int_Copies = 2;
        const QString log = burnAndWait(r.w, 240000);
        QVERIFY2(r.answers.allAnswered(), qPrintable(log));
        QCOMPARE(countOf(log, "Converting... "), 1);
        QCOMPARE(countOf(log, "Burn process completed successfully"), 2);
        const auto one = extract(first, qpath(r.box.dir / "one"), "udf");
        const auto two = extract(r.box.exportImage(), qpath(r.box.dir / "two"), "udf");
        QVERIFY(one.count("VIDEO_TS/VTS_01_1.VOB"));
        QVERIFY(one == two);
        r.w.close();
    }

    // Every convert job authors its own VIDEO_TS: a later job without a
    // video fails instead of burning what the earlier one left. The work
    // folder lies below an APPDATA whose path holds blanks, "&" and "'".
    void laterJobBurnsNothingOfAnEarlierOne()
    {
        Rig r("app data & Tom's");
        QVERIFY(r.start(0));
        QVERIFY(r.work().contains("app data & Tom's"));
        writeFile(r.box.dir / "notes.txt", "text\n");
        addPaths(r.w, {clipPath(Clip::Avi)});
        QString log = burnAndWait(r.w, 240000);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        const QString xml = QString::fromStdString(readFile((r.work() + "/dvd.xml").toStdString()));
        QVERIFY2(xml.contains("app data &amp; Tom&apos;s"), qPrintable(xml));
        r.w.btn_Advance->click();

        // The next job: a new blank disc, the video replaced by a text file.
        QVERIFY(r.box.vrec({"eject", r.box.recorder()}));
        QVERIFY(r.box.vrec({"insert", r.box.recorder(), "DVD+R"}));
        r.w.cb_DriveChange();
        r.w.btn_RemoveClick(); // nothing selected: nothing happens
        r.w.fileList->selectAll();
        r.w.btn_RemoveClick();
        addPaths(r.w, {qpath(r.box.dir / "notes.txt")});
        log = burnAndWait(r.w, 60000);
        QVERIFY2(log.contains("] Prepare process failed (No video files.)"), qPrintable(log));
        QVERIFY(!log.contains("Burn process"));
        QVERIFY(r.box.show().contains("status blank"));
        QVERIFY(!QFileInfo::exists(r.work() + "/VIDEO_TS"));
        r.w.close();
    }

    // A set authored elsewhere in a folder of another name is burnt as
    // \VIDEO_TS and plays; a folder that is not a set is refused.
    void videoTsFolderOfAnotherName()
    {
        Rig r;
        const fsys::path made = r.box.dir / "authored";
        QVERIFY(authorElsewhere(made));
        const fsys::path film = r.box.dir / "MyFilm";
        fsys::rename(made / "VIDEO_TS", film);
        writeFile(r.box.dir / "not a set/VIDEO_TS.IFO", "nothing of the kind");
        // The invalid folder first: refused, the dialog stays for another choice.
        QVERIFY(r.box.addRecorder("DVD+R"));
        expectDvdMode(r.answers, "chk_TS", 0, qpath(r.box.dir / "not a set"));
        r.answers.expectBox("does not hold a complete DVD-Video set", QMessageBox::Ok);
        expectDvdMode(r.answers, "chk_TS", 0, qpath(film));
        QVERIFY(startWindow(r.w, {}));
        QTRY_VERIFY_WITH_TIMEOUT(r.answers.allAnswered(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(r.w.hasCompilationRows(), 10000);
        QCOMPARE(int(r.w.sdk_Burner->ProjectType()), int(engine::ptVideoDVD));
        QVERIFY(!r.w.bool_ConvertDVD);
        QCOMPARE(QString(r.w.RootElement().first_child().attribute("name").value()), QString("VIDEO_TS"));
        const QString log = burnAndWait(r.w, 120000);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        const QString image = r.box.exportImage();
        QString format, all;
        QCOMPARE(lsdvdTitles(image, &format, &all).size(), size_t(2));
        QCOMPARE(format, QString("PAL 16/9"));
        QString problem;
        const auto ours = offsetsFromIfo(image, &problem);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        fsys::rename(film, made / "VIDEO_TS");
        QCOMPARE(ours, offsetsFromIfo(genisoimageOf(qpath(made), qpath(r.box.dir / "theirs.iso")), &problem));
        r.w.close();
    }

    void videoTsBrowserCancelledLeavesAnEmptyCompilation()
    {
        Rig r;
        QVERIFY(r.start(0, "chk_TS", QString()));
        QCOMPARE(int(r.w.sdk_Burner->ProjectType()), int(engine::ptVideoDVD));
        QTest::qWait(300); // the adding timer would have run by now
        QVERIFY(!r.w.hasCompilationRows());
        r.w.close();
    }

    // The mode dialog has no close button; Escape applies the choice shown.
    void escapeAppliesTheModeShown()
    {
        Rig r;
        QVERIFY(r.box.addRecorder("DVD+R"));
        r.answers.expect([](QWidget* m) { return qobject_cast<vidorra::Tfrm_DVD*>(m) != nullptr; },
                         [](QWidget* m) {
                             auto* d = static_cast<vidorra::Tfrm_DVD*>(m);
                             QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
                             d->chk_AsIS->setChecked(true);
                             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                             QApplication::sendEvent(d, &esc);
                         });
        QVERIFY(startWindow(r.w, {}));
        QVERIFY(r.answers.allAnswered());
        QCOMPARE(int(r.w.sdk_Burner->ProjectType()), int(engine::ptISOUDF));
        QCOMPARE(r.w.sdk_Burner->ISOInfo.Level, engine::ilLevel3);
        r.w.close();
    }

    // "Burn files without conversion": the files as they are, with lower-case
    // primary-volume names of up to 37 characters, as genisoimage's
    // -allow-lowercase -max-iso9660-filenames names them.
    void asIsKeepsLongLowerCaseNames()
    {
        Rig r;
        QVERIFY(r.start(0, "chk_AsIS"));
        const fsys::path in = r.box.dir / "in";
        const QString exact = QString("a").repeated(33) + ".mp4";
        QCOMPARE(exact.size(), 37);
        for (const QString& name : {exact, QString("holiday clips of summer.mkv"), QString("b").repeated(46) + ".avi"})
            writeFile(in / name.toStdString(), name.toStdString());
        addPaths(r.w, {qpath(in)});
        const QString log = burnAndWait(r.w);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        QVERIFY(!log.contains("Converting"));
        const auto primary = [](const QString& image) {
            const Command iso = run("isoinfo", {"-l", "-i", image});
            // Files and folders, with or without the ";1" version.
            static const QRegularExpression entry(R"(\]\s+([^\s;]+)(;1)?\s*$)", QRegularExpression::MultilineOption);
            std::set<QString> names;
            for (auto it = entry.globalMatch(iso.out); it.hasNext();) {
                const QString name = it.next().captured(1);
                if (name != "." && name != ".." && name != "in")
                    names.insert(name);
            }
            return names;
        };
        const std::set<QString> ours = primary(r.box.exportImage());
        QStringList shown(ours.begin(), ours.end());
        QVERIFY2(ours.count(exact), qPrintable(shown.join(", ")));
        for (const QString& n : ours)
            QVERIFY2(n.size() <= 37, qPrintable(n));
        const QString theirs = qpath(r.box.dir / "theirs.iso");
        const Command g = run("genisoimage", {"-quiet", "-allow-lowercase", "-max-iso9660-filenames", "-o", theirs,
                                              qpath(in)});
        QCOMPARE(g.exitCode, 0);
        QCOMPARE(ours, primary(theirs));
        r.w.close();
    }
};

QTEST_MAIN(VidorraDvdTest)
#include "vidorra_dvd_test.moc"
