#pragma once

// System Use Sharing Protocol and Rock Ridge entries (SUSP 1.12, RRIP 1.12)
// of the primary volume's directory records.

#include "engine/fs/iso/iso_records.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace pyrovane::fs::iso::rr {

constexpr size_t kCeLength = 28;

Bytes sp();
Bytes er();
Bytes ce(uint32_t block, uint32_t offset, uint32_t length);
Bytes px(uint32_t mode, uint32_t links, uint32_t serial);
Bytes tf(const FileTime& created, const FileTime& modified, const FileTime& accessed);
// The name, in as many NM entries as it needs (all but the last continued).
std::vector<Bytes> nm(std::string_view name);

// Splits the entries of one record between the record itself (`room` bytes
// of system use at most) and a continuation area: when all of them do not
// fit, the leading ones that fit beside a CE entry stay in the record.
// Returns how many entries stay inline (all of them when none moves).
size_t inlineCount(const std::vector<Bytes>& entries, size_t room);

} // namespace pyrovane::fs::iso::rr
