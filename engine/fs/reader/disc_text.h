#pragma once

// Text and time decoding shared by the ISO 9660 and UDF readers.

#include "engine/fs/project.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pyrovane::fs::reader {

void appendUtf8(std::string& out, uint32_t codePoint);
// UCS-2/UTF-16 big-endian (Joliet, UDF 16-bit CS0); an odd last byte is dropped,
// lone surrogates become U+FFFD.
std::string utf16beToUtf8(const uint8_t* p, size_t bytes);
// Bytes that are valid UTF-8 stay as they are; anything else is taken as Latin-1.
std::string bytesToUtf8(const uint8_t* p, size_t bytes);
// A UDF CS0 string whose first byte is the compression ID (8 or 254: 8-bit
// code points, 16 or 255: 16-bit big-endian). Unknown IDs give "".
std::string cs0ToUtf8(const uint8_t* p, size_t bytes);
// A UDF dstring of `fieldSize` bytes: the last byte holds the used length.
std::string dstringToUtf8(const uint8_t* p, size_t fieldSize);
// An ISO 9660 a/d-character field padded with spaces.
std::string paddedAscii(const uint8_t* p, size_t bytes);

// The name of a directory entry as the readers hand it out. A name read from
// a medium can hold anything, so it is made safe to use as one path
// component: "/" and "\" and control characters become "_", a name that is
// empty, "." or ".." gets a leading "_" ("_", "_.", "_.."). Names are
// escaped rather than refused so that every file stays reachable.
std::string safeName(std::string name);

// Folds letter case for lookups by disc path (ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic capitals).
std::string foldCase(std::string_view utf8);

// A calendar moment recorded as local time with its offset from UTC. Fields
// out of range give the zero time rather than an error: a bad time stamp
// must not make a file unreadable.
FileTime civilTime(int year, int month, int day, int hour, int minute, int second,
                   int32_t nanoseconds, int offsetMinutes);

} // namespace pyrovane::fs::reader
