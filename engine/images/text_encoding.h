#pragma once

// The character sets of sheets and CD-Text. Texts inside the library are
// UTF-8; these convert at the edges.

#include <string>
#include <string_view>

namespace pyrovane::images {

bool isValidUtf8(std::string_view bytes);
std::string latin1ToUtf8(std::string_view latin1);
// Characters ISO 8859-1 lacks become '?'.
std::string utf8ToLatin1(std::string_view utf8);
bool fitsLatin1(std::string_view utf8);

// MS-JIS double-byte text (the CP932 form of Shift-JIS) in which every
// character takes two bytes: ASCII letters are written in their full-width
// forms, and a character the code lacks becomes a full-width '?'.
std::string utf8ToMsJis(std::string_view utf8);
// Decodes MS-JIS bytes; undecodable pairs become U+FFFD.
std::string msJisToUtf8(std::string_view bytes);

} // namespace pyrovane::images
