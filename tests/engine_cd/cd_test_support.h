#pragma once

// What the CD tests share: audio made by ffmpeg, sheets written beside
// their files, the lines of a program's output, md5sums, and an independent
// reading of Q subchannel frames (the Red Book's layout, not the engine's).

#include "tests/engine/engine_test_support.h"
#include "tests/engine_images/fixtures.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pyrovane::test {

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
inline QString q(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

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

// The album sheet of the image fixtures (two audio tracks with CD-Text).
using imagetest::albumSheet;

// The CD media the copy and image tests start from, each in a recorder of
// `box` made with pyrovane-vrec:
// - "Album": an audio CD-R (closed) of two tracks from a BIN/CUE, with disc
//   and track CD-Text, an MCN, two ISRCs, track 2's INDEX 00 pregap, its
//   INDEX 02 and its copy flag;
// - "Mode2": a CD-R of one mode 2 form 1 track of an ISO image;
// - "Mixed": a CD-ROM of a mode 1 data track and an audio track with a
//   pregap of 150 sectors;
// - "Two": a CD-R of two data sessions, the second appended at the next
//   writable address with xorriso's continuation of the first.
struct CdSources {
    // Makes the media `only` names (all by default).
    explicit CdSources(RecorderSandbox& box, const std::vector<std::string>& only = names());
    RecorderSandbox& box;
    std::string albumPcm1, albumPcm2; // the album's tracks as they were given
    std::filesystem::path albumCue;   // the album's own sheet (beside its BIN)
    std::filesystem::path mode2Iso;
    std::filesystem::path mixedIso, mixedCue;
    std::string mixedAudio;
    uint32_t mixedDataSectors = 0;
    std::filesystem::path firstIso, secondIso; // the two sessions' images
    static std::vector<std::string> names() { return {"Album", "Mode2", "Mixed", "Two"}; }

private:
    void makeAlbum(const std::filesystem::path& work);
    void makeMode2(const std::filesystem::path& work);
    void makeMixed(const std::filesystem::path& work);
    void makeTwo(const std::filesystem::path& work);
};

// What pyrovane-vrec show says of a medium that a copy must keep: status,
// sessions, tracks, MCN, ISRCs and CD-Text (not its type or capacity).
std::vector<std::string> shownContent(const std::string& show);

} // namespace pyrovane::test
