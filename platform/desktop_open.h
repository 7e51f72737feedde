#pragma once

#include <QString>

namespace pyrovane::platform {

// True for an absolute https address with a host and no user information.
bool isSafeWebAddress(const QString& address);

// Opens an https address in the desktop's browser; any other address is
// refused (false) and nothing is started.
bool openWebAddress(const QString& address);

// Opens an existing local file with the desktop's program for it; false when
// the file does not exist.
bool openLocalFile(const QString& path);

} // namespace pyrovane::platform
