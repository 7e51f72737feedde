// The DVD conversion through FFmpeg's libraries, judged by ffprobe against
// the ffmpeg program given the same option string.

#include "media/video/dvd_encoder_options.h"
#include "media/video/video_converter.h"
#include "tests/media_video/video_test_support.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace vidorra = pyrovane::vidorra;
using namespace pyrovane::test;

namespace {

TEST(DvdEncoderOptions, OneStringPerMode)
{
    const QString pal169 = "-target pal-dvd -c:v mpeg2video -pix_fmt yuv420p -b:v 5000k -c:a ac3 -b:a 192k -ac 2 "
                           "-ar 48000 -aspect 16:9 -sn";
    const QString pal43 = "-target pal-dvd -c:v mpeg2video -pix_fmt yuv420p -b:v 5000k -c:a ac3 -b:a 192k -ac 2 "
                          "-ar 48000 -aspect 4:3 -sn";
    const QString ntsc169 = "-target ntsc-dvd -c:v mpeg2video -pix_fmt yuv420p -b:v 5000k -c:a ac3 -b:a 192k -ac 2 "
                            "-ar 48000 -aspect 16:9 -sn";
    const QString ntsc43 = "-target ntsc-dvd -c:v mpeg2video -pix_fmt yuv420p -b:v 5000k -c:a ac3 -b:a 192k -ac 2 "
                           "-ar 48000 -aspect 4:3 -sn";
    // Modes outside 0 to 3, on either side, get the string of mode 0 and count as PAL.
    const std::pair<int, QString> rows[] = {{0, pal169}, {1, pal43}, {2, ntsc169}, {3, ntsc43},
                                            {-1, pal169}, {4, pal169}, {7, pal169}};
    for (const auto& [mode, text] : rows) {
        EXPECT_EQ(vidorra::dvdEncoderOptions(mode), text) << mode;
        EXPECT_EQ(vidorra::isNtscMode(mode), mode == 2 || mode == 3) << mode;
    }
}

TEST(DvdEncoderOptions, TheTargetExpandsUnderTheStringsOwnOptions)
{
    // Only the values that depend on the mode stand in the rows: the standard sets height, frame
    // rate and group length, and the string's own -aspect sets the ratio.
    struct Row {
        int mode;
        int height, rateNum, rateDen, gop, aspectNum, aspectDen;
    } rows[] = {
        {0, 576, 25, 1, 15, 16, 9},
        {1, 576, 25, 1, 15, 4, 3},
        {2, 480, 30000, 1001, 18, 16, 9},
        {3, 480, 30000, 1001, 18, 4, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.mode);
        const auto s = vidorra::parseEncoderOptions(vidorra::dvdEncoderOptions(r.mode));
        ASSERT_TRUE(s.has_value());
        // The comparison covers the whole struct, so a field not assigned below has to keep its
        // default in the parsed result too.
        vidorra::DvdEncodeSettings want;
        want.muxer = "dvd";
        // Muxer, packet size and mux rate are not spelled out in the string; they come from
        // expanding the DVD target, as do the frame size, the rate limits and the buffer size.
        want.packetSize = 2048;
        want.muxRate = 10080000;
        want.videoCodec = "mpeg2video";
        want.pixelFormat = "yuv420p";
        want.width = 720;
        want.height = r.height;
        want.frameRateNum = r.rateNum;
        want.frameRateDen = r.rateDen;
        want.gopSize = r.gop;
        want.videoBitRate = 5000000; // the string's 5000k over the target's 6000k
        want.maxRate = 9000000;
        want.minRate = 0;
        // That is 224 KiB given in bits: 224 * 1024 * 8 = 1835008.
        want.bufferSize = 1835008;
        want.aspectNum = r.aspectNum;
        want.aspectDen = r.aspectDen;
        want.audioCodec = "ac3";
        want.audioBitRate = 192000; // over the target's 448k
        want.channels = 2;
        want.sampleRate = 48000;
        // This is the effect of -sn at the end of the string.
        want.subtitles = false;
        EXPECT_TRUE(*s == want);
    }
    // Options later in the string win over the target, whatever they are.
    const auto later = vidorra::parseEncoderOptions("-target ntsc-dvd -g 12 -s 352x240 -r 24000/1001 -b:v 2M");
    ASSERT_TRUE(later.has_value());
    // The target alone would give 18 here, and 720 for the width checked next.
    EXPECT_EQ(later->gopSize, 12);
    EXPECT_EQ(later->width, 352);
    EXPECT_EQ(later->frameRateNum, 24000);
    // The suffix is decimal: 2M means 2 * 1000000, as 5000k means 5000000 above.
    EXPECT_EQ(later->videoBitRate, 2000000);

    // The rows cover an unknown option, an unknown target, a missing value, a value that is no
    // number, a ratio with a zero and a string without a target.
    struct Bad {
        const char* options;
        const char* reason;
    } bad[] = {
        {"-target pal-dvd -vf scale=1:1", "-vf"},
        {"-target vcd", "vcd"},
        {"-target pal-dvd -b:v", "-b:v"},
        {"-target pal-dvd -b:v fast", "fast"},
        {"-target pal-dvd -aspect 16:0", "16:0"},
        {"-c:v mpeg2video", "no DVD target"},
    };
    for (const auto& b : bad) {
        QString error;
        EXPECT_FALSE(vidorra::parseEncoderOptions(b.options, &error).has_value()) << b.options;
        // The error has to name the offending word, so that the reader can find it in a long
        // option string.
        EXPECT_TRUE(error.contains(b.reason)) << error.toStdString();
    }
}

TEST(VideoConverter, TheEncodersAreThere)
{
    // An empty text stands for success. If this fails, the conversions below cannot be expected to
    // work either.
    EXPECT_EQ(vidorra::VideoConverter::loadFailure(), QString());
    // The folder may come with or without its final slash and the result has exactly one. The
    // number is not padded.
    EXPECT_EQ(vidorra::VideoConverter::outputPath("/w/DVDVIDEO/", 3), "/w/DVDVIDEO/dvd3.mpg");
    EXPECT_EQ(vidorra::VideoConverter::outputPath("/w/DVDVIDEO", 12), "/w/DVDVIDEO/dvd12.mpg");
}

// The first bytes of every pack: an MPEG-2 pack header with the DVD mux
// rate (in units of 50 bytes a second).
void expectDvdPacks(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without a minimum size an empty file would pass, since 0 is a multiple of 2048 and the loop
    // would not run. An ASSERT in this function leaves only the function; the calling test goes
    // on.
    ASSERT_GT(bytes.size(), 2048u * 4);
    EXPECT_EQ(bytes.size() % 2048, 0u) << "whole packs";
    for (size_t pack = 0; pack < bytes.size(); pack += 2048) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pack);
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == 0xBA) << "pack at " << pack;
        // The top two bits are 01 in an MPEG-2 pack header; an MPEG-1 header has 0010 in the top
        // four.
        ASSERT_EQ(p[4] >> 6, 1) << "MPEG-2 pack header at " << pack;
        // The rate is a 22-bit number: all of bytes 10 and 11 and the top six bits of byte 12,
        // whose low two bits are markers. For DVD the bytes are 0x01, 0x89, 0xC3: 1 * 16384 + 137
        // * 64 + 48 = 25200, which is 10080000 / 8 / 50.
        const unsigned muxRate = (unsigned{p[10]} << 14) | (unsigned{p[11]} << 6) | (p[12] >> 2);
        ASSERT_EQ(muxRate, 10080000u / 8 / 50) << "pack at " << pack;
    }
}

struct ConversionRow {
    const char* label;
    // Picks the source: true for the MP4 clip, false for the AVI clip.
    bool mp4;
    int mode;
};

void PrintTo(const ConversionRow& row, std::ostream* out)
{
    *out << row.label;
}

class ConverterOutput : public testing::TestWithParam<ConversionRow> {};

TEST_P(ConverterOutput, SameParametersAsTheFfmpegProgram)
{
    const ConversionRow& row = GetParam();
    const std::filesystem::path source = row.mp4 ? clip(Clip::Mp4) : clip(Clip::Avi);
    TempDir work("video-work");
    vidorra::VideoConverter converter;
    ASSERT_TRUE(converter.start(QString::fromStdString(source.string()), QString::fromStdString(work.path().string()),
                                2, row.mode));
    // This holds as soon as start() returns, before any event has been processed.
    EXPECT_TRUE(converter.isRunning());
    const ConversionEnd end = runConversion(converter);
    ASSERT_EQ(end.finished, 1) << end.text.toStdString();
    EXPECT_EQ(end.failed + end.cancelled, 0);
    EXPECT_FALSE(converter.isRunning());
    const auto ours = work / "dvd2.mpg";
    EXPECT_EQ(end.output.toStdString(), ours.string());
    ASSERT_TRUE(std::filesystem::exists(ours));
    // Count the entries before the reference is made, since that goes into the same folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path()), std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";

    const auto reference = work / "reference.mpg";
    std::vector<std::string> args = {"-i", source.string()};
    // Splitting at single blanks is enough because no option in these strings has a blank inside
    // its value. The program thus gets the very words that the converter parses.
    for (const QString& word : vidorra::dvdEncoderOptions(row.mode).split(' '))
        args.push_back(word.toStdString());
    args.push_back(reference.string());
    std::string output;
    ASSERT_TRUE(ffmpeg(args, &output)) << output;

    const auto got = probeStreams(ours);
    const auto want = probeStreams(reference);
    // The nav packets, the video and the audio, in this order. The indexes used below depend on
    // this ASSERT.
    ASSERT_EQ(got.size(), 3u);
    // Compares each field that probeStreams asks for, so a difference in profile, field order or
    // start time fails here even though it is not checked by name below.
    EXPECT_EQ(got, want);
    const bool ntsc = vidorra::isNtscMode(row.mode);
    // The even modes are the 16:9 ones.
    const bool wide = row.mode == 0 || row.mode == 2;
    // The streams themselves, not only their likeness to the reference.
    EXPECT_EQ(got[0].at("codec_name"), "dvd_nav_packet");
    EXPECT_EQ(got[1].at("codec_name"), "mpeg2video");
    EXPECT_EQ(got[1].at("width"), "720");
    EXPECT_EQ(got[1].at("height"), ntsc ? "480" : "576");
    EXPECT_EQ(got[1].at("r_frame_rate"), ntsc ? "30000/1001" : "25/1");
    EXPECT_EQ(got[1].at("display_aspect_ratio"), wide ? "16:9" : "4:3");
    EXPECT_EQ(got[1].at("pix_fmt"), "yuv420p");
    EXPECT_EQ(got[2].at("codec_name"), "ac3");
    EXPECT_EQ(got[2].at("sample_rate"), "48000");
    EXPECT_EQ(got[2].at("channels"), "2");
    EXPECT_EQ(got[2].at("bit_rate"), "192000");

    EXPECT_NEAR(probeDuration(ours), probeDuration(reference), 0.15);
    expectDvdPacks(ours);
    // Rate conversion and the group of pictures: about the same number of
    // frames (the program lets its output run up to about two frames ahead
    // of the source's times before it drops one), an intra frame every 15
    // (PAL) or 18 (NTSC).
    const std::string types = pictureTypes(ours), wantTypes = pictureTypes(reference);
    EXPECT_LE(std::abs(static_cast<int>(types.size()) - static_cast<int>(wantTypes.size())), 3)
        << types << "\n" << wantTypes;
    const size_t gop = ntsc ? 18 : 15;
    // The test works in both directions: for PAL, frames 0, 15 and 30 must be intra frames, and no
    // other frame may be one, not even at a change of scene.
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(types[i] == 'I', i % gop == 0) << "frame " << i << " of " << types;
    // The same rate control: sizes within a tenth of each other.
    const double size = static_cast<double>(std::filesystem::file_size(ours));
    const double wantSize = static_cast<double>(std::filesystem::file_size(reference));
    EXPECT_NEAR(size / wantSize, 1.0, 0.1);
}

// Each mode runs once, and each source meets one PAL and one NTSC mode, so both clips go through a
// frame rate change.
INSTANTIATE_TEST_SUITE_P(Modes, ConverterOutput,
                         testing::Values(ConversionRow{"Mp4Pal169", true, 0}, ConversionRow{"AviNtsc43", false, 3},
                                         ConversionRow{"Mp4Ntsc169", true, 2}, ConversionRow{"AviPal43", false, 1}),
                         [](const testing::TestParamInfo<ConversionRow>& info) { return info.param.label; });

TEST(VideoConverter, ProgressAtMostTwiceASecondThenOneEnd)
{
    TempDir work("video-progress");
    vidorra::VideoConverter converter;
    // Started before the worker: the first report is sent after this
    // clock's zero, so its time bounds how many reports fit.
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(converter.start(QString::fromStdString(clip(Clip::Long).string()),
                                QString::fromStdString(work.path().string()), 1, 0));
    // A refused start must leave the running conversion alone: the first one still has to finish,
    // and the end of the test checks that no dvd2.mpg was written.
    EXPECT_FALSE(converter.start(QString::fromStdString(clip(Clip::Avi).string()),
                                 QString::fromStdString(work.path().string()), 2, 0))
        << "one source at a time";
    const ConversionEnd end = runConversion(converter, 60000, {}, &sinceStart);
    ASSERT_EQ(end.finished, 1) << end.text.toStdString();
    EXPECT_EQ(end.failed + end.cancelled, 0);
    // The ASSERT also guards the call of back() below, which needs at least one entry.
    ASSERT_GE(end.progress, 1) << "the first bytes written are reported";
    // Reports are sent at least 500 ms apart (the first at once); delivery
    // may bunch a little.
    EXPECT_LE(end.progress, end.progressMillis.back() / 500 + 2);
    // The values are checked report by report: bytes and position may stand still between two
    // reports but must not go back.
    for (size_t i = 0; i < end.progressBytes.size(); ++i) {
        EXPECT_GT(end.progressBytes[i], 0);
        // Times are in microseconds, so the twelve-second clip gives about 12000000.
        EXPECT_NEAR(static_cast<double>(end.progressTotal[i]), 12e6, 0.2e6) << "the source's duration";
        // The position may run past the total by up to one second.
        EXPECT_LE(end.progressCurrent[i], end.progressTotal[i] + 1000000);
        if (i > 0) {
            EXPECT_GE(end.progressBytes[i], end.progressBytes[i - 1]);
            EXPECT_GE(end.progressCurrent[i], end.progressCurrent[i - 1]);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(work / "dvd2.mpg"));
    EXPECT_TRUE(std::filesystem::exists(work / "dvd1.mpg"));
}

TEST(VideoConverter, CancelMidFileLeavesNoOutput)
{
    TempDir work("video-cancel");
    // An older file of that name must not pass for the cancelled result.
    writeFile(work / "dvd1.mpg", "old");
    vidorra::VideoConverter converter;
    ASSERT_TRUE(converter.start(QString::fromStdString(clip(Clip::Long).string()),
                                QString::fromStdString(work.path().string()), 1, 3));
    // The cancel comes from inside the progress handler. The first report means that bytes have
    // been written, so the conversion is stopped with a file already begun.
    const ConversionEnd end =
        runConversion(converter, 60000, [](vidorra::VideoConverter& c) { c.cancel(); });
    ASSERT_GE(end.progress, 1);
    EXPECT_EQ(end.cancelled, 1);
    EXPECT_EQ(end.finished + end.failed, 0);
    // The folder held the old dvd1.mpg before the start, so an empty folder means that this one is
    // gone too.
    EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "neither the output nor a temporary file";
    // The converter takes the next source afterwards.
    ASSERT_TRUE(converter.start(QString::fromStdString(clip(Clip::Avi).string()),
                                QString::fromStdString(work.path().string()), 2, 3));
    // A cancelled converter must return to its idle state; the next start on the same object runs
    // to a normal end.
    EXPECT_EQ(runConversion(converter).finished, 1);
}

TEST(VideoConverter, RejectedSourcesFailWithAText)
{
    TempDir work("video-rejected");
    const std::pair<std::filesystem::path, const char*> rows[] = {
        {clip(Clip::TextFile), "a text file named .mp4"},
        {work / "missing.avi", "a file that does not exist"},
        {work.path(), "a folder"},
    };
    for (const auto& [source, what] : rows) {
        SCOPED_TRACE(what);
        vidorra::VideoConverter converter;
        // The start itself succeeds even for a source that cannot be read; the rejection arrives
        // later through the failed signal, so callers have to listen for it.
        ASSERT_TRUE(converter.start(QString::fromStdString(source.string()),
                                    QString::fromStdString(work.path().string()), 1, 0));
        const ConversionEnd end = runConversion(converter);
        EXPECT_EQ(end.failed, 1);
        EXPECT_EQ(end.finished + end.cancelled, 0);
        EXPECT_FALSE(end.text.isEmpty());
        EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    }
    // Options the conversion does not know fail the same way.
    vidorra::VideoConverter converter;
    // This form of start() takes the output file and the option string directly instead of a
    // folder, a number and a mode.
    ASSERT_TRUE(converter.start(QString::fromStdString(clip(Clip::Avi).string()),
                                QString::fromStdString((work / "x.mpg").string()), "-target pal-dvd -vf hflip"));
    const ConversionEnd end = runConversion(converter);
    EXPECT_EQ(end.failed, 1);
    EXPECT_TRUE(end.text.contains("-vf"));
}

TEST(VideoConverter, DestroyedWhileRunningStopsTheWorker)
{
    TempDir work("video-destroyed");
    {
        // The inner block destroys the converter right after the start, with no event loop run in
        // between. The folder outlives it and is checked at once, so the destructor has to wait
        // until the worker has stopped and removed its file.
        vidorra::VideoConverter converter;
        ASSERT_TRUE(converter.start(QString::fromStdString(clip(Clip::Long).string()),
                                    QString::fromStdString(work.path().string()), 1, 0));
    }
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

} // namespace
