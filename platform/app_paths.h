#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pyrovane::platform {

// Looks up an environment variable; empty values count as unset.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// The process environment, with empty values treated as unset.
EnvLookup processEnvironment();

// Base folder of the per-user files: $APPDATA when set (tests set it), else
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path appDataBase(const EnvLookup& env = processEnvironment());

// Folder of pyrovane.ini, log.txt, templist.tmp and the spanning lists.
std::filesystem::path settingsFolder(const EnvLookup& env = processEnvironment());

// Shared temporary folder of all programs. Every process works in a
// subfolder of its own (see ProcessTempFolder) and deletes only that.
std::filesystem::path tempBaseFolder(const EnvLookup& env = processEnvironment());

// Folder of the running executable; every program and its resources live
// there. Empty when it cannot be told (never the current folder).
std::filesystem::path programFolder();

// This process's own subfolder of the shared temporary folder. Created on
// first use; removed with everything in it when the object is destroyed, so
// another program's work files are never touched.
class ProcessTempFolder {
public:
    explicit ProcessTempFolder(std::filesystem::path base = tempBaseFolder());
    ~ProcessTempFolder();
    ProcessTempFolder(const ProcessTempFolder&) = delete;
    ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

    // The folder, created when it does not exist yet.
    const std::filesystem::path& path();
    // Deletes the folder and its contents now; a later path() creates it anew.
    void remove();

private:
    std::filesystem::path base_;
    std::filesystem::path path_;
    bool created_ = false;
};

} // namespace pyrovane::platform
