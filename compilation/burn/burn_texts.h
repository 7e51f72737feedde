#pragma once

// Language-file lookup with the English default, for the burn road's texts.

#include "shell/translation.h"

namespace pyrovane::compilation {

inline QString burnText(const char* section, const char* key, const char* english)
{
    return shell::Translate(QString::fromLatin1(section), QString::fromLatin1(key),
                            QString::fromUtf8(english));
}

} // namespace pyrovane::compilation
