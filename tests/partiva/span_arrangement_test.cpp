/*
 * Checks how a compilation tree is divided over discs and how the result is put into words. Trees
 * built with file() and dir() go through arrangeDiscs with a disc index and a file system index,
 * and the answer is read as disc totals or as lines of the form total-count. Costs decide the
 * division, not sizes: a file weighs its size plus an overhead set by the file system. The display
 * tests at the end start from plain totals instead of a tree and do a different sum, so their
 * figures need not match a real division.
 */
#include "span_iso/partiva/span_arrangement.h"
#include "span_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace pyrovane::partiva;
using namespace partiva_test;

namespace {

// Fixed locale, so that the grouping comma in texts such as "5,120 MB" does not depend on the
// machine running the tests.
const QLocale english(QLocale::English, QLocale::UnitedStates);
constexpr std::int64_t CD = 729937920; // usable bytes of a CD
constexpr std::int64_t UDF = 3247;     // per-entry overhead under UDF

TEST(SpanArrangement, UsableSizesOfEveryDisc)
{
    // Entry 0 has to equal CD above: the boundary tests build their trees around that constant and
    // pass disc index 0.
    const std::int64_t expected[] = {729937920,   4664131584,   8464105472,  24920457216,
                                     49945772032, 99946070016, 127844483072};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(spanUsableSize(i), expected[i]) << "disc index " << i;
}

TEST(SpanArrangement, CostOfAFileUnderEachFileSystem)
{
    // With a size of 100 the overhead can be read off: 3247 for index 0, 1073 for index 1 and 4330
    // for index 2.
    CompilationTree tree;
    const pugi::xml_node f = file(tree.RootElement(), "a.txt", 100);
    EXPECT_EQ(fileCost(f, 0), 3347);
    EXPECT_EQ(fileCost(f, 1), 1173);
    EXPECT_EQ(fileCost(f, 2), 4430);
}

// Sizes of files (in order, at the root) with UDF on CD discs; cost = size +
// 3247. A negative size entry stands for a folder holding the files after it
// up to the next folder entry.
struct Case {
    const char* what;
    // Costs, not sizes: the test takes UDF off again when it creates the file, so CD - 1 becomes a
    // file of CD - 3248 bytes.
    std::vector<std::int64_t> costs;
    QStringList lines;
    int oversize;
};

TEST(SpanArrangement, NextFitBoundaries)
{
    // A file joins the open disc while the total stays below the usable size; reaching it is
    // already too much. CD - 5000 plus 5000 equals CD, so the second file opens a new disc, while
    // 4999 gives CD - 1 and stays. A file that alone weighs CD or more is listed as oversize and
    // leaves the open total as it was. With nothing placed there is still one disc, written "0-0".
    const std::vector<Case> cases = {
        {"empty compilation", {}, {"0-0"}, 0},
        {"cost equal to the usable size fits no disc", {CD}, {"0-0"}, 1},
        {"one byte less fills a disc alone", {CD - 1}, {QString::number(CD - 1) + "-1"}, 0},
        {"total reaching the usable size closes the disc first",
         {CD - 5000, 5000},
         {QString::number(CD - 5000) + "-1", "5000-1"},
         0},
        {"one byte below the usable size stays on the disc",
         {CD - 5000, 4999},
         {QString::number(CD - 1) + "-2"},
         0},
        {"oversize file between two small ones keeps them together",
         {10000, CD + 1, 20000},
         {"30000-2"},
         1},
        {"oversize file after a full disc does not close it",
         {CD - 4000, CD * 2, 3999},
         {QString::number(CD - 1) + "-2"},
         1},
        {"next-fit never goes back to a closed disc",
         {CD / 2 + 10, CD / 2 + 10, 5000},
         {QString::number(CD / 2 + 10) + "-1", QString::number(CD / 2 + 10 + 5000) + "-2"},
         0},
    };
    for (const Case& c : cases) {
        CompilationTree tree;
        for (std::size_t i = 0; i < c.costs.size(); ++i)
            file(tree.RootElement(), QString("f%1").arg(i), c.costs[i] - UDF);
        const SpanArrangement a = arrangeDiscs(tree.RootElement(), 0, 0);
        EXPECT_EQ(a.filesLines(), c.lines) << c.what;
        EXPECT_EQ(int(a.oversize.size()), c.oversize) << c.what;
        // The usable size is part of the result even when no file was placed.
        EXPECT_EQ(a.dataSize, CD) << c.what;
    }
}

TEST(SpanArrangement, FoldersCostNothingAndAreWalkedWhereTheyStand)
{
    CompilationTree tree;
    const pugi::xml_node root = tree.RootElement();
    file(root, "a", CD / 2 - UDF);
    const pugi::xml_node d = dir(root, "d");
    dir(d, "empty");
    file(d, "b", CD / 2 - UDF);       // reaches the usable size with a: disc 2
    file(root, "c", 1000 - UDF);      // after the folder in document order
    // a and b weigh CD / 2 each and so part, then c joins b. If the root's files were taken before
    // those of the folder, c would sit with a and the first line would show CD / 2 + 1000.
    const SpanArrangement a = arrangeDiscs(root, 0, 0);
    EXPECT_EQ(a.filesLines(), (QStringList{QString::number(CD / 2) + "-1",
                                           QString::number(CD / 2 + 1000) + "-2"}));

    CompilationTree foldersOnly;
    dir(dir(foldersOnly.RootElement(), "x"), "y");
    EXPECT_EQ(arrangeDiscs(foldersOnly.RootElement(), 0, 0).filesLines(), QStringList{"0-0"});
}

TEST(SpanArrangement, FileSystemAndDiscSizeMoveTheBoundaries)
{
    // Two files that fit one CD together under ISO but not under ISO+UDF.
    CompilationTree tree;
    // Each file is 2000 bytes short of half a CD. Two overheads of 1073 leave the pair 1854 bytes
    // below CD, two of 3247 put it 2494 above, and two of 4330 put it 4660 above.
    file(tree.RootElement(), "a", CD / 2 - 2000);
    file(tree.RootElement(), "b", CD / 2 - 2000);
    EXPECT_EQ(arrangeDiscs(tree.RootElement(), 0, 1).discs.size(), 1u); // 1073 each
    EXPECT_EQ(arrangeDiscs(tree.RootElement(), 0, 0).discs.size(), 2u); // 3247 each
    EXPECT_EQ(arrangeDiscs(tree.RootElement(), 0, 2).discs.size(), 2u); // 4330 each
    EXPECT_EQ(arrangeDiscs(tree.RootElement(), 1, 2).discs.size(), 1u);
}

TEST(SpanArrangement, OversizeLinesNameThePathAndTheCostInMegabytes)
{
    CompilationTree tree;
    const pugi::xml_node d = dir(tree.RootElement(), "Films");
    // The cost is 5,368,709,120 bytes, more than the 4,664,131,584 of disc index 1. Taking UDF off
    // the size makes it a whole number of megabytes, so rounding plays no part in the expected
    // text.
    file(d, "big.mkv", 5LL * 1048576 * 1024 - UDF); // 5120 MB of cost
    const SpanArrangement a = arrangeDiscs(tree.RootElement(), 1, 0);
    EXPECT_EQ(a.fitLines(english), QStringList{"\\Films\\big.mkv [5,120 MB]"});
}

TEST(SpanArrangement, ImportedSessionItemsAreReportedNotCounted)
{
    CompilationTree tree;
    const pugi::xml_node root = tree.RootElement();
    // The "m" parameter marks the item as imported. Its cost of CD - 10 would push new.dat to a
    // second disc if it were counted.
    file(root, "old.dat", CD - UDF - 10, "m");
    file(root, "new.dat", 100);
    const SpanArrangement a = arrangeDiscs(root, 0, 0);
    EXPECT_EQ(a.filesLines(), QStringList{QString::number(100 + UDF) + "-1"});
    EXPECT_EQ(a.imported, QStringList{"\\old.dat"});
}

// Random trees over every disc size and file system: what every arrangement
// must hold.
TEST(SpanArrangement, InvariantsOverGeneratedTrees)
{
    // A fixed seed gives the same trees on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    for (int disc = 0; disc < 7; ++disc) {
        const std::int64_t usable = spanUsableSize(disc);
        for (int fs = 0; fs < 3; ++fs) {
            CompilationTree tree;
            std::vector<pugi::xml_node> folders{tree.RootElement()};
            int files = 0;
            for (int i = 0; i < 300; ++i) {
                // Parents are drawn from the folders made so far, root included, so the nesting
                // varies.
                pugi::xml_node parent = folders[rng() % folders.size()];
                if (rng() % 6 == 0) {
                    folders.push_back(dir(parent, QString("d%1").arg(i)));
                    continue;
                }
                // Mostly up to a third of a disc, sometimes beyond a whole one.
                const std::int64_t size =
                    rng() % 40 == 0 ? usable + std::int64_t(rng() % 1000) : std::int64_t(rng() % (usable / 3));
                file(parent, QString("f%1").arg(i), size);
                ++files;
            }
            const SpanArrangement a = arrangeDiscs(tree.RootElement(), disc, fs);
            std::int64_t counted = 0;
            for (std::size_t i = 0; i < a.discs.size(); ++i) {
                EXPECT_LT(a.discs[i].total, usable);
                // The last disc is exempt because an arrangement without a placed file still has
                // one empty disc.
                if (i + 1 < a.discs.size()) {
                    EXPECT_GE(a.discs[i].files, 1);
                }
                counted += a.discs[i].files;
            }
            // Placed plus oversize must give back the number created, so a file lost or counted
            // twice at a change of disc shows up here.
            EXPECT_EQ(counted + std::int64_t(a.oversize.size()), files) << disc << "/" << fs;
        }
    }
}

TEST(SpanDisplayTest, FollowsTheTotalsNotTheLastDisc)
{
    struct Row {
        const char* what;
        std::int64_t totalSize, files, folders;
        int disc, fs;
        std::int64_t used, freeBytes;
        int percent;
        QString freeText;
    };
    // The used figure is the total cost modulo the usable size. Two costs of 400,000,000 leave
    // 800,000,000 - 729,937,920 = 70,062,080, which is 9.6 % and shown as 9, although a real
    // division would put 400,000,000 on the second disc. An exact multiple leaves 0 used, not a
    // full disc. Folders do count here: two at 1073 make 2146.
    const std::vector<Row> rows = {
        {"empty", 0, 0, 0, 0, 0, 0, CD, 0, "Free space: 696 MB"},
        {"two 400,000,000-byte costs", 2 * (400000000 - UDF), 2, 0, 0, 0, 70062080,
         CD - 70062080, 9, "Free space: 629 MB"},
        {"exact multiple of the usable size", 2 * CD - 3 * UDF, 3, 0, 0, 0, 0, CD, 0,
         "Free space: 696 MB"},
        {"folders only", 0, 0, 2, 0, 1, 2146, CD - 2146, 0, "Free space: 696 MB"},
    };
    for (const Row& r : rows) {
        pyrovane::compilation::CapacityInput in;
        in.totalSize = r.totalSize;
        in.totalFiles = r.files;
        in.totalFolders = r.folders;
        in.discIndex = r.disc;
        in.fsIndex = r.fs;
        const SpanDisplay d = spanDisplay(in, {}, english);
        EXPECT_EQ(d.usedOnLast, r.used) << r.what;
        EXPECT_EQ(d.freeBytes, r.freeBytes) << r.what;
        EXPECT_EQ(d.percent, r.percent) << r.what;
        EXPECT_EQ(d.hint, QString::number(r.percent) + "%") << r.what;
        EXPECT_EQ(d.freeText, r.freeText) << r.what;
    }
}

TEST(SpanDisplayTest, DiscItemTextFromItsLine)
{
    // 4,664,000,000 bytes are 4447.94 MB and appear as 4,448, so the figure is not cut off. The
    // file count gets no grouping comma.
    EXPECT_EQ(discItemText(2, "4664000000-1287", "Disc", "MB", "files", english),
              "Disc 2  [4,448 MB,  1287 files]");
    EXPECT_EQ(discItemText(1, "0-0", "Disc", "MB", "files", english), "Disc 1  [0 MB,  0 files]");
}

} // namespace
