#pragma once

#include <QString>

namespace pyrovane::platform {

// Asks the desktop's file manager to show its properties window of an
// existing regular file (org.freedesktop.FileManager1.ShowItemProperties on
// the session bus). Does not wait for the window; false when the file does
// not exist or there is no session bus.
bool showFileProperties(const QString& path);

} // namespace pyrovane::platform
