#pragma once

// What the CD tests share: audio made by ffmpeg, sheets written beside
// their files, the lines of a program's output, md5sums, and an independent
// reading of Q subchannel frames (the Red Book's layout, not the engine's).

#include "tests/engine/engine_test_support.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pyrovane::test {

// The md5sum program's sum of a file; a test failure when it cannot be read.
std::string md5sum(const std::filesystem::path& file);

// CD audio (s16le, 44.1 kHz stereo) of a lavfi sine of that frequency and
// length, as the ffmpeg program makes it.
std::string sinePcm(const std::filesystem::path& work, int frequency, double seconds);

// A Q subchannel frame as the Red Book lays it out: control and ADR, then
// mode 1 positions, mode 2 the catalogue number, mode 3 the ISRC.
struct QFrame {
    int control = 0;
    int adr = 0;
    bool crcOk = false;
    int track = 0, index = 0;         // mode 1, BCD decoded
    std::string mcn;                  // mode 2: 13 digits
    std::string isrc;                 // mode 3: 12 characters
    int absoluteFrames = 0;           // mode 1: the absolute time as frames (00:02:00 is 150)
};
// Frame of sector `i` of a .sub file (96 bytes a sector, P to W, 12 each).
QFrame qFrameOf(const std::string& subFile, size_t sector);

} // namespace pyrovane::test
