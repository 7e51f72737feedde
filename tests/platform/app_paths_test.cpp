/*
 * Checks where the program keeps its settings and temporary files, and how a process's own
 * temporary folder comes and goes. The folder rules are tried with a made-up environment passed in
 * as a lookup function, so the real variables of the machine play no part. The other tests work on
 * the running test program and on real folders below a TempDir.
 */
#include "platform/app_paths.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using pyrovane::platform::EnvLookup;

namespace {

// The map is captured by value, so the returned lookup stays valid after the argument is gone.
EnvLookup fakeEnv(std::map<std::string, std::string> vars)
{
    return [vars](const std::string& name) -> std::optional<std::string> {
        auto it = vars.find(name);
        // An empty value is reported as missing here, in the lookup, so the folder functions see
        // an empty APPDATA just as an unset one.
        if (it == vars.end() || it->second.empty())
            return std::nullopt;
        return it->second;
    };
}

struct FolderCase {
    const char* what;
    std::map<std::string, std::string> env;
    const char* settings;
    const char* temp;
};

} // namespace

TEST(AppPaths, SettingsAndTemporaryFoldersFollowTheEnvironment)
{
    // APPDATA decides both folders when set. Otherwise each is settled separately, XDG variable
    // first and HOME after it, which is why the last row mixes the two.
    const FolderCase cases[] = {
        {"APPDATA wins over XDG", {{"APPDATA", "/a"}, {"XDG_CONFIG_HOME", "/x"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}},
         "/a/Pyrovane/Pyrovane", "/a/Pyrovane/Temp"},
        {"XDG folders without APPDATA", {{"XDG_CONFIG_HOME", "/x"}, {"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}},
         "/x/Pyrovane/Pyrovane", "/c/Pyrovane/Temp"},
        {"home folder without XDG", {{"HOME", "/h"}},
         "/h/.config/Pyrovane/Pyrovane", "/h/.cache/Pyrovane/Temp"},
        {"empty APPDATA counts as unset", {{"APPDATA", ""}, {"HOME", "/h"}},
         "/h/.config/Pyrovane/Pyrovane", "/h/.cache/Pyrovane/Temp"},
        {"config from XDG, cache from home", {{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}},
         "/x/Pyrovane/Pyrovane", "/h/.cache/Pyrovane/Temp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto env = fakeEnv(c.env);
        EXPECT_EQ(pyrovane::platform::settingsFolder(env), fs::path(c.settings));
        EXPECT_EQ(pyrovane::platform::tempBaseFolder(env), fs::path(c.temp));
    }
}

TEST(AppPaths, ProgramFolderIsTheFolderOfTheRunningExecutable)
{
    fs::path folder = pyrovane::platform::programFolder();
    // Holds while the test executable is called platform_tests.
    EXPECT_TRUE(fs::exists(folder / "platform_tests")) << folder;
}

TEST(AppPaths, EachProcessTempFolderIsRemovedAloneLeavingItsNeighbours)
{
    pyrovane::test::TempDir base;
    // A neighbour in the same base folder, which must outlive both removals.
    pyrovane::test::writeFile(base / "other-program" / "work.bin", "keep me");

    fs::path first, second;
    {
        pyrovane::platform::ProcessTempFolder a(base.path());
        pyrovane::platform::ProcessTempFolder b(base.path());
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        EXPECT_EQ(first.parent_path(), base.path());
        pyrovane::test::writeFile(first / "sub" / "x.tmp", "x");
        a.remove();
        EXPECT_FALSE(fs::exists(first));
        EXPECT_TRUE(fs::exists(second));
        // Used again after removal, the folder comes back.
        EXPECT_TRUE(fs::is_directory(a.path()));
    }
    // a was removed once and brought back by path(), so its destructor has to remove it a second
    // time.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(pyrovane::test::readFile(base / "other-program" / "work.bin"), "keep me");
}
