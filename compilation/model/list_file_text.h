#pragma once

// Reading the text of a playlist or CUE sheet. These files come from
// anywhere (other programs, other systems, the command line), so reading is
// bounded and never blocks: only regular files are opened, and a file larger
// than kListFileLimit is refused before any of it is read.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace pyrovane::compilation {

inline constexpr std::int64_t kListFileLimit = 16 * 1024 * 1024;

enum class ListFileStatus {
    Read,           // text holds the decoded file
    Missing,        // no such file: the caller does nothing, as for a stale path
    NotRegularFile, // a folder, FIFO, device or socket: never opened
    TooLarge,       // over kListFileLimit
    Unreadable,     // the system refused to open or read it
};

struct ListFileText {
    ListFileStatus status = ListFileStatus::Missing;
    QString text;
    // What to tell the user; empty for Read and Missing.
    QString message;

    bool ok() const { return status == ListFileStatus::Read; }
};

// Reads and decodes a playlist or CUE sheet (see decodeListFileBytes; a name
// ending in ".m3u8", in any letter case, is always UTF-8).
ListFileText readListFile(const QString& path);

// Decodes playlist or CUE bytes. A byte-order mark decides (UTF-8, UTF-16
// little or big endian) and is dropped; without one the text is UTF-8 when
// `alwaysUtf8` is set or the bytes are valid UTF-8, else Windows-1252.
// Every byte sequence decodes: invalid sequences become U+FFFD.
QString decodeListFileBytes(const QByteArray& bytes, bool alwaysUtf8);

// Windows-1252 to text. The five bytes the code page leaves undefined map to
// the C1 controls of the same value, as Windows itself maps them.
QString decodeWindows1252(const QByteArray& bytes);

// The lines of a text ended by CR LF, LF or CR. A final line end does not
// make an empty last line.
QStringList splitListLines(const QString& text);

} // namespace pyrovane::compilation
