#pragma once

// The 96 subchannel bytes of a sector. Channel P flags pauses; channel Q
// carries positions (mode 1: track, index, relative and absolute time), the
// disc's catalogue number (mode 2) or the track's ISRC (mode 3), each with a
// CRC; R to W stay zero outside the lead-in.
//
// Two layouts: "interleaved" as a drive returns raw P-W (byte i holds bit i of
// every channel, P in the top bit) and "packed" as .sub files store it (12
// bytes of P, then 12 of Q, ... then 12 of W).

#include "engine/images/track_table.h"

#include <cstdint>
#include <string_view>

namespace pyrovane::images {

using QFrame = uint8_t[12];

// Q mode 1: position of `lba` in track `track`, index `index`; `relative` is
// the relative time in frames (counting down to 0 across a pregap).
void makeQPosition(uint8_t control, int track, int index, int32_t relative, int32_t lba, uint8_t q[12]);
// Q mode 1 in the lead-out: track AA, index 01.
void makeQLeadOut(uint8_t control, int32_t relative, int32_t lba, uint8_t q[12]);
// Q mode 2: the 13-digit catalogue number.
void makeQCatalog(uint8_t control, std::string_view mcn, int32_t lba, uint8_t q[12]);
// Q mode 3: the 12-character ISRC.
void makeQIsrc(uint8_t control, std::string_view isrc, int32_t lba, uint8_t q[12]);
// Whether the CRC of a Q frame matches its first ten bytes.
bool qCrcOk(const uint8_t q[12]);

void interleaveSubchannel(const uint8_t packed[96], uint8_t interleaved[96]);
void packSubchannel(const uint8_t interleaved[96], uint8_t packed[96]);

// Generates P and Q of every sector of a disc from its track table: P is set
// across each pregap (at least the 150 sectors before each INDEX 01) and in
// the lead-out's 2 Hz pattern; Q gives positions, and in the program area
// the MCN once in every 100 sectors and the ISRC of a track once in every 100
// sectors from its INDEX 01.
class SubchannelGenerator {
public:
    explicit SubchannelGenerator(const Disc& disc);
    // Packed layout.
    void packed(int32_t lba, uint8_t out[96]) const;
    void interleaved(int32_t lba, uint8_t out[96]) const;
    void q(int32_t lba, uint8_t out[12]) const;
    bool p(int32_t lba) const;

private:
    const Disc& disc_;
};

} // namespace pyrovane::images
