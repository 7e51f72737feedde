/*
 * Feeds free functions of the platform and shell parts with tables of inputs and compares the
 * results: mount-table parsing, address filtering, theme lookup and headers, digit fields and
 * token insertion. No window is opened. The theme tests read real files, some written to a
 * temporary folder and some taken from the source tree through PYROVANE_SOURCE_DIR. The tests
 * share no state, so their order does not matter.
 */
#include "platform/desktop_open.h"
#include "platform/volumes.h"
#include "shell/frm_options.h"
#include "shell/theme.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace pyrovane;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

TEST(Volumes, MountPointsOfADevice)
{
    // The doubled backslash puts the text \040 in the table, the octal form in which mount tables
    // write a space. /dev/sr01 begins with /dev/sr0, so matching by prefix would wrongly add
    // /media/other, and the last line has no second field to read.
    const std::string mounts =
        "/dev/sda1 / ext4 rw 0 0\n"
        "/dev/sr0 /media/user/MY\\040DISC iso9660 ro 0 0\n"
        "/dev/sr01 /media/other iso9660 ro 0 0\n"
        "/dev/sr0 /mnt/second udf ro 0 0\n"
        "garbage\n";
    EXPECT_EQ(platform::mountPointsOf("/dev/sr0", mounts),
              (std::vector<std::string>{"/media/user/MY DISC", "/mnt/second"}));
    EXPECT_TRUE(platform::mountPointsOf("/dev/sr1", mounts).empty());
    EXPECT_EQ(platform::deviceNodeOf("sr0"), "/dev/sr0");
    EXPECT_EQ(platform::deviceNodeOf("/dev/sr0"), "/dev/sr0");
    // A virtual recorder has no device node and nothing mounted.
    EXPECT_TRUE(platform::dismountVolume("no-such-recorder-xyz", false).ok);
}

TEST(DesktopOpen, OnlyHttpsAddresses)
{
    // The refused rows differ from a good address in one respect each: another scheme, a user name
    // and password before the host, an empty host, no scheme, or no text.
    const std::pair<const char*, bool> rows[] = {
        {"https://www.pyrovane.org/", true},
        {"https://example.com/path?q=1", true},
        {"http://example.com/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://user:pw@example.com/", false},
        {"https:///nohost", false},
        {"/usr/bin/xterm", false},
        {"", false},
    };
    for (const auto& [address, safe] : rows)
        EXPECT_EQ(platform::isSafeWebAddress(address), safe) << address;
    // The opening calls get nothing but input they must refuse, so the test starts no browser or
    // viewer.
    EXPECT_FALSE(platform::openWebAddress("file:///etc/passwd"));
    EXPECT_FALSE(platform::openLocalFile("/no/such/file.html"));
}

TEST(Themes, OnlyBareNamesOfTheThemesFolder)
{
    TempDir dir;
    writeFile(dir / "themes/Carbon.qss", "/* name: Carbon\n dark: 1 */");
    // This file exists one level above the themes folder, so "../evil" has to be refused for its
    // form and not because the file is absent.
    writeFile(dir / "evil.qss", "/* */");
    const QString folder = QString::fromStdString(dir.path().string());
    const std::pair<const char*, bool> rows[] = {
        {"Carbon", true}, {"../evil", false}, {"sub/Carbon", false}, {".Carbon", false},
        {"..", false},    {"", false},        {"Missing", false},    {"/tmp/x", false},
    };
    for (const auto& [name, accepted] : rows)
        EXPECT_EQ(shell::themeFilePath(folder, name).has_value(), accepted) << name;
}

TEST(Themes, HeadersOfTheShippedThemes)
{
    for (const auto& [file, dark] : {std::pair{"Carbon.qss", true}, std::pair{"Light.qss", false}}) {
        QFile in(QStringLiteral(PYROVANE_SOURCE_DIR "/resources/themes/") + file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << file;
        const shell::ThemeInfo info = shell::parseThemeHeader(QString::fromUtf8(in.readAll()));
        EXPECT_EQ(info.dark, dark) << file;
        EXPECT_TRUE(info.window.isValid() && info.buttonText.isValid()) << file;
    }
}

TEST(OptionsFields, DigitFieldsAndTokenInsertion)
{
    // The last text has twenty digits, more than a long long can hold, and must give no value
    // instead of a wrapped or clipped one. A sign or a leading space is refused too.
    const std::pair<const char*, std::optional<long long>> digits[] = {
        {"128", 128}, {"0", 0}, {"", std::nullopt}, {"12a", std::nullopt},
        {"-1", std::nullopt}, {" 5", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, value] : digits)
        EXPECT_EQ(shell::parseDigitField(text), value) << text;

    // A selStart of -1 means no selection, and the token goes in at the caret. In the second row
    // "bc" is removed, the six characters of the token start at 1, and the caret lands behind them
    // at 1 + 6 = 7.
    struct Row {
        QString text;
        int selStart, selLength, caret;
        QString token;
        QString result;
        int newCaret;
    } rows[] = {
        {"ab", -1, 0, 1, "%dd%", "a%dd%b", 5},
        {"abcd", 1, 2, 3, "%time%", "a%time%d", 7}, // the selection is replaced
        {"", -1, 0, 0, "%disc%", "%disc%", 6},
        {QString(64, 'x'), -1, 0, 64, "%yyyy%", QString(64, 'x') + "%yyyy%", 70}, // past the typing limit
    };
    for (const Row& row : rows) {
        const shell::TokenInsertion r =
            shell::insertToken(row.text, row.selStart, row.selLength, row.caret, row.token);
        EXPECT_EQ(r.text, row.result);
        EXPECT_EQ(r.caret, row.newCaret);
    }
}

} // namespace
