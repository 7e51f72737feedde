// Times the DVD conversion class on a 60 s 1280x720 clip made from ffmpeg's
// lavfi sources against `ffmpeg -i clip <the PAL 16:9 options> out.mpg`, and
// prints the ratio (ours / ffmpeg; the aim is at most 1.1). Both use as many
// threads as the machine offers. Then it authors the converted file with
// dvdauthor (its time is printed), builds the DVD-Video image of the result
// with our builder and with genisoimage -dvd-video (ratio printed), and
// burns the authored VIDEO_TS to a virtual DVD+R through the engine
// component as the media tool does (AddDir, Prepare, Burn) against
// genisoimage -dvd-video into a file flushed to disk like the virtual
// medium (ratio printed; the aim is at most 1.1).
//
//   video_convert_bench FOLDER [--seconds S] [--runs R]
//
// The clip stays in FOLDER between runs of the same length; outputs are
// removed after each measurement. The best of R runs of each side counts.

#include "../bench_timing.h"
#include "../virtual_burn.h"
#include "engine/fs/image_builder.h"
#include "media/video/dvd_authoring.h"
#include "media/video/dvd_encoder_options.h"
#include "media/video/video_converter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace stdfs = std::filesystem;
namespace vidorra = pyrovane::vidorra;
namespace fs = pyrovane::fs;

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using pyrovane::bench::timed;

double convertWithOurs(const stdfs::path& clip, const stdfs::path& output)
{
    vidorra::VideoConverter converter;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&converter, &vidorra::VideoConverter::finished, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&converter, &vidorra::VideoConverter::failed, &loop, [&](const QString& text) {
        std::fprintf(stderr, "conversion failed: %s\n", text.toUtf8().constData());
        loop.quit();
    });
    QObject::connect(&converter, &vidorra::VideoConverter::cancelled, &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    converter.start(QString::fromStdString(clip.string()), QString::fromStdString(output.string()),
                    vidorra::dvdEncoderOptions(0));
    loop.exec();
    const double seconds = since(start);
    return ok ? seconds : -1;
}

// Builds the DVD-Video image of `disc`/VIDEO_TS with our builder.
double buildOurImage(const stdfs::path& disc, const stdfs::path& image)
{
    const auto start = Clock::now();
    try {
        fs::Project project;
        project.createDir("\\VIDEO_TS");
        for (const auto& e : stdfs::directory_iterator(disc / "VIDEO_TS"))
            project.addFile("\\VIDEO_TS", e.path().filename().string(), e.path());
        fs::BuildOptions options;
        options.dvdVideo = true;
        fs::ImageBuilder builder(project, options);
        builder.prepare();
        fs::FileSectorSink sink(image);
        builder.write(sink);
        sink.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "image failed: %s\n", e.what());
        return -1;
    }
    return since(start);
}

double best(const std::vector<double>& times)
{
    double b = -1;
    for (double t : times)
        if (t >= 0 && (b < 0 || t < b))
            b = t;
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: video_convert_bench FOLDER [--seconds S] [--runs R]\n");
        return 2;
    }
    const stdfs::path folder = argv[1];
    int seconds = 60, runs = 3;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    stdfs::create_directories(folder);
    const stdfs::path clip = folder / ("clip-" + std::to_string(seconds) + "s.mp4");
    if (!stdfs::exists(clip)) {
        const std::string length = std::to_string(seconds);
        const double made = timed({"ffmpeg", "-nostdin", "-y", "-f", "lavfi", "-i",
                                   "testsrc2=size=1280x720:rate=30:duration=" + length, "-f", "lavfi", "-i",
                                   "sine=frequency=440:duration=" + length, "-c:v", "libx264", "-preset", "veryfast",
                                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", clip.string()});
        if (made < 0) {
            std::fprintf(stderr, "the clip cannot be made\n");
            return 1;
        }
    }

    const stdfs::path ours = folder / "ours.mpg", theirs = folder / "ffmpeg.mpg";
    std::vector<std::string> ffmpegArgs = {"ffmpeg", "-nostdin", "-y", "-i", clip.string()};
    for (const QString& word : vidorra::dvdEncoderOptions(0).split(u' '))
        ffmpegArgs.push_back(word.toStdString());
    ffmpegArgs.push_back(theirs.string());

    std::vector<double> ourTimes, theirTimes;
    for (int r = 0; r < runs; ++r) {
        // Alternating, so a busy moment of the machine hits both sides.
        ourTimes.push_back(convertWithOurs(clip, ours));
        theirTimes.push_back(timed(ffmpegArgs));
        std::printf("run %d: ours %.2f s, ffmpeg %.2f s\n", r + 1, ourTimes.back(), theirTimes.back());
        std::fflush(stdout);
        if (r + 1 < runs)
            stdfs::remove(theirs);
    }
    const double a = best(ourTimes), b = best(theirTimes);
    if (a < 0 || b < 0) {
        std::fprintf(stderr, "a conversion failed\n");
        return 1;
    }
    std::printf("conversion of a %d s 1280x720 clip: ours %.2f s, ffmpeg %.2f s, ratio %.3f (%s)\n", seconds, a, b,
                a / b, a / b <= 1.1 ? "within 1.1" : "above 1.1");
    std::printf("output sizes: ours %ju bytes, ffmpeg %ju bytes\n", static_cast<uintmax_t>(stdfs::file_size(ours)),
                static_cast<uintmax_t>(stdfs::file_size(theirs)));
    stdfs::remove(theirs);

    // Authoring the converted file as the media tool does.
    const stdfs::path work = folder / "DVDVIDEO";
    stdfs::remove_all(work);
    stdfs::create_directories(work);
    stdfs::rename(ours, work / "dvd1.mpg");
    const QString workFolder = QString::fromStdString(work.string()) + "/";
    const QString xml = workFolder + "dvd.xml";
    const auto authorStart = Clock::now();
    vidorra::WriteDvdAuthorXml(xml, workFolder, {workFolder + "dvd1.mpg"});
    for (bool toc : {false, true}) {
        const vidorra::DvdAuthorRun run = vidorra::RunDvdAuthor(xml, toc, 0);
        if (!run.ok()) {
            std::fprintf(stderr, "%s\n", run.error.toUtf8().constData());
            return 1;
        }
    }
    std::printf("authoring with dvdauthor: %.2f s\n", since(authorStart));

    std::vector<double> imageOurs, imageTheirs;
    const stdfs::path disc = folder / "disc";
    stdfs::remove_all(disc);
    stdfs::create_directories(disc);
    stdfs::rename(work / "VIDEO_TS", disc / "VIDEO_TS");
    for (int r = 0; r < runs; ++r) {
        imageOurs.push_back(buildOurImage(disc, folder / "ours.iso"));
        stdfs::remove(folder / "ours.iso");
        imageTheirs.push_back(
            timed({"genisoimage", "-quiet", "-dvd-video", "-o", (folder / "theirs.iso").string(), disc.string()}));
        stdfs::remove(folder / "theirs.iso");
    }
    const double c = best(imageOurs), d = best(imageTheirs);
    std::printf("DVD-Video image of the authored folder: ours %.3f s, genisoimage -dvd-video %.3f s, ratio %.3f\n", c,
                d, d > 0 ? c / d : 0.0);

    std::vector<double> burnOurs, fileTheirs;
    const QString videoTs = QString::fromStdString((disc / "VIDEO_TS").string());
    for (int r = 0; r < runs; ++r) {
        burnOurs.push_back(pyrovane::bench::burnToVirtualRecorder(
            folder / "recorders", pyrovane::engine::ptVideoDVD, [&](pyrovane::engine::TBurnEngine& sdk) {
                return sdk.AddDir(videoTs, "\\VIDEO_TS", "*.*", {pyrovane::engine::ftAll}, false);
            }));
        const auto start = Clock::now();
        const stdfs::path image = folder / "theirs.iso";
        if (timed({"genisoimage", "-quiet", "-dvd-video", "-o", image.string(), disc.string()}) < 0) {
            fileTheirs.push_back(-1);
        } else {
            pyrovane::bench::flushFile(image);
            fileTheirs.push_back(since(start));
        }
        stdfs::remove(image);
    }
    const double e = best(burnOurs), f = best(fileTheirs);
    if (e < 0 || f < 0) {
        std::fprintf(stderr, "the burn or genisoimage failed\n");
        return 1;
    }
    std::printf("VIDEO_TS to a virtual DVD+R: ours %.3f s, genisoimage -dvd-video into a file %.3f s, ratio %.3f (%s)\n",
                e, f, e / f, e / f <= 1.1 ? "within 1.1" : "above 1.1");
    stdfs::remove_all(work);
    stdfs::remove_all(disc);
    return a / b <= 1.1 && e / f <= 1.1 ? 0 : 3;
}
