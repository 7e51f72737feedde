// Times the whole image tool (start-up, adding walk, prepare, writing the
// image, closing) against an independent writer on the same tree and prints
// two ratios. Rastrel makes its image durable before renaming it into place,
// so the ratio that counts is the one against the other writer followed by a
// sync of its image; the one against the writer alone compares with an image
// that may still be only in the page cache.
//
//   rastrel_bench FOLDER [--shape tree|flat|clash] [--files N] [--mb MEGABYTES]
//                 [--runs R] [--cache MB]
//
// Shapes:
//   tree   folders of 100 files in groups of 1000: `rastrel DATA TREE/* IMAGE -X`
//          (ISO 9660 with Rock Ridge, UDF 2.01) against `genisoimage -J -R -udf`;
//   flat   N files of 1 KB on average in one folder, the same two commands;
//   clash  N files "holiday_photo_from_the_beach_2024_NNNNN.jpg" of 1 KB in one
//          folder, whose plain ISO 9660 level 2 names all clash (1 KB on average):
//          `rastrel ISO TREE/* IMAGE -X` against `xorriso -as mkisofs -iso-level 2`.
//
// The tree goes to FOLDER/SHAPE and is kept between runs of the same size;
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
// 1000 (or, `flat`, all in one folder), sizes from a quarter to 1.75 times
// the mean, every 97th file empty, contents that do not compress. `clash`
// names the files so that their shortened ISO names all meet.
void generateTree(const fs::path& root, const std::string& shape, size_t files, std::uint64_t totalBytes)
{
    const fs::path marker = root / ".generated";
    const std::string tag = shape + " " + std::to_string(files) + " " + std::to_string(totalBytes);
    std::string line;
    if (std::ifstream in(marker); std::getline(in, line) && line == tag)
        return;
    fs::remove_all(root);
    fs::create_directories(root);
    const std::uint64_t mean = std::max<std::uint64_t>(1, totalBytes / files);
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    std::vector<std::uint64_t> words;
    char name[64];
    for (size_t i = 0; i < files; ++i) {
        fs::path file;
        if (shape == "clash") {
            std::snprintf(name, sizeof name, "holiday_photo_from_the_beach_2024_%05zu.jpg", i);
            file = root / name;
        } else if (shape == "flat") {
            // Names that stay distinct in 8.3 form, so genisoimage's level
            // 1 names need no numbering either.
            std::snprintf(name, sizeof name, "%08zu.dat", i);
            file = root / name;
        } else {
            const fs::path folder =
                root / ("group " + std::to_string(i / 1000)) / ("folder_" + std::to_string(i / 100));
            fs::create_directories(folder);
            file = folder / ("file number " + std::to_string(i) + ".dat");
        }
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const std::uint64_t size = i % 97 == 0 ? 0 : mean / 4 + x % (mean * 3 / 2 + 1);
        words.resize((size + 7) / 8);
        for (std::uint64_t& w : words)
            w = (x ^= x << 13, x ^= x >> 7, x ^= x << 17);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(size));
    }
    std::ofstream(marker) << tag << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: rastrel_bench FOLDER [--shape tree|flat|clash] [--files N] [--mb MEGABYTES] "
                             "[--runs R] [--cache MB]\n");
        return 2;
    }
    const fs::path folder = fs::absolute(argv[1]);
    std::string shape = "tree";
    size_t files = 20000;
    std::uint64_t mb = 0; // the shape's default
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
        else if (std::strcmp(argv[i], "--shape") == 0)
            shape = argv[i + 1];
    }
    if (shape != "tree" && shape != "flat" && shape != "clash") {
        std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
        return 2;
    }
    const bool clash = shape == "clash";
    if (mb == 0)
        mb = shape == "tree" ? 2048 : std::max<std::uint64_t>(1, files / 1000);
    const fs::path tree = folder / shape;
    std::printf("Engine cache %d MB. ", cacheMb);
    std::printf("Tree (%s): %zu files, %llu MB in %s\n", shape.c_str(), files, static_cast<unsigned long long>(mb),
                tree.c_str());
    generateTree(tree, shape, files, mb * 1048576);

    // Rastrel's settings: for DATA Rock Ridge names on the ISO side and UDF
    // 2.01; for ISO plain ISO 9660 names of level 2 (so every name is cut to
    // 31 characters); the engine cache it hands over at start-up.
    const fs::path appData = folder / "appdata";
    fs::create_directories(appData / "Pyrovane" / "Pyrovane");
    std::ofstream(appData / "Pyrovane" / "Pyrovane" / "pyrovane.ini")
        << "[Pyrovane]\nAutoISO=0\nISOFileSystem=" << (clash ? 0 : 2) << "\nFileLength=" << (clash ? 1 : 2)
        << "\nSaveLog=0\nSleep=0\nCache=" << cacheMb << "\n";
    const std::vector<std::string> env = {"APPDATA=" + appData.string(), "QT_QPA_PLATFORM=offscreen",
                                          "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    const std::string image = (folder / "bench.iso").string();
    const std::vector<std::string> ourCommand = {PYROVANE_RASTREL, clash ? "ISO" : "DATA", tree.string() + "/*",
                                                 image, "-X"};
    const std::vector<std::string> theirCommand =
        clash ? std::vector<std::string>{"xorriso", "-as", "mkisofs", "-iso-level", "2", "-quiet", "-o", image,
                                         tree.string()}
              : std::vector<std::string>{"genisoimage", "-J", "-R", "-udf", "-quiet", "-o", image, tree.string()};
    const char* them = clash ? "xorriso" : "genisoimage";

    // Rastrel's image device syncs the image before it renames it into
    // place; the other writer leaves it in the page cache. Each run starts
    // with no dirty pages of the previous one, and the other writer is shown
    // both as it is and followed by a sync of its image (the same durability).
    double ours = 1e300, theirs = 1e300, theirsSynced = 1e300;
    for (int r = 0; r < runs; ++r) {
        timed({"sync"});
        const double o = timed(ourCommand, env);
        const std::uintmax_t ourSize = fs::exists(image) ? fs::file_size(image) : 0;
        fs::remove(image);
        timed({"sync"});
        const double g = timed(theirCommand);
        const double gs = timed({"sync", image});
        const std::uintmax_t theirSize = fs::exists(image) ? fs::file_size(image) : 0;
        fs::remove(image);
        if (o < 0 || g < 0 || gs < 0) {
            std::fprintf(stderr, "a run failed (rastrel %.2f, %s %.2f)\n", o, them, g);
            return 1;
        }
        std::printf("  run %d: rastrel %7.2f s (%llu MB)   %s %7.2f s, with sync %7.2f s (%llu MB)\n", r + 1, o,
                    static_cast<unsigned long long>(ourSize >> 20), them, g, g + gs,
                    static_cast<unsigned long long>(theirSize >> 20));
        ours = std::min(ours, o);
        theirs = std::min(theirs, g);
        theirsSynced = std::min(theirsSynced, g + gs);
    }
    std::printf("best: rastrel %.2f s, %s %.2f s (%.2f s with sync)\n", ours, them, theirs, theirsSynced);
    std::printf("ratio against %s with sync:    %.2f (same durability; this is the one that counts, "
                "target <= 1.0)\n",
                them, ours / theirsSynced);
    std::printf("ratio against %s without sync: %.2f (its image may still be in the page cache)\n", them,
                ours / theirs);
    return 0;
}
