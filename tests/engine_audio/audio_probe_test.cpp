// The probe and the play time: what they refuse (without blocking on
// FIFOs or devices), how they round, and where the length comes from; the
// names of the decoder plug-ins the tools load.

#include "engine/audio/audio_probe.h"
#include "engine/audio/cd_audio_decoder.h"
#include "engine/audio/decoder_plugins.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pyrovane::engine::audio;
using namespace pyrovane::test;

namespace {

// Runs `call` on a thread and fails the test when it does not return
// within a few seconds. A FIFO is opened for writing then, so that a call
// stuck on it comes back and the test ends.
template <typename T>
T withinSeconds(const std::function<T()>& call, const fs::path& fifo, bool& timedOut)
{
    std::future<T> f = std::async(std::launch::async, call);
    timedOut = f.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (timedOut && !fifo.empty()) {
        int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    return f.get();
}

struct RefusalCase {
    const char* name;
    // Makes the path in `dir` (or names one outside it); returns it.
    std::function<fs::path(const fs::path& dir)> make;
    AudioFailure failure;
    bool fifo = false;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c)
{
    return os << c.name;
}

const std::vector<RefusalCase> kRefusals = {
    {"MissingFile", [](const fs::path& d) { return d / "gone.mp3"; }, AudioFailure::missing},
    {"FifoNamedWav",
     [](const fs::path& d) {
         fs::path p = d / "x.wav";
         ::mkfifo(p.c_str(), 0600);
         return p;
     },
     AudioFailure::notRegularFile, true},
    {"LinkToFifo",
     [](const fs::path& d) {
         ::mkfifo((d / "pipe").c_str(), 0600);
         fs::create_symlink(d / "pipe", d / "link.flac");
         return d / "link.flac";
     },
     AudioFailure::notRegularFile, true},
    // Read as a file, it would never end.
    {"EndlessDevice", [](const fs::path&) { return fs::path("/dev/zero"); }, AudioFailure::notRegularFile},
    {"FolderNamedMp3",
     [](const fs::path& d) {
         fs::create_directory(d / "album.mp3");
         return d / "album.mp3";
     },
     AudioFailure::notRegularFile},
    {"EmptyFile",
     [](const fs::path& d) {
         writeFile(d / "empty.wav", "");
         return d / "empty.wav";
     },
     AudioFailure::unknownFormat},
    {"TextNamedMp3",
     [](const fs::path& d) {
         writeFile(d / "notes.mp3", "just some text\nnot audio at all\n");
         return d / "notes.mp3";
     },
     AudioFailure::unknownFormat},
    {"VideoWithoutAudio",
     [](const fs::path& d) {
         fs::path p = d / "picture.mkv";
         ToolResult r = runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=d=1:s=64x48",
                                 "-c:v", "mpeg4", p.string()});
         EXPECT_EQ(r.exitCode, 0) << r.output;
         return p;
     },
     AudioFailure::noAudioStream},
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusals, ProbePlayTimeAndDecoderRefuseWithTheReasonAndDoNotBlock)
{
    const RefusalCase& c = GetParam();
    TempDir dir("pyrovane-audio");
    fs::path path = c.make(dir.path());
    fs::path fifo = c.fifo ? fs::canonical(path) : fs::path();
    bool timedOut = false;

    ProbeResult probe = withinSeconds<ProbeResult>([&] { return probeAudioFile(path); }, fifo, timedOut);
    EXPECT_FALSE(timedOut) << "the probe blocked";
    EXPECT_FALSE(probe.accepted());
    EXPECT_EQ(probe.error.failure, c.failure) << probe.error.text;
    EXPECT_NE(probe.error.text.find(path.string()), std::string::npos) << probe.error.text;

    PlayTime time = withinSeconds<PlayTime>([&] { return audioPlayTime(path); }, fifo, timedOut);
    EXPECT_FALSE(timedOut) << "the play time blocked";
    EXPECT_EQ(time.seconds, 0u);
    EXPECT_EQ(time.error.failure, c.failure) << time.error.text;

    DecodeResult decoded =
        withinSeconds<DecodeResult>([&] { return measureCdAudio(path); }, fifo, timedOut);
    EXPECT_FALSE(timedOut) << "the decoder blocked";
    EXPECT_EQ(decoded.error.failure, c.failure) << decoded.error.text;
    EXPECT_EQ(decoded.bytes, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, Refusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Play times in whole seconds, rounded up, from the container. The lengths
// are chosen away from whole seconds wherever an encoder's delay and padding
// could move the container's length across one.
struct PlayTimeCase {
    const char* name;
    const char* file;
    std::string lavfi;
    std::vector<std::string> encoder;
    double seconds;  // of the source
    uint32_t expected;
};

std::ostream& operator<<(std::ostream& os, const PlayTimeCase& c)
{
    return os << c.name;
}

const std::vector<PlayTimeCase> kPlayTimes = {
    {"WholeSecondsStayWhole", "exact.wav", sineTones(2, "stereo", 44100, 2.0), {"-c:a", "pcm_s16le"}, 2.0, 2},
    {"ABitMoreRoundsUp", "over.wav", sineTones(2, "stereo", 44100, 2.02), {"-c:a", "pcm_s16le"}, 2.02, 3},
    {"Flac", "t.flac", sineTones(2, "stereo", 44100, 1.5), {"-c:a", "flac"}, 1.5, 2},
    {"Mp3", "t.mp3", sineTones(2, "stereo", 44100, 2.5), {"-c:a", "libmp3lame"}, 2.5, 3},
    {"OggVorbis", "t.ogg", sineTones(2, "stereo", 44100, 3.5), {"-c:a", "libvorbis"}, 3.5, 4},
    {"M4aAac", "t.m4a", sineTones(2, "stereo", 44100, 4.5), {"-c:a", "aac"}, 4.5, 5},
    {"Ac3", "t.ac3", sineTones(2, "stereo", 48000, 1.5), {"-c:a", "ac3"}, 1.5, 2},
    // A raw AAC stream has no length in a header, and one that starts
    // silent has a bit rate at its start that says nothing about the rest:
    // FFmpeg's estimate from it is over a minute. The packets' own times
    // give the real length.
    {"AdtsAacStartingSilent", "quiet.aac",
     "aevalsrc=if(lt(t\\,2)\\,0\\,random(0)-0.5)|if(lt(t\\,2)\\,0\\,random(1)-0.5):c=stereo:s=44100:d=4.5",
     {"-c:a", "aac", "-f", "adts"}, 4.5, 5},
};

class PlayTimes : public ::testing::TestWithParam<PlayTimeCase> {};

TEST_P(PlayTimes, WholeSecondsRoundedUpFromTheContainer)
{
    const PlayTimeCase& c = GetParam();
    TempDir dir("pyrovane-audio");
    fs::path source = dir / c.file;
    makeAudioFile(source, c.lavfi, c.encoder);

    PlayTime time = audioPlayTime(source);
    EXPECT_FALSE(time.error.failed()) << time.error.text;
    EXPECT_EQ(time.seconds, c.expected);
    EXPECT_NEAR(static_cast<double>(time.microseconds) / 1e6, c.seconds, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Files, PlayTimes, ::testing::ValuesIn(kPlayTimes),
                         [](const auto& info) { return std::string(info.param.name); });

// The probe decodes the start only: a file damaged further in passes it, and
// its play time still comes from the container. The exact length needs the
// decoding pass, which finds the damage.
TEST(Probe, LooksAtTheStartOnly)
{
    TempDir dir("pyrovane-audio");
    fs::path whole = dir / "whole.mp3";
    makeAudioFile(whole, sineTones(2, "stereo", 44100, 4.5), {"-c:a", "libmp3lame"});
    std::string bytes = readFile(whole);
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    fs::path damaged = dir / "damaged.mp3";
    writeFile(damaged, bytes);

    ProbeResult probe = probeAudioFile(damaged);
    EXPECT_TRUE(probe.accepted()) << probe.error.text;
    EXPECT_EQ(audioPlayTime(damaged).seconds, 5u);
    DecodeResult decoded = measureCdAudio(damaged);
    EXPECT_EQ(decoded.error.failure, AudioFailure::decodeFailed);
}

TEST(DecoderPlugins, TheToolsNamesLoadAndOthersFail)
{
    struct Row {
        const char* name;
        bool accepted;
    };
    for (const Row& r : std::vector<Row>{{"bassmix.dll", true},
                                         {"bass_ape.dll", true},
                                         {"bass_ac3.dll", true},
                                         {"bassalac.dll", true},
                                         {"bassflac.dll", true},
                                         {"basswv.dll", true},
                                         {"basswma.dll", true},
                                         {"tags.dll", true},
                                         {"BASS_APE.DLL", true},
                                         {"bass_aac.dll", false},
                                         {"bass_ape", false},
                                         {"", false},
                                         {"plugins/bass_ape.dll", false}}) {
        std::string error = "stale";
        EXPECT_EQ(acceptDecoderPlugin(r.name, error), r.accepted) << r.name;
        if (r.accepted) {
            EXPECT_EQ(error, "") << r.name;
        } else {
            EXPECT_NE(error.find(std::string("\"") + r.name + "\""), std::string::npos) << error;
        }
    }
}

} // namespace
