/*
 * Checks how file and folder names are turned into names a disc can hold, from plain character
 * conversion to shortening and numbering within one folder. The conversion functions depend on
 * their argument alone, while a FolderNames object remembers the names it has given or been told
 * to reserve. Its results therefore depend on the order of calls, and the tests feed names in a
 * fixed order to one object per folder. The last test compares a long run of clashes with a simple
 * count written out in the test.
 */
#include "compilation/burn/iso_names.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace pyrovane::compilation;

TEST(IsoNames, Conversion)
{
    struct Row {
        const char* in;
        const char* file;
        const char* folder;
    };
    // In a file name the last dot survives as the start of the extension and earlier dots become
    // underscores; a folder name has no extension, so its dots are replaced too.
    const Row rows[] = {
        {"readme.txt", "README.TXT", "README_TXT"},
        {"my file.name.txt", "MY_FILE_NAME.TXT", "MY_FILE_NAME_TXT"},
        {"My Docs.old", "MY_DOCS.OLD", "MY_DOCS_OLD"},
        {"a-b c", "A_B_C", "A_B_C"},
        {"noext", "NOEXT", "NOEXT"},
        {"über.txt", "üBER.TXT", "üBER_TXT"}, // only a to z change case
    };
    for (const Row& r : rows) {
        EXPECT_EQ(isoFileName(QString::fromUtf8(r.in)), QString::fromUtf8(r.file)) << r.in;
        EXPECT_EQ(isoFolderName(QString::fromUtf8(r.in)), QString::fromUtf8(r.folder)) << r.in;
    }
    // A parent path keeps its backslashes and its letter case: "My Docs.old" becomes "My_Docs_old"
    // here, whereas isoFolderName gives "MY_DOCS_OLD".
    EXPECT_EQ(isoParentPath("\\My Docs.old\\sub-dir"), "\\My_Docs_old\\sub_dir");
    EXPECT_EQ(extensionOf("a.b.c"), ".c");
    EXPECT_EQ(extensionOf("abc"), "");
    // The argument is the length limit that FolderNames is also built with. Limits 12 and 31 bring
    // the conversion, the longer ones leave the letters alone.
    EXPECT_TRUE(isoConversionFor(12));
    EXPECT_TRUE(isoConversionFor(31));
    EXPECT_FALSE(isoConversionFor(64));
    EXPECT_FALSE(isoConversionFor(128));
}

// Names fed in order into one folder, and what each becomes on the disc.
struct FolderCase {
    // Also the source of the test's name, so two cases must differ in their letters or digits.
    const char* what;
    // The limit covers the whole file name with dot and extension: 60 digits plus ".txt" is
    // exactly 64.
    int maxChars;
    std::vector<std::pair<const char*, const char*>> files;
};

class FolderNamesTable : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderNamesTable, FileNamesAreShortenedAndUnique)
{
    const FolderCase& c = GetParam();
    SCOPED_TRACE(c.what);
    // One object serves the whole case, because a name's number depends on the names fed before
    // it.
    FolderNames names(c.maxChars);
    for (const auto& [in, out] : c.files)
        EXPECT_EQ(names.fileName(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

// A number is appended to a short stem (A_B, A_B2) but replaces the end of one that fills its
// space. At limit 12 the stem has 8 characters, so the tenth clash of ABCDEFGH needs two digits
// and keeps six letters: ABCDEF10.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderNamesTable,
    ::testing::Values(
        FolderCase{"level 1 shortening and numbering",
                   12,
                   {{"my file.name.txt", "MY_FILE_.TXT"},
                    {"my file.other.txt", "MY_FILE2.TXT"},
                    {"readme.txt", "README.TXT"}}},
        FolderCase{"numbering from the shortened name",
                   12,
                   {{"ABCDEFGH.TXT", "ABCDEFGH.TXT"},
                    {"abcdefghij.txt", "ABCDEFG2.TXT"},
                    {"abcdefghik.txt", "ABCDEFG3.TXT"},
                    {"abcdefghil.txt", "ABCDEFG4.TXT"},
                    {"abcdefghim.txt", "ABCDEFG5.TXT"},
                    {"abcdefghin.txt", "ABCDEFG6.TXT"},
                    {"abcdefghio.txt", "ABCDEFG7.TXT"},
                    {"abcdefghip.txt", "ABCDEFG8.TXT"},
                    {"abcdefghiq.txt", "ABCDEFG9.TXT"},
                    {"abcdefghir.txt", "ABCDEF10.TXT"}}},
        // A number that meets a name written earlier is skipped, whether
        // that name was shortened or not.
        FolderCase{"a numbered name never meets an earlier one",
                   12,
                   {{"abcdefg2.txt", "ABCDEFG2.TXT"},
                    {"abcdefghij.txt", "ABCDEFGH.TXT"},
                    {"abcdefghik.txt", "ABCDEFG3.TXT"}}},
        FolderCase{"conversion that makes two names alike",
                   31,
                   {{"a b.txt", "A_B.TXT"}, {"a-b.txt", "A_B2.TXT"}, {"A_B.TXT", "A_B3.TXT"}}},
        FolderCase{"level 1 needs 8.3 names: long extension cut",
                   12,
                   {{"index.html", "INDEX.HTM"}, {"page.html", "PAGE.HTM"}, {"index.htm", "INDEX2.HTM"}}},
        FolderCase{"Joliet keeps letters; only names of the limit are cut",
                   64,
                   {{"Mixed Case-name.txt", "Mixed Case-name.txt"},
                    {"0123456789012345678901234567890123456789012345678901234567890.txt",
                     "012345678901234567890123456789012345678901234567890123456789.txt"},
                    {"0123456789012345678901234567890123456789012345678901234567890.txt",
                     "012345678901234567890123456789012345678901234567890123456782.txt"}}},
        FolderCase{"a name of exactly the limit keeps its text but is counted",
                   64,
                   {{"012345678901234567890123456789012345678901234567890123456789.txt",
                     "012345678901234567890123456789012345678901234567890123456789.txt"},
                    {"0123456789012345678901234567890123456789012345678901234567890.txt",
                     "012345678901234567890123456789012345678901234567890123456782.txt"}}},
        FolderCase{"letter case does not make names distinct",
                   127,
                   {{"Report.txt", "Report.txt"}, {"REPORT.TXT", "REPORT2.TXT"}}},
        FolderCase{"an extension longer than the limit is cut too",
                   31,
                   {{"a.0123456789012345678901234567890123", "A.0123456789012345678901"},
                    {"b.0123456789012345678901234567890123", "B.0123456789012345678901"}}}),
    [](const ::testing::TestParamInfo<FolderCase>& info) {
        // Test names may not hold spaces or punctuation, so "level 1 shortening and numbering"
        // becomes "level1shorteningandnumbering". The cast is needed because isalnum is undefined
        // for negative char values.
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

TEST(FolderNames, FolderNamesAreShortenedWhenTheFileSystemNeedsIt)
{
    // At limit 12 a folder gets 8 characters, not 12, as it has no extension: MY_DOCS_OLD is cut
    // to MY_DOCS_. At limit 64 below, a folder may use all 64.
    FolderNames level1(12);
    EXPECT_EQ(level1.folderName("My Docs.old"), "MY_DOCS_");
    EXPECT_EQ(level1.folderName("My Docs.new"), "MY_DOCS2");
    EXPECT_EQ(level1.folderName("short"), "SHORT");

    FolderNames joliet(64);
    const QString longName(70, u'x');
    EXPECT_EQ(joliet.folderName(longName), QString(64, u'x'));
    EXPECT_EQ(joliet.folderName(longName), QString(63, u'x') + "2");
    // Folders and files share one folder's names.
    EXPECT_EQ(joliet.fileName(QString(64, u'x')), QString(63, u'x') + "3");
}

TEST(FolderNames, ReservedNamesAreNeverTaken)
{
    FolderNames names(12);
    // Reserving before the first request makes the very first file take number 2, although no file
    // has been named yet.
    names.reserve("MY_FILE_.TXT");
    EXPECT_EQ(names.fileName("my file.name.txt"), "MY_FILE2.TXT");
}

TEST(FolderNames, ManyClashesGetTheNamesOfThePlainCount)
{
    // The names the plain count from 2 gives 1,500 equal long names at ISO
    // level 2 (stem cut to 27 characters, the number replacing its end),
    // with names that look numbered, reserved names and a second extension
    // of the same stem in between.
    const QString stem = "HOLIDAY_PHOTO_FROM_THE_BEAC";
    QSet<QString> taken;
    // The reference to compare with: it tries the bare stem, then counts from 2 each time until a
    // name is free. Names are case-folded before they are compared. For k = 100 the stem is cut to
    // 24 characters, so stem and number together stay at 27.
    auto plain = [&](const QString& extension) {
        QString name = stem + extension;
        for (int k = 2; taken.contains(name.toCaseFolded()); ++k) {
            QString number = QString::number(k);
            name = stem.left(27 - number.size()) + number + extension;
        }
        taken.insert(name.toCaseFolded());
        return name;
    };
    FolderNames names(31);
    for (int i = 0; i < 1500; ++i) {
        SCOPED_TRACE(i);
        // The index lies beyond the 27th character, so all these names are cut to the same stem
        // and clash.
        const QString source = QString("holiday_photo_from_the_beach_2024_%1.jpg").arg(i, 5, 10, QChar('0'));
        ASSERT_EQ(names.fileName(source), plain(".JPG"));
        // The extension is part of the compared name, so PNG names run through a count of their
        // own: the bare stem at i = 0, number 2 at i = 9.
        if (i % 9 == 0) {
            ASSERT_EQ(names.fileName(source.left(source.size() - 3) + "png"), plain(".PNG"));
        }
        // At i = 0 number 5 is reserved, so i = 3 gets 4 and i = 4 gets 6. From i = 200 on, the
        // reserved name is the one just given, and reserving it again must not disturb the count.
        if (i % 50 == 0) {
            // A name the count is about to reach.
            const QString number = QString::number(i + 5);
            const QString reserved = stem.left(27 - number.size()) + number + ".JPG";
            names.reserve(reserved);
            taken.insert(reserved.toCaseFolded());
        }
    }
}
