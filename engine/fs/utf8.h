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

// The text with every byte that is not part of a valid UTF-8 sequence
// replaced by `replacement`: a name taken from a file system whose names are
// bytes, for a name space that holds only Unicode.
std::string validUtf8(std::string_view s, char replacement = '_');

} // namespace pyrovane::fs
