/*
 * Turns names, times and identifiers into the fixed byte layouts of UDF descriptors, writing into
 * buffers that the caller owns and sizes. Text passes through decodeUtf8 to code points and
 * encodeCodePoints to CS0, so encodeCs0 can refuse bad text while putDstring cuts long text by
 * whole characters. finishTag has to be the last call on a descriptor, because its CRC and
 * checksum cover the bytes as they stand at that moment. Several functions set just part of their
 * field and rely on the rest being zero already.
 */
#include "engine/fs/udf/udf_encoding.h"

#include "engine/fs/local_time.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace pyrovane::fs::udf {

namespace {

// Strict UTF-8 decoding: overlong forms, surrogates and values beyond
// U+10FFFF are refused, so a name cannot smuggle in a hidden separator.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view text)
{
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<uint8_t>(text[i]);
        char32_t cp;
        size_t extra;
        if (b0 < 0x80) {
            cp = b0;
            extra = 0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            extra = 1;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            extra = 2;
        } else if ((b0 & 0xF8) == 0xF0) {
            cp = b0 & 0x07;
            extra = 3;
        } else {
            return std::nullopt;
        }
        // i + extra is the index of the character's last byte, so a text that stops in
        // mid-character is refused before anything past its end is read.
        if (i + extra >= text.size())
            return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            const auto b = static_cast<uint8_t>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Smallest code point that needs each length, indexed by the number of continuation bytes.
        // The bytes C0 AF decode to 0x2F, which is below 0x80, so they are refused.
        static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return std::nullopt;
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

std::string encodeCodePoints(const std::vector<char32_t>& cps)
{
    std::string out;
    if (cps.empty())
        return out;
    // A single character above U+00FF moves the whole text to two-byte units, so dropping it can
    // shrink the result by almost half.
    const bool narrow = std::all_of(cps.begin(), cps.end(), [](char32_t c) { return c <= 0xFF; });
    if (narrow) {
        out.reserve(cps.size() + 1);
        out.push_back(8);
        for (char32_t c : cps)
            out.push_back(static_cast<char>(c));
        return out;
    }
    out.reserve(cps.size() * 2 + 1);
    out.push_back(16);
    auto unit = [&out](uint16_t u) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    };
    for (char32_t c : cps) {
        // Beyond U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which gives the units
        // D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(static_cast<uint16_t>(0xD800 + (c >> 10)));
            unit(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            unit(static_cast<uint16_t>(c));
        }
    }
    return out;
}

} // namespace

uint16_t crc16(const uint8_t* data, size_t length)
{
    // A byte at a time through a table: every file entry and identifier of
    // an image carries a CRC, so this runs over most of the metadata.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        // Entry i is the CRC register after byte i has been shifted through on its own; entry 1 is
        // 0x1021.
        for (unsigned i = 0; i < 256; ++i) {
            auto c = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 0x8000) != 0 ? static_cast<uint16_t>((c << 1) ^ 0x1021) : static_cast<uint16_t>(c << 1);
            t[i] = c;
        }
        return t;
    }();
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

void finishTag(uint8_t* d, uint16_t identifier, uint16_t version, uint32_t location, size_t length)
{
    put16(d, identifier);
    put16(d + 2, version);
    d[5] = 0;
    put16(d + 6, 0); // serial number
    // The length counts the tag, so it must be at least 16; a 512-byte descriptor has its CRC
    // taken over 496 bytes.
    const size_t crcLength = length - 16;
    put16(d + 8, crc16(d + 16, crcLength));
    put16(d + 10, static_cast<uint16_t>(crcLength));
    put32(d + 12, location);
    // Byte 4 is the sum's own place and stays out of it. The CRC fields must be set by now, since
    // they are summed too.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = static_cast<uint8_t>(sum + d[i]);
    d[4] = sum;
}

void putTimestamp(uint8_t* p, const FileTime& time)
{
    FileTime t = time;
    // Clamped before toLocal runs, so the local time and the recorded offset come from the same
    // value.
    t.utcOffsetMinutes = static_cast<int16_t>(std::clamp<int>(time.utcOffsetMinutes, -1440, 1440));
    t.nanoseconds = std::clamp(time.nanoseconds, 0, 999999999);
    LocalDateTime local = toLocal(t);
    int32_t nanos = t.nanoseconds;
    if (local.year < 1) {
        local = LocalDateTime{};
        local.year = 1;
        nanos = 0;
    } else if (local.year > 9999) {
        // The whole time moves to the last moment of 9999; changing the year alone could put a
        // later time before an earlier one.
        local.year = 9999, local.month = 12, local.day = 31;
        local.hour = 23, local.minute = 59, local.second = 59;
        nanos = 999999999;
    }
    // The type sits in the top four bits and the offset below it as 12-bit two's complement: -60
    // minutes is 0xFC4, so the field is 0x1FC4.
    put16(p, static_cast<uint16_t>((1u << 12) | (static_cast<unsigned>(t.utcOffsetMinutes) & 0x0FFF)));
    put16(p + 2, static_cast<uint16_t>(local.year));
    p[4] = static_cast<uint8_t>(local.month);
    p[5] = static_cast<uint8_t>(local.day);
    p[6] = static_cast<uint8_t>(local.hour);
    p[7] = static_cast<uint8_t>(local.minute);
    p[8] = static_cast<uint8_t>(local.second);
    // Three steps of two decimal digits each: 123456789 ns is stored as 12, 34 and 56, and the
    // last three digits are lost.
    p[9] = static_cast<uint8_t>(nanos / 10000000);
    p[10] = static_cast<uint8_t>(nanos / 100000 % 100);
    p[11] = static_cast<uint8_t>(nanos / 1000 % 100);
}

// Sets the first 24 of the 64 bytes; the others must be zero beforehand.
void putCharspec(uint8_t* p)
{
    p[0] = 0; // CS0
    static constexpr char kName[] = "OSTA Compressed Unicode";
    std::memcpy(p + 1, kName, sizeof kName - 1);
}

// The text is cut at 23 bytes and a shorter one is not padded, so the field must arrive zeroed.
void putEntity(uint8_t* p, std::string_view identifier, const uint8_t (&suffix)[8])
{
    p[0] = 0;
    std::memcpy(p + 1, identifier.data(), std::min<size_t>(identifier.size(), 23));
    std::memcpy(p + 24, suffix, 8);
}

namespace {
constexpr uint8_t kOsClassUnix = 4;
constexpr uint8_t kOsIdLinux = 5;
} // namespace

void domainSuffix(uint8_t (&s)[8], uint16_t revision)
{
    std::memset(s, 0, sizeof s);
    put16(s, revision);
}

void udfSuffix(uint8_t (&s)[8], uint16_t revision)
{
    std::memset(s, 0, sizeof s);
    put16(s, revision);
    s[2] = kOsClassUnix;
    s[3] = kOsIdLinux;
}

void implementationSuffix(uint8_t (&s)[8])
{
    std::memset(s, 0, sizeof s);
    s[0] = kOsClassUnix;
    s[1] = kOsIdLinux;
}

std::optional<std::string> encodeCs0(std::string_view utf8)
{
    auto cps = decodeUtf8(utf8);
    if (!cps || std::find(cps->begin(), cps->end(), U'\0') != cps->end())
        return std::nullopt;
    return encodeCodePoints(*cps);
}

// Text that is not valid UTF-8 leaves the field all zero instead of being reported, and U+0000 is
// dropped.
void putDstring(uint8_t* p, size_t fieldLength, std::string_view utf8)
{
    std::memset(p, 0, fieldLength);
    auto cps = decodeUtf8(utf8);
    if (!cps)
        return;
    std::erase(*cps, U'\0');
    std::string encoded = encodeCodePoints(*cps);
    // Each cut encodes anew, because losing the last wide character brings back the one-byte form.
    // A 32-byte field leaves 31 bytes: the compression id and 30 narrow characters or 15 two-byte
    // units.
    while (encoded.size() > fieldLength - 1) {
        cps->pop_back();
        encoded = encodeCodePoints(*cps);
    }
    std::memcpy(p, encoded.data(), encoded.size());
    p[fieldLength - 1] = static_cast<uint8_t>(encoded.size());
}

} // namespace pyrovane::fs::udf
