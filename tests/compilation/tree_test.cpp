/*
 * Checks the compilation tree from building and lookup through totals to saving and loading. Trees
 * are built with the fixture helpers, and their serialized text stands for the whole state, so an
 * unwanted change anywhere in the document shows up. Load and save return an optional error text:
 * an empty optional means success, which is why success is asserted with ASSERT_FALSE. The totals
 * are members beside the document; the tests that build a tree by hand call CountCompilation
 * before reading them, while a load fills them itself.
 */
#include "compilation/model/compilation_tree.h"

#include "tests/compilation/tree_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pyrovane::compilation;
using namespace pyrovane::compilation::test;
using pyrovane::test::TempDir;
using pyrovane::test::readFile;
using pyrovane::test::writeFile;

namespace {
QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }
}

TEST(CompilationTree, NewCompilationIsOneNamedElement)
{
    CompilationTree tree;
    dir(tree.RootElement(), "X");
    // The total is set by hand so that there is a nonzero value for NewCompilation to clear along
    // with the folder X.
    tree.int_TotalFolders = 1;
    tree.NewCompilation();
    EXPECT_EQ(serialized(tree), "<compilation name=\"MyISO\"/>");
    EXPECT_EQ(tree.int_TotalSize + tree.int_TotalFiles + tree.int_TotalFolders, 0);
}

TEST(CompilationTree, PathsAndLookups)
{
    CompilationTree tree;
    pugi::xml_node docs = dir(tree.RootElement(), "Docs");
    pugi::xml_node readme = file(docs, "readme.txt", 3);
    pugi::xml_node old = dir(docs, "Old");
    pugi::xml_node umlaut = file(tree.RootElement(), "\xC3\xA4", 1); // ä

    EXPECT_EQ(CompilationTree::NodePath(tree.RootElement()), QString());
    EXPECT_EQ(CompilationTree::NodePath(readme), QStringLiteral("\\Docs\\readme.txt"));
    EXPECT_EQ(CompilationTree::NodePath(old), QStringLiteral("\\Docs\\Old"));

    // ASCII letters match in either case, so README.TXT finds readme.txt, but Ä does not find ä;
    // outside ASCII the name has to be given as stored.
    EXPECT_EQ(CompilationTree::GetNode(QStringLiteral("README.TXT"), docs), readme);
    EXPECT_FALSE(CompilationTree::GetNode(QStringLiteral("\u00C4"), tree.RootElement()));
    EXPECT_EQ(CompilationTree::GetNode(QStringLiteral("\u00E4"), tree.RootElement()), umlaut);

    EXPECT_EQ(CompilationTree::FindGlobalNode(tree.RootElement(), QStringLiteral("\\Docs\\Old")), old);
    EXPECT_EQ(CompilationTree::FindGlobalNode(tree.RootElement(), QStringLiteral("\\Docs")), docs);
    // Paths are compared exactly, and a file is never a folder.
    EXPECT_FALSE(CompilationTree::FindGlobalNode(tree.RootElement(), QStringLiteral("\\docs")));
    EXPECT_FALSE(CompilationTree::FindGlobalNode(tree.RootElement(), QStringLiteral("\\Docs\\readme.txt")));
    // A lone backslash does not stand for the root, whose own path is empty, and a trailing
    // backslash does not match the folder before it.
    EXPECT_FALSE(CompilationTree::FindGlobalNode(tree.RootElement(), QStringLiteral("\\")));
    EXPECT_FALSE(CompilationTree::FindGlobalNode(tree.RootElement(), QStringLiteral("\\Docs\\Old\\")));
}

TEST(CompilationTree, SumsCountImportedItemsButNotTheirBytes)
{
    CompilationTree tree;
    pugi::xml_node docs = dir(tree.RootElement(), "Docs");
    file(docs, "own.txt", 500);
    file(docs, "disc.txt", 1000, "m");
    pugi::xml_node sub = dir(docs, "Sub");
    file(sub, "deep.bin", 7);

    // The folder asked about counts itself: Docs and Sub make 2. The bytes are 500 + 7, without
    // the 1000 of the imported file, which still counts as one of the 3 files.
    const FolderSums s = CompilationTree::ItemTotals(docs);
    EXPECT_EQ(s.bytes, 507);
    EXPECT_EQ(s.folders, 2);
    EXPECT_EQ(s.files, 3);

    // Counting from the root gives the same 2 folders, so the root element is not counted as a
    // folder.
    tree.CountCompilation(tree.RootElement());
    EXPECT_EQ(tree.int_TotalSize, 507);
    EXPECT_EQ(tree.int_TotalFolders, 2);
    EXPECT_EQ(tree.int_TotalFiles, 3);
}

TEST(CompilationTree, SaveAndLoadRoundTrip)
{
    TempDir tmp;
    CompilationTree tree;
    pugi::xml_node docs = dir(tree.RootElement(), "Docs & <Notes>");
    file(docs, "say \"hi\".txt", 500);
    file(tree.RootElement(), "old.txt", 1000, "m");
    file(tree.RootElement(), "\xE6\x97\xA5\xE6\x9C\xAC.txt", 3); // non-ASCII name
    dir(docs, "empty");
    const QString path = qpath(tmp / "c.pvfl");

    // The label passed to the save becomes the name attribute of the root element, and the load
    // below brings it back.
    ASSERT_FALSE(tree.SaveCompilation(path, QStringLiteral("Typed label")));
    const std::string written = readFile(tmp / "c.pvfl");
    // Searching backwards from position 0 can match just at the start, so this is a "starts with"
    // check; it also fails if anything precedes the root element.
    EXPECT_EQ(written.rfind("<compilation name=\"Typed label\">", 0), 0u) << written;
    EXPECT_EQ(written.find("<?xml"), std::string::npos);
    EXPECT_EQ(written.find('\n'), std::string::npos);
    // In attribute values & and < are escaped while > is written as it is. The byte-for-byte
    // comparisons below depend on that staying the same.
    EXPECT_NE(written.find("Docs &amp; &lt;Notes>\""), std::string::npos);
    // Attribute order of the file format.
    EXPECT_NE(written.find("<file name=\"old.txt\" date=\"3/1/25 10:05:00 AM\" parameter=\"m\" "
                           "priority=\"0\" hidden=\"0\" size=\"1000\" source=\"\\old.txt\"/>"),
              std::string::npos) << written;

    CompilationTree loaded;
    ASSERT_FALSE(loaded.LoadCompilation(path));
    EXPECT_EQ(serialized(loaded), written);
    // 500 for the quoted name plus 3 for the non-ASCII one; the 1000 of old.txt are left out
    // although it is one of the 3 files.
    EXPECT_EQ(loaded.int_TotalSize, 503);   // the imported file adds no bytes
    EXPECT_EQ(loaded.int_TotalFiles, 3);
    EXPECT_EQ(loaded.int_TotalFolders, 2);
    EXPECT_EQ(CompilationTree::attr(loaded.RootElement(), "name"), QStringLiteral("Typed label"));

    // Saving again writes the same bytes.
    ASSERT_FALSE(loaded.SaveCompilation(qpath(tmp / "again.pvfl"), QStringLiteral("Typed label")));
    EXPECT_EQ(readFile(tmp / "again.pvfl"), written);
}

// A file list of `depth` folders, one in the other.
std::string nested(int depth)
{
    // The date "d" is no real date, yet lists carrying it load, so these attributes have to be
    // present but the date does not have to be readable.
    const std::string attrs = R"( date="d" parameter="" priority="0" hidden="0" size="0")";
    std::string xml = "<compilation name=\"x\">";
    // nested(2), for example, gives one dir inside another inside the root. The closing tags come
    // from a second loop because a folder has to stay open until the ones within it are closed.
    for (int i = 0; i < depth; ++i)
        xml += "<dir name=\"d\"" + attrs + ">";
    for (int i = 0; i < depth; ++i)
        xml += "</dir>";
    return xml + "</compilation>";
}

TEST(CompilationTree, ListsAtTheLimitsLoad)
{
    TempDir tmp;
    CompilationTree tree;
    // Exactly kMaxFolderDepth folders must load; the table of refused files has the same list with
    // one folder more.
    writeFile(tmp / "deep.pvfl", nested(kMaxFolderDepth));
    ASSERT_FALSE(tree.LoadCompilation(qpath(tmp / "deep.pvfl")).has_value());
    EXPECT_EQ(tree.int_TotalFolders, kMaxFolderDepth);
    const std::string ok = R"(date="d" parameter="" priority="0" hidden="0")";
    // The sizes are 2^62 - 1 and 1, so their sum is exactly 2^62, the largest total accepted. An
    // off-by-one in the limit check would refuse this list.
    writeFile(tmp / "big.pvfl", "<compilation name=\"x\"><file name=\"a\" " + ok
                                    + " size=\"4611686018427387903\" source=\"/s\"/><file name=\"b\" " + ok
                                    + " size=\"1\" source=\"/s\"/></compilation>");
    ASSERT_FALSE(tree.LoadCompilation(qpath(tmp / "big.pvfl")).has_value());
    EXPECT_EQ(tree.int_TotalSize, kMaxCompilationBytes);
}

// Each file takes whole blocks on a disc: what a room check must count.
TEST(CompilationTree, DataBlockBytesCountWholeBlocks)
{
    CompilationTree tree;
    pugi::xml_node d = dir(tree.RootElement(), "d");
    file(d, "one.bin", 1);
    file(d, "empty.bin", 0);
    file(tree.RootElement(), "exact.bin", 4096);
    file(tree.RootElement(), "over.bin", 4097);
    CompilationTree::AppendFile(tree.RootElement(), QStringLiteral("old.bin"), QDateTime(), false, 10,
                                QStringLiteral("\\old.bin"), QStringLiteral("m"));
    // Blocks are 2048 bytes: 1 byte takes one block, 0 bytes take none, 4096 fit two exactly, and
    // 4097 need a third, which makes 6144.
    EXPECT_EQ(CompilationTree::DataBlockBytes(tree.RootElement()), 2048 + 0 + 4096 + 6144);
    // With the second argument true, the imported file is counted as well, and its 10 bytes take
    // one more block of 2048.
    EXPECT_EQ(CompilationTree::DataBlockBytes(tree.RootElement(), true), 2048 + 4096 + 6144 + 2048);
}

TEST(CompilationTree, MalformedFilesAreRefusedAndChangeNothing)
{
    const std::string ok = R"(date="d" parameter="" priority="0" hidden="0")";
    struct Row { const char* what; std::string content; };
    // Each row breaks one rule. For sizes, 2^62 + 1 fails by itself, while 2^62 followed by a file
    // of 1 byte fails through the sum. The 100,000 folders matter because a recursive walk without
    // a depth check could run out of stack before it reported an error.
    const Row rows[] = {
        {"not XML", "this is not a file list"},
        {"truncated", "<compilation name=\"x\"><dir name=\"a\" " + ok + " size=\"0\">"},
        {"other document element", "<playlist name=\"x\"/>"},
        {"root without name", "<compilation/>"},
        {"unknown element", "<compilation name=\"x\"><track/></compilation>"},
        {"missing attribute", "<compilation name=\"x\"><dir name=\"a\" size=\"0\"/></compilation>"},
        {"file without source", "<compilation name=\"x\"><file name=\"a\" " + ok + " size=\"1\"/></compilation>"},
        {"name with backslash", "<compilation name=\"x\"><dir name=\"..\\up\" " + ok + " size=\"0\"/></compilation>"},
        {"name with slash", "<compilation name=\"x\"><file name=\"a/b\" " + ok + " size=\"1\" source=\"/s\"/></compilation>"},
        {"dot name", "<compilation name=\"x\"><dir name=\".\" " + ok + " size=\"0\"/></compilation>"},
        {"dot-dot name", "<compilation name=\"x\"><dir name=\"..\" " + ok + " size=\"0\"/></compilation>"},
        {"empty name", "<compilation name=\"x\"><dir name=\"\" " + ok + " size=\"0\"/></compilation>"},
        {"deep bad name", "<compilation name=\"x\"><dir name=\"a\" " + ok + " size=\"0\"><dir name=\"..\" " + ok + " size=\"0\"/></dir></compilation>"},
        {"size not a number", "<compilation name=\"x\"><file name=\"a\" " + ok + " size=\"12kB\" source=\"/s\"/></compilation>"},
        {"negative size", "<compilation name=\"x\"><file name=\"a\" " + ok + " size=\"-5\" source=\"/s\"/></compilation>"},
        {"size past 2^62", "<compilation name=\"x\"><file name=\"a\" " + ok + " size=\"4611686018427387905\" source=\"/s\"/></compilation>"},
        {"size past 64 bits", "<compilation name=\"x\"><file name=\"a\" " + ok + " size=\"99999999999999999999\" source=\"/s\"/></compilation>"},
        {"sizes adding up past 2^62", "<compilation name=\"x\"><file name=\"a\" " + ok + " size=\"4611686018427387904\" source=\"/s\"/><file name=\"b\" " + ok + " size=\"1\" source=\"/s\"/></compilation>"},
        {"folders nested past the limit", nested(kMaxFolderDepth + 1)},
        {"100,000 nested folders", nested(100000)},
        {"file holding a file", "<compilation name=\"x\"><file name=\"a\" " + ok + " size=\"1\" source=\"/s\"><file name=\"b\" " + ok + " size=\"1\" source=\"/t\"/></file></compilation>"},
        {"empty file", ""},
    };
    TempDir tmp;
    CompilationTree tree;
    // The tree starts with content and counted totals, so a load that cleared or partly filled it
    // before failing would be noticed.
    file(dir(tree.RootElement(), "Keep"), "me.txt", 42);
    tree.CountCompilation(tree.RootElement());
    const std::string before = serialized(tree);
    for (const Row& r : rows) {
        // The same tree takes each bad file in turn, so damage done by one row would also show in
        // the rows after it.
        writeFile(tmp / "bad.pvfl", r.content);
        const auto error = tree.LoadCompilation(qpath(tmp / "bad.pvfl"));
        ASSERT_TRUE(error.has_value()) << r.what;
        // The error also has to carry some text; an error that is present but empty fails here.
        EXPECT_FALSE(error->isEmpty()) << r.what;
        EXPECT_EQ(serialized(tree), before) << r.what;
        EXPECT_EQ(tree.int_TotalSize, 42) << r.what;
        EXPECT_EQ(tree.int_TotalFiles, 1) << r.what;
        EXPECT_EQ(tree.int_TotalFolders, 1) << r.what;
    }
    // A folder cannot be read as a file, and a missing file is an error here
    // (the window checks existence before it asks to load).
    EXPECT_TRUE(tree.LoadCompilation(qpath(tmp.path())).has_value());
    EXPECT_TRUE(tree.LoadCompilation(qpath(tmp / "missing.pvfl")).has_value());
    EXPECT_EQ(serialized(tree), before);
}

TEST(CompilationTree, SaveFailureKeepsTheOldFile)
{
    TempDir tmp;
    CompilationTree tree;
    EXPECT_TRUE(tree.SaveCompilation(qpath(tmp / "no" / "such" / "dir.pvfl"), QStringLiteral("x")).has_value());
    // Missing parent folders make the save fail; they are not created on the way.
    EXPECT_FALSE(std::filesystem::exists(tmp / "no"));

    // A save that cannot complete must not leave a truncated file behind:
    // the target is replaced only once the new content is complete.
    writeFile(tmp / "keep.pvfl", "<compilation name=\"old\"/>");
    // Without write permission on the folder no entry can be created or renamed in it, though
    // keep.pvfl itself stays writable. A save that wrote straight into the old file would
    // therefore succeed and fail this test.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const auto error = tree.SaveCompilation(qpath(tmp / "keep.pvfl"), QStringLiteral("new"));
    // Permissions are restored before the checks, so that the temporary folder can be emptied
    // again whatever they find.
    std::filesystem::permissions(tmp.path(), std::filesystem::perms::owner_all);
    // Root is not bound by these permission bits, so the save can succeed there and the result is
    // not checked.
    if (geteuid() != 0) {
        EXPECT_TRUE(error.has_value());
        EXPECT_EQ(readFile(tmp / "keep.pvfl"), "<compilation name=\"old\"/>");
    }
}
