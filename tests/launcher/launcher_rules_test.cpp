/*
 * Checks the launcher's rules without opening a window: which version text counts as newer, how
 * settings are read from and written to an ini document, how themes and their colours are parsed,
 * how file-manager entries are registered and removed, and where the single-instance socket lives.
 * Tests of pure functions run over tables of rows, while those that touch the disk build a tree in
 * a TempDir and compare what is left there. Small helpers create stub tools, list files and read
 * modes. The socket test changes an environment variable of the whole process and puts it back at
 * its end.
 */
#include "launcher/frm_settings.h"
#include "launcher/launcher_settings.h"
#include "launcher/update_version.h"
#include "platform/file_manager_actions.h"
#include "platform/launcher_socket.h"
#include "shell/ini_file.h"
#include "shell/theme.h"

#include "tests/launcher/qt_print.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <set>

namespace fs = std::filesystem;
using namespace pyrovane;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

TEST(UpdateVersion, OnlyStrictVersionsThatAreNewer)
{
    // The body is the raw text as a server would send it; each row is judged against the same
    // current version, 19.4. Parts compare as numbers, so 19.10 beats 19.4 and 19.04 equals it. A
    // sign, a space, a line break or a third part makes the text invalid.
    struct Row {
        const char* body;
        bool newer;
    } rows[] = {
        {"19.4", false}, {"19.5", true}, {"19.10", true}, {"20.0", true}, {"18.9", false},
        {"19.04", false}, {"19.5\n", false}, {"", false}, {"20", false}, {"abc", false},
        {"+20.0", false}, {"19.$A", false}, {"99999999999.0", false}, {" 20.0", false},
        {"20.0 ", false}, {"20.", false}, {".5", false}, {"19.5.1", false}, {"-1.5", false},
        {"999999999.0", true}, {"19.000000005", true}, {"\xd9\xa2\xd9\xa0.0", false}, // Arabic-Indic digits
    };
    // The text goes through fromUtf8 because the last row holds multi-byte digits: they are digits
    // to Unicode, yet must not pass as a version.
    for (const Row& row : rows)
        EXPECT_EQ(launcher::isNewerVersion(QString::fromUtf8(row.body), "19.4"), row.newer) << row.body;
    // A current version that cannot be parsed also answers no, even for a body that is valid and
    // higher than the other rows' 19.4.
    EXPECT_FALSE(launcher::isNewerVersion("20.0", "nonsense"));
}

TEST(LauncherSettings, ReadGivesDefaultsForBadValuesAndWriteKeepsOtherKeys)
{
    // The caller passes in the fallback size, so the 672 and 514 expected below come from here.
    const QSize design(672, 514);
    const auto defaults = launcher::readLauncherSettings(shell::IniDocument{}, design);
    EXPECT_TRUE(defaults.AutoUpdate);
    EXPECT_FALSE(defaults.AutoClose);
    EXPECT_FALSE(defaults.Confirm);
    EXPECT_TRUE(defaults.Sleep);
    EXPECT_FALSE(defaults.Optimal);
    EXPECT_TRUE(defaults.SaveLog);
    EXPECT_EQ(defaults.Width, 672);
    EXPECT_EQ(defaults.Height, 514);
    EXPECT_EQ(defaults.UI19, 2);
    EXPECT_EQ(defaults.Category, 0);
    EXPECT_EQ(defaults.Icons, 0);
    EXPECT_TRUE(defaults.Theme.isEmpty());

    // Two policies meet here. Unreadable switches and sizes fall back to their defaults, but
    // numbers and names that can be read are handed on unchecked, so UI19=7, Icons=5 and the odd
    // theme name come back as stored and their users must cope with them.
    const auto bad = launcher::readLauncherSettings(
        shell::IniDocument::parse("[Pyrovane]\nAutoUpdate=x\nAutoClose=x\nSleep=x\nSaveLog=\nWidth=wide\n"
                                  "Height=99999999999\nUI19=7\nIcons=5\nTheme=\"../x\"\n"),
        design);
    EXPECT_TRUE(bad.AutoUpdate);
    EXPECT_FALSE(bad.AutoClose);
    EXPECT_TRUE(bad.Sleep);
    EXPECT_TRUE(bad.SaveLog);
    EXPECT_EQ(bad.Width, 672);
    // 99999999999 does not fit a 32-bit integer and gives the design height, not a truncated
    // number.
    EXPECT_EQ(bad.Height, 514);
    EXPECT_EQ(bad.UI19, 7); // the window decides what an unknown layout does
    EXPECT_EQ(bad.Icons, 5);
    EXPECT_EQ(bad.Theme, "../x");

    // Width also exists in another section and Device is a key the launcher does not write; both
    // must survive the write.
    shell::IniDocument doc = shell::IniDocument::parse("[DataCD]\nWidth=800\n[Pyrovane]\nDevice=2\n");
    launcher::LauncherSettings s;
    s.AutoUpdate = false;
    s.Width = 700;
    s.Height = 600;
    s.Theme = "Carbon";
    s.UI19 = 1;
    s.Category = 3;
    s.Icons = 2;
    launcher::writeLauncherSettings(doc, s);
    // The whole text is compared, which fixes the key order too: existing lines keep their place,
    // and new keys are appended to their section in the order they are written. The 800 in the
    // other section stays although Width=700 is written.
    EXPECT_EQ(doc.toText(), "[DataCD]\nWidth=800\n[Pyrovane]\nDevice=2\nAutoUpdate=0\nAutoClose=0\nConfirm=0\n"
                            "Sleep=1\nOptimal=0\nHeight=600\nWidth=700\nSaveLog=1\nIcons=2\nTheme=Carbon\n"
                            "UI19=1\nCategory=3\n");
    // Category is optional, and an empty one writes no key. A fresh document is needed for this
    // check, as the first one already holds Category=3.
    s.Category.reset();
    shell::IniDocument none;
    launcher::writeLauncherSettings(none, s);
    EXPECT_FALSE(none.value("Pyrovane", "Category"));
}

TEST(LauncherSettings, UpdateAddressOnlyWhenSafe)
{
    // The left text is what the ini file holds, the right one the address that will be asked.
    struct Row {
        const char* stored;
        const char* used;
    } rows[] = {
        {"https://127.0.0.1:4443/update.ver", "https://127.0.0.1:4443/update.ver"},
        {"http://127.0.0.1/update.ver", "https://www.pyrovane.org/update.ver"},
        {"https://user:pw@host.test/u", "https://www.pyrovane.org/update.ver"},
        {"file:///etc/passwd", "https://www.pyrovane.org/update.ver"},
        {"", "https://www.pyrovane.org/update.ver"},
    };
    // An https address is kept, port included. Plain http, a user name with password, a file
    // address and an empty value each give the built-in address instead.
    for (const Row& row : rows)
        EXPECT_EQ(launcher::updateAddress(shell::IniDocument::parse(QStringLiteral("[Pyrovane]\nUpdateAddress=") + row.stored)),
                  row.used)
            << row.stored;
}

TEST(IniFileRemove, DeletesUnderTheWritersLock)
{
    TempDir dir;
    // The subfolder is not created here, so the update below has to make it before it can write.
    shell::IniFile file(dir / "s/pyrovane.ini");
    EXPECT_TRUE(file.remove()) << "a missing file is no error";
    ASSERT_TRUE(file.update([](shell::IniDocument& d) { d.setValue("A", "k", "v"); }));
    ASSERT_TRUE(fs::exists(dir / "s/pyrovane.ini"));
    EXPECT_TRUE(file.remove());
    EXPECT_FALSE(fs::exists(dir / "s/pyrovane.ini"));
    // A writer that comes after the removal starts from an empty file.
    ASSERT_TRUE(file.update([](shell::IniDocument& d) { d.setValue("B", "k", "w"); }));
    // The same IniFile object is used throughout, so a leftover section A would show that it kept
    // the old content in memory after the removal.
    EXPECT_EQ(file.read().toText(), "[B]\nk=w\n");
}

TEST(ThemeHeader, GlassColoursDefaultToTheButtonColour)
{
    const shell::ThemeInfo full = shell::parseThemeHeader(
        "/* name: X\n button: #101010\n hot: #202020\n frame: #303030\n pressed: #404040\n text: #505050 */");
    EXPECT_EQ(full.hot, QColor("#202020"));
    EXPECT_EQ(full.frame, QColor("#303030"));
    EXPECT_EQ(full.pressed, QColor("#404040"));
    EXPECT_EQ(full.text, QColor("#505050"));
    // Only two colours are given: hot and pressed take the button's #101010, while frame keeps its
    // own value.
    const shell::ThemeInfo partial = shell::parseThemeHeader("/* button: #101010\n frame: #303030 */");
    EXPECT_EQ(partial.hot, QColor("#101010"));
    EXPECT_EQ(partial.frame, QColor("#303030"));
    EXPECT_EQ(partial.pressed, QColor("#101010"));
    for (const char* shipped : {"Light", "Carbon"}) {
        QFile f(QStringLiteral(PYROVANE_SOURCE_DIR "/resources/themes/%1.qss").arg(shipped));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << shipped;
        const QString sheet = QString::fromUtf8(f.readAll());
        // The raw header is searched before parsing, because the parser's defaults would hide a
        // key missing from a shipped theme. The search stops at the end of the first comment, so a
        // match in the style rules below it does not count.
        for (const char* key : {"hot:", "frame:", "pressed:", "text:"})
            EXPECT_TRUE(sheet.left(sheet.indexOf("*/")).contains(key)) << shipped << " " << key;
        const shell::ThemeInfo info = shell::parseThemeHeader(sheet);
        EXPECT_TRUE(info.hot.isValid() && info.frame.isValid() && info.pressed.isValid()) << shipped;
    }
}

namespace {

// A program folder with the three tools as executables.
void makeTools(const fs::path& folder, const std::vector<std::string>& tools = {"filbrook", "scorvale", "extrova"})
{
    for (const std::string& tool : tools) {
        writeFile(folder / tool, "#!/bin/sh\n");
        // This sets the whole mode to 0744, which gives the owner the execute bit that
        // registration looks for.
        fs::permissions(folder / tool, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    }
}

// Gives the files below root as relative paths, leaving out folders, so an empty folder left
// behind goes unnoticed. The set makes the result independent of directory order. The root must
// exist, or the iterator throws.
std::set<std::string> listTree(const fs::path& root)
{
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory())
            files.insert(fs::relative(e.path(), root).string());
    return files;
}

unsigned modeOf(const fs::path& file)
{
    struct stat st {};
    ::stat(file.c_str(), &st);
    // The mask drops the file type and keeps the permission bits along with set-user-ID,
    // set-group-ID and sticky.
    return st.st_mode & 07777;
}

std::string python3()
{
    // The Debian interpreter has the GLib bindings even where another
    // python3 comes first in PATH.
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

} // namespace

TEST(FileManagerActions, RegisterWritesSixFilesUnregisterRemovesThem)
{
    TempDir dir;
    // The folder name gathers characters that need care in an Exec line: space, dollar, quotes,
    // backslash and per cent.
    const fs::path programs = dir / "pro gram $x \"q\" back\\slash 100%";
    const fs::path data = dir / "data";
    makeTools(programs);
    // Entries of other programs share both folders and must outlive registering and unregistering.
    writeFile(data / "file-manager/actions/foreign.desktop", "[Desktop Entry]\n");
    writeFile(data / "kio/servicemenus/foreign.desktop", "[Desktop Entry]\n");
    const QString dataHome = QString::fromStdString(data.string());
    const auto& actions = launcher::launcherActions();
    // Foreign entries alone do not count as registered.
    EXPECT_FALSE(platform::fileManagerActionsRegistered(dataHome, actions));

    const auto result = platform::registerFileManagerActions(QString::fromStdString(programs.string()), dataHome, actions);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(platform::fileManagerActionsRegistered(dataHome, actions));
    const std::set<std::string> expected{
        "file-manager/actions/foreign.desktop", "kio/servicemenus/foreign.desktop",
        "file-manager/actions/pyrovane-filbrook.desktop", "kio/servicemenus/pyrovane-filbrook.desktop",
        "file-manager/actions/pyrovane-scorvale.desktop", "kio/servicemenus/pyrovane-scorvale.desktop",
        "file-manager/actions/pyrovane-extrova.desktop", "kio/servicemenus/pyrovane-extrova.desktop"};
    EXPECT_EQ(listTree(data), expected);
    for (const char* tool : {"filbrook", "scorvale", "extrova"}) {
        // Entries in the two folders differ in mode: service menus carry execute bits, actions do
        // not.
        EXPECT_EQ(modeOf(data / "file-manager/actions" / (std::string("pyrovane-") + tool + ".desktop")), 0644u) << tool;
        EXPECT_EQ(modeOf(data / "kio/servicemenus" / (std::string("pyrovane-") + tool + ".desktop")), 0755u) << tool;
    }

    // GLib's own key-file parser and shell splitter read every Exec back as
    // the program's path, its arguments and "%f".
    const std::string script = R"PY(
import sys, gi
gi.require_version('GLib', '2.0')
from gi.repository import GLib
for path in sys.argv[1:]:
    kf = GLib.KeyFile()
    kf.load_from_file(path, GLib.KeyFileFlags.NONE)
    if kf.has_group('X-Action-Profile pyrovane'):
        group = 'X-Action-Profile pyrovane'
        mimes = kf.get_string(group, 'MimeTypes')
        name = kf.get_string('Desktop Entry', 'Name')
    else:
        group = 'Desktop Action pyrovane'
        mimes = kf.get_string('Desktop Entry', 'MimeType')
        name = kf.get_string(group, 'Name')
    ok, argv = GLib.shell_parse_argv(kf.get_string(group, 'Exec'))
    # Field codes: "%%" stands for one per cent sign.
    argv = [a if a == '%f' else a.replace('%%', '%') for a in argv]
    print(kf.get_string('Desktop Entry', 'Type'), name, mimes, sep='|')
    print('\x1f'.join(argv))
)PY";
    // With -c, Python puts the arguments that follow the script into sys.argv from index 1, which
    // is where its loop begins.
    std::vector<std::string> args{python3(), "-c", script};
    // The tool is the outer loop, so the output holds an Action and then a Service for each tool,
    // as the expected text lists them.
    for (const char* tool : {"filbrook", "scorvale", "extrova"})
        for (const char* kind : {"file-manager/actions", "kio/servicemenus"})
            args.push_back((data / kind / (std::string("pyrovane-") + tool + ".desktop")).string());
    const auto read = pyrovane::test::runTool(args);
    ASSERT_EQ(read.exitCode, 0) << read.output;
    const std::string p = programs.string();
    // A unit separator joins the arguments, so the space inside the folder name cannot pass for a
    // gap between two of them.
    const std::string us = "\x1f";
    const std::string expectedOut =
        "Action|Burn with Filbrook|all/all;\n" + p + "/filbrook" + us + "DATA" + us + "%f\n"
        "Service|Burn with Filbrook|all/all;\n" + p + "/filbrook" + us + "DATA" + us + "%f\n"
        "Action|Burn image with Scorvale|application/x-cd-image;application/x-cue;\n" + p + "/scorvale" + us + "%f\n"
        "Service|Burn image with Scorvale|application/x-cd-image;application/x-cue;\n" + p + "/scorvale" + us + "%f\n"
        "Action|Open image with Extrova|application/x-cd-image;\n" + p + "/extrova" + us + "%f\n"
        "Service|Open image with Extrova|application/x-cd-image;\n" + p + "/extrova" + us + "%f\n";
    EXPECT_EQ(read.output, expectedOut);

    const auto removed = platform::unregisterFileManagerActions(dataHome, actions);
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(listTree(data), (std::set<std::string>{"file-manager/actions/foreign.desktop",
                                                      "kio/servicemenus/foreign.desktop"}));
    EXPECT_FALSE(platform::fileManagerActionsRegistered(dataHome, actions));
}

TEST(FileManagerActions, SkipsMissingToolsAndRefusesUnsafePaths)
{
    TempDir dir;
    const fs::path programs = dir / "programs";
    // Three cases in one folder: scorvale is executable, extrova exists without an execute bit,
    // and filbrook is absent. Only the first gets entries, and the call still succeeds.
    makeTools(programs, {"scorvale"});
    writeFile(programs / "extrova", "not executable");
    fs::permissions(programs / "extrova", fs::perms::owner_read | fs::perms::owner_write);
    const QString dataHome = QString::fromStdString((dir / "data").string());
    const auto& actions = launcher::launcherActions();
    ASSERT_TRUE(platform::registerFileManagerActions(QString::fromStdString(programs.string()), dataHome, actions).ok);
    EXPECT_EQ(listTree(dir / "data"), (std::set<std::string>{"file-manager/actions/pyrovane-scorvale.desktop",
                                                              "kio/servicemenus/pyrovane-scorvale.desktop"}));

    // A line break or another control character in the path yields no line at all instead of an
    // escaped one.
    EXPECT_FALSE(platform::desktopExecLine("/opt/a\nb/filbrook", {}));
    EXPECT_FALSE(platform::desktopExecLine(QStringLiteral("/opt/a\x7f/filbrook"), {}));
    // Two layers of escaping add up. Inside the quotes the dollar becomes \$, and the key-file
    // format then doubles the backslash to \\$; a single backslash so ends as four. The per cent
    // sign is doubled because a single one starts a field code.
    EXPECT_EQ(platform::desktopExecLine("/opt/p $\"`\\%/filbrook", {"DATA"}),
              QString("\"/opt/p \\\\$\\\\\"\\\\`\\\\\\\\%%/filbrook\" DATA %f"));

    TempDir bad;
    const fs::path tab = bad / "tab\there";
    makeTools(tab);
    const QString badData = QString::fromStdString((bad / "data").string());
    const auto refused = platform::registerFileManagerActions(QString::fromStdString(tab.string()), badData, actions);
    EXPECT_FALSE(refused.ok);
    // The refusal leaves no entry for a tool that is present and executable.
    EXPECT_FALSE(fs::exists(bad / "data/file-manager/actions/pyrovane-filbrook.desktop"));
}

TEST(FileManagerActions, FailedWriteRemovesWhatWasWritten)
{
    TempDir dir;
    const fs::path programs = dir / "programs";
    makeTools(programs);
    const fs::path data = dir / "data";
    // The service-menu folder cannot be made: a file stands where it belongs
    // (this works for root too, which a read-only mode would not stop).
    writeFile(data / "kio/servicemenus", "in the way");
    const auto result = platform::registerFileManagerActions(QString::fromStdString(programs.string()),
                                                             QString::fromStdString(data.string()),
                                                             launcher::launcherActions());
    EXPECT_FALSE(result.ok);
    // The message names the folder that failed, so the user can find the obstacle.
    EXPECT_TRUE(result.error.contains("servicemenus")) << result.error.toStdString();
    // The obstacle is the sole file left, so nothing stays behind in the actions folder either.
    EXPECT_EQ(listTree(data), (std::set<std::string>{"kio/servicemenus"}));
}

TEST(LauncherSocket, WithoutARuntimeFolderTheSocketStaysInTheUsersOwnFolder)
{
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::optional<std::string> saved =
        std::getenv("XDG_RUNTIME_DIR") ? std::optional<std::string>(std::getenv("XDG_RUNTIME_DIR")) : std::nullopt;
    TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(platform::launcherSocketName().toStdString(), (dir / "Pyrovane").string());
    ::unsetenv("XDG_RUNTIME_DIR");
    const QString name = platform::launcherSocketName();
    ASSERT_FALSE(name.isEmpty());
    EXPECT_TRUE(name.endsWith("/Pyrovane"));
    const QFileInfo folder(QFileInfo(name).absolutePath());
    EXPECT_NE(folder.absoluteFilePath(), QDir(QDir::tempPath()).absolutePath()) << "never the shared folder itself";
    struct stat st {};
    // The fallback folder must already exist when the name is returned, since a socket cannot be
    // bound in a missing folder.
    ASSERT_EQ(::stat(folder.absoluteFilePath().toLocal8Bit().constData(), &st), 0);
    // Access for the owner alone, and ownership by this user, keep other accounts from placing a
    // socket there first.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
}
