// Times `ripwell S IMAGE -X` imaging a large virtual DVD (4 GB unless asked
// otherwise) into an ISO image, the whole program from start to exit, then
// sync --data of the image, against cat of the medium's sector file into a
// file on the same file system followed by sync --data of it, and prints
// the speed ratio (cat's time / ours; 1.0 means as fast as cat).
//
//   ripwell_bench FOLDER [--mb MEGABYTES] [--runs R]
//
// Everything made goes again at the end.

#include "bench/bench_timing.h"
#include "bench/support/large_dvd.h"
#include "engine/devices/virtual_recorder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

namespace fsys = std::filesystem;
using namespace pyrovane;

struct Timing {
    double write = -1; // the program, from start to exit
    double store = -1; // sync --data of what it wrote
    double total() const { return write < 0 || store < 0 ? -1 : write + store; }
};

Timing storedCopy(const std::vector<std::string>& make, const fsys::path& out, const std::vector<std::string>& env)
{
    ::sync();
    Timing t;
    t.write = bench::timed(make, env);
    if (t.write >= 0)
        t.store = bench::timed({"sync", "--data", out.string()});
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<bench::CopyBenchArguments> args = bench::copyBenchArguments(argc, argv, "ripwell_bench");
    if (!args)
        return 2;
    const fsys::path folder = args->folder;
    const uint64_t mb = args->mb;
    const int runs = args->runs;
    const uint32_t sectors = static_cast<uint32_t>(mb * 512);
    const fsys::path recorders = folder / "recorders";
    const fsys::path appData = folder / "appdata";
    fsys::remove_all(recorders);
    fsys::remove_all(appData);
    fsys::create_directories(recorders);
    fsys::create_directories(appData / "Pyrovane/Pyrovane");
    // No keep-awake request and no log saved: nothing but the image is timed.
    std::FILE* ini = std::fopen((appData / "Pyrovane/Pyrovane/pyrovane.ini").c_str(), "w");
    if (ini == nullptr)
        return 1;
    std::fputs("[Pyrovane]\nSleep=0\nSaveLog=0\n", ini);
    std::fclose(ini);
    if (!bench::makeLargeDvd(recorders, "S", sectors)) {
        std::fprintf(stderr, "ripwell_bench: genisoimage is needed\n");
        return 1;
    }
    const fsys::path sectorFile = engine::devices::RecorderFolder(recorders / "S").sectorFile();
    const std::vector<std::string> env{"PYROVANE_VIRTUAL_RECORDERS=" + recorders.string(), "APPDATA=" + appData.string(),
                                       "QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    const fsys::path image = folder / "image.iso";
    const fsys::path cat = folder / "cat.iso";

    Timing bestCat{1e18, 0}, bestRipwell{1e18, 0};
    int failures = 0;
    for (int r = 0; r < runs && failures == 0; ++r) {
        const Timing c =
            storedCopy({"sh", "-c", "cat '" + sectorFile.string() + "' > '" + cat.string() + "'"}, cat, {});
        fsys::remove(cat);
        const Timing w = storedCopy({PYROVANE_RIPWELL, "S", image.string(), "-X"}, image, env);
        std::error_code ec;
        if (c.total() < 0 || w.total() < 0 || fsys::file_size(image, ec) != uint64_t{sectors} * 2048) {
            std::fprintf(stderr, "ripwell_bench: run %d failed (cat %.2f s, ripwell %.2f s)\n", r + 1, c.total(),
                         w.total());
            ++failures;
        }
        fsys::remove(image, ec);
        if (c.total() >= 0 && c.total() < bestCat.total())
            bestCat = c;
        if (w.total() >= 0 && w.total() < bestRipwell.total())
            bestRipwell = w;
    }
    fsys::remove_all(recorders);
    fsys::remove_all(appData);
    if (failures)
        return 1;
    std::printf("virtual DVD of %llu MB, best of %d runs\n", static_cast<unsigned long long>(mb), runs);
    std::printf("cat + sync --data:                %.2f s (%.2f + %.2f, %.0f MB/s)\n", bestCat.total(), bestCat.write,
                bestCat.store, static_cast<double>(mb) / bestCat.total());
    std::printf("ripwell S IMAGE -X + sync --data: %.2f s (%.2f + %.2f, %.0f MB/s)\n", bestRipwell.total(),
                bestRipwell.write, bestRipwell.store, static_cast<double>(mb) / bestRipwell.total());
    std::printf("speed ratio ripwell/cat: %.2f (target >= 0.90)\n", bestCat.total() / bestRipwell.total());
    return 0;
}
