/*
 * Exercises the lookup of translated texts: finding a .lng file in a directory, decoding it, and
 * reading a key of a section or falling back to a default. The tests write small files into a
 * temporary directory, pass the LanguageFile that comes back to translateFrom, or install it with
 * setCurrentLanguage and ask Translate. The installed language is shared state that outlives a
 * test, so the test that sets it must also reset it.
 */
#include "shell/translation.h"

#include "tests/shell_a/qt_paths.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace pyrovane::shell;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

TEST(Translation, LookupRules)
{
    TempDir dir;
    // The blanks around the equals sign and after Padded feed the last row of the table, which
    // expects both key and value trimmed.
    writeFile(dir / "english.lng",
              "[Language]\nCodepage=65001\n[v3.0]\nNoSDK=Engine missing\nEmpty=\n"
              "[Captions]\nTitle = Padded \n");
    const LanguageFile file = findLanguageFile(q(dir.path()));
    ASSERT_EQ(file.path, q(dir / "english.lng"));
    EXPECT_EQ(file.codePage, 65001);

    struct Row {
        const char* section;
        const char* key;
        const char* expected;
    } rows[] = {
        {"v3.0", "NoSDK", "Engine missing"},
        {"V3.0", "nosdk", "Engine missing"}, // names ignore letter case
        {"v3.0", "Empty", ""},               // present but empty: not the default
        {"v3.0", "Missing", "default"},
        {"v9.9", "NoSDK", "default"},
        {"Captions", "Title", "Padded"},
    };
    for (const Row& row : rows) {
        // All rows share one EXPECT line, so the trace tells which section and key failed.
        SCOPED_TRACE(std::string(row.section) + "/" + row.key);
        EXPECT_EQ(translateFrom(file, row.section, row.key, "default"), QString::fromUtf8(row.expected));
    }
}

TEST(Translation, NoFileOrUnreadableFileGivesDefaults)
{
    TempDir dir;
    EXPECT_TRUE(findLanguageFile(q(dir.path())).path.isEmpty());
    EXPECT_EQ(translateFrom({}, "v3.0", "NoSDK", "fallback"), "fallback");

    // A code page the system does not know, and a file deleted after start-up.
    writeFile(dir / "x.lng", "[v3.0]\nNoSDK=text\n");
    // The key does exist in the file, so the fallback can only come from the failed decoding.
    EXPECT_EQ(translateFrom({q(dir / "x.lng"), 99999}, "v3.0", "NoSDK", "fallback"), "fallback");
    std::filesystem::remove(dir / "x.lng");
    EXPECT_EQ(translateFrom({q(dir / "x.lng"), 0}, "v3.0", "NoSDK", "fallback"), "fallback");
}

TEST(Translation, CodePagesAndByteOrderMarks)
{
    TempDir dir;
    // "Привет" in Windows-1251, no byte-order mark.
    writeFile(dir / "ru.lng", "[Language]\nCodepage=1251\n[v3.0]\nHello=\xCF\xF0\xE8\xE2\xE5\xF2\n");
    const LanguageFile ru = findLanguageFile(q(dir.path()));
    EXPECT_EQ(ru.codePage, 1251);
    EXPECT_EQ(translateFrom(ru, "v3.0", "Hello", "Hello"), QString::fromUtf8("Привет"));

    // Code page 0 with a UTF-8 byte-order mark: decoded as UTF-8.
    TempDir dir2;
    // The bracket ends the last hex escape; a hex digit right after \xBF would be read as part of
    // it.
    writeFile(dir2 / "de.lng", "\xEF\xBB\xBF[Language]\nCodepage=0\n[v3.0]\nHello=Grüße\n");
    const LanguageFile de = findLanguageFile(q(dir2.path()));
    EXPECT_EQ(de.codePage, 0);
    EXPECT_EQ(translateFrom(de, "v3.0", "Hello", "Hello"), QString::fromUtf8("Grüße"));

    // UTF-16 little endian with its mark.
    QString text = QStringLiteral("[v3.0]\nHello=Καλημέρα\n");
    QByteArray bytes("\xFF\xFE", 2);
    // size() counts 16-bit units, hence twice as many bytes. utf16() yields host byte order, which
    // agrees with the FF FE mark on a little-endian machine.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const auto decoded = decodeLanguageText(bytes, 0);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->contains(QString::fromUtf8("Καλημέρα")));
}

TEST(Translation, FirstFileByNameAndEditsShowAtOnce)
{
    TempDir dir;
    writeFile(dir / "b.lng", "[s]\nk=from b\n");
    // Written after b.lng, so that order of creation cannot produce the expected result.
    writeFile(dir / "a.lng", "[s]\nk=from a\n");
    const LanguageFile file = findLanguageFile(q(dir.path()));
    EXPECT_EQ(file.path, q(dir / "a.lng"));
    setCurrentLanguage(file);
    EXPECT_EQ(Translate("s", "k", "d"), "from a");
    writeFile(dir / "a.lng", "[s]\nk=edited\n");
    EXPECT_EQ(Translate("s", "k", "d"), "edited"); // nothing is cached
    // An empty LanguageFile puts the defaults back, for this check and for whatever test runs next
    // in the process.
    setCurrentLanguage({});
    EXPECT_EQ(Translate("s", "k", "d"), "d");
}

} // namespace
