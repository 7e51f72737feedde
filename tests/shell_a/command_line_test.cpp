/*
 * Checks how the start arguments of the shell are understood: splitting them by position, matching
 * a drive argument against a drive list entry, sorting the start path into a kind and expanding a
 * "*" path. The first two tests compare plain text from tables, while the last two build a
 * temporary folder because the result depends on what is on disk. The tests share no state of
 * their own, but the last one changes the current folder of the process and has to put it back.
 */
#include "shell/command_line.h"

#include "tests/shell_a/qt_paths.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace pyrovane::shell;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

// Rows are filled by position, and the expected values are all strings, so swapping two fields
// here would still compile and silently shift the expectations.
struct ParseRow {
    QStringList args;
    QString type, path, drive, burn, name, exit;
};

TEST(CommandLine, FieldsByPosition)
{
    // Type, drive, burn and exit come back in upper case ("e" gives "E", "-bm" gives "-BM"), while
    // path and title keep their case. A missing type becomes "DATA", other missing fields stay
    // empty.
    const ParseRow rows[] = {
        {{}, "DATA", "", "", "", "", ""},
        // An empty first argument leaves every later one unread.
        {{"", "/src", "E", "-B", "Disc", "-X"}, "DATA", "", "", "", "", ""},
        {{"boot"}, "BOOT", "", "", "", "", ""},
        {{"udf", "/data/photos/", "e", "-bm", "My Disc", "-x"}, "UDF", "/data/photos", "E", "-BM", "My Disc", "-X"},
        // Only one trailing delimiter goes; the root folder stays a path.
        {{"ISO", "/"}, "ISO", "/", "", "", "", ""},
        {{"ISO", "/a//"}, "ISO", "/a/", "", "", "", ""},
        {{"iso", "/a", "sr0"}, "ISO", "/a", "SR0", "", "", ""},
    };
    for (const ParseRow& row : rows) {
        SCOPED_TRACE(row.args.join('|').toStdString());
        const CommandLine line = CommandLine::parse(row.args);
        EXPECT_EQ(line.CompilationType, row.type);
        EXPECT_EQ(line.ParamPath, row.path);
        EXPECT_EQ(line.ParamDrive, row.drive);
        EXPECT_EQ(line.ParamBurn, row.burn);
        EXPECT_EQ(line.ParamName, row.name);
        EXPECT_EQ(line.ParamExit, row.exit);
    }
}

TEST(CommandLine, DriveArgumentComparesWholeNameIgnoringCase)
{
    // The name is the part of the item before the colon. Prefix matching would wrongly pair "sr10"
    // with "SR1", so the whole name has to agree, with or without a leading "/dev/" in either
    // case.
    struct Row {
        const char* item;
        const char* argument;
        bool matches;
    } rows[] = {
        {"E: PYRO VREC", "E", true},
        {"E: PYRO VREC", "e", true},
        {"E: PYRO VREC", "E:", false}, // a letter and a colon is not the name
        {"sr0: HL-DT-ST BD-RE", "SR0", true},
        {"sr0: HL-DT-ST BD-RE", "/DEV/SR0", true},
        {"sr0: HL-DT-ST BD-RE", "/dev/sr0", true},
        {"sr10: X Y", "SR1", false},
        {"sr1: X Y", "SR10", false},
        {"E: PYRO VREC", "", false},
        {"EF: PYRO VREC", "E", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.item) + " / " + row.argument);
        EXPECT_EQ(driveArgumentMatches(row.item, row.argument), row.matches);
    }
    EXPECT_EQ(driveNameOfItem(driveItemText("sr0", "HL-DT-ST", "BD-RE")), "sr0");
    EXPECT_EQ(driveItemText("E", "PYRO", "VREC"), "E: PYRO VREC");
}

TEST(CommandLine, StartPathKinds)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "folder.pvfl");
    std::filesystem::create_directories(dir / "plain");
    writeFile(dir / "saved.PvFl", "<compilation/>");
    // Neither "missing" nor "any" is created, so the star and the hand-over name are recognised
    // from the text alone. The same goes for the extension of "gone.pvfl", which needs no existing
    // file.
    struct Row {
        QString path;
        StartPathKind kind;
    } rows[] = {
        {q(dir / "plain/*"), StartPathKind::AllEntriesOfFolder},
        {q(dir / "missing/*"), StartPathKind::AllEntriesOfFolder},
        {q(dir / "any/templist.tmp"), StartPathKind::HandOverList},
        {q(dir / "TEMPLIST.TMP"), StartPathKind::File}, // the hand-over name is case-sensitive
        {q(dir / "folder.pvfl"), StartPathKind::Folder}, // a folder wins over the extension
        {q(dir / "plain"), StartPathKind::Folder},
        {q(dir / "saved.PvFl"), StartPathKind::Compilation},
        {q(dir / "gone.pvfl"), StartPathKind::Compilation},
        {q(dir / "gone.txt"), StartPathKind::File},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        EXPECT_EQ(classifyStartPath(row.path), row.kind);
    }
}

TEST(CommandLine, StarPathAddsEveryEntryOfItsFolder)
{
    TempDir dir;
    writeFile(dir / "src/.hidden", "h");
    writeFile(dir / "src/a.txt", "a");
    std::filesystem::create_directories(dir / "src/sub");
    const QString folder = q(dir / "src") + "/";
    // List comparison is ordered, so this also fixes the sequence, the inclusion of hidden entries
    // and the folder prefix on each result.
    const QStringList expected{folder + ".hidden", folder + "a.txt", folder + "sub"};

    EXPECT_EQ(expandAllEntries(folder + "*"), expected);
    // A "*" right after a name means the folder above that name.
    EXPECT_EQ(expandAllEntries(folder + "a.txt*"), expected);
    EXPECT_TRUE(expandAllEntries(q(dir / "nothing") + "/*").isEmpty());
    // Without a "/" the path names no folder, also when the current folder
    // has entries.
    const QString before = QDir::currentPath();
    // The current folder belongs to the whole process. The EXPECT checks below do not leave the
    // test when they fail, so the restoring call is still reached.
    QDir::setCurrent(q(dir / "src"));
    EXPECT_TRUE(expandAllEntries("a.txt*").isEmpty());
    EXPECT_TRUE(expandAllEntries("*").isEmpty());
    QDir::setCurrent(before);
}

} // namespace
