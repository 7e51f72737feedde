/*
 * Runs AddingWalk over a small source tree on disk and checks what it puts into a CompilationTree,
 * down to the totals of bytes, files and folders. The fixture holds the tree and the change list,
 * which last through several runs in one test, while run() makes a new walk each time with
 * scripted answers to the replace question. Some tests build the walk themselves, to see the
 * reasons for skipped entries, to cancel from inside a callback or to work as another user.
 */
#include "compilation/model/adding_walk.h"

#include "tests/compilation/tree_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <sys/stat.h>

using namespace pyrovane::compilation;
using namespace pyrovane::compilation::test;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;
namespace fs = std::filesystem;

namespace {

QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// A set hides order and duplicates: two children of one name look like one here, so where that
// matters the totals or the order are checked apart.
std::set<QString> childNames(pugi::xml_node n)
{
    std::set<QString> names;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        names.insert(CompilationTree::attr(c, "name"));
    return names;
}

// A source tree: src/photos/{a.jpg(100), .hidden(5), sub/b.jpg(7), empty/}, src/note.txt(30)
class AddingWalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The photos folder holds 100 + 5 + 7 = 112 bytes in three files, and note.txt brings the
        // whole to 142 in four. The totals expected below rest on these sizes.
        writeFile(tmp / "src/photos/a.jpg", std::string(100, 'a'));
        writeFile(tmp / "src/photos/.hidden", std::string(5, 'h'));
        writeFile(tmp / "src/photos/sub/b.jpg", std::string(7, 'b'));
        fs::create_directories(tmp / "src/photos/empty");
        writeFile(tmp / "src/note.txt", std::string(30, 'n'));
    }

    int run(const QStringList& paths, std::vector<int> answers = {})
    {
        AddingCallbacks cb;
        // Answers are used up from the front, and once they run out each further question gets
        // AnswerNo. The lambda is mutable because it takes them from its own copy of the list.
        cb.askReplace = [this, answers](const QString& name) mutable {
            asked.push_back(name);
            const int a = answers.empty() ? AnswerNo : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        };
        cb.reportSkipped = [this](const QString& path, const QString&) { skipped.push_back(path); };
        // A new walk for each call, so an answer "to all" lasts for one run only, while tree,
        // changes, asked and skipped carry over to the next.
        AddingWalk walk(tree, changes, cb);
        walk.run(tree.RootElement(), paths);
        return walk.YesNo;
    }

    TempDir tmp;
    CompilationTree tree;
    ChangeList changes;
    QStringList asked;
    QStringList skipped;
};

} // namespace

TEST_F(AddingWalkTest, AddsFoldersAndFilesWithTheirAttributes)
{
    run({q(tmp / "src/photos"), q(tmp / "src/note.txt")});
    EXPECT_EQ(tree.int_TotalFiles, 4);
    EXPECT_EQ(tree.int_TotalFolders, 3); // photos, sub, empty
    EXPECT_EQ(tree.int_TotalSize, 142);
    // The totals match a recount of the tree.
    CompilationTree::ItemTotals(tree.RootElement());
    FolderSums sums;
    CompilationTree::SumFolderNode(tree.RootElement(), sums);
    EXPECT_EQ(sums.bytes, 142);
    EXPECT_EQ(sums.files, 4);
    EXPECT_EQ(sums.folders, 3);

    pugi::xml_node photos = tree.RootElement().first_child();
    EXPECT_STREQ(photos.name(), "dir");
    EXPECT_EQ(CompilationTree::attr(photos, "size"), QStringLiteral("0"));
    EXPECT_EQ(childNames(photos), (std::set<QString>{"a.jpg", ".hidden", "sub", "empty"}));
    pugi::xml_node hidden = CompilationTree::GetNode(QStringLiteral(".hidden"), photos);
    EXPECT_EQ(CompilationTree::attr(hidden, "hidden"), QStringLiteral("1"));
    EXPECT_EQ(CompilationTree::attr(CompilationTree::GetNode(QStringLiteral("a.jpg"), photos), "hidden"),
              QStringLiteral("0"));
    pugi::xml_node empty = CompilationTree::GetNode(QStringLiteral("empty"), photos);
    EXPECT_FALSE(empty.first_child());
    pugi::xml_node note = photos.next_sibling();
    EXPECT_EQ(CompilationTree::attr(note, "source"), q(tmp / "src/note.txt"));
    EXPECT_EQ(CompilationTree::attr(note, "size"), QStringLiteral("30"));
    std::vector<std::string> attrs;
    for (pugi::xml_attribute a : note.attributes())
        attrs.push_back(a.name());
    // A vector, so the order of the attributes is checked as well as their names.
    EXPECT_EQ(attrs, (std::vector<std::string>{"name", "date", "parameter", "priority", "hidden", "size", "source"}));
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(AddingWalkTest, ReplacingAFolderSwapsItsTotals)
{
    // Names clash without regard to case: the old folder is PHOTOS, the dropped one photos.
    pugi::xml_node old = dir(tree.RootElement(), "PHOTOS");
    file(old, "x.bin", 1000);
    file(dir(old, "deeper"), "y.bin", 1);
    file(tree.RootElement(), "keep.txt", 9);
    // Brings the totals in line with the nodes made by hand: 1010 bytes in 3 files and 2 folders.
    // The run then has to take off the 1001 bytes of the old folder and add the 112 of the new
    // one.
    tree.CountCompilation(tree.RootElement());

    EXPECT_EQ(run({q(tmp / "src/photos")}, {AnswerYes}), AnswerYes);
    EXPECT_EQ(asked, QStringList{QStringLiteral("photos")});
    EXPECT_EQ(tree.int_TotalSize, 9 + 112);
    EXPECT_EQ(tree.int_TotalFolders, 3);
    EXPECT_EQ(tree.int_TotalFiles, 4);
    // The new folder is appended after the remaining children.
    EXPECT_EQ(CompilationTree::attr(tree.RootElement().last_child(), "name"), QStringLiteral("photos"));
    EXPECT_EQ(CompilationTree::attr(tree.RootElement().first_child(), "name"), QStringLiteral("keep.txt"));
    EXPECT_TRUE(changes.empty()); // not an imported item
}

TEST_F(AddingWalkTest, AnswersToAllHoldForTheRun)
{
    writeFile(tmp / "other/photos", "x");
    writeFile(tmp / "other/note.txt", "y");
    writeFile(tmp / "other/fresh.txt", "z");
    struct Row { int first; int calls; bool replaced; };
    // A plain No covers one item, so both clashes ask. The other three answers settle the rest of
    // the run with one question, and closing the dialog counts as No for what is left.
    for (const Row r : {Row{AnswerNoToAll, 1, false}, Row{AnswerYesToAll, 1, true}, Row{AnswerNo, 2, false},
                        Row{2 /* closed without a button */, 1, false}}) {
        tree.NewCompilation();
        changes.clear();
        asked.clear();
        run({q(tmp / "src/photos"), q(tmp / "src/note.txt")});
        // other/photos is a plain file, so the kind of the item named photos tells whether it was
        // replaced. fresh.txt clashes with nothing and is added whatever the answer.
        run({q(tmp / "other/photos"), q(tmp / "other/note.txt"), q(tmp / "other/fresh.txt")}, {r.first, AnswerNo});
        EXPECT_EQ(asked.size(), r.calls) << r.first;
        EXPECT_EQ(childNames(tree.RootElement()), (std::set<QString>{"photos", "note.txt", "fresh.txt"}));
        pugi::xml_node photos = CompilationTree::GetNode(QStringLiteral("photos"), tree.RootElement());
        EXPECT_EQ(CompilationTree::isDir(photos), !r.replaced) << r.first;
        // When replaced, three one-byte files remain; when kept, the 4 files and 142 bytes of the
        // first run gain only fresh.txt.
        EXPECT_EQ(tree.int_TotalFiles, r.replaced ? 3 : 5) << r.first;
        EXPECT_EQ(tree.int_TotalSize, r.replaced ? 3 : 143) << r.first;
    }
}

TEST_F(AddingWalkTest, ReplacingImportedItemsWritesDeleteEntries)
{
    pugi::xml_node importedDir = dir(tree.RootElement(), "photos", "m");
    file(importedDir, "disc.jpg", 4000, "m");
    file(tree.RootElement(), "note.txt", 1000, "m");
    tree.CountCompilation(tree.RootElement());
    // Items made with "m" add nothing to the total size, though these are given 4000 and 1000
    // bytes, so replacing them must not subtract any either.
    ASSERT_EQ(tree.int_TotalSize, 0);

    run({q(tmp / "src/photos"), q(tmp / "src/note.txt")}, {AnswerYesToAll});
    // Only the replaced item itself gets an entry; disc.jpg goes with its folder and has none. The
    // code is dd for the folder and df for the file.
    EXPECT_EQ(changes, (ChangeList{{QStringLiteral("\\photos"), QStringLiteral("dd"), QStringLiteral("photos")},
                                   {QStringLiteral("\\note.txt"), QStringLiteral("df"), QStringLiteral("note.txt")}}));
    EXPECT_EQ(tree.int_TotalSize, 142);
    EXPECT_EQ(tree.int_TotalFiles, 4);
    EXPECT_EQ(tree.int_TotalFolders, 3);
}

TEST_F(AddingWalkTest, MissingPathIsReportedAndKeepsTheItemOfThatName)
{
    file(tree.RootElement(), "gone.txt", 77);
    tree.CountCompilation(tree.RootElement());
    // The Yes would do harm if it were used: a walk that asked before it looked at the path would
    // throw out gone.txt for a file that does not exist.
    run({q(tmp / "src/gone.txt"), q(tmp / "src/note.txt")}, {AnswerYes});
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(skipped, QStringList{q(tmp / "src/gone.txt")});
    EXPECT_TRUE(CompilationTree::GetNode(QStringLiteral("gone.txt"), tree.RootElement()));
    EXPECT_EQ(tree.int_TotalSize, 77 + 30);
    EXPECT_EQ(tree.int_TotalFiles, 2);
}

TEST_F(AddingWalkTest, FolderLinksAreNotEnteredFileLinksAdd)
{
    // The link leads back to the folder that holds sub, so a walk that followed it would go round
    // in circles.
    fs::create_directory_symlink(tmp / "src/photos", tmp / "src/photos/sub/loop");
    fs::create_symlink(tmp / "src/note.txt", tmp / "src/photos/note-link.txt");
    fs::create_symlink(tmp / "src/nothing", tmp / "src/photos/dangling");
    run({q(tmp / "src/photos")});
    pugi::xml_node sub = CompilationTree::FindGlobalNode(tree.RootElement(), QStringLiteral("\\photos\\sub"));
    ASSERT_TRUE(sub);
    EXPECT_EQ(childNames(sub), (std::set<QString>{"b.jpg"}));
    pugi::xml_node link = CompilationTree::GetNode(QStringLiteral("note-link.txt"), tree.RootElement().first_child());
    ASSERT_TRUE(link);
    // 30 is the size of note.txt, the file the link leads to, not of the link.
    EXPECT_EQ(CompilationTree::attr(link, "size"), QStringLiteral("30"));
    EXPECT_EQ(tree.int_TotalFiles, 4);
    EXPECT_EQ(tree.int_TotalFolders, 3);
}

// Nothing inside an added folder is left out silently: every entry the
// walk does not add is reported with its path and why, as a dropped item
// that cannot be added is.
TEST_F(AddingWalkTest, EntriesLeftOutOfAFolderAreEachReported)
{
    fs::create_directory_symlink(tmp / "src/photos", tmp / "src/photos/sub/up");
    fs::create_symlink(tmp / "src/nothing", tmp / "src/photos/dangling");
    fs::create_symlink(tmp / "src/photos/self", tmp / "src/photos/self");
    ASSERT_EQ(::mkfifo((tmp / "src/photos/pipe").c_str(), 0600), 0);
    fs::create_symlink(tmp / "src/note.txt", tmp / "src/photos/note-link.txt");
    std::vector<std::pair<QString, QString>> reports;
    AddingCallbacks cb;
    cb.reportSkipped = [&](const QString& path, const QString& reason) { reports.emplace_back(path, reason); };
    AddingWalk walk(tree, changes, cb);
    walk.run(tree.RootElement(), {q(tmp / "src/photos")});
    std::map<QString, QString> byPath(reports.begin(), reports.end());
    // The map keeps one entry for each path, so it would be smaller than the list if a path came
    // twice.
    EXPECT_EQ(reports.size(), byPath.size()) << "an entry was reported twice";
    const std::map<QString, QString> expected{
        {q(tmp / "src/photos/sub/up"), "a link to a folder, not followed"},
        {q(tmp / "src/photos/dangling"), "a link that leads nowhere"},
        {q(tmp / "src/photos/self"), "a link that leads to itself"},
        {q(tmp / "src/photos/pipe"), "not a file or folder"},
    };
    EXPECT_EQ(byPath, expected);
    EXPECT_EQ(walk.warnings, 4);
    // What can be added still is, the file behind a link too.
    EXPECT_EQ(tree.int_TotalFiles, 4);
    EXPECT_TRUE(CompilationTree::GetNode(QStringLiteral("note-link.txt"), tree.RootElement().first_child()));
}

// A sub-folder its user cannot list is added empty and reported; the walk
// goes on with the rest. (Run as a user whom the folder's mode binds.)
TEST_F(AddingWalkTest, UnreadableSubFolderIsReportedAndTheRestAdded)
{
    writeFile(tmp / "src/photos/locked/secret.txt", "s");
    pyrovane::test::handToUnprivilegedUser(tmp.path());
    // Mode 0 does not hold back root, which is why the walk below runs as another user. It is set
    // last, after the file inside is written and the tree handed over.
    ASSERT_EQ(::chmod((tmp / "src/photos/locked").c_str(), 0), 0);
    const fs::path result = tmp / "result.txt";
    // The lambda works on a tree and lists of its own and leaves its findings in result.txt, so
    // the checks afterwards do not rely on anything it changed in memory.
    const int status = pyrovane::test::runUnprivileged([&] {
        CompilationTree t;
        ChangeList c;
        QStringList lines;
        AddingCallbacks cb;
        cb.reportSkipped = [&](const QString& path, const QString& reason) { lines << path + " | " + reason; };
        AddingWalk walk(t, c, cb);
        walk.run(t.RootElement(), {q(tmp / "src/photos")});
        const pugi::xml_node locked =
            CompilationTree::FindGlobalNode(t.RootElement(), QStringLiteral("\\photos\\locked"));
        lines << QString("files %1 locked %2 empty %3").arg(t.int_TotalFiles).arg(bool(locked)).arg(locked && !locked.first_child());
        writeFile(result, lines.join('\n').toStdString());
        return 0;
    });
    ::chmod((tmp / "src/photos/locked").c_str(), 0700);
    // The mode is set back before this check, because a failed ASSERT leaves the test at once and
    // the folder would stay closed.
    ASSERT_EQ(status, 0);
    const std::string text = pyrovane::test::readFile(result);
    EXPECT_NE(text.find(q(tmp / "src/photos/locked").toStdString() + " | cannot be read: Permission denied"),
              std::string::npos)
        << text;
    // The 3 files are a.jpg, .hidden and b.jpg; secret.txt cannot be seen, yet its folder is in
    // the tree.
    EXPECT_NE(text.find("files 3 locked 1 empty 1"), std::string::npos) << text;
}

TEST_F(AddingWalkTest, TrailingSlashAndDuplicatesInOneDrop)
{
    // The second drop of the same name in one run meets the item just added.
    run({q(tmp / "src/photos") + "/", q(tmp / "src/photos")}, {AnswerNo});
    // The slash at the end does not change the name, which is still photos, so the second path
    // clashes and No leaves the first in place. Adding both would give 6 folders.
    EXPECT_EQ(asked, QStringList{QStringLiteral("photos")});
    EXPECT_EQ(tree.int_TotalFolders, 3);
    EXPECT_EQ(childNames(tree.RootElement()), (std::set<QString>{"photos"}));
}

TEST_F(AddingWalkTest, CancelStopsAndKeepsWhatWasAdded)
{
    AddingCallbacks cb;
    AddingWalk* self = nullptr;
    int passes = 0;
    // The callback needs the walk, and the walk is built from the callbacks, so self is filled in
    // after the walk is made and before it runs. Pass 1 comes before note.txt and pass 2 before
    // photos, which is then not added even as an empty folder.
    cb.processEvents = [&] { if (++passes == 2) self->cancel(); };
    AddingWalk walk(tree, changes, cb);
    self = &walk;
    walk.run(tree.RootElement(), {q(tmp / "src/note.txt"), q(tmp / "src/photos")});
    EXPECT_TRUE(walk.cancelRequested());
    EXPECT_EQ(childNames(tree.RootElement()), (std::set<QString>{"note.txt"}));
    EXPECT_EQ(tree.int_TotalFiles, 1);
}

TEST_F(AddingWalkTest, CancelInsideABigFolderStopsAtTheNextEntry)
{
    for (int i = 0; i < 50; ++i)
        writeFile(tmp / "big" / ("f" + std::to_string(i)), "x");
    AddingCallbacks cb;
    AddingWalk* self = nullptr;
    int passes = 0;
    cb.processEvents = [&] { if (++passes == 10) self->cancel(); };
    AddingWalk walk(tree, changes, cb);
    self = &walk;
    walk.run(tree.RootElement(), {q(tmp / "big")});
    // One pass before the dropped path, then one per entry: eight files made
    // it before the cancel, and the partly walked folder stays with them.
    EXPECT_EQ(walk.filesAdded, 8);
    EXPECT_EQ(tree.int_TotalFiles, 8);
    EXPECT_EQ(tree.int_TotalFolders, 1);
    pugi::xml_node big = tree.RootElement().first_child();
    EXPECT_EQ(CompilationTree::attr(big, "name"), QStringLiteral("big"));
    // Only the number of children is checked, not their names, so the test does not depend on the
    // order in which the entries come.
    EXPECT_EQ(std::distance(big.begin(), big.end()), 8);
}
