// The disc verifier's real window in this process: discs made by xorriso
// (ISO 9660 with Joliet and Rock Ridge, nested folders, a hidden and an
// empty file, links) and by the UDF image tool, each on a virtual DVD-R
// damaged with pyrovane-vrec at sectors the independent tools name; the
// boxes answered through their buttons.

#include "engine/burn_engine.h"
#include "tests/support/iso_extents.h"
#include "tests/support/modal_answerer.h"
#include "tests/utilities/utility_sandbox.h"
#include "utilities/prooflin/frm_verify.h"
#include "utilities/prooflin/prooflin_main.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <map>

using pyrovane::prooflin::Tfrm_Main;
using pyrovane::prooflin::Tfrm_Verify;
using pyrovane::test::Answerer;
using pyrovane::test::qpath;
using pyrovane::test::runCommand;
using pyrovane::test::writeFile;
namespace fsys = std::filesystem;

namespace {

struct Extent {
    qint64 lba = 0;
    qint64 blocks = 0;
};

// Bytes nobody else holds: a file's name repeated with a counter.
std::string uniqueBytes(const std::string& tag, size_t size)
{
    std::string s;
    for (size_t i = 0; s.size() < size; ++i)
        s += "<" + tag + ":" + std::to_string(i) + ">";
    s.resize(size);
    return s;
}

// The tree of every disc: files A to E of several sectors each, nested
// folders, a hidden and an empty file, a link out of its folder and a loop.
void makeTree(const fsys::path& src)
{
    writeFile(src / "A.bin", uniqueBytes("A", 5 * 2048));
    writeFile(src / "docs/B.bin", uniqueBytes("B", 3 * 2048 + 100));
    writeFile(src / "docs/deep/C.bin", uniqueBytes("C", 4 * 2048 + 17));
    writeFile(src / "pair/D.bin", uniqueBytes("D", 3 * 2048));
    writeFile(src / "pair/E.bin", uniqueBytes("E", 3 * 2048));
    writeFile(src / "docs/deep/.hidden", "hidden\n");
    writeFile(src / "docs/empty.txt", "");
    writeFile(src / "readme.txt", uniqueBytes("R", 700));
    fsys::create_symlink("../A.bin", src / "pair/to_a");
    fsys::create_symlink("..", src / "docs/deep/up");
}

// File extents of an ISO image as xorriso reports them, by file name.
std::map<QString, Extent> isoExtents(const QString& image)
{
    std::map<QString, Extent> out;
    for (const auto& [path, extents] : pyrovane::test::reportLba(image.toStdString(), "/"))
        if (!extents.empty())
            out[QString::fromStdString(path).section('/', -1)] = {extents.front().lba, extents.front().blocks};
    return out;
}

int xorrisoFileCount(const QString& image)
{
    const auto r = runCommand("xorriso", {"-indev", image, "-find", "/", "-type", "f"});
    int n = 0;
    for (const QString& line : r.out.split('\n'))
        if (line.startsWith("'/"))
            ++n;
    return n;
}

// The first sector of each file's content in an image, found by its unique
// bytes at a sector boundary.
std::map<QString, Extent> contentExtents(const QString& image, const std::map<QString, qint64>& sizes,
                                         const fsys::path& src)
{
    QFile f(image);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    std::map<QString, Extent> out;
    for (const auto& [rel, size] : sizes) {
        QFile file(qpath(src / rel.toStdString()));
        file.open(QIODevice::ReadOnly);
        const QByteArray head = file.read(256);
        for (qsizetype at = bytes.indexOf(head); at >= 0; at = bytes.indexOf(head, at + 1))
            if (at % 2048 == 0) {
                out[rel.section('/', -1)] = {at / 2048, (size + 2047) / 2048};
                break;
            }
    }
    return out;
}

struct Row {
    QString name, path, error;
    bool errorIcon = false;
};

QList<Row> rowsOf(const Tfrm_Main& w)
{
    QList<Row> rows;
    const QIcon error = QIcon::fromTheme("dialog-error", w.style()->standardIcon(QStyle::SP_MessageBoxCritical));
    for (int i = 0; i < w.lw_Files->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = w.lw_Files->topLevelItem(i);
        rows << Row{it->text(0), it->text(1), it->text(2),
                    it->icon(0).cacheKey() == error.cacheKey()
                        || it->icon(0).pixmap(16).toImage() == error.pixmap(16).toImage()};
    }
    return rows;
}

struct BoxSeen {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Expects the next box and keeps what it showed.
void expectResultBox(Answerer& answers, BoxSeen& seen)
{
    answers.expect([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
                   [&seen](QWidget* w) {
                       auto* box = static_cast<QMessageBox*>(w);
                       seen = {box->text(), box->icon()};
                       box->button(QMessageBox::Ok)->click();
                   });
}

} // namespace

class ProoflinWindowTest : public QObject {
    Q_OBJECT

    // A virtual DVD-R E holding `image` as its one session.
    bool discWith(pyrovane::test::UtilitySandbox& box, const QString& image)
    {
        return box.create("E") && box.insert("E", {"DVD-R", "--from", image});
    }

    BoxSeen verify(Tfrm_Main& w)
    {
        Answerer answers;
        BoxSeen seen;
        expectResultBox(answers, seen);
        w.btn_Verify->click();
        return seen;
    }

private slots:
    // Sectors of the middle of A, the first of B, the last of C and one
    // range over the end of D and the start of E give exactly those five
    // rows, each with the fixed error icon, "Errors: 5" and the failed box
    // with the number of files xorriso finds; the links are neither walked
    // nor counted. A damaged sector in free space leaves the disc good.
    void isoDiscWithDamagedFiles()
    {
        pyrovane::test::UtilitySandbox box;
        const fsys::path src = box.dir / "src";
        makeTree(src);
        const QString image = qpath(box.dir / "disc.iso");
        QCOMPARE(runCommand("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", image, qpath(src)}).exitCode, 0);
        const auto lba = isoExtents(image);
        const int files = xorrisoFileCount(image);
        QCOMPARE(files, 8);
        QVERIFY(discWith(box, image));

        // Free space first: the disc still verifies.
        QVERIFY(box.vrec({"damage", box.recorder("E"), "100000", "3"}));
        {
            Tfrm_Main w;
            QVERIFY(pyrovane::test::startWindow(w));
            const BoxSeen good = verify(w);
            QCOMPARE(good.text, QString("Verify process completed successfully.\n\n%1 files checked").arg(files));
            QCOMPARE(good.icon, QMessageBox::Information);
            QCOMPARE(w.lw_Files->topLevelItemCount(), 0);
            QCOMPARE(w.lbl_Status->text(), QString("Errors: 0"));
            QCOMPARE(w.int_Files, files);
        }

        const Extent d = lba.at("D.bin"), e = lba.at("E.bin");
        QVERIFY2(e.lba >= d.lba + d.blocks, "E follows D");
        for (const auto& [name, ext] : lba)
            if (name != "D.bin" && name != "E.bin")
                QVERIFY2(ext.blocks == 0 || ext.lba + ext.blocks <= d.lba || ext.lba > e.lba, qPrintable(name));
        const QList<QStringList> damage{
            {QString::number(lba.at("A.bin").lba + 2), "1"},
            {QString::number(lba.at("B.bin").lba), "1"},
            {QString::number(lba.at("C.bin").lba + lba.at("C.bin").blocks - 1), "1"},
            {QString::number(d.lba + d.blocks - 1), QString::number(e.lba - (d.lba + d.blocks - 1) + 1)},
        };
        for (const QStringList& range : damage)
            QVERIFY(box.vrec(QStringList{"damage", box.recorder("E")} + range));

        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        const BoxSeen failed = verify(w);
        QCOMPARE(failed.text, QString("Verify process failed.\n\n%1 files checked").arg(files));
        QCOMPARE(failed.icon, QMessageBox::Critical);
        QCOMPARE(w.lbl_Status->text(), QString("Errors: 5"));
        std::map<QString, Row> rows;
        for (const Row& r : rowsOf(w))
            rows[r.name] = r;
        QCOMPARE(rows.size(), size_t(5));
        const std::map<QString, QString> folders{{"A.bin", "E:\\"},
                                                 {"B.bin", "E:\\docs\\"},
                                                 {"C.bin", "E:\\docs\\deep\\"},
                                                 {"D.bin", "E:\\pair\\"},
                                                 {"E.bin", "E:\\pair\\"}};
        for (const auto& [name, folder] : folders) {
            QVERIFY2(rows.count(name), qPrintable(name));
            QCOMPARE(rows[name].path, folder);
            QCOMPARE(rows[name].error, QString("Unable to read file"));
            QVERIFY2(rows[name].errorIcon, qPrintable(name));
        }

        // Sorting: the first click on Name sorts ascending, the second
        // descending; a click on Path then sorts by Path ascending.
        auto column = [&](int c) {
            QStringList texts;
            for (int i = 0; i < w.lw_Files->topLevelItemCount(); ++i)
                texts << w.lw_Files->topLevelItem(i)->text(c);
            return texts;
        };
        w.lw_FilesColumnClick(0);
        QCOMPARE(column(0), QStringList({"A.bin", "B.bin", "C.bin", "D.bin", "E.bin"}));
        w.lw_FilesColumnClick(0);
        QCOMPARE(column(0), QStringList({"E.bin", "D.bin", "C.bin", "B.bin", "A.bin"}));
        w.lw_FilesColumnClick(1);
        QCOMPARE(column(1), QStringList({"E:\\", "E:\\docs\\", "E:\\docs\\deep\\", "E:\\pair\\", "E:\\pair\\"}));
        QVERIFY(!w.sortDescending());
    }

    // The same damage on a UDF disc of the image tool, the sectors found by
    // each file's own content in the image.
    void udfDiscWithDamagedFiles()
    {
        pyrovane::test::UtilitySandbox box;
        const fsys::path src = box.dir / "src";
        makeTree(src);
        fsys::remove(src / "pair/to_a");
        fsys::remove(src / "docs/deep/up");
        const QString image = qpath(box.dir / "disc.udf");
        const auto made = runCommand(QStringLiteral(PYROVANE_PROGRAM_DIR "/rastrel"),
                                     {"UDF", qpath(src) + "/*", image, "-X"},
                                     {"APPDATA=" + qpath(box.dir / "rastrel-appdata"), "PYROVANE_VIRTUAL_RECORDERS="});
        QCOMPARE(made.exitCode, 0);
        QVERIFY(QFile::exists(image));
        const std::map<QString, qint64> sizes{{"A.bin", 5 * 2048},
                                              {"docs/B.bin", 3 * 2048 + 100},
                                              {"docs/deep/C.bin", 4 * 2048 + 17},
                                              {"pair/D.bin", 3 * 2048},
                                              {"pair/E.bin", 3 * 2048}};
        const auto at = contentExtents(image, sizes, src);
        QCOMPARE(at.size(), size_t(5));
        QVERIFY(discWith(box, image));
        const Extent d = at.at("D.bin"), e = at.at("E.bin");
        QVERIFY2(e.lba >= d.lba + d.blocks || d.lba >= e.lba + e.blocks, "D and E apart");
        const Extent first = d.lba < e.lba ? d : e, second = d.lba < e.lba ? e : d;
        const QList<QStringList> damage{
            {QString::number(at.at("A.bin").lba + 2), "1"},
            {QString::number(at.at("B.bin").lba), "1"},
            {QString::number(at.at("C.bin").lba + at.at("C.bin").blocks - 1), "1"},
            {QString::number(first.lba + first.blocks - 1), "1"},
            {QString::number(second.lba), "1"},
        };
        for (const QStringList& range : damage)
            QVERIFY(box.vrec(QStringList{"damage", box.recorder("E")} + range));

        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        const BoxSeen failed = verify(w);
        int files = 0; // the source tree's files: the links are gone
        for (const auto& e : fsys::recursive_directory_iterator(src))
            files += e.is_regular_file() ? 1 : 0;
        QCOMPARE(files, 8);
        QCOMPARE(failed.text, QString("Verify process failed.\n\n%1 files checked").arg(files));
        QCOMPARE(w.lbl_Status->text(), QString("Errors: 5"));
        QStringList names;
        for (const Row& r : rowsOf(w))
            names << r.name;
        names.sort();
        QCOMPARE(names, QStringList({"A.bin", "B.bin", "C.bin", "D.bin", "E.bin"}));
    }

    // A damaged directory gives its folder's row instead of a success with
    // its files unread.
    void damagedFolderIsListed()
    {
        pyrovane::test::UtilitySandbox box;
        const fsys::path src = box.dir / "src";
        makeTree(src);
        const QString image = qpath(box.dir / "disc.iso");
        QCOMPARE(runCommand("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", image, qpath(src)}).exitCode, 0);
        QVERIFY(discWith(box, image));
        // The extent of "deep" in both the ISO 9660 and the Joliet tree.
        int damaged = 0;
        for (const QStringList& args : {QStringList{"-l", "-i", image}, QStringList{"-J", "-l", "-i", image}}) {
            const auto listing = runCommand("isoinfo", args);
            QString folder;
            for (const QString& line : listing.out.split('\n')) {
                if (line.startsWith("Directory listing of "))
                    folder = line.mid(21).trimmed();
                if (folder.compare("/docs/", Qt::CaseInsensitive) == 0 && line.startsWith('d')
                    && line.trimmed().endsWith("deep", Qt::CaseInsensitive)) {
                    const QString extent = line.section('[', 1).section(']', 0, 0).trimmed().section(' ', 0, 0);
                    QVERIFY(box.vrec({"damage", box.recorder("E"), extent, "1"}));
                    ++damaged;
                }
            }
        }
        QCOMPARE(damaged, 2);

        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        const BoxSeen failed = verify(w);
        QVERIFY2(failed.text.startsWith("Verify process failed."), qPrintable(failed.text));
        const QList<Row> rows = rowsOf(w);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QString("deep"));
        QCOMPARE(rows[0].path, QString("E:\\docs\\"));
        QCOMPARE(rows[0].error, QString("Unable to read folder"));
    }

    // An audio CD: each track is a "TrackNN.cda" file of the root, read from
    // its first sector to its last, so the disc verifies with one file per
    // track pyrovane-vrec shows; a damaged sector inside the second track
    // lists that track alone.
    void audioCdTracksAreReadLikeFiles()
    {
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E"));
        QVERIFY(!box.insertAudioCd("E").isEmpty());
        QList<Extent> tracks;
        for (const QString& line : box.show("E").split('\n')) {
            const QStringList w = line.split(' ');
            // "track N session S start LBA sectors COUNT audio"
            if (w.size() >= 9 && w[0] == "track" && w[8] == "audio")
                tracks << Extent{w[5].toLongLong(), w[7].toLongLong()};
        }
        QCOMPARE(tracks.size(), 2);
        {
            Tfrm_Main w;
            QVERIFY(pyrovane::test::startWindow(w));
            const BoxSeen good = verify(w);
            QCOMPARE(good.text, QString("Verify process completed successfully.\n\n%1 files checked").arg(tracks.size()));
            QCOMPARE(w.lbl_Status->text(), QString("Errors: 0"));
        }
        QVERIFY(box.vrec({"damage", box.recorder("E"), QString::number(tracks[1].lba + tracks[1].blocks / 2), "1"}));
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        const BoxSeen failed = verify(w);
        QCOMPARE(failed.text, QString("Verify process failed.\n\n%1 files checked").arg(tracks.size()));
        const QList<Row> rows = rowsOf(w);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QString("Track02.cda"));
        QCOMPARE(rows[0].path, QString("E:\\"));
        QCOMPARE(rows[0].error, QString("Unable to read file"));
        QVERIFY(rows[0].errorIcon);
    }

    void noDiscShowsTheErrorBox()
    {
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E"));
        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        Answerer answers;
        BoxSeen seen;
        expectResultBox(answers, seen);
        w.btn_Verify->click();
        QCOMPARE(seen.text, QString("There is no disc in the drive."));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(w.lw_Files->topLevelItemCount(), 0);
        QCOMPARE(w.lbl_Status->text(), QString());
    }

    // Cancel in the middle of a large file: the walk stops there, that file
    // is not listed, and the box says cancelled, neither success nor failure.
    void cancelEndsWithTheCancelledBox()
    {
        pyrovane::test::UtilitySandbox box;
        const fsys::path src = box.dir / "src";
        writeFile(src / "a_first.txt", "first\n");
        writeFile(src / "b_big.bin", uniqueBytes("big", 24 << 20));
        writeFile(src / "c_last.txt", "last\n");
        const QString image = qpath(box.dir / "disc.iso");
        QCOMPARE(runCommand("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-o", image, qpath(src)}).exitCode, 0);
        QVERIFY(discWith(box, image));

        Tfrm_Main w;
        QVERIFY(pyrovane::test::startWindow(w));
        // Runs on every pass of the event loop, also inside the walk's own
        // event processing between blocks.
        QTimer cancel;
        cancel.setInterval(0);
        bool clicked = false;
        QString cancelledIn;
        connect(&cancel, &QTimer::timeout, this, [&] {
            auto* verify = qobject_cast<Tfrm_Verify*>(QApplication::activeModalWidget());
            if (verify == nullptr || clicked || !verify->lbl_File->text().endsWith("b_big.bin"))
                return;
            clicked = true;
            cancelledIn = verify->lbl_File->text();
            verify->btn_Cancel->click();
        });
        cancel.start();
        const BoxSeen seen = verify(w);
        cancel.stop();
        QVERIFY(clicked);
        QCOMPARE(cancelledIn, QString("E:\\b_big.bin"));
        QCOMPARE(seen.text, QString("Verify process cancelled.\n\n2 files checked"));
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(w.lw_Files->topLevelItemCount(), 0);
        QCOMPARE(w.int_Files, 2);
    }

    // The keys the verifier writes: [Verify] size, state and columns; every
    // other key stays as it was, and none of [Pyrovane] is added.
    void settingsKeepOnlyTheWindowKeys()
    {
        pyrovane::test::UtilitySandbox box;
        QVERIFY(box.create("E"));
        box.writeSettings("[Pyrovane]\nTheme=Nope\nLowSpeed=1\n[Verify]\nColumn2=333\nHeight=450\n");
        {
            Tfrm_Main w;
            QVERIFY(pyrovane::test::startWindow(w));
            QCOMPARE(w.lw_Files->header()->sectionSize(1), 333);
            QCOMPARE(w.height(), 450);
            QCOMPARE(w.lw_Files->header()->sectionSize(0), 280);
            w.lw_Files->header()->resizeSection(2, 123);
            w.resize(640, 480);
            QVERIFY(w.close());
        }
        const QString ini = QString::fromStdString(box.settings());
        QVERIFY2(ini.startsWith("[Pyrovane]\nTheme=Nope\nLowSpeed=1\n[Verify]\n"), qPrintable(ini));
        QStringList verifyKeys = ini.section("[Verify]\n", 1).split('\n', Qt::SkipEmptyParts);
        verifyKeys.sort();
        QCOMPARE(verifyKeys, QStringList({"Column1=280", "Column2=333", "Column3=123", "Height=480",
                                          "Maximized=0", "Width=640"}));
    }

    // A settings file the tool cannot read is said once, in a box (the
    // window shows no log), and never replaced.
    void unreadableSettingsAreSaidAndKept() { pyrovane::test::startOverUnreadableSettings<Tfrm_Main>(); }
};

QTEST_MAIN(ProoflinWindowTest)
#include "prooflin_window_test.moc"
