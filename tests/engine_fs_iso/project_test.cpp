/*
 * Tests the project tree that images are built from, and the conversion of a recorded time to
 * local calendar fields. The tree tests add, rename and remove items through disc paths with
 * backslashes, then look them up again to see that the tree and the lookup still agree. Expected
 * failures are compared by error code. The time test needs no project and takes its expected
 * values from the C library.
 */
#include "engine/fs/fs_error.h"
#include "engine/fs/local_time.h"
#include "engine/fs/project.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>

namespace fs = pyrovane::fs;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

// Returns errNone when the call throws nothing. Exceptions other than FsError pass through and
// fail the test.
int codeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const fs::FsError& e) {
        return e.code();
    }
    return fs::errNone;
}

// Each test gets a new fixture, so it starts with an empty project and its own folder. The two
// sources differ in length, 3 and 6 bytes, so a node's size tells which one it was made from.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(tmp / "a.txt", "aaa");
        writeFile(tmp / "b.txt", "bbbbbb");
    }
    TempDir tmp;
    fs::Project p;
};

TEST_F(ProjectTest, PathsAreFoundIgnoringLetterCaseAcrossScripts)
{
    p.createDir("\\Ärger");
    p.createDir("\\Ärger\\Папка");
    // The folder is given in another letter case than it was created with, so adding must fold
    // names just as finding does.
    p.addFile("\\ärger\\папка", "Straße.TXT", tmp / "a.txt");
    struct Row {
        const char* path;
        bool found;
    } rows[] = {
        {"\\ÄRGER\\ПАПКА\\straße.txt", true},
        {"\\ärger\\Папка\\STRASSE.TXT", false}, // ß is not folded to ss
        {"\\Ärger\\", true},
        {"\\", true},
        {"\\Ärger\\Папка\\Straße.TXT\\x", false}, // below a file
        {"\\Arger", false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(p.find(r.path) != nullptr, r.found) << r.path;
    // The path comes back in the spelling stored in the tree, not in that of the query.
    EXPECT_EQ(p.find("\\ÄRGER\\ПАПКА\\straße.txt")->discPath(), "\\Ärger\\Папка\\Straße.TXT");
    EXPECT_EQ(p.find("\\")->discPath(), "\\");
}

// Adding "ONE" over "one" is a replacement, since names match without regard to case. The node
// stays first among the children but takes the new spelling and the new source's size, 6 instead
// of 3.
TEST_F(ProjectTest, AddFileTakesSizeAndReplacesInPlace)
{
    p.addFile("\\", "one", tmp / "a.txt");
    p.addFile("\\", "two", tmp / "a.txt");
    fs::Node& n = p.addFile("\\", "ONE", tmp / "b.txt");
    ASSERT_EQ(p.root().children.size(), 2u);
    EXPECT_EQ(p.root().children[0].get(), &n) << "a replaced file keeps its place in tree order";
    EXPECT_EQ(n.size, 6u);
    EXPECT_EQ(n.name, "ONE");
    EXPECT_EQ(p.find("\\one"), &n);
}

TEST_F(ProjectTest, ErrorsOfTheModel)
{
    p.createDir("\\dir");
    p.addFile("\\", "file", tmp / "a.txt");
    // The calls run one after another on the same project, so each row relies on the earlier ones
    // having left it unchanged. Creating an existing folder again is no error, whereas a file and
    // a folder cannot replace each other.
    struct Row {
        const char* what;
        std::function<void()> call;
        int code;
    } rows[] = {
        {"folder under a missing parent", [&] { p.createDir("\\missing\\x"); }, fs::errPathNotFound},
        {"folder where a file is", [&] { p.createDir("\\FILE"); }, fs::errAlreadyExists},
        {"existing folder", [&] { p.createDir("\\DIR"); }, fs::errNone},
        {"file where a folder is", [&] { p.addFile("\\", "Dir", tmp / "a.txt"); }, fs::errAlreadyExists},
        {"file into a file", [&] { p.addFile("\\file", "x", tmp / "a.txt"); }, fs::errPathNotFound},
        {"missing source", [&] { p.addFile("\\", "x", tmp / "nope"); }, fs::errSourceMissing},
        {"folder as source", [&] { p.addFile("\\", "x", tmp.path()); }, fs::errSourceMissing},
        {"name with slash", [&] { p.addFile("\\", "a/b", tmp / "a.txt"); }, fs::errInvalidName},
        {"dot dot", [&] { p.createDir("\\.."); }, fs::errInvalidName},
        {"control character", [&] { p.createDir("\\a\nb"); }, fs::errInvalidName},
        {"rename onto another item", [&] { p.rename("\\dir", "FILE"); }, fs::errAlreadyExists},
        {"rename of a missing item", [&] { p.rename("\\nothing", "x"); }, fs::errPathNotFound},
        {"remove of a missing item", [&] { p.remove("\\nothing"); }, fs::errPathNotFound},
    };
    for (auto& r : rows)
        EXPECT_EQ(codeOf(r.call), r.code) << r.what;
    EXPECT_EQ(p.root().children.size(), 2u) << "failed calls change nothing";
}

TEST_F(ProjectTest, RenameAndRemoveKeepTheIndex)
{
    p.createDir("\\dir");
    p.addFile("\\dir", "x.txt", tmp / "a.txt");
    p.rename("\\DIR", "Folder");
    EXPECT_EQ(p.find("\\dir"), nullptr);
    // Renaming a folder must carry its contents along: the file is found below the new name
    // although only the folder was renamed.
    ASSERT_NE(p.find("\\folder\\X.TXT"), nullptr);
    // The new name matches the item's own old one when case is ignored, so the check for clashes
    // must not count the item itself.
    p.rename("\\folder\\x.txt", "X.txt"); // a change of letter case only
    EXPECT_EQ(p.find("\\folder\\x.txt")->name, "X.txt");
    // Removing a folder takes the file inside it as well.
    p.remove("\\FOLDER");
    EXPECT_EQ(p.find("\\folder"), nullptr);
    EXPECT_TRUE(p.root().children.empty());
    p.createDir("\\folder"); // the name is free again
    EXPECT_NE(p.find("\\folder"), nullptr);
}

// Children are visited in the order they were added, not by name, so b comes before a. A folder is
// reported before its contents, and the root comes first of all.
TEST_F(ProjectTest, ForEachWalksDepthFirstInTreeOrder)
{
    p.createDir("\\b");
    p.createDir("\\a");
    p.addFile("\\b", "z", tmp / "a.txt");
    p.addFile("\\", "c", tmp / "a.txt");
    // An imported file is given a size and a list of numbers instead of a source path, so nothing
    // has to exist on disk for it.
    p.addImportedFile("\\a", "old", 5000, {{300, 5000}});
    std::vector<std::string> seen;
    p.forEach([&](const fs::Node& n) { seen.push_back(n.discPath()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"\\", "\\b", "\\b\\z", "\\a", "\\a\\old", "\\c"}));
    EXPECT_TRUE(p.find("\\a\\old")->imported);
}

} // namespace

// The calendar breakdown of recorded times agrees with the C library's for
// moments around every kind of calendar edge, in both directions of offset.
TEST(LocalTime, BreakdownAgreesWithTheCLibrary)
{
    // Among these are the seconds around the leap day of 2000, the first of March in 1900 and
    // 2100, which have no leap day, and both ends of the years 1 to 9999. Negative values lie
    // before 1970, where division must round down: -1 is 23:59:59 on the last day of 1969.
    const int64_t moments[] = {0,           -1,          59,          86399,       86400,      951782400,
                               951868799,   951868800,   4107542400,  4107628800, -2208988800, -2203891200,
                               -62135596800, 253402300799, 1600000000,  1709208000, 1711846800, -86401};
    for (int64_t seconds : moments) {
        // The offsets are minutes from UTC, from -12 to +14 hours, with 345 for 5:45. They push
        // some moments over a day or year edge: second 0 at -300 is 19:00 on 31 December 1969.
        for (int16_t offset : {int16_t(0), int16_t(60), int16_t(-300), int16_t(345), int16_t(-720), int16_t(840)}) {
            fs::FileTime t;
            t.seconds = seconds;
            t.nanoseconds = 987654321;
            t.utcOffsetMinutes = offset;
            fs::LocalDateTime got = fs::toLocal(t);
            // The offset is added first and the sum is broken down as UTC, so the time zone of the
            // machine running the test has no effect.
            time_t shifted = static_cast<time_t>(seconds + int64_t{offset} * 60);
            tm want{};
            ASSERT_NE(gmtime_r(&shifted, &want), nullptr);
            SCOPED_TRACE(std::to_string(seconds) + " at " + std::to_string(offset));
            EXPECT_EQ(got.year, want.tm_year + 1900);
            EXPECT_EQ(got.month, want.tm_mon + 1);
            EXPECT_EQ(got.day, want.tm_mday);
            EXPECT_EQ(got.hour, want.tm_hour);
            EXPECT_EQ(got.minute, want.tm_min);
            EXPECT_EQ(got.second, want.tm_sec);
            // Hundredths are cut off, not rounded: 987654321 / 10000000 is 98.77, which must give
            // 98.
            EXPECT_EQ(got.centiseconds, 98);
            EXPECT_EQ(got.utcOffsetMinutes, offset);
        }
    }
}
