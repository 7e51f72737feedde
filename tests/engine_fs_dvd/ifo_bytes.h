#pragma once

// Crafted IFO files: just the fields the completeness test and the layout
// read, at the places DVD-Video gives them (numbers big-endian).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pyrovane::test {

inline void putBe(std::string& b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
}

// VIDEO_TS.IFO of two sectors: the title table in sector 1 with one entry
// per (title set, start sector) pair.
inline std::string vmgIfo(uint16_t titleSets, const std::vector<std::pair<uint8_t, uint32_t>>& titles,
                          uint32_t lastOfSet = 0, uint32_t lastOfIfo = 0, uint32_t menuStart = 0)
{
    std::string b(2 * 2048, '\0');
    b.replace(0, 12, "DVDVIDEO-VMG");
    putBe(b, 0x0C, lastOfSet, 4);
    putBe(b, 0x1C, lastOfIfo, 4);
    putBe(b, 0x3E, titleSets, 2);
    putBe(b, 0xC0, menuStart, 4);
    putBe(b, 0xC4, 1, 4);
    putBe(b, 2048, static_cast<uint32_t>(titles.size()), 2);
    for (size_t i = 0; i < titles.size(); ++i) {
        const size_t e = 2048 + 8 + 12 * i;
        b[e + 6] = static_cast<char>(titles[i].first);
        putBe(b, e + 8, titles[i].second, 4);
    }
    return b;
}

// VTS_nn_0.IFO of one sector.
inline std::string vtsIfo(uint32_t lastOfSet, uint32_t lastOfIfo, uint32_t menuStart, uint32_t titleStart)
{
    std::string b(2048, '\0');
    b.replace(0, 12, "DVDVIDEO-VTS");
    putBe(b, 0x0C, lastOfSet, 4);
    putBe(b, 0x1C, lastOfIfo, 4);
    putBe(b, 0xC0, menuStart, 4);
    putBe(b, 0xC4, titleStart, 4);
    return b;
}

} // namespace pyrovane::test
