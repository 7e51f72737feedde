#pragma once

// Rules for the names of compilation items. Names are compared ignoring the
// case of the letters A to Z only: "README.TXT" and "readme.txt" are one name,
// "Ä" and "ä" are two. Paths on the disc are compared exactly.

#include <QString>

namespace pyrovane::compilation {

// Lower-cases A to Z and leaves every other character as it is.
QString foldAZ(const QString& name);

// Whether two item names are the same name on the disc.
bool namesMatch(const QString& a, const QString& b);

// The nine characters a typed name may not hold: " * / : < > ? \ |
bool hasReservedCharacter(const QString& name);

// Why a name cannot be an item's name; Ok when it can.
enum class NameProblem { Ok, Empty, Reserved, DotName };

// A name typed by the user: empty or blanks only, a reserved character, or one
// of the folder names "." and ".." (which every disc folder already holds).
NameProblem checkTypedName(const QString& name);

// A name read from a compilation file: it must be one path component (no "\"
// or "/"), not empty and not "." or "..".
bool isStorableName(const QString& name);

} // namespace pyrovane::compilation
