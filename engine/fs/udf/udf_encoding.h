#pragma once

// Byte-level building blocks of UDF structures: little-endian fields,
// descriptor tags (checksum and CRC), timestamps with their zone offset,
// OSTA CS0 compressed unicode, character sets and entity identifiers.

#include "engine/fs/project.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pyrovane::fs::udf {

inline void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// CRC-ITU-T (x^16 + x^12 + x^5 + 1, initial value 0), as descriptor tags use it.
uint16_t crc16(const uint8_t* data, size_t length);

// Completes the 16-byte tag at the start of `descriptor`, whose whole length
// is `length` bytes: the CRC covers the bytes after the tag, the checksum the
// tag itself. `location` is the tag's own logical block.
void finishTag(uint8_t* descriptor, uint16_t identifier, uint16_t version, uint32_t location,
               size_t length);

// A 12-byte timestamp of type 1 (local time) carrying the zone offset, so the
// time shown equals the one recorded. Years outside 1..9999 are clamped.
void putTimestamp(uint8_t* p, const FileTime& time);

// The 64-byte character set field (charspec) naming "OSTA Compressed Unicode".
void putCharspec(uint8_t* p);

// A 32-byte entity identifier: flags 0, the identifier text and 8 bytes of suffix.
void putEntity(uint8_t* p, std::string_view identifier, const uint8_t (&suffix)[8]);

// Suffixes of entity identifiers.
void domainSuffix(uint8_t (&suffix)[8], uint16_t revision);   // revision, domain flags 0
void udfSuffix(uint8_t (&suffix)[8], uint16_t revision);      // revision, OS class/id
void implementationSuffix(uint8_t (&suffix)[8]);              // OS class/id

// Encodes a UTF-8 text as CS0 d-characters: compression id 8 with one byte
// per character when every character is at most U+00FF, else id 16 with
// big-endian UTF-16 units. nullopt for text that is not valid UTF-8 or holds
// U+0000. An empty text gives an empty result (no compression id).
std::optional<std::string> encodeCs0(std::string_view utf8);

// Writes a dstring field of `fieldLength` bytes (last byte = used length).
// Text that does not fit is cut at a character boundary.
void putDstring(uint8_t* p, size_t fieldLength, std::string_view utf8);

} // namespace pyrovane::fs::udf
