/*
 * Checks the track rows of the audio list and the operations that reorder them, then the same
 * operations through TrackListModel. Most tests build a small list with the helpers, run one
 * operation and compare three things: the order read from the captions, the selection that comes
 * back, and the number stored in each row's display text. That text is kept in the row rather than
 * worked out on reading, so a change of order has to renumber the rows. The sorter and the model
 * keep state between calls, so the steps in their tests depend on the ones before.
 */
#include "audio/model/track_list.h"
#include "audio/model/track_list_model.h"

#include <gtest/gtest.h>

using namespace pyrovane::audio;

namespace {

// Builds a row without its display line, which stays unset until RenumberTracks runs. The caption
// serves as file name, and the source path is derived from it, so "b.mp3" gets "/music/b.mp3".
TrackRow track(const QString& caption, const QString& performer = {}, const QString& title = {},
               const QString& seconds = QStringLiteral("60"), const QString& pause = QStringLiteral("0"))
{
    TrackRow r;
    r.caption = caption;
    r[TrackRow::Source] = QStringLiteral("/music/") + caption;
    r[TrackRow::Performer] = performer;
    r[TrackRow::Title] = title;
    r[TrackRow::Seconds] = seconds;
    r[TrackRow::Pause] = pause;
    return r;
}

// Rows named by single letters, "A" to the given last letter.
TrackRows letters(char last)
{
    TrackRows rows;
    for (char c = 'A'; c <= last; ++c)
        rows.push_back(track(QString(QLatin1Char(c))));
    // Numbering the list up front lets expectNumbered also hold for operations that refuse to do
    // anything and leave the list as it was.
    RenumberTracks(rows);
    return rows;
}

// Condenses a list to the first letter of each caption, so rows whose captions begin alike can't
// be told apart here.
QString order(const TrackRows& rows)
{
    QString s;
    for (const TrackRow& r : rows)
        s += r.caption.left(1);
    return s;
}

// Computes each line afresh from the row's present position and compares it with the stored one. A
// row that moved but kept its old number fails here even if the order is right.
void expectNumbered(const TrackRows& rows, const std::string& what)
{
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i][TrackRow::Display], displayLine(rows[i], int(i))) << what << " row " << i;
}

} // namespace

TEST(TrackRow, DisplayLineAndNumbers)
{
    struct Row {
        QString performer;
        QString title;
        int index;
        QString line;
    };
    // The number is the index plus one, padded to two digits: index 6 gives "07" and index 99
    // gives "100". A performer brings the dash even when the title is empty, and a blank performer
    // counts as present because the text isn't trimmed. With neither text the line is the bare
    // number, without a dot.
    const Row rows[] = {
        {"Artist", "Song", 0, "01. Artist - Song"},
        {"", "Song", 6, "07. Song"},
        {"Artist", "", 9, "10. Artist - "},
        {"", "", 98, "99"},
        {"", "Hundredth", 99, "100. Hundredth"},
        {" ", "x", 0, "01.   - x"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(displayLine(track(QStringLiteral("a.mp3"), r.performer, r.title), r.index), r.line)
            << r.line.toStdString();
}

TEST(TrackRow, SecondsAndPlayTimes)
{
    struct Seconds {
        QString text;
        std::int64_t value;
    };
    // Surrounding blanks are accepted, but anything other than a plain non-negative whole number
    // counts as 0. 9999999999 doesn't fit 32 bits and must survive, while the twenty-digit value
    // exceeds 64 bits and falls back to 0.
    for (const Seconds& s : {Seconds{"0", 0}, Seconds{"185", 185}, Seconds{" 7 ", 7}, Seconds{"", 0},
                             Seconds{"abc", 0}, Seconds{"-5", 0}, Seconds{"2.5", 0}, Seconds{"1e3", 0},
                             Seconds{"9999999999", 9999999999LL}, Seconds{"99999999999999999999", 0}})
        EXPECT_EQ(rowSeconds(s.text), s.value) << s.text.toStdString();

    struct Time {
        std::int64_t seconds;
        const char* text;
    };
    // Minutes are not carried into hours: 6000 seconds is 100 minutes, shown as "100:00". A
    // negative time is shown as zero.
    for (const Time& t : {Time{0, "00:00"}, Time{59, "00:59"}, Time{60, "01:00"}, Time{185, "03:05"},
                          Time{5999, "99:59"}, Time{6000, "100:00"}, Time{600000, "10000:00"}, Time{-3, "00:00"}})
        EXPECT_EQ(FormatPlayTime(t.seconds), QLatin1String(t.text)) << t.seconds;
}

TEST(TrackRow, ScannedRowAndTitleFallback)
{
    ScannedTrack s;
    s.path = QStringLiteral("/m/Best Of/01 Intro.flac");
    s.seconds = 185;
    s.artist = QStringLiteral("Band");
    s.title = QStringLiteral("Intro");
    s.pause = QStringLiteral("2");
    const TrackRow r = makeTrackRow(s, 7);
    EXPECT_EQ(r.caption, QStringLiteral("01 Intro.flac"));
    EXPECT_EQ(r.icon, QStringLiteral(".FLAC"));
    // The play time appears twice, formatted (185 = 3 * 60 + 5, so "03:05") and as the raw "185".
    // The path also fills two sub-items. No sub-item holds the full "07. Band - Intro" yet; that
    // line comes from renumbering.
    const QString want[TrackRow::FieldCount] = {"07", "03:05", s.path, "185", "", "", "", "Band", "", "Intro",
                                                "", "2", "16", s.path};
    for (int i = 0; i < TrackRow::FieldCount; ++i)
        EXPECT_EQ(r.SubItems[std::size_t(i)], want[i]) << "sub-item " << i;

    struct Row {
        const char* what;
        QString artist;
        QString title;
        bool fromFileName;
        QString path;
        QString wantTitle;
    };
    // The file name stands in for the title only if the setting is on and artist and title are
    // both blank. A lone artist is enough to keep the title empty.
    const Row rows[] = {
        {"no tags, setting on", "", "", true, "/m/My Song.mp3", "My Song"},
        {"blank tags count as none", " ", "\t", true, "/m/My Song.mp3", "My Song"},
        {"only the last extension goes", "", "", true, "/m/a.b.wave", "a.b"},
        {"an artist alone keeps the empty title", "Band", "", true, "/m/My Song.mp3", ""},
        {"setting off", "", "", false, "/m/My Song.mp3", ""},
        {"a title tag wins", "", "Tagged", true, "/m/My Song.mp3", "Tagged"},
    };
    for (const Row& row : rows) {
        ScannedTrack t;
        t.path = row.path;
        t.artist = row.artist;
        t.title = row.title;
        t.titleFromFileName = row.fromFileName;
        EXPECT_EQ(makeTrackRow(t, 1)[TrackRow::Title], row.wantTitle) << row.what;
    }
    ScannedTrack noSuffix;
    noSuffix.path = QStringLiteral("/m/track");
    EXPECT_EQ(makeTrackRow(noSuffix, 1).icon, QString());
}

TEST(TrackRow, AudioNamesAndListTexts)
{
    for (const char* name : {"a.ape", "a.WAV", "a.wave", "a.Mp3", "a.m4a", "a.flac", "a.wma", "a.ogg", "a.AC3", "a.aac"})
        EXPECT_TRUE(isAudioTrackName(QLatin1String(name))) << name;
    // The last extension decides, so "a.mp3.txt" is refused, and "mp3" without a dot has no
    // extension at all.
    for (const char* name : {"a.txt", "a.mp4", "a.opus", "mp3", "a.mp3.txt", "a.cue", "a.m3u"})
        EXPECT_FALSE(isAudioTrackName(QLatin1String(name))) << name;

    // The three calls work on the same row one after another. A missing text keeps the tag,
    // whereas an empty text that is present overwrites it.
    TrackRow r = track(QStringLiteral("a.mp3"), QStringLiteral("Tag artist"), QStringLiteral("Tag title"));
    applyListTexts(r, {"/a.mp3", std::nullopt, std::nullopt});
    EXPECT_EQ(r[TrackRow::Title], QStringLiteral("Tag title"));
    EXPECT_EQ(r[TrackRow::Performer], QStringLiteral("Tag artist"));
    applyListTexts(r, {"/a.mp3", QString(), std::nullopt});
    EXPECT_EQ(r[TrackRow::Title], QString());
    EXPECT_EQ(r[TrackRow::Performer], QStringLiteral("Tag artist"));
    applyListTexts(r, {"/a.mp3", QStringLiteral("List title"), QStringLiteral("List performer")});
    EXPECT_EQ(r[TrackRow::Title], QStringLiteral("List title"));
    EXPECT_EQ(r[TrackRow::Performer], QStringLiteral("List performer"));

    const auto saved = playlistTrackOf(track(QStringLiteral("b.mp3"), QStringLiteral("P"), QStringLiteral("T"), QStringLiteral("42")));
    EXPECT_EQ(saved.path, QStringLiteral("/music/b.mp3"));
    EXPECT_EQ(saved.title, QStringLiteral("T"));
    EXPECT_EQ(saved.performer, QStringLiteral("P"));
    EXPECT_EQ(saved.seconds, QStringLiteral("42"));
}

TEST(TrackList, MoveTrackTakesTheRowAndRenumbers)
{
    struct Row {
        int from;
        int to;
        bool moved;
        const char* order;
    };
    // The target is an insertion point counted before the row is taken out, so 5 is valid for five
    // rows and means the end. Moving 1 to 3 puts B in front of D, where it lands at index 2:
    // "ACBDE". Moving a row onto itself succeeds without a change; indexes outside the range are
    // refused.
    const Row rows[] = {
        {3, 2, true, "ABDCE"}, {0, 5, true, "BCDEA"}, {4, 0, true, "EABCD"}, {1, 3, true, "ACBDE"},
        {2, 2, true, "ABCDE"}, {-1, 0, false, "ABCDE"}, {5, 0, false, "ABCDE"}, {0, 6, false, "ABCDE"},
    };
    for (const Row& r : rows) {
        TrackRows list = letters('E');
        EXPECT_EQ(MoveTrack(list, r.from, r.to), r.moved) << r.from << "->" << r.to;
        EXPECT_EQ(order(list), QLatin1String(r.order)) << r.from << "->" << r.to;
        expectNumbered(list, "move");
    }
}

TEST(TrackList, MoveUpAndDown)
{
    struct Row {
        const char* what;
        bool up;
        Selection selected;
        const char* order;
        Selection after;
    };
    // A selected row already at the edge stops the whole move, not just its own. Otherwise each
    // selected row shifts by one and neighbours travel as a block: with 0 and 1 moving down, C
    // passes both and gives "CABDE". The input may be unsorted, but the resulting selection is
    // ascending.
    const Row rows[] = {
        {"rows 3 and 4 up", true, {3, 4}, "ABDEC", {2, 3}},
        {"first row selected: nothing", true, {0, 2}, "ABCDE", {0, 2}},
        {"nothing selected", true, {}, "ABCDE", {}},
        {"apart", true, {3, 1}, "BADCE", {0, 2}},
        {"outside indexes ignored", true, {9, 1, -2}, "BACDE", {0}},
        {"row 3 down", false, {3}, "ABCED", {4}},
        {"last row selected: nothing", false, {1, 4}, "ABCDE", {1, 4}},
        {"rows 0 and 1 down", false, {0, 1}, "CABDE", {1, 2}},
        {"apart down", false, {0, 2}, "BADCE", {1, 3}},
    };
    for (const Row& r : rows) {
        TrackRows list = letters('E');
        const Selection after = r.up ? moveTracksUp(list, r.selected) : moveTracksDown(list, r.selected);
        EXPECT_EQ(order(list), QLatin1String(r.order)) << r.what;
        EXPECT_EQ(after, r.after) << r.what;
        expectNumbered(list, r.what);
    }
}

TEST(TrackList, DragMovesTheSelectionBeforeTheTarget)
{
    struct Row {
        const char* what;
        Selection selected;
        int target;
        const char* order;
        Selection after;
    };
    // The selected rows are gathered in list order, whatever order they were picked in, and put
    // before the target; -1 means the end. For {0, 2} onto 4, A and C go before E: "BDACE", now at
    // 2 and 3. If the target is itself selected, the next unselected row takes its place, or the
    // end if there is none.
    const Row rows[] = {
        {"two rows below the last", {1, 2}, -1, "ADEBC", {3, 4}},
        {"to the top", {4, 3}, 0, "DEABC", {0, 1}},
        {"apart, onto a later row", {0, 2}, 4, "BDACE", {2, 3}},
        {"onto a selected row: before the next unselected one", {1, 2}, 2, "ABCDE", {1, 2}},
        {"the last rows onto themselves", {3, 4}, 4, "ABCDE", {3, 4}},
        {"a target beyond the list is the end", {0}, 9, "BCDEA", {4}},
        {"nothing selected", {}, 0, "ABCDE", {}},
    };
    for (const Row& r : rows) {
        TrackRows list = letters('E');
        EXPECT_EQ(dropTracks(list, r.selected, r.target), r.after) << r.what;
        EXPECT_EQ(order(list), QLatin1String(r.order)) << r.what;
        expectNumbered(list, r.what);
    }
}

TEST(TrackList, RemoveRenumbers)
{
    TrackRows list = letters('E');
    // All indexes refer to the list before the removal. Deleting one by one in this order would
    // take E, then A, and then D instead of C. Index 7 is outside the list and is ignored.
    removeTracks(list, {4, 0, 2, 7});
    EXPECT_EQ(order(list), QStringLiteral("BD"));
    EXPECT_EQ(list[0][TrackRow::Display], QStringLiteral("01"));
    EXPECT_EQ(list[1][TrackRow::Display], QStringLiteral("02"));
    removeTracks(list, {});
    EXPECT_EQ(order(list), QStringLiteral("BD"));
}

TEST(TrackList, SortingByColumnClicks)
{
    // Paths sort the other way round from the file names, so "Source" shows
    // that file names decide.
    TrackRows start = {track("b.mp3", "", "", "30"), track("C.mp3", "", "", "10"),
                       track("a.mp3", "", "", "30"), track("d.mp3", "", "", "20")};
    // Sorting by these paths would give d, a, C, b, which differs from the file name order a, b,
    // C, d.
    const char* paths[] = {"/z/b.mp3", "/y/C.mp3", "/x/a.mp3", "/w/d.mp3"};
    for (std::size_t i = 0; i < start.size(); ++i)
        start[i][TrackRow::Source] = QLatin1String(paths[i]);

    struct Click {
        int column;
        bool sorts;
        const char* order;
        bool descending;
    };
    // A click on the current column flips the direction, and a click on another column starts
    // ascending. Descending is not a plain reversal: a and b both last 30 seconds and stay in that
    // order in "abdC". Case is ignored, or C would come before a.
    const Click clicks[] = {
        {0, true, "dCba", true},  // the list starts as if sorted ascending by column 0
        {0, true, "abCd", false},
        {1, false, "abCd", false}, // "Track" does not sort
        {2, true, "Cdab", false},  // equal lengths keep their order
        {2, true, "abdC", true},
        {3, true, "abCd", false},  // file names, not paths
        {3, true, "dCba", true},
        {0, true, "abCd", false},
    };
    TrackRows list = start;
    // One sorter serves all the clicks because it remembers the column and direction of the last
    // sort.
    TrackSorter sorter;
    for (const Click& c : clicks) {
        EXPECT_EQ(sorter.sortByColumn(list, c.column), c.sorts) << c.column;
        QString names;
        for (const TrackRow& r : list)
            names += r.caption.left(1);
        EXPECT_EQ(names.toLower(), QString::fromLatin1(c.order).toLower()) << c.column << " " << c.order;
        EXPECT_EQ(sorter.descending(), c.descending) << c.column;
        expectNumbered(list, "sort");
    }
}

// The selected rows stay selected where the sort puts them, duplicates
// included.
TEST(TrackList, SortingCarriesTheSelection)
{
    TrackRows list = {track("c.mp3"), track("a.mp3"), track("b.mp3"), track("a.mp3"), track("d.mp3")};
    // Both rows are called "a.mp3", so the title is what shows which of the two ended up where.
    list[3][TrackRow::Title] = QStringLiteral("second a");
    TrackSorter sorter;
    // Selects the second "a" and d. Ascending puts them at 1 and 4; descending puts d at 0 and the
    // second "a" at 4, because equal names keep their order.
    Selection selected = {3, 4};
    ASSERT_TRUE(sorter.sortByColumn(list, 3, &selected)); // ascending by file name: a a b c d
    EXPECT_EQ(order(list), "aabcd");
    EXPECT_EQ(selected, Selection({1, 4}));
    EXPECT_EQ(list[1][TrackRow::Title], "second a");
    ASSERT_TRUE(sorter.sortByColumn(list, 3, &selected)); // descending: d c b a a
    EXPECT_EQ(order(list), "dcbaa");
    EXPECT_EQ(selected, Selection({0, 4}));
    EXPECT_EQ(list[4][TrackRow::Title], "second a");
    Selection kept = {2};
    EXPECT_FALSE(sorter.sortByColumn(list, 1, &kept));
    EXPECT_EQ(kept, Selection({2}));
}

TEST(TrackList, CommandsFollowTheSelection)
{
    struct Row {
        Selection selected;
        int rows;
        TrackCommands commands;
    };
    const TrackCommands none{};
    // The second flag drops when row 0 is selected and the third when the last row is, the same
    // cases in which moveTracksUp and moveTracksDown do nothing. With a single row both drop. A
    // selection wholly outside the list counts as empty.
    const Row rows[] = {
        {{}, 5, none},
        {{2}, 5, {true, true, true, true, true, true}},
        {{0}, 5, {true, false, true, true, true, true}},
        {{4, 1}, 5, {true, true, false, true, true, true}},
        {{0}, 1, {true, false, false, true, true, true}},
        {{7}, 5, none},
    };
    for (const Row& r : rows)
        EXPECT_EQ(trackCommandsFor(r.selected, r.rows), r.commands) << r.selected.size() << " of " << r.rows;
}

TEST(TrackList, SelectionSummaryAndClipboardText)
{
    // The "x" counts as a track but adds no time: 185 + 6015 + 0 = 6200 seconds, which is 103:20.
    // The trailing space belongs to the summary text.
    TrackRows list = {track("a.mp3", "", "", "185"), track("b.mp3", "", "", "6015"), track("c.mp3", "", "", "x")};
    EXPECT_EQ(selectionSummary(list, {0}), QStringLiteral("Selected: 1 track, 03:05 "));
    EXPECT_EQ(selectionSummary(list, {1, 0, 2}), QStringLiteral("Selected: 3 tracks, 103:20 "));
    EXPECT_EQ(selectionSummary(list, {}), QString());
    EXPECT_EQ(selectionSummary(list, {1}, {"Auswahl:", "Titel", "Titel"}), QStringLiteral("Auswahl: 1 Titel, 100:15 "));

    // The arranger and composer replace the file name only when both are set; the rows with just
    // one of them fall back to the caption.
    list[0][TrackRow::Arranger] = QStringLiteral("Arr");
    list[0][TrackRow::Composer] = QStringLiteral("Comp");
    list[1][TrackRow::Arranger] = QStringLiteral("Arr only");
    list[2][TrackRow::Composer] = QStringLiteral("Comp only");
    EXPECT_EQ(trackListText(list), QStringLiteral("01. Arr-Comp\n02. b.mp3\n03. c.mp3\n"));
    EXPECT_EQ(trackListText({}), QString());
}

TEST(TrackListModel, ColumnsAndCommands)
{
    TrackListModel model;
    EXPECT_EQ(model.columnCount(), 4);
    const char* titles[] = {"Title", "Track", "Length", "Source"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), QLatin1String(titles[c]));

    ScannedTrack s;
    s.path = QStringLiteral("/m/b.mp3");
    s.seconds = 61;
    s.artist = QStringLiteral("P");
    s.title = QStringLiteral("T");
    model.appendRow(makeTrackRow(s, 1));
    s.path = QStringLiteral("/m/a.flac");
    model.appendRow(makeTrackRow(s, 2));
    // Appended rows carry only their number, so this call has to come before the full lines are
    // read below.
    model.RenumberTracks();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("b.mp3"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("01. P - T"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), QStringLiteral("01:01"));
    EXPECT_EQ(model.data(model.index(1, 3), Qt::DisplayRole).toString(), QStringLiteral("/m/a.flac"));
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsDragEnabled));

    QStringList asked;
    // The provider receives the row's icon key, not its path. It captures the list by reference,
    // so the list must exist whenever the model asks for an icon.
    model.setIconProvider([&](const QString& key) { asked << key; return QIcon(); });
    model.data(model.index(1, 0), Qt::DecorationRole);
    EXPECT_EQ(asked, QStringList{QStringLiteral(".FLAC")});

    // The refused click leaves the sort state alone, and the first click on column 3 then sorts
    // ascending and brings a.flac to the top. Its line changes from 02 to 01, so the model
    // renumbers after sorting.
    EXPECT_FALSE(model.sortByColumn(1));
    EXPECT_TRUE(model.sortByColumn(3));
    EXPECT_EQ(model.row(0).caption, QStringLiteral("a.flac"));
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("01. P - T"));
    // Dropping at -1 sends a.flac to the end, and moving it up brings it back to row 0. Each call
    // returns the new selection, which feeds the next step.
    EXPECT_EQ(model.dropRows({0}, -1), Selection{1});
    EXPECT_EQ(model.row(1).caption, QStringLiteral("a.flac"));
    EXPECT_EQ(model.moveUp({1}), Selection{0});
    EXPECT_EQ(model.row(0).caption, QStringLiteral("a.flac"));

    model.setPauseOfAll(QStringLiteral("2"));
    EXPECT_EQ(model.row(1)[TrackRow::Pause], QStringLiteral("2"));
    model.setColumnTitles({"Titel", "Spur", "Dauer", "Quelle"});
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Quelle"));
    // Takes out a.flac, so the remaining b.mp3 must change its number from 02 to 01.
    model.removeSelected({0});
    ASSERT_EQ(model.count(), 1);
    EXPECT_EQ(model.row(0)[TrackRow::Display], QStringLiteral("01. P - T"));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
}
