/*
 * Encodes numbers, dates and directory records as ECMA-119 bytes. Numbers are written byte by byte
 * with shifts, so the result does not depend on the host's byte order. appendRecord joins these
 * pieces, and its output must match recordLength exactly, because callers use that to keep a
 * record within one sector.
 */
#include "engine/fs/iso/iso_records.h"

#include "engine/fs/local_time.h"

#include <cstdio>
#include <cstring>

namespace pyrovane::fs::iso {

void put16le(uint8_t* p, uint16_t v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}
void put16be(uint8_t* p, uint16_t v)
{
    p[0] = v >> 8;
    p[1] = v & 0xFF;
}
void put32le(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (v >> (8 * i)) & 0xFF;
}
void put32be(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[3 - i] = (v >> (8 * i)) & 0xFF;
}
void putBoth16(uint8_t* p, uint16_t v)
{
    put16le(p, v);
    put16be(p + 2, v);
}
void putBoth32(uint8_t* p, uint32_t v)
{
    put32le(p, v);
    put32be(p + 4, v);
}

void appendBoth32(Bytes& out, uint32_t v)
{
    uint8_t b[8];
    putBoth32(b, v);
    out.append(reinterpret_cast<const char*>(b), 8);
}

namespace {

// Division drops part quarters, and the result is held to -48..52, that is -12 to +13 hours. An
// offset of 330 minutes becomes 22.
int8_t quarterHours(int16_t minutes)
{
    int q = minutes / 15;
    if (q < -48)
        q = -48;
    if (q > 52)
        q = 52;
    return static_cast<int8_t>(q);
}

} // namespace

void putRecordDate(uint8_t* p, const FileTime& t)
{
    LocalDateTime d = toLocal(t);
    // The year is one byte counted from 1900, so 2155 (255) is the last that fits; others give an
    // all-zero date.
    if (d.year < 1900 || d.year > 2155) {
        std::memset(p, 0, 7);
        return;
    }
    p[0] = static_cast<uint8_t>(d.year - 1900);
    p[1] = static_cast<uint8_t>(d.month);
    p[2] = static_cast<uint8_t>(d.day);
    p[3] = static_cast<uint8_t>(d.hour);
    p[4] = static_cast<uint8_t>(d.minute);
    p[5] = static_cast<uint8_t>(d.second);
    p[6] = static_cast<uint8_t>(quarterHours(d.utcOffsetMinutes));
}

void putVolumeDate(uint8_t* p, const FileTime& t, bool unset)
{
    LocalDateTime d = toLocal(t);
    if (unset || d.year < 1 || d.year > 9999) {
        std::memset(p, '0', 16);
        p[16] = 0;
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%02d", d.year, d.month, d.day, d.hour, d.minute,
                  d.second, d.centiseconds);
    // Copies the sixteen digits without the terminating null, as byte 16 holds the offset.
    std::memcpy(p, text, 16);
    p[16] = static_cast<uint8_t>(quarterHours(d.utcOffsetMinutes));
}

void appendRecord(Bytes& out, uint32_t extent, uint32_t length, const FileTime& time, uint8_t flags,
                  std::string_view identifier, std::string_view systemUse)
{
    const size_t len = recordLength(identifier.size(), systemUse.size());
    uint8_t r[34] = {};
    // The length is a single byte, so callers must keep a record within 255 bytes.
    r[0] = static_cast<uint8_t>(len);
    putBoth32(r + 2, extent);
    putBoth32(r + 10, length);
    putRecordDate(r + 18, time);
    r[25] = flags;
    putBoth16(r + 28, 1);
    r[32] = static_cast<uint8_t>(identifier.size());
    out.append(reinterpret_cast<const char*>(r), 33);
    out.append(identifier);
    // The identifier starts at odd offset 33, so an even length needs a pad byte for the
    // system-use data to start at an even offset: 33 + 12 = 45 becomes 46.
    if (identifier.size() % 2 == 0)
        out.push_back('\0');
    out.append(systemUse);
}

} // namespace pyrovane::fs::iso
