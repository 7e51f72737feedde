// Times `rastrel DATA TREE/* IMAGE -X` (the whole program: start-up, adding
// walk, prepare, writing the ISO+UDF image, closing) against
// `genisoimage -J -R -udf` on the same tree and prints two ratios. Rastrel
// makes its image durable before renaming it into place, so the ratio that
// counts is the one against genisoimage followed by a sync of its image;
// the one against genisoimage alone compares with an image that may still
// be only in the page cache.
//
//   rastrel_bench FOLDER [--files N] [--mb MEGABYTES] [--runs R] [--cache MB]
//
// The tree goes to FOLDER/tree and is kept between runs of the same size;
// the images are removed after each measurement. The best of R runs counts.

#include "../bench_timing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using pyrovane::bench::timed;

// The engine benchmark's kind of tree: folders of 100 files in groups of
// 1000, sizes from a quarter to 1.75 times the mean, every 97th file empty,
// contents that do not compress.
void generateTree(const fs::path& root, size_t files, std::uint64_t totalBytes)
{
    const fs::path marker = root / ".generated";
    const std::string tag = std::to_string(files) + " " + std::to_string(totalBytes);
    std::string line;
    if (std::ifstream in(marker); std::getline(in, line) && line == tag)
        return;
    fs::remove_all(root);
    const std::uint64_t mean = std::max<std::uint64_t>(1, totalBytes / files);
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    std::vector<std::uint64_t> words;
    for (size_t i = 0; i < files; ++i) {
        const fs::path folder = root / ("group " + std::to_string(i / 1000)) / ("folder_" + std::to_string(i / 100));
        fs::create_directories(folder);
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const std::uint64_t size = i % 97 == 0 ? 0 : mean / 4 + x % (mean * 3 / 2 + 1);
        words.resize((size + 7) / 8);
        for (std::uint64_t& w : words)
            w = (x ^= x << 13, x ^= x >> 7, x ^= x << 17);
        std::ofstream(folder / ("file number " + std::to_string(i) + ".dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
    }
    std::ofstream(marker) << tag << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: rastrel_bench FOLDER [--files N] [--mb MEGABYTES] [--runs R] [--cache MB]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    size_t files = 20000;
    std::uint64_t mb = 2048;
    int runs = 3;
    int cacheMb = 128; // the settings' default engine cache
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::stoul(argv[i + 1]);
        else if (std::strcmp(argv[i], "--mb") == 0)
            mb = std::stoull(argv[i + 1]);
        else if (std::strcmp(argv[i], "--cache") == 0)
            cacheMb = std::stoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::stoi(argv[i + 1]));
    }
    const fs::path tree = folder / "tree";
    std::printf("Engine cache %d MB. ", cacheMb);
    std::printf("Tree: %zu files, %llu MB in %s\n", files, static_cast<unsigned long long>(mb), tree.c_str());
    generateTree(tree, files, mb * 1048576);

    // Rastrel's settings: Rock Ridge names on the ISO side, UDF 2.01, the
    // engine cache it hands over at start-up.
    const fs::path appData = folder / "appdata";
    fs::create_directories(appData / "Pyrovane" / "Pyrovane");
    std::ofstream(appData / "Pyrovane" / "Pyrovane" / "pyrovane.ini")
        << "[Pyrovane]\nAutoISO=0\nISOFileSystem=2\nFileLength=2\nSaveLog=0\nSleep=0\nCache=" << cacheMb << "\n";
    const std::vector<std::string> env = {"APPDATA=" + appData.string(), "QT_QPA_PLATFORM=offscreen",
                                          "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    const std::string image = (folder / "bench.iso").string();

    // Rastrel's image device syncs the image before it renames it into
    // place; genisoimage leaves it in the page cache. Each run starts with
    // no dirty pages of the previous one, and genisoimage is shown both as
    // it is and followed by a sync of its image (the same durability).
    double ours = 1e300, theirs = 1e300, theirsSynced = 1e300;
    for (int r = 0; r < runs; ++r) {
        timed({"sync"});
        const double o = timed({PYROVANE_RASTREL, "DATA", tree.string() + "/*", image, "-X"}, env);
        const std::uintmax_t ourSize = fs::exists(image) ? fs::file_size(image) : 0;
        fs::remove(image);
        timed({"sync"});
        const double g = timed({"genisoimage", "-J", "-R", "-udf", "-quiet", "-o", image, tree.string()});
        const double gs = timed({"sync", image});
        const std::uintmax_t theirSize = fs::exists(image) ? fs::file_size(image) : 0;
        fs::remove(image);
        if (o < 0 || g < 0 || gs < 0) {
            std::fprintf(stderr, "a run failed (rastrel %.2f, genisoimage %.2f)\n", o, g);
            return 1;
        }
        std::printf("  run %d: rastrel %7.2f s (%llu MB)   genisoimage %7.2f s, with sync %7.2f s (%llu MB)\n",
                    r + 1, o, static_cast<unsigned long long>(ourSize >> 20), g, g + gs,
                    static_cast<unsigned long long>(theirSize >> 20));
        ours = std::min(ours, o);
        theirs = std::min(theirs, g);
        theirsSynced = std::min(theirsSynced, g + gs);
    }
    std::printf("best: rastrel %.2f s, genisoimage %.2f s (%.2f s with sync)\n", ours, theirs, theirsSynced);
    std::printf("ratio against genisoimage with sync:    %.2f (same durability; this is the one that counts, "
                "target <= 1.0)\n",
                ours / theirsSynced);
    std::printf("ratio against genisoimage without sync: %.2f (its image may still be in the page cache)\n",
                ours / theirs);
    return 0;
}
