/*
 * Checks the way of a playlist from bytes on disk to resolved entries and back to bytes. A list
 * file is read within type and size limits, decoded, split into lines, parsed as M3U or PLS, and
 * its entries are resolved against the folder of the list; saving is then tested on its own and by
 * reading the result again. Most tests are tables whose rows carry a text that names the failing
 * case. Tests that resolve entries first build a ListTree of their own, because an entry counts
 * only if it names an existing regular file.
 */
#include "compilation/model/list_entry_path.h"
#include "compilation/model/list_file_text.h"
#include "compilation/model/playlist.h"

#include "tests/compilation/list_fixture.h"
#include "tests/support/temp_dir.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace pyrovane::compilation;
using pyrovane::test::ListTree;
namespace fs = std::filesystem;

namespace {

// Built from UTF-8 bytes, so the value does not depend on the encoding the compiler assumes for
// the source. ListTree creates a file with the same name bytes.
const QString kArzte = QString::fromUtf8("\xC3\x84rzte.mp3");

// An absent text prints as none without quotes and an empty one as "", because the tests tell the
// two apart: a PLS entry without a title has an empty one, an M3U entry without #EXTINF has none.
std::string show(const std::optional<QString>& s)
{
    return s ? "\"" + s->toStdString() + "\"" : "none";
}

std::string show(const PlaylistEntry& e)
{
    return e.path.toStdString() + " title=" + show(e.title) + " performer=" + show(e.performer);
}

// ASSERT_EQ returns from this helper only, not from the calling test. A size mismatch therefore
// skips the loop, which keeps got[i] and want[i] in range, and the caller goes on with its next
// row.
void expectEntries(const std::vector<PlaylistEntry>& got, const std::vector<PlaylistEntry>& want,
                   const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << what << " entry " << i << ": got " << show(got[i])
                                   << ", want " << show(want[i]);
}

// The encoder writes no byte order mark unless asked to, so the mark is put in front by hand. In
// little endian "ab" becomes FF FE 61 00 62 00.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE);
    return QByteArray(littleEndian ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encoder(text));
}

// Windows-1252 bytes of a text that only holds Latin-1 characters.
QByteArray cp1252(const QString& text)
{
    return text.toLatin1();
}

} // namespace

TEST(ListFileText, DecodingByMarkValidityAndExtension)
{
    struct Row {
        const char* what;
        QByteArray bytes;
        bool alwaysUtf8;
        QString text;
    };
    // The expected order is: a mark decides first, then alwaysUtf8, then whether the bytes are
    // valid UTF-8, and Windows-1252 is the fallback. "Caf" plus C3 ends inside a two-byte
    // sequence, so the whole text falls back and C3 becomes a letter of its own. With alwaysUtf8
    // there is no fallback, and the stray E9 turns into U+FFFD.
    const Row rows[] = {
        {"UTF-8 mark dropped", "\xEF\xBB\xBF\xC3\x84x", false, QString::fromUtf8("\xC3\x84x")},
        {"UTF-16 LE mark", utf16(QString::fromUtf8("\xC3\x84 \xE2\x82\xAC"), true), false, QString::fromUtf8("\xC3\x84 \xE2\x82\xAC")},
        {"UTF-16 BE mark", utf16(QString::fromUtf8("\xC3\x84 \xE2\x82\xAC"), false), false, QString::fromUtf8("\xC3\x84 \xE2\x82\xAC")},
        {"a mark wins over alwaysUtf8", utf16(QStringLiteral("ab"), true), true, QStringLiteral("ab")},
        {"valid UTF-8 without a mark", "\xC3\xA9t\xC3\xA9", false, QString::fromUtf8("\xC3\xA9t\xC3\xA9")},
        {"not UTF-8: Windows-1252", "\x80 \xE9t\xE9 \x93q\x94 \x9F", false, QString::fromUtf8("\xE2\x82\xAC \xC3\xA9t\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xC5\xB8")},
        {"a sequence cut off at the end is not UTF-8", "Caf\xC3", false, QString::fromUtf8("Caf\xC3\x83")},
        {"undefined Windows-1252 bytes are C1 controls", "\x81\x8D\x8F\x90\x9D", false, QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D")},
        {"always UTF-8: invalid bytes are replaced", "a\xE9z", true, QString::fromUtf16(u"a\uFFFDz")},
        {"empty", "", false, QString()},
    };
    for (const Row& r : rows)
        EXPECT_EQ(decodeListFileBytes(r.bytes, r.alwaysUtf8), r.text) << r.what;
}

TEST(ListFileText, LinesEndWithCrLfLfOrCr)
{
    struct Row {
        QString text;
        QStringList lines;
    };
    // A line end closes a line and does not open another, so "a\r\n" is one line and a lone "\n"
    // is one empty line. CR LF counts as one end, but two CRs in a row count as two: "a\n\nb\r\r"
    // gives a, an empty line, b and an empty line.
    const Row rows[] = {
        {QStringLiteral("a\r\nb\rc\nd"), {"a", "b", "c", "d"}},
        {QStringLiteral("a\r\n"), {"a"}},
        {QStringLiteral("a\n\nb\r\r"), {"a", "", "b", ""}},
        {QStringLiteral("\n"), {""}},
        {QString(), {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(splitListLines(r.text), r.lines) << r.text.toStdString();
}

TEST(ListFileText, OnlyRegularFilesUpToSixteenMegabytesAreRead)
{
    ListTree tree;
    const QString big = tree.write("big.m3u", "#EXTM3U\n");
    // Growing the file fills it with NUL bytes, so no 17 MiB buffer has to be built here. The size
    // is 17,825,792 bytes, one MiB over the limit.
    fs::resize_file(big.toStdString(), 17 * 1024 * 1024);
    const QString limit = tree.write("limit.m3u", "rel.mp3\n");
    // The limit is inclusive: a file of exactly kListFileLimit bytes must still be read.
    fs::resize_file(limit.toStdString(), kListFileLimit);

    struct Row {
        const char* what;
        QString path;
        ListFileStatus status;
        // Whether a message is expected. A missing file is told by its status alone, and so is an
        // empty name.
        bool message;
    };
    // Opening a FIFO that has no writer normally blocks, and /dev/zero never reaches an end. A
    // reader that did not check the file type first could hang on these rows instead of failing.
    const Row rows[] = {
        {"missing", tree.path("lists/none.m3u"), ListFileStatus::Missing, false},
        {"a FIFO is never opened for reading", tree.path("lists/fifo.wav"), ListFileStatus::NotRegularFile, true},
        {"a folder", tree.path("lists/dir.mp3"), ListFileStatus::NotRegularFile, true},
        {"a device", QStringLiteral("/dev/zero"), ListFileStatus::NotRegularFile, true},
        {"17 MiB", big, ListFileStatus::TooLarge, true},
        {"exactly 16 MiB", limit, ListFileStatus::Read, false},
        {"empty name", QString(), ListFileStatus::Missing, false},
    };
    for (const Row& r : rows) {
        const ListFileText t = readListFile(r.path);
        EXPECT_EQ(t.status, r.status) << r.what;
        EXPECT_EQ(!t.message.isEmpty(), r.message) << r.what << ": " << t.message.toStdString();
        // A refused file must not hand out part of its text, so callers cannot take a cut-off list
        // for a whole one.
        if (r.status != ListFileStatus::Read) {
            EXPECT_TRUE(t.text.isEmpty()) << r.what;
        }
    }
    EXPECT_TRUE(readListFile(big).message.contains(QStringLiteral("16 MB")));
    EXPECT_TRUE(readListFile(big).message.contains(big));
    // A NUL is one valid UTF-8 byte and one QChar, so the text has as many characters as the file
    // has bytes.
    EXPECT_EQ(readListFile(limit).text.size(), kListFileLimit); // "rel.mp3\n" and NULs

    // ".m3u8" is UTF-8 even when the bytes are not; ".m3u" falls back.
    const QByteArray latin = "\xC4rzte.mp3\n";
    EXPECT_EQ(readListFile(tree.write("a.m3u", latin)).text, QString::fromUtf8("\xC3\x84rzte.mp3\n"));
    // The upper-case extension must count as well. C4 would need a continuation byte after it, but
    // "r" follows, so it is replaced by U+FFFD.
    EXPECT_EQ(readListFile(tree.write("a.M3U8", latin)).text, QString::fromUtf16(u"\uFFFDrzte.mp3\n"));
}

TEST(ListEntryPath, ResolutionRules)
{
    ListTree tree;
    const QString ogg = tree.path("music/x.ogg");
    // The leading slash is turned round too, so this path starts with a backslash and must still
    // be taken as absolute.
    QString oggBackslashed = ogg;
    oggBackslashed.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The %20 has to be decoded to a blank before the file is looked up, since the name on disk is
    // "a b.flac".
    const QString flacUrl = QStringLiteral("file://") + tree.lists() + QStringLiteral("/sub/a%20b.flac");

    struct Row {
        const char* what;
        QString entry;
        // No value means that the entry is to be skipped: it is missing, not a regular file, or
        // not on this machine.
        std::optional<QString> file;
    };
    // A name is tried as written before its backslashes are read as separators: lists/ holds a
    // file called back\slash.mp3, so that one wins, while "sub\a b.flac" is found only as sub/a
    // b.flac. The row that goes up two levels leaves the tree and comes back through the name of
    // its root. In the NUL row a C string would end after "rel.mp3" and find that file, so the
    // entry must be refused as a whole.
    const Row rows[] = {
        {"bare name beside the list", "rel.mp3", tree.path("lists/rel.mp3")},
        {"./", "./rel.mp3", tree.path("lists/rel.mp3")},
        {"a folder part", "sub/a b.flac", tree.path("lists/sub/a b.flac")},
        {"a folder part with \\", "sub\\a b.flac", tree.path("lists/sub/a b.flac")},
        {"../", "../music/x.ogg", ogg},
        {"..\\", "..\\music\\x.ogg", ogg},
        {"two levels up and down again", QString::fromStdString("../../" + tree.root().filename().string() + "/music/x.ogg"), ogg},
        {"absolute", ogg, ogg},
        {"absolute with \\ throughout", oggBackslashed, ogg},
        {"underscore first", "_intro.mp3", tree.path("lists/_intro.mp3")},
        {"non-ASCII first", kArzte, tree.path("lists/" + kArzte.toStdString())},
        {"a literal backslash name that exists wins", "back\\slash.mp3", tree.path("lists/back\\slash.mp3")},
        {"file URL", QStringLiteral("file://") + ogg, ogg},
        {"file URL of localhost", QStringLiteral("file://localhost") + ogg, ogg},
        {"file URL, percent-encoded", flacUrl, tree.path("lists/sub/a b.flac")},
        {"file URL of another host", QStringLiteral("file://server") + ogg, std::nullopt},
        {"http URL", "http://example.com/rel.mp3", std::nullopt},
        {"stream URL", "rtsp://example.com/rel.mp3", std::nullopt},
        {"drive path", "D:\\Music\\rel.mp3", std::nullopt},
        {"drive path with /", "d:/rel.mp3", std::nullopt},
        {"bare drive", "C:", std::nullopt},
        {"missing", "none.mp3", std::nullopt},
        {"a FIFO", "fifo.wav", std::nullopt},
        {"a folder", "dir.mp3", std::nullopt},
        {"a device", "/dev/null", std::nullopt},
        {"a text file is still a regular file here", "text.mp3", tree.path("lists/text.mp3")},
        {"a NUL cuts nothing short", QStringLiteral("rel.mp3") + QChar(0) + QStringLiteral("x"), std::nullopt},
        {"empty", "", std::nullopt},
    };
    // Relative entries start at the folder of the list, not at the working directory of the test.
    for (const Row& r : rows)
        EXPECT_EQ(resolveListEntry(r.entry, tree.lists()), r.file) << r.what << ": " << r.entry.toStdString();
}

TEST(Playlist, ExtinfTexts)
{
    struct Row {
        const char* line;
        bool found;
        std::optional<QString> performer;
        QString title;
    };
    // The text starts after the first comma and is split at the first " - ", so "A - B - C" gives
    // performer A and title "B - C". The blanks are part of the separator: AC-DC stays whole, and
    // "Dash-Without-Blanks" is all title with no performer. With nothing before the separator the
    // performer is empty, not absent. Without a comma, as in "#EXTINF:5", there is no result.
    const Row rows[] = {
        {"#EXTINF:123,Artist - Title", true, "Artist", "Title"},
        {"#EXTINF:5,AC-DC - Back In Black", true, "AC-DC", "Back In Black"},
        {"#EXTINF:5,A - B - C", true, "A", "B - C"},
        {"#EXTINF:5, - Title", true, "", "Title"},
        {"#EXTINF:5,Artist - ", true, "Artist", ""},
        {"#EXTINF:5,Only Title", true, std::nullopt, "Only Title"},
        {"#EXTINF:5,Dash-Without-Blanks", true, std::nullopt, "Dash-Without-Blanks"},
        {"#extinf:-1,a, b - c, d", true, "a, b", "c, d"},
        {"#EXTINF:5", false, std::nullopt, ""},
        {"#EXTM3U", false, std::nullopt, ""},
        {"rel.mp3", false, std::nullopt, ""},
    };
    for (const Row& r : rows) {
        const auto t = extinfTexts(QString::fromUtf8(r.line));
        ASSERT_EQ(t.has_value(), r.found) << r.line;
        // Rows that expect no result have nothing further to compare, and t must not be
        // dereferenced for them.
        if (!t)
            continue;
        EXPECT_EQ(t->performer, r.performer) << r.line;
        EXPECT_EQ(t->title, r.title) << r.line;
    }
}

TEST(Playlist, M3uInEveryEncoding)
{
    ListTree tree;
    const QString ogg = tree.path("music/x.ogg");
    // An #EXTINF line belongs only to the line right after it. "Not - Applied" is followed by an
    // empty line and is lost, and "Missing - File" goes down with none.mp3 instead of moving on to
    // a later entry. All characters are in Latin-1, as cp1252() needs.
    const QString text = QStringLiteral("#EXTM3U\r\n"
                                        "#EXTINF:123,Artist - Title\r\n"
                                        "rel.mp3\r\n"
                                        "_intro.mp3\r\n"
                                        "#EXTINF:5,AC-DC - Back In Black\r\n"
                                        "../music/x.ogg\r\n"
                                        "#EXTINF:7,Caf\u00E9 only\r\n")
        + ogg + QStringLiteral("\r\n"
                               "#EXTINF:1,Not - Applied\r\n"
                               "\r\n"
                               "sub\\a b.flac\r\n"
                               "#EXTINF:2,Missing - File\r\n"
                               "none.mp3\r\n"
                               "http://example.com/stream.mp3\r\n"
                               "fifo.wav\r\n"
                               "D:\\Music\\rel.mp3\r\n"
                               "#EXTINF:3,\u00C4rzte - Sch\u00F6n\r\n")
        + kArzte + QStringLiteral("\r\n");
    // Ten path lines leave six entries: none.mp3, the http URL, the FIFO and the drive path are
    // dropped without failing the read. Music/x.ogg appears twice, once by relative and once by
    // absolute path, and both stay.
    const std::vector<PlaylistEntry> want = {
        {tree.path("lists/rel.mp3"), "Title", "Artist"},
        {tree.path("lists/_intro.mp3"), std::nullopt, std::nullopt},
        {ogg, "Back In Black", "AC-DC"},
        {ogg, QString::fromUtf8("Caf\xC3\xA9 only"), std::nullopt},
        {tree.path("lists/sub/a b.flac"), std::nullopt, std::nullopt},
        {tree.path("lists/" + kArzte.toStdString()), QString::fromUtf8("Sch\xC3\xB6n"), QString::fromUtf8("\xC3\x84rzte")},
    };
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // Every row must give the same entries. The mark in utf16be.m3u8 wins over the UTF-8 rule of
    // its extension, and any-name.txt is parsed as M3U because that is the format for names that
    // do not end in .pls.
    const Row rows[] = {
        {"utf8.m3u", text.toUtf8()},
        {"utf8-bom.m3u", "\xEF\xBB\xBF" + text.toUtf8()},
        {"cp1252.m3u", cp1252(text)},
        {"plain.m3u8", text.toUtf8()},
        {"utf16le.m3u", utf16(text, true)},
        {"utf16be.m3u8", utf16(text, false)},
        {"lf-only.m3u", QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8()},
        {"any-name.txt", text.toUtf8()},
    };
    for (const Row& r : rows) {
        const PlaylistRead read = readPlaylist(tree.write(r.name, r.bytes));
        ASSERT_TRUE(read.ok()) << r.name;
        expectEntries(read.entries, want, r.name);
    }
    QStringList paths;
    for (const PlaylistEntry& e : want)
        paths << e.path;
    EXPECT_EQ(readPlaylist(tree.write("paths.m3u", text.toUtf8())).paths(), paths);
}

TEST(Playlist, PlsEntriesAreTheFileKeysPresent)
{
    ListTree tree;
    struct Row {
        const char* what;
        QString text;
        // A PLS entry without a Title key has an empty title rather than none. The format has no
        // performer key, so the performer is absent in every row.
        std::vector<PlaylistEntry> want;
    };
    // In the first row File5 lies above the count of 4, and file1 repeats File1 in another case,
    // where the first one stays. Title4 stands before its File4 and is still found by number; its
    // quotes go and the blanks inside stay. Title3 is dropped together with the missing none.mp3.
    // The huge count is the largest signed 64-bit number, so entries must be taken from the keys
    // present: a loop up to the count would not end in useful time.
    const Row rows[] = {
        {"numbered entries, titles by number",
         QStringLiteral("[playlist]\r\nNumberOfEntries=4\r\nFile1=rel.mp3\r\nTitle1=First\r\n"
                        "File2=../music/x.ogg\r\nFile3=none.mp3\r\nTitle3=Gone\r\n"
                        "Title4=\" spaced \"\r\nFile4=sub\\a b.flac\r\n"
                        "File5=beyond.mp3\r\nFile01=_intro.mp3\r\nfile1=text.mp3\r\nVersion=2\r\n"),
         {{tree.path("lists/rel.mp3"), "First", std::nullopt},
          {tree.path("music/x.ogg"), "", std::nullopt},
          {tree.path("lists/sub/a b.flac"), " spaced ", std::nullopt}}},
        {"number order, not file order; section name in any case",
         QStringLiteral("[Playlist]\nnumberofentries=3\nfile3=rel.mp3\nFILE1=_intro.mp3\nTitle3=Third\n"),
         {{tree.path("lists/_intro.mp3"), "", std::nullopt}, {tree.path("lists/rel.mp3"), "Third", std::nullopt}}},
        {"a huge NumberOfEntries costs nothing",
         QStringLiteral("[playlist]\nNumberOfEntries=9223372036854775807\nFile1=rel.mp3\nFile99999999999=_intro.mp3\n"),
         {{tree.path("lists/rel.mp3"), "", std::nullopt}, {tree.path("lists/_intro.mp3"), "", std::nullopt}}},
        {"no NumberOfEntries", QStringLiteral("[playlist]\nFile1=rel.mp3\n"), {}},
        {"negative NumberOfEntries", QStringLiteral("[playlist]\nNumberOfEntries=-1\nFile1=rel.mp3\n"), {}},
        {"keys of another section", QStringLiteral("[other]\nNumberOfEntries=1\nFile1=rel.mp3\n"), {}},
        {"URLs, drive paths and special files are skipped",
         QStringLiteral("[playlist]\nNumberOfEntries=5\nFile1=http://x/y.mp3\nFile2=C:\\a.mp3\nFile3=fifo.wav\n"
                        "File4=\nFile5=file://") + tree.path("lists/rel.mp3") + QStringLiteral("\n"),
         {{tree.path("lists/rel.mp3"), "", std::nullopt}}},
    };
    for (const Row& r : rows) {
        // Each text is parsed directly and then again through a file. The file name needs the
        // extension .pls, in any case, or readPlaylist would take the text for M3U.
        expectEntries(parsePls(r.text, tree.lists()), r.want, r.what);
        const PlaylistRead read = readPlaylist(tree.write("list.PLS", r.text.toUtf8()));
        ASSERT_TRUE(read.ok()) << r.what;
        expectEntries(read.entries, r.want, std::string(r.what) + " (file)");
    }
    // The same in Windows-1252 and UTF-16.
    const QString latin = QStringLiteral("[playlist]\nNumberOfEntries=1\nFile1=") + kArzte
        + QStringLiteral("\nTitle1=Sch\u00F6n\n");
    const std::vector<PlaylistEntry> arzte = {
        {tree.path("lists/" + kArzte.toStdString()), QString::fromUtf8("Sch\xC3\xB6n"), std::nullopt}};
    expectEntries(readPlaylist(tree.write("cp.pls", cp1252(latin))).entries, arzte, "Windows-1252 PLS");
    expectEntries(readPlaylist(tree.write("u16.pls", utf16(latin, true))).entries, arzte, "UTF-16 PLS");
}

TEST(Playlist, UnreadableListsGiveNoEntries)
{
    ListTree tree;
    // The start of the file is a valid list that names an existing file, so an entry would turn up
    // if the size were ignored.
    const QString big = tree.write("big.pls", "[playlist]\nNumberOfEntries=1\nFile1=rel.mp3\n");
    fs::resize_file(big.toStdString(), 17 * 1024 * 1024);
    struct Row {
        QString path;
        ListFileStatus status;
    };
    for (const Row& r : {Row{big, ListFileStatus::TooLarge}, Row{tree.path("lists/none.m3u"), ListFileStatus::Missing},
                         Row{tree.path("lists/fifo.wav"), ListFileStatus::NotRegularFile}}) {
        const PlaylistRead read = readPlaylist(r.path);
        EXPECT_EQ(read.status, r.status) << r.path.toStdString();
        EXPECT_TRUE(read.entries.empty());
        // Only the missing file comes without a message; the other two must say why they were
        // refused.
        EXPECT_EQ(read.message.isEmpty(), r.status == ListFileStatus::Missing);
    }
}

TEST(Playlist, KindsByExtension)
{
    struct Row {
        const char* name;
        PlaylistFormat format;
        bool playlist;
    };
    // M3u is also the answer for names that are no playlists, so the format alone does not tell
    // whether a file is one: a.txt gives M3u and false. Only the last extension counts, and "pls"
    // without a dot has none.
    const Row rows[] = {
        {"a.pls", PlaylistFormat::Pls, true},   {"a.PLS", PlaylistFormat::Pls, true},
        {"a.m3u", PlaylistFormat::M3u, true},   {"a.M3U8", PlaylistFormat::M3u, true},
        {"a.cue", PlaylistFormat::M3u, false},  {"a.txt", PlaylistFormat::M3u, false},
        {"pls", PlaylistFormat::M3u, false},    {"a.pls.mp3", PlaylistFormat::M3u, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(playlistFormatOf(QLatin1String(r.name)), r.format) << r.name;
        EXPECT_EQ(isPlaylistFile(QLatin1String(r.name)), r.playlist) << r.name;
    }
}

TEST(Playlist, SavedTextIsUtf8WithCrLf)
{
    // The fields are path, title, performer and the seconds as text. The title comes before the
    // performer here, but #EXTINF writes them the other way round.
    const std::vector<PlaylistTrack> tracks = {
        {"/m/a.mp3", "T\u00EDtulo", "Art", "183"},
        {"/m/b c.flac", "", "", "7"},
    };
    // With both texts empty the separator is still written, as "#EXTINF:7, - ", so that reading
    // gives two empty texts and not a title alone.
    EXPECT_EQ(playlistBytes(PlaylistFormat::M3u, tracks),
              QByteArray("#EXTM3U\r\n#EXTINF:183,Art - T\xC3\xADtulo\r\n/m/a.mp3\r\n"
                         "#EXTINF:7, - \r\n/m/b c.flac\r\n"));
    // The performer "Art" appears nowhere in the PLS bytes, so saving in this format loses it.
    EXPECT_EQ(playlistBytes(PlaylistFormat::Pls, tracks),
              QByteArray("[playlist]\r\nNumberOfEntries=2\r\nFile1=/m/a.mp3\r\nTitle1=T\xC3\xADtulo\r\n"
                         "Length1=183\r\nFile2=/m/b c.flac\r\nTitle2=\r\nLength2=7\r\n"));
    EXPECT_EQ(playlistBytes(PlaylistFormat::M3u, {}), QByteArray("#EXTM3U\r\n"));
    EXPECT_EQ(playlistBytes(PlaylistFormat::Pls, {}), QByteArray("[playlist]\r\nNumberOfEntries=0\r\n"));
}

TEST(Playlist, SaveAndReloadChangesNoText)
{
    ListTree tree;
    const auto p = [&](const std::string& rel) { return tree.path(rel); };
    // The texts are chosen to be easily damaged: outer blanks, a title in quotes, which the PLS
    // reader would strip if they were written bare, and a title that holds " - " itself. That
    // title survives because the split is at the first separator, after "Solo"; for the same
    // reason no performer here may hold " - ". The path rel.mp3 is listed twice and must come back
    // twice.
    const std::vector<PlaylistTrack> tracks = {
        {p("lists/rel.mp3"), "Title", "Artist", "200"},
        {p("music/x.ogg"), "Back In Black", "AC-DC", "255"},
        {p("lists/" + kArzte.toStdString()), QString::fromUtf8("Sch\xC3\xB6n \xE2\x82\xAC \xE6\x97\xA5"), QString::fromUtf8("\xC3\x84rzte"), "1"},
        {p("lists/sub/a b.flac"), " blanks around ", " lead", "2"},
        {p("lists/_intro.mp3"), "\"quoted\"", "", "3"},
        {p("lists/rel.mp3"), "Title - with a dash - twice", "Solo", "4"},
        {p("lists/back\\slash.mp3"), "", "Only performer", "5"},
        {p("lists/text.mp3"), "", "", ""},
    };
    // The name without an extension is written and read as M3U.
    for (const char* name : {"saved.m3u", "saved.M3U8", "saved.pls", "saved"}) {
        const QString file = tree.path(std::string("lists/") + name);
        QString error;
        ASSERT_TRUE(writePlaylist(file, tracks, &error)) << name << error.toStdString();
        const QByteArray bytes = QByteArray::fromStdString(pyrovane::test::readFile(file.toStdString()));
        EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << name;
        // Equal counts mean that each LF has a CR before it.
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << name;
        // Invalid UTF-8 would decode to U+FFFD and be encoded as other bytes, so this holds only
        // for valid UTF-8.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes) << name;

        const PlaylistRead read = readPlaylist(file);
        ASSERT_TRUE(read.ok()) << name;
        ASSERT_EQ(read.entries.size(), tracks.size()) << name;
        const bool pls = playlistFormatOf(file) == PlaylistFormat::Pls;
        std::vector<PlaylistTrack> again;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const PlaylistEntry& e = read.entries[i];
            EXPECT_EQ(e.path, tracks[i].path) << name << " " << i;
            // The title is optional, and an absent one does not equal an empty QString, so a title
            // lost on the way fails here even for the tracks with no title.
            EXPECT_EQ(e.title, tracks[i].title) << name << " " << i;
            if (!pls) {
                EXPECT_EQ(e.performer, tracks[i].performer) << name << " " << i;
            }
            // The seconds come from the original track, and so does the performer where the list
            // gave none, as with PLS. The second save then starts from the same fields as the
            // first.
            again.push_back({e.path, e.title.value_or(QString()), e.performer.value_or(tracks[i].performer),
                             tracks[i].seconds});
        }
        // A second save of what was read writes the same bytes.
        ASSERT_TRUE(writePlaylist(file, again, &error)) << name;
        EXPECT_EQ(QByteArray::fromStdString(pyrovane::test::readFile(file.toStdString())), bytes) << name;
    }
}

TEST(Playlist, LineBreaksInTextsCannotBreakTheList)
{
    ListTree tree;
    // A break written as it is would end its line early, and the rest, "lines", would be read as a
    // line of its own. A lone CR ends a line as well, so the performer is tested with one. Each
    // break has to become a blank.
    const std::vector<PlaylistTrack> tracks = {{tree.path("lists/rel.mp3"), "two\nlines", "a\rb", "1"},
                                               {tree.path("lists/_intro.mp3"), "x", "y", "2"}};
    for (const char* name : {"breaks.m3u", "breaks.pls"}) {
        const QString file = tree.path(std::string("lists/") + name);
        // The error pointer may be null when the caller does not want the text.
        ASSERT_TRUE(writePlaylist(file, tracks, nullptr));
        const PlaylistRead read = readPlaylist(file);
        ASSERT_EQ(read.entries.size(), 2u) << name;
        EXPECT_EQ(read.entries[0].title, QStringLiteral("two lines")) << name;
        EXPECT_EQ(read.entries[1].title, QStringLiteral("x")) << name;
    }
}

TEST(Playlist, FailedSaveLeavesNothingBehind)
{
    pyrovane::test::TempDir tmp;
    const QString inMissingFolder = QString::fromStdString((tmp / "no/such/folder/list.m3u").string());
    QString error;
    EXPECT_FALSE(writePlaylist(inMissingFolder, {{"/a.mp3", "t", "p", "1"}}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The save must not create the missing folders, and no temporary file may stay behind in the
    // folder that does exist.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}
