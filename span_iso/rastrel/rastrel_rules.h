#pragma once

// Rules of the ISO-image tool that need no window: its command line, the
// file system a command-line type picks, the remembered disc size, the
// expected size of an image and the room check of its destination.

#include "platform/free_space.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace pyrovane::rastrel {

// `rastrel TYPE SOURCE DESTINATION -X`.
struct RastrelCommandLine {
    QString CompilationType = QStringLiteral("DATA"); // upper-cased
    QString ParamPath;                                 // the source
    QString ParamDest;                                 // the image file to write
    QString ParamExit;                                 // upper-cased; "-X" closes after the make

    // An empty or missing first argument leaves the others unread. A source
    // folder keeps no trailing "/" (a lone "/" stays), so that the adding
    // walk finds it; a "*" source is kept as given.
    static RastrelCommandLine parse(const QStringList& arguments);
};

// Item index of the file-system list for a command-line type: "UDF" 0,
// "ISO" 1, anything else 2 (ISO+UDF).
int fileSystemIndexForType(const QString& compilationType);

// The disc-size list entry for a stored [ISO] Media value: every entry of
// the list (0 to 6) is restored, anything else selects 0.
int discIndexFromStored(long long media);

// What the file-system structures cost before the first file: system area,
// volume descriptors, path tables, anchors and the root folders.
inline constexpr std::int64_t kImageBaseOverhead = 1048576;

// Bytes the image is expected to take: the file data in whole blocks
// (`dataBlockBytes`: each file rounded up to its 2048-byte blocks, see
// CompilationTree::DataBlockBytes), the per-entry overhead of the file
// system for every file and folder, the fixed structures and, for a boot
// image, the boot file.
std::int64_t expectedImageBytes(std::int64_t dataBlockBytes, std::int64_t totalFiles,
                                std::int64_t totalFolders, int fsIndex,
                                std::int64_t bootImageBytes);

// The folder an image file is written into (its parent, "." for a bare name).
std::filesystem::path destinationFolder(const QString& imageFile);

// Whether an image of `expected` bytes fits: an unanswered query lets the
// make go on (the engine then reports a full disk), an answer of 0 bytes
// is a full disk.
bool imageFits(std::int64_t expected, std::optional<std::int64_t> available);

// The label template with the disc-number placeholder removed (any letter
// case): an image has no disc number.
QString withoutDiscNumber(QString labelTemplate);

} // namespace pyrovane::rastrel
