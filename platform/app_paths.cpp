/*
 * Resolves per-user, temporary and program folders and manages one process's working folder. Each
 * environment lookup goes through the function passed in, so a caller can replace the process's
 * variables. The folder functions only compute paths; ProcessTempFolder changes the disk, and its
 * created_ flag decides whether remove has anything to delete.
 */
#include "platform/app_paths.h"

#include <cstdlib>
#include <random>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pyrovane::platform {

EnvLookup processEnvironment()
{
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (value == nullptr || *value == '\0')
            return std::nullopt;
        return std::string(value);
    };
}

static fs::path homeFolder(const EnvLookup& env)
{
    if (auto home = env("HOME"))
        return *home;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path appDataBase(const EnvLookup& env)
{
    if (auto appData = env("APPDATA"))
        return *appData;
    if (auto config = env("XDG_CONFIG_HOME"))
        return *config;
    return homeFolder(env) / ".config";
}

fs::path settingsFolder(const EnvLookup& env)
{
    return appDataBase(env) / "Pyrovane" / "Pyrovane";
}

fs::path tempBaseFolder(const EnvLookup& env)
{
    if (auto appData = env("APPDATA"))
        return fs::path(*appData) / "Pyrovane" / "Temp";
    if (auto cache = env("XDG_CACHE_HOME"))
        return fs::path(*cache) / "Pyrovane" / "Temp";
    return homeFolder(env) / ".cache" / "Pyrovane" / "Temp";
}

fs::path programFolder()
{
    // No fallback to the current folder: a program started from a folder of
    // strangers' files must never take its programs or resources from there.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.is_absolute())
        return {};
    return exe.parent_path();
}

ProcessTempFolder::ProcessTempFolder(fs::path base) : base_(std::move(base))
{
    std::random_device rd;
    // base_ is read because base has been moved from. A process id can be reused, so a number from
    // 0 to 99999 follows it, as in p4711-52.
    path_ = base_ / ("p" + std::to_string(getpid()) + "-" + std::to_string(rd() % 100000));
}

ProcessTempFolder::~ProcessTempFolder()
{
    remove();
}

const fs::path& ProcessTempFolder::path()
{
    if (!created_) {
        std::error_code ec;
        fs::create_directories(path_, ec);
        // create_directories returns false for a folder already there, so the error code decides.
        // After a failure the next call tries again.
        created_ = !ec;
    }
    return path_;
}

void ProcessTempFolder::remove()
{
    if (!created_)
        return;
    std::error_code ec;
    // The error_code overload keeps a failed delete from throwing out of the destructor.
    fs::remove_all(path_, ec);
    created_ = false;
}

} // namespace pyrovane::platform
