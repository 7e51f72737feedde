/*
 * Derives the primary-volume and Joliet forms of a given UTF-8 name, and the plain text of
 * descriptor fields. Both name functions first replace characters their name space cannot hold,
 * then split off an extension and cut the base to fit. They also return maxBase, which makeUnique
 * needs to put a number at the end of a base without exceeding the limit. The conversions between
 * UTF-8 and UTF-16 replace invalid input with U+FFFD instead of failing.
 */
#include "engine/fs/iso/iso_names.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/utf8.h"

namespace pyrovane::fs::iso {

namespace {

struct Limits {
    size_t fileTotal; // base + extension, without the dot
    size_t fileExt;   // longest extension
    size_t dir;
};

Limits limitsOf(TISOLevel level, bool longNames)
{
    // Long names override the level except at ilLevelRomeo, whose own limits are larger. A file
    // gets 36 characters plus the dot, which equals the 37 of a folder.
    if (longNames && level != ilLevelRomeo)
        return {36, 35, 37};
    switch (level) {
    case ilLevel1:
        return {11, 3, 8};
    case ilLevelRomeo:
        return {127, 126, 128};
    default:
        return {30, 29, 31};
    }
}

// One character of a primary-volume name. A multi-byte UTF-8 sequence counts
// as one character and becomes one "_".
std::string primaryChars(std::string_view name, TISOLevel level, bool keepLowercase)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80) {
            // Bytes of the form 10xxxxxx continue a sequence, so skipping them makes the two bytes
            // of "é" a single "_".
            while (i + 1 < name.size() && (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80)
                ++i;
            out += '_';
            continue;
        }
        if (level == ilLevelRomeo) {
            bool ok = c >= 0x20 && c < 0x7F && c != ';' && c != '/' && c != '\\';
            out += ok ? static_cast<char>(c) : '_';
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(keepLowercase ? c : c - 32);
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '_';
        }
    }
    return out;
}

void dotsToUnderscore(std::string& s)
{
    std::replace(s.begin(), s.end(), '.', '_');
}

} // namespace

NameParts<std::string> primaryName(std::string_view name, bool isDir, TISOLevel level, bool keepLowercase,
                                   bool longNames)
{
    const Limits lim = limitsOf(level, longNames);
    const bool eightDotThree = level == ilLevel1 && !longNames;
    std::string chars = primaryChars(name, level, keepLowercase);
    NameParts<std::string> out;
    if (isDir) {
        if (level != ilLevelRomeo)
            dotsToUnderscore(chars);
        out.base = chars.substr(0, lim.dir);
        out.maxBase = lim.dir;
        return out;
    }
    size_t dot = chars.rfind('.');
    // A dot separates an extension only with text on both sides, so ".profile" and "name." go
    // whole into the base.
    if (dot != std::string::npos && dot > 0 && dot + 1 < chars.size()) {
        out.base = chars.substr(0, dot);
        out.ext = chars.substr(dot + 1, lim.fileExt);
        out.hasExt = true;
    } else {
        out.base = chars;
        // Matters at ilLevelRomeo, where dots are otherwise kept: "name." becomes "name_".
        if (!out.base.empty() && out.base.back() == '.')
            out.base.back() = '_';
    }
    // Only the separating dot may remain, and joined() puts that one back: "a.b.txt" ends up as
    // "A_B.TXT".
    if (level != ilLevelRomeo) {
        dotsToUnderscore(out.base);
        dotsToUnderscore(out.ext);
    }
    // The base gets what the extension leaves: at the default limits "TXT" leaves 30 - 3 = 27.
    // Since fileExt is one below fileTotal, at least one character remains and the subtraction
    // cannot wrap.
    const size_t baseRoom = eightDotThree ? 8 : lim.fileTotal - out.ext.size();
    out.base = out.base.substr(0, baseRoom);
    out.maxBase = baseRoom;
    return out;
}

std::u16string utf16(std::string_view s)
{
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        char32_t c = decodeUtf8(s, i);
        if (c == kInvalidUtf8)
            c = 0xFFFD;
        if (c >= 0x10000) {
            // Splits the 20 remaining bits into two halves of 10: U+1F600 leaves 0xF600, which
            // gives D83D and DE00. utf8() reverses this.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string utf8(std::u16string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            // The low half was consumed together with the high one. A surrogate without its
            // partner falls to the next branch.
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(c, out);
    }
    return out;
}

NameParts<std::u16string> jolietName(std::string_view name, bool isDir, bool mayShorten)
{
    constexpr size_t kMax = 64;
    std::u16string chars = utf16(validUtf8(name));
    for (auto& c : chars) {
        // Characters the Joliet name space reserves.
        if (c < 0x20 || c == u'*' || c == u'/' || c == u':' || c == u';' || c == u'?' || c == u'\\')
            c = u'_';
    }
    // The length is in UTF-16 units, so a character above U+FFFF counts as two, and the dot and
    // extension count too.
    if (chars.size() > kMax && !mayShorten)
        throw FsError(errInvalidName, "The name \"" + std::string(name) +
                                          "\" is longer than the 64 characters Joliet can hold.");
    NameParts<std::u16string> out;
    size_t dot = isDir ? std::u16string::npos : chars.rfind(u'.');
    // An extension of 32 or more units is treated as part of the base. The longest accepted one,
    // 31, still leaves 64 - 31 - 1 = 32 units for the base.
    if (dot != std::u16string::npos && dot > 0 && dot + 1 < chars.size() && chars.size() - dot - 1 < kMax / 2) {
        out.base = chars.substr(0, dot);
        out.ext = chars.substr(dot + 1);
        out.hasExt = true;
        out.maxBase = kMax - out.ext.size() - 1;
    } else {
        out.base = chars;
        out.maxBase = kMax;
    }
    if (out.base.size() > out.maxBase) {
        out.base.resize(out.maxBase);
        // Never leave half of a surrogate pair at the cut.
        if (!out.base.empty() && out.base.back() >= 0xD800 && out.base.back() < 0xDC00)
            out.base.pop_back();
    }
    return out;
}

// The width limits the characters produced, not the bytes read, as a multi-byte sequence yields
// one "_". Shorter text is not padded here; the caller fills the field.
std::string descriptorText(std::string_view text, size_t width)
{
    std::string out;
    for (size_t i = 0; i < text.size() && out.size() < width; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
                ++i;
            out += '_';
        } else {
            out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '_';
        }
    }
    return out;
}

} // namespace pyrovane::fs::iso
