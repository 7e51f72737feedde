/*
 * Builds small compilation trees with the fixture helpers, turns them into list rows and checks
 * the order sortRows leaves and the values makeRow derives. Rows come from rowsOf in document
 * order, sortRows rearranges the vector in place, and captions reduces it to names so that a whole
 * order is compared at once. Because the sort works in place, a second call starts from the result
 * of the first unless the test copies the rows.
 */
#include "compilation/model/compilation_row.h"

#include "tests/compilation/tree_fixture.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;
using namespace pyrovane::compilation::test;

namespace {
QStringList captions(const std::vector<CompilationRow>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.caption;
    return out;
}
} // namespace

TEST(Sorting, EveryColumnBothWaysWithFoldersFirst)
{
    CompilationTree tree;
    pugi::xml_node root = tree.RootElement();
    file(dir(root, "Zeta"), "big", 500);
    dir(root, "alpha");
    file(root, "b.txt", 10, "", 5);
    file(root, "a.txt", 20, "", 2);
    file(root, "C.png", 15, "", 9);
    std::vector<CompilationRow> rows = rowsOf(root);
    // The parent row is put in by hand at index 0 and must stay on top in both directions.
    rows.insert(rows.begin(), makeParentRow());

    struct Row { int column; bool descending; QStringList expected; };
    const Row table[] = {
        {ColName, false, {"..", "alpha", "Zeta", "a.txt", "b.txt", "C.png"}},
        {ColName, true, {"..", "Zeta", "alpha", "C.png", "b.txt", "a.txt"}},
        {ColSize, false, {"..", "alpha", "Zeta", "b.txt", "C.png", "a.txt"}},
        {ColSize, true, {"..", "Zeta", "alpha", "a.txt", "C.png", "b.txt"}},
        // Folders keep their order by date; files go by date.
        {ColModified, false, {"..", "Zeta", "alpha", "a.txt", "b.txt", "C.png"}},
        {ColModified, true, {"..", "Zeta", "alpha", "C.png", "b.txt", "a.txt"}},
    };
    for (const Row& r : table) {
        // Each sort starts from document order, as right after a fill.
        std::vector<CompilationRow> sorted = rows;
        sortRows(sorted, r.column, r.descending);
        EXPECT_EQ(captions(sorted), r.expected) << r.column << r.descending;
    }

    // Type column: by the type names, A to Z without case; equal names keep
    // their previous order.
    std::vector<CompilationRow> typed = rows;
    // One type name per row in document order: "..", Zeta, alpha, b.txt, a.txt, C.png. "text" and
    // "Text" tie without case, so b.txt stays ahead of a.txt in both directions.
    const char* types[] = {"", "folder", "Folder", "text", "Text", "image"};
    for (std::size_t i = 0; i < typed.size(); ++i)
        typed[i].typeText = QString::fromLatin1(types[i]);
    sortRows(typed, ColType, false);
    EXPECT_EQ(captions(typed), (QStringList{"..", "Zeta", "alpha", "C.png", "b.txt", "a.txt"}));
    sortRows(typed, ColType, true);
    EXPECT_EQ(captions(typed), (QStringList{"..", "Zeta", "alpha", "b.txt", "a.txt", "C.png"}));
}

TEST(Sorting, DatesThatDoNotReadSortFirstWithoutStoppingTheSort)
{
    CompilationTree tree;
    pugi::xml_node root = tree.RootElement();
    file(root, "late", 1, "", 9);
    // The unreadable date starts between the two good ones, so it has to move to the front going
    // up and to the end going down.
    CompilationTree::setAttr(file(root, "foreign", 1), "date", QStringLiteral("2025.03.01 kello 10"));
    file(root, "early", 1, "", 2);
    std::vector<CompilationRow> rows = rowsOf(root);
    sortRows(rows, ColModified, false);
    EXPECT_EQ(captions(rows), (QStringList{"foreign", "early", "late"}));
    sortRows(rows, ColModified, true);
    EXPECT_EQ(captions(rows), (QStringList{"late", "early", "foreign"}));
}

TEST(Sorting, NameColumnUsesFullUpperCase)
{
    CompilationTree tree;
    pugi::xml_node root = tree.RootElement();
    file(root, "\xC3\xA9t\xC3\xA9", 1); // été: upper case É sorts after Z
    file(root, "zoo", 1);
    file(root, "\xC3\x89TAGE", 1);       // ÉTAGE
    std::vector<CompilationRow> rows = rowsOf(root);
    sortRows(rows, ColName, false);
    // Z is below U+00C9, so ZOO comes first; ÉTAGE and ÉTÉ first differ at the third letter, where
    // A is below É.
    EXPECT_EQ(captions(rows), (QStringList{"zoo", "\u00C9TAGE", "\u00E9t\u00E9"}));
}

TEST(Rows, FolderRowsCarryTheirSums)
{
    CompilationTree tree;
    pugi::xml_node docs = dir(tree.RootElement(), "Docs");
    file(docs, "own", 300);
    file(docs, "disc", 1000, "m");
    dir(docs, "Sub");
    const CompilationRow r = makeRow(docs);
    EXPECT_FALSE(r.isFile);
    EXPECT_EQ(r.bytes, 300);
    // Docs counts itself, so one subfolder gives 2. The imported file, marked "m", is among the 2
    // files, but its 1000 bytes stay out of the 300.
    EXPECT_EQ(r.folderCount, 2);
    EXPECT_EQ(r.fileCount, 2);
    EXPECT_EQ(r.path, QStringLiteral("\\Docs"));
    EXPECT_EQ(r.element, docs);
    const CompilationRow f = makeRow(docs.first_child());
    EXPECT_TRUE(f.isFile);
    EXPECT_EQ(f.sizeText, QStringLiteral("300"));
    // A file row's path is the source of its content, while a folder row's path is its place in
    // the tree.
    EXPECT_EQ(f.path, QStringLiteral("/src/own"));
    EXPECT_EQ(f.fileCount, 1);
}
