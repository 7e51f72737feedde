/*
 * Checks the rules of the image tool that need no window: reading the command line, choosing the
 * file system and the disc entry, working out the room an image needs, and tidying the destination
 * and label. The table-driven tests attach the input to each failure, so a broken row can be told
 * from its neighbours. The two size tests belong together, because the limit tried against the
 * free bytes is itself computed with the size rule.
 */
#include "span_iso/rastrel/rastrel_rules.h"

#include "compilation/model/disc_capacity.h"

#include <gtest/gtest.h>

using namespace pyrovane::rastrel;

namespace {

// One command line and the four fields it must give. An argument that is absent and one that is
// empty are both expected as "".
struct CommandRow {
    QStringList args;
    const char* type;
    const char* path;
    const char* dest;
    const char* exit;
};

TEST(RastrelCommandLine, FieldsByPosition)
{
    // Type and exit flag come back in upper case while paths keep theirs: "iso" and "-x" give
    // "ISO" and "-X". "/data/" loses its last slash but "/" stays. Unlike an empty type, an empty
    // path does not stop the reading.
    const CommandRow rows[] = {
        {{}, "DATA", "", "", ""},
        {{""}, "DATA", "", "", ""},
        // An empty type leaves everything after it unread.
        {{"", "/src", "/out.iso", "-X"}, "DATA", "", "", ""},
        {{"BOOT"}, "BOOT", "", "", ""},
        {{"iso", "/data/*", "/out/a.iso", "-x"}, "ISO", "/data/*", "/out/a.iso", "-X"},
        {{"udf", "/data/", "/out/a.iso"}, "UDF", "/data", "/out/a.iso", ""},
        {{"Data", "/", "/a.iso", "-X"}, "DATA", "/", "/a.iso", "-X"},
        {{"ISO", "/lists/Backup.pvfl"}, "ISO", "/lists/Backup.pvfl", "", ""},
        {{"ISO", "", "/a.iso", "-X"}, "ISO", "", "/a.iso", "-X"},
    };
    for (const CommandRow& row : rows) {
        const RastrelCommandLine c = RastrelCommandLine::parse(row.args);
        const QString where = row.args.join(QLatin1Char('|'));
        EXPECT_EQ(c.CompilationType, QLatin1String(row.type)) << where.toStdString();
        EXPECT_EQ(c.ParamPath, QLatin1String(row.path)) << where.toStdString();
        EXPECT_EQ(c.ParamDest, QLatin1String(row.dest)) << where.toStdString();
        EXPECT_EQ(c.ParamExit, QLatin1String(row.exit)) << where.toStdString();
    }
}

TEST(RastrelCommandLine, TypeChoosesTheFileSystem)
{
    // The match is case-sensitive: "udf" falls to 2 like any unknown type, so callers must pass
    // the upper-case type that parse gives.
    const std::pair<const char*, int> rows[] = {
        {"UDF", 0}, {"ISO", 1}, {"DATA", 2}, {"BOOT", 2}, {"ISOUDF", 2}, {"", 2}, {"udf", 2}};
    for (const auto& [type, index] : rows)
        EXPECT_EQ(fileSystemIndexForType(QLatin1String(type)), index) << type;
}

TEST(RastrelSettings, EveryDiscSizeIsRestored)
{
    // 6 is Blu-ray XL 128GB, the last entry of the list.
    const std::pair<long long, int> rows[] = {{0, 0}, {1, 1}, {3, 3}, {5, 5}, {6, 6}, {7, 0}, {-1, 0}, {1LL << 40, 0}};
    for (const auto& [stored, index] : rows)
        EXPECT_EQ(discIndexFromStored(stored), index) << stored;
    // Seven entries make 6 the highest index. A longer table also needs a new row above, where 7
    // now falls back to 0.
    EXPECT_EQ(pyrovane::compilation::DiscCapacityTable.size(), 7u);
}

TEST(RastrelRoom, ExpectedSizeCountsFileSystemOverhead)
{
    // 4.0 GB of files in 1000 files and 10 folders: the file-system part is
    // counted on top of the bytes of the files.
    const std::int64_t data = 4'000'000'000LL;
    for (int fs : {0, 1, 2}) {
        // 1000 files and 10 folders count as 1010 entries, each at the overhead of the chosen file
        // system.
        const std::int64_t expected = expectedImageBytes(data, 1000, 10, fs, 0);
        EXPECT_EQ(expected, data + 1010 * pyrovane::compilation::overheadPerEntry(fs) + kImageBaseOverhead) << fs;
    }
    // The last argument is added in full, and a negative one counts as nothing instead of
    // shrinking the result.
    EXPECT_EQ(expectedImageBytes(0, 0, 0, 2, 1474560), kImageBaseOverhead + 1474560);
    EXPECT_EQ(expectedImageBytes(0, 0, 0, 2, -1), kImageBaseOverhead);
}

TEST(RastrelRoom, FitsOnlyWithinTheAvailableBytes)
{
    // Computed, not written out, so the rows one byte below and above stay on the limit if the
    // overhead changes.
    const std::int64_t need = expectedImageBytes(4'000'000'000LL, 1000, 10, 2, 0);
    struct Row {
        std::optional<std::int64_t> available;
        bool fits;
    } rows[] = {
        {std::nullopt, true},     // the query failed: the engine reports a full disk itself
        {0, false},               // a full disk answers 0
        {4'000'000'000LL, false}, // the data alone fits, the file systems do not
        {need - 1, false},
        {need, true},
        {need + 1, true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(imageFits(need, r.available), r.fits) << (r.available ? *r.available : -1);
}

TEST(RastrelRoom, DestinationFolderOfAnImage)
{
    EXPECT_EQ(destinationFolder(QStringLiteral("/out/images/a.iso")), std::filesystem::path("/out/images"));
    EXPECT_EQ(destinationFolder(QStringLiteral("a.iso")), std::filesystem::path("."));
}

TEST(RastrelLabel, DiscNumberIsLeftOut)
{
    // The placeholder goes in any letter case and at each place: "%DISC%-%Disc%x" leaves "-x".
    // Other placeholders stay for later.
    const std::pair<const char*, const char*> rows[] = {
        {"Backup%disc%", "Backup"}, {"%DISC%-%Disc%x", "-x"}, {"%time%_%dd%", "%time%_%dd%"}, {"", ""}};
    for (const auto& [in, out] : rows)
        EXPECT_EQ(withoutDiscNumber(QLatin1String(in)), QLatin1String(out)) << in;
}

} // namespace
