// Primary-volume names that keep lower case and hold 37 characters, judged
// by isoinfo against genisoimage's -allow-lowercase -max-iso9660-filenames.

#include "tests/engine_fs_iso/iso_test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// Every path isoinfo -l lists in the primary volume ("/dir/name"), without
// "." and ".." and without a version or a lone trailing dot.
std::set<std::string> primaryPaths(const std::filesystem::path& image)
{
    // Neither -J nor -R is passed, so isoinfo lists the plain ISO names even when the image also
    // holds a Joliet tree.
    const ToolResult r = runTool({"isoinfo", "-l", "-i", image.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::set<std::string> out;
    static const std::regex dirLine(R"(^Directory listing of (\S*))");
    // The name is what follows the "]" that closes the bracketed column. The lazy group leaves
    // trailing blanks to \s*$, while blanks inside a name would be kept.
    static const std::regex entry(R"(\]\s+(\S.*?)\s*$)");
    std::istringstream lines(r.output);
    std::string line, dir;
    while (std::getline(lines, line)) {
        std::smatch m;
        // A heading sets the folder for the entry lines below it. Its path already ends in "/", so
        // dir + name needs no separator.
        if (std::regex_search(line, m, dirLine)) {
            dir = m[1].str();
            continue;
        }
        if (!std::regex_search(line, m, entry))
            continue;
        std::string name = m[1].str();
        if (name == "." || name == "..")
            continue;
        // The version has to go before the dot: "NOEXT.;1" becomes "NOEXT." and then "NOEXT". In
        // the other order the dot would not be last and would stay.
        if (auto semi = name.find(';'); semi != std::string::npos)
            name.resize(semi);
        if (!name.empty() && name.back() == '.')
            name.pop_back();
        out.insert(dir + name);
    }
    return out;
}

TEST(RelaxedIsoNames, SameNamesAsGenisoimage)
{
    TempDir tmp;
    const auto src = tmp / "src";
    // The names cover a 44-character stem with an extension, several dots, 50 characters without a
    // dot, a 10-character extension, and a long folder name with spaces.
    const std::vector<std::string> files = {
        "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH.txt",
        "short.txt",
        "Mixed.Case.Name.Dots.mp4",
        "noext_abcdefghijklmnopqrstuvwxyz0123456789abcdefgh",
        "x.abcdefghij",
        "a folder with a very long name of forty chars/Inner File Name.Text",
    };
    fs::Project project;
    project.createDir("\\a folder with a very long name of forty chars");
    for (const auto& f : files) {
        writeFile(src / f, f);
        const auto slash = f.rfind('/');
        // The folder part is taken as it is, without turning "/" into "\", so this works for one
        // folder level only.
        const std::string folder = slash == std::string::npos ? "\\" : "\\" + f.substr(0, slash);
        project.addFile(folder, slash == std::string::npos ? f : f.substr(slash + 1), src / f);
    }
    const auto theirs = tmp / "theirs.iso";
    ToolResult g = runTool({"genisoimage", "-quiet", "-allow-lowercase", "-max-iso9660-filenames", "-o",
                            theirs.string(), src.string()});
    ASSERT_EQ(g.exitCode, 0) << g.output;
    const std::set<std::string> want = primaryPaths(theirs);
    // Checks the reference itself: the folder name is cut at exactly 37 characters. Without this,
    // two empty listings would compare equal below and the test would pass.
    EXPECT_TRUE(want.contains("/a_folder_with_a_very_long_name_of_for/Inner_File_Name.Text"));

    // With both options on, the level must make no difference, so the three builds are held
    // against the same set.
    for (auto level : {fs::ilLevel1, fs::ilLevel2, fs::ilLevel3}) {
        SCOPED_TRACE(level);
        fs::BuildOptions o;
        o.kind = fs::FileSystemKind::Iso;
        o.joliet = true;
        o.level = level;
        o.allowLowercaseNames = true;
        o.allowLongIsoNames = true;
        const auto ours = tmp / "ours.iso";
        buildImage(project, o, ours);
        EXPECT_EQ(primaryPaths(ours), want);
    }

    // Off, each level keeps its own rule.
    struct Row {
        fs::TISOLevel level;
        bool lowercase, longNames;
        const char* path;
    } rows[] = {
        {fs::ilLevel1, false, false, "/MIXED_CA.MP4"},
        {fs::ilLevel1, true, false, "/Mixed_Ca.mp4"},
        {fs::ilLevel1, false, true, "/MIXED_CASE_NAME_DOTS.MP4"},
        {fs::ilLevel3, false, false, "/ABCDEFGHIJKLMNOPQRSTUVWXYZ0.TXT"},
        {fs::ilLevel3, false, false, "/A_FOLDER_WITH_A_VERY_LONG_NAME_/INNER_FILE_NAME.TEXT"},
    };
    // Only the last dot separates the extension and earlier ones become "_", so level 1 cuts
    // "Mixed_Case_Name_Dots" to the 8 characters "Mixed_Ca". Level 3 leaves 27 characters before a
    // 3-character extension, 30 together, and 31 for a folder. A row checks one path, not the
    // whole listing.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        fs::BuildOptions o;
        o.kind = fs::FileSystemKind::Iso;
        o.level = r.level;
        o.allowLowercaseNames = r.lowercase;
        o.allowLongIsoNames = r.longNames;
        const auto ours = tmp / "rule.iso";
        buildImage(project, o, ours);
        EXPECT_TRUE(primaryPaths(ours).contains(r.path));
    }
}

TEST(RelaxedIsoNames, LowerCaseNamesStillDifferIgnoringCase)
{
    // Readers that fold case would find two items under one name: these
    // three map to names that differ in case only.
    TempDir tmp;
    fs::Project project;
    for (const char* name : {"Report txt.a", "report_txt.A", "REPORT-TXT.a"}) {
        writeFile(tmp / name, name);
        project.addFile("\\", name, tmp / name);
    }
    fs::BuildOptions o;
    o.kind = fs::FileSystemKind::Iso;
    // Level 3 has room for the 10-character stems; level 1 would cut them to 8.
    o.level = fs::ilLevel3;
    o.allowLowercaseNames = true;
    const auto image = tmp / "case.iso";
    buildImage(project, o, image);
    const std::set<std::string> paths = primaryPaths(image);
    EXPECT_TRUE(paths.contains("/Report_txt.a"));
    std::set<std::string> folded;
    for (std::string p : paths) {
        for (char& c : p)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // insert reports false when an earlier path folds to the same text, which is the clash
        // this test is about.
        EXPECT_TRUE(folded.insert(p).second) << p;
    }
    // Catches a file that was dropped instead of renamed, which the loop alone would not notice.
    EXPECT_EQ(folded.size(), 3u);
}

} // namespace
