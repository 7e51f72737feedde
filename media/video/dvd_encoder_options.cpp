/*
 * Turns a DVD mode number into an option string in the ffmpeg program's syntax, and turns such a
 * string into a filled settings struct. Words are read from left to right and write straight into
 * one struct, so the last option that touches a field decides its value. A target therefore has to
 * stand before the options that refine it, as it does in the strings built here. The first bad
 * option or value ends the parse with a reason, and no half-filled settings get out.
 */
#include "media/video/dvd_encoder_options.h"

#include "shell/settings.h"

#include <QStringList>

namespace pyrovane::vidorra {

namespace {

// A number with the program's SI suffixes ("5000k", "9M", "192000").
std::optional<int64_t> parseNumber(const QString& text)
{
    // A suffix is cut off before the digits are read: "5000k" becomes 5000 times 1000, which is
    // 5000000, while "192000" keeps the scale 1. Empty text, a lone "k" and a negative number give
    // nullopt; zero is accepted.
    QString digits = text;
    int64_t scale = 1;
    if (!digits.isEmpty()) {
        const QChar last = digits.back();
        if (last == u'k' || last == u'K')
            scale = 1000;
        else if (last == u'M')
            scale = 1000 * 1000;
        else if (last == u'G')
            scale = 1000 * 1000 * 1000;
        if (scale != 1)
            digits.chop(1);
    }
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value * scale;
}

// Accepts "25" as 25/1 and "30000/1001" as a pair, so a rate can be written either way. Both parts
// must be positive. On failure the outputs may already be overwritten, which is harmless as the
// caller then drops the whole struct.
bool parseRatio(const QString& text, QChar separator, int& num, int& den)
{
    const QStringList parts = text.split(separator);
    if (parts.size() == 1) {
        bool ok = false;
        num = parts[0].toInt(&ok);
        den = 1;
        return ok && num > 0;
    }
    if (parts.size() != 2)
        return false;
    bool a = false, b = false;
    num = parts[0].toInt(&a);
    den = parts[1].toInt(&b);
    return a && b && num > 0 && den > 0;
}

// What the program's DVD targets set before the string's own options.
bool applyTarget(const QString& target, DvdEncodeSettings& s)
{
    // An unknown name is refused before any field changes. Channels, aspect, subtitles and the two
    // delays are not part of a target and keep what they had.
    const bool pal = target == QLatin1String("pal-dvd");
    if (!pal && target != QLatin1String("ntsc-dvd"))
        return false;
    s.muxer = QStringLiteral("dvd");
    s.packetSize = 2048;
    s.muxRate = 10080000;
    s.videoCodec = QStringLiteral("mpeg2video");
    s.pixelFormat = QStringLiteral("yuv420p");
    s.width = 720;
    s.height = pal ? 576 : 480;
    // 30000/1001 is about 29.97 frames a second, kept as a fraction so that rounding cannot build
    // up over a long film.
    s.frameRateNum = pal ? 25 : 30000;
    s.frameRateDen = pal ? 1 : 1001;
    // Both lengths last about 0.6 seconds: 15 frames at 25 a second, 18 at 29.97.
    s.gopSize = pal ? 15 : 18;
    s.videoBitRate = 6000000;
    s.maxRate = 9000000;
    s.minRate = 0;
    // Counted in bits, as libavcodec expects: 1835008 / 8 is 229376 bytes, or 224 KiB.
    s.bufferSize = 1835008;
    s.audioCodec = QStringLiteral("ac3");
    s.audioBitRate = 448000;
    s.sampleRate = 48000;
    return true;
}

} // namespace

QString dvdEncoderOptions(int intPal)
{
    const bool ntsc = isNtscMode(intPal);
    const bool fourThree = intPal == 1 || intPal == 3;
    // The target comes first because it would otherwise reset the rates after it: here 5000k
    // replaces its 6000000 for video and 192k its 448000 for audio.
    return QStringLiteral("-target %1 -c:v mpeg2video -pix_fmt yuv420p -b:v 5000k -c:a ac3 -b:a 192k -ac 2 "
                          "-ar 48000 -aspect %2 -sn")
        .arg(ntsc ? QStringLiteral("ntsc-dvd") : QStringLiteral("pal-dvd"),
             fourThree ? QStringLiteral("4:3") : QStringLiteral("16:9"));
}

bool isNtscMode(int intPal)
{
    return shell::dvdModeIsNtsc(intPal);
}

std::optional<DvdEncodeSettings> parseEncoderOptions(const QString& options, QString* error)
{
    DvdEncodeSettings s;
    const QStringList words = options.split(u' ', Qt::SkipEmptyParts);
    auto fail = [error](const QString& why) -> std::optional<DvdEncodeSettings> {
        if (error != nullptr)
            *error = why;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& option = words[i];
        if (option == QLatin1String("-sn")) {
            s.subtitles = false;
            continue;
        }
        if (i + 1 >= words.size())
            return fail(QStringLiteral("The option %1 has no value.").arg(option));
        // The value is consumed here, so the loop's own step lands on the next option; `option`
        // still refers to the earlier word.
        const QString value = words[++i];
        auto number = [&](int64_t& field) {
            auto n = parseNumber(value);
            if (n)
                field = *n;
            return n.has_value();
        };
        bool ok = true;
        if (option == QLatin1String("-target")) {
            ok = applyTarget(value, s);
        } else if (option == QLatin1String("-c:v") || option == QLatin1String("-vcodec")) {
            s.videoCodec = value;
        } else if (option == QLatin1String("-c:a") || option == QLatin1String("-acodec")) {
            s.audioCodec = value;
        } else if (option == QLatin1String("-pix_fmt")) {
            s.pixelFormat = value;
        } else if (option == QLatin1String("-b:v")) {
            ok = number(s.videoBitRate);
        } else if (option == QLatin1String("-b:a")) {
            ok = number(s.audioBitRate);
        } else if (option == QLatin1String("-maxrate:v") || option == QLatin1String("-maxrate")) {
            ok = number(s.maxRate);
        } else if (option == QLatin1String("-minrate:v") || option == QLatin1String("-minrate")) {
            ok = number(s.minRate);
        } else if (option == QLatin1String("-bufsize:v") || option == QLatin1String("-bufsize")) {
            ok = number(s.bufferSize);
        } else if (option == QLatin1String("-g")) {
            // Values for int fields go through a 64-bit local and a range check, so an accepted
            // number fits the narrower type.
            int64_t g = 0;
            ok = number(g) && g > 0 && g < 10000;
            s.gopSize = static_cast<int>(g);
        } else if (option == QLatin1String("-ac")) {
            int64_t c = 0;
            ok = number(c) && c > 0 && c <= 8;
            s.channels = static_cast<int>(c);
        } else if (option == QLatin1String("-ar")) {
            int64_t r = 0;
            ok = number(r) && r > 0 && r <= 384000;
            s.sampleRate = static_cast<int>(r);
        } else if (option == QLatin1String("-aspect")) {
            ok = parseRatio(value, u':', s.aspectNum, s.aspectDen);
        } else if (option == QLatin1String("-s")) {
            ok = parseRatio(value, u'x', s.width, s.height);
        } else if (option == QLatin1String("-r")) {
            ok = parseRatio(value, u'/', s.frameRateNum, s.frameRateDen);
        } else if (option == QLatin1String("-f")) {
            s.muxer = value;
        } else {
            return fail(QStringLiteral("The encoder option %1 is not supported.").arg(option));
        }
        if (!ok)
            return fail(QStringLiteral("The value %1 of the encoder option %2 is not valid.").arg(value, option));
    }
    // Catches an empty string and one that sets just a few fields. A missing audio codec is
    // allowed and means that the conversion leaves audio out.
    if (s.muxer.isEmpty() || s.videoCodec.isEmpty() || s.width <= 0 || s.height <= 0 || s.frameRateNum <= 0)
        return fail(QStringLiteral("The encoder options name no DVD target."));
    return s;
}

} // namespace pyrovane::vidorra
