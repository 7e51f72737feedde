#pragma once

// Names of the ISO 9660 family. The primary volume gets names derived from
// the given ones (d-characters in upper case and the lengths the level
// allows; the long-name level keeps case and most punctuation), Joliet keeps
// the given name in UCS-2, and within one folder every derived name is made
// unique by numbering the later ones.

#include "engine/fs/fs_options.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pyrovane::fs::iso {

// A name split at its extension dot, with the longest base that may stand
// before that extension.
template <class Str>
struct NameParts {
    Str base;
    Str ext;
    bool hasExt = false;
    size_t maxBase = 0;

    Str joined() const
    {
        Str s = base;
        if (hasExt) {
            s.push_back('.');
            s += ext;
        }
        return s;
    }
};

// The primary-volume name of one item, before uniqueness. `keepLowercase`
// leaves lower-case letters as they are; `longNames` allows 37 characters
// (a folder, or a file with its dot and extension) at any level below the
// long-name level.
NameParts<std::string> primaryName(std::string_view name, bool isDir, TISOLevel level,
                                   bool keepLowercase = false, bool longNames = false);
// The Joliet name of one item; a name longer than 64 UCS-2 characters fails
// with errInvalidName unless `mayShorten` (UDF then carries the full name).
NameParts<std::u16string> jolietName(std::string_view name, bool isDir, bool mayShorten);

std::u16string utf16(std::string_view utf8);
std::string utf8(std::u16string_view utf16);

// Makes the names of one folder unique: the first item holding a name keeps
// it, later ones get a number at the end of their base ("NAME2", "NAME3"),
// never one that another item of the folder already holds. `key` gives the
// comparison form of a joined name.
template <class Str, class KeyFn>
void makeUnique(std::vector<NameParts<Str>*>& names, KeyFn key);

// Order of directory records: base, then extension, each padded with
// spaces, compared by code unit.
template <class Str>
bool recordLess(const Str& aBase, const Str& aExt, const Str& bBase, const Str& bExt);

// Texts of the volume descriptors: printable ASCII (others become "_"), cut
// to `width`.
std::string descriptorText(std::string_view text, size_t width);

} // namespace pyrovane::fs::iso

#include "engine/fs/iso/iso_names_impl.h"
