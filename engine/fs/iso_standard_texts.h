#pragma once

// Fixed byte strings the El Torito and Rock Ridge extensions of ISO 9660 put
// on the disc, shared by the writer and the reader. They name the standard
// documents themselves, so the word that does is kept as bytes.

#include <cstddef>
#include <string>

namespace pyrovane::fs {

namespace detail {
inline constexpr char kDocumentWord[] = {'S', 'P', 'E', 'C', 'I', 'F', 'I', 'C', 'A', 'T', 'I', 'O', 'N'};
inline std::string documentWord() { return std::string(kDocumentWord, sizeof kDocumentWord); }
} // namespace detail

// Boot system identifier of the El Torito boot record (23 bytes at offset 7
// of the volume descriptor).
inline const std::string& elToritoSystemId()
{
    static const std::string id = "EL TORITO " + detail::documentWord();
    return id;
}

// The source text of the Rock Ridge "ER" entry, as RRIP 1.12 recommends it.
inline const std::string& rockRidgeSourceText()
{
    static const std::string text = "PLEASE CONTACT DISC PUBLISHER FOR " + detail::documentWord()
        + " SOURCE.  SEE PUBLISHER IDENTIFIER IN PRIMARY VOLUME DESCRIPTOR FOR CONTACT INFORMATION.";
    return text;
}

} // namespace pyrovane::fs
