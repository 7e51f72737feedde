// Times `sonarel LIST E -B -X` burning about 30 minutes of audio onto a
// virtual CD-R (start-up, scan, prepare, decoding and writing, closing)
// against the ffmpeg program decoding the same files one after another:
//   ffmpeg -i SRC -f s16le -ar 44100 -ac 2 OUT
// and prints two ratios (ours / ffmpeg; the target is at most 1.3): against
// ffmpeg alone, and against ffmpeg with each OUT flushed to disk.
//
//   sonarel_burn_bench [FOLDER] [--minutes M] [--runs R]
//
// The sources, the five formats with a fifth of the minutes each, are made
// once into FOLDER (under the build folder by default). Each run puts a
// blank CD-R into a fresh recorder. The best of R runs counts.

#include "bench/bench_timing.h"
#include "bench/sonarel/formats.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace pyrovane::bench;

int main(int argc, char** argv)
{
    fsys::path folder = PYROVANE_BENCH_CACHE;
    int minutes = 30;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc)
            minutes = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            folder = argv[i];
    }
    folder = fsys::absolute(folder);
    std::vector<fsys::path> sourceFiles;
    for (const Format& f : kToolFormats) {
        const std::vector<fsys::path> files = sources(folder, f, std::max(1, minutes / int(kToolFormats.size())));
        if (files.empty())
            return 1;
        sourceFiles.insert(sourceFiles.end(), files.begin(), files.end());
    }
    const fsys::path list = folder / "list.m3u";
    {
        std::ofstream out(list);
        for (const fsys::path& s : sourceFiles)
            out << s.string() << "\n";
    }
    const fsys::path appData = folder / "appdata";
    const fsys::path recorders = folder / "recorders";
    fsys::create_directories(appData / "Pyrovane/Pyrovane");
    std::ofstream(appData / "Pyrovane/Pyrovane/pyrovane.ini") << "[Pyrovane]\nEject=0\nSleep=0\n";
    const std::vector<std::string> env = {"APPDATA=" + appData.string(),
                                          "PYROVANE_VIRTUAL_RECORDERS=" + recorders.string(),
                                          "QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=disabled:"};

    double oursBest = 1e9, ffmpegBest = 1e9, syncedBest = 1e9;
    for (int r = 0; r < runs; ++r) {
        fsys::remove_all(recorders);
        fsys::create_directories(recorders);
        if (run({PYROVANE_VREC, "create", recorders.string(), "E"}) != 0
            || run({PYROVANE_VREC, "insert", (recorders / "E").string(), "CD-R"}) != 0) {
            std::fprintf(stderr, "no virtual recorder\n");
            return 1;
        }
        const double ours = timed({PYROVANE_SONAREL, list.string(), "E", "-B", "-X"}, env);
        if (ours < 0) {
            std::fprintf(stderr, "the burn failed\n");
            return 1;
        }
        oursBest = std::min(oursBest, ours);

        const fsys::path decoded = folder / "decoded";
        fsys::remove_all(decoded);
        fsys::create_directories(decoded);
        const auto decodeStart = std::chrono::steady_clock::now();
        std::vector<fsys::path> outputs;
        for (std::size_t i = 0; i < sourceFiles.size(); ++i) {
            const fsys::path out = decoded / (std::to_string(i) + ".raw");
            if (run({"ffmpeg", "-v", "error", "-y", "-i", sourceFiles[i].string(), "-f", "s16le", "-ar", "44100",
                     "-ac", "2", out.string()}) != 0) {
                std::fprintf(stderr, "ffmpeg failed on %s\n", sourceFiles[i].c_str());
                return 1;
            }
            outputs.push_back(out);
        }
        ffmpegBest = std::min(ffmpegBest, since(decodeStart));
        for (const fsys::path& out : outputs)
            syncFile(out);
        syncedBest = std::min(syncedBest, since(decodeStart));
    }
    std::printf("%zu files, %d minutes\nsonarel -B -X:        %.2f s\nffmpeg decoding:      %.2f s\n"
                "ffmpeg, flushed:      %.2f s\nratio: %.3f (against ffmpeg flushed: %.3f)\n",
                sourceFiles.size(), minutes, oursBest, ffmpegBest, syncedBest, oursBest / ffmpegBest,
                oursBest / syncedBest);
    return 0;
}
