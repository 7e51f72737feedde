#pragma once

// The file that one entry of a playlist or CUE sheet names. Such files are
// often written on Windows, so the rules accept its separators, but a name
// is only ever taken when it is an existing regular file here.

#include <QString>

#include <optional>

namespace pyrovane::compilation {

// Resolves an entry against the folder of its list (an absolute path):
// - "/" or "\" first: an absolute path;
// - a "file:" URL of this machine (no host or "localhost"): its decoded path;
//   any other URL ("http://...") names nothing;
// - a drive path ("D:\...", "D:/...", "D:") names nothing;
// - anything else, "./" and "../" included: relative to the list's folder.
// When the name as written does not exist, "\" is read as "/". The result
// is a clean absolute path ("." and ".." removed), and only when it names a
// regular file (after links); FIFOs, devices and folders are never opened.
std::optional<QString> resolveListEntry(const QString& entry, const QString& listFolder);

// Whether the path names a regular file, following links. It never opens
// the file, so a FIFO or a device costs nothing.
bool isRegularFile(const QString& path);

} // namespace pyrovane::compilation
