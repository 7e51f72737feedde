// The media tool's window end to end, in process: the real window started
// with its type only, on virtual recorders in a temporary APPDATA, its
// dialogs answered through their buttons; the written discs exported with
// pyrovane-vrec and judged by xorriso, isoinfo, 7z, udfinfo and libudfread.
// MP3 and BDMV/AVCHD discs and the burn road.

#include "compilation/burn/frm_prepare.h"
#include "compilation/frm_add.h"
#include "compilation/model/disc_capacity.h"
#include "compilation/frm_input.h"
#include "compilation/model/compilation_tree.h"
#include "media/media_captions.h"
#include "media/media_road.h"
#include "shell/frm_options.h"
#include "shell/ini_file.h"
#include "shell/translation.h"
#include "tests/engine_fs_udf/udf_tree.h"
#include "tests/vidorra/vidorra_fixture.h"

#include <QCheckBox>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

#include <set>

#include <sys/time.h>
#include <utime.h>

using namespace pyrovane;
using namespace pyrovane::test;
using pyrovane::vidorra::Tfrm_Main;

namespace {

// MP3 files made once per test program from ffmpeg's sine source; every
// file has a sound of its own, so each file on the disc names its source.
QByteArray mp3(int frequency)
{
    // Both statics live until the program ends, and the bytes are keyed by frequency alone. Two
    // calls with 440 return equal bytes, so a test that tells files apart by their content must
    // ask for different frequencies.
    static TempDir dir("vidorra-mp3");
    static std::map<int, QByteArray> made;
    if (auto it = made.find(frequency); it != made.end())
        return it->second;
    const fsys::path file = dir / (std::to_string(frequency) + ".mp3");
    const Command c = run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     QString("sine=frequency=%1:duration=0.3").arg(frequency), "-c:a", "libmp3lame",
                                     "-b:a", "64k", qpath(file)});
    if (c.exitCode != 0)
        qWarning().noquote() << c.out;
    return made[frequency] = QByteArray::fromStdString(readFile(file));
}

// QByteArray and std::string both carry their length, so zero bytes inside an MP3 frame survive
// the conversion.
void writeBytes(const fsys::path& file, const QByteArray& bytes)
{
    writeFile(file, bytes.toStdString());
}

// Files as xorriso lists them (the Joliet tree of an image without Rock Ridge).
QStringList xorrisoFiles(const QString& image)
{
    // The stdio: prefix makes xorriso open the path as a plain image file instead of an optical
    // drive. With -abort_on FATAL lesser complaints about the image do not end the run before
    // -find has listed it.
    const Command c = run("xorriso", {"-abort_on", "FATAL", "-indev", "stdio:" + image, "-find", "/", "-type", "f"});
    QStringList files;
    // xorriso prints each path in single quotes, among its other messages. The test on the opening
    // quote and slash keeps the path lines only, and mid() drops both quotes: '/a.mp3' has 8
    // characters, of which the middle 6 are kept.
    for (const QString& line : c.out.split('\n'))
        if (line.startsWith("'/"))
            files << line.mid(1, line.size() - 2);
    // Sorting makes the result independent of the order on the disc, so the lists of two images
    // can be compared directly.
    files.sort();
    return files;
}

// Names of the primary volume (isoinfo -l): directory -> names.
std::map<QString, QStringList> isoinfoListing(const QString& image)
{
    const Command c = run("isoinfo", {"-l", "-i", image});
    std::map<QString, QStringList> listing;
    QString dir;
    // In isoinfo's long listing the extent stands in brackets before the name, so the entry's name
    // is the last word after a closing bracket. Lines without a bracket, such as headings and
    // blanks, do not match.
    static const QRegularExpression entry(R"(\]\s+(\S+)\s*$)");
    for (const QString& line : c.out.split('\n')) {
        if (line.startsWith("Directory listing of ")) {
            // The heading "Directory listing of " is 21 characters long; what follows is the path,
            // with a slash at its end.
            dir = line.mid(21).trimmed();
            // The bare index creates the entry, so a directory that holds nothing but its two dot
            // entries still appears in the result with an empty list.
            listing[dir];
            continue;
        }
        const auto m = entry.match(line);
        if (m.hasMatch() && m.captured(1) != "." && m.captured(1) != "..")
            listing[dir] << m.captured(1);
    }
    return listing;
}

// These predicates tell an Answerer step which dialog it is meant for. They go by class through
// qobject_cast, so a window of another class that comes up first does not match.
bool isOptions(QWidget* m) { return qobject_cast<shell::Tfrm_Options*>(m) != nullptr; }
bool isAddDialog(QWidget* m) { return qobject_cast<compilation::Tfrm_Add*>(m) != nullptr; }
bool isInput(QWidget* m) { return qobject_cast<compilation::Tfrm_Input*>(m) != nullptr; }

} // namespace

// Tests of one window per sandbox: a test writes settings and media first, starts the window,
// queues its dialog answers before the call that opens the dialogs, then judges the log, the
// settings file or the exported image. Nearly all the order in a test follows from this, because
// the window reads its settings and drives at start and a modal dialog blocks the caller until it
// is answered.
class VidorraWindowTest : public QObject {
    Q_OBJECT

    // A recorder with a blank disc, a window of `type` and a few files.
    struct Rig {
        // The sandbox is declared before the window, so it is built first and destroyed last. The
        // window thus finds its settings and recorders in place and is gone before the sandbox is
        // taken down.
        Sandbox box;
        Tfrm_Main w;
        // Settings a test needs must be written to `box` before this call. The recorder is made
        // first so that the start-up scan finds it, and the window is not started if that fails. A
        // DVD-Video type would show the mode dialog here and needs an Answerer set up beforehand.
        bool start(const QString& type, const QString& medium = "CD-R", const QStringList& insertArgs = {})
        {
            return box.addRecorder(medium, insertArgs) && startWindow(w, {type});
        }
        // Three files with three different sounds, one of them in a subfolder. Callers rely on the
        // count, so a compilation of this folder holds 3 files in total.
        QString sources()
        {
            const fsys::path src = box.dir / "src";
            writeBytes(src / "one.mp3", mp3(440));
            writeBytes(src / "two.mp3", mp3(550));
            writeBytes(src / "deep/three.mp3", mp3(660));
            return qpath(src);
        }
    };

private slots:
    // Qt Test calls this before every test function and every data row. The language is global
    // state, so a caption test that stops halfway would otherwise pass its language file on to the
    // tests after it.
    void init() { shell::setCurrentLanguage({}); }

    // --- The kinds -----------------------------------------------------------------

    void kindsAsTheProgramStarts_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<int>("project");
        QTest::addColumn<QStringList>("speeds");
        QTest::addColumn<qint64>("capacity"); // of the first size
        const QStringList bluray{"6x", "4x", "2x", "1x"};
        // The six sizes shared by MP3 and BDMV/AVCHD. MP3 puts the CD in front of them, which
        // moves each index up by one: DVD DL is 1 here but 2 in MP3, and the 128 GB entry is 5
        // here but 6 there.
        const QStringList six{"DVD 4.7GB", "DVD DL 8.5GB", "Blu-ray 25GB", "Blu-ray DL 50GB", "Blu-ray XL 100GB",
                              "Blu-ray XL 128GB"};
        QTest::newRow("vidorra") << QStringList{} << "DVD-Video - Pyrovane Premium"
                                 << QStringList{"DVD 4.7GB", "DVD DL 8.5GB"} << int(engine::ptVideoDVD)
                                 << QStringList{"16x", "12x", "8x", "6x", "4x", "2x"} << qint64(4706074624);
        QTest::newRow("vidorra mp3") << QStringList{"mp3"} << "MP3 Disc - Pyrovane Premium"
                                     << (QStringList{"CD 700MB"} + six) << int(engine::ptData)
                                     << QStringList{"52x", "32x", "24x", "16x", "8x", "4x"} << qint64(737277952);
        QTest::newRow("vidorra AVCHD") << QStringList{"AVCHD"} << "BDMV/AVCHD - Pyrovane Premium" << six
                                       << int(engine::ptUDFDVD) << bluray << qint64(4706074624);
        // Any other type is a BDMV/AVCHD compilation throughout.
        QTest::newRow("vidorra BDMV") << QStringList{"BDMV"} << "BDMV/AVCHD - Pyrovane Premium" << six
                                      << int(engine::ptUDFDVD) << bluray << qint64(4706074624);
    }

    // One body checks all kinds: the control contents come straight from the row, while the engine
    // options are compared in a branch chosen by the row's project type.
    void kindsAsTheProgramStarts()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        QFETCH(QStringList, sizes);
        QFETCH(int, project);
        QFETCH(QStringList, speeds);
        QFETCH(qint64, capacity);
        Sandbox box;
        QVERIFY(box.addRecorder({})); // no disc: the fixed speed lists
        Answerer answers;
        // Only the row without arguments shows the mode dialog. In the other rows this step stays
        // unused, which is why allAnswered() is checked in the DVD-Video branch alone, while
        // `unexpected` is checked for all rows.
        expectDvdMode(answers, "chk_Convert", 1);
        Tfrm_Main w;
        QVERIFY(startWindow(w, args));
        QCOMPARE(w.windowTitle(), title);
        QStringList items;
        for (int i = 0; i < w.cb_Disc->count(); ++i)
            items << w.cb_Disc->itemText(i);
        QCOMPARE(items, sizes);
        QCOMPARE(w.cb_Disc->currentIndex(), 0);
        // startWindow has already shown the window, so a false isVisible() here means that the
        // control itself, or a parent inside the window, is hidden.
        QVERIFY(!w.cb_FS->isVisible());
        QVERIFY(!w.Closesession1->isVisible());
        QCOMPARE(int(w.sdk_Burner->ProjectType()), project);
        QStringList listed;
        for (int i = 0; i < w.cb_WriteSpeed->count(); ++i)
            listed << w.cb_WriteSpeed->itemText(i);
        QCOMPARE(listed, speeds);
        // Nothing has been added yet, so the free space is the whole capacity of the first size.
        // The label counts in units of 1048576 bytes; 4706074624 bytes are about 4488.06 of them.
        // Using the program's own formatter leaves rounding and digit grouping to the current
        // locale.
        QCOMPARE(w.lbl_Free->text(),
                 "Free space: " + compilation::formatWholeUnits(capacity, 1048576, QLocale()) + " MB");
        const engine::TBurnEngine& sdk = *w.sdk_Burner;
        // The type given at start decides the file system, as the box for choosing one is hidden.
        // BDMV/AVCHD must be UDF 2.50 with the AVCHD flag, while MP3 must be level 1 ISO 9660 plus
        // Joliet with the flag off.
        if (project == engine::ptUDFDVD) {
            QCOMPARE(sdk.UDFOptions.Version, engine::uv250);
            QVERIFY(sdk.UDFOptions.IsAvchdDisc);
        } else if (project == engine::ptData) {
            QCOMPARE(sdk.ISOInfo.Level, engine::ilLevel1);
            QVERIFY(sdk.ISOInfo.AllowManyDirectories);
            QVERIFY(!sdk.ISOInfo.AllowLongISO9660Names);
            QVERIFY(sdk.Options.Switches.contains(engine::osJolietFileSystem));
            QVERIFY(!sdk.UDFOptions.IsAvchdDisc);
        } else {
            // The 1 chosen in the dialog's combo box must come back as int_Pal, and chk_Convert as
            // bool_ConvertDVD.
            QVERIFY(answers.allAnswered());
            QVERIFY(w.bool_ConvertDVD);
            QCOMPARE(w.int_Pal, 1);
        }
        QVERIFY(answers.unexpected.isEmpty());
        // The burn options reached the engine as the window was set up.
        QVERIFY(sdk.Options.Switches.contains(engine::osFinalize));
        w.close();
    }

    void discSizeFollowsTheMedium_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("medium");
        QTest::addColumn<QStringList>("insert");
        QTest::addColumn<int>("index");
        // The expected index counts within the list of the row's own kind, so the same DVD+R DL
        // medium gives 1 in DVD-Video and 2 in MP3, where the CD entry comes first.
        QTest::newRow("DVD DL in DVD-Video") << "DVD" << "DVD+R-DL" << QStringList{} << 1;
        QTest::newRow("DVD DL in MP3") << "MP3" << "DVD+R-DL" << QStringList{} << 2;
        // The size argument makes this a 100 GB medium. Counting from 0 through the six BDMV/AVCHD
        // sizes, "Blu-ray XL 100GB" is number 4.
        QTest::newRow("100 GB in AVCHD") << "AVCHD" << "BD-R" << QStringList{"--size", "100103356416"} << 4;
        // The BDMV/AVCHD list has no CD entry to move to, so the selection stays on the first one.
        QTest::newRow("CD in AVCHD keeps the size") << "AVCHD" << "CD-R" << QStringList{} << 0;
    }

    void discSizeFollowsTheMedium()
    {
        QFETCH(QString, type);
        QFETCH(QString, medium);
        QFETCH(QStringList, insert);
        QFETCH(int, index);
        Sandbox box;
        QVERIFY(box.addRecorder(medium, insert));
        Answerer answers;
        // This step is used by the DVD row alone, and the other kinds start without a dialog.
        expectDvdMode(answers, "chk_AsIS");
        Tfrm_Main w;
        QVERIFY(startWindow(w, {type}));
        // The selection may follow the drive read only after startWindow has returned, so it is
        // polled for up to 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(w.cb_Disc->currentIndex(), index, 5000);
        w.close();
    }

    // --- Captions ----------------------------------------------------------------

    void captionsComeFromTheTable()
    {
        Sandbox box;
        QVERIFY(box.addRecorder("CD-R"));
        Tfrm_Main w;
        QVERIFY(startWindow(w, {"MP3"}));
        // Without a language file every receiver shows its default and suffix.
        std::map<QString, QString> shown;
        // A table row gives one text to several receivers, each with a suffix of its own, such as
        // the shortcut in a button's hint. The shown captions are kept by receiver name as the
        // state to compare with after the language change.
        for (const auto& row : vidorra::mainCaptionTable())
            for (const auto& r : row.receivers) {
                const QString expected = QString::fromUtf8(row.text) + QString::fromUtf8(r.suffix);
                QCOMPARE(w.captionOf(r.name), expected);
                shown[r.name] = expected;
            }
        // The loop takes its expected texts from the table itself, so a wrong word in the table
        // would pass it. These literals pin a button hint, a menu entry, a label and a plain
        // string field independently of the table.
        QCOMPARE(w.captionOf("btn_Add.hint"), QString("Add files (Ctrl+D)"));
        QCOMPARE(w.captionOf("AddFiles1"), QString("Add files..."));
        QCOMPARE(w.captionOf("lbl_Buffer"), QString("Buffer:"));
        QCOMPARE(w.str_Max, QString("max."));

        // A language file holding only [Menus] Paste changes Paste and nothing else.
        const fsys::path lng = box.dir / "only-paste.lng";
        writeFile(lng, "[Language]\nCodepage=65001\n[Menus]\nPaste=Insert\n");
        // Setting the language alone changes no caption; TranslateMain applies it to the window.
        // The global language can therefore be reset right afterwards while the window keeps the
        // texts that are compared below.
        shell::setCurrentLanguage({qpath(lng), 65001});
        w.TranslateMain();
        shell::setCurrentLanguage({});
        std::set<QString> changed;
        for (const auto& [name, before] : shown)
            if (w.captionOf(name) != before)
                changed.insert(name);
        // Comparing the whole set catches both a Paste receiver that was missed and any other
        // caption that changed. The hint keeps its suffix, so Insert becomes "Insert (Ctrl+V)"
        // there and plain "Insert" in the menu.
        QCOMPARE(changed, (std::set<QString>{"btn_Paste.hint", "Paste1", "Paste2"}));
        QCOMPARE(w.captionOf("btn_Paste.hint"), QString("Insert (Ctrl+V)"));
        QCOMPARE(w.captionOf("Paste1"), QString("Insert"));
        w.close();
    }

    // --- Settings ----------------------------------------------------------------

    void firstStartWithoutASettingsFile()
    {
        Sandbox box;
        // The sandbox starts out with settings text, so the file has to be removed to get a true
        // first start.
        fsys::remove(box.settingsFile());
        // Two recorders make the drive check meaningful: without a stored Device key the first
        // one, index 0, must be chosen.
        QVERIFY(box.addRecorder("CD-R", {}, "E"));
        QVERIFY(box.addRecorder("CD-R", {}, "F"));
        Tfrm_Main w;
        QVERIFY(startWindow(w, {"MP3"}));
        QCOMPARE(w.cb_Drive->currentIndex(), 0);
        // The default title is kept with its placeholders unexpanded, so the field holds the
        // pattern and not a finished date.
        QCOMPARE(w.str_DiscTitle, QString("%time%_%dd%%mm%%yyyy%"));
        QCOMPARE(w.Buffer, 128u);
        QCOMPARE(w.int_Copies, 1);
        QCOMPARE(w.int_Pal, 0);
        QCOMPARE(w.size(), QSize(872, 634)); // the designed size: no Height or Width key
        QCOMPARE(w.lw_Files->header()->sectionSize(0), 360);
        w.close();
        const QString ini = box.settingsText();
        // Closing writes the window keys, Device, PAL and DiscColor only.
        QVERIFY2(ini.contains("DiscColor=$00ABA601"), qPrintable(ini));
        QVERIFY(ini.contains("PAL=0"));
        QVERIFY(ini.contains("Device=0"));
        QVERIFY(ini.contains("[DataCD]"));
        for (const char* key : {"FS=", "Finalize=", "BootImage=", "Dates=", "MP3DiscLabel="})
            QVERIFY2(!ini.contains(key), key);
    }

    void discColorThatIsNotANumberGivesTheDefault()
    {
        Sandbox box;
        // This replaces the sandbox's settings text before the window starts, and so has to repeat
        // the Eject, Sleep and Confirm lines.
        box.settings("Eject=0\nSleep=0\nConfirm=0\nDiscColor=teal\n");
        QVERIFY(box.addRecorder("CD-R"));
        Tfrm_Main w;
        QVERIFY(startWindow(w, {"MP3"}));
        QCOMPARE(w.DiscColor, 0x00ABA601u);
        w.close();
        // Closing writes the colour in use, so the unreadable word is replaced by the default in
        // the file as well, as a $ and eight hex digits.
        QVERIFY2(box.settingsText().contains("DiscColor=$00ABA601"), qPrintable(box.settingsText()));
    }

    void dvdModeIsKeptOverARestart()
    {
        Sandbox box;
        QVERIFY(box.addRecorder("DVD+R"));
        {
            // The block destroys the first window and its Answerer before the second start, which
            // leaves the settings file as the only way the mode can carry over.
            Answerer answers;
            expectDvdMode(answers, "chk_Convert", 3); // NTSC (4:3)
            Tfrm_Main w;
            QVERIFY(startWindow(w, {}));
            QVERIFY(answers.allAnswered());
            w.close();
        }
        QVERIFY2(box.settingsText().contains("PAL=3"), qPrintable(box.settingsText()));
        Answerer answers;
        // -2 can't be mistaken for a combo index, since Qt uses -1 for no selection. A dialog that
        // never opened would thus show up in the comparison with 3.
        int preselected = -2;
        bool greyed = false;
        // expectDvdMode would change the dialog without looking at it. This step reads the
        // preselected mode before touching anything, then chooses chk_AsIS and notes whether that
        // disables the combo box.
        answers.expect([](QWidget* m) { return qobject_cast<vidorra::Tfrm_DVD*>(m) != nullptr; },
                       [&](QWidget* m) {
                           auto* d = static_cast<vidorra::Tfrm_DVD*>(m);
                           preselected = d->cb_PAL->currentIndex();
                           d->chk_AsIS->setChecked(true);
                           greyed = !d->cb_PAL->isEnabled();
                           // The press may happen inside the step, unlike in expectDvdMode,
                           // because no further box is expected to follow it.
                           d->btn_OK->click();
                       });
        Tfrm_Main w;
        QVERIFY(startWindow(w, {}));
        QCOMPARE(preselected, 3);
        QVERIFY(greyed);
        QCOMPARE(w.int_Pal, 3); // stored although the combo was greyed
        QVERIFY(!w.bool_ConvertDVD);
        // The options dialog hides its DVD-Video page without a conversion.
        bool videoPage = true;
        // videoPage starts as true so that a dialog that never opens fails the check after
        // Options1Click. The pages are examined inside the step because the dialog is only open
        // while the step runs.
        answers.expect(isOptions, [&](QWidget* m) {
            auto* o = static_cast<shell::Tfrm_Options*>(m);
            videoPage = o->pc_Main->isTabVisible(o->pc_Main->indexOf(o->tab_Video));
            QVERIFY(!o->pc_Main->isTabVisible(o->pc_Main->indexOf(o->tab_ISO)));
            QVERIFY(!o->pc_Main->isTabVisible(o->pc_Main->indexOf(o->tab_Dates)));
            QVERIFY(!o->chk_Finalize->isVisible());
            o->btn_Cancel->click();
        });
        w.Options1Click();
        QVERIFY(!videoPage);
        w.close();
    }

    void optionsDialogChangesTheTvSystemOnly()
    {
        Sandbox box;
        // The stored 1 is a PAL mode with 4:3 picture shape; the test follows this number from the
        // file through both dialogs and back to the file.
        box.settings("Eject=0\nSleep=0\nConfirm=0\nPAL=1\n");
        QVERIFY(box.addRecorder("DVD+R"));
        Answerer answers;
        // A negative index makes expectDvdMode leave the combo box alone, so the value of int_Pal
        // checked below can only come from the settings file.
        expectDvdMode(answers, "chk_Convert", -1); // the saved PAL (4:3)
        Tfrm_Main w;
        QVERIFY(startWindow(w, {}));
        QCOMPARE(w.int_Pal, 1);
        answers.expect(isOptions, [&](QWidget* m) {
            auto* o = static_cast<shell::Tfrm_Options*>(m);
            QVERIFY(o->pc_Main->isTabVisible(o->pc_Main->indexOf(o->tab_Video)));
            QCOMPARE(o->cb_NTSC->currentText(), QString("PAL"));
            // The options dialog offers just the TV system, while the stored number also holds the
            // picture shape. Choosing NTSC must therefore turn 1, PAL (4:3), into 3, NTSC (4:3),
            // and not into an NTSC mode of another shape.
            o->cb_NTSC->setCurrentIndex(0); // "NTSC"
            o->btn_OK->click();
        });
        w.Options1Click();
        QCOMPARE(w.int_Pal, 3); // NTSC, still 4:3
        // These texts are read while the window is still open, so it is the dialog's OK button
        // that has written them and not the closing of the window.
        QVERIFY(box.settingsText().contains("PAL=3"));
        QVERIFY(box.settingsText().contains("DVDDiscLabel="));
        w.close();
    }

    // The data tools' Dates=1 stamps every item with the time the settings
    // were read, not with its source's own.
    void compilationTimeStampsTheFiles()
    {
        Rig r;
        r.box.settings("Eject=0\nSleep=0\nConfirm=0\nDates=1\n");
        const fsys::path file = r.box.dir / "src/old.mp3";
        writeBytes(file, mp3(440));
        const struct utimbuf old{978307200, 978307200}; // 2001-01-01
        // The old time is set after the file has been written, because writing would stamp it with
        // the current time again.
        QVERIFY(::utime(file.c_str(), &old) == 0);
        QVERIFY(r.start("MP3"));
        // The reference time is taken from the window before the burn, so the stamp is compared
        // with the moment of the settings read and not with that of the writing.
        const QDateTime read = r.w.date_Compilation;
        QVERIFY(read.isValid());
        QCOMPARE(r.w.int_Date, 1);
        addPaths(r.w, {qpath(file)});
        const QString log = burnAndWait(r.w);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        const Command ls = run("7z", {"l", "-slt", "-tiso", r.box.exportImage()});
        // 7z's technical listing prints one "Key = value" line per property. The lazy group skips
        // whole lines from the file's Path up to the nearest Modified line, and the capture takes
        // its date and time as two words.
        const auto m = QRegularExpression(R"(Path = old.mp3\n(?:.*\n)*?Modified = (\S+ \S+))").match(ls.out);
        QVERIFY2(m.hasMatch(), qPrintable(ls.out));
        // The text carries no zone, so it is parsed as local time and may be off by a zone
        // difference. The widest spread between zones, from +14 to -12 hours, is 26 hours or 93600
        // seconds, which gives the bound used below.
        const QDateTime stamped = QDateTime::fromString(m.captured(1), "yyyy-MM-dd HH:mm:ss");
        QVERIFY2(stamped.isValid(), qPrintable(m.captured(1)));
        // Within a day of the time the settings were read, whatever zone
        // the reader shows it in; the source's own time is from 2001.
        QVERIFY2(std::abs(stamped.secsTo(read)) < 26 * 3600, qPrintable(m.captured(1)));
        r.w.close();
    }

    // --- Add dialog --------------------------------------------------------------

    void addDialogKeepsItsFilterAndFolderPerKind_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("section");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("patterns");
        // The stored index 3 must come back as the MOV entry with a single pattern, while the MP3
        // row's 0 stands for all nine audio patterns. The AVCHD row uses -1 for a dialog that
        // shows no filter at all.
        QTest::newRow("DVD") << "DVD" << "Pyrovane - DVDVideo" << 3 << " - MOV" << QStringList{"*.mov"};
        QTest::newRow("MP3") << "MP3" << "Pyrovane - MP3" << 0 << "All audio formats"
                             << QStringList{"*.wav", "*.mp3", "*.ogg", "*.wma", "*.flac", "*.m4a", "*.aac", "*.ac3",
                                            "*.ape"};
        QTest::newRow("AVCHD") << "AVCHD" << "Pyrovane - BDMV" << -1 << "" << QStringList{};
    }

    void addDialogKeepsItsFilterAndFolderPerKind()
    {
        QFETCH(QString, type);
        QFETCH(QString, section);
        QFETCH(int, filter);
        QFETCH(QString, shown);
        QFETCH(QStringList, patterns);
        Sandbox box;
        // This path is stored but never created, while "kept" exists on disk for the dialog to
        // switch to.
        const fsys::path gone = box.dir / "gone";
        fsys::create_directories(box.dir / "kept");
        const QString stored = filter >= 0 ? QString("Filter=%1\n").arg(filter) : QString();
        // The line holds three placeholders: the kind's section, the optional Filter line and the
        // folder. The view style sits in the section of the data tools, which shows that the kinds
        // share it while Filter and Path are their own.
        box.settings(QString("Eject=0\nSleep=0\nConfirm=0\n[%1]\n%2Path=%3\n[Pyrovane - Data]\nView=1\n")
                         .arg(section, stored, qpath(gone))
                         .toStdString());
        QVERIFY(box.addRecorder("DVD+R"));
        Answerer answers;
        // The mode dialog is expected for DVD only, since an unused step would make the
        // allAnswered() check below fail for the other kinds.
        if (type == "DVD")
            expectDvdMode(answers, "chk_AsIS");
        Tfrm_Main w;
        QVERIFY(startWindow(w, {type}));
        int view = -1;
        QString folder, filterText = "<none>";
        QStringList filters;
        // The step reads the view, folder and filter first and only then sets the new path, as
        // setPath would overwrite the folder that is being checked. Finish ends the dialog without
        // any file chosen.
        answers.expect(isAddDialog, [&](QWidget* m) {
            auto* add = static_cast<compilation::Tfrm_Add*>(m);
            view = add->cb_View->currentIndex();
            folder = add->path();
            // isVisibleTo() asks whether the combo box would show inside the dialog, whatever the
            // state of the windows around it. The null test comes first because the box need not
            // exist for a kind without filters.
            if (add->cb_Filter != nullptr && add->cb_Filter->isVisibleTo(add))
                filterText = add->cb_Filter->currentText();
            filters = add->fileModel->nameFilters();
            add->setPath(qpath(box.dir / "kept"));
            add->btn_Finish->click();
        });
        w.btn_AddClick();
        QVERIFY(answers.allAnswered());
        QCOMPARE(view, 1); // the data tools' view style
        // The stored folder no longer exists: no folder of it is shown.
        QVERIFY(folder != qpath(gone));
        QCOMPARE(filterText, filter < 0 ? QString("<none>") : shown);
        QCOMPARE(filters, patterns);
        // The settings are read back by section, as a plain text search could not tell in which
        // section a key was written. View must stay out of the kind's section, and the dialog's
        // Height must go to the shared one.
        const shell::IniDocument ini = shell::IniFile(box.settingsFile()).read();
        QCOMPARE(ini.readString(section, "Path", ""), qpath(box.dir / "kept"));
        // A kind without a filter must not write the key either: the AVCHD row started without it
        // and has to end without it.
        QCOMPARE(ini.value(section, "Filter").has_value(), filter >= 0);
        QVERIFY(!ini.value(section, "View").has_value());
        QVERIFY(ini.value("Pyrovane - Data", "Height").has_value());
        w.close();
    }

    // --- Editing -------------------------------------------------------------------

    void newFolderNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: made
        QTest::newRow("new") << "Clips" << "";
        QTest::newRow("a folder of that name, other case") << "VIDEO" << "Folder with this name already exists.";
        // The engine finds names ignoring case: a folder beside a file of
        // that name would fail the burn in the prepare walk.
        QTest::newRow("a file of that name, other case") << "Notes.MP3" << "File with this name already exists.";
        QTest::newRow("invalid character") << "a?b" << "The folder name contains invalid characters.";
        // "-" stands for a name that makes no folder and shows no box, as opposed to a refusal
        // text, which is awaited as a message box.
        QTest::newRow("blank") << "   " << "-";
    }

    void newFolderNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        Rig r;
        QVERIFY(r.start("MP3"));
        // The names on disk are lower case, so the rows "VIDEO" and "Notes.MP3" differ from them
        // in case alone.
        writeBytes(r.box.dir / "in/notes.mp3", mp3(440));
        fsys::create_directories(r.box.dir / "in/video");
        addPaths(r.w, {qpath(r.box.dir / "in/notes.mp3"), qpath(r.box.dir / "in/video")});
        // The query selects the direct element children of the root, which are the file and the
        // folder just added. A folder made in the test would raise this count by exactly one.
        const qsizetype before = r.w.RootElement().select_nodes("*").size();
        Answerer answers;
        answers.expect(isInput, [&](QWidget* m) {
            auto* input = static_cast<compilation::Tfrm_Input*>(m);
            input->Edit1->setText(name);
            input->btn_OK->click();
        });
        if (!refusal.isEmpty() && refusal != "-")
            answers.expectBox(refusal, QMessageBox::Ok);
        r.w.btn_NewFolderClick();
        // The dialogs may still be on their way when the click handler returns, so the steps are
        // waited for before the tree is counted.
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 5000);
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join("; ")));
        const qsizetype after = r.w.RootElement().select_nodes("*").size();
        QCOMPARE(after, before + (refusal.isEmpty() ? 1 : 0));
        r.w.close();
    }

    void brokenCompilationFileKeepsTheCompilation()
    {
        Rig r;
        QVERIFY(r.start("MP3"));
        addPaths(r.w, {r.sources()});
        const qint64 files = r.w.xml_Compilation.int_TotalFiles;
        // The count is pinned to 3 first; otherwise the comparison after the failed load could
        // pass on two empty compilations.
        QVERIFY(files == 3);
        // The text breaks off in the middle of an attribute, so it can't be parsed as XML although
        // it begins like a real list.
        writeFile(r.box.dir / "broken.pvfl", "<compilation name=\"X\"><dir name=");
        Answerer answers;
        answers.expectBox("The file list could not be loaded", QMessageBox::Ok);
        r.w.openListFile(qpath(r.box.dir / "broken.pvfl"));
        QVERIFY(answers.allAnswered());
        // The total and the rows are checked separately because they are kept apart: a load that
        // cleared the list before parsing could leave one right and the other wrong.
        QCOMPARE(r.w.xml_Compilation.int_TotalFiles, files);
        QVERIFY(r.w.hasCompilationRows());
        r.w.close();
    }

    // Opening a playlist (MP3 only) starts a new compilation of its files;
    // a playlist dropped on another kind is an ordinary file.
    void playlistsOpenedAndDropped()
    {
        TempDir lists("vidorra-lists");
        writeBytes(lists / "pl/a.mp3", mp3(700));
        writeBytes(lists / "pl/b c.mp3", mp3(710));
        // The list claims 3 entries but has 4, numbers them out of order, names one file that does
        // not exist and repeats a.mp3. The result must be just a.mp3 and "b c.mp3", in this order.
        writeFile(lists / "pl/list.pls", "[playlist]\nNumberOfEntries=3\nFile1=a.mp3\nFile3=b c.mp3\n"
                                           "File2=gone.mp3\nFile4=a.mp3\n");
        const QString pls = qpath(lists / "pl/list.pls");
        {
            Rig r;
            QVERIFY(r.start("MP3"));
            // Three files are added first, so the totals below also show that opening a playlist
            // replaces the compilation and does not add to it.
            addPaths(r.w, {r.sources()});
            r.w.openListFile(pls);
            // Files from a list are added from a timer after the call has returned. The tree and
            // its totals are only final once the timer has stopped.
            QTRY_VERIFY_WITH_TIMEOUT(!r.w.tmr_Add->isActive(), 10000);
            QStringList names;
            for (pugi::xml_node c = r.w.RootElement().first_child(); c; c = c.next_sibling())
                names << c.attribute("name").value();
            QCOMPARE(names, QStringList({"a.mp3", "b c.mp3"}));
            QCOMPARE(r.w.xml_Compilation.int_TotalFiles, qint64(2));
            r.w.close();
        }
        Rig r;
        // The second rig is of another kind. Here the list must stand in the tree under its own
        // name and count as one file, with none of its entries followed.
        QVERIFY(r.start("AVCHD", "BD-R"));
        r.w.drop_ListDrop({pls});
        QTRY_VERIFY_WITH_TIMEOUT(!r.w.tmr_Add->isActive(), 10000);
        QCOMPARE(QString(r.w.RootElement().first_child().attribute("name").value()), QString("list.pls"));
        QCOMPARE(r.w.xml_Compilation.int_TotalFiles, qint64(1));
        r.w.close();
    }

    // --- Discs ------------------------------------------------------------------------

    // Long names cut to the 64 characters of Joliet and kept distinct,
    // level-1 names on the primary volume, a folder nine levels deep, and
    // files from playlists with relative lines; the disc is closed.
    void mp3DiscFromFilesAndPlaylists()
    {
        Rig r;
        QVERIFY(r.start("mp3"));
        const fsys::path src = r.box.dir / "music";
        // Padding to 66 characters and adding ".mp3" gives 70, which is 6 more than Joliet allows.
        const QString seventy = QString("A song whose name goes on and on until it has seventy characters").leftJustified(66, 'x') + ".mp3";
        QCOMPARE(seventy.size(), 70);
        const QString sixty = QString("Two tracks of one album sharing the first sixty characters ").leftJustified(60, '-');
        QCOMPARE(sixty.size(), 60);
        // Both names agree in their first 60 characters. If ".mp3" is kept within the limit of 64,
        // exactly 60 remain for the rest, so a plain cut would make the two names equal.
        const QString first = sixty + "first take.mp3", second = sixty + "second take.mp3";
        std::map<QByteArray, QString> sources; // bytes -> what it is
        int frequency = 300;
        const auto make = [&](const fsys::path& file, const QString& what) {
            // Each file gets a frequency 37 Hz above the last, from 337 up to 596 for the eighth.
            // The bytes serve as the key of `sources`, so two files of equal sound would fall
            // together and spoil all the counts taken from it.
            const QByteArray bytes = mp3(frequency += 37);
            writeBytes(file, bytes);
            sources[bytes] = what;
        };
        make(src / seventy.toStdString(), "seventy");
        make(src / first.toStdString(), "first");
        make(src / second.toStdString(), "second");
        fsys::path deep = src;
        for (int i = 1; i <= 9; ++i)
            deep /= "level" + std::to_string(i);
        make(deep / "deep.mp3", "deep");
        // Playlists in a folder of their own, their entries around it.
        const fsys::path lists = r.box.dir / "lists";
        make(r.box.dir / "beside/rel one.mp3", "parent folder");
        make(lists / "here.mp3", "dot");
        make(lists / "sub/back slash.mp3", "backslash");
        make(lists / QString::fromUtf8("Ünïcødé.mp3").toStdString(), "utf-8");
        // The lines cover a path through the parent folder, a dot path, a backslash as separator
        // and CRLF line ends. missing.mp3 is not entered in `sources`, so the totals fail if it is
        // counted.
        writeFile(lists / "list.m3u", "#EXTM3U\r\n../beside/rel one.mp3\r\n./here.mp3\r\nsub\\back slash.mp3\r\n"
                                      "missing.mp3\r\n");
        writeFile(lists / "list.m3u8", QString::fromUtf8("#EXTM3U\nÜnïcødé.mp3\n").toUtf8().toStdString());

        addPaths(r.w, {qpath(src)});
        for (const char* list : {"list.m3u", "list.m3u8"}) {
            // The wait belongs inside the loop, so that the entries of the first list have been
            // added before the second list is dropped.
            r.w.drop_ListDrop({qpath(lists / list)});
            QTRY_VERIFY_WITH_TIMEOUT(!r.w.tmr_Add->isActive(), 10000);
        }
        // Eight files are expected: four from the music folder, three from list.m3u and one from
        // list.m3u8.
        QCOMPARE(r.w.xml_Compilation.int_TotalFiles, qint64(sources.size()));
        const QString log = burnAndWait(r.w);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        QVERIFY2(log.contains(QString("%1 files (").arg(sources.size())), qPrintable(log));
        QVERIFY2(r.box.show().contains("status closed"), qPrintable(r.box.show()));

        const QString image = r.box.exportImage();
        const QStringList joliet = xorrisoFiles(image);
        QCOMPARE(joliet.size(), qsizetype(sources.size()));
        std::set<QString> names;
        for (const QString& path : joliet) {
            const QString name = path.section('/', -1);
            QVERIFY2(name.size() <= 64, qPrintable(name));
            // The whole path is compared in lower case, so two names that differ only in case
            // would count as a clash too.
            QVERIFY2(names.insert(path.toLower()).second, qPrintable(path));
        }
        QVERIFY(joliet.contains("/music/level1/level2/level3/level4/level5/level6/level7/level8/level9/deep.mp3"));

        // Level-1 names (8.3, upper case) on the primary volume, nine levels deep.
        static const QRegularExpression level1(R"(^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{0,3})?(;1)?$)");
        bool deepSeen = false;
        for (const auto& [dir, entries] : isoinfoListing(image)) {
            // A folder's path ends in a slash, so the music folder with nine levels below it has
            // 10 names and 11 slashes. Anything less would mean that the primary volume had moved
            // or cut the deep folder.
            if (dir.count('/') >= 11)
                deepSeen = true;
            for (const QString& e : entries)
                QVERIFY2(level1.match(e).hasMatch(), qPrintable(dir + e));
        }
        QVERIFY(deepSeen);

        // Every source once, byte for byte.
        const auto onDisc = extract(image, qpath(r.box.dir / "out"));
        QCOMPARE(onDisc.size(), sources.size());
        std::set<QString> found;
        // Long names have been cut on the disc, so the files are recognised by their bytes. Equal
        // counts on both sides, with every source found, leave no room for a duplicate or a file
        // that was left out.
        for (const auto& [path, bytes] : onDisc) {
            QVERIFY2(sources.count(bytes), qPrintable(path));
            found.insert(sources.at(bytes));
        }
        QCOMPARE(found.size(), sources.size());
        r.w.close();
    }

    void avchdDiscFromABdmvTree()
    {
        Rig r;
        QVERIFY(r.start("AVCHD", "BD-R"));
        const fsys::path tree = r.box.dir / "movie";
        // The two control files are a readable tag of 8 characters followed by zeros, 120 and 88
        // bytes in all. They needn't be playable, as the test compares what was written with what
        // is read back.
        std::string index = "INDX0200" + std::string(112, '\0');
        std::string objects = "MOBJ0200" + std::string(80, '\0');
        writeFile(tree / "BDMV/index.bdmv", index);
        writeFile(tree / "BDMV/MovieObject.bdmv", objects);
        fsys::create_directories(tree / "BDMV/STREAM");
        // The explicit -f option chooses the MPEG transport stream container, so ffmpeg does not
        // have to derive it from the file extension.
        const Command ts = run("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc=size=320x240:rate=25:duration=1", "-c:v", "mpeg2video", "-f",
                                          "mpegts", qpath(tree / "BDMV/STREAM/00000.m2ts")});
        QVERIFY2(ts.exitCode == 0, qPrintable(ts.out));
        // The BDMV folder itself is added and not its parent, so it stands at the root of the
        // disc. The paths then match those of readFolder on the parent, such as BDMV/index.bdmv.
        addPaths(r.w, {qpath(tree / "BDMV")});
        const QString log = burnAndWait(r.w);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        const QString image = r.box.exportImage();

        const Command info = run("udfinfo", {image});
        // The line breaks around the text make the revision match as a whole line.
        QVERIFY2(info.out.contains("\nudfrev=2.50\n"), qPrintable(info.out));
        const Command iso = run("isoinfo", {"-d", "-i", image});
        // isoinfo prints a volume id when it finds an ISO 9660 descriptor, so its absence shows
        // that the disc holds UDF alone.
        QVERIFY2(!iso.out.contains("Volume id:"), qPrintable(iso.out));
        const Command list = run("7z", {"l", "-tudf", image});
        for (const char* f : {"BDMV/index.bdmv", "BDMV/MovieObject.bdmv", "BDMV/STREAM/00000.m2ts"})
            QVERIFY2(list.out.contains(f), qPrintable(list.out));
        // libudfread and 7z read the same image independently, so an error in the written
        // structures that one reader tolerates can still be caught by the other.
        const TreeContent udf = readWithLibudfread(image.toStdString());
        const TreeContent expected = readFolder((tree).string());
        QCOMPARE(udf.files, expected.files);
        const auto extracted = extract(image, qpath(r.box.dir / "out"), "udf");
        QCOMPARE(extracted.size(), size_t(3));
        QCOMPARE(extracted.at("BDMV/STREAM/00000.m2ts"),
                 QByteArray::fromStdString(readFile(tree / "BDMV/STREAM/00000.m2ts")));
        r.w.close();
    }

    // --- Checks before a disc ------------------------------------------------------

    void noDiscPromptsForTheRequiredDisc()
    {
        Sandbox box;
        QVERIFY(box.addRecorder({}));
        Tfrm_Main w;
        QVERIFY(startWindow(w, {"MP3"}));
        writeBytes(box.dir / "a.mp3", mp3(440));
        addPaths(w, {qpath(box.dir / "a.mp3")});
        // With the CD at index 0, the last MP3 size is number 6. The choice matters because the
        // prompt names the medium needed for the selected size, not for the one small file in the
        // list.
        w.cb_Disc->setCurrentIndex(6); // "Blu-ray XL 128"
        Answerer answers;
        QString message, media;
        // The texts are copied inside the step because the prompt is only open until its button is
        // pressed.
        answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* prompt = static_cast<shell::Tfrm_Insert*>(m);
            message = prompt->lbl_Message->text();
            media = prompt->lbl_Media->text();
            // Cancel is offered once the tray has opened.
            QTRY_VERIFY_WITH_TIMEOUT(prompt->btn_Cancel->isEnabled(), 10000);
            prompt->btn_Cancel->click();
        });
        w.btn_BurnClick();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 10000);
        QCOMPARE(message, QString("There is no disc in the drive."));
        QVERIFY2(media.startsWith("Please insert a writable disc to continue."), qPrintable(media));
        QVERIFY2(media.endsWith("\n\nDisc required for the compilation: BD-R/RE XL"), qPrintable(media));
        // Cancelling the prompt must bring the window back to its project view with no burn
        // pending.
        QVERIFY(!w.bool_Burning);
        QVERIFY(w.pnl_Project->isVisible());
        w.close();
    }

    void emptyListIsRefused()
    {
        Rig r;
        QVERIFY(r.start("AVCHD", "BD-R"));
        Answerer answers;
        answers.expectBox("Please add at least one file to the list.", QMessageBox::Ok);
        // The click handler is called directly, since burnAndWait would wait for a job that is
        // never started.
        r.w.btn_BurnClick();
        QVERIFY(answers.allAnswered());
        // The recorder is asked as well, because a refusal has to leave the medium untouched.
        QVERIFY(r.box.show().contains("status blank"));
        r.w.close();
    }

    void usedCdRIsNotWritable()
    {
        Sandbox box;
        writeFile(box.dir / "old/a.txt", "old\n");
        QVERIFY(box.addRecorderWithSession("CD-R", box.dir / "old"));
        Tfrm_Main w;
        QVERIFY(startWindow(w, {"MP3"}));
        writeBytes(box.dir / "a.mp3", mp3(440));
        addPaths(w, {qpath(box.dir / "a.mp3")});
        Answerer answers;
        QString message;
        answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* prompt = static_cast<shell::Tfrm_Insert*>(m);
            // Both labels are joined with a bar so that one comparison checks the whole message
            // and the start of the media text after it.
            message = prompt->lbl_Message->text() + "|" + prompt->lbl_Media->text();
            QTRY_VERIFY_WITH_TIMEOUT(prompt->btn_Cancel->isEnabled(), 10000);
            prompt->btn_Cancel->click();
        });
        w.btn_BurnClick();
        QTRY_VERIFY_WITH_TIMEOUT(answers.allAnswered(), 10000);
        QVERIFY2(message.startsWith("The disc is not writable.|Please insert another disc to continue."),
                 qPrintable(message));
        QVERIFY(message.endsWith("CD-R/RW"));
        w.close();
    }

    void rewritableDiscsWithDataAreErasedFirst_data()
    {
        QTest::addColumn<QString>("medium");
        QTest::addColumn<bool>("udf");
        QTest::newRow("DVD-RW holding ISO 9660") << "DVD-RW" << false;
        // Its status may read empty; the UDF file system says otherwise.
        QTest::newRow("DVD+RW holding UDF") << "DVD+RW" << true;
    }

    void rewritableDiscsWithDataAreErasedFirst()
    {
        QFETCH(QString, medium);
        QFETCH(bool, udf);
        Sandbox box;
        // The file goes into the ISO 9660 session only. In the UDF row the fixture ignores this
        // folder and records an empty file system instead.
        writeFile(box.dir / "old/gone.txt", "old data\n");
        QVERIFY(box.addRecorderWithSession(medium, box.dir / "old", udf));
        Tfrm_Main w;
        QVERIFY(startWindow(w, {"MP3"}));
        writeBytes(box.dir / "new/fresh.mp3", mp3(990));
        addPaths(w, {qpath(box.dir / "new/fresh.mp3")});
        Answerer answers;
        // OK agrees to the erasure. The step is queued before the burn starts, as the box opens
        // while burnAndWait is running.
        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Ok);
        const QString log = burnAndWait(w);
        QVERIFY2(answers.allAnswered() && answers.unexpected.isEmpty(), qPrintable(log));
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        const auto onDisc = extract(box.exportImage(), qpath(box.dir / "out"), "iso");
        // A single file on the disc shows that the old session was erased and not carried over,
        // since gone.txt would make it two.
        QCOMPARE(onDisc.size(), size_t(1));
        QVERIFY(onDisc.count("fresh.mp3"));
        w.close();
    }

    void blankOverwritableDiscIsWrittenWithoutAQuestion()
    {
        Rig r;
        QVERIFY(r.start("MP3", "DVD+RW"));
        addPaths(r.w, {r.sources()});
        // No step is queued, so a question about erasing would be recorded in `unexpected`, which
        // is checked after the burn.
        Answerer answers;
        // The prepare window of this tool cannot be cancelled.
        bool prepareSeen = false, cancelOffered = false;
        // The watcher looks at the prepare window at the moment it is shown. Cancel counts as
        // offered only if its panel is not hidden and the button is enabled, and prepareSeen keeps
        // the check from passing when no such window appeared.
        ShowWatcher watch([&](QObject* o) {
            if (auto* prepare = qobject_cast<compilation::Tfrm_Prepare*>(o)) {
                prepareSeen = true;
                cancelOffered = !prepare->pnl_Bottom->isHidden() && prepare->btn_Cancel->isEnabled();
            }
        });
        const QString log = burnAndWait(r.w);
        QVERIFY2(log.contains("Burn process completed successfully"), qPrintable(log));
        QVERIFY2(answers.unexpected.isEmpty(), qPrintable(answers.unexpected.join("; ")));
        QVERIFY(prepareSeen);
        QVERIFY(!cancelOffered);
        r.w.close();
    }

    // --- The run --------------------------------------------------------------------

    void twoCopiesPromptForTheSecondDisc()
    {
        Rig r;
        // Ejecting is turned on for this test so that the tray opens between the copies, and
        // SaveLog lets the stored log be checked at the end.
        r.box.settings("Eject=1\nSleep=0\nConfirm=0\nSaveLog=1\n");
        QVERIFY(r.start("MP3", "CD-R"));
        addPaths(r.w, {r.sources()});
        Answerer answers;
        QString firstDisc;
        answers.expect(isInsertPrompt, [&](QWidget* m) {
            auto* prompt = static_cast<shell::Tfrm_Insert*>(m);
            QTRY_VERIFY_WITH_TIMEOUT(prompt->btn_Cancel->isEnabled(), 10000);
            // The first disc has to be exported before the new one is inserted into the same
            // recorder, as afterwards it can no longer be reached there. OK is pressed last, when
            // the blank CD-R is in place.
            firstDisc = r.box.exportImage("E", "first.img");
            QVERIFY(r.box.vrec({"insert", r.box.recorder(), "CD-R"}));
            prompt->btn_OK->click();
        });
        r.w.int_Copies = 2;
        const QString log = burnAndWait(r.w);
        QVERIFY2(answers.allAnswered(), qPrintable(log));
        QVERIFY(log.contains("Disc #1 of 2"));
        QVERIFY(log.contains("Disc #2 of 2"));
        QCOMPARE(countOf(log, "Burn process completed successfully"), 2);
        // The head: caption, drive, then the medium and the speed.
        const QStringList lines = log.split('\n');
        QCOMPARE(lines.value(0), r.w.str_Title);
        QCOMPARE(lines.value(1), r.w.cb_Drive->currentText());
        QVERIFY2(QRegularExpression(R"(^CD-R, \d+ KB/s$)").match(lines.value(2)).hasMatch(), qPrintable(lines.value(2)));
        // The drive belongs to the head of the log and must appear once for the whole job, not
        // once for each copy.
        QCOMPARE(countOf(log, r.w.cb_Drive->currentText()), 1);
        QCOMPARE(xorrisoFiles(firstDisc), xorrisoFiles(r.box.exportImage()));
        QVERIFY(r.box.logText().contains("Disc #2 of 2"));
        r.w.close();
    }

    // The erase question refused before copy 2 of 3 ends copy 2 only; copy 3
    // follows on the same rewritable disc, erased this time.
    void refusedEraseEndsThatCopyOnly()
    {
        Rig r;
        QVERIFY(r.start("MP3", "CD-RW"));
        addPaths(r.w, {r.sources()});
        Answerer answers;
        // The blank disc raises no question for copy 1. From then on it holds data, so the
        // question comes before copy 2, where it is refused, and again before copy 3, where it is
        // accepted.
        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Cancel);
        answers.expectBox("The rewritable disc you inserted is not empty.", QMessageBox::Ok);
        r.w.int_Copies = 3;
        const QString log = burnAndWait(r.w);
        QVERIFY2(answers.allAnswered() && answers.unexpected.isEmpty(), qPrintable(log));
        QVERIFY(log.contains("Disc #1 of 3"));
        // The heading of copy 2 must be missing, because the refusal comes before it is logged.
        // Copies 1 and 3 give the two successes counted below.
        QVERIFY(!log.contains("Disc #2 of 3"));
        QVERIFY(log.contains("Disc #3 of 3"));
        QCOMPARE(countOf(log, "Burn process completed successfully"), 2);
        r.w.close();
    }

    void cancelDuringTheBurnEndsTheJob()
    {
        Rig r;
        QVERIFY(r.start("AVCHD", "BD-R"));
        // 16 << 20 is 16777216 bytes, which gives the engine progress to report while the burn is
        // running.
        writeFile(r.box.dir / "big/stream.m2ts", std::string(16 << 20, 's'));
        addPaths(r.w, {qpath(r.box.dir / "big")});
        Answerer answers;
        answers.expectBox("Are you sure you want to cancel?", QMessageBox::Yes);
        // The window has its own handler in this slot. It is saved and called first on each
        // report, so the window works as usual and the test only adds the press.
        auto progress = r.w.sdk_Burner->OnProcess;
        bool pressed = false;
        r.w.sdk_Burner->OnProcess = [&, progress](engine::TBurnEngine* s, float p, float b, float c, double bw,
                                                  double is) {
            progress(s, p, b, c, bw, is);
            if (!pressed && r.w.bool_Burning) {
                // The flag is set before the click because the click opens a modal question.
                // Progress reports that arrive while it is open would otherwise press Cancel
                // again.
                pressed = true;
                r.w.btn_Cancel->click();
            }
        };
        int burnDone = 0;
        auto done = r.w.sdk_Burner->OnBurnDone;
        r.w.sdk_Burner->OnBurnDone = [&, done](engine::TBurnEngine* s, const QString& e) {
            ++burnDone;
            done(s, e);
        };
        r.w.int_Copies = 2;
        const QString log = burnAndWait(r.w);
        QVERIFY2(pressed && answers.allAnswered(), qPrintable(log));
        // Two copies were asked for, so a count of one shows that cancelling ended the whole job
        // and did not go on to the next copy.
        QCOMPARE(burnDone, 1);
        QVERIFY(log.contains("Cancelling"));
        QVERIFY2(log.contains("Burn process failed ("), qPrintable(log));
        QCOMPARE(r.w.pnl_Action->text(), QString("Process failed"));
        QVERIFY(!log.contains("Disc #2 of 2"));
        QVERIFY(!r.w.bool_Burning);
        r.w.close();
    }

    void damagedSectorFailsTheReadBack()
    {
        Rig r;
        r.box.settings("Eject=0\nSleep=0\nConfirm=0\nVerify=1\n");
        QVERIFY(r.start("MP3", "DVD+R"));
        // 1 << 20 bytes fill 512 sectors of 2048 bytes, which leaves plenty of room to damage one
        // in the middle of the file.
        writeFile(r.box.dir / "src/big.mp3", std::string(1 << 20, 'v'));
        writeBytes(r.box.dir / "src/small.mp3", mp3(440));
        addPaths(r.w, {qpath(r.box.dir / "src")});
        auto done = r.w.sdk_Burner->OnBurnDone;
        QString damaged;
        r.w.sdk_Burner->OnBurnDone = [&, done](engine::TBurnEngine* s, const QString& error) {
            // This runs between the writing and the read-back. The sector has to be damaged before
            // the window's own handler is called, as that handler carries the job on to the
            // verification.
            if (error.isEmpty() && damaged.isEmpty()) {
                const Command lba = run("xorriso", {"-indev", "stdio:" + r.box.exportImage(), "-find", "/", "-name",
                                                    "big.mp3", "-exec", "report_lba"});
                for (const QString& line : lba.out.split('\n'))
                    if (line.contains("File data lba:")) {
                        // After the first colon the line holds the extent number, the start sector
                        // and the sector count, separated by commas. Start plus half the count is
                        // a sector inside the file: a start of 300 with 512 sectors would give
                        // 556.
                        const QStringList f = line.section(':', 1).split(',');
                        damaged = QString::number(f.value(1).trimmed().toInt() + f.value(2).trimmed().toInt() / 2);
                    }
                if (!damaged.isEmpty())
                    r.box.vrec({"damage", r.box.recorder(), damaged, "1"});
            }
            done(s, error);
        };
        const QString log = burnAndWait(r.w);
        QVERIFY(!damaged.isEmpty());
        QVERIFY2(log.contains("Verify process started"), qPrintable(log));
        // The error must name the damaged file and not the small one beside it. Case is ignored,
        // so the test does not depend on how the path is spelled in the log.
        QVERIFY2(log.contains(QRegularExpression("Unable to read file E:.*big.mp3", QRegularExpression::CaseInsensitiveOption)),
                 qPrintable(log));
        QVERIFY(log.contains("Verify process failed"));
        QVERIFY(!log.contains("Verify process completed successfully"));
        r.w.close();
    }

    void closingDuringTheReadBackIsRefused()
    {
        Rig r;
        r.box.settings("Eject=0\nSleep=0\nConfirm=0\nVerify=1\n");
        QVERIFY(r.start("MP3", "DVD+R"));
        writeFile(r.box.dir / "src/big.mp3", std::string(4 << 20, 'v'));
        writeBytes(r.box.dir / "src/small.mp3", mp3(440));
        addPaths(r.w, {qpath(r.box.dir / "src")});
        bool closedDuringReadBack = false;
        QTimer poll;
        // A timer with interval 0 fires whenever the event loop has nothing else to do.
        // burnAndWait runs that loop, so the poll notices the read-back soon after it has begun.
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (r.w.bool_Verifying && !closedDuringReadBack) {
                // The flag is set before close() so that later ticks, including any that come
                // during the call, do not try again. close() must return false here, yet the
                // attempt still cancels the read-back, as the log shows below.
                closedDuringReadBack = true;
                QVERIFY(!r.w.close());
            }
        });
        poll.start();
        const QString log = burnAndWait(r.w);
        poll.stop();
        QVERIFY2(closedDuringReadBack, qPrintable(log));
        QVERIFY(r.w.isVisible());
        QVERIFY2(log.contains("Operation cancelled by user"), qPrintable(log));
        QVERIFY(!log.contains("Verify process completed successfully"));
        QVERIFY(r.w.btn_Advance->isVisible());
        // With the job over, the same call must now succeed, so the refusal was tied to the
        // running read-back and not left behind in the window.
        r.w.close();
        QVERIFY(!r.w.isVisible());
    }
};

// The macro supplies main() with a QApplication, which the widgets need. The moc output is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(VidorraWindowTest)
#include "vidorra_window_test.moc"
