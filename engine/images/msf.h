#pragma once

// CD addresses: logical block addresses (LBA, 0 at the start of the program
// area) and minute/second/frame times (75 frames a second). The absolute time
// of a sector on the disc is its LBA plus the 150 sectors of the first pregap.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pyrovane::images {

constexpr int kFramesPerSecond = 75;
constexpr int kFramesPerMinute = 60 * kFramesPerSecond;
constexpr int kFirstPregap = 150; // sectors between absolute time 0 and LBA 0

struct Msf {
    int minute = 0;
    int second = 0;
    int frame = 0;
    bool operator==(const Msf&) const = default;
};

// Frames counted from time 0 (no offset).
constexpr int64_t framesOf(const Msf& m)
{
    return int64_t(m.minute) * kFramesPerMinute + int64_t(m.second) * kFramesPerSecond + m.frame;
}
// A frame count as a time; negative counts give a zero time.
Msf msfOfFrames(int64_t frames);
// The absolute disc time of an LBA (LBA + 150; the lead-in's negative
// addresses below -150 wrap as the Q channel writes them, from 100:00:00 down).
Msf absoluteMsf(int32_t lba);
// The LBA of an absolute disc time (minute 90 and above read as lead-in addresses).
int32_t lbaOfAbsolute(const Msf& m);

uint8_t toBcd(int value);          // 0..99
std::optional<int> fromBcd(uint8_t b); // nothing for a nibble above 9

// "mm:ss:ff" with ss < 60 and ff < 75, minutes of one to six digits. Nothing
// for anything else.
std::optional<Msf> parseMsf(std::string_view text);
// "mm:ss:ff", two digits each (three or more minutes digits when needed).
std::string formatMsf(const Msf& m);

} // namespace pyrovane::images
