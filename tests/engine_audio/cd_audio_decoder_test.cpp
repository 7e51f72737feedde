// Decoding to CD audio: every format gives exactly the bytes of
//   ffmpeg -i SRC -f s16le -ar 44100 -ac 2 OUT
// through each way the decoder hands them out; damage ends the decoding with
// the file's name; stopping and a failing receiver end it at once.

#include "engine/audio/audio_probe.h"
#include "engine/audio/cd_audio_decoder.h"
#include "engine/audio/cd_sectors.h"
#include "tests/engine_audio/audio_sources.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace pyrovane::engine::audio;
using namespace pyrovane::test;

namespace {

struct FormatCase {
    const char* name;
    const char* file;
    int channels;
    const char* layout;
    int sampleRate;
    double seconds;
    std::vector<std::string> encoder;  // empty: the file is checked in under data/
};

std::ostream& operator<<(std::ostream& os, const FormatCase& c)
{
    return os << c.name;
}

// The APE file was made with Debian's libjmac-java (no other APE encoder is
// packaged) from a 1-second WAV of a 440 Hz left and 660 Hz right tone:
//   ffmpeg -f lavfi -i "sine=frequency=440:duration=1" -f lavfi -i "sine=frequency=660:duration=1"
//          -filter_complex amerge=inputs=2 -c:a pcm_s16le tone.wav
//   jmac c2 tone.wav sine_440_660_1s.ape
const std::vector<FormatCase> kFormats = {
    {"WavStereo44k", "tone.wav", 2, "stereo", 44100, 2.0, {"-c:a", "pcm_s16le"}},
    {"WavMono48k", "mono48k.wav", 1, "mono", 48000, 1.5, {"-c:a", "pcm_s16le"}},
    {"Wave24Bit96k", "hires.wave", 2, "stereo", 96000, 1.0, {"-c:a", "pcm_s24le", "-f", "wav"}},
    {"Flac", "tone.flac", 2, "stereo", 44100, 3.0, {"-c:a", "flac"}},
    {"Mp3", "tone.mp3", 2, "stereo", 44100, 4.0, {"-c:a", "libmp3lame", "-b:a", "192k"}},
    {"Mp3Mono22k", "low.mp3", 1, "mono", 22050, 1.2, {"-c:a", "libmp3lame"}},
    {"OggVorbis", "vorbis.ogg", 2, "stereo", 44100, 5.0, {"-c:a", "libvorbis"}},
    {"OggOpus", "opus.ogg", 2, "stereo", 48000, 2.5, {"-c:a", "libopus"}},
    {"OggFlac", "flac.ogg", 2, "stereo", 44100, 1.0, {"-c:a", "flac"}},
    {"M4aAac", "aac.m4a", 2, "stereo", 44100, 3.0, {"-c:a", "aac"}},
    {"M4aAlac", "alac.m4a", 2, "stereo", 44100, 2.0, {"-c:a", "alac"}},
    {"WmaV2", "tone.wma", 2, "stereo", 44100, 2.0, {"-c:a", "wmav2"}},
    {"Ac3Stereo", "tone.ac3", 2, "stereo", 44100, 2.0, {"-c:a", "ac3"}},
    {"Ac3Surround51", "surround.ac3", 6, "5.1", 48000, 3.0, {"-c:a", "ac3"}},
    {"AdtsAac", "tone.aac", 2, "stereo", 44100, 1.5, {"-c:a", "aac", "-f", "adts"}},
    {"Ape", "sine_440_660_1s.ape", 2, "stereo", 44100, 1.0, {}},
    // CUE sheets name WAVE, MP3 and AIFF files; AIFF is big-endian.
    {"Aiff", "track.aiff", 2, "stereo", 44100, 1.0, {"-c:a", "pcm_s16be"}},
};

class CdAudioFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CdAudioFormats, EveryWayOfReadingGivesTheFfmpegBytes)
{
    const FormatCase& c = GetParam();
    TempDir dir("pyrovane-audio");
    fs::path source = c.encoder.empty() ? testData(c.file) : dir / c.file;
    if (!c.encoder.empty())
        makeAudioFile(source, sineTones(c.channels, c.layout, c.sampleRate, c.seconds), c.encoder);
    const std::string reference = ffmpegCdAudio(source, dir.path());
    ASSERT_GT(reference.size(), 44100u * 4 / 2) << "ffmpeg gave next to nothing";

    ProbeResult probe = probeAudioFile(source);
    EXPECT_TRUE(probe.accepted()) << probe.error.text;

    // Pieces handed to a receiver.
    std::string pieces;
    DecodeResult decoded = decodeToCdAudio(source, [&](const uint8_t* data, size_t size) {
        EXPECT_EQ(size % kCdFrameBytes, 0u);
        pieces.append(reinterpret_cast<const char*>(data), size);
        return true;
    });
    ASSERT_TRUE(decoded.ok()) << decoded.error.text;
    EXPECT_EQ(decoded.bytes, pieces.size());
    EXPECT_EQ(firstDifference(pieces, reference), "");

    // The exact-length pass.
    DecodeResult measured = measureCdAudio(source);
    ASSERT_TRUE(measured.ok()) << measured.error.text;
    EXPECT_EQ(measured.bytes, reference.size());
    EXPECT_EQ(measured.sampleFrames() * kCdFrameBytes, reference.size());

    // Reads of an odd size that split sample frames.
    {
        CdAudioDecoder decoder;
        ASSERT_TRUE(decoder.open(source)) << decoder.error().text;
        std::string read;
        std::vector<uint8_t> buffer(3001);
        size_t n;
        while ((n = decoder.read(buffer.data(), buffer.size())) > 0)
            read.append(reinterpret_cast<const char*>(buffer.data()), n);
        EXPECT_TRUE(decoder.finished());
        EXPECT_FALSE(decoder.error().failed()) << decoder.error().text;
        EXPECT_EQ(decoder.bytesDone(), reference.size());
        EXPECT_EQ(firstDifference(read, reference), "");
    }

    // Whole sectors for the writer: the samples, then zeros to the end of
    // the last sector.
    {
        CdAudioDecoder decoder;
        ASSERT_TRUE(decoder.open(source)) << decoder.error().text;
        std::string sectors;
        std::vector<uint8_t> buffer(7 * kCdSectorBytes, 0xEE);
        size_t n;
        while ((n = decoder.readSectors(buffer.data(), 7)) > 0)
            sectors.append(reinterpret_cast<const char*>(buffer.data()), n * kCdSectorBytes);
        EXPECT_TRUE(decoder.finished());
        EXPECT_FALSE(decoder.error().failed()) << decoder.error().text;
        ASSERT_EQ(sectors.size(), cdSectorsFor(reference.size()) * kCdSectorBytes);
        EXPECT_EQ(sectors.size() - reference.size(), cdSectorPadding(reference.size()));
        EXPECT_EQ(firstDifference(sectors.substr(0, reference.size()), reference), "");
        EXPECT_EQ(sectors.find_first_not_of('\0', reference.size()), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CdAudioFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// A stream whose sample rate changes on the way (MP3 frames of 48 kHz, then
// 44.1 kHz, then 48 kHz again): the conversion is set up anew at each change
// exactly as the ffmpeg program does it.
TEST(CdAudioDecoder, SampleRateChangeInsideTheStreamMatchesFfmpeg)
{
    TempDir dir("pyrovane-audio");
    std::string joined;
    for (int rate : {48000, 44100, 48000}) {
        fs::path part = dir / ("part" + std::to_string(rate) + ".mp3");
        makeAudioFile(part, sineTones(2, "stereo", rate, 1.0),
                      {"-c:a", "libmp3lame", "-write_xing", "0", "-id3v2_version", "0", "-map_metadata", "-1"});
        joined += readFile(part);
    }
    fs::path source = dir / "changing.mp3";
    writeFile(source, joined);
    const std::string reference = ffmpegCdAudio(source, dir.path());

    std::string ours;
    DecodeResult decoded = decodeToCdAudio(source, [&](const uint8_t* data, size_t size) {
        ours.append(reinterpret_cast<const char*>(data), size);
        return true;
    });
    ASSERT_TRUE(decoded.ok()) << decoded.error.text;
    EXPECT_EQ(firstDifference(ours, reference), "");
}

// Damage the decoder or demuxer notices ends the decoding with a failure
// naming the file, never a shorter track reported as complete. The probe
// looks at the start only: damage further in passes it.
struct DamageCase {
    const char* name;
    const char* file;
    std::vector<std::string> encoder;  // empty: the checked-in APE file
    double keep;                       // truncate to this share of the file; 0: do not truncate
    double flipAt;                     // flip 400 bytes at this share of the file; 0: none
    bool probeRefuses;
};

std::ostream& operator<<(std::ostream& os, const DamageCase& c)
{
    return os << c.name;
}

const std::vector<DamageCase> kDamage = {
    {"TruncatedFlac", "cut.flac", {"-c:a", "flac"}, 0.6, 0, false},
    {"TruncatedWav", "cut.wav", {"-c:a", "pcm_s16le"}, 0.6, 0, false},
    {"TruncatedWma", "cut.wma", {"-c:a", "wmav2"}, 0.6, 0, false},
    {"TruncatedM4a", "cut.m4a", {"-c:a", "aac"}, 0.6, 0, true},
    {"TruncatedApe", "cut.ape", {}, 0.6, 0, true},
    {"DamagedMp3", "bad.mp3", {"-c:a", "libmp3lame"}, 0, 0.4, false},
    {"DamagedAdtsAac", "bad.aac", {"-c:a", "aac", "-f", "adts"}, 0, 0.4, false},
    {"DamagedAc3", "bad.ac3", {"-c:a", "ac3"}, 0, 0.4, false},
};

class DamagedFiles : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFiles, FailWithTheFileNameInsteadOfAShortTrack)
{
    const DamageCase& c = GetParam();
    TempDir dir("pyrovane-audio");
    std::string bytes;
    if (c.encoder.empty()) {
        bytes = readFile(testData("sine_440_660_1s.ape"));
    } else {
        fs::path whole = dir / ("whole-" + std::string(c.file));
        makeAudioFile(whole, sineTones(2, "stereo", 44100, 3.0), c.encoder);
        bytes = readFile(whole);
    }
    ASSERT_GT(bytes.size(), 4000u);
    if (c.keep > 0)
        bytes.resize(static_cast<size_t>(bytes.size() * c.keep));
    if (c.flipAt > 0)
        for (size_t i = 0; i < 400; ++i)
            bytes[static_cast<size_t>(bytes.size() * c.flipAt) + i] ^= 0x5A;
    fs::path source = dir / c.file;
    writeFile(source, bytes);

    ProbeResult probe = probeAudioFile(source);
    EXPECT_EQ(!probe.accepted(), c.probeRefuses) << probe.error.text;
    if (!probe.accepted()) {
        EXPECT_NE(probe.error.text.find(source.string()), std::string::npos) << probe.error.text;
    }

    uint64_t received = 0;
    DecodeResult decoded = decodeToCdAudio(source, [&](const uint8_t*, size_t size) {
        received += size;
        return true;
    });
    ASSERT_FALSE(decoded.ok()) << "decoded " << decoded.bytes << " bytes as if complete";
    EXPECT_NE(decoded.error.text.find(source.string()), std::string::npos) << decoded.error.text;
    EXPECT_EQ(decoded.bytes, received);
    if (probe.accepted()) {
        EXPECT_EQ(decoded.error.failure, AudioFailure::decodeFailed) << decoded.error.text;
    }

    EXPECT_FALSE(measureCdAudio(source).ok());

    CdAudioDecoder decoder;
    if (decoder.open(source)) {
        std::vector<uint8_t> buffer(16 * kCdSectorBytes);
        while (decoder.readSectors(buffer.data(), 16) > 0) {
        }
        EXPECT_FALSE(decoder.finished());
        EXPECT_TRUE(decoder.error().failed());
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFiles, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

class CdAudioDecoderRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        source_ = dir_ / "long.flac";
        makeAudioFile(source_, sineTones(2, "stereo", 44100, 5.0), {"-c:a", "flac"});
    }
    TempDir dir_{"pyrovane-audio"};
    fs::path source_;
};

TEST_F(CdAudioDecoderRun, StopRequestEndsTheDecodingAsCancelled)
{
    std::atomic<bool> stop{false};
    int pieces = 0;
    DecodeResult result = decodeToCdAudio(
        source_,
        [&](const uint8_t*, size_t) {
            if (++pieces == 3)
                stop = true;
            return true;
        },
        &stop);
    EXPECT_EQ(result.error.failure, AudioFailure::cancelled);
    EXPECT_NE(result.error.text.find(source_.string()), std::string::npos);
    EXPECT_EQ(pieces, 3);
    EXPECT_LT(result.bytes, 5u * 44100 * 4);

    DecodeResult measured = measureCdAudio(source_, &stop);
    EXPECT_EQ(measured.error.failure, AudioFailure::cancelled);
    EXPECT_EQ(measured.bytes, 0u);
}

TEST_F(CdAudioDecoderRun, ReceiverThatGivesUpEndsTheDecoding)
{
    int calls = 0;
    DecodeResult result = decodeToCdAudio(source_, [&](const uint8_t*, size_t) {
        ++calls;
        return false;
    });
    EXPECT_EQ(result.error.failure, AudioFailure::consumerFailed);
    EXPECT_NE(result.error.text.find(source_.string()), std::string::npos);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result.bytes, 0u);
}

// The sector arithmetic the writer and the capacity rely on, at the edges
// of a sector.
TEST(CdSectors, LengthsAndPadding)
{
    struct Row {
        uint64_t bytes;
        uint64_t sectors;
        uint32_t padding;
    };
    for (const Row& r : std::vector<Row>{{0, 0, 0},
                                         {4, 1, 2348},
                                         {2352, 1, 0},
                                         {2356, 2, 2348},
                                         {44100 * 4, 75, 0},
                                         {44100 * 4 + 4, 76, 2348}}) {
        EXPECT_EQ(cdSectorsFor(r.bytes), r.sectors) << r.bytes;
        EXPECT_EQ(cdSectorPadding(r.bytes), r.padding) << r.bytes;
    }
    EXPECT_EQ(cdSectorsForMicroseconds(1'000'000), 75u);
    EXPECT_EQ(cdSectorsForMicroseconds(1'000'001), 76u);
    EXPECT_EQ(cdSectorsForMicroseconds(0), 0u);
}

} // namespace
