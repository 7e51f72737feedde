/*
 * Turns raw text and time fields of on-disc structures into UTF-8 strings and FileTime values. The
 * text decoders split their input into code points and hand these to appendUtf8, except that
 * bytesToUtf8 passes valid UTF-8 through unchanged. Malformed input leads to a replacement, a cut
 * or an empty result, not to an error. The functions share no state and can be called in any
 * order.
 */
#include "engine/fs/reader/disc_text.h"

#include "engine/fs/project.h"

namespace pyrovane::fs::reader {

void appendUtf8(std::string& out, uint32_t c)
{
    // Surrogates and values past the last code point have no UTF-8 form, so the replacement
    // character stands in for them.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        // 0xE9 takes two bytes: the upper bits give 0xC3 and the lower six give 0xA9.
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf16beToUtf8(const uint8_t* p, size_t bytes)
{
    std::string out;
    size_t units = bytes / 2;
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = (uint32_t(p[2 * i]) << 8) | p[2 * i + 1];
        // A high surrogate counts only with a low one after it: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600. If the next unit is no low surrogate, it is not consumed and gets its
        // own turn.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            uint32_t l = (uint32_t(p[2 * i + 2]) << 8) | p[2 * i + 3];
            if (l >= 0xDC00 && l <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (l - 0xDC00));
                ++i;
                continue;
            }
        }
        appendUtf8(out, u); // a lone surrogate turns into U+FFFD
    }
    return out;
}

namespace {

bool validUtf8(const uint8_t* p, size_t n)
{
    size_t i = 0;
    while (i < n) {
        uint8_t c = p[i];
        size_t more;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i is below n here, so the subtraction cannot wrap. A lead byte in last place needing one
        // more gives 1 >= 1 and fails before anything past the end is read.
        if (more >= n - i)
            return false;
        for (size_t k = 1; k <= more; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static const uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, such as C0 80 for zero, besides surrogates and values out of
        // range.
        if (cp < minimum[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

} // namespace

std::string bytesToUtf8(const uint8_t* p, size_t bytes)
{
    // The choice is made for the whole string: one malformed byte makes every byte count as
    // Latin-1, including sequences that were valid by themselves.
    if (validUtf8(p, bytes))
        return std::string(reinterpret_cast<const char*>(p), bytes);
    std::string out;
    for (size_t i = 0; i < bytes; ++i)
        appendUtf8(out, p[i]);
    return out;
}

std::string cs0ToUtf8(const uint8_t* p, size_t bytes)
{
    if (bytes == 0)
        return {};
    std::string out;
    if (p[0] == 8 || p[0] == 254) {
        for (size_t i = 1; i < bytes; ++i)
            appendUtf8(out, p[i]);
    } else if (p[0] == 16 || p[0] == 255) {
        out = utf16beToUtf8(p + 1, bytes - 1);
    }
    return out;
}

std::string dstringToUtf8(const uint8_t* p, size_t fieldSize)
{
    if (fieldSize < 2)
        return {};
    // The used length counts the compression ID too. It is cut to the field without its last byte,
    // so a damaged count in a 32-byte field reads at most 31 bytes.
    size_t used = p[fieldSize - 1];
    if (used > fieldSize - 1)
        used = fieldSize - 1;
    std::string s = cs0ToUtf8(p, used);
    while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::string paddedAscii(const uint8_t* p, size_t bytes)
{
    std::string s = bytesToUtf8(p, bytes);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

std::string safeName(std::string name)
{
    // Working on bytes is enough, since those of multi-byte UTF-8 sequences are all 0x80 or above.
    // Different names may end up equal: "a/b" and "a_b" both give "a_b".
    for (char& c : name)
        if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7F)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name.insert(name.begin(), '_');
    return name;
}

std::string foldCase(std::string_view s)
{
    // One folding rule for the whole engine: a path found on a disc matches
    // exactly what the project model would match.
    return foldName(s);
}

namespace {

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. For 1970-01-01 the era is 4 and the day within it 135080, so 4 * 146097 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

} // namespace

FileTime civilTime(int year, int month, int day, int hour, int minute, int second,
                   int32_t nanoseconds, int offsetMinutes)
{
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || nanoseconds < 0 ||
        nanoseconds > 999999999 || offsetMinutes < -16 * 60 || offsetMinutes > 16 * 60)
        return {};
    FileTime t;
    // The offset is positive to the east, so it is subtracted: 12:00 at +120 minutes is 10:00 UTC.
    t.seconds = daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 +
                minute * 60 + second - int64_t(offsetMinutes) * 60;
    t.nanoseconds = nanoseconds;
    t.utcOffsetMinutes = int16_t(offsetMinutes);
    return t;
}

} // namespace pyrovane::fs::reader
