#pragma once

// Where xorriso finds the data of the files of an image: its LBA report
// (`-find PATH -exec report_lba`), one row per extent.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace pyrovane::test {

struct IsoExtent {
    uint32_t lba = 0;
    uint32_t blocks = 0;
    uint64_t fileSize = 0; // the size of the whole file, as the report gives it
};

// Image path ("/VIDEO_TS/VIDEO_TS.IFO") -> its extents in recorded order.
// Empty when xorriso fails; `output` receives what it printed.
std::map<std::string, std::vector<IsoExtent>> reportLba(const std::filesystem::path& image,
                                                        const std::string& path, std::string* output = nullptr);

} // namespace pyrovane::test
