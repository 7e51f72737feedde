/*
 * Keeps a disc recorder and its medium as a folder of plain files and reads the medium back as
 * 2048-byte or raw CD sectors. Text files of one keyword per line describe both; loadMedium checks
 * the state file strictly and saveMedium writes its lines in an order that check accepts. The
 * state file decides whether a folder holds a medium, so it is written last and removed first.
 * Each sector source works on its own loaded copy of the state beside the open files, so a state
 * saved later does not reach a source already open.
 */
#include "engine/devices/virtual_medium.h"

#include "engine/devices/stored_copy.h"
#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"
#include "engine/images/subchannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::engine::devices {

namespace fsys = std::filesystem;

namespace {

// These names are the on-disk format: a folder written under other names would no longer be found
// as a recorder or a medium.
constexpr const char* kDescriptionFile = "recorder.txt";
constexpr const char* kStateFile = "state.txt";
constexpr const char* kSectorFile = "sectors.bin";
constexpr const char* kRawFile = "raw.bin";
constexpr const char* kSubchannelFile = "subchannel.bin";
constexpr const char* kCdTextFile = "cdtext.bin";
// The first line of each state file. loadMedium compares it in full, so changing it makes the
// media already stored unreadable.
constexpr const char* kStateMagic = "pyrovane-virtual-medium 1";

// Strips blanks, tabs and carriage returns from both ends, so a file with CR LF line ends reads
// like one without. A line of nothing else gives an empty string.
std::string trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Writes `text` to `file` through a temporary file beside it, flushed before
// the rename, so readers see the old or the new content, never a mix.
void writeFileAtomically(const fsys::path& file, const std::string& text)
{
    fsys::path tmp = file;
    tmp += ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw DeviceError(eeWriteFailed, "cannot write " + tmp.string() + ": " + std::strerror(errno));
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        // A write may take only part of the text; the pointer and the remaining length then move
        // on together and the loop writes the rest.
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The error is kept first, since close and unlink may overwrite errno before the
            // message is built.
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw DeviceError(eeWriteFailed, "cannot write " + tmp.string() + ": " + std::strerror(err));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw DeviceError(eeWriteFailed, "cannot write " + tmp.string());
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw DeviceError(eeWriteFailed, "cannot replace " + file.string() + ": " + std::strerror(err));
    }
}

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// At most 19 digits keep std::stoull from overflowing: the largest such number,
// 9999999999999999999, still fits into 64 bits. The digits-only test also rejects signs, which
// stoull would accept.
uint64_t parseNumber(const std::string& text, const fsys::path& file)
{
    if (text.empty() || text.size() > 19 || !std::all_of(text.begin(), text.end(), ::isdigit))
        throw DeviceError(eeInvalidArgument, "broken virtual medium file " + file.string() + ": '" + text + "'");
    return std::stoull(text);
}

// The words are those loadMedium accepts in a track line, so a new format needs its word in both
// places.
const char* formatName(TrackFormat f)
{
    switch (f) {
    case TrackFormat::Mode1: return "data";
    case TrackFormat::Mode2: return "mode2";
    case TrackFormat::Audio: return "audio";
    }
    return "data";
}

// Each word brings its own leading space, so the result goes straight behind a track number, as in
// "flags 2 dcp pre". No flags give an empty string, and saveMedium then writes no line.
std::string flagWords(const images::TrackFlags& f)
{
    std::string s;
    if (f.dcp)
        s += " dcp";
    if (f.fourChannel)
        s += " 4ch";
    if (f.preEmphasis)
        s += " pre";
    if (f.scms)
        s += " scms";
    return s;
}

// Reads exactly `size` bytes at `offset`; what lies past the end of the
// (sparse) file was never written and reads as zeros. False on a read error.
bool readAt(int fd, uint64_t offset, uint8_t* out, size_t size)
{
    // pread takes the offset as an argument and leaves the descriptor's position alone, so reads
    // at different places need no seek between them.
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            std::memset(out + done, 0, size - done);
            break;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string joinSpeeds(const std::vector<int>& speeds)
{
    std::string s;
    for (int v : speeds)
        s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
}

} // namespace

// The list is built on the first call and is constant from then on, so the reference stays valid
// and callers may keep it.
const std::vector<MediumKind>& mediumKinds()
{
    // Capacities in sectors of common media: 80-minute CD, single-layer DVD
    // formats, 25 GB and 50 GB Blu-ray.
    static const std::vector<MediumKind> kinds{
        {"CD-ROM", MediumType::CdRom, 359847},        {"CD-R", MediumType::CdR, 359847},
        {"CD-RW", MediumType::CdRw, 359847},          {"DVD-ROM", MediumType::DvdRom, 2295104},
        {"DVD-R", MediumType::DvdR, 2298496},         {"DVD+R", MediumType::DvdPlusR, 2295104},
        {"DVD-RW", MediumType::DvdRw, 2298496},       {"DVD+RW", MediumType::DvdPlusRw, 2295104},
        {"DVD-RAM", MediumType::DvdRam, 2236704},     {"DVD-R-DL", MediumType::DvdRDl, 4171712},
        {"DVD+R-DL", MediumType::DvdPlusRDl, 4173824}, {"DVD+RW-DL", MediumType::DvdPlusRwDl, 4173824},
        {"BD-ROM", MediumType::BdRom, 12219392},  {"BD-R", MediumType::BdR, 12219392},
        {"BD-RE", MediumType::BdRe, 12219392},    {"BD-R-DL", MediumType::BdR, 24438784},
        {"BD-RE-DL", MediumType::BdRe, 24438784},
    };
    return kinds;
}

// Upper and lower case count as equal, so "dvd+r-dl" finds DVD+R-DL. An unknown name gives nullopt
// rather than an error.
std::optional<MediumKind> findMediumKind(const std::string& name)
{
    for (const MediumKind& k : mediumKinds())
        if (::strcasecmp(k.name, name.c_str()) == 0)
            return k;
    return std::nullopt;
}

// Two codes stand in the list twice, BD-R and BD-RE, once for each capacity. The first match wins,
// so a 24438784-sector BD-R is named "BD-R" too; putting the DL entries first would change the
// names of both sizes.
std::string mediumKindName(MediumType code)
{
    for (const MediumKind& k : mediumKinds())
        if (k.code == code)
            return k.name;
    return {};
}

// CD-RW is the one rewritable type in this list; DVD-RW, DVD+RW, DVD-RAM and BD-RE answer false,
// as do the ROM types.
bool isMultisessionType(MediumType code)
{
    return code == MediumType::CdR || code == MediumType::CdRw || code == MediumType::DvdR || code == MediumType::DvdPlusR ||
           code == MediumType::DvdPlusRDl || code == MediumType::DvdRDl || code == MediumType::BdR;
}

// A range of 5 sectors at 100 covers 100 to 104. The end is computed in 64 bits, because near the
// top of the 32-bit addresses it would wrap to a small number and the range would match nothing.
bool VirtualMedium::isDamaged(uint64_t lba) const
{
    for (const DamagedRange& r : damaged)
        if (lba >= r.lba && lba < uint64_t{r.lba} + r.count)
            return true;
    return false;
}

RecorderFolder::RecorderFolder(fsys::path folder) : folder_(std::move(folder)) {}

// With the error code passed in, a folder that cannot be examined counts as no recorder instead of
// throwing.
bool RecorderFolder::exists() const
{
    std::error_code ec;
    return fsys::is_regular_file(folder_ / kDescriptionFile, ec);
}

// The arguments are checked before the disk is touched, and the description is written last, since
// its presence is what exists() looks for. A name with a slash, or one of "." and "..", would put
// the folder somewhere other than directly below the parent.
RecorderFolder RecorderFolder::create(const fsys::path& parent, const RecorderDescription& d)
{
    if (d.name.empty() || d.name.find('/') != std::string::npos || d.name == "." || d.name == "..")
        throw DeviceError(eeInvalidArgument, "invalid recorder name '" + d.name + "'");
    // Each of these texts fills the rest of one line. A vendor of "A", a line break and "writes 9"
    // would come back as a vendor and a separate writes line.
    for (const std::string* text : {&d.vendor, &d.product, &d.revision})
        if (text->find('\n') != std::string::npos)
            throw DeviceError(eeInvalidArgument, "a line break is not allowed in a recorder description");
    RecorderFolder folder(parent / d.name);
    std::error_code ec;
    if (fsys::exists(folder.folder_, ec))
        throw DeviceError(eeInvalidArgument, "recorder " + folder.folder_.string() + " already exists");
    fsys::create_directories(folder.folder_, ec);
    if (ec)
        throw DeviceError(eeWriteFailed, "cannot create " + folder.folder_.string() + ": " + ec.message());
    std::string text = "name " + d.name + "\nvendor " + d.vendor + "\nproduct " + d.product + "\nrevision " +
                       d.revision + "\nwrites";
    // Types are stored by their enum values, which makes that numbering part of the file format.
    for (MediumType t : d.writes)
        text += " " + std::to_string(static_cast<int>(t));
    text += "\nspeeds-cd " + joinSpeeds(d.cdSpeeds) + "\nspeeds-dvd " + joinSpeeds(d.dvdSpeeds) + "\nspeeds-bd " +
            joinSpeeds(d.bdSpeeds) + "\n";
    writeFileAtomically(folder.folder_ / kDescriptionFile, text);
    return folder;
}

// Unlike loadMedium this reader passes over keywords it does not know, and the folder's own name
// stands in when the name line is missing. Numbers are still checked, and a bad one throws.
RecorderDescription RecorderFolder::description() const
{
    fsys::path file = folder_ / kDescriptionFile;
    std::ifstream in(file);
    if (!in)
        throw DeviceError(eeInvalidDevice, "no recorder at " + folder_.string());
    RecorderDescription d;
    d.name = folder_.filename().string();
    std::string line;
    auto numbers = [&](const std::string& rest) {
        std::vector<int> out;
        for (const std::string& w : words(rest)) {
            uint64_t v = parseNumber(w, file);
            if (v == 0 || v > 1000)
                throw DeviceError(eeInvalidArgument, "broken recorder file " + file.string());
            out.push_back(static_cast<int>(v));
        }
        // Sorting through reverse iterators puts the fastest speed first: "8 48 16" becomes 48,
        // 16, 8.
        std::sort(out.rbegin(), out.rend());
        return out;
    };
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty())
            continue;
        size_t space = line.find(' ');
        // A keyword without a value has no space after the trim above. find then gives npos,
        // substr takes the whole line as the key and rest stays empty, which is how an empty speed
        // list comes back.
        std::string key = line.substr(0, space);
        std::string rest = space == std::string::npos ? std::string() : trim(line.substr(space + 1));
        if (key == "name")
            d.name = rest;
        else if (key == "vendor")
            d.vendor = rest;
        else if (key == "product")
            d.product = rest;
        else if (key == "revision")
            d.revision = rest;
        else if (key == "writes") {
            for (const std::string& w : words(rest)) {
                uint64_t v = parseNumber(w, file);
                if (v < 1 || v > 27)
                    throw DeviceError(eeInvalidArgument, "broken recorder file " + file.string());
                d.writes.push_back(static_cast<MediumType>(v));
            }
        } else if (key == "speeds-cd")
            d.cdSpeeds = numbers(rest);
        else if (key == "speeds-dvd")
            d.dvdSpeeds = numbers(rest);
        else if (key == "speeds-bd")
            d.bdSpeeds = numbers(rest);
    }
    return d;
}

// The place is nothing more than a subfolder name, which lets openTray and closeTray move a whole
// medium with one rename.
fsys::path RecorderFolder::mediumFolder(MediumPlace place) const
{
    return folder_ / (place == MediumPlace::Drive ? "medium" : "ejected");
}
fsys::path RecorderFolder::sectorFile(MediumPlace place) const { return mediumFolder(place) / kSectorFile; }
fsys::path RecorderFolder::rawFile(MediumPlace place) const { return mediumFolder(place) / kRawFile; }
fsys::path RecorderFolder::subchannelFile(MediumPlace place) const { return mediumFolder(place) / kSubchannelFile; }

bool RecorderFolder::hasMedium(MediumPlace place) const
{
    // A medium folder without its state file is the leftover of an
    // interrupted insert or removal, and no medium.
    std::error_code ec;
    return fsys::is_regular_file(mediumFolder(place) / kStateFile, ec);
}

namespace {

// A state file that cannot describe a real medium: the error names the
// recorder, the file and the line, so the one who made or damaged it can
// mend it. Such a state is never used: a write planned from it could land
// on sectors an earlier session holds.
class StateFileCheck {
public:
    StateFileCheck(std::string recorder, fsys::path file) : recorder_(std::move(recorder)), file_(std::move(file)) {}

    // Being noreturn, it lets callers use a value right after its check, and lets a lambda that
    // must return a reference end in a failure. At most 80 bytes of the line are shown, with
    // control characters replaced, so a binary file cannot garble the message.
    [[noreturn]] void fail(size_t line, const std::string& text, const std::string& why) const
    {
        std::string shown = text.size() > 80 ? text.substr(0, 80) + "..." : text;
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F)
                c = '?';
        throw DeviceError(eeInvalidArgument, "virtual recorder " + recorder_ + ": the medium state " +
                                                 file_.string() + " is broken at line " + std::to_string(line) +
                                                 " (\"" + shown + "\"): " + why);
    }

    // Tests the digits, the length and the upper limit; a lower limit is left to the caller. The
    // length test comes before std::stoull so that the conversion cannot overflow and throw an
    // exception without the line number.
    uint64_t number(size_t line, const std::string& text, const std::string& word, uint64_t max) const
    {
        if (word.empty() || word.size() > 19 || !std::all_of(word.begin(), word.end(), ::isdigit))
            fail(line, text, "'" + word + "' is not a number");
        const uint64_t v = std::stoull(word);
        if (v > max)
            fail(line, text, word + " is larger than " + std::to_string(max));
        return v;
    }

private:
    std::string recorder_;
    fsys::path file_;
};

constexpr uint64_t kMaxLba = 0xFFFFFFFFull; // sector addresses are 32 bits

} // namespace

// Reads the lines once, in file order. A line is mostly checked against those before it, so a
// session must precede its tracks and a track its pregap, index, flags and isrc lines. Checks
// against the capacity wait until after the loop, because the capacity line may stand anywhere. A
// broken line throws, so the caller gets a complete medium or none.
VirtualMedium RecorderFolder::loadMedium(MediumPlace place) const
{
    fsys::path file = mediumFolder(place) / kStateFile;
    std::ifstream in(file);
    if (!in)
        throw DeviceError(eeNoMedium, place == MediumPlace::Drive ? "no medium in the recorder"
                                                                  : "no medium is out of the recorder");
    const StateFileCheck check(folder_.filename().string(), file);
    std::string line;
    size_t lineNo = 1;
    if (!std::getline(in, line) || trim(line) != kStateMagic)
        check.fail(1, line, "it does not begin with \"" + std::string(kStateMagic) + "\"");
    VirtualMedium m;
    m.state.present = true;
    struct Seen {
        size_t line = 0;
        std::string text;
    };
    Seen type, capacity, closed, cdTextLine;
    std::vector<Seen> sessionLines, damagedLines;
    uint64_t lastTrack = 0;
    uint64_t cdTextPacks = 0;
    // The track a line names; it must have been listed before.
    const auto track = [&](const std::string& number) -> TrackRecord& {
        // The reference points into its session's track vector, where a later track line may move
        // the elements, so it is used within one line and not kept.
        const uint64_t n = check.number(lineNo, line, number, 99);
        for (SessionRecord& s : m.state.sessions)
            for (TrackRecord& t : s.tracks)
                if (uint64_t(t.number) == n)
                    return t;
        check.fail(lineNo, line, "no track " + number + " is listed before this line");
    };
    // A second line of the same keyword would silently replace the first value, so it is refused
    // with the number of the first.
    const auto once = [&](Seen& seen, const std::string& key) {
        if (seen.line != 0)
            check.fail(lineNo, line, "a second '" + key + "' line (the first is line " + std::to_string(seen.line) + ")");
        seen = {lineNo, line};
    };
    while (std::getline(in, line)) {
        ++lineNo;
        std::vector<std::string> w = words(line);
        if (w.empty())
            continue;
        const std::string& key = w[0];
        // The word count is part of each match: "type" with no number or with two falls through to
        // the last branch and is rejected there.
        if (key == "type" && w.size() == 2) {
            once(type, key);
            const uint64_t v = check.number(lineNo, line, w[1], kLastMediumType);
            if (v < 1)
                check.fail(lineNo, line, "no medium type has the number 0");
            m.state.type = static_cast<MediumType>(v);
        } else if (key == "capacity" && w.size() == 2) {
            once(capacity, key);
            m.state.capacity = check.number(lineNo, line, w[1], kMaxLba);
        } else if (key == "closed" && w.size() == 2) {
            once(closed, key);
            m.state.closed = check.number(lineNo, line, w[1], 1) != 0;
        } else if (key == "session" && w.size() == 5) {
            SessionRecord s;
            const uint64_t number = check.number(lineNo, line, w[1], kMaxLba);
            // Sessions must come as 1, 2, 3 without a hole, because track and store lines use the
            // session number less one as an index into this vector.
            if (number != m.state.sessions.size() + 1)
                check.fail(lineNo, line, "session " + std::to_string(m.state.sessions.size() + 1) + " was expected");
            s.number = static_cast<int>(number);
            const uint64_t start = check.number(lineNo, line, w[2], kMaxLba);
            const uint64_t count = check.number(lineNo, line, w[3], kMaxLba);
            // Both numbers fit into 32 bits, so their 64-bit sum cannot wrap. A start of
            // 4294967000 with 1000 sectors gives 4294968000, above the limit of 4294967295, and
            // fails.
            if (start + count > kMaxLba)
                check.fail(lineNo, line, "the session runs past the last sector a disc can address");
            if (!m.state.sessions.empty() && start < m.state.end())
                check.fail(lineNo, line, "the session begins inside the one before it");
            if (w[4] != "ok" && w[4] != "damaged")
                check.fail(lineNo, line, "'" + w[4] + "' is neither 'ok' nor 'damaged'");
            s.start = static_cast<uint32_t>(start);
            s.count = static_cast<uint32_t>(count);
            s.damaged = w[4] == "damaged";
            m.state.sessions.push_back(s);
            sessionLines.push_back({lineNo, line});
        } else if (key == "track" && w.size() == 6) {
            TrackRecord t;
            const uint64_t number = check.number(lineNo, line, w[1], 99);
            // The number of sessions read so far is the upper limit, so a track naming a later
            // session fails here as too large. Session 0 passes this limit and is caught by the
            // next test.
            const uint64_t session = check.number(lineNo, line, w[2], m.state.sessions.size());
            if (session < 1)
                check.fail(lineNo, line, "the track belongs to no session listed before it");
            const uint64_t start = check.number(lineNo, line, w[3], kMaxLba);
            const uint64_t count = check.number(lineNo, line, w[4], kMaxLba);
            if (w[5] != "data" && w[5] != "mode2" && w[5] != "audio")
                check.fail(lineNo, line, "'" + w[5] + "' is not a track format (data, mode2, audio)");
            SessionRecord& owner = m.state.sessions[static_cast<size_t>(session - 1)];
            // A session of 500 sectors at 1000 ends at 1500: a track of 300 sectors at 1200 just
            // fits, one of 301 does not. The pregap is not part of this test, so it may reach back
            // before the session's start.
            if (start < owner.start || start + count > uint64_t{owner.start} + owner.count)
                check.fail(lineNo, line, "the track lies outside its session (line " +
                                             std::to_string(sessionLines[session - 1].line) + ")");
            if (!owner.tracks.empty() && start < uint64_t{owner.tracks.back().start} + owner.tracks.back().count)
                check.fail(lineNo, line, "the track begins inside the one before it");
            if (number < 1)
                check.fail(lineNo, line, "tracks are numbered from 1");
            // The last number is carried across sessions, so a track number occurs once on the
            // whole medium and the lookup by number is unambiguous. Numbers may skip, as from 1 to
            // 3.
            if (number <= lastTrack)
                check.fail(lineNo, line, "track numbers must grow from one track to the next");
            lastTrack = number;
            t.number = static_cast<int>(number);
            t.session = static_cast<int>(session);
            t.start = static_cast<uint32_t>(start);
            t.count = static_cast<uint32_t>(count);
            t.format = w[5] == "audio" ? TrackFormat::Audio : w[5] == "mode2" ? TrackFormat::Mode2 : TrackFormat::Mode1;
            owner.tracks.push_back(t);
        } else if (key == "damaged" && w.size() == 3) {
            const uint64_t lba = check.number(lineNo, line, w[1], kMaxLba);
            const uint64_t count = check.number(lineNo, line, w[2], kMaxLba);
            if (count == 0 || lba + count > kMaxLba)
                check.fail(lineNo, line, "the damaged range is empty or runs past the last sector");
            m.damaged.push_back({static_cast<uint32_t>(lba), static_cast<uint32_t>(count)});
            damagedLines.push_back({lineNo, line});
        } else if (key == "store" && (w.size() == 3 || w.size() == 4)) {
            const uint64_t session = check.number(lineNo, line, w[1], m.state.sessions.size());
            if (session < 1 || w[2] != "raw" || (w.size() == 4 && w[3] != "sub"))
                check.fail(lineNo, line, "a store line names a session listed before it, \"raw\" and maybe \"sub\"");
            // The vector grows to the sessions known at this line; the resize after the loop adds
            // entries for those that follow. A session without a store line keeps the default
            // entry.
            m.storage.resize(m.state.sessions.size());
            m.storage[session - 1] = {true, w.size() == 4};
        } else if (key == "pregap" && w.size() == 3) {
            track(w[1]).pregap = static_cast<uint32_t>(check.number(lineNo, line, w[2], kMaxLba));
        } else if (key == "index" && w.size() == 3) {
            TrackRecord& t = track(w[1]);
            const uint64_t at = check.number(lineNo, line, w[2], kMaxLba);
            // Index points rise strictly and lie behind the track's start, which is not listed
            // itself. In a track of 500 sectors at 1000 the first may be 1001 to 1499, and after
            // one at 1200 the next starts at 1201.
            if (at <= (t.indexes.empty() ? t.start : t.indexes.back()) || at >= uint64_t{t.start} + t.count)
                check.fail(lineNo, line, "the index point lies outside its track or out of order");
            t.indexes.push_back(static_cast<uint32_t>(at));
        } else if (key == "flags" && w.size() >= 2) {
            TrackRecord& t = track(w[1]);
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "dcp")
                    t.flags.dcp = true;
                else if (w[i] == "4ch")
                    t.flags.fourChannel = true;
                else if (w[i] == "pre")
                    t.flags.preEmphasis = true;
                else if (w[i] == "scms")
                    t.flags.scms = true;
                else
                    check.fail(lineNo, line, "'" + w[i] + "' is not a track flag (dcp, 4ch, pre, scms)");
            }
        } else if (key == "isrc" && w.size() == 3) {
            if (!images::isValidIsrc(w[2]))
                check.fail(lineNo, line, "the ISRC is not 2 letters, 3 letters or digits and 7 digits");
            track(w[1]).isrc = w[2];
        } else if (key == "mcn" && w.size() == 2) {
            if (!images::isValidMcn(w[1]))
                check.fail(lineNo, line, "the MCN is not 13 digits");
            m.state.mcn = w[1];
        } else if (key == "cdtext" && w.size() == 2) {
            once(cdTextLine, key);
            // The limit also bounds the buffer that is allocated for the packs before their file
            // is read.
            cdTextPacks = check.number(lineNo, line, w[1], 2048);
        } else {
            // Unknown keywords are an error, so a state is not loaded with part of its meaning
            // dropped and then saved without it.
            check.fail(lineNo, line, "no such line belongs in a medium state");
        }
    }
    if (type.line == 0)
        check.fail(lineNo, line, "the medium type is missing");
    // A capacity of 0 is reported at its own line, a missing one at the last line counted.
    if (capacity.line == 0 || m.state.capacity == 0)
        check.fail(capacity.line ? capacity.line : lineNo, capacity.line ? capacity.text : line,
                   "the medium has no capacity");
    // A session may end exactly at the capacity: 359847 sectors from 0 fit on a medium of 359847,
    // one more does not.
    for (size_t i = 0; i < m.state.sessions.size(); ++i) {
        const SessionRecord& s = m.state.sessions[i];
        if (uint64_t{s.start} + s.count > m.state.capacity)
            check.fail(sessionLines[i].line, sessionLines[i].text,
                       "the session runs past the capacity of " + std::to_string(m.state.capacity) + " sectors");
    }
    for (size_t i = 0; i < m.damaged.size(); ++i)
        if (uint64_t{m.damaged[i].lba} + m.damaged[i].count > m.state.capacity)
            check.fail(damagedLines[i].line, damagedLines[i].text, "the damaged range lies outside the medium");
    // From here on there is one storage entry for each session. MediumFiles indexes this vector by
    // session without a bounds check and depends on it.
    m.storage.resize(m.state.sessions.size());
    if (cdTextPacks > 0) {
        std::ifstream packs(mediumFolder(place) / kCdTextFile, std::ios::binary);
        // The count in the state sets how much is read. A shorter file is an error, and bytes
        // behind the named packs are ignored.
        std::vector<uint8_t> bytes(size_t(cdTextPacks) * images::kCdTextPackSize);
        if (!packs.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
            check.fail(cdTextLine.line, cdTextLine.text, "the CD-Text packs it names are not there");
        for (size_t at = 0; at < bytes.size(); at += images::kCdTextPackSize) {
            images::CdTextPack pack;
            std::memcpy(pack.data(), bytes.data() + at, images::kCdTextPackSize);
            m.cdText.push_back(pack);
        }
    }
    // A CD leaves a lead-out, the next lead-in and the next track's pregap
    // after each session.
    if (mediumClass(m.state.type) == MediumClass::Cd && !m.state.sessions.empty())
        m.state.nwa = m.state.end() + uint32_t(images::sessionGap(m.state.sessions.back().number));
    return m;
}

// Sessions come before tracks and tracks before the lines that refer to them, as loadMedium
// requires. The next writable address is not saved, because loadMedium works it out from the last
// session of a CD. The files go into the drive's folder, so a medium in the tray cannot be changed
// through here.
void RecorderFolder::saveMedium(const VirtualMedium& m) const
{
    std::string text = std::string(kStateMagic) + "\n";
    text += "type " + std::to_string(static_cast<int>(m.state.type)) + "\n";
    text += "capacity " + std::to_string(m.state.capacity) + "\n";
    text += "closed " + std::string(m.state.closed ? "1" : "0") + "\n";
    for (const SessionRecord& s : m.state.sessions) {
        text += "session " + std::to_string(s.number) + " " + std::to_string(s.start) + " " +
                std::to_string(s.count) + (s.damaged ? " damaged\n" : " ok\n");
    }
    for (const SessionRecord& s : m.state.sessions)
        for (const TrackRecord& t : s.tracks)
            text += "track " + std::to_string(t.number) + " " + std::to_string(t.session) + " " +
                    std::to_string(t.start) + " " + std::to_string(t.count) + " " + formatName(t.format) + "\n";
    for (const DamagedRange& r : m.damaged)
        text += "damaged " + std::to_string(r.lba) + " " + std::to_string(r.count) + "\n";
    // Entries without raw sectors get no line, and loading gives them the default again. The index
    // is raised by one because sessions are numbered from 1, and entries beyond the last session
    // are dropped, since their line would be refused.
    for (size_t i = 0; i < m.storage.size() && i < m.state.sessions.size(); ++i)
        if (m.storage[i].raw)
            text += "store " + std::to_string(i + 1) + " raw" + (m.storage[i].subchannel ? " sub\n" : "\n");
    for (const SessionRecord& s : m.state.sessions)
        for (const TrackRecord& t : s.tracks) {
            const std::string n = std::to_string(t.number);
            if (t.pregap)
                text += "pregap " + n + " " + std::to_string(t.pregap) + "\n";
            for (uint32_t at : t.indexes)
                text += "index " + n + " " + std::to_string(at) + "\n";
            if (!flagWords(t.flags).empty())
                text += "flags " + n + flagWords(t.flags) + "\n";
            if (!t.isrc.empty())
                text += "isrc " + n + " " + t.isrc + "\n";
        }
    if (!m.state.mcn.empty())
        text += "mcn " + m.state.mcn + "\n";
    // Without packs no cdtext line is written, and a pack file left in the folder is then not
    // read.
    if (!m.cdText.empty()) {
        // The packs go first: the state names them only once they are there.
        std::string packs;
        for (const images::CdTextPack& p : m.cdText)
            packs.append(reinterpret_cast<const char*>(p.data()), p.size());
        writeFileAtomically(mediumFolder() / kCdTextFile, packs);
        text += "cdtext " + std::to_string(m.cdText.size()) + "\n";
    }
    // The new state takes effect with the rename inside this call; a failure before it leaves the
    // previous state file in place.
    writeFileAtomically(mediumFolder() / kStateFile, text);
}

// The sector file is created before the state is saved, because the state turns the folder into a
// medium and a medium without a sector file cannot be opened. The file can stay empty whatever the
// capacity, as reads past its end give zeros. The raw and subchannel files are optional and are
// not made here.
void RecorderFolder::insertBlank(MediumType type, uint64_t capacity) const
{
    if (!exists())
        throw DeviceError(eeInvalidDevice, "no recorder at " + folder_.string());
    if (hasMedium())
        throw DeviceError(eeInvalidArgument, "a medium is already inserted; eject it first");
    std::error_code ec;
    fsys::remove_all(mediumFolder(), ec); // leftovers of an interrupted insert
    fsys::create_directories(mediumFolder(), ec);
    if (ec)
        throw DeviceError(eeWriteFailed, "cannot create " + mediumFolder().string() + ": " + ec.message());
    {
        int fd = ::open(sectorFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            throw DeviceError(eeWriteFailed, "cannot create " + sectorFile().string());
        ::close(fd);
    }
    VirtualMedium m;
    m.state.present = true;
    m.state.type = type;
    m.state.capacity = capacity;
    saveMedium(m);
}

// Without a medium in the drive nothing happens, and one ejected earlier stays where it is.
// Otherwise the earlier one is deleted, since there is one ejected folder and a rename cannot
// replace a directory that has content.
void RecorderFolder::openTray() const
{
    if (!hasMedium())
        return;
    discardEjected();
    std::error_code ec;
    fsys::rename(mediumFolder(), mediumFolder(MediumPlace::Tray), ec);
    if (ec)
        throw DeviceError(eeDeviceError, "cannot eject the medium: " + ec.message());
}

// An empty tray is no error. A medium in the drive is, and that test must precede the remove_all
// below, which would delete it.
void RecorderFolder::closeTray() const
{
    if (!hasMedium(MediumPlace::Tray))
        return;
    if (hasMedium())
        throw DeviceError(eeInvalidArgument, "a medium is already in the drive");
    std::error_code ec;
    fsys::remove_all(mediumFolder(), ec); // leftovers of an interrupted insert
    fsys::rename(mediumFolder(MediumPlace::Tray), mediumFolder(), ec);
    if (ec)
        throw DeviceError(eeDeviceError, "cannot load the medium: " + ec.message());
}

void RecorderFolder::discardEjected() const
{
    // The state file goes first, as in removeMedium().
    std::error_code ec;
    // A file that is not there counts as removed without an error, so openTray can call this when
    // nothing was ejected before.
    fsys::remove(mediumFolder(MediumPlace::Tray) / kStateFile, ec);
    if (ec)
        throw DeviceError(eeWriteFailed, "cannot remove the ejected medium: " + ec.message());
    fsys::remove_all(mediumFolder(MediumPlace::Tray), ec);
}

void RecorderFolder::removeMedium() const
{
    // The state file goes first: a medium folder without it is no medium.
    std::error_code ec;
    fsys::remove(mediumFolder() / kStateFile, ec);
    if (ec)
        throw DeviceError(eeWriteFailed, "cannot remove the medium: " + ec.message());
    // An error here is let pass: without its state file the folder is no medium, and insertBlank
    // clears the remains before it makes a new one.
    fsys::remove_all(mediumFolder(), ec);
}

namespace {

// What both kinds of reads share: the medium's files and its track table.
class MediumFiles {
public:
    // The track table is built from the member, not from the parameter, which has been moved from
    // by then. This needs medium_ to be declared before disc_.
    MediumFiles(VirtualMedium medium, const RecorderFolder& folder, MediumPlace place)
        : medium_(std::move(medium)), disc_(trackTableOf(medium_.state))
    {
        sectors_ = ::open(folder.sectorFile(place).c_str(), O_RDONLY | O_CLOEXEC);
        if (sectors_ < 0)
            throw DeviceError(eeNoMedium, "cannot read the medium: " + folder.sectorFile(place).string());
        // Either file may be missing, and its descriptor then stays -1. storedRaw answers zeros in
        // that case, and subchannel() computes its data.
        raw_ = ::open(folder.rawFile(place).c_str(), O_RDONLY | O_CLOEXEC);
        subchannel_ = ::open(folder.subchannelFile(place).c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~MediumFiles()
    {
        for (int fd : {sectors_, raw_, subchannel_})
            if (fd >= 0)
                ::close(fd);
    }
    // A copy would hold the same descriptors and close them a second time.
    MediumFiles(const MediumFiles&) = delete;
    MediumFiles& operator=(const MediumFiles&) = delete;

    const VirtualMedium& medium() const { return medium_; }
    uint64_t end() const { return medium_.state.end(); }
    int sectorFd() const { return sectors_; }

    // The session whose sectors (its first track's pregap included) hold
    // lba; -1 in the gaps between sessions.
    int sessionAt(int64_t lba) const
    {
        // Addresses are signed because the first pregap lies before sector 0: a first track at 0
        // with a pregap of 150 makes its session start at -150. The smaller of that and the
        // session's own start is used, so a first track that begins later does not cut off the
        // sectors before it.
        const auto& sessions = medium_.state.sessions;
        for (size_t i = 0; i < sessions.size(); ++i) {
            const SessionRecord& s = sessions[i];
            const int64_t from = s.tracks.empty() ? s.start : int64_t(s.tracks.front().start) - s.tracks.front().pregap;
            if (lba >= std::min<int64_t>(from, s.start) && lba < int64_t(s.start) + s.count)
                return int(i);
        }
        return -1;
    }
    const images::CdTrack* trackAt(int64_t lba) const { return disc_.trackAt(int32_t(lba)); }
    // The index must come from sessionAt and must not be -1; callers test for the gap first.
    bool raw(int session) const { return medium_.storage[size_t(session)].raw; }

    // The stored bytes of one sector in a session kept whole.
    bool storedRaw(int64_t lba, uint8_t* out) const
    {
        // No raw file means that no sector was ever stored, which reads like a hole in an existing
        // one.
        if (raw_ < 0) {
            std::memset(out, 0, images::kRawSectorSize);
            return true;
        }
        // The file begins with sector kRawFileFirstLba rather than sector 0, so addresses are
        // counted from there. SectorFile does the same subtraction with its first address when it
        // writes.
        return readAt(raw_, uint64_t(lba - kRawFileFirstLba) * images::kRawSectorSize, out, images::kRawSectorSize);
    }
    bool storedUser(int64_t lba, uint8_t* out) const { return storedUsers(lba, 1, out); }
    bool storedUsers(int64_t lba, uint32_t count, uint8_t* out) const
    {
        // The sector file begins at sector 0 and has no place for the pregap before it, so those
        // sectors read as zeros.
        if (lba < 0) {
            std::memset(out, 0, size_t{count} * fs::kSectorSize);
            return true;
        }
        return readAt(sectors_, uint64_t(lba) * fs::kSectorSize, out, size_t{count} * fs::kSectorSize);
    }

    // A whole sector of a track; false for sectors the medium cannot give.
    bool rawSector(int64_t lba, uint8_t* out) const
    {
        // The bytes come from one of three places: the raw file, an encoder fed with zeros, or an
        // encoder fed with the stored 2048 bytes. A sector needs both a session and a track, so
        // gaps fail. A negative address becomes a huge number in the damage test, out of reach of
        // the 32-bit ranges.
        const int session = sessionAt(lba);
        const images::CdTrack* track = trackAt(lba);
        if (session < 0 || !track || medium_.isDamaged(uint64_t(lba)))
            return false;
        if (raw(session)) {
            if (!storedRaw(lba, out))
                return false;
            // All zeros are valid audio, namely silence, and are returned as they are. A written
            // data sector has non-zero sync bytes at its start, so all zeros there mean it was
            // never written.
            if (track->isAudio() || std::any_of(out, out + images::kRawSectorSize, [](uint8_t b) { return b != 0; }))
                return true;
            // A data sector never written: zeros of the track's mode.
            std::memset(out, 0, images::kRawSectorSize);
            encodeZeros(*track, lba, out);
            return true;
        }
        // Kept as user data: a mode 1 sector around it.
        uint8_t user[fs::kSectorSize];
        if (!storedUser(lba, user))
            return false;
        // The sector file has room for 2048 bytes a sector, too few for audio, so an audio track
        // in such a session reads as silence.
        if (track->isAudio()) {
            std::memset(out, 0, images::kRawSectorSize);
            return true;
        }
        images::encodeMode1(int32_t(lba), user, out);
        return true;
    }

    bool subchannel(int64_t lba, uint8_t* out) const
    {
        // Stored subchannel data is used where the session kept it and the file is open.
        // Elsewhere, gaps between sessions included, it is generated from the track table, so this
        // fails only when reading the file fails.
        const int session = sessionAt(lba);
        if (session >= 0 && medium_.storage[size_t(session)].subchannel && subchannel_ >= 0)
            return readAt(subchannel_, uint64_t(lba - kRawFileFirstLba) * images::kSubchannelSize, out,
                          images::kSubchannelSize);
        images::SubchannelGenerator(disc_).interleaved(int32_t(lba), out);
        return true;
    }

private:
    // A mode 2 track gets a form 1 sector with an empty subheader, other tracks a mode 1 sector.
    // The address is needed because it is part of the sector header.
    static void encodeZeros(const images::CdTrack& track, int64_t lba, uint8_t* out)
    {
        const uint8_t zeros[images::kMode2SectorSize] = {};
        if (track.format == images::TrackFormat::Mode2) {
            const uint8_t subheader[4] = {0, 0, 0, 0};
            images::encodeMode2Form1(int32_t(lba), subheader, zeros, out);
        } else {
            images::encodeMode1(int32_t(lba), zeros, out);
        }
    }

    VirtualMedium medium_;
    images::Disc disc_;
    int sectors_ = -1, raw_ = -1, subchannel_ = -1;
};

class VirtualSectorSource : public StoredSectorSource {
public:
    // anyRaw_ looks into the medium that files_ has taken over, so files_ must stay declared
    // before it.
    VirtualSectorSource(VirtualMedium medium, const RecorderFolder& folder, MediumPlace place)
        : files_(std::move(medium), folder, place),
          anyRaw_(std::any_of(files_.medium().storage.begin(), files_.medium().storage.end(),
                              [](const SessionStorage& s) { return s.raw; }))
    {
    }
    uint64_t sectorCount() const override { return files_.end(); }
    // Sectors kept as they read, in the sector file: a medium without
    // sessions of whole CD sectors.
    std::optional<StoredSectors> stored(uint64_t lba, uint32_t count) override
    {
        // The file's bytes are offered only where read() would return the same ones. One raw
        // session rules that out for the whole medium, as its sectors lie in the other file; a
        // damaged sector rules it out for the run that holds it.
        if (anyRaw_ || lba + count > sectorCount())
            return std::nullopt;
        for (uint32_t i = 0; i < count; ++i)
            if (files_.medium().isDamaged(lba + i))
                return std::nullopt;
        // The descriptor still belongs to this source and is closed with it, so the answer can be
        // used only while the source lives.
        return StoredSectors{files_.sectorFd(), lba * fs::kSectorSize};
    }
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override
    {
        if (lba + count > sectorCount())
            return false;
        const VirtualMedium& m = files_.medium();
        if (!anyRaw_) { // every sector is kept as it reads
            // Damage is tested before the cache is consulted, because reading ahead loads damaged
            // sectors along with their neighbours.
            for (uint32_t i = 0; i < count; ++i)
                if (m.isDamaged(lba + i))
                    return false;
            // Like a drive, the recorder reads ahead: a run of small reads in
            // order costs one read of the file, not one for every few sectors.
            if (count < kDirectRead) {
                // The whole run must lie in the cache. With sectors 0 to 255 loaded, 8 sectors at
                // 248 are served from it; 8 at 250 would need sector 257, so the cache is filled
                // anew from 250.
                if (lba < cacheStart_ || lba + count > cacheStart_ + cacheCount_) {
                    // Reading ahead stops at the end of the medium: at 900 of 1000 sectors it
                    // takes 100. The run itself still fits, as its end was checked above.
                    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kReadAhead, sectorCount() - lba));
                    cache_.resize(size_t{kReadAhead} * fs::kSectorSize);
                    // The cache is declared empty before it is overwritten, so a failed read
                    // cannot leave the old range standing over new bytes.
                    cacheCount_ = 0;
                    if (!files_.storedUsers(int64_t(lba), n, cache_.data()))
                        return false;
                    cacheStart_ = lba;
                    cacheCount_ = n;
                }
                std::memcpy(out, cache_.data() + (lba - cacheStart_) * fs::kSectorSize, size_t{count} * fs::kSectorSize);
                return true;
            }
            return files_.storedUsers(int64_t(lba), count, out);
        }
        // With raw sessions present neighbouring sectors may lie in different files, so each is
        // looked up by itself. A failure in the middle leaves the earlier sectors in the buffer,
        // and the caller must discard them.
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t at = lba + i;
            uint8_t* sector = out + size_t{i} * fs::kSectorSize;
            if (m.isDamaged(at))
                return false;
            const int session = files_.sessionAt(int64_t(at));
            if (session < 0) { // a gap between sessions: never written
                std::memset(sector, 0, fs::kSectorSize);
                continue;
            }
            if (!files_.raw(session)) {
                if (!files_.storedUser(int64_t(at), sector))
                    return false;
                continue;
            }
            if (!userData(int64_t(at), sector))
                return false;
        }
        return true;
    }

private:
    // In sectors: the cache takes 256 times 2048 bytes, 512 KiB, and is allocated at the first
    // small read.
    static constexpr uint32_t kReadAhead = 256;
    static constexpr uint32_t kDirectRead = 32; // reads this large go to the file as they are

    // Takes the 2048 user bytes out of a stored whole sector. An audio sector has none, so it
    // fails instead of returning samples as data.
    bool userData(int64_t lba, uint8_t* out)
    {
        const images::CdTrack* track = files_.trackAt(lba);
        if (!track || track->isAudio())
            return false;
        uint8_t raw[images::kRawSectorSize];
        if (!files_.storedRaw(lba, raw))
            return false;
        // Zeros throughout mark a sector never written, for which rawSector builds a sector with
        // zero user data; both views of the medium therefore agree. The test stands before
        // checkSector because such a sector has no sync or header to examine.
        if (std::all_of(raw, raw + sizeof raw, [](uint8_t b) { return b == 0; })) {
            std::memset(out, 0, fs::kSectorSize);
            return true;
        }
        const images::SectorCheck c = images::checkSector(raw);
        // Where the user data begins depends on the kind: behind the 16-byte sync and header in
        // mode 1, behind the 8-byte subheader as well in mode 2. Form 2 sectors carry 2324 bytes
        // and are refused, as they do not fit a 2048-byte reader.
        if (c.userSize != fs::kSectorSize ||
            (c.kind != images::SectorKind::Mode1 && c.kind != images::SectorKind::Mode2Form1))
            return false;
        std::memcpy(out, raw + c.userOffset, fs::kSectorSize);
        return true;
    }

    MediumFiles files_;
    bool anyRaw_;
    // Holds cacheCount_ sectors from cacheStart_ on, and 0 means empty. Reads change these fields,
    // so two threads must not read through one source at the same time.
    std::vector<uint8_t> cache_;
    uint64_t cacheStart_ = 0;
    uint32_t cacheCount_ = 0;
};

class VirtualRawSource : public RawSectorSource {
public:
    VirtualRawSource(VirtualMedium medium, const RecorderFolder& folder, MediumPlace place)
        : files_(std::move(medium), folder, place)
    {
    }
    bool read(uint64_t lba, uint32_t count, bool subchannel, uint8_t* out) override
    {
        // With subchannel data each sector is followed directly by its own, so the distance
        // between sectors in the buffer grows and the caller must size the buffer for it.
        const size_t step = kRawSectorBytes + (subchannel ? kSubchannelBytes : 0);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* sector = out + size_t{i} * step;
            if (!files_.rawSector(int64_t(lba + i), sector))
                return false;
            if (subchannel && !files_.subchannel(int64_t(lba + i), sector + kRawSectorBytes))
                return false;
        }
        return true;
    }

private:
    MediumFiles files_;
};

} // namespace

std::unique_ptr<fs::SectorSource> openVirtualSectors(const RecorderFolder& folder, MediumPlace place)
{
    return std::make_unique<VirtualSectorSource>(folder.loadMedium(place), folder, place);
}

std::unique_ptr<RawSectorSource> openVirtualRawSectors(const RecorderFolder& folder, MediumPlace place)
{
    VirtualMedium m = folder.loadMedium(place);
    // DVD and Blu-ray media have no raw CD sectors to give, which is answered with nullptr. A
    // missing or broken medium throws in loadMedium before this test.
    if (mediumClass(m.state.type) != MediumClass::Cd)
        return nullptr;
    return std::make_unique<VirtualRawSource>(std::move(m), folder, place);
}

SectorFile::SectorFile(const fsys::path& file, uint32_t sectorBytes, int64_t firstLba)
    : file_(file), sectorBytes_(sectorBytes), firstLba_(firstLba)
{
    // The file is created when missing but not truncated, so sectors of earlier sessions survive
    // when a later one is written.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0)
        throw fs::FsError(fs::errWriteFailed, "cannot open " + file.string() + ": " + std::strerror(errno));
}

SectorFile::~SectorFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void SectorFile::write(int64_t lba, const uint8_t* data, uint32_t count)
{
    if (lba < firstLba_)
        throw fs::FsError(fs::errWriteFailed, "a sector before the medium's start");
    // Writing beyond the end leaves a hole in the file. It reads back as zeros, so gaps between
    // sessions need not be written.
    const uint64_t offset = uint64_t(lba - firstLba_) * sectorBytes_;
    size_t want = size_t{count} * sectorBytes_;
    size_t done = 0;
    while (done < want) {
        ssize_t n = ::pwrite(fd_, data + done, want - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so it is reported as a full disk; repeating the call could
        // loop without end.
        if (n <= 0)
            throw fs::FsError(fs::errWriteFailed,
                              "cannot write the medium: " + std::string(std::strerror(n < 0 ? errno : ENOSPC)));
        done += static_cast<size_t>(n);
    }
}

bool SectorFile::writeStored(int64_t lba, const StoredSectors& from, uint32_t count)
{
    // Only 2048-byte sectors are copied as they are stored.
    if (sectorBytes_ != fs::kSectorSize || lba < firstLba_)
        return false;
    // The address test above also keeps the offset from being negative, which copyStored would
    // take as the file's current position. On false nothing has been copied, and the caller can
    // pass the same sectors to write().
    return copyStored(from, fd_, (lba - firstLba_) * int64_t{sectorBytes_}, uint64_t{count} * sectorBytes_);
}

void SectorFile::flush()
{
    // A finished pwrite may still sit in the kernel's cache. fdatasync waits until the data, and
    // the file size needed to read it back, have reached the disk.
    if (::fdatasync(fd_) != 0)
        throw fs::FsError(fs::errWriteFailed, "cannot write the medium: " + std::string(std::strerror(errno)));
}

} // namespace pyrovane::engine::devices
