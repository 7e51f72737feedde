#pragma once

// The encoder option strings of the DVD conversion and what they mean for
// FFmpeg's libraries. The strings use the ffmpeg program's option syntax,
// whose "-target pal-dvd"/"-target ntsc-dvd" is a shorthand of that program
// only: it is expanded here into the settings it stands for, and the
// string's own options then override them, as the program does.

#include <QString>

#include <cstdint>
#include <optional>

namespace pyrovane::vidorra {

// The option string of a DVD mode (`int_Pal`): 0 PAL 16:9, 1 PAL 4:3,
// 2 NTSC 16:9, 3 NTSC 4:3; any other value converts as 0.
QString dvdEncoderOptions(int intPal);

// Whether a DVD mode is NTSC (its dvdauthor VIDEO_FORMAT); other values
// than 2 and 3 are PAL, as they convert.
bool isNtscMode(int intPal);

struct DvdEncodeSettings {
    QString muxer;              // "dvd": MPEG-2 program stream
    int packetSize = 0;         // bytes per pack
    int64_t muxRate = 0;        // bits per second
    int64_t preloadMicros = 500000; // initial demux-decode delay
    int64_t maxDelayMicros = 700000; // the program's default -muxdelay

    QString videoCodec;
    QString pixelFormat;
    int width = 0, height = 0;
    int frameRateNum = 0, frameRateDen = 1;
    int gopSize = 0;
    int64_t videoBitRate = 0, maxRate = 0, minRate = 0, bufferSize = 0;
    int aspectNum = 0, aspectDen = 0; // display aspect; 0 keeps the source's

    QString audioCodec;
    int64_t audioBitRate = 0;
    int channels = 0;   // 0 keeps the source's
    int sampleRate = 0; // 0 keeps the source's

    bool subtitles = true; // "-sn" drops them

    bool operator==(const DvdEncodeSettings&) const = default;
};

// The settings an option string asks for; nullopt with a reason in `error`
// for an option or value this conversion does not know.
std::optional<DvdEncodeSettings> parseEncoderOptions(const QString& options, QString* error = nullptr);

} // namespace pyrovane::vidorra
