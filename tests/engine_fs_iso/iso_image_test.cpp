// Images of every ISO 9660 choice, judged by xorriso, isoinfo and 7z.

#include "engine/fs/image_builder.h"
#include "tests/engine_fs_iso/iso_test_support.h"
#include "tests/engine_fs_iso/sample_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// Builds the same sample tree with six combinations of ISO level, Joliet, Rock Ridge and version
// suffix, and lets xorriso, isoinfo, isovfy and 7z judge the images. The fixture creates the tree,
// optionsFor turns a table row into build options, and build writes the image that a test then
// lists or extracts. Further tests make projects of their own to check identifiers, time zones,
// the order of file data, large directories and data that crosses write chunks. Where the original
// names survive, names and bytes are compared; plain ISO 9660 changes the names, so there the
// sorted contents are compared.
struct Choice {
    const char* label;
    fs::TISOLevel level;
    // With addSuffix the ISO 9660 file names end in the version ";1"; without it they end after
    // the extension. Folder names get no suffix in either case.
    bool joliet, rockRidge, addSuffix;
};

// Tests pick rows by index: 0, 1 and 4 for 7z, 3 for the hidden flags and the identifiers. Add new
// rows at the end, or adjust those indexes too.
const Choice kChoices[] = {
    {"level 1", fs::ilLevel1, false, false, true},
    {"level 1 + Joliet", fs::ilLevel1, true, false, false},
    {"level 2 + Rock Ridge", fs::ilLevel2, false, true, true},
    {"level 3 + Joliet + Rock Ridge", fs::ilLevel3, true, true, true},
    {"long names", fs::ilLevelRomeo, false, false, false},
    {"long names + Joliet + Rock Ridge", fs::ilLevelRomeo, true, true, false},
};

// Drops the names and keeps the contents as a sorted list. Equal contents stay in it as often as
// they occur, so a lost or doubled file changes the result even when another file has the same
// bytes.
std::vector<std::string> sortedContents(const std::map<std::string, std::string>& files)
{
    std::vector<std::string> v;
    for (const auto& [name, bytes] : files)
        v.push_back(bytes);
    std::sort(v.begin(), v.end());
    return v;
}

class IsoImageTest : public ::testing::Test {
protected:
    void SetUp() override { tree = makeSampleTree(tmp / "src", true); }

    fs::BuildOptions optionsFor(const Choice& c)
    {
        fs::BuildOptions o;
        o.kind = fs::FileSystemKind::Iso;
        o.level = c.level;
        o.joliet = c.joliet;
        o.rockRidge = c.rockRidge;
        o.addSuffix = c.addSuffix;
        // The sample tree reaches down to deep/d2/.../d9, which is ten levels with the root, and
        // prepare would refuse more than eight.
        o.allowManyDirectories = true;
        o.volumeLabel = "Test Disc";
        return o;
    }

    // The project lives only for this call; what a test gets back is the path of a finished image.
    // The label is part of the file name, so the rows do not overwrite one another.
    std::filesystem::path build(const Choice& c)
    {
        fs::Project project;
        addTree(project, tree);
        auto image = tmp / (std::string(c.label) + ".iso");
        buildImage(project, optionsFor(c), image);
        return image;
    }

    TempDir tmp;
    SampleTree tree;
};

TEST_F(IsoImageTest, XorrisoExtractsEveryChoiceByteForByte)
{
    for (const auto& c : kChoices) {
        SCOPED_TRACE(c.label);
        auto image = build(c);
        // A folder per row keeps files from an earlier extraction out of the comparison.
        auto out = tmp / (std::string("x-") + c.label);
        auto r = runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract", "/", out.string()});
        // ASSERT ends the test here, since comparing an incomplete extraction would only bury the
        // tool's own message.
        ASSERT_EQ(r.exitCode, 0) << r.output;
        auto extracted = readTree(out);
        if (c.rockRidge || c.joliet) {
            EXPECT_EQ(treeDifference(extracted, tree.files), "") << "names and bytes as given";
        } else {
            // Plain ISO 9660 shows the derived names; every file is still there
            // with its own bytes.
            EXPECT_EQ(extracted.size(), tree.files.size());
            // EXPECT_TRUE on the comparison, unlike EXPECT_EQ, does not print both lists on
            // failure, which would pour the raw file contents into the log.
            EXPECT_TRUE(sortedContents(extracted) == sortedContents(tree.files));
        }
        // Folders are checked separately because the file comparison does not show whether an
        // empty one was kept. Without Rock Ridge or Joliet their names are altered, so the
        // original paths would not be found.
        if (c.rockRidge || c.joliet) {
            for (const auto& f : tree.folders)
                EXPECT_TRUE(std::filesystem::is_directory(out / f)) << f;
        }
    }
}

TEST_F(IsoImageTest, IsoinfoListsTheNamesOfEachNameSpace)
{
    for (const auto& c : kChoices) {
        SCOPED_TRACE(c.label);
        auto image = build(c);
        auto plain = runTool({"isoinfo", "-l", "-i", image.string()});
        ASSERT_EQ(plain.exitCode, 0) << plain.output;
        // The names below are searched with a space on both sides. With an empty suffix, the
        // closing space right after the extension also proves that no ";1" was added.
        std::string suffix = c.addSuffix ? ";1" : "";
        if (c.level == fs::ilLevel1) {
            EXPECT_NE(plain.output.find(" README.TXT" + suffix + " "), std::string::npos) << plain.output;
            // Level 1 allows eight characters before the dot and three after it. REPORT_F and
            // REPORT_2 fill the eight exactly and must stay distinct.
            EXPECT_NE(plain.output.find(" REPORT_F.TXT" + suffix + " "), std::string::npos);
            EXPECT_NE(plain.output.find(" REPORT_2.TXT" + suffix + " "), std::string::npos);
            EXPECT_NE(plain.output.find(" EMPTY_FO "), std::string::npos);
        } else if (c.level == fs::ilLevelRomeo) {
            // Long names keep their lower case and spaces on the ISO 9660 side too, with no help
            // from Joliet or Rock Ridge.
            EXPECT_NE(plain.output.find(" a rather long file name beyond thirty-one characters.txt" + suffix + " "),
                      std::string::npos)
                << plain.output;
        } else {
            // Levels 2 and 3 share this branch. The name is cut to 31 characters in all: 27 before
            // the dot, the dot itself and the three of the extension.
            EXPECT_NE(plain.output.find(" A_RATHER_LONG_FILE_NAME_BEY.TXT" + suffix + " "), std::string::npos)
                << plain.output;
        }
        if (c.joliet) {
            auto j = runTool({"isoinfo", "-J", "-l", "-i", image.string()});
            EXPECT_NE(j.output.find(" a rather long file name beyond thirty-one characters.txt"), std::string::npos)
                << j.output;
            EXPECT_NE(j.output.find(" Notes 2024.md"), std::string::npos);
            // Nine nested folders below the root show that Joliet keeps the deep path as it is.
            EXPECT_NE(j.output.find("/deep/d2/d3/d4/d5/d6/d7/d8/d9/"), std::string::npos);
        }
        if (c.rockRidge) {
            auto rr = runTool({"isoinfo", "-R", "-l", "-i", image.string()});
            EXPECT_NE(rr.output.find(" a rather long file name beyond thirty-one characters.txt "), std::string::npos)
                << rr.output;
            // A directory that everyone may read and enter but nobody may write to.
            EXPECT_NE(rr.output.find("dr-xr-xr-x"), std::string::npos) << "Rock Ridge modes";
            EXPECT_NE(rr.output.find(" empty folder "), std::string::npos);
        }
        if (c.level != fs::ilLevelRomeo) {
            // isovfy checks records, path tables and Rock Ridge entries
            // against the standard (long names are beyond it by design).
            // It counts the hidden (existence) flag as a fault, so the hidden
            // file and folder must be the only records it lists, for that
            // flag only.
            auto v = runTool({"isovfy", image.string()});
            // Matches output lines that begin with a decimal number and a colon, which is how the
            // complaints about single records appear. Other lines of the output are left out of
            // the count.
            std::regex complaint(R"((^|\n)\d+: [^\n]*)");
            std::vector<std::string> lines;
            for (std::sregex_iterator it(v.output.begin(), v.output.end(), complaint), end; it != end; ++it)
                lines.push_back(it->str());
            ASSERT_EQ(lines.size(), 2u) << v.output;
            for (const auto& line : lines) {
                // Flag value 1 is hidden alone, and 3 is hidden plus the directory bit 2. They
                // tell the file's record from the folder's.
                bool file = line.find("Flags=(1)") != std::string::npos;
                bool folder = line.find("Flags=(3)") != std::string::npos;
                // On two bools, != is an exclusive or: a line must show one of the two values, so
                // a record with other flags fails.
                EXPECT_TRUE(file != folder) << v.output;
                EXPECT_EQ(line.find("length"), std::string::npos) << v.output;
            }
        }
        auto d = runTool({"isoinfo", "-d", "-i", image.string()});
        EXPECT_NE(d.output.find("Volume id: Test Disc"), std::string::npos) << d.output;
        // Comparing the search result with the option checks both directions: the extension is
        // reported when asked for and absent when not.
        EXPECT_EQ(d.output.find("Joliet with UCS level 3 found") != std::string::npos, c.joliet);
        EXPECT_EQ(d.output.find("Rock Ridge signatures") != std::string::npos, c.rockRidge);
    }
}

TEST_F(IsoImageTest, SevenZipExtractsPlainAndJolietImages)
{
    // Rows 0 and 4 have neither Joliet nor Rock Ridge, and row 1 has Joliet alone, so 7z is
    // checked on derived names, long names and Joliet names.
    for (const Choice& c : {kChoices[0], kChoices[1], kChoices[4]}) {
        SCOPED_TRACE(c.label);
        auto image = build(c);
        auto out = tmp / (std::string("7z-") + c.label);
        auto r = runTool({"7z", "x", "-y", "-o" + out.string(), image.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        auto extracted = readTree(out);
        if (c.joliet) {
            EXPECT_EQ(treeDifference(extracted, tree.files), "");
        } else {
            EXPECT_EQ(extracted.size(), tree.files.size());
            EXPECT_TRUE(sortedContents(extracted) == sortedContents(tree.files));
        }
    }
}

TEST_F(IsoImageTest, HiddenItemsCarryTheHiddenFlagInBothNameSpaces)
{
    // This row has both Joliet and the suffix, so a single image serves both listings and the file
    // name ends in ";1" in each.
    auto image = build(kChoices[3]);
    // isoinfo shows "[ LBA flags]"; flag 01 is the ISO 9660 existence
    // (hidden) bit.
    std::regex hidden(R"(\[\s*\d+ 01\]\s+(\S+))");
    for (std::vector<std::string> args : {std::vector<std::string>{"isoinfo", "-l", "-i", image.string()},
                                          std::vector<std::string>{"isoinfo", "-J", "-l", "-i", image.string()}}) {
        auto r = runTool(args);
        // Hidden files are collected first and hidden folders after them. That order puts the file
        // at names[0] and the folder at names[1], whatever the order in the listing.
        std::vector<std::string> names;
        for (std::sregex_iterator it(r.output.begin(), r.output.end(), hidden), end; it != end; ++it)
            names.push_back((*it)[1]);
        // Only the hidden folder's record in the root carries the flag (02
        // directory + 01 hidden = 03); its own "." and ".." records do not.
        std::regex hiddenDir(R"(\[\s*\d+ 03\]\s+(\S+))");
        for (std::sregex_iterator it(r.output.begin(), r.output.end(), hiddenDir), end; it != end; ++it)
            names.push_back((*it)[1]);
        // Must stay an ASSERT: the next two checks index the vector and would read past its end if
        // an entry were missing.
        ASSERT_EQ(names.size(), 2u) << r.output;
        // The loop handles both listings alike, so either form is accepted: upper case from ISO
        // 9660, the name as given from Joliet.
        EXPECT_TRUE(names[0] == "SECRET.TXT;1" || names[0] == "secret.txt;1") << names[0];
        EXPECT_TRUE(names[1] == "DOCS" || names[1] == "docs") << names[1];
    }
}

TEST_F(IsoImageTest, DescriptorIdentifiersAndLabel)
{
    fs::Project project;
    addTree(project, tree);
    auto o = optionsFor(kChoices[3]);
    o.volumeLabel = "PYRO_LABEL";
    o.identifiers = {"SYS ID", "SET ID", "PUBLISHER ID", "PREPARER ID", "APP ID", "COPY.TXT", "ABSTR.TXT", "BIBL.TXT"};
    auto image = tmp / "ids.iso";
    buildImage(project, o, image);
    auto r = runTool({"xorriso", "-indev", image.string(), "-pvd_info"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* line : {"Volume Id    : PYRO_LABEL", "Volume Set Id: SET ID", "Publisher Id : PUBLISHER ID",
                             "Preparer Id  : PREPARER ID", "App Id       : APP ID", "System Id    : SYS ID",
                             "CopyrightFile: COPY.TXT", "Abstract File: ABSTR.TXT", "Biblio File  : BIBL.TXT"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    auto d = runTool({"isoinfo", "-d", "-i", image.string()});
    // The volume size in the descriptor counts 2048-byte blocks and must equal the length of the
    // file, with no sectors missing or left over.
    auto blocks = std::filesystem::file_size(image) / 2048;
    EXPECT_NE(d.output.find("Volume size is: " + std::to_string(blocks)), std::string::npos) << d.output;
}

TEST_F(IsoImageTest, TimesKeepTheirZoneOffset)
{
    // 1700000000 is 2023-11-14 22:13:20 UTC. Recorded east (+01:00) and west
    // (-05:30) of UTC, a reader in UTC must show that same moment.
    fs::Project project;
    auto east = tmp / "east.txt", west = tmp / "west.txt";
    writeFile(east, "e");
    writeFile(west, "w");
    // The third value is the offset from UTC in minutes: 60 is +01:00, and -330 is -(5 * 60 + 30),
    // or -05:30. It changes how the moment is recorded, not the moment itself.
    project.addFile("\\", "east.txt", east).modified = {1700000000, 0, 60};
    project.addFile("\\", "west.txt", west).modified = {1700000000, 0, -330};
    auto image = tmp / "times.iso";
    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::Iso;
    o.joliet = true;
    buildImage(project, o, image);
    // 7z prints times in local time, so the zone is fixed to keep the expected text the same on
    // every machine.
    auto r = runTool({"7z", "l", image.string()}, {"TZ=UTC"});
    EXPECT_NE(r.output.find("2023-11-14 22:13:20 .....            1            1  east.txt"), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("2023-11-14 22:13:20 .....            1            1  west.txt"), std::string::npos);
}

// "File data lba:  0 , LBA , blocks , size , '/path'" lines of xorriso.
std::vector<std::string> filesByLba(const std::filesystem::path& image)
{
    auto r = runTool({"xorriso", "-indev", image.string(), "-find", "/", "-type", "f", "-exec", "report_lba"});
    std::regex line(R"(File data lba:\s*\d+\s*,\s*(\d+)\s*,\s*\d+\s*,\s*\d+\s*,\s*'([^']+)')");
    std::vector<std::pair<long, std::string>> rows;
    // The address is turned into a number before sorting; as text, "1000" would come before "999".
    // Group 1 is the start address, and group 2 is the path without its quotes.
    for (std::sregex_iterator it(r.output.begin(), r.output.end(), line), end; it != end; ++it)
        rows.emplace_back(std::stol((*it)[1]), (*it)[2]);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (auto& [lba, name] : rows)
        names.push_back(name);
    return names;
}

TEST_F(IsoImageTest, FileDataFollowsTheArrangement)
{
    std::vector<std::string> names = {"a", "b", "c", "d", "e"};
    // Sorted from high to low this gives d (100), b and e (50), a and c (0). The ties between b
    // and e and between a and c show whether equal values keep the tree order.
    std::vector<int> params = {0, 50, 0, 100, 50};
    auto makeProject = [&](fs::Project& p) {
        for (size_t i = 0; i < names.size(); ++i) {
            // 3000 bytes need two sectors, so every file has a start address of its own, and the
            // letter it is filled with tells whose data was read back.
            writeFile(tmp / names[i], std::string(3000, static_cast<char>('a' + i)));
            p.addFile("\\", names[i], tmp / names[i]).userParam = params[i];
        }
    };
    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::Iso;
    o.rockRidge = true;
    {
        fs::Project p;
        makeProject(p);
        buildImage(p, o, tmp / "order.iso");
        EXPECT_EQ(filesByLba(tmp / "order.iso"), (std::vector<std::string>{"/d", "/b", "/e", "/a", "/c"}))
            << "higher user parameter first, equal ones in tree order";
    }
    {
        // A callback that contradicts itself still yields every file once.
        fs::Project p;
        makeProject(p);
        fs::ImageBuilder b(p, o);
        int calls = 0;
        // Ignores its arguments and answers 0, 1, -1 in turn: the first call gives 1 % 3 - 1 = 0,
        // the second 1 and the third -1. Such answers describe no order at all, so the sorting
        // must not rely on a consistent callback.
        b.setFileOrder([&](const fs::Node&, const fs::Node&) { return (++calls % 3) - 1; });
        // The callback has to be set before this call, because prepare fixes where the file data
        // goes and write follows that layout.
        b.prepare();
        fs::FileSectorSink sink(tmp / "odd.iso");
        b.write(sink);
        sink.close();
        auto placed = filesByLba(tmp / "odd.iso");
        // Any order is acceptable here. Sorting by name leaves just the question whether a file
        // was lost or placed twice.
        std::sort(placed.begin(), placed.end());
        EXPECT_EQ(placed, (std::vector<std::string>{"/a", "/b", "/c", "/d", "/e"}));
        auto out = tmp / "odd";
        runTool({"xorriso", "-osirrox", "on", "-indev", (tmp / "odd.iso").string(), "-extract", "/", out.string()});
        // Correct names could still point at the wrong sectors, so the contents are checked
        // against the letter of each file.
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(readFile(out / names[i]), std::string(3000, static_cast<char>('a' + i)));
    }
}

TEST_F(IsoImageTest, ManyEntriesSpillIntoFurtherDirectorySectors)
{
    // 300 long Rock Ridge names need several directory sectors and
    // continuation areas; records must never straddle a sector.
    fs::Project project;
    // One source file serves all 300 entries, so the size of the directory is tested without much
    // file data.
    auto src = tmp / "one";
    writeFile(src, "x");
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        // The names are 169 to 171 characters long, so the names alone take more than 50000 bytes,
        // about 25 sectors. A directory record holds at most 255 bytes, too few for the ISO 9660
        // name and the Rock Ridge copy together.
        std::string name = "entry number " + std::to_string(i) + " " + std::string(150, 'n') + ".txt";
        project.addFile("\\", name, src);
        expected.push_back(name);
    }
    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::Iso;
    o.level = fs::ilLevelRomeo;
    o.rockRidge = true;
    // With Joliet on, prepare would reject these names, which are longer than 64 characters.
    o.joliet = false;
    buildImage(project, o, tmp / "many.iso");
    auto out = tmp / "many";
    auto r = runTool({"xorriso", "-osirrox", "on", "-indev", (tmp / "many.iso").string(), "-extract", "/", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto got = readTree(out);
    // The count comes before the loop because got[n] adds an empty entry for a missing name. In
    // the loop that same behaviour turns a missing file into a failed comparison instead of an
    // exception.
    EXPECT_EQ(got.size(), 300u);
    for (const auto& n : expected)
        EXPECT_EQ(got[n], "x") << n;
    auto rr = runTool({"isoinfo", "-R", "-l", "-i", (tmp / "many.iso").string()});
    // Entry 299 was added last, so its full name in the listing shows that isoinfo follows the
    // continuation data as well.
    EXPECT_NE(rr.output.find(expected[299]), std::string::npos);
}

TEST(IsoFileData, WritesCutAcrossFileBoundariesKeepEveryByte)
{
    // Writing hands the file data over in chunks of a few hundred KiB that
    // start and end anywhere in a file; tiny, empty and sector-sized files
    // share a chunk, and the large ones span chunk boundaries. Every file
    // gets bytes of its own, so data read at a wrong offset or from a
    // neighbour shows in the extracted copy.
    TempDir tmp;
    // The sizes sit on and around sector limits: 2047, 2048 and 2049 take one, one and two
    // sectors, and 4095 falls one byte short of two. The large ones end 7 bytes past or 3 bytes
    // before a round KiB, except the last, which is exactly 300 sectors.
    const size_t sizes[] = {1300 * 1024 + 7, 0, 1, 2048, 2049, 0, 2200 * 1024 - 3, 4095, 2047, 600 * 1024};
    fs::Project project;
    std::map<std::string, std::string> want;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const std::string name = "f" + std::to_string(i);
        // The second argument differs from file to file, from 1 for f0 to 10 for f9.
        want[name] = randomBytes(sizes[i], static_cast<uint32_t>(i + 1));
        writeFile(tmp / name, want[name]);
        project.addFile("\\", name, tmp / name);
    }
    for (auto kind : {fs::FileSystemKind::Iso, fs::FileSystemKind::IsoUdf}) {
        SCOPED_TRACE(kind == fs::FileSystemKind::Iso ? "ISO" : "ISO+UDF");
        fs::BuildOptions o;
        o.kind = kind;
        o.rockRidge = true;
        const auto image = tmp / "data.iso";
        const auto out = tmp / "out";
        // Both passes extract into the same folder. Without this, files from the ISO pass could
        // stand in for ones that the ISO+UDF pass failed to deliver.
        std::filesystem::remove_all(out);
        buildImage(project, o, image);
        auto r = runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract", "/", out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(treeDifference(readTree(out), want), "");
    }
}

} // namespace

// Works on a project of its own and needs nothing from the sample tree except the temporary folder
// it lives in. Paths are compared as whole sets, so a record lost or damaged at a chunk boundary
// appears as a difference in either name space.
TEST_F(IsoImageTest, FoldersLargerThanAWriteChunkKeepEveryRecord)
{
    // Two folders whose records take more than the 512 KiB the image is
    // written in at a time, in both name spaces: each folder is streamed
    // over several chunks, the second after the first.
    fs::Project project;
    auto src = tmp / "one";
    writeFile(src, "x");
    std::set<std::string> expected;
    for (const char* folder : {"first", "second"}) {
        project.createDir(std::string("\\") + folder);
        for (int i = 0; i < 4000; ++i) {
            // At most 39 characters, as in "number 3999.txt", which stays below Joliet's limit of
            // 64. The same names can therefore be expected from both listings.
            std::string name = "a rather long file name number " + std::to_string(i) + ".txt";
            project.addFile(std::string("\\") + folder, name, src);
            expected.insert(std::string("/") + folder + "/" + name);
        }
        // isoinfo -f prints folders as well as files, so the two folder paths belong to the
        // expected set.
        expected.insert(std::string("/") + folder);
    }
    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::Iso;
    o.level = fs::ilLevelRomeo;
    o.rockRidge = true;
    o.joliet = true;
    buildImage(project, o, tmp / "big folders.iso");
    for (const char* space : {"-R", "-J"}) {
        SCOPED_TRACE(space);
        auto r = runTool({"isoinfo", space, "-f", "-i", (tmp / "big folders.iso").string()});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        // A set makes the comparison independent of the order in which isoinfo walks the folders,
        // where number 10 may well come before number 2.
        std::set<std::string> got;
        std::istringstream lines(r.output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                got.insert(line);
        EXPECT_EQ(got, expected);
    }
}
