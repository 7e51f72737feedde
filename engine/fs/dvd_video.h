#pragma once

// The files of a DVD-Video folder (VIDEO_TS): what their names mean, whether
// a folder holds a complete set, and where their data must lie on the disc.
// Players find titles through sector numbers recorded in the IFO files, not
// through the file system, so the data of each file has to start exactly
// where those numbers point.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pyrovane::fs {

// The meaning of a file name of a VIDEO_TS folder, letter case ignored:
// VIDEO_TS.IFO/.VOB/.BUP (the video manager, title set 0) and
// VTS_nn_m.IFO/.VOB/.BUP (title set nn of 01..99; m is 0 for the IFO, the
// BUP and the menu VOB, 1..9 for the parts of the title VOB).
struct DvdFileName {
    enum Kind { None, Ifo, Vob, Bup };
    Kind kind = None;
    unsigned titleSet = 0;
    unsigned part = 0;
};
DvdFileName parseDvdFileName(std::string_view name);

// The upper-case form of an ASCII name; other bytes stay as they are.
std::string upperAscii(std::string_view name);

// Up to `bytes` leading bytes of a file (fewer when it is shorter);
// nullopt when it cannot be opened.
std::optional<std::string> readFileHead(const std::string& file, size_t bytes);

// Gives up to `bytes` leading bytes of the file of the folder whose name,
// upper-cased, is `upperName`; nullopt when the folder holds no regular file
// of that name or it cannot be read.
using VideoTsLookup = std::function<std::optional<std::string>(const std::string& upperName, size_t bytes)>;

// A complete set: VIDEO_TS.IFO beginning "DVDVIDEO-VMG" and VIDEO_TS.BUP,
// and for each of the title sets the VIDEO_TS.IFO counts, VTS_nn_0.IFO
// beginning "DVDVIDEO-VTS", VTS_nn_0.BUP and VTS_nn_1.VOB.
bool videoTsComplete(const VideoTsLookup& lookup);

// The same test on a folder of the file system (names compared ignoring
// case; entries that are not regular files do not count).
bool isValidVideoTsFolder(const std::filesystem::path& folder);

// One file of a VIDEO_TS folder for the layout: its name, size in bytes,
// and for IFO files their contents (at least the first sectors; the title
// table of VIDEO_TS.IFO is read from them when it lies within).
struct VideoTsFile {
    std::string name;
    uint64_t size = 0;
    std::string ifo;
};

// Where the files of a DVD-Video set go: for each file with a DVD name, in
// DVD order (VIDEO_TS.IFO, .VOB, .BUP, then per title set VTS_nn_0.IFO,
// _0.VOB, _1.VOB and on, _0.BUP), its index in `files` and its first sector
// counted from the first sector of VIDEO_TS.IFO. Each file starts where the
// IFO fields place it (title-set starts, menu and title VOB starts, the BUP
// after the last sector the set declares) and never before the end of the
// file placed before it; files with other names are not placed.
struct DvdPlacement {
    size_t index = 0;
    uint64_t sector = 0;
};
std::vector<DvdPlacement> planVideoTsLayout(const std::vector<VideoTsFile>& files);

} // namespace pyrovane::fs
