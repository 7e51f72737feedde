// Times CreateImage (ISO) of a large virtual DVD and CopyDisk between two
// virtual DVD recorders against cat of the medium's sector file into a file
// on the same file system followed by sync --data of it, and prints the
// speed ratios (cat's time / ours; 1.0 means as fast as cat).
//
//   engine_copy_bench FOLDER [--mb MEGABYTES] [--runs R]
//
// The source medium is a small ISO 9660 volume grown to the size asked for:
// its sector file is sparse, so setting it up writes next to nothing and
// both sides read it as fast as the page cache gives zeros; what is timed
// is writing the image or the copy and storing it. Everything made goes
// again at the end.

#include "bench/bench_timing.h"
#include "bench/support/large_dvd.h"
#include "engine/burn_engine.h"
#include "engine/devices/virtual_medium.h"
#include "engine/devices/virtual_recorder.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;
using namespace pyrovane;
using namespace pyrovane::engine;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void syncAll() { ::sync(); }

void blankTarget(const fsys::path& recorders)
{
    devices::RecorderFolder t(recorders / "T");
    if (!t.exists()) {
        devices::RecorderDescription d;
        d.name = "T";
        d.writes = {devices::MediumType::DvdPlusR};
        t = devices::RecorderFolder::create(recorders, d);
    }
    if (t.hasMedium())
        t.removeMedium();
    t.insertBlank(devices::MediumType::DvdPlusR, 2295104 * 4);
}

double catToFile(const fsys::path& from, const fsys::path& to)
{
    syncAll();
    const double s = bench::timed({"sh", "-c", "cat '" + from.string() + "' > '" + to.string() + "' && sync --data '" +
                                                 to.string() + "'"});
    fsys::remove(to);
    return s;
}

int number(TBurnEngine& sdk, const char* name)
{
    for (int i = 1; i <= sdk.DeviceCount(); ++i)
        if (sdk.GetDeviceInfoEntry(i).DriveLetter == name)
            return i;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<bench::CopyBenchArguments> args = bench::copyBenchArguments(argc, argv, "engine_copy_bench");
    if (!args)
        return 2;
    const fsys::path folder = args->folder;
    const uint64_t mb = args->mb;
    const int runs = args->runs;
    const uint32_t sectors = static_cast<uint32_t>(mb * 512);
    const fsys::path recorders = folder / "recorders";
    fsys::remove_all(recorders);
    fsys::create_directories(recorders);
    if (!bench::makeLargeDvd(recorders, "S", sectors)) {
        std::fprintf(stderr, "engine_copy_bench: genisoimage is needed\n");
        return 1;
    }
    blankTarget(recorders);
    ::setenv("PYROVANE_VIRTUAL_RECORDERS", recorders.c_str(), 1);
    const fsys::path sectorFile = devices::RecorderFolder(recorders / "S").sectorFile();

    TBurnEngine sdk;
    sdk.SetActive(true);
    sdk.GetDevices();
    QString error = "no result";
    sdk.OnBurnDone = [&](TBurnEngine*, const QString& e) { error = e; };
    sdk.Options.CacheSize = 80 << 20;

    double bestCat = 1e18, bestImage = 1e18, bestCopy = 1e18;
    int failures = 0;
    for (int r = 0; r < runs && failures == 0; ++r) {
        bestCat = std::min(bestCat, catToFile(sectorFile, folder / "cat.iso"));

        sdk.SetBurnDevice(number(sdk, "S"));
        syncAll();
        auto start = std::chrono::steady_clock::now();
        sdk.CreateImage(QString::fromStdString((folder / "image.iso").string()), "", ffISO, {cioCueSheet}, 8, true);
        const double image = seconds(start);
        if (!error.isEmpty() || fsys::file_size(folder / "image.iso") != uint64_t{sectors} * 2048) {
            std::fprintf(stderr, "image failed: %s\n", error.toLocal8Bit().constData());
            ++failures;
        }
        fsys::remove(folder / "image.iso");
        bestImage = std::min(bestImage, image);

        blankTarget(recorders);
        sdk.SetReadDevice(number(sdk, "S"));
        sdk.SetBurnDevice(number(sdk, "T"));
        syncAll();
        start = std::chrono::steady_clock::now();
        sdk.CopyDisk(wmDAO, rmUserData, false, false, 8, true);
        const double copy = seconds(start);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "copy failed: %s\n", error.toLocal8Bit().constData());
            ++failures;
        }
        bestCopy = std::min(bestCopy, copy);
        blankTarget(recorders);
    }
    sdk.SetActive(false);
    fsys::remove_all(recorders);
    if (failures)
        return 1;
    std::printf("virtual DVD of %llu MB, best of %d runs\n", static_cast<unsigned long long>(mb), runs);
    std::printf("cat + sync --data:   %.2f s (%.0f MB/s)\n", bestCat, static_cast<double>(mb) / bestCat);
    std::printf("CreateImage (ISO):   %.2f s (%.0f MB/s)\n", bestImage, static_cast<double>(mb) / bestImage);
    std::printf("CopyDisk DVD to DVD: %.2f s (%.0f MB/s)\n", bestCopy, static_cast<double>(mb) / bestCopy);
    std::printf("speed ratio image/cat: %.2f (target >= 0.90)\n", bestCat / bestImage);
    std::printf("speed ratio copy/cat:  %.2f (target >= 0.90)\n", bestCat / bestCopy);
    return 0;
}
