#pragma once

// Sources and judges of the video tests: clips made by ffmpeg's lavfi
// sources, ffprobe's view of a file, and waiting for a converter's end.

#include "media/video/video_converter.h"

#include <QElapsedTimer>
#include <QString>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pyrovane::test {

// The clips of the tests, each made on first use (once per test program)
// in a folder of the program's own; the paths hold blanks.
enum class Clip {
    Mp4,      // 3 s 1280x720 H.264 + AAC sine
    Avi,      // 2 s 640x480 MPEG-4 + PCM sine
    Long,     // 12 s 320x240, long enough to be cancelled
    TextFile, // a text file with a video's name
};
const std::filesystem::path& clip(Clip which);

// Runs ffmpeg with the arguments; true when it succeeded.
bool ffmpeg(const std::vector<std::string>& args, std::string* output = nullptr);

// ffprobe's description of every stream of a file, in stream order:
// key -> value for the keys the DVD output is judged by.
std::vector<std::map<std::string, std::string>> probeStreams(const std::filesystem::path& file);
// The container's duration in seconds (ffprobe), -1 when unknown.
double probeDuration(const std::filesystem::path& file);
// The picture types of the video frames ("IPPP...").
std::string pictureTypes(const std::filesystem::path& file);

// How a conversion ended.
struct ConversionEnd {
    int finished = 0, failed = 0, cancelled = 0, progress = 0;
    QString text;   // the failure text
    QString output; // the finished output
    std::vector<qint64> progressBytes, progressCurrent, progressTotal;
    std::vector<qint64> progressMillis; // when each report arrived, on the clock `since` (or from the call)
};
// Runs the event loop until the converter has ended (or `limitMs` passed),
// then a little longer to catch a second end signal. `onProgress` is
// called on every progress report. Arrival times are read on `since` when
// given: a clock started before the conversion, so that no report sent
// before this call can seem to come early.
ConversionEnd runConversion(vidorra::VideoConverter& converter, int limitMs = 60000,
                            const std::function<void(vidorra::VideoConverter&)>& onProgress = {},
                            const QElapsedTimer* since = nullptr);

} // namespace pyrovane::test
