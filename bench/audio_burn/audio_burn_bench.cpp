// Times an audio CD of about 70 minutes of MP3 burnt to a virtual CD-R
// through the engine component (the tracks added and probed, prepared,
// decoded to their exact lengths and written, the medium flushed to disk)
// against the ffmpeg program decoding the same files one after another,
//   ffmpeg -i SRC -f s16le -ar 44100 -ac 2 OUT
// each OUT flushed to disk, and prints the ratio (ours / ffmpeg; the target
// is at most 1.2):
//
//   audio_burn_bench [FOLDER] [--minutes M] [--runs R]
//
// The MP3 files (of at most 5 minutes each) are made once into FOLDER
// (under the build folder by default) and kept between runs.

#include "bench/bench_audio.h"
#include "engine/burn_engine.h"
#include "engine/devices/virtual_medium.h"

#include <cstdlib>
#include <string>

namespace {

using namespace pyrovane;
using namespace pyrovane::bench;
using namespace pyrovane::engine;

const Format kMp3{"mp3", ".mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}};

// Inserts a blank 80-minute CD-R into the recorder, replacing what it held.
void blankCd(const fsys::path& recorders)
{
    devices::RecorderFolder folder(recorders / "E");
    if (!folder.exists()) {
        devices::RecorderDescription d;
        d.name = "E";
        d.writes = {devices::MediumType::CdR};
        folder = devices::RecorderFolder::create(recorders, d);
    }
    if (folder.hasMedium())
        folder.removeMedium();
    folder.insertBlank(devices::MediumType::CdR, 359847);
}

// One burn through the component; its wall time, negative on a failure.
double burnOurs(const std::vector<fsys::path>& files, const fsys::path& temp)
{
    const auto start = std::chrono::steady_clock::now();
    TBurnEngine sdk;
    QString error = QStringLiteral("no burn-done event");
    sdk.OnBurnDone = [&](TBurnEngine*, const QString& e) { error = e; };
    sdk.SetActive(true);
    sdk.SetTempPath(QString::fromStdString(temp.string()));
    if (!sdk.GetDevices() || sdk.DeviceCount() < 1 || !sdk.SetBurnDevice(1) || !sdk.SetProjectType(ptAudio)) {
        std::fprintf(stderr, "no virtual recorder: %s\n", sdk.GetLastErrorText().toUtf8().constData());
        return -1;
    }
    sdk.Options.WriteMethod = wmDAO;
    for (const fsys::path& f : files)
        if (!sdk.AddFile(QString::fromStdString(f.string()), "\\")) {
            std::fprintf(stderr, "%s\n", sdk.GetLastErrorText().toUtf8().constData());
            return -1;
        }
    if (!sdk.Prepare()) {
        std::fprintf(stderr, "%s\n", sdk.GetLastErrorText().toUtf8().constData());
        return -1;
    }
    sdk.Burn(); // on this thread: the events are direct calls
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        return -1;
    }
    return since(start);
}

} // namespace

int main(int argc, char** argv)
{
    fsys::path folder = PYROVANE_BENCH_CACHE;
    int minutes = 70, runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string k = argv[i];
        if (k == "--minutes" && i + 1 < argc)
            minutes = std::atoi(argv[++i]);
        else if (k == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else
            folder = k;
    }
    if (minutes < 1 || minutes > 79 || runs < 1) {
        std::fprintf(stderr, "usage: audio_burn_bench [FOLDER] [--minutes 1..79] [--runs R]\n");
        return 2;
    }
    fsys::create_directories(folder);
    const std::vector<fsys::path> files = sources(folder, kMp3, minutes);
    if (files.empty())
        return 1;
    const fsys::path recorders = folder / "recorders", temp = folder / "temp", theirs = folder / "ffmpeg.raw";
    fsys::create_directories(recorders);
    fsys::create_directories(temp);
    ::setenv("PYROVANE_VIRTUAL_RECORDERS", recorders.c_str(), 1);

    double ours = 1e18, ffmpeg = 1e18;
    for (int r = 0; r < runs; ++r) {
        blankCd(recorders);
        const double o = burnOurs(files, temp);
        if (o < 0)
            return 1;
        ours = std::min(ours, o);

        double f = 0;
        for (const fsys::path& file : files) {
            const auto start = std::chrono::steady_clock::now();
            if (run({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "s16le", "-ar", "44100", "-ac", "2",
                     theirs.string()}) != 0) {
                std::fprintf(stderr, "ffmpeg failed on %s\n", file.c_str());
                return 1;
            }
            syncFile(theirs);
            f += since(start);
        }
        ffmpeg = std::min(ffmpeg, f);
    }
    fsys::remove(theirs);
    devices::RecorderFolder(recorders / "E").removeMedium();
    std::printf("%d minutes of MP3 in %zu files, best of %d runs\n", minutes, files.size(), runs);
    std::printf("component burn to a virtual CD-R %8.2f s\n", ours);
    std::printf("ffmpeg to s16le, file by file    %8.2f s\n", ffmpeg);
    std::printf("ratio (ours / ffmpeg)            %8.2f  (target at most 1.2)\n", ours / ffmpeg);
    return 0;
}
