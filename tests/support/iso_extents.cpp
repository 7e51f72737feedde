/*
 * Runs xorriso's LBA report on an image and parses its text line by line into a map from file path
 * to extents. Lines that do not match the row pattern are skipped.
 */
#include "tests/support/iso_extents.h"

#include "tests/support/tool_runner.h"

#include <regex>
#include <sstream>

namespace pyrovane::test {

std::map<std::string, std::vector<IsoExtent>> reportLba(const std::filesystem::path& image, const std::string& path,
                                                        std::string* output)
{
    std::map<std::string, std::vector<IsoExtent>> out;
    const ToolResult r = runTool({"xorriso", "-indev", image.string(), "-find", path, "-exec", "report_lba", "--"});
    // Filled before the exit code is checked, so a caller can show the text of a failed run.
    if (output != nullptr)
        *output = r.output;
    if (r.exitCode != 0)
        return out;
    // "File data lba:  0 ,      282 ,        6 ,    12288 , '/VIDEO_TS/VIDEO_TS.IFO'"
    static const std::regex row(R"(File data lba:\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*,\s*'(.*)'\s*$)");
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, row))
            continue;
        auto& extents = out[m[5].str()];
        const size_t index = std::stoul(m[1].str());
        // The row's own index picks the slot, so rows may come in any order: index 2 arriving
        // first gives three slots, with 0 and 1 zeroed until their rows come.
        if (extents.size() <= index)
            extents.resize(index + 1);
        extents[index] = IsoExtent{static_cast<uint32_t>(std::stoul(m[2].str())),
                                   static_cast<uint32_t>(std::stoul(m[3].str())), std::stoull(m[4].str())};
    }
    return out;
}

} // namespace pyrovane::test
