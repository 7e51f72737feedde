// CloneCD images: the control file (.ccd, INI text with the disc's TOC
// entries, tracks, catalogue number and CD-Text), the image of raw 2352-byte
// sectors (.img) and optionally the subchannel (.sub, 96 bytes a sector, P to
// W 12 bytes each). The image holds every session from its first track's
// INDEX 01 to its lead-out, one session after the other.

#include "engine/images/cd_sector.h"
#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"
#include "engine/images/msf.h"

#include <cctype>
#include <fstream>
#include <map>
#include <optional>

namespace pyrovane::images {

namespace fs = std::filesystem;

namespace {

// Checked against the file size before the text is allocated, and again on the text, since the
// overload taking text can be called directly.
constexpr size_t kMaxControlFile = 1024 * 1024;
// Limits TocEntries. The section limit in parseIni is this plus 200, which leaves room for 99
// track sections and a few others.
constexpr int kMaxEntries = 1000;

// Marked noreturn so that a branch may end in it without giving a value, as the digit loop in
// number() does.
[[noreturn]] void bad(const std::string& text)
{
    throw ImageError(ImageErrorCode::CorruptImage, "the CloneCD control file is damaged: " + text);
}

// std::tolower is undefined for negative values other than EOF, which a char above 0x7F can be,
// hence the cast.
std::string lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the argument's text, which must outlive it. Also takes off the carriage
// return of a CRLF line.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

using Section = std::map<std::string, std::string>;

// Section names and keys are stored in lower case, so lookups must use lower case; values keep
// theirs. A repeated section is merged into the first one, and a repeated key keeps its last
// value.
std::map<std::string, Section> parseIni(std::string_view text)
{
    std::map<std::string, Section> sections;
    // Stays valid while sections are added, because std::map does not move its nodes. It is null
    // before the first section, and keys found there are ignored.
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = text.size();
        std::string_view line = trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A lone "[" fails here, so the line has at least two characters when size() - 2 is
            // taken below.
            if (line.back() != ']')
                bad("a section name without its closing bracket");
            if (sections.size() >= size_t(kMaxEntries) + 200)
                bad("too many sections");
            current = &sections[lower(trim(line.substr(1, line.size() - 2)))];
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || !current)
            continue;
        (*current)[lower(trim(line.substr(0, eq)))] = std::string(trim(line.substr(eq + 1)));
    }
    return sections;
}

// An empty result means that the key is absent; a malformed value throws. Hex needs the 0x prefix:
// "0xA2" gives 10 * 16 + 2 = 162, while "-150" gives -150.
std::optional<int64_t> number(const Section& s, const std::string& key)
{
    auto it = s.find(key);
    if (it == s.end())
        return std::nullopt;
    std::string_view v = it->second;
    bool negative = false;
    if (!v.empty() && v.front() == '-') {
        negative = true;
        v.remove_prefix(1);
    }
    int base = 10;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        base = 16;
        v.remove_prefix(2);
    }
    // Nine digits at most keep the sum within int64_t, as nine hex digits need 36 bits. A bare
    // "0x" stays in base 10 and fails at the x.
    if (v.empty() || v.size() > 9)
        bad("the value of " + key + " is not a number");
    int64_t n = 0;
    for (char c : v) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            d = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            bad("the value of " + key + " is not a number");
        n = n * base + d;
    }
    return negative ? -n : n;
}

int64_t required(const Section& s, const std::string& key, const std::string& where)
{
    auto n = number(s, key);
    if (!n)
        bad(where + " has no " + key);
    return *n;
}

struct TocPoint {
    int session = 1;
    int point = 0;
    int control = 0;
    int64_t lba = 0; // of the point's P time
};

} // namespace

// Works in stages: TOC entries become points, points are sorted into sessions and tracks, and each
// track yields one extent that maps its addresses to image sectors. `sub` may be null; the extents
// then name no subchannel source.
std::unique_ptr<DiscImage> openCloneCdImage(std::string_view ccdText, std::shared_ptr<ByteSource> img, std::shared_ptr<ByteSource> sub)
{
    if (ccdText.size() > kMaxControlFile)
        bad("larger than 1 MiB");
    auto ini = parseIni(ccdText);
    if (!ini.count("clonecd"))
        throw ImageError(ImageErrorCode::UnknownFormat, "not a CloneCD control file");
    // operator[] adds an empty section when [Disc] is absent, so the next line reports the missing
    // key.
    const Section& discSection = ini["disc"];
    const int64_t entries = required(discSection, "tocentries", "[Disc]");
    if (entries < 1 || entries > kMaxEntries)
        bad("[Disc] TocEntries is " + std::to_string(entries));

    std::vector<TocPoint> points;
    for (int64_t i = 0; i < entries; ++i) {
        const std::string name = "entry " + std::to_string(i);
        auto it = ini.find(name);
        if (it == ini.end())
            bad("[Entry " + std::to_string(i) + "] is missing");
        const Section& e = it->second;
        TocPoint p;
        p.session = int(required(e, "session", name));
        p.point = int(required(e, "point", name));
        p.control = int(required(e, "control", name));
        if (p.session < 1 || p.session > 99 || p.point < 0 || p.point > 0xFF || p.control < 0 || p.control > 0xF)
            bad("[" + name + "] has values out of range");
        // PLBA is taken when present, and the P time is then not looked at.
        if (auto plba = number(e, "plba")) {
            p.lba = *plba;
        } else {
            const int64_t m = required(e, "pmin", name), s = required(e, "psec", name), f = required(e, "pframe", name);
            if (m < 0 || m > 99 || s < 0 || s > 59 || f < 0 || f > 74)
                bad("[" + name + "] has a time out of range");
            // 75 frames a second: 00:02:00 gives (0 * 60 + 2) * 75 + 0 = 150, from which the first
            // pregap is taken off.
            p.lba = (m * 60 + s) * 75 + f - kFirstPregap;
        }
        // The lower bound is what time 00:00:00 gives; the upper one keeps the address within
        // int32_t for the casts below.
        if (p.lba < -kFirstPregap || p.lba > INT32_MAX / 2)
            bad("[" + name + "] has an impossible address");
        points.push_back(p);
    }

    // Tracks and lead-outs by session.
    std::map<int, std::map<int, TocPoint>> tracksBySession;
    std::map<int, int64_t> leadOut;
    // The maps order sessions and tracks by number, whatever the order of the entries. A repeated
    // point replaces the earlier one, and points other than tracks and 0xA2 are dropped.
    for (const TocPoint& p : points) {
        if (p.point >= 1 && p.point <= 99)
            tracksBySession[p.session][p.point] = p;
        else if (p.point == 0xA2)
            leadOut[p.session] = p.lba;
    }
    if (tracksBySession.empty())
        bad("no track entries");

    Disc disc;
    if (auto cat = discSection.find("catalog"); cat != discSection.end() && isValidMcn(cat->second))
        disc.mcn = cat->second;
    std::vector<StoredExtent> extents;
    uint64_t imgSector = 0;
    int expectedSession = 1;
    for (auto& [sessionNumber, tracks] : tracksBySession) {
        // Sessions with tracks must be numbered 1, 2, 3 without a gap, because their order decides
        // where each lies in the image.
        if (sessionNumber != expectedSession++)
            bad("session " + std::to_string(sessionNumber) + " does not follow the one before");
        if (!leadOut.count(sessionNumber))
            bad("session " + std::to_string(sessionNumber) + " has no lead-out entry");
        CdSession session;
        session.number = sessionNumber;
        for (auto it = tracks.begin(); it != tracks.end(); ++it) {
            const TocPoint& p = it->second;
            auto next = std::next(it);
            CdTrack t;
            t.number = p.point;
            t.start = int32_t(p.lba);
            // Provisional: when the next track turns out to have a pregap, this end is moved back
            // to where that pregap starts.
            t.end = int32_t(next == tracks.end() ? leadOut[sessionNumber] : next->second.lba);
            const std::string trackName = "track " + std::to_string(p.point);
            const Section* ts = nullptr;
            if (auto s = ini.find("track " + std::to_string(p.point)); s != ini.end())
                ts = &s->second;
            // Without a MODE key the data bit of the control field decides: set gives Mode 1,
            // clear gives audio.
            const int64_t mode = ts ? number(*ts, "mode").value_or((p.control & 0x4) ? 1 : 0) : ((p.control & 0x4) ? 1 : 0);
            // bad() returns void, so the comma supplies a TrackFormat that gives the last branch
            // the type of the others.
            t.format = mode == 0 ? TrackFormat::Audio : mode == 1 ? TrackFormat::Mode1 : mode == 2 ? TrackFormat::Mode2
                                                                                                 : (bad(trackName + " has mode " + std::to_string(mode)), TrackFormat::Audio);
            t.sectorSize = 2352;
            t.flags.dcp = p.control & 0x2;
            // Bits 0x1 and 0x8 are read as pre-emphasis and four channels for audio tracks only.
            t.flags.preEmphasis = t.isAudio() && (p.control & 0x1);
            t.flags.fourChannel = t.isAudio() && (p.control & 0x8);
            // The first track of a session gets the standard pregap, though the image does not
            // hold it; later tracks have none unless INDEX 0 says so.
            t.pregapStart = session.tracks.empty() ? t.start - kFirstPregap : t.start;
            if (ts) {
                // An INDEX 0 before the previous track's start, or not before this track's own, is
                // ignored rather than refused.
                if (auto i0 = number(*ts, "index 0"); i0 && !session.tracks.empty() && *i0 < t.start && *i0 >= session.tracks.back().start)
                    t.pregapStart = int32_t(*i0);
                if (auto isrc = ts->find("isrc"); isrc != ts->end() && isValidIsrc(isrc->second))
                    t.isrc = isrc->second;
                // Reading stops at the first missing number: with INDEX 2 and 4 present, only 2 is
                // kept. The values are disc addresses, not offsets into the track.
                for (int idx = 2; idx <= 99; ++idx) {
                    auto at = number(*ts, "index " + std::to_string(idx));
                    if (!at)
                        break;
                    if (*at <= (t.indexes.empty() ? t.start : t.indexes.back()) || *at >= t.end)
                        bad(trackName + " has an index out of order");
                    t.indexes.push_back(int32_t(*at));
                }
            }
            // A later track's pregap belongs to it, not to the track before.
            if (!session.tracks.empty() && t.pregapStart < t.start)
                session.tracks.back().end = t.pregapStart;
            // Catches track entries whose addresses do not rise, and a lead-out at or before the
            // last track's start.
            if (t.end <= t.start)
                bad(trackName + " has no sectors");
            session.tracks.push_back(t);
        }
        if (session.tracks.front().start < 0 && sessionNumber == 1)
            bad("the first track starts before LBA 0");
        // The image holds the session from its first INDEX 01 to its lead-out.
        const int32_t from = session.tracks.front().start;
        for (const CdTrack& t : session.tracks) {
            // With track 1 at 0 and track 2 at 10000 with INDEX 0 at 9850, the extents start at 0
            // and 9850; the second lies 9850 * 2352 = 23167200 bytes into the image.
            const int32_t a = std::max(from, t.pregapStart);
            StoredExtent e;
            e.lba = a;
            e.count = uint32_t(t.end - a);
            e.storage = Storage::Raw;
            e.source = 0;
            e.offset = (imgSector + uint64_t(a - from)) * kRawSectorSize;
            e.stride = kRawSectorSize;
            // Source 0 is the image and 1 the subchannel, the order in which `sources` is filled
            // below. Both are addressed by the same sector number.
            if (sub) {
                e.subSource = 1;
                e.subOffset = (imgSector + uint64_t(a - from)) * kSubchannelSize;
                e.subPacked = true;
            }
            extents.push_back(e);
        }
        // Counts stored sectors, not addresses: if session 1 covers 0 to 10000 and session 2
        // starts at 21400, that start is image sector 10000.
        imgSector += uint64_t(session.leadOut() - from);
        disc.sessions.push_back(std::move(session));
    }

    // CD-Text entries: 16 bytes of a pack in hex, without the CRC.
    if (auto text = ini.find("cdtext"); text != ini.end()) {
        const int64_t count = number(text->second, "entries").value_or(0);
        if (count < 0 || count > 2048)
            bad("[CDText] has " + std::to_string(count) + " entries");
        for (int64_t i = 0; i < count; ++i) {
            auto it = text->second.find("entry " + std::to_string(i));
            if (it == text->second.end())
                bad("[CDText] lacks entry " + std::to_string(i));
            CdTextPack p{};
            size_t n = 0;
            std::string_view v = it->second;
            // Takes two digits at a time, with or without spaces between the pairs. A 17th byte or
            // an odd digit is refused inside the loop, too few bytes after it.
            for (size_t at = 0; at < v.size() && n <= 16;) {
                while (at < v.size() && v[at] == ' ')
                    ++at;
                if (at >= v.size())
                    break;
                if (at + 2 > v.size() || !std::isxdigit(static_cast<unsigned char>(v[at])) ||
                    !std::isxdigit(static_cast<unsigned char>(v[at + 1])) || n == 16)
                    bad("[CDText] entry " + std::to_string(i) + " is not 16 hex bytes");
                p[n++] = uint8_t(std::stoi(std::string(v.substr(at, 2)), nullptr, 16));
                at += 2;
            }
            if (n != 16)
                bad("[CDText] entry " + std::to_string(i) + " is not 16 hex bytes");
            // Fills the last two bytes, so that the stored packs are complete.
            sealPack(p);
            disc.cdTextPacks.push_back(p);
        }
        if (!disc.cdTextPacks.empty()) {
            // Malformed hex above refuses the image, but packs that cannot be decoded only cost
            // the disc its CD-Text.
            try {
                disc.cdText = decodeCdText(disc.cdTextPacks).text;
            } catch (const ImageError&) {
                disc.cdTextPacks.clear();
            }
        }
    }

    std::vector<std::shared_ptr<ByteSource>> sources{img};
    if (sub)
        sources.push_back(sub);
    // An invalid track table here comes from the control file's entries, so it is reported as
    // damage to that file; other errors pass unchanged.
    try {
        return std::make_unique<DiscImage>("CloneCD", std::move(disc), std::move(sources), std::move(extents));
    } catch (const ImageError& e) {
        if (e.code() == ImageErrorCode::InvalidTrackTable)
            bad(e.what());
        throw;
    }
}

std::unique_ptr<DiscImage> openCloneCdImage(const fs::path& ccd)
{
    std::error_code ec;
    const uint64_t size = fs::file_size(ccd, ec);
    if (ec)
        throw ImageError(ImageErrorCode::FileMissing, "the control file " + ccd.string() + " does not exist");
    // Tested before the buffer of that size is allocated.
    if (size > kMaxControlFile)
        bad("larger than 1 MiB");
    std::string text(size, '\0');
    {
        auto source = openFileSource(ccd);
        source->readAt(0, reinterpret_cast<uint8_t*>(text.data()), size_t(size));
    }
    // The image and subchannel files beside it, extensions in any case.
    auto beside = [&](const char* ext) -> fs::path {
        // A bare file name has an empty parent path, which cannot be listed, so the current folder
        // stands in.
        const fs::path folder = ccd.parent_path().empty() ? fs::path(".") : ccd.parent_path();
        // A folder that cannot be opened yields no entries and so counts as no match.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            const fs::path n = entry.path().filename();
            // Only the extension is folded: Disc.ccd finds Disc.IMG but not disc.img on the
            // strength of this comparison.
            if (n.stem() == ccd.stem() && lower(n.extension().string()) == ext)
                return entry.path();
        }
        return {};
    };
    const fs::path img = beside(".img");
    if (img.empty())
        throw ImageError(ImageErrorCode::FileMissing, "the image file of " + ccd.string() + " does not exist");
    // Unlike the image, the subchannel file is optional, and its absence is passed on as null.
    const fs::path sub = beside(".sub");
    return openCloneCdImage(text, openFileSource(img), sub.empty() ? nullptr : openFileSource(sub));
}

} // namespace pyrovane::images
