#pragma once

// Byte-level building blocks of ECMA-119 structures: both-endian numbers, the two
// date forms and directory records.

#include "engine/fs/project.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pyrovane::fs::iso {

using Bytes = std::string; // raw bytes; std::string gives cheap appends

void put16le(uint8_t* p, uint16_t v);
void put16be(uint8_t* p, uint16_t v);
void put32le(uint8_t* p, uint32_t v);
void put32be(uint8_t* p, uint32_t v);
void putBoth16(uint8_t* p, uint16_t v); // 4 bytes: little then big endian
void putBoth32(uint8_t* p, uint32_t v); // 8 bytes

void appendBoth32(Bytes& out, uint32_t v);

// The 7-byte form of directory records and Rock Ridge TF: years since 1900,
// month, day, hour, minute, second, offset from UTC in 15-minute units.
void putRecordDate(uint8_t* p, const FileTime& t);
// The 17-byte form of volume descriptors ("YYYYMMDDHHMMSScc" + offset);
// `unset` writes the "not specified" form (sixteen "0" and offset 0).
void putVolumeDate(uint8_t* p, const FileTime& t, bool unset = false);

enum RecordFlags : uint8_t { kHidden = 0x01, kDirectory = 0x02, kMultiExtent = 0x80 };

// Length of a directory record with that identifier and system-use length.
inline size_t recordLength(size_t idLength, size_t suLength)
{
    return 33 + idLength + ((idLength % 2 == 0) ? 1 : 0) + suLength;
}

// Appends one directory record.
void appendRecord(Bytes& out, uint32_t extent, uint32_t length, const FileTime& time, uint8_t flags,
                  std::string_view identifier, std::string_view systemUse);

} // namespace pyrovane::fs::iso
