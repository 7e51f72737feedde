/*
 * Tests the rules for creating, renaming, removing and moving items in a compilation tree, without
 * the window. Each test starts from a small counted tree and calls the check functions, which
 * return a verdict, or the editing functions, which change the nodes and the running totals. Items
 * marked "m" stand for content imported from a disc: editing them also appends entries to the
 * change list, while edits of other items leave that list empty.
 */
#include "compilation/model/compilation_edit.h"

#include "tests/compilation/tree_fixture.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;
using namespace pyrovane::compilation::test;

namespace {
class EditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One folder and one file of 1000 bytes are the starting point, so the totals begin at one
        // folder and one file. Nodes that a test adds later reach the totals only after another
        // count.
        docs = dir(tree.RootElement(), "Docs");
        readme = file(tree.RootElement(), "readme.txt", 1000);
        tree.CountCompilation(tree.RootElement());
    }
    CompilationTree tree;
    ChangeList changes;
    // These are light handles into the tree's document. They stay usable when a node is renamed,
    // but not once it has been removed.
    pugi::xml_node docs, readme;
};
} // namespace

TEST_F(EditingTest, NewFolderNames)
{
    struct Row { const char* name; EditCheck expected; };
    const Row rows[] = {
        {"docs", EditCheck::NameTaken},
        {"README.TXT", EditCheck::NameTaken}, // a file holds the name: one name space on a disc
        {".", EditCheck::InvalidName},
        {"..", EditCheck::InvalidName},
        {"a|b", EditCheck::InvalidName},
        {"   ", EditCheck::Ignore},
        {" New ", EditCheck::Accept},
        {"Docs2", EditCheck::Accept},
    };
    for (const Row& r : rows)
        EXPECT_EQ(checkNewFolderName(tree.RootElement(), QString::fromUtf8(r.name)), r.expected) << r.name;

    pugi::xml_node made = makeFolder(tree, tree.RootElement(), QStringLiteral(" New "), when(2));
    // The spaces are kept in the stored name. Only a name made up entirely of spaces is ignored.
    EXPECT_EQ(CompilationTree::attr(made, "name"), QStringLiteral(" New "));
    EXPECT_EQ(tree.int_TotalFolders, 2);
}

TEST_F(EditingTest, RenameRules)
{
    file(docs, "inner.txt", 1);
    // The item's own name is left out of the clash test, which is what lets a change of letter
    // case through, while its siblings are compared ignoring case.
    struct Row { pugi::xml_node item; const char* name; EditCheck expected; };
    const Row rows[] = {
        {readme, "readme.txt", EditCheck::Ignore},   // unchanged: no change, no message
        {readme, "README.TXT", EditCheck::Accept},   // letter case only
        {readme, "DOCS", EditCheck::NameTaken},      // the folder beside it
        {docs, "Readme.txt", EditCheck::NameTaken},  // the file beside it
        {docs, "inner.txt", EditCheck::Accept},      // a name inside it is no conflict
        {readme, "..", EditCheck::InvalidName},
        {readme, "a/b", EditCheck::InvalidName},
        {readme, "", EditCheck::Ignore},
    };
    for (const Row& r : rows)
        EXPECT_EQ(checkRename(r.item, QString::fromUtf8(r.name)), r.expected) << r.name;

    renameItem(readme, QStringLiteral("README.TXT"), changes);
    EXPECT_EQ(CompilationTree::attr(readme, "name"), QStringLiteral("README.TXT"));
    // The source path still names the file on the local disk, so renaming the item must leave it
    // alone.
    EXPECT_EQ(CompilationTree::attr(readme, "source"), QStringLiteral("/src/readme.txt"));
    EXPECT_TRUE(changes.empty());
}

TEST_F(EditingTest, ImportedItemsGoToTheChangeList)
{
    pugi::xml_node old = dir(tree.RootElement(), "Old", "m");
    file(old, "disc.txt", 1000, "m");
    pugi::xml_node discFile = file(tree.RootElement(), "a.txt", 1000, "m");
    // The totals were already counted in SetUp, so they are cleared before the whole tree is
    // counted again.
    tree.ResetTotals();
    tree.CountCompilation(tree.RootElement());
    const auto sizeBefore = tree.int_TotalSize;
    const auto filesBefore = tree.int_TotalFiles;

    renameItem(old, QStringLiteral("New"), changes);
    removeItem(tree, old, changes);
    removeItem(tree, discFile, changes);
    // The order of the entries matters: the folder is first renamed and then deleted under its new
    // path. Its file disc.txt gets no entry of its own, since the folder's entry covers it.
    EXPECT_EQ(changes, (ChangeList{{QStringLiteral("\\Old"), QStringLiteral("rd"), QStringLiteral("\\New")},
                                   {QStringLiteral("\\New"), QStringLiteral("dd"), QStringLiteral("New")},
                                   {QStringLiteral("\\a.txt"), QStringLiteral("df"), QStringLiteral("a.txt")}}));
    // Removing imported items lowers the file count by the two files but leaves the size as it
    // was.
    EXPECT_EQ(tree.int_TotalSize, sizeBefore);
    EXPECT_EQ(tree.int_TotalFiles, filesBefore - 2);
}

TEST_F(EditingTest, RemoveLowersTotalsByWhatTheItemHeld)
{
    pugi::xml_node sub = dir(docs, "Sub");
    file(sub, "1", 1);
    file(sub, "2", 2);
    file(docs, "3", 4);
    tree.ResetTotals();
    tree.CountCompilation(tree.RootElement());
    // Docs holds one sub-folder and three files of 1 + 2 + 4 bytes, so 1007 bytes drop back to the
    // 1000 of readme.txt, and both folders go.
    removeItem(tree, docs, changes);
    EXPECT_EQ(tree.int_TotalFolders, 0);
    EXPECT_EQ(tree.int_TotalFiles, 1);
    EXPECT_EQ(tree.int_TotalSize, 1000);
    removeItem(tree, readme, changes);
    EXPECT_EQ(tree.int_TotalSize + tree.int_TotalFiles + tree.int_TotalFolders, 0);
    EXPECT_TRUE(changes.empty());
}

TEST_F(EditingTest, MoveSkipsClashesImportedItemsAndItself)
{
    pugi::xml_node clash = file(docs, "README.txt", 5);
    pugi::xml_node other = file(tree.RootElement(), "other.txt", 5);
    pugi::xml_node imported = file(tree.RootElement(), "disc.txt", 5, "m");
    pugi::xml_node sub = dir(docs, "Sub");
    // Of the four items only other.txt moves: readme.txt clashes with README.txt inside Docs,
    // disc.txt is imported, and Docs is the target itself. The result counts the items moved, and
    // one refused item does not stop the others.
    EXPECT_EQ(moveItems({readme, other, imported, docs}, docs), 1);
    EXPECT_EQ(readme.parent(), tree.RootElement());
    EXPECT_EQ(other.parent(), docs);
    EXPECT_EQ(imported.parent(), tree.RootElement());
    EXPECT_EQ(docs.parent(), tree.RootElement());
    // A folder never moves into its own sub-folder.
    EXPECT_EQ(moveItems({docs}, sub), 0);
    EXPECT_EQ(sub.parent(), docs);
    EXPECT_EQ(clash.parent(), docs);
}
