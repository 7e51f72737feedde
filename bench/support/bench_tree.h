#pragma once

// The benchmarks' source tree: `megabytes` spread over `files` files in 16
// folders, each file's bytes a pattern starting with its own number. Kept
// between runs of the same size (a stamp file names it).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pyrovane::bench {

namespace fsys = std::filesystem;

inline void makeTree(const fsys::path& root, uint64_t megabytes, int files)
{
    fsys::path stamp = root / ".complete";
    std::string want = std::to_string(megabytes) + " " + std::to_string(files);
    {
        std::ifstream in(stamp);
        std::string have;
        std::getline(in, have);
        if (have == want)
            return;
    }
    fsys::remove_all(root);
    uint64_t each = megabytes * 1024 * 1024 / static_cast<uint64_t>(files);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 131) % 251);
    for (int f = 0; f < files; ++f) {
        fsys::path dir = root / ("d" + std::to_string(f % 16));
        fsys::create_directories(dir);
        std::ofstream out(dir / ("f" + std::to_string(f) + ".bin"), std::ios::binary);
        for (uint64_t left = each; left > 0;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
            block[0] = static_cast<char>(f);
            out.write(block.data(), static_cast<std::streamsize>(n));
            left -= n;
        }
    }
    std::ofstream(stamp) << want << "\n";
}

// The size options of the tree benchmarks after their folder argument:
// --mb MEGABYTES, --files N, --runs R. False when a size is not positive.
struct TreeOptions {
    uint64_t megabytes = 256;
    int files = 64;
    int runs = 3;
};

inline bool parseTreeOptions(int argc, char** argv, TreeOptions& o)
{
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--mb")
            o.megabytes = std::strtoull(argv[i + 1], nullptr, 10);
        else if (k == "--files")
            o.files = std::atoi(argv[i + 1]);
        else if (k == "--runs")
            o.runs = std::atoi(argv[i + 1]);
    }
    return o.megabytes > 0 && o.files >= 1 && o.runs >= 1;
}

} // namespace pyrovane::bench
