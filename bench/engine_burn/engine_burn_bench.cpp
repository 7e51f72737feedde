// Times burning a data project to a virtual DVD+R through the engine
// component against building the same image into a file with the builder
// alone, and prints the speed ratio (burn speed / image speed; 1.0 means the
// device layer costs nothing).
//
//   engine_burn_bench FOLDER [--mb MEGABYTES] [--files N] [--runs R]
//
// The source tree goes to FOLDER/tree and is kept between runs of the same
// size; the recorder and the image are made anew for every measurement.
// The image file is flushed to disk like the virtual medium, so both sides
// end with their bytes stored.

#include "../virtual_burn.h"
#include "engine/burn_engine.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/project.h"
#include "bench/support/bench_tree.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fsys = std::filesystem;
using namespace pyrovane;
using namespace pyrovane::engine;

void addTree(fs::Project& project, const fsys::path& root)
{
    for (const auto& d : fsys::directory_iterator(root)) {
        if (!d.is_directory())
            continue;
        std::string folder = "\\" + d.path().filename().string();
        project.createDir(folder);
        for (const auto& f : fsys::directory_iterator(d.path()))
            project.addFile(folder, f.path().filename().string(), f.path());
    }
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double buildImage(const fsys::path& tree, const fsys::path& image)
{
    auto start = std::chrono::steady_clock::now();
    fs::Project project;
    addTree(project, tree);
    fs::BuildOptions options;
    options.kind = fs::FileSystemKind::IsoUdf;
    fs::ImageBuilder builder(project, options);
    builder.prepare();
    {
        fs::FileSectorSink sink(image);
        builder.write(sink);
        sink.close();
    }
    bench::flushFile(image);
    double s = seconds(start);
    fsys::remove(image);
    return s;
}

double burnVirtual(const fsys::path& tree, const fsys::path& recorders)
{
    return bench::burnToVirtualRecorder(recorders, engine::ptISOUDF, [&](engine::TBurnEngine& sdk) {
        for (const auto& dir : fsys::directory_iterator(tree)) {
            if (!dir.is_directory())
                continue;
            QString folderName = QString::fromStdString(dir.path().filename().string());
            sdk.CreateDir(folderName, "\\");
            for (const auto& f : fsys::directory_iterator(dir.path()))
                sdk.AddFile(QString::fromStdString(f.path().string()), "\\" + folderName);
        }
        return true;
    }, 2295104ull * 4); // room for any size we try
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_burn_bench FOLDER [--mb MEGABYTES] [--files N] [--runs R]\n");
        return 2;
    }
    fsys::path folder = argv[1];
    pyrovane::bench::TreeOptions options;
    if (!pyrovane::bench::parseTreeOptions(argc, argv, options)) {
        std::fprintf(stderr, "engine_burn_bench: sizes must be positive\n");
        return 2;
    }
    const uint64_t mb = options.megabytes;
    const int files = options.files, runs = options.runs;
    pyrovane::bench::makeTree(folder / "tree", mb, files);
    double bestImage = 1e18, bestBurn = 1e18;
    for (int r = 0; r < runs; ++r) {
        bestImage = std::min(bestImage, buildImage(folder / "tree", folder / "image.iso"));
        double b = burnVirtual(folder / "tree", folder / "recorders");
        if (b < 0)
            return 1;
        bestBurn = std::min(bestBurn, b);
    }
    std::printf("project %llu MB in %d files, best of %d runs\n", static_cast<unsigned long long>(mb), files, runs);
    std::printf("image file:      %.2f s (%.0f MB/s)\n", bestImage, static_cast<double>(mb) / bestImage);
    std::printf("virtual DVD+R:   %.2f s (%.0f MB/s)\n", bestBurn, static_cast<double>(mb) / bestBurn);
    std::printf("speed ratio burn/image: %.2f (target >= 0.90)\n", bestImage / bestBurn);
    return 0;
}
