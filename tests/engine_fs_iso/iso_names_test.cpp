/*
 * Checks how source names become ISO 9660 primary names and Joliet names, and how clashing results
 * are numbered. The table tests pass one name at a time through primaryName or jolietName and
 * compare the joined base and extension. The clash tests convert a whole list first, then hand
 * makeUnique pointers to the results, which it edits in place. For large lists a simple reference
 * numbering runs beside makeUnique, and both must give every item the same name.
 */
#include "engine/fs/fs_error.h"
#include "engine/fs/iso/iso_names.h"
#include "engine/fs/project.h"

#include <gtest/gtest.h>

#include <set>

namespace fs = pyrovane::fs;
namespace iso = pyrovane::fs::iso;

namespace {

// Only the last dot starts an extension: "my file.name.txt" has the base MY_FILE_NAME, cut to the
// eight characters MY_FILE_. A folder has no extension, so "My Docs.old" becomes MY_DOCS_OLD
// before its cut. A leading or trailing dot turns into an underscore, and so does each non-ASCII
// letter, whatever its length in UTF-8. At level 2 the file name fills 27 + 1 + 3 = 31 characters,
// and the level 3 folder name uses all 31 itself.
TEST(IsoNames, PrimaryNamesFollowTheLevel)
{
    struct Row {
        const char* name;
        bool dir;
        fs::TISOLevel level;
        const char* expected;
    } rows[] = {
        {"my file.name.txt", false, fs::ilLevel1, "MY_FILE_.TXT"},
        {"readme", false, fs::ilLevel1, "README"},
        {"archive.tar.gz", false, fs::ilLevel1, "ARCHIVE_.GZ"},
        {"photo.jpeg", false, fs::ilLevel1, "PHOTO.JPE"},
        {"My Docs.old", true, fs::ilLevel1, "MY_DOCS_"},
        {"Ünïcödé файл.txt", false, fs::ilLevel1, "_N_C_D__.TXT"},
        {".bashrc", false, fs::ilLevel1, "_BASHRC"},
        {"trailing.", false, fs::ilLevel2, "TRAILING_"},
        {"a rather long file name beyond thirty-one characters.txt", false, fs::ilLevel2,
         "A_RATHER_LONG_FILE_NAME_BEY.TXT"},
        {"a rather long folder name beyond thirty-one", true, fs::ilLevel3, "A_RATHER_LONG_FOLDER_NAME_BEYON"},
        {"Mixed Case; odd.name.txt", false, fs::ilLevelRomeo, "Mixed Case_ odd.name.txt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(iso::primaryName(r.name, r.dir, r.level).joined(), r.expected) << r.name;
    std::string longName(200, 'x');
    // The long-name level stops at 128 characters with the extension included, so 124 remain for
    // the base beside ".txt".
    EXPECT_EQ(iso::primaryName(longName + ".txt", false, fs::ilLevelRomeo).joined(), std::string(124, 'x') + ".txt");
}

// The two flags act separately: lowercase keeps the letter case, longNames raises the limit to 37
// characters. A file without an extension still gives up one place for the dot, so forty x become
// 36, while a folder may use all 37.
TEST(IsoNames, RelaxedPrimaryNames)
{
    // The table stores x40.c_str(), so this string must outlive the rows and stay unchanged.
    const std::string x40(40, 'x');
    struct Row {
        const char* name;
        bool dir;
        fs::TISOLevel level;
        bool lowercase, longNames;
        std::string expected;
    } rows[] = {
        {"Mixed Case.Txt", false, fs::ilLevel1, true, false, "Mixed_Ca.Txt"},
        {"Mixed Case.Txt", false, fs::ilLevel3, true, false, "Mixed_Case.Txt"},
        {"Mixed Case.Txt", false, fs::ilLevel1, false, true, "MIXED_CASE.TXT"},
        {"Mixed.Case.Name.mp4", false, fs::ilLevel3, true, true, "Mixed_Case_Name.mp4"},
        // 37 characters with the dot: 33 before it at most.
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCD.txt", false, fs::ilLevel1, true, true,
         "abcdefghijklmnopqrstuvwxyz0123456.txt"},
        {"abcdefghijklmnopqrstuvwxyz0123456789ABCD.txt", false, fs::ilLevel2, false, true,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456.TXT"},
        {"x.abcdefghij", false, fs::ilLevel1, false, true, "X.ABCDEFGHIJ"},
        {x40.c_str(), false, fs::ilLevel3, false, true, std::string(36, 'X')},
        {"a folder with a very long name of forty", true, fs::ilLevel1, true, true,
         "a_folder_with_a_very_long_name_of_for"},
        {"a folder with a very long name of forty", true, fs::ilLevel2, false, false, "A_FOLDER_WITH_A_VERY_LONG_NAME_"},
        // The long-name level keeps its own, longer rule.
        {"a rather long file name beyond thirty-seven characters.txt", false, fs::ilLevelRomeo, true, true,
         "a rather long file name beyond thirty-seven characters.txt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(iso::primaryName(r.name, r.dir, r.level, r.lowercase, r.longNames).joined(), r.expected) << r.name;
}

TEST(IsoNames, CollisionsGetNumbersThatNoOtherItemHolds)
{
    // The third item already is "REPORT_2.TXT", so the renamed second one
    // must skip that number.
    std::vector<iso::NameParts<std::string>> names = {
        iso::primaryName("report.final.txt", false, fs::ilLevel1),
        iso::primaryName("report_final.txt", false, fs::ilLevel1),
        iso::primaryName("report_2.txt", false, fs::ilLevel1),
        iso::primaryName("report final.txt", false, fs::ilLevel1),
    };
    // Pointers are taken only once the vector is complete, because growing it could move the
    // elements and leave them dangling.
    std::vector<iso::NameParts<std::string>*> ptrs;
    for (auto& n : names)
        ptrs.push_back(&n);
    // The key decides which names count as equal. These are all upper case already, so the text
    // can serve as its own key.
    iso::makeUnique(ptrs, [](const std::string& s) { return s; });
    EXPECT_EQ(names[0].joined(), "REPORT_F.TXT");
    EXPECT_EQ(names[1].joined(), "REPORT_3.TXT");
    EXPECT_EQ(names[2].joined(), "REPORT_2.TXT");
    EXPECT_EQ(names[3].joined(), "REPORT_4.TXT");
}

// The limit is 64 UTF-16 units with the extension included. Without UDF a longer name is refused
// with errInvalidName; with UDF it is cut.
TEST(IsoNames, JolietLengthLimit)
{
    std::string n64(60, 'j');
    n64 += ".txt";
    EXPECT_EQ(iso::jolietName(n64, false, false).joined().size(), 64u);
    EXPECT_THROW(iso::jolietName(n64 + "x", false, false), fs::FsError);
    try {
        iso::jolietName(std::string(65, 'd'), true, false);
        FAIL();
    } catch (const fs::FsError& e) {
        EXPECT_EQ(e.code(), fs::errInvalidName);
    }
    // With UDF beside it the Joliet name is shortened, keeping the extension
    // and never splitting a surrogate pair.
    auto shortened = iso::jolietName(std::string(70, 'k') + ".text", false, true);
    // Of the 64 units ".text" takes five, which leaves 59 for the base.
    EXPECT_EQ(shortened.joined(), iso::utf16(std::string(59, 'k') + ".text"));
    std::string emoji = "a";
    for (int i = 0; i < 40; ++i)
        emoji += "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units each
    auto cut = iso::jolietName(emoji, true, true).joined();
    // The name has 1 + 40 * 2 = 81 units. A cut at 64 would fall inside the 32nd emoji, so the
    // result ends after the 31st: 1 + 31 * 2 = 63.
    EXPECT_EQ(cut.size(), 63u);
    EXPECT_TRUE(cut.back() >= 0xDC00 && cut.back() < 0xE000);
    EXPECT_EQ(iso::jolietName("a:b?c*.txt", false, false).joined(), u"a_b_c_.txt");
}

} // namespace

namespace {

// The plain numbering: every clash tries the numbers from 2 upward.
template <class Str, class KeyFn>
void plainMakeUnique(std::vector<iso::NameParts<Str>*>& names, KeyFn key)
{
    // The wanted set holds the key of every name before any numbering, so a number is skipped even
    // when its natural owner comes later in the list. The taken set holds the names given out so
    // far.
    std::set<std::string> wanted, taken;
    for (auto* n : names)
        wanted.insert(key(n->joined()));
    for (auto* n : names) {
        // The first item with a given name keeps it; only later ones are numbered.
        if (taken.insert(key(n->joined())).second)
            continue;
        // Each attempt overwrites n->base, so the cut has to start from a copy. Otherwise the
        // digits of a failed attempt would stay in the name.
        const Str base = n->base;
        for (unsigned number = 2;; ++number) {
            std::string digits = std::to_string(number);
            // The digits replace the end of the base only when room is short: with a maxBase of 8,
            // REPORT_F becomes REPORT_2, and number 10 would leave six characters. The comparison
            // keeps the unsigned subtraction from wrapping when the digits alone fill the room.
            size_t keep = std::min(base.size(), n->maxBase > digits.size() ? n->maxBase - digits.size() : 0);
            n->base = base.substr(0, keep);
            for (char d : digits)
                n->base.push_back(static_cast<typename Str::value_type>(d));
            std::string candidate = key(n->joined());
            if (!wanted.contains(candidate) && taken.insert(candidate).second)
                break;
        }
    }
}

// Str appears in no parameter, so callers must name it: std::string for primary names,
// std::u16string for Joliet. The sources are converted twice because both numberings change their
// items in place.
template <class Str, class MakeFn, class KeyFn>
void expectSameAsPlainNumbering(const std::vector<std::string>& sources, MakeFn make, KeyFn key)
{
    std::vector<iso::NameParts<Str>> fast, plain;
    for (const std::string& s : sources) {
        fast.push_back(make(s));
        plain.push_back(make(s));
    }
    std::vector<iso::NameParts<Str>*> fastPtrs, plainPtrs;
    for (size_t i = 0; i < sources.size(); ++i) {
        fastPtrs.push_back(&fast[i]);
        plainPtrs.push_back(&plain[i]);
    }
    iso::makeUnique(fastPtrs, key);
    plainMakeUnique(plainPtrs, key);
    std::set<std::string> distinct;
    for (size_t i = 0; i < sources.size(); ++i) {
        ASSERT_EQ(fast[i].joined(), plain[i].joined()) << sources[i] << " (item " << i << ")";
        // Distinctness is counted by key, so two names that differ only in letter case would count
        // as one wherever the key folds case.
        distinct.insert(key(fast[i].joined()));
    }
    EXPECT_EQ(distinct.size(), sources.size());
}

} // namespace

TEST(IsoNames, ManyClashesGetTheNamesOfThePlainNumbering)
{
    // Runs of equal names, names that look like numbered ones, letter-case
    // twins, and names whose numbers outgrow the room they have (9 -> 10).
    std::vector<std::string> mixed;
    for (int i = 0; i < 1500; ++i) {
        mixed.push_back("holiday_photo_from_the_beach_2024_" + std::to_string(10000 + i) + ".jpg");
        // At level 2 the photo names all shorten to a 27-character base ending in BEAC. These
        // extra names end in BEA2, BEA3 and so on, exactly what the numbering would try first, so
        // it has to skip them.
        if (i % 7 == 0)
            mixed.push_back("HOLIDAY_PHOTO_FROM_THE_BEA" + std::to_string(i / 7 + 2) + ".JPG");
        if (i % 5 == 0)
            mixed.push_back("Report " + std::to_string(i % 3) + ".txt");
        if (i % 11 == 0)
            mixed.push_back("report " + std::to_string(i % 3) + ".TXT");
        // One stem with several extensions, and without one.
        if (i % 13 == 0)
            mixed.push_back(i % 3 == 0 ? "a.b" : i % 3 == 1 ? "a.c" : "a");
    }
    for (fs::TISOLevel level : {fs::ilLevel1, fs::ilLevel2, fs::ilLevelRomeo}) {
        SCOPED_TRACE(int(level));
        // Levels 1 and 2 give upper-case names here and can be compared as they are. The long-name
        // level keeps letter case, so its key must fold it for "Report 0.txt" and "report 0.TXT"
        // to clash.
        expectSameAsPlainNumbering<std::string>(
            mixed, [&](const std::string& s) { return iso::primaryName(s, false, level); },
            [&](const std::string& s) { return level == fs::ilLevelRomeo ? fs::foldName(s) : s; });
    }
    std::vector<std::string> longNames;
    // Cutting to 64 units removes the counter from every name. That leaves two groups of 400 equal
    // names, one with ".text" and one without, so the numbers grow to three digits.
    for (int i = 0; i < 800; ++i)
        longNames.push_back(std::string(70, 'j') + std::to_string(i) + (i % 2 ? ".text" : ""));
    expectSameAsPlainNumbering<std::u16string>(
        longNames, [](const std::string& s) { return iso::jolietName(s, false, true); },
        [](const std::u16string& s) { return fs::foldName(iso::utf8(s)); });
}
