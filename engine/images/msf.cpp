/*
 * Converts between frame counts, LBAs, minute/second/frame times, BCD bytes and text. absoluteMsf
 * and lbaOfAbsolute are inverses around the 150-sector offset and must agree on how lead-in
 * addresses wrap at 100 minutes.
 */
#include "engine/images/msf.h"

#include <cstdio>

namespace pyrovane::images {

Msf msfOfFrames(int64_t frames)
{
    if (frames < 0)
        frames = 0;
    Msf m;
    // Minutes are not wrapped, so long images give values above 99.
    m.minute = int(frames / kFramesPerMinute);
    m.second = int(frames / kFramesPerSecond % 60);
    m.frame = int(frames % kFramesPerSecond);
    return m;
}

Msf absoluteMsf(int32_t lba)
{
    // LBA -151 gives -1 frames, which wraps to 449999, or 99:59:74.
    int64_t frames = int64_t(lba) + kFirstPregap;
    if (frames < 0)
        frames += int64_t(100) * kFramesPerMinute; // lead-in: counts down from 100:00:00
    return msfOfFrames(frames);
}

int32_t lbaOfAbsolute(const Msf& m)
{
    int64_t frames = framesOf(m);
    // Undoes the wrap: 99:59:74 becomes -1 frame and so LBA -151.
    if (m.minute >= 90)
        frames -= int64_t(100) * kFramesPerMinute;
    return int32_t(frames - kFirstPregap);
}

uint8_t toBcd(int value)
{
    if (value < 0 || value > 99)
        value = 0;
    return uint8_t((value / 10) << 4 | value % 10);
}

std::optional<int> fromBcd(uint8_t b)
{
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
        return std::nullopt;
    return (b >> 4) * 10 + (b & 0x0F);
}

std::optional<Msf> parseMsf(std::string_view text)
{
    // Three fields of digits separated by ':'.
    int fields[3] = {0, 0, 0};
    size_t at = 0;
    for (int f = 0; f < 3; ++f) {
        size_t digits = 0;
        int value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Six digits at most keep the minutes within an int.
            if (++digits > (f == 0 ? 6u : 2u))
                return std::nullopt;
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (digits == 0)
            return std::nullopt;
        fields[f] = value;
        if (f < 2) {
            if (at >= text.size() || text[at] != ':')
                return std::nullopt;
            ++at;
        }
    }
    // Also refuses trailing text after the frames.
    if (at != text.size() || fields[1] >= 60 || fields[2] >= kFramesPerSecond)
        return std::nullopt;
    return Msf{fields[0], fields[1], fields[2]};
}

std::string formatMsf(const Msf& m)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", m.minute, m.second, m.frame);
    return buffer;
}

} // namespace pyrovane::images
