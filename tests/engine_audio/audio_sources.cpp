/*
 * Drives the ffmpeg program to make the tests' audio files and to supply the samples they are
 * judged by. The usual path is a lavfi expression from sineTones into makeAudioFile, the resulting
 * file into ffmpegCdAudio, and that reference into firstDifference beside the bytes under test.
 * The functions share no state: files pass between them by path, and a failed ffmpeg run throws
 * std::runtime_error.
 */
#include "tests/engine_audio/audio_sources.h"

#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <algorithm>
#include <stdexcept>

namespace fs = std::filesystem;

namespace pyrovane::test {

std::string sineTones(int channels, const std::string& layout, int sampleRate, double seconds)
{
    std::string expr;
    for (int c = 0; c < channels; ++c) {
        if (c > 0)
            expr += "|";
        // A frequency of its own for each channel (channel 5 gets 990 Hz) makes swapped or wrongly
        // mixed channels show up as different bytes.
        expr += "0.4*sin(2*PI*" + std::to_string(440 + 110 * c) + "*t)";
    }
    return "aevalsrc=" + expr + ":c=" + layout + ":s=" + std::to_string(sampleRate) +
           ":d=" + std::to_string(seconds);
}

void makeAudioFile(const fs::path& file, const std::string& lavfi, const std::vector<std::string>& encoderArgs)
{
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", lavfi};
    args.insert(args.end(), encoderArgs.begin(), encoderArgs.end());
    args.push_back(file.string());
    ToolResult r = runTool(args);
    if (r.exitCode != 0 || !fs::exists(file))
        throw std::runtime_error("ffmpeg could not make " + file.string() + ":\n" + r.output);
}

std::string ffmpegCdAudio(const fs::path& source, const fs::path& work)
{
    fs::path out = work / (source.filename().string() + ".ffmpeg.raw");
    ToolResult r = runTool({"ffmpeg", "-v", "error", "-y", "-i", source.string(), "-f", "s16le", "-ar", "44100",
                            "-ac", "2", out.string()});
    if (r.exitCode != 0)
        throw std::runtime_error("ffmpeg could not decode " + source.string() + ":\n" + r.output);
    return readFile(out);
}

fs::path testData(const std::string& name)
{
    return fs::path(PYROVANE_SOURCE_DIR) / "tests" / "engine_audio" / "data" / name;
}

std::string firstDifference(const std::string& ours, const std::string& theirs)
{
    // With both ends given, the search stops at the shorter string, so a pure prefix is reported
    // as differing at its own length.
    auto [a, b] = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
    if (a == ours.end() && b == theirs.end())
        return {};
    return "ours " + std::to_string(ours.size()) + " bytes, ffmpeg " + std::to_string(theirs.size()) +
           " bytes, first difference at byte " + std::to_string(a - ours.begin());
}

} // namespace pyrovane::test
