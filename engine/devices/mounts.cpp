/*
 * Finds a device's mount point by resolving it to its real path and comparing that with the
 * resolved source of each line in the kernel's mount table. The first match wins.
 */
#include "engine/devices/mounts.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pyrovane::engine::devices {

namespace {

// /proc/self/mounts writes blanks, tabs, line breaks and backslashes in
// paths as three-digit octal escapes.
std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs three octal digits after the backslash; npos passes too, when digits run to the
        // end. \040 becomes a blank.
        if (text[i] == '\\' && i + 3 < text.size() && text.find_first_not_of("01234567", i + 1) >= i + 4) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string mountPointOf(const std::string& device)
{
    std::error_code ec;
    std::filesystem::path dev = std::filesystem::canonical(device, ec);
    if (ec)
        return {};
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    while (std::getline(mounts, line)) {
        // Splitting at blanks works because those inside paths are still escaped here.
        std::istringstream in(line);
        std::string source, target;
        in >> source >> target;
        if (source.empty() || source[0] != '/')
            continue;
        std::filesystem::path s = std::filesystem::canonical(unescape(source), ec);
        if (!ec && s == dev)
            return unescape(target);
    }
    return {};
}

} // namespace pyrovane::engine::devices
