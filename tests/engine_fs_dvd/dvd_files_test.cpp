// DVD-Video file names, the completeness test of a VIDEO_TS folder and the
// placement of its files from the IFO sector fields, on crafted files.

#include "engine/fs/dvd_video.h"
#include "tests/engine_fs_dvd/ifo_bytes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// Checks each function against tables of crafted input, so no DVD tool is needed. The name test
// feeds single names to the parser. The folder test starts from one complete set of files, changes
// a single file per row and writes the result to a temporary folder for the validity check. The
// layout tests touch no disk: they hand names, sizes and IFO bytes to the planner, and placesOf
// turns its answer into a map from name to sector that is compared as a whole.
TEST(DvdFileNames, MeaningOfEachName)
{
    struct Row {
        const char* name;
        fs::DvdFileName::Kind kind;
        unsigned set, part;
    } rows[] = {
        {"VIDEO_TS.IFO", fs::DvdFileName::Ifo, 0, 0},
        {"video_ts.vob", fs::DvdFileName::Vob, 0, 0},
        {"Video_Ts.Bup", fs::DvdFileName::Bup, 0, 0},
        {"VTS_01_0.IFO", fs::DvdFileName::Ifo, 1, 0},
        {"vts_12_0.vob", fs::DvdFileName::Vob, 12, 0},
        {"VTS_99_9.VOB", fs::DvdFileName::Vob, 99, 9},
        {"VTS_03_0.BUP", fs::DvdFileName::Bup, 3, 0},
        {"VTS_00_1.VOB", fs::DvdFileName::None, 0, 0},  // title sets count from 1
        {"VTS_01_1.IFO", fs::DvdFileName::None, 0, 0},  // only VOBs have parts
        {"VTS_01_1.BUP", fs::DvdFileName::None, 0, 0},
        {"VTS_1_1.VOB", fs::DvdFileName::None, 0, 0},
        {"VTS_01_1.VOBX", fs::DvdFileName::None, 0, 0},
        {"VTS_0A_1.VOB", fs::DvdFileName::None, 0, 0},
        {"VIDEO_TS.TXT", fs::DvdFileName::None, 0, 0},
        {"VIDEO_TS", fs::DvdFileName::None, 0, 0},
        {"", fs::DvdFileName::None, 0, 0},
    };
    for (const auto& r : rows) {
        const fs::DvdFileName d = fs::parseDvdFileName(r.name);
        EXPECT_EQ(d.kind, r.kind) << r.name;
        // Set and part are compared for recognised names only; what the parser leaves in them for
        // None is not pinned down here.
        if (r.kind != fs::DvdFileName::None) {
            EXPECT_EQ(d.titleSet, r.set) << r.name;
            EXPECT_EQ(d.part, r.part) << r.name;
        }
    }
}

TEST(VideoTsFolder, CompleteSetsOnly)
{
    // The same bytes serve as an IFO and its BUP, and one title set IFO serves both sets, because
    // each kind differs only in its 12-byte identifier and the fields set here.
    const std::string vmg2 = vmgIfo(2, {});
    const std::string vmg0 = vmgIfo(0, {});
    const std::string vts = vtsIfo(0, 0, 0, 0);
    // The smallest folder that passes for two title sets. A row departs from it by one file, so a
    // changed result can be put down to that file.
    const std::map<std::string, std::string> full = {
        {"VIDEO_TS.IFO", vmg2}, {"VIDEO_TS.BUP", vmg2}, {"VTS_01_0.IFO", vts}, {"VTS_01_0.BUP", vts},
        {"VTS_01_1.VOB", "v"},  {"VTS_02_0.IFO", vts},  {"VTS_02_0.BUP", vts}, {"VTS_02_1.VOB", "v"},
    };
    auto without = [&](const std::string& name) {
        auto m = full;
        m.erase(name);
        return m;
    };
    // Assignment through the index adds a new name or overwrites an existing one: VIDEO_TS.VOB is
    // added, while VIDEO_TS.IFO and VTS_01_0.IFO are replaced.
    auto with = [&](const std::string& name, const std::string& bytes) {
        auto m = full;
        m[name] = bytes;
        return m;
    };
    std::map<std::string, std::string> lowerCase;
    for (const auto& [name, bytes] : full) {
        std::string lower = name;
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF.
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        lowerCase[lower] = bytes;
    }
    // The "cut short" row keeps 20 bytes: the identifier in bytes 0 to 11 is intact, but the title
    // set count at 0x3E is gone, so matching the identifier alone must not be enough.
    struct Row {
        const char* what;
        std::map<std::string, std::string> files;
        bool valid;
    } rows[] = {
        {"complete", full, true},
        {"lower-case names", lowerCase, true},
        {"a menu VOB is not needed", with("VIDEO_TS.VOB", "m"), true},
        {"no title set", {{"VIDEO_TS.IFO", vmg0}, {"VIDEO_TS.BUP", vmg0}}, true},
        {"no VIDEO_TS.IFO", without("VIDEO_TS.IFO"), false},
        {"no VIDEO_TS.BUP", without("VIDEO_TS.BUP"), false},
        {"VIDEO_TS.IFO of another kind", with("VIDEO_TS.IFO", vts), false},
        {"VIDEO_TS.IFO cut short", with("VIDEO_TS.IFO", vmg2.substr(0, 20)), false},
        {"second title set without its IFO", without("VTS_02_0.IFO"), false},
        {"title set IFO of another kind", with("VTS_01_0.IFO", vmg2), false},
        {"no VTS_01_0.BUP", without("VTS_01_0.BUP"), false},
        {"no VTS_02_1.VOB", without("VTS_02_1.VOB"), false},
        {"an empty folder", {}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A new folder per row, so that files of an earlier row cannot complete a later one.
        TempDir dir("videots");
        for (const auto& [name, bytes] : r.files)
            writeFile(dir / name, bytes);
        EXPECT_EQ(fs::isValidVideoTsFolder(dir.path()), r.valid);
    }
    // A folder where a file is expected, and a folder that does not exist.
    TempDir dir("videots");
    for (const auto& [name, bytes] : without("VTS_01_0.BUP"))
        writeFile(dir / name, bytes);
    // The directory takes the very name that is missing, so a check that merely asks whether the
    // name exists would wrongly pass.
    std::filesystem::create_directory(dir / "VTS_01_0.BUP");
    EXPECT_FALSE(fs::isValidVideoTsFolder(dir.path()));
    EXPECT_FALSE(fs::isValidVideoTsFolder(dir / "missing"));
}

// Sectors from VIDEO_TS.IFO, by name, for a set of files.
std::map<std::string, uint64_t> placesOf(const std::vector<fs::VideoTsFile>& files)
{
    std::map<std::string, uint64_t> out;
    std::vector<std::string> order;
    for (const fs::DvdPlacement& p : fs::planVideoTsLayout(files)) {
        out[files[p.index].name] = p.sector;
        order.push_back(files[p.index].name);
    }
    // Start sectors must rise strictly in the order the planner returns them; two files at one
    // sector fail too. Starting at 1 covers plans with no file or one.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(out[order[i - 1]], out[order[i]]) << "data order " << order[i - 1] << " before " << order[i];
    return out;
}

TEST(VideoTsLayout, FilesGoWhereTheIfoFieldsPointThem)
{
    // Bytes per sector. Sizes below are in bytes and are rounded up to whole sectors. The files
    // are listed out of disc order, so the plan has to come from names and fields.
    constexpr uint64_t S = 2048;
    // The manager declares 32 sectors where its files hold 6 (3 + 3), and
    // title set 1 at 32; title set 1 has a menu at 10 and titles at 50 and
    // ends at 300; title set 2 is declared at 200, inside set 1, and so
    // follows it directly.
    std::vector<fs::VideoTsFile> files = {
        {"VTS_02_0.BUP", 2 * S, {}},
        {"VTS_01_2.VOB", 40 * S, {}},
        {"VIDEO_TS.BUP", 3 * S, {}},
        {"VTS_01_1.VOB", 100 * S, {}},
        {"README.TXT", 5, {}},
        {"VTS_01_0.IFO", 4 * S, vtsIfo(300, 3, 10, 50)},
        {"VTS_02_0.IFO", 2 * S, vtsIfo(20, 1, 0, 2)},
        {"VIDEO_TS.IFO", 3 * S, vmgIfo(2, {{1, 32}, {1, 32}, {2, 200}}, 31, 2)},
        {"VTS_01_0.BUP", 4 * S, {}},
        {"VTS_01_0.VOB", 7 * S, {}},
        {"VTS_02_1.VOB", 1, {}},
    };
    // Set 1 ends with its BUP at 329, which takes 4 sectors up to 332, hence 333 for set 2. Part 1
    // runs from 82 for 100 sectors, so part 2 starts at 182. README.TXT is absent here: the
    // planner must give it no place.
    const std::map<std::string, uint64_t> want = {
        {"VIDEO_TS.IFO", 0},
        {"VIDEO_TS.BUP", 29},            // 31 - 2
        {"VTS_01_0.IFO", 32},            // the title table
        {"VTS_01_0.VOB", 32 + 10},       // menu start
        {"VTS_01_1.VOB", 32 + 50},       // title start
        {"VTS_01_2.VOB", 32 + 150},      // right after part 1
        {"VTS_01_0.BUP", 32 + 300 - 3},  // last of the set - last of the IFO
        {"VTS_02_0.IFO", 333},           // declared 200: taken by set 1
        {"VTS_02_1.VOB", 333 + 2},       // title start 2
        {"VTS_02_0.BUP", 333 + 19},      // 20 - 1
    };
    EXPECT_EQ(placesOf(files), want);
}

TEST(VideoTsLayout, FieldsThatCannotBeHonouredLeaveNoOverlap)
{
    constexpr uint64_t S = 2048;
    // In the row "starts inside the file before", the manager's BUP is declared at 3 - 1 = 2 but
    // its IFO fills 0 to 3, so it moves to 4. The title set moves from 2 to 8, its VOB from 9 to
    // 10 and its BUP from 8 + 5 - 4 = 9 to 11.
    struct Row {
        const char* what;
        std::vector<fs::VideoTsFile> files;
        // With zero fields, sizes alone decide: the VOB of 3 * S + 1 bytes takes four sectors from
        // 5, which puts the BUP at 9. In the title table row, the first 0x100 bytes still point to
        // a table in sector 1, but the entry naming sector 50 is cut off, so the set simply
        // follows at 2.
        std::map<std::string, uint64_t> want;
    } rows[] = {
        {"fields of zero: files follow one another",
         {{"VIDEO_TS.IFO", 2 * S, vmgIfo(1, {})}, {"VIDEO_TS.BUP", 2 * S, {}}, {"VTS_01_0.IFO", S, vtsIfo(0, 0, 0, 0)},
          {"VTS_01_1.VOB", 3 * S + 1, {}}, {"VTS_01_0.BUP", S, {}}},
         {{"VIDEO_TS.IFO", 0}, {"VIDEO_TS.BUP", 2}, {"VTS_01_0.IFO", 4}, {"VTS_01_1.VOB", 5}, {"VTS_01_0.BUP", 9}}},
        {"starts inside the file before",
         {{"VIDEO_TS.IFO", 4 * S, vmgIfo(1, {{1, 2}}, 3, 1)}, {"VIDEO_TS.BUP", 4 * S, {}},
          {"VTS_01_0.IFO", 2 * S, vtsIfo(5, 4, 1, 1)}, {"VTS_01_1.VOB", S, {}}, {"VTS_01_0.BUP", 2 * S, {}}},
         {{"VIDEO_TS.IFO", 0}, {"VIDEO_TS.BUP", 4}, {"VTS_01_0.IFO", 8}, {"VTS_01_1.VOB", 10}, {"VTS_01_0.BUP", 11}}},
        {"a title table beyond the IFO's bytes",
         {{"VIDEO_TS.IFO", S, vmgIfo(1, {{1, 50}}).substr(0, 0x100)}, {"VIDEO_TS.BUP", S, {}},
          {"VTS_01_0.IFO", S, vtsIfo(0, 0, 0, 0)}, {"VTS_01_1.VOB", S, {}}, {"VTS_01_0.BUP", S, {}}},
         {{"VIDEO_TS.IFO", 0}, {"VIDEO_TS.BUP", 1}, {"VTS_01_0.IFO", 2}, {"VTS_01_1.VOB", 3}, {"VTS_01_0.BUP", 4}}},
        {"a title set without its IFO follows the others",
         {{"VIDEO_TS.IFO", S, vmgIfo(0, {})}, {"VIDEO_TS.BUP", S, {}}, {"VTS_04_1.VOB", S, {}}, {"VTS_04_0.BUP", S, {}}},
         {{"VIDEO_TS.IFO", 0}, {"VIDEO_TS.BUP", 1}, {"VTS_04_1.VOB", 2}, {"VTS_04_0.BUP", 3}}},
    };
    for (const auto& r : rows) {
        // The trace also names the row when the order check inside placesOf fails.
        SCOPED_TRACE(r.what);
        EXPECT_EQ(placesOf(r.files), r.want);
    }
}

} // namespace
