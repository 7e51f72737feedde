/*
 * Works out what the files of a DVD-Video folder mean by name, tests whether a folder holds a full
 * set, and plans the sector where each file's data starts. The completeness test reaches its files
 * through a lookup callback, so one set of rules serves a folder on disk and the image builder's
 * project. The planner does no file access: it reads big-endian fields from IFO contents its
 * caller has loaded. A field beyond the end of those contents reads as 0, which the planner takes
 * as no position given.
 */
#include "engine/fs/dvd_video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cctype>
#include <map>

namespace pyrovane::fs {

namespace {

constexpr uint32_t kSector = 2048;
constexpr size_t kMagicBytes = 12;
// Enough of VIDEO_TS.IFO for its header and the title-set count.
constexpr size_t kVmgHeaderBytes = 0x40;

// Returns 0 when the four bytes do not all lie inside b, so a truncated IFO yields the same value
// as an unset field.
uint32_t be32(const std::string& b, size_t at)
{
    if (at + 4 > b.size())
        return 0;
    auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

uint16_t be16(const std::string& b, size_t at)
{
    if (at + 2 > b.size())
        return 0;
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]));
}

// Leaves value untouched on failure.
bool twoDigits(std::string_view s, unsigned& value)
{
    if (s.size() != 2 || !std::isdigit(static_cast<unsigned char>(s[0])) ||
        !std::isdigit(static_cast<unsigned char>(s[1])))
        return false;
    value = static_cast<unsigned>((s[0] - '0') * 10 + (s[1] - '0'));
    return true;
}

// Needs titleSet up to 99 and part up to 9, since each digit overwrites one character of the
// pattern: 12, 1 and "VOB" give VTS_12_1.VOB.
std::string vtsName(unsigned titleSet, unsigned part, const char* ext)
{
    std::string s = "VTS_00_0.";
    s[4] = static_cast<char>('0' + titleSet / 10);
    s[5] = static_cast<char>('0' + titleSet % 10);
    s[7] = static_cast<char>('0' + part);
    return s + ext;
}

// Rounds up: 2048 bytes take 1 sector, 2049 take 2, and an empty file takes none.
uint64_t sectorsOf(uint64_t bytes)
{
    return (bytes + kSector - 1) / kSector;
}

} // namespace

std::optional<std::string> readFileHead(const std::string& file, size_t bytes)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string head(bytes, '\0');
    size_t got = 0;
    // A read may deliver less than asked, so the loop goes on until the head is full or the file
    // ends. A read error also ends it, and the caller then gets the bytes read so far.
    while (got < bytes) {
        const ssize_t n = ::read(fd, head.data() + got, bytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    return head;
}

std::string upperAscii(std::string_view name)
{
    std::string s(name);
    // Converts by byte range instead of toupper, so the result does not depend on the locale and
    // bytes of multi-byte characters stay intact.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return s;
}

DvdFileName parseDvdFileName(std::string_view name)
{
    const std::string n = upperAscii(name);
    DvdFileName out;
    auto kindOf = [](std::string_view ext) {
        if (ext == "IFO")
            return DvdFileName::Ifo;
        if (ext == "VOB")
            return DvdFileName::Vob;
        if (ext == "BUP")
            return DvdFileName::Bup;
        return DvdFileName::None;
    };
    // Title set and part keep their default 0, which later puts VIDEO_TS.VOB in the menu slot of
    // set 0.
    if (n.size() == 12 && n.compare(0, 9, "VIDEO_TS.") == 0) {
        out.kind = kindOf(std::string_view(n).substr(9));
        return out;
    }
    unsigned set = 0;
    // The length is tested first because the fixed indexes after it rely on 12 characters. VTS_00
    // is refused, as set 0 stands for the video manager.
    if (n.size() != 12 || n.compare(0, 4, "VTS_") != 0 || n[6] != '_' || n[8] != '.' ||
        !twoDigits(std::string_view(n).substr(4, 2), set) || set == 0 || n[7] < '0' || n[7] > '9')
        return out;
    const DvdFileName::Kind kind = kindOf(std::string_view(n).substr(9));
    const unsigned part = static_cast<unsigned>(n[7] - '0');
    // Only VOBs come in parts; an IFO or BUP is always part 0.
    if (kind == DvdFileName::None || (kind != DvdFileName::Vob && part != 0))
        return out;
    out.kind = kind;
    out.titleSet = set;
    out.part = part;
    return out;
}

bool videoTsComplete(const VideoTsLookup& lookup)
{
    auto vmg = lookup("VIDEO_TS.IFO", kVmgHeaderBytes);
    // The full header is required because the title-set count read below occupies its last two
    // bytes, 0x3E and 0x3F.
    if (!vmg || vmg->compare(0, kMagicBytes, "DVDVIDEO-VMG") != 0 || vmg->size() < kVmgHeaderBytes)
        return false;
    // Asking for 0 bytes tests only that the lookup can supply the file.
    if (!lookup("VIDEO_TS.BUP", 0))
        return false;
    const unsigned titleSets = be16(*vmg, 0x3E);
    // File names have two digits for the set, so vtsName cannot express a larger number.
    if (titleSets > 99)
        return false;
    for (unsigned n = 1; n <= titleSets; ++n) {
        auto ifo = lookup(vtsName(n, 0, "IFO"), kMagicBytes);
        if (!ifo || ifo->compare(0, kMagicBytes, "DVDVIDEO-VTS") != 0)
            return false;
        if (!lookup(vtsName(n, 0, "BUP"), 0) || !lookup(vtsName(n, 1, "VOB"), 0))
            return false;
    }
    return true;
}

bool isValidVideoTsFolder(const std::filesystem::path& folder)
{
    std::map<std::string, std::filesystem::path> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec)
        return false;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return false;
        // Kept apart from ec so that an entry whose type cannot be read is skipped without failing
        // the whole folder.
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            files.emplace(upperAscii(it->path().filename().string()), it->path());
    }
    return videoTsComplete([&files](const std::string& upperName, size_t bytes) -> std::optional<std::string> {
        auto f = files.find(upperName);
        if (f == files.end())
            return std::nullopt;
        return readFileHead(f->second.string(), bytes);
    });
}

std::vector<DvdPlacement> planVideoTsLayout(const std::vector<VideoTsFile>& files)
{
    // Index of every file by its meaning: set 0 is the video manager.
    struct Set {
        std::optional<size_t> ifo, menuVob, bup;
        // Indexed directly by part number; element 0 stays empty because part 0 goes to menuVob.
        std::array<std::optional<size_t>, 10> titleVobs; // parts 1..9
    };
    // The ordered map puts set 0 first and the title sets after it in ascending order, which
    // becomes the order on the disc.
    std::map<unsigned, Set> sets;
    for (size_t i = 0; i < files.size(); ++i) {
        const DvdFileName d = parseDvdFileName(files[i].name);
        if (d.kind == DvdFileName::None)
            continue;
        Set& s = sets[d.titleSet];
        std::optional<size_t>* slot = d.kind == DvdFileName::Ifo ? &s.ifo
                                      : d.kind == DvdFileName::Bup ? &s.bup
                                      : d.part == 0                ? &s.menuVob
                                                                   : &s.titleVobs[d.part];
        if (!*slot) // a second file of the same name in another case stays with the rest
            *slot = i;
    }

    // Where VIDEO_TS.IFO's title table says each title set starts.
    std::map<unsigned, uint64_t> declaredStarts;
    if (auto vmg = sets.find(0); vmg != sets.end() && vmg->second.ifo) {
        const std::string& ifo = files[*vmg->second.ifo].ifo;
        // The field counts sectors from the start of the IFO, so a value of 1 puts the table at
        // byte 2048.
        const uint64_t table = uint64_t{be32(ifo, 0xC4)} * kSector;
        if (table > 0 && table + 8 <= ifo.size()) {
            const unsigned titles = be16(ifo, table);
            for (unsigned t = 0; t < titles; ++t) {
                // Entries of 12 bytes follow an 8-byte table header. With the table at 2048, entry
                // 1 starts at 2068, its set number is at 2074 and its start sector at 2076.
                const uint64_t entry = table + 8 + uint64_t{t} * 12;
                if (entry + 12 > ifo.size())
                    break;
                const unsigned set = static_cast<unsigned char>(ifo[entry + 6]);
                const uint32_t start = be32(ifo, entry + 8);
                if (set > 0 && start > 0)
                    declaredStarts.emplace(set, start); // every title of one set names the same start
            }
        }
    }

    std::vector<DvdPlacement> out;
    uint64_t cursor = 0;
    // Treats wanted as a lower bound, so files never overlap; 0 means directly after the previous
    // file. With cursor 100, a 4096-byte file wanted at 120 goes there and moves cursor to 122;
    // wanted at 90, it goes to 100.
    auto place = [&](std::optional<size_t> file, uint64_t wanted) {
        if (!file)
            return;
        const uint64_t at = std::max(cursor, wanted);
        out.push_back({*file, at});
        cursor = at + sectorsOf(files[*file].size);
    };
    for (const auto& [number, set] : sets) {
        if (!set.ifo && number != 0) {
            // A title set without its IFO cannot be described by the disc's
            // tables; its files simply follow.
            place(set.menuVob, 0);
            for (const auto& part : set.titleVobs)
                place(part, 0);
            place(set.bup, 0);
            continue;
        }
        // The IFO's own offsets are added to base, so when earlier files run past the declared
        // start, the whole set shifts together.
        uint64_t base = cursor;
        if (number != 0)
            if (auto it = declaredStarts.find(number); it != declaredStarts.end())
                base = std::max(cursor, it->second);
        const std::string ifo = set.ifo ? files[*set.ifo].ifo : std::string();
        // Both are last sector numbers counted from base. With 999 for the set and 9 for the IFO,
        // the backup starts at base + 990 and its ten sectors end at 999.
        const uint32_t lastOfSet = be32(ifo, 0x0C);
        const uint32_t lastOfIfo = be32(ifo, 0x1C);
        const uint32_t menuStart = be32(ifo, 0xC0);
        // In set 0 the field at 0xC4 points to the title table read above, not to a title VOB.
        const uint32_t titleStart = number == 0 ? 0 : be32(ifo, 0xC4);
        place(set.ifo, base);
        place(set.menuVob, menuStart > 0 ? base + menuStart : 0);
        bool firstPart = true;
        for (const auto& part : set.titleVobs) {
            if (!part)
                continue;
            // Only the first part present gets the declared start; later parts follow it without a
            // gap.
            place(part, firstPart && titleStart > 0 ? base + titleStart : 0);
            firstPart = false;
        }
        // The backup copy of the IFO ends the set: it fills the last sectors
        // the set declares.
        place(set.bup, lastOfSet > lastOfIfo ? base + (lastOfSet - lastOfIfo) : 0);
    }
    return out;
}

} // namespace pyrovane::fs
