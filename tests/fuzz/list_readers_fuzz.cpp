// libFuzzer entry for the playlist and CUE sheet readers.
//
// Input: one byte choosing the reader (modulo 4: PLS, M3U, M3U8, CUE), then
// the bytes of the file. Relative entries resolve against a small folder made
// at start-up (regular files, a FIFO, a folder, a name holding a backslash),
// so the path rules run against a real file system.
//
// Every entry must name an existing regular file by a clean absolute path.
// A PLS or M3U playlist written from what was read must read back to the
// same paths and texts, except where the format cannot hold a text: a line
// break, or a performer holding " - " in M3U. Anything else, a sanitizer
// report, a hang or a huge allocation is a finding.

#include "audio/model/cue_sheet.h"
#include "compilation/model/list_entry_path.h"
#include "compilation/model/list_file_text.h"
#include "compilation/model/playlist.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace pyrovane::compilation;

QString folder;

void makeFolder()
{
    char pattern[] = "/tmp/pyrovane-fuzz-lists-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        std::abort();
    const std::filesystem::path root = pattern;
    for (const char* name : {"a.wav", "b c.mp3", "\xC3\x84.flac", "sub/x.ogg", "back\\slash.mp3"}) {
        std::filesystem::create_directories((root / name).parent_path());
        std::ofstream(root / name) << "audio";
    }
    std::filesystem::create_directories(root / "d.mp3");
    ::mkfifo((root / "f.wav").c_str(), 0600);
    folder = QString::fromStdString(root.string());
    static const std::filesystem::path remove = root;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(remove, ec);
    });
}

void checkEntry(const PlaylistEntry& e)
{
    if (!e.path.startsWith(QLatin1Char('/')) || e.path != QDir::cleanPath(e.path) || e.path.contains(QChar(0))
        || !isRegularFile(e.path))
        __builtin_trap();
}

bool writable(const QString& text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))
        && QString::fromUtf8(text.toUtf8()) == text;
}

void checkRoundTrip(PlaylistFormat format, const std::vector<PlaylistEntry>& entries)
{
    std::vector<PlaylistTrack> tracks;
    for (const PlaylistEntry& e : entries) {
        PlaylistTrack t{e.path, e.title.value_or(QString()), e.performer.value_or(QString()), QStringLiteral("1")};
        if (!writable(t.path) || !writable(t.title) || !writable(t.performer))
            continue;
        if (format == PlaylistFormat::M3u && t.performer.contains(QStringLiteral(" - ")))
            continue;
        tracks.push_back(t);
    }
    const QString text = decodeListFileBytes(playlistBytes(format, tracks), false);
    const std::vector<PlaylistEntry> again =
        format == PlaylistFormat::Pls ? parsePls(text, folder) : parseM3u(text, folder);
    if (again.size() != tracks.size())
        __builtin_trap();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (again[i].path != tracks[i].path || again[i].title != tracks[i].title)
            __builtin_trap();
        if (format == PlaylistFormat::M3u && again[i].performer.value_or(QString()) != tracks[i].performer)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    makeFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int kind = data[0] % 4;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = decodeListFileBytes(bytes, kind == 2);
    if (kind == 3) {
        const pyrovane::audio::CueSheet sheet = pyrovane::audio::parseCueSheet(text, folder);
        for (const PlaylistEntry& e : sheet.entries)
            checkEntry(e);
        return 0;
    }
    const PlaylistFormat format = kind == 0 ? PlaylistFormat::Pls : PlaylistFormat::M3u;
    const std::vector<PlaylistEntry> entries = format == PlaylistFormat::Pls ? parsePls(text, folder)
                                                                             : parseM3u(text, folder);
    for (const PlaylistEntry& e : entries)
        checkEntry(e);
    checkRoundTrip(format, entries);
    return 0;
}
