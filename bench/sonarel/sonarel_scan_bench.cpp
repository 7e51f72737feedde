// Times the audio tool's track scan of generated files into its list (the
// scan dialog on the list of a main window, with the engine's probe and play
// time and the tags of each file) against the ffmpeg way of learning the
// same, one ffprobe per file:
//   ffprobe -v error -show_entries format=duration:format_tags=artist,title FILE
// and prints the ratio (scan / ffprobe; the target is at most 0.5):
//
//   sonarel_scan_bench [FOLDER] [--files N] [--runs R]
//
// N files (1000 by default) of two seconds with title and artist tags, the
// five formats in turn, are made once into FOLDER (under the build folder by
// default). The best of R runs counts.

#include "bench/sonarel/formats.h"

#include "audio/frm_main.h"
#include "engine/burn_engine.h"

#include <QApplication>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

using namespace pyrovane::bench;

// The tagged files, made when missing.
std::vector<std::string> taggedFiles(const fsys::path& folder, int count)
{
    fsys::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const Format& f = kToolFormats[std::size_t(i) % kToolFormats.size()];
        const fsys::path file = folder / ("track " + std::to_string(i) + f.extension);
        files.push_back(file.string());
        if (fsys::exists(file))
            continue;
        const fsys::path partial = folder / ("partial" + f.extension);
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", music(i % 40, 2),
                                         "-metadata", "title=Title " + std::to_string(i), "-metadata",
                                         "artist=Artist " + std::to_string(i % 7)};
        args.insert(args.end(), f.encoder.begin(), f.encoder.end());
        args.push_back(partial.string());
        if (run(args) != 0) {
            std::fprintf(stderr, "cannot make %s\n", file.c_str());
            return {};
        }
        fsys::rename(partial, file);
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    fsys::path folder = PYROVANE_BENCH_CACHE;
    int files = 1000;
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            folder = argv[i];
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("APPDATA", (folder / "appdata").string().c_str());
    QApplication app(argc, argv);
    const std::vector<std::string> sources = taggedFiles(folder / "sources", files);
    if (sources.empty())
        return 1;

    double scanBest = 1e9, probeBest = 1e9;
    int rows = 0;
    for (int r = 0; r < runs; ++r) {
        pyrovane::audio::Tfrm_Main window;
        window.sdk_Burner->SetActive(true);
        window.sdk_Burner->SetProjectType(pyrovane::engine::ptAudio);
        for (const std::string& s : sources)
            window.DroppedFiles << QString::fromStdString(s);
        const auto start = std::chrono::steady_clock::now();
        window.AddTracks();
        scanBest = std::min(scanBest, since(start));
        rows = window.tracks->count();

        const auto probeStart = std::chrono::steady_clock::now();
        for (const std::string& s : sources)
            if (run({"ffprobe", "-v", "error", "-show_entries", "format=duration:format_tags=artist,title", s}) != 0) {
                std::fprintf(stderr, "ffprobe failed on %s\n", s.c_str());
                return 1;
            }
        probeBest = std::min(probeBest, since(probeStart));
    }
    std::printf("%d files, %d rows\nscan into the list: %.2f s\nffprobe per file:   %.2f s\nratio: %.3f\n", files,
                rows, scanBest, probeBest, scanBest / probeBest);
    return rows == files ? 0 : 1;
}
