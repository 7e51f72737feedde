#pragma once

#include <QString>

namespace pyrovane::vidorra {

// Whether a compilation file is a video to convert: its extension (the
// text from the last dot of its name, letter case ignored) is exactly one
// of .VOB, .MPG, .AVI, .MOV, .MP4, .WMV and .MKV. A longer or shorter
// extension that merely shares letters with one (".MP", ".MP4X", a bare
// ".") is not a video.
bool isConvertibleVideo(const QString& fileName);

} // namespace pyrovane::vidorra
