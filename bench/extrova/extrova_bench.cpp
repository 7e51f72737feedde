// Times `extrova IMAGE DEST -X` on an image of the benchmarks' tree
// against `7z x` and `xorriso -osirrox on -extract`, each followed by
// `sync`, best of R runs; then a flat root of many small files against
// `7z x`; then the checksum dialog on the image against `md5sum`, both
// reading from the page cache. Prints the ratios (ours / theirs).
//
//   extrova_bench FOLDER [--mb MEGABYTES] [--files N] [--runs R] [--small N]
//
// The image is kept in FOLDER between runs of the same size; the source
// tree is removed once the image is made.

#include "bench/bench_timing.h"
#include "bench/support/bench_tree.h"
#include "utilities/extrova/frm_checksum.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

namespace fsys = std::filesystem;
using pyrovane::bench::timed;

bool sh(const std::vector<std::string>& args) { return timed(args) >= 0; }

// An image of `tree` kept beside a stamp naming its size.
bool imageOf(const fsys::path& tree, const fsys::path& image, const std::string& stamp,
             const std::function<void()>& make)
{
    const fsys::path stampFile = image.string() + ".stamp";
    std::string have;
    std::getline(std::ifstream(stampFile), have);
    if (have == stamp && fsys::exists(image))
        return true;
    make();
    if (!sh({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", image.string(), tree.string()}))
        return false;
    fsys::remove_all(tree);
    std::ofstream(stampFile) << stamp << "\n";
    return true;
}

// The best of `runs` times of `args` into a fresh `dest`, sync included.
double best(const std::vector<std::string>& args, const fsys::path& dest, int runs,
            const std::vector<std::string>& env = {})
{
    double bestTime = -1;
    for (int i = 0; i < runs; ++i) {
        fsys::remove_all(dest);
        sh({"sync"});
        const auto start = std::chrono::steady_clock::now();
        if (timed(args, env) < 0 || timed({"sync"}) < 0)
            return -1;
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bestTime = bestTime < 0 ? t : std::min(bestTime, t);
    }
    fsys::remove_all(dest);
    return bestTime;
}

void warm(const fsys::path& file) { sh({"cat", file.string()}); }

double checksumDialog(const fsys::path& image)
{
    pyrovane::extrova::Tfrm_Checksum box(nullptr, QString::fromStdString(image.string()));
    const auto start = std::chrono::steady_clock::now();
    box.show();
    if (!QTest::qWaitFor([&] { return box.btn_OK->isEnabled() && !box.txt_MD5l->text().isEmpty(); }, 600000))
        return -1;
    // The dialog waits 100 ms after it shows before it starts: not the digest.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - 0.1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: extrova_bench FOLDER [--mb MEGABYTES] [--files N] [--runs R] [--small N]\n");
        return 2;
    }
    const fsys::path folder = argv[1];
    pyrovane::bench::TreeOptions o;
    o.megabytes = 2048;
    int small = 5000;
    for (int i = 2; i + 1 < argc; i += 2)
        if (std::string(argv[i]) == "--small")
            small = std::atoi(argv[i + 1]);
    if (!pyrovane::bench::parseTreeOptions(argc, argv, o) || small < 1)
        return 2;
    fsys::create_directories(folder);
    const fsys::path appData = folder / "appdata";
    const std::vector<std::string> env{"APPDATA=" + appData.string(), "QT_QPA_PLATFORM=offscreen",
                                       "DBUS_SESSION_BUS_ADDRESS=disabled:"};

    const fsys::path image = folder / "tree.iso";
    if (!imageOf(folder / "tree", image, std::to_string(o.megabytes) + " " + std::to_string(o.files),
                 [&] { pyrovane::bench::makeTree(folder / "tree", o.megabytes, o.files); }))
        return 1;
    const fsys::path dest = folder / "dest";
    warm(image);
    const double ours = best({PYROVANE_EXTROVA, image.string(), dest.string(), "-X"}, dest, o.runs, env);
    warm(image);
    const double sevenZip = best({"7z", "x", "-y", "-o" + dest.string(), image.string()}, dest, o.runs);
    warm(image);
    const double xorriso =
        best({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract", "/", dest.string()}, dest, o.runs);
    std::printf("extract %llu MB in %d files: extrova %.2f s, 7z x %.2f s, xorriso %.2f s\n",
                static_cast<unsigned long long>(o.megabytes), o.files, ours, sevenZip, xorriso);
    std::printf("ratio to 7z x: %.2f (at most 1.0)\nratio to xorriso: %.2f (at most 1.0)\n", ours / sevenZip,
                ours / xorriso);

    const fsys::path flat = folder / "flat.iso";
    if (!imageOf(folder / "flat", flat, std::to_string(small), [&] {
            fsys::create_directories(folder / "flat");
            for (int i = 0; i < small; ++i)
                std::ofstream(folder / "flat" / ("small" + std::to_string(i) + ".txt"))
                    << std::string(static_cast<size_t>(100 + i % 3000), char('a' + i % 26));
        }))
        return 1;
    warm(flat);
    const double flatOurs = best({PYROVANE_EXTROVA, flat.string(), dest.string(), "-X"}, dest, o.runs, env);
    const double flatSeven = best({"7z", "x", "-y", "-o" + dest.string(), flat.string()}, dest, o.runs);
    std::printf("flat root of %d small files: extrova %.2f s, 7z x %.2f s, ratio %.2f (at most 2.0)\n", small,
                flatOurs, flatSeven, flatOurs / flatSeven);

    double dialog = -1, md5sum = -1;
    for (int i = 0; i < o.runs; ++i) {
        warm(image);
        const double d = checksumDialog(image);
        warm(image);
        const double m = timed({"md5sum", image.string()});
        if (d < 0 || m < 0)
            return 1;
        dialog = dialog < 0 ? d : std::min(dialog, d);
        md5sum = md5sum < 0 ? m : std::min(md5sum, m);
    }
    std::printf("checksum: dialog %.2f s, md5sum %.2f s, ratio %.2f (at most 1.1)\n", dialog, md5sum, dialog / md5sum);
    return 0;
}
