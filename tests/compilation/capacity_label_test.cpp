/*
 * Checks the disc capacity figures, the disc label template and the size text of the properties
 * box through plain calls, without opening a window. The capacity tests pass byte and entry counts
 * through one helper into computeDiscUsage and compare the numbers and texts that come back. The
 * label tests go from placeholder expansion to a DiscLabel that writes typed text back into the
 * caller's string.
 */
#include "compilation/model/disc_capacity.h"
#include "compilation/model/disc_label.h"
#include "compilation/frm_properties.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;

namespace {
// The locale is fixed to US English so that comma groups and decimal points in the expected texts
// do not depend on the machine's settings.
DiscUsage usage(std::int64_t size, std::int64_t files, std::int64_t folders, int disc, int fs,
                std::int64_t used = 0)
{
    CapacityInput in;
    in.totalSize = size;
    in.totalFiles = files;
    in.totalFolders = folders;
    in.discIndex = disc;
    in.fsIndex = fs;
    in.usedOnDisc = used;
    return computeDiscUsage(in, CapacityTexts{}, QLocale(QLocale::English, QLocale::UnitedStates));
}
constexpr std::int64_t MiB = 1048576;
} // namespace

TEST(DiscCapacity, SizeOnDiscCountsOverheadPerEntryOfEachFileSystem)
{
    struct Row { int fs; std::int64_t perEntry; };
    for (const Row r : {Row{0, 3247}, Row{1, 1073}, Row{2, 4330}}) {
        EXPECT_EQ(overheadPerEntry(r.fs), r.perEntry);
        // Seven files and three folders make ten entries, each charged the same overhead. For
        // index 0 that is 1000 + 10 * 3247 = 33,470 bytes on the disc.
        const DiscUsage u = usage(1000, 7, 3, 0, r.fs);
        EXPECT_EQ(u.sizeOnDisc, 1000 + 10 * r.perEntry) << r.fs;
        EXPECT_EQ(u.freeBytes, 737277952 - u.sizeOnDisc) << r.fs;
    }
    // ISO to ISO+UDF with 1000 entries raises the size by 3,257,000 bytes.
    EXPECT_EQ(usage(0, 600, 400, 1, 2).sizeOnDisc - usage(0, 600, 400, 1, 1).sizeOnDisc, 3257000);
}

TEST(DiscCapacity, EveryDiscSizeAndItsName)
{
    const char* names[] = {"CD 700MB", "DVD 4.7GB", "DVD DL 8.5GB", "Blu-ray 25GB",
                           "Blu-ray DL 50GB", "Blu-ray XL 100GB", "Blu-ray XL 128GB"};
    const std::int64_t sectors[] = {359999, 2297888, 4173824, 12219392, 24438784, 48878592, 62500864};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(discSizeName(i, QStringLiteral("MB"), QStringLiteral("GB")), QString::fromLatin1(names[i]));
        // The table holds bytes and the list above sectors of 2048 bytes: 359999 * 2048 =
        // 737,277,952, the capacity used for disc index 0 throughout these tests. With no entries
        // there is no overhead, so the free space is the whole capacity.
        EXPECT_EQ(DiscCapacityTable[i], sectors[i] * 2048);
        EXPECT_EQ(usage(0, 0, 0, i, 1).freeBytes, DiscCapacityTable[i]);
    }
}

TEST(DiscCapacity, DisplayTexts)
{
    const DiscUsage empty = usage(0, 0, 0, 0, 2);
    EXPECT_EQ(empty.percent, 0);
    EXPECT_FALSE(empty.full);
    EXPECT_EQ(empty.hint, QStringLiteral("0%"));
    EXPECT_EQ(empty.sizeText, QStringLiteral("Size on disc: 0 MB (Files: 0, Folders: 0)"));
    // 737,277,952 / 1,048,576 is about 703.1, shown without decimals.
    EXPECT_EQ(empty.freeText, QStringLiteral("Free space: 703 MB"));

    // Exactly full: red, 100 and "0 MB required".
    const DiscUsage exact = usage(737277952, 0, 0, 0, 1);
    EXPECT_TRUE(exact.full);
    EXPECT_EQ(exact.percent, 100);
    EXPECT_EQ(exact.hint, QStringLiteral("100%"));
    EXPECT_EQ(exact.freeText, QStringLiteral("Free space: 0 MB required"));

    const DiscUsage over = usage(737277952 + 300 * MiB, 0, 0, 0, 1);
    EXPECT_EQ(over.freeText, QStringLiteral("Free space: 300 MB required"));

    // 1 GiB is shown in megabytes, one byte more in gigabytes.
    EXPECT_EQ(usage(1073741824, 0, 0, 1, 1).sizeText,
              QStringLiteral("Size on disc: 1,024 MB (Files: 0, Folders: 0)"));
    EXPECT_EQ(usage(1073741825, 0, 0, 1, 1).sizeText,
              QStringLiteral("Size on disc: 1.00 GB (Files: 0, Folders: 0)"));
    // The LL suffix makes the product 64-bit. Gigabytes carry two decimals but no group separator,
    // unlike the 1,024 MB above.
    EXPECT_EQ(usage(5000LL * 1073741824, 0, 0, 6, 1).sizeText.left(25),
              QStringLiteral("Size on disc: 5000.00 GB "));
    EXPECT_TRUE(usage(0, 1234567, 2345, 6, 1).sizeText.endsWith(
        QStringLiteral("(Files: 1,234,567, Folders: 2,345)")));

    // Rounded to the nearest megabyte, and the percentage rounded down.
    EXPECT_EQ(usage(MiB + MiB / 2 - 1, 0, 0, 0, 1).sizeText.left(18), QStringLiteral("Size on disc: 1 MB"));
    // 1,572,864 bytes are exactly 1.5 MB and round up, while one byte less rounds down.
    EXPECT_EQ(usage(MiB + MiB / 2, 0, 0, 0, 1).sizeText.left(18), QStringLiteral("Size on disc: 2 MB"));
    // 368,638,975 bytes are just under half the disc, so rounding to nearest would give 50 here
    // and 100 on the next line.
    EXPECT_EQ(usage(737277952 / 2 - 1, 0, 0, 0, 1).percent, 49);
    EXPECT_EQ(usage(737277951, 0, 0, 0, 1).percent, 99);
}

TEST(DiscCapacity, UsedPartOfAContinuedDiscCountsAsDone)
{
    const DiscUsage u = usage(100 * MiB, 0, 0, 0, 1, 300 * MiB);
    // The 100 MB to add and the 300 MB already there are taken together: 419,430,400 of
    // 737,277,952 bytes, which is 56 percent after rounding down.
    EXPECT_EQ(u.freeBytes, 737277952 - 400 * MiB);
    EXPECT_EQ(u.percent, int(double(400 * MiB) / 737277952.0 * 100));
    EXPECT_TRUE(usage(0, 0, 0, 0, 1, 737277952).full);
}

TEST(DiscCapacity, DiscSizeFromMedium)
{
    // Some codes fix the disc index whatever the size, some keep the current index, and codes 18
    // to 21 go by size. The size limits are the capacities in DiscCapacityTable: 50,050,629,632
    // bytes give index 4, one byte less still gives 3, and a size above the largest entry stays at
    // 6.
    struct Row { int code; std::int64_t size; int current; int expected; };
    const Row rows[] = {
        {1, 0, 5, 0}, {3, 0, 5, 0}, {4, 0, 0, 1}, {11, 0, 0, 1}, {15, 0, 0, 2}, {17, 0, 0, 2},
        {12, 0, 4, 4}, {14, 0, 3, 3}, {0, 0, 6, 6}, {22, 0, 2, 2},
        {18, 25025314816, 0, 3}, {19, 50050629631, 0, 3}, {18, 50050629632, 0, 4},
        {20, 100103356416, 0, 5}, {21, 128001769472, 0, 6}, {21, 200000000000, 0, 6},
    };
    for (const Row& r : rows)
        EXPECT_EQ(discIndexForMedium(r.code, r.size, r.current), r.expected) << r.code << " " << r.size;
}

TEST(DiscLabel, EveryPlaceholder)
{
    const QDateTime at(QDate(2025, 3, 3), QTime(14, 5, 9));
    // The copy number counts from zero and %disc% shows it plus one, so copy 11 prints 12.
    // Placeholders match in any letter case, and text between percent signs that is no placeholder
    // stays as typed.
    struct Row { const char* tmpl; int copy; const char* expected; };
    const Row rows[] = {
        {"%time%_%dd%%mm%%yyyy%", 0, "1405_03032025"},
        {"%yyyy%-%yy%", 0, "2025-25"},
        {"%YYYY%%Yy%%MM%%Dd%%TIME%", 0, "20252503031405"},
        {"Disc %disc% of 3", 0, "Disc 1 of 3"},
        {"%DISC%/%disc%", 11, "12/12"},
        {"Backup", 0, "Backup"},
        {"%unknown% %yyy% 100%", 0, "%unknown% %yyy% 100%"},
        {"", 0, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(expandDiscLabel(QString::fromUtf8(r.tmpl), at, r.copy), QString::fromUtf8(r.expected)) << r.tmpl;
    EXPECT_EQ(expandDiscLabel(QStringLiteral("%yy%"), QDateTime(QDate(2007, 1, 9), QTime(0, 0)), 0),
              QStringLiteral("07"));
}

TEST(DiscLabel, TypedTextBecomesTheTemplate)
{
    QString tmpl = QStringLiteral("Copy %disc%");
    // The label works on the caller's tmpl and textEdited writes into it, so tmpl must outlive the
    // label.
    DiscLabel label(tmpl);
    const QDateTime at(QDate(2025, 3, 3), QTime(14, 5));
    for (int copy = 0; copy < 3; ++copy)
        EXPECT_EQ(label.expand(at, copy), QStringLiteral("Copy %1").arg(copy + 1));
    // The loop ended with copy 2, whose expansion is "Copy 3". Getting that same text back must
    // not count as typing, or %disc% would be lost from the template.
    EXPECT_FALSE(label.textEdited(QStringLiteral("Copy 3"))); // the expansion itself
    EXPECT_EQ(tmpl, QStringLiteral("Copy %disc%"));
    EXPECT_TRUE(label.textEdited(QStringLiteral("Mine %dd%")));
    EXPECT_EQ(tmpl, QStringLiteral("Mine %dd%"));
    EXPECT_EQ(label.expand(at, 0), QStringLiteral("Mine 03"));
}

TEST(PropertiesSize, UnitThenExactBytes)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // The unit is chosen from the exact byte count before rounding: 1,048,575 is below one
    // megabyte, so it stays in KB although it rounds to 1,024. Trailing zero decimals are dropped,
    // as 1.5 and 1.25 show.
    struct Row { std::int64_t bytes; const char* text; };
    const Row rows[] = {
        {0, "0 bytes (0 bytes)"},
        {1023, "1,023 bytes (1,023 bytes)"},
        {2048, "2 KB (2,048 bytes)"},
        {1048575, "1,024 KB (1,048,575 bytes)"},
        {1048576, "1 MB (1,048,576 bytes)"},
        {1572864, "1.5 MB (1,572,864 bytes)"},
        {1073741824LL * 5 / 4, "1.25 GB (1,342,177,280 bytes)"},
        {1073741824LL * 2000, "2,000 GB (2,147,483,648,000 bytes)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(propertiesSizeText(r.bytes, QStringLiteral("bytes"), QStringLiteral("KB"), QStringLiteral("MB"),
                                     QStringLiteral("GB"), en),
                  QString::fromLatin1(r.text))
            << r.bytes;
    EXPECT_EQ(priorityIndex(QStringLiteral("50")), 2);
    EXPECT_EQ(priorityIndex(QStringLiteral("100")), 4);
    // A percentage that is not among the choices gives -1, which a combo box takes as no
    // selection.
    EXPECT_EQ(priorityIndex(QStringLiteral("60")), -1);
}
