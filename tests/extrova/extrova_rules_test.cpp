// The image browser's rules without a window: track names from a CUE
// sheet and the files they are saved as, the sheet's encodings, the size,
// totals and selection lines, the folder above the one listed, and the
// numbered names of tracks whose files exist.

#include "tests/support/temp_dir.h"
#include "utilities/extrova/cue_titles.h"
#include "utilities/extrova/frm_extract_audio.h"
#include "utilities/extrova/image_rows.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <filesystem>

using namespace pyrovane::extrova;
namespace fsys = std::filesystem;

namespace {

// The expected texts need English separators, as in "1,023 bytes" and "538.33 MB", so the default
// locale is set before each test. It is process-wide and is not put back afterwards.
struct EnglishLocale : ::testing::Test {
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};

QStringList lines(const char* text) { return QString::fromUtf8(text).split('\n'); }

using CueTitles = EnglishLocale;

TEST_F(CueTitles, PerformerAndTitleOfATracksOwnSection)
{
    // Tracks 6, 8, 9 and 12 are left out, and 1, 10, 11 and 100 share digits, so a number must
    // match whole: a search for track 1 may not stop at track 10.
    const QStringList sheet = lines(R"(PERFORMER "Disc Artist"
TITLE "Disc"
FILE "a.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Intro"
    PERFORMER "Band"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Untitled"
    INDEX 01 01:00:00
  TRACK 03 AUDIO
    INDEX 01 02:00:00
  TRACK 04 AUDIO
    REM TITLE "not a title"
    PERFORMER "Next Band"
  TRACK 05 AUDIO
    TITLE TITLED
  TRACK 07 AUDIO
    PERFORMER "Seven"
  TRACK 10 AUDIO
    TITLE "Ten"
  TRACK 11 AUDIO
    PERFORMER "Eleven"
  TRACK 100 AUDIO
    TITLE "Hundred"
)");
    const struct {
        int track;
        const char* name;
    } rows[] = {
        {1, "Band - Intro"},
        // Only the command word is taken off: "Untitled" keeps its letters.
        {2, "Untitled"},
        // Nothing in its section; the next track's PERFORMER is not taken.
        {3, "Track 03"},
        // A command word inside a line is no command.
        {4, "Next Band"},
        {5, "TITLED"},
        {6, "Track 06"},
        {7, "Seven"},
        {10, "Ten"},
        {100, "Hundred"},
        {12, "Track 12"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(GetCDText(sheet, r.track), QString::fromUtf8(r.name)) << r.track;
    // A track line as the first line of the sheet is no section.
    EXPECT_EQ(GetCDText(lines("TRACK 01 AUDIO\nTITLE \"First\""), 1), "Track 01");
    // An empty sheet falls back to the numbered name as well.
    EXPECT_EQ(GetCDText({}, 1), "Track 01");
}

TEST_F(CueTitles, SheetsAreReadByTheirByteOrderMarkElseAsUtf8ElseAsWindows1252)
{
    // The en dash and the euro sign are bytes 96 and 80 in Windows-1252 but control characters in
    // Latin-1, so the two encodings give different titles here.
    const QString title = QString::fromUtf8("Grüße – €");
    const QByteArray body = "FILE \"a.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    TITLE \"";
    QByteArray utf16;
    utf16.append("\xFF\xFE");
    const QString text = QString::fromLatin1(body) + title + QStringLiteral("\"\r\n");
    // Low byte first, as the mark FF FE announces: the euro sign, U+20AC, becomes AC 20.
    for (QChar c : text) {
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    // FC and DF followed by "e" are not valid UTF-8, which forces the Windows-1252 reading. That
    // literal is split before the "e" because a hex escape would take it as one more digit.
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"UTF-8", body + title.toUtf8() + "\"\r\n"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + body + title.toUtf8() + "\"\r\n"},
        {"Windows-1252", body + QByteArray("Gr\xFC\xDF" "e \x96 \x80") + "\"\r\n"},
        {"UTF-16 with a mark", utf16},
    };
    for (const auto& r : rows) {
        const QStringList read = cueLines(r.bytes);
        // Compared whole, so a byte order mark left at the front or a carriage return left at the
        // end would fail.
        EXPECT_EQ(read.first(), "FILE \"a.bin\" BINARY") << r.name;
        EXPECT_EQ(GetCDText(read, 1), title) << r.name;
    }
}

TEST_F(CueTitles, TrackFilesAreOneSafeNameOfAtMost255Bytes)
{
    const QString longName = QString(300, QChar(0x00E9)); // two bytes each
    // Separators and control characters each become one underscore. "." and ".." get an underscore
    // in front, while the dots of a longer name stay. A blank or empty name falls back to the
    // track number.
    const struct {
        QString display;
        int track;
        QString file;
    } rows[] = {
        {"Band - Intro", 1, "Band - Intro.wav"},
        {"AC/DC - Back\\Black", 2, "AC_DC - Back_Black.wav"},
        {QString("a\tb") + QChar(0x7F) + "c" + QChar(1), 3, "a_b_c_.wav"},
        {"..", 4, "_...wav"},
        {".", 5, "_..wav"},
        {"   ", 6, "Track 06.wav"},
        {"", 12, "Track 12.wav"},
        {"../../etc/passwd", 7, ".._.._etc_passwd.wav"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(trackFileName(r.display, r.track), r.file) << r.display.toStdString();
    // The name is 600 bytes long and ".wav" takes 4, leaving 251 for the rest. 125 whole
    // characters fill 250 of them, so the result is 254 bytes; half a character more would decode
    // to a replacement character.
    const QString fitted = trackFileName(longName, 1);
    EXPECT_LE(fitted.toUtf8().size(), 255);
    EXPECT_GE(fitted.toUtf8().size(), 254);
    EXPECT_TRUE(fitted.endsWith(".wav"));
    EXPECT_FALSE(fitted.contains(QChar::ReplacementCharacter));
}

using ImageRowTexts = EnglishLocale;

TEST_F(ImageRowTexts, SizeTotalsAndSelectionLines)
{
    const UnitTexts u;
    // The unit is chosen before rounding: 1048575 is still below one MB, so it is shown in KB and
    // rounds up to "1,024 KB". MB and GB keep up to two decimals, KB none. The last size no longer
    // fits in 32 bits.
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0 bytes"}, {1023, "1,023 bytes"}, {1024, "1 KB"}, {2048, "2 KB"}, {1048575, "1,024 KB"},
                 {1048576, "1 MB"}, {564480000, "538.33 MB"}, {1073741824, "1 GB"}, {4831838208LL, "4.5 GB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(sizeText(s.bytes, u), s.text) << s.bytes;

    // The numbers are bytes, files and folders, in that order. A zero count drops its label, and
    // with no items at all the line is empty. The blank at the end belongs to the text.
    const QString t = "Total size:";
    EXPECT_EQ(totalsLine(t, 0, 0, 0, "Files:", "Folders:", u), "");
    EXPECT_EQ(totalsLine(t, 0, 0, 2, "Files:", "Folders:", u), "Total size: 0 bytes (Folders: 2) ");
    EXPECT_EQ(totalsLine(t, 3072, 3, 2, "Files:", "Folders:", u), "Total size: 3 KB (Files: 3, Folders: 2) ");
    EXPECT_EQ(totalsLine(t, 564480000, 12, 0, "Files:", "Folders:", u), "Total size: 538.33 MB (Files: 12) ");
    EXPECT_EQ(totalsLine(t, 5000, 1234, 0, "Files:", "Folders:", u), "Total size: 5 KB (Files: 1,234) ");

    // Unlike the totals line, this one does not group its counts: 1234 here, 1,234 there.
    const QString s = "Selected:";
    EXPECT_EQ(selectionLine(s, 2048, 2, 0, "Files:", "Folders:", u), "Selected: 2 KB (Files: 2) ");
    EXPECT_EQ(selectionLine(s, 0, 0, 1, "Files:", "Folders:", u), "Selected: 0 bytes (Folders: 1) ");
    EXPECT_EQ(selectionLine(s, 1048576, 1, 1, "Files:", "Folders:", u), "Selected: 1 MB (Files: 1, Folders: 1) ");
    EXPECT_EQ(selectionLine(s, 9, 1234, 0, "Files:", "Folders:", u), "Selected: 9 bytes (Files: 1234) ");
}

TEST(ImageRowPaths, FolderAboveAndPathsOfEntries)
{
    const struct {
        const char* current;
        const char* parent;
        const char* left;
    } rows[] = {{"\\", "\\", ""},   {"", "\\", ""},       {"\\A", "\\", "A"},
                {"\\A\\", "\\", "A"}, {"\\A\\B", "\\A", "B"}, {"\\A\\B\\", "\\A", "B"}};
    // A backslash at the end makes no difference to the result, and the root is its own parent
    // with no name left. A parent other than the root comes back without a closing backslash.
    for (const auto& r : rows) {
        const ParentStep step = parentOf(r.current);
        EXPECT_EQ(step.parent, r.parent) << r.current;
        EXPECT_EQ(step.left, r.left) << r.current;
    }
    pyrovane::engine::TFileEntry e;
    e.FileName = "b.txt";
    e.FilePath = "\\a";
    EXPECT_EQ(entryPath(e), "\\a\\b.txt");
    e.FilePath = "";
    EXPECT_EQ(entryPath(e), "\\b.txt");
    // The separator is added when the folder does not already end with one, so the root gives no
    // double backslash.
    EXPECT_EQ(childPath("\\", "x"), "\\x");
    EXPECT_EQ(childPath("\\a\\", "x"), "\\a\\x");
    EXPECT_EQ(lastName("\\a\\b.txt"), "b.txt");
    EXPECT_EQ(lastName("\\a\\"), "a");
}

TEST(ImageRowOrder, FoldersFirstThenTheColumnTiesKeepTheirOrder)
{
    // The last text tells the kinds apart: "1" for a file, "0" for a folder. The size is held as
    // text at index 3, although it is column 1 of the sort.
    auto file = [](const char* name, qint64 size, const char* type, int day) {
        ImageItemRow r;
        r.caption = name;
        r.sub = {QString(), type, QString(), QString::number(size), QString(), QString(), "1"};
        r.date = QDateTime(QDate(2024, 1, day), QTime(12, 0));
        return r;
    };
    auto folder = [](const char* name, qint64 size, int day) {
        ImageItemRow r;
        r.caption = name;
        r.sub = {QString(), "Folder", QString(), QString::number(size), QString(), QString(), "0"};
        r.date = QDateTime(QDate(2024, 1, day), QTime(12, 0));
        return r;
    };
    // The input order matters because it decides ties. a.TXT and C.bin are both 10 bytes and stay
    // in this order in both directions, so descending is not ascending reversed. "Text" and "text"
    // tie too, as case is ignored.
    const std::vector<ImageItemRow> rows{file("b.txt", 30, "Text", 3), folder("Zed", 5, 1), file("a.TXT", 10, "text", 9),
                                         folder("alpha", 50, 2), file("C.bin", 10, "Binary", 1)};
    const struct {
        int column;
        bool descending;
        const char* order;
    } cases[] = {
        {0, false, "alpha Zed a.TXT b.txt C.bin"}, {0, true, "Zed alpha C.bin b.txt a.TXT"},
        {1, false, "Zed alpha a.TXT C.bin b.txt"}, {1, true, "alpha Zed b.txt a.TXT C.bin"},
        {2, false, "Zed alpha C.bin b.txt a.TXT"}, {2, true, "Zed alpha b.txt a.TXT C.bin"},
        // Folders have no date to sort by: they keep their order.
        {3, false, "Zed alpha C.bin b.txt a.TXT"}, {3, true, "Zed alpha a.TXT b.txt C.bin"},
    };
    // Each case sorts a fresh copy; sorting the previous result again would change the order in
    // which ties start.
    for (const auto& c : cases) {
        std::vector<ImageItemRow> sorted = rows;
        sortImageRows(sorted, c.column, c.descending);
        QStringList names;
        for (const ImageItemRow& r : sorted)
            names << r.caption;
        EXPECT_EQ(names.join(' '), c.order) << c.column << (c.descending ? " descending" : " ascending");
    }
}

TEST(TrackFiles, NumberedNamesSkipWhatExistsLinksToo)
{
    pyrovane::test::TempDir dir("pyrovane-extrova");
    // Intro.wav itself does not exist here, yet the first answer is "(1)": the numbering does not
    // test the plain name.
    const QString base = QString::fromStdString((dir / "Intro.wav").string());
    EXPECT_EQ(MakeUniqueFileName(base), QString::fromStdString((dir / "Intro(1).wav").string()));
    pyrovane::test::writeFile(dir / "Intro(1).wav", "");
    fsys::create_symlink(dir / "nowhere", dir / "Intro(2).wav"); // a dangling link is something
    EXPECT_EQ(MakeUniqueFileName(base), QString::fromStdString((dir / "Intro(3).wav").string()));

    pyrovane::test::writeFile(dir / "t/README", "x");
    fsys::create_directories(dir / "t/docs");
    fsys::create_symlink("/", dir / "t/root");
    const fsys::path t = dir / "t";
    EXPECT_EQ(targetKind(t, "README"), TargetKind::Other);
    EXPECT_EQ(targetKind(t, "docs"), TargetKind::Folder);
    EXPECT_EQ(targetKind(t, "root"), TargetKind::Other); // a link to a folder is not followed
    // The case of a name counts, so README is not found as "readme".
    EXPECT_EQ(targetKind(t, "readme"), TargetKind::None);
    EXPECT_EQ(targetKind(t, "missing"), TargetKind::None);
}

} // namespace
