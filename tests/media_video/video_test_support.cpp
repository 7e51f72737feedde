/*
 * Makes the sample videos, inspects the results and drives a conversion to its end for the tests
 * of this folder. The clips are produced by the ffmpeg program on first use and kept for the rest
 * of the test process, while the probing functions turn ffprobe's text into values that tests can
 * compare. runConversion() supplies the event loop that the converter's signals need, so a test
 * calls start() first, then runConversion(), and reads the counters it returns.
 */
#include "tests/media_video/video_test_support.h"

#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <sstream>

namespace pyrovane::test {

bool ffmpeg(const std::vector<std::string>& args, std::string* output)
{
    // -nostdin keeps ffmpeg from reading the terminal, and -y lets it overwrite without asking; a
    // question would hang the test. With the log level at error, the captured output is the reason
    // for a failure.
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolResult r = runTool(all);
    // Filled on success and on failure alike, so a caller can print it with a failed check.
    if (output != nullptr)
        *output = r.output;
    return r.exitCode == 0;
}

// Returns a reference into a static map. It stays valid while further clips are added, because
// std::map does not move its entries.
const std::filesystem::path& clip(Clip which)
{
    static std::unique_ptr<TempDir> dir;
    static std::map<Clip, std::filesystem::path> made;
    if (auto it = made.find(which); it != made.end())
        return it->second;
    // One folder serves all clips; it is created at the first request and lives as long as the
    // process.
    if (!dir)
        dir = std::make_unique<TempDir>("video-clips");
    std::filesystem::path file;
    switch (which) {
    case Clip::Mp4:
        // The file names contain blanks, so a path that gets split into words somewhere on the way
        // shows up as a failure.
        file = dir->path() / "clip one.mp4";
        // At 30 frames a second and 1280x720, this source needs both a new size and a new frame
        // rate for either DVD standard.
        ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=3", "-f", "lavfi", "-i",
                "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                "-c:a", "aac", "-shortest", file.string()});
        break;
    case Clip::Avi:
        file = dir->path() / "clip two.avi";
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=2", "-f", "lavfi", "-i",
                "sine=frequency=880:duration=2", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest", file.string()});
        break;
    case Clip::Long:
        file = dir->path() / "long clip.mkv";
        // Twelve seconds give the progress and cancel tests a conversion long enough to act on
        // while it runs.
        ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=12", "-f", "lavfi", "-i",
                "sine=frequency=660:duration=12", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest", file.string()});
        break;
    case Clip::TextFile:
        // The extension is that of a video, so only opening the file can reveal that it is none.
        file = dir->path() / "notes.mp4";
        writeFile(file, "This is a text file, not a video.\n");
        break;
    }
    return made[which] = file;
}

std::vector<std::map<std::string, std::string>> probeStreams(const std::filesystem::path& file)
{
    const ToolResult r = runTool({"ffprobe", "-v", "error", "-show_entries",
                                  "stream=codec_type,codec_name,width,height,sample_aspect_ratio,display_aspect_ratio,"
                                  "pix_fmt,r_frame_rate,field_order,profile,sample_rate,channels,channel_layout,"
                                  "sample_fmt,bit_rate,start_time",
                                  "-of", "flat", file.string()});
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(r.output);
    std::string line;
    // streams.stream.0.codec_name="mpeg2video"
    while (std::getline(lines, line)) {
        const std::string prefix = "streams.stream.";
        if (line.rfind(prefix, 0) != 0)
            continue;
        // For streams.stream.0.codec_name="mpeg2video" the prefix is 15 characters long, the dot
        // is at 16 and the equals sign at 27. The index is then "0", and the key is the ten
        // characters from 17.
        const size_t dot = line.find('.', prefix.size());
        const size_t eq = line.find('=', dot);
        if (dot == std::string::npos || eq == std::string::npos)
            continue;
        const size_t index = std::stoul(line.substr(prefix.size(), dot - prefix.size()));
        // Grows to fit the index, so the position in the result is ffprobe's stream number.
        if (streams.size() <= index)
            streams.resize(index + 1);
        std::string value = line.substr(eq + 1);
        // Only texts come in quotes; numbers such as width=720 are kept as they are.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        streams[index][line.substr(dot + 1, eq - dot - 1)] = value;
    }
    return streams;
}

double probeDuration(const std::filesystem::path& file)
{
    const ToolResult r = runTool(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
    try {
        // The conversion stops at the line end after the number. Output that does not start with a
        // number, such as N/A or nothing at all, throws and gives -1.
        return std::stod(r.output);
    } catch (...) {
        return -1;
    }
}

std::string pictureTypes(const std::filesystem::path& file)
{
    const ToolResult r = runTool({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                  "frame=pict_type", "-of", "csv=p=0", file.string()});
    std::string types;
    // One letter for each frame remains; line ends and separators are dropped, so the position in
    // the string is the frame number.
    for (char c : r.output)
        if (c == 'I' || c == 'P' || c == 'B')
            types.push_back(c);
    return types;
}

ConversionEnd runConversion(vidorra::VideoConverter& converter, int limitMs,
                            const std::function<void(vidorra::VideoConverter&)>& onProgress,
                            const QElapsedTimer* since)
{
    ConversionEnd end;
    QEventLoop loop;
    QElapsedTimer ownClock;
    ownClock.start();
    // A caller's clock may have been started before the conversion, which makes the recorded times
    // count from there.
    const QElapsedTimer& clock = since != nullptr ? *since : ownClock;
    auto ended = [&] {
        // Linger briefly: a second end signal would arrive now.
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
    };
    // The handlers below refer to local variables. This object is declared after them and so
    // destroyed first, which cuts the connections before the variables go; the same converter can
    // then be used for another run.
    QObject context;
    QObject::connect(&converter, &vidorra::VideoConverter::finished, &context, [&](const QString& output) {
        ++end.finished;
        end.output = output;
        ended();
    });
    QObject::connect(&converter, &vidorra::VideoConverter::failed, &context, [&](const QString& text) {
        ++end.failed;
        end.text = text;
        ended();
    });
    QObject::connect(&converter, &vidorra::VideoConverter::cancelled, &context, [&] {
        ++end.cancelled;
        ended();
    });
    QObject::connect(&converter, &vidorra::VideoConverter::progress, &context,
                     [&](qint64 bytes, qint64 current, qint64 total) {
                         // The report is recorded before the callback runs, so a callback that
                         // cancels still leaves its report in the result.
                         ++end.progress;
                         end.progressBytes.push_back(bytes);
                         end.progressCurrent.push_back(current);
                         end.progressTotal.push_back(total);
                         end.progressMillis.push_back(clock.elapsed());
                         if (onProgress)
                             onProgress(converter);
                     });
    // The time limit ends the loop without touching the counters. A conversion that hangs
    // therefore returns with no end signal counted, and the caller's check of finished, failed or
    // cancelled fails.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return end;
}

} // namespace pyrovane::test
