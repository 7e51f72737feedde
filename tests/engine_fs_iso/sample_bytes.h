#pragma once

// Small helpers the builder tests of both file systems share: file contents
// that differ from file to file, and disc paths from "/"-joined paths.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace pyrovane::test {

// `size` bytes that do not repeat and do not compress; the same seed gives
// the same bytes, different seeds give different bytes.
inline std::string randomBytes(size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(gen());
    return bytes;
}

// "a/b" -> "\a\b"; "" -> "\".
inline std::string discPathOf(const std::string& slashPath)
{
    std::string out = "\\";
    for (char c : slashPath)
        out += c == '/' ? '\\' : c;
    return out;
}

} // namespace pyrovane::test
