/*
 * Decodes and encodes UTF-8 one code point at a time, with the strict checks in the decoder alone.
 * validUtf8 walks its input through decodeUtf8, which moves the shared index by at least one byte,
 * and copies accepted bytes unchanged.
 */
#include "engine/fs/utf8.h"

namespace pyrovane::fs {

char32_t decodeUtf8(std::string_view s, size_t& i)
{
    // The caller must keep i below s.size(), because this first byte is read without a test.
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The bounds test comes first, so a sequence cut off by the end of the text fails here and
    // byte() is not reached.
    auto cont = [&](size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
    auto byte = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    char32_t c = kInvalidUtf8;
    size_t len = 1;
    if (b0 < 0x80) {
        c = b0;
    } else if ((b0 & 0xE0) == 0xC0 && cont(1)) {
        c = ((b0 & 0x1F) << 6) | byte(1);
        len = 2;
        if (c < 0x80)
            c = kInvalidUtf8;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        c = ((b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2);
        len = 3;
        if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))
            c = kInvalidUtf8;
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        c = ((b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
        len = 4;
        if (c < 0x10000 || c > 0x10FFFF)
            c = kInvalidUtf8;
    }
    // Moving one byte after a failure lets decoding find its place again: E2 82 41 gives two
    // invalid results, then 0x41.
    i += c == kInvalidUtf8 ? 1 : len;
    return c;
}

// c must not exceed 0x10FFFF, as the last branch takes whatever is left.
void appendUtf8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string validUtf8(std::string_view s, char replacement)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        if (decodeUtf8(s, i) == kInvalidUtf8)
            out += replacement;
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

} // namespace pyrovane::fs
