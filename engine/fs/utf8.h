#pragma once

// UTF-8 decoding and encoding shared by the name handling of the builder.

#include <string>
#include <string_view>

namespace pyrovane::fs {

constexpr char32_t kInvalidUtf8 = 0xFFFFFFFF;

// Decodes the sequence at s[i] and moves i past it. A malformed sequence,
// an overlong form or a surrogate gives kInvalidUtf8 and moves i by one byte.
char32_t decodeUtf8(std::string_view s, size_t& i);

void appendUtf8(char32_t c, std::string& out);

} // namespace pyrovane::fs
