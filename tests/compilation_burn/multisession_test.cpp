/*
 * Checks the steps that let a compilation continue a disc that already holds sessions. They run
 * from deciding what to offer for a medium, through the list of sessions to choose from, to
 * loading the chosen session's items into the compilation's XML tree. A replay then passes the
 * user's later changes on as remove and rename calls. The tests work on hand-made items and a
 * recording target, so no disc or recorder takes part.
 */
#include "compilation/burn/multisession.h"
#include "compilation/model/compilation_tree.h"
#include "compilation/model/item_date.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace pyrovane::compilation;
using namespace pyrovane::engine;

namespace {

// An item of a continued session as the engine lists it.
TImportedItem item(const char* path, bool directory, bool hidden, int64_t size, const QDateTime& t,
                   const char* discName = "", const char* error = "")
{
    // The name is the part after the last backslash, so the path "\" gives an empty name. An empty
    // discName stands for an item that was not renamed, an empty error for an undamaged one.
    TImportedItem i;
    i.Path = QString::fromUtf8(path);
    i.Name = i.Path.mid(i.Path.lastIndexOf('\\') + 1);
    i.DiscName = QString::fromUtf8(discName);
    i.Directory = directory;
    i.Hidden = hidden;
    i.FileSize = size;
    i.DateTime = t;
    i.Error = QString::fromUtf8(error);
    return i;
}

} // namespace

TEST(Multisession, WhatANewCompilationOffers)
{
    struct Row {
        const char* what;
        int code;
        uint64_t used;
        bool incomplete;
        int lastSession;
        bool udfOnTrack1;
        bool boot;
        ContinueOffer expected;
    };
    // Neighbouring rows differ in what decides. The boot row repeats the first one except for the
    // boot flag. The two DVD+RW rows have equal used bytes and differ only in UDF on track 1. The
    // DVD-ROM row is incomplete and has UDF, yet its type alone rules an offer out.
    const Row rows[] = {
        {"open CD-R, one session", 2, 1000, true, 1, false, false, ContinueOffer::AskUpdate},
        {"open DVD+R, three sessions", 11, 1000, true, 3, false, false, ContinueOffer::SessionDialog},
        {"closed DVD-R", 5, 1000, false, 1, false, false, ContinueOffer::Nothing},
        {"blank CD-R", 2, 0, true, 1, false, false, ContinueOffer::Nothing},
        {"DVD+RW holding UDF", 16, 1000, false, 1, true, false, ContinueOffer::AskUpdateInPlace},
        {"blank DVD+RW", 16, 1000, false, 1, false, false, ContinueOffer::Nothing},
        {"boot compilation", 2, 1000, true, 1, false, true, ContinueOffer::Nothing},
        {"DVD-ROM", 4, 1000, true, 1, true, false, ContinueOffer::Nothing},
    };
    for (const Row& r : rows) {
        ContinueInput in;
        in.noDisc = false;
        in.bootMode = r.boot;
        in.medium.mediumTypeCode = r.code;
        in.medium.usedBytes = r.used;
        in.medium.track1Udf = r.udfOnTrack1;
        in.statusIncomplete = r.incomplete;
        in.lastSession = r.lastSession;
        EXPECT_EQ(continueOffer(in), r.expected) << r.what;
    }
}

TEST(Multisession, SessionRowsCarryTheRealSessionNumber)
{
    // Sessions before the last can only be loaded, and the last one becomes the row that continues
    // the disc. For 1 to 3 that makes two load rows and one continue row.
    const auto rows = sessionRows(1, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Load data from session #1");
    EXPECT_EQ(rows[1].text, "Load data from session #2");
    EXPECT_EQ(rows[2].text, "Continue multisession disc");
    EXPECT_EQ(rows[1].session, 2);

    const auto later = sessionRows(2, 3);
    ASSERT_EQ(later.size(), 2u);
    // The session field is a number on the disc and not a row index: when the list starts at
    // session 2, row 0 carries 2.
    EXPECT_EQ(later[0].session, 2);
    EXPECT_EQ(later[0].text, "Load data from session #2");
}

TEST(Multisession, ContinuationForcesOneCopyAndResets)
{
    // The wanted number of copies passes through unchanged until a session has been imported for
    // continuing; then 3 becomes 1. After reset the object must answer as a new one does, or the
    // next compilation would inherit the old label and the single copy.
    Continuation c;
    EXPECT_EQ(c.copiesFor(3), 3);
    c.SuccessImport = true;
    c.Multisession = true;
    c.SessionToImport = 2;
    c.str_MultiLabel = "OLD";
    EXPECT_EQ(c.copiesFor(3), 1);
    c.reset();
    EXPECT_FALSE(c.SuccessImport);
    EXPECT_FALSE(c.Multisession);
    EXPECT_TRUE(c.str_MultiLabel.isEmpty());
    EXPECT_EQ(c.copiesFor(3), 3);
}

namespace {

// Raw format adds no line breaks or indentation, so the result can be compared as one string.
std::string xmlOf(const pugi::xml_node& node)
{
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

} // namespace

TEST(Multisession, SessionTreeIsLoadedAsImportedItems)
{
    const QDateTime t(QDate(2026, 6, 1), QTime(14, 0));
    // Folders come before what lies in them, which lets b.bin find its parent. Its size of
    // 3,000,000,000 does not fit a signed 32-bit number, so the size has to stay 64 bits wide all
    // the way into the XML.
    const QList<TImportedItem> items = {item("\\docs", true, true, 0, t), item("\\docs\\b.bin", false, true, 3000000000ull, t),
                                        item("\\a.txt", false, false, 12, t)};
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("compilation");
    SessionTreeTotals totals;
    loadImportedTree(items, root, totals);

    EXPECT_EQ(totals.folders, 1);
    EXPECT_EQ(totals.files, 2);
    const std::string date = formatItemDate(t).toStdString();
    // The comparison covers the order of the attributes as well. A file's source is its path
    // within the session, while parameter "m" marks the item as imported and not taken from the
    // local disk.
    EXPECT_EQ(xmlOf(root),
              "<compilation><dir name=\"docs\" date=\"" + date
                  + "\" parameter=\"m\" priority=\"0\" hidden=\"1\" size=\"0\"><file name=\"b.bin\" date=\""
                  + date
                  + "\" parameter=\"m\" priority=\"0\" hidden=\"1\" size=\"3000000000\" source=\"\\docs\\b.bin\""
                    "/></dir><file name=\"a.txt\" date=\""
                  + date + "\" parameter=\"m\" priority=\"0\" hidden=\"0\" size=\"12\" source=\"\\a.txt\"/></compilation>");
}

TEST(Multisession, NamesThatCannotBeDiscPathsAreRefused)
{
    const QDateTime t(QDate(2026, 6, 1), QTime(14, 0));
    // Six items go in: four have names that are refused, one lies inside the refused "\.." and
    // only "\ok" is loaded. The name "x/y" is refused because of the slash, and "\" because
    // nothing is left as a name.
    const QList<TImportedItem> items = {item("\\..", true, false, 0, t), item("\\..\\escaped", false, false, 1, t),
                                        item("\\.", true, false, 0, t), item("\\x/y", true, false, 0, t),
                                        item("\\", false, false, 1, t), item("\\ok", false, false, 1, t)};
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("compilation");
    SessionTreeTotals totals;
    loadImportedTree(items, root, totals);
    EXPECT_EQ(totals.files, 1);
    EXPECT_EQ(totals.folders, 0);
    EXPECT_EQ(totals.refused, QStringList({"\\..", "\\.", "\\x/y", "\\"})); // what lies in them is not entered
    EXPECT_STREQ(root.first_child().attribute("name").value(), "ok");
    EXPECT_FALSE(root.first_child().next_sibling());
}

// Nothing of the session is left out without a word: a damaged item is
// listed as failed (with what it held), a renamed one with its disc name;
// a tree deeper than a compilation may nest is refused past the limit.
TEST(Multisession, DamagedRenamedAndTooDeepItemsAreAllAccountedFor)
{
    const QDateTime t(QDate(2026, 6, 1), QTime(14, 0));
    // Here "case2" and "file2.txt" are the names given to items the disc calls "case" and
    // "file.txt". The damaged folder has an error text and must end up in the failed list, not in
    // the folder count.
    QList<TImportedItem> items = {item("\\Case", true, false, 0, t), item("\\Case\\upper.txt", false, false, 5, t),
                                  item("\\case2", true, false, 0, t, "case"),
                                  item("\\case2\\lower.txt", false, false, 5, t),
                                  item("\\File.txt", false, false, 1, t), item("\\file2.txt", false, false, 1, t, "file.txt"),
                                  item("\\bad", true, false, 0, t, "", "a damaged folder record")};
    QString deep;
    // Adds folders of depth 1 to kMaxFolderDepth + 2, each inside the one before. The first one
    // past the limit is refused, and the last lies inside it, so it gets no line of its own.
    for (int i = 0; i < kMaxFolderDepth + 2; ++i) {
        deep += "\\d";
        items << item(deep.toUtf8().constData(), true, false, 0, t);
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("compilation");
    SessionTreeTotals totals;
    loadImportedTree(items, root, totals);
    EXPECT_EQ(totals.files, 4);
    // The two are Case and case2; the rest are the nested folders up to the limit.
    EXPECT_EQ(totals.folders, 2 + kMaxFolderDepth);
    EXPECT_EQ(totals.renamed, QStringList({"\\case2 (case)", "\\file2.txt (file.txt)"}));
    EXPECT_EQ(totals.failed, QStringList({"\\bad (a damaged folder record)"}));
    ASSERT_EQ(totals.refused.size(), 1);
    // The number of backslashes in the path is the depth of the folder, so this is the first one
    // beyond the limit.
    EXPECT_EQ(totals.refused.first().count('\\'), kMaxFolderDepth + 1);
    pugi::xml_node lower = root.find_child_by_attribute("dir", "name", "case2").first_child();
    // The source path uses the new folder name, as the engine lists it; the disc's own name
    // appears only in the renamed list.
    EXPECT_STREQ(lower.attribute("source").value(), "\\case2\\lower.txt");
}

TEST(Multisession, ChangeListIsReplayedInOrder)
{
    // Writes each call down as one line of text, so a single comparison checks the calls, their
    // arguments and their order.
    struct Recorder : SessionEditTarget {
        QStringList calls;
        void RemoveFile(const QString& f, const QString& d) override { calls << "RemoveFile " + f + " " + d; }
        void RemoveDir(const QString& d) override { calls << "RemoveDir " + d; }
        void RenameFile(const QString& a, const QString& b) override { calls << "RenameFile " + a + " " + b; }
        void RenameDir(const QString& a, const QString& b) override { calls << "RenameDir " + a + " " + b; }
    } target;
    // An entry holds a path, a two-letter code and an argument. For "df" the path is split into
    // file name and folder, the folder keeping its final backslash: "\docs\a.txt" gives "a.txt"
    // and "\docs\". An unknown code such as "zz" is passed over without stopping the replay.
    replayChangeList(ChangeList{{"\\docs\\a.txt", "df", "a.txt"},
                      {"\\old", "rd", "\\new"},
                      {"\\b.txt", "rf", "\\c.txt"},
                      {"\\gone", "dd", "gone"},
                      {"\\x", "zz", "ignored"}},
                     target);
    // Order matters because a rename changes the paths that later entries refer to; the calls must
    // come out as the entries went in.
    EXPECT_EQ(target.calls, QStringList({"RemoveFile a.txt \\docs\\", "RenameDir \\old \\new",
                                         "RenameFile \\b.txt \\c.txt", "RemoveDir \\gone"}));
}
