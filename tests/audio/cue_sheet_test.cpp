/*
 * Checks how the text of a CUE sheet becomes disc texts and playlist entries, how the bytes of a
 * sheet file are decoded, and which files are turned down with a status. The sheet tests build a
 * ListTree, run parseCueSheet on text or readCueSheet on a written file, and pass the result to
 * expectSheet, which compares it with an Expected. The wanted paths are built from the same tree,
 * so they depend on the files ListTree puts on disk. Recognising a sheet by its extension is
 * tested apart, without a tree.
 */
#include "audio/model/cue_sheet.h"

#include "tests/compilation/list_fixture.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

#include <filesystem>

using namespace pyrovane::audio;
using pyrovane::compilation::ListFileStatus;
using pyrovane::compilation::PlaylistEntry;
using pyrovane::test::ListTree;

namespace {

// Keeps an absent text (none) apart from an empty one (a pair of quotes) in failure messages,
// since the parser must tell them apart too.
std::string show(const std::optional<QString>& s)
{
    return s ? "\"" + s->toStdString() + "\"" : "none";
}

// std::nullopt means the sheet gave no such text; an empty string means it gave an empty one, as
// TITLE "" does.
struct Expected {
    std::optional<QString> discTitle;
    std::optional<QString> discPerformer;
    std::vector<PlaylistEntry> entries;
};

void expectSheet(const CueSheet& got, const Expected& want, const std::string& what)
{
    EXPECT_TRUE(got.ok()) << what;
    EXPECT_EQ(got.discTitle, want.discTitle) << what << ": disc title " << show(got.discTitle);
    EXPECT_EQ(got.discPerformer, want.discPerformer) << what << ": disc performer " << show(got.discPerformer);
    // A size mismatch has to end the helper here, because the loop indexes both lists by the size
    // of the first. ASSERT_EQ returns from this function only, so the caller goes on to its next
    // row.
    ASSERT_EQ(got.entries.size(), want.entries.size()) << what;
    for (std::size_t i = 0; i < got.entries.size(); ++i) {
        const PlaylistEntry& g = got.entries[i];
        const PlaylistEntry& w = want.entries[i];
        EXPECT_EQ(g.path, w.path) << what << " entry " << i;
        EXPECT_EQ(g.title, w.title) << what << " entry " << i << ": title " << show(g.title);
        EXPECT_EQ(g.performer, w.performer) << what << " entry " << i << ": performer " << show(g.performer);
    }
}

// The bytes C3 84 are U+00C4 in UTF-8, which gives the file name a letter outside ASCII.
const QString kArzte = QString::fromUtf8("\xC3\x84rzte.mp3");

} // namespace

// A text after a FILE line belongs to that entry, and a later one replaces it. In the first row
// rel.mp3 gets its title from track 02 but keeps P1 from track 01, which track 02 does not
// override. A FILE line that yields no entry still takes the texts below it: "Lost" must not
// replace the title "PROFILE" of x.ogg.
TEST(CueSheet, OneEntryPerFileWithItsLastTexts)
{
    ListTree tree;
    struct Row {
        const char* what;
        QString text;
        Expected want;
    };
    // Disc texts end at the first TRACK or FILE, even a FILE that is dropped: the "x" below the
    // URL must not become the disc title. Only the outer quotes go, so "He said "hi"" keeps its
    // inner pair, and an unquoted FILE loses its trailing type word but keeps the space in "a
    // b.flac".
    const Row rows[] = {
        {"a sheet of several files",
         QStringLiteral("REM GENRE Rock\r\n"
                        "REM COMMENT \"PROFILE FILE TITLE\"\r\n"
                        "PERFORMER \"Disc Artist\"\r\n"
                        "TITLE \"Disc Title\"\r\n"
                        "FILE \"rel.mp3\" MP3\r\n"
                        "  TRACK 01 AUDIO\r\n"
                        "    TITLE \"First\"\r\n"
                        "    PERFORMER \"P1\"\r\n"
                        "    INDEX 01 00:00:00\r\n"
                        "  TRACK 02 AUDIO\r\n"
                        "    TITLE \"Second, last wins\"\r\n"
                        "    INDEX 01 03:00:00\r\n"
                        "FILE ../music/x.ogg WAVE\r\n"
                        "  TRACK 03 AUDIO\r\n"
                        "\ttitle \"PROFILE\"\r\n"
                        "FILE \"none.wav\" WAVE\r\n"
                        "  TRACK 04 AUDIO\r\n"
                        "    TITLE \"Lost\"\r\n"
                        "file \"sub\\a b.flac\" wave\r\n"
                        "  TRACK 05 AUDIO\r\n"
                        "    PERFORMER Unquoted Performer\r\n"
                        "    TITLE \"\"\r\n"
                        "FILE \"fifo.wav\" WAVE\r\n"
                        "    TITLE \"Not a file\"\r\n"
                        "FILE \"") + kArzte + QStringLiteral("\" MP3\r\n"
                        "  TRACK 06 AUDIO\r\n"
                        "    TITLE \"He said \"hi\"\"\r\n"),
         {"Disc Title", "Disc Artist",
          {{tree.path("lists/rel.mp3"), "Second, last wins", "P1"},
           {tree.path("music/x.ogg"), "PROFILE", std::nullopt},
           {tree.path("lists/sub/a b.flac"), "", "Unquoted Performer"},
           {tree.path("lists/" + kArzte.toStdString()), "He said \"hi\"", std::nullopt}}}},
        {"one file, many tracks: the last title of the sheet",
         QStringLiteral("TITLE \"Album\"\nFILE \"rel.mp3\" WAVE\nTRACK 01 AUDIO\nTITLE \"One\"\n"
                        "TRACK 02 AUDIO\nTITLE \"Two\"\nTRACK 03 AUDIO\nTITLE \"Three\"\n"),
         {"Album", std::nullopt, {{tree.path("lists/rel.mp3"), "Three", std::nullopt}}}},
        {"disc texts only before the first TRACK",
         QStringLiteral("TRACK 01 AUDIO\nTITLE \"Track title\"\nPERFORMER \"Track performer\"\nFILE rel.mp3\n"),
         {std::nullopt, std::nullopt, {{tree.path("lists/rel.mp3"), std::nullopt, std::nullopt}}}},
        {"unquoted values and keywords in any case",
         QStringLiteral("performer   The   Band  \nTitle Greatest Hits\nFILE sub/a b.flac WAVE\nFile _intro.mp3\n"),
         {"Greatest Hits", "The   Band", {{tree.path("lists/sub/a b.flac"), std::nullopt, std::nullopt},
                                         {tree.path("lists/_intro.mp3"), std::nullopt, std::nullopt}}}},
        {"keywords are whole first words",
         QStringLiteral("TITLES \"no\"\nPERFORMERS \"no\"\nFILENAME \"rel.mp3\"\nREM FILE \"rel.mp3\"\n"
                        "CATALOG 1234567890123\nFILE \"_intro.mp3\" MP3\nISRC ABCDE1234567\n"),
         {std::nullopt, std::nullopt, {{tree.path("lists/_intro.mp3"), std::nullopt, std::nullopt}}}},
        {"URLs and drive paths name nothing",
         QStringLiteral("FILE \"http://example.com/a.mp3\" MP3\nTITLE \"x\"\nFILE \"C:\\Music\\rel.mp3\" MP3\n"),
         {std::nullopt, std::nullopt, {}}},
        {"an empty sheet", QString(), {std::nullopt, std::nullopt, {}}},
    };
    for (const Row& r : rows) {
        expectSheet(parseCueSheet(r.text, tree.lists()), r.want, r.what);
        // The same expectation holds for the file, so a sheet read from disk must resolve relative
        // names against the same folder as tree.lists() above.
        expectSheet(readCueSheet(tree.write("sheet.cue", r.text.toUtf8())), r.want, std::string(r.what) + " (file)");
    }
}

TEST(CueSheet, EncodingsAndLimits)
{
    ListTree tree;
    // Each letter here also exists in Latin-1, so toLatin1 below loses nothing. In that form the
    // byte C4 is followed by "r", which is not valid UTF-8, so the reader cannot take the file as
    // UTF-8.
    const QString text = QStringLiteral("PERFORMER \"\u00C4rzte\"\nTITLE \"Sch\u00F6n\"\nFILE \"") + kArzte
        + QStringLiteral("\" MP3\nTITLE \"\u00DCber\"\n");
    // The last literal is split before "ber" because b and e are hex digits and would otherwise be
    // read as part of the \x9C escape.
    const Expected want{QString::fromUtf8("Sch\xC3\xB6n"), QString::fromUtf8("\xC3\x84rzte"),
                        {{tree.path("lists/" + kArzte.toStdString()), QString::fromUtf8("\xC3\x9C" "ber"), std::nullopt}}};
    // By default these encoders write no byte order mark, so the rows put FF FE or FE FF in front
    // themselves.
    QStringEncoder le(QStringEncoder::Utf16LE);
    QStringEncoder be(QStringEncoder::Utf16BE);
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    const Row rows[] = {
        {"utf8.cue", text.toUtf8()},
        {"bom.CUE", "\xEF\xBB\xBF" + text.toUtf8()},
        {"cp1252.cue", text.toLatin1()},
        {"le.cue", "\xFF\xFE" + QByteArray(le(text))},
        {"be.cue", "\xFE\xFF" + QByteArray(be(text))},
    };
    for (const Row& r : rows)
        expectSheet(readCueSheet(tree.write(r.name, r.bytes)), want, r.name);

    const QString big = tree.write("big.cue", "FILE \"rel.mp3\" MP3\n");
    // The file starts with a usable FILE line and grows with zero bytes, so an empty entry list
    // shows that the sheet was refused, not that nothing was found in it.
    std::filesystem::resize_file(big.toStdString(), 17 * 1024 * 1024);
    const CueSheet tooLarge = readCueSheet(big);
    EXPECT_EQ(tooLarge.status, ListFileStatus::TooLarge);
    EXPECT_FALSE(tooLarge.message.isEmpty());
    EXPECT_TRUE(tooLarge.entries.empty());
    EXPECT_EQ(readCueSheet(tree.path("lists/none.cue")).status, ListFileStatus::Missing);
    // This path exists, so it needs a status of its own, distinct from Missing.
    EXPECT_EQ(readCueSheet(tree.path("lists/fifo.wav")).status, ListFileStatus::NotRegularFile);
}

TEST(CueSheet, KindByExtension)
{
    // Only the last extension counts, in any case, and a bare "cue" has none. The first element
    // spells out std::pair because the list's element type is deduced from it; the braced ones
    // after it have no type of their own.
    for (const auto& [name, cue] : {std::pair{"a.cue", true}, {"A.CUE", true}, {"a.Cue", true},
                                    {"a.cue.bin", false}, {"cue", false}, {"a.m3u", false}})
        EXPECT_EQ(isCueSheetFile(QLatin1String(name)), cue) << name;
}
