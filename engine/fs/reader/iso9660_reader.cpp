/*
 * Finds the ISO 9660 volume of a session and lists the folders of its primary, Joliet or Rock
 * Ridge tree. The scan comes first: it fills an IsoVolume with the roots, the flags and the system
 * use skip that the name space later works from. Listing reads a folder's bytes through
 * readEntryBytes, cuts them into records and turns these into entries, with SuspParser supplying
 * the Rock Ridge fields. Damage is raised as an error, which a listing can turn into an entry
 * carrying the reason if the caller asks for that.
 */
#include "engine/fs/reader/iso9660_reader.h"
#include "engine/fs/iso_standard_texts.h"

#include "engine/fs/reader/bytes.h"
#include "engine/fs/reader/disc_text.h"
#include "engine/fs/fs_error.h"

#include <cstring>
#include <set>
#include <utility>

namespace pyrovane::fs::reader {

namespace {

// The fixed part of a directory record: the name length is its last byte, at 32, and the name
// starts at 33.
constexpr size_t kMinRecord = 33;
// Ends the scan of a descriptor set that has no terminator.
constexpr int kMaxDescriptors = 256;
// Continuation areas one record may chain; more is taken as a loop. Their
// total size is capped too, so that a folder of records sharing one long
// chain cannot make a listing read without end.
constexpr int kMaxContinuations = 32;
constexpr uint64_t kMaxContinuationBytes = 16 * 1024;

FileTime recordTime(const uint8_t* p)
{
    // Month 0 marks a date that was not recorded. Otherwise byte 0 counts years from 1900 and the
    // signed last byte counts quarter hours, so 124 is 2024 and 4 is +60 minutes.
    if (p[1] == 0)
        return {};
    return civilTime(1900 + p[0], p[1], p[2], p[3], p[4], p[5], 0, int8_t(p[6]) * 15);
}

// Gives -1 as soon as one character is no digit, which callers rely on to tell an unusable field
// from zero.
int digits(const uint8_t* p, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The 17-byte form: "YYYYMMDDHHMMSScc" and an offset in 15-minute units.
FileTime longTime(const uint8_t* p)
{
    int year = digits(p, 4);
    if (year <= 0)
        return {};
    // A -1 from another date or time field falls outside civilTime's ranges and gives the zero
    // time. Only bad centiseconds are taken as 0, since the rest of the stamp is still of use.
    return civilTime(year, digits(p + 4, 2), digits(p + 6, 2), digits(p + 8, 2), digits(p + 10, 2),
                     digits(p + 12, 2), std::max(0, digits(p + 14, 2)) * 10000000, int8_t(p[16]) * 15);
}

// Drops the ";1" version and the lone dot of names without an extension.
std::string stripVersion(std::string name, bool isDir)
{
    if (!isDir) {
        auto semi = name.rfind(';');
        if (semi != std::string::npos) {
            // Starts false when nothing follows the semicolon, so "x;" keeps its name, as does
            // "a;b".
            bool allDigits = semi + 1 < name.size();
            for (size_t i = semi + 1; i < name.size(); ++i)
                allDigits = allDigits && name[i] >= '0' && name[i] <= '9';
            if (allDigits)
                name.erase(semi);
        }
        // Done after the version is gone, which is what brings the dot to the end: "README.;1"
        // becomes "README." and then "README".
        if (name.size() > 1 && name.back() == '.')
            name.pop_back();
    }
    return name;
}

// What the system use entries of one record add up to. The same object is carried through all
// continuation areas, so a name may begin in one and end in the next. The have flags tell a value
// that was absent from one that was recorded as zero.
struct RockRidge {
    bool sawSp = false, sawRr = false; // markers that the tree uses Rock Ridge
    // Taken from the SP entry: the number of bytes to pass over at the start of the system use
    // area in other records.
    uint8_t skip = 0;
    std::string name;
    bool haveName = false, nameContinues = false;
    bool relocated = false;     // RE: the real place is given by a CL elsewhere
    int64_t childLocation = -1; // CL
    uint32_t mode = 0;
    bool haveMode = false;
    FileTime created, modified, accessed;
    bool haveCreated = false, haveModified = false, haveAccessed = false;
};

// Reads system use entries from a directory record and from the continuation areas it points to.
// Unknown entries are stepped over by their length.
class SuspParser {
public:
    explicit SuspParser(Medium& medium) : medium_(medium) {}

    void parse(const uint8_t* p, size_t n, RockRidge& rr)
    {
        std::set<std::pair<uint32_t, uint32_t>> seen;
        std::vector<uint8_t> area;
        uint64_t continued = 0;
        for (int hop = 0;; ++hop) {
            int64_t ceLba = -1;
            uint32_t ceOffset = 0, ceLength = 0;
            parseArea(p, n, rr, ceLba, ceOffset, ceLength);
            if (ceLba < 0)
                return;
            // A place is known by sector and offset, so a chain that returns to one it has already
            // been sent to is stopped here. The hop count bounds chains that keep finding new
            // places.
            if (hop >= kMaxContinuations || !seen.insert({uint32_t(ceLba), ceOffset}).second)
                corrupt("a loop of Rock Ridge continuation areas");
            if (ceLength == 0)
                return;
            continued += ceLength;
            if (continued > kMaxContinuationBytes)
                corrupt("oversized Rock Ridge continuation areas");
            // An area may run over a sector boundary: offset 2000 and length 100 end at 2100, so
            // two sectors are read.
            uint64_t end = uint64_t(ceOffset) + ceLength;
            uint32_t sectors = uint32_t((end + 2047) / 2048);
            // This replaces the buffer p may still point into. That is fine only because parseArea
            // has finished with it and rr keeps copies, and p is set anew right after.
            area = medium_.read(uint64_t(ceLba), sectors, "Rock Ridge continuation area");
            p = area.data() + ceOffset;
            n = ceLength;
        }
    }

private:
    void parseArea(const uint8_t* p, size_t n, RockRidge& rr, int64_t& ceLba, uint32_t& ceOffset,
                   uint32_t& ceLength)
    {
        size_t i = 0;
        // Four bytes are the smallest entry: two of signature, the length and a version. The
        // length test below also guarantees progress, as a length of 0 would leave i where it is.
        while (i + 4 <= n) {
            const uint8_t* e = p + i;
            size_t len = e[2];
            if (len < 4 || i + len > n)
                return; // padding or a damaged entry: the area ends here
            auto is = [&](const char* sig) { return e[0] == uint8_t(sig[0]) && e[1] == uint8_t(sig[1]); };
            if (is("SP") && len >= 7 && e[4] == 0xBE && e[5] == 0xEF) {
                rr.sawSp = true;
                rr.skip = e[6];
            } else if (is("CE") && len >= 28) {
                // The continuation is only noted here; parse follows it once the rest of this area
                // has been read. The numbers are stored in both byte orders, little-endian first,
                // which is why they lie eight bytes apart.
                ceLba = le32(e + 4);
                ceOffset = le32(e + 12);
                ceLength = le32(e + 20);
                if (ceOffset >= 2048)
                    corrupt("a Rock Ridge continuation offset beyond its sector");
            } else if (is("ST")) {
                // Ends this area only: a CE entry seen before it is still followed.
                return;
            } else if (is("ER") && len >= 8) {
                size_t idLen = e[4];
                // The identifier must fit inside its own entry, or the string would take in bytes
                // of the next one.
                if (8 + idLen <= len) {
                    std::string id(reinterpret_cast<const char*>(e + 8), idLen);
                    if (id == "RRIP_1991A" || id == "IEEE_P1282" || id == "IEEE_1282")
                        rr.sawRr = true;
                }
            } else if (is("RR")) {
                rr.sawRr = true;
            } else if (is("NM") && len >= 5) {
                rr.sawRr = true;
                uint8_t flags = e[4];
                if (!(flags & 0x06)) { // not the "." or ".." names
                    // A name may be spread over several entries, each but the last with bit 0 set:
                    // "long" with the bit and "name" without it give "longname". Once a name is
                    // complete, further NM entries are ignored.
                    if (!rr.haveName || rr.nameContinues) {
                        if (!rr.haveName)
                            rr.name.clear();
                        rr.name.append(reinterpret_cast<const char*>(e + 5), len - 5);
                        rr.haveName = true;
                        rr.nameContinues = flags & 1;
                        if (rr.name.size() > 4096)
                            corrupt("an endless Rock Ridge name");
                    }
                }
            } else if (is("PX") && len >= 36) {
                rr.sawRr = true;
                rr.mode = le32(e + 4);
                rr.haveMode = true;
            } else if (is("TF") && len >= 5) {
                uint8_t flags = e[4];
                size_t stamp = (flags & 0x80) ? 17 : 7;
                size_t at = 5;
                // Only the stamps whose bits are set are stored, packed in bit order. Bits 3 to 6
                // are not used here but must still move the position. With flags 0x06 and short
                // stamps, the modification time is at 5 and the access time at 12.
                for (int bit = 0; bit < 7; ++bit) {
                    if (!(flags & (1 << bit)))
                        continue;
                    // The entry is too short for the stamps its flags announce; those read so far
                    // are kept.
                    if (at + stamp > len)
                        break;
                    FileTime t = stamp == 17 ? longTime(e + at) : recordTime(e + at);
                    if (bit == 0) {
                        rr.created = t;
                        rr.haveCreated = true;
                    } else if (bit == 1) {
                        rr.modified = t;
                        rr.haveModified = true;
                    } else if (bit == 2) {
                        rr.accessed = t;
                        rr.haveAccessed = true;
                    }
                    at += stamp;
                }
            } else if (is("CL") && len >= 12) {
                rr.childLocation = le32(e + 4);
            } else if (is("RE")) {
                rr.relocated = true;
            }
            i += len;
        }
    }

    Medium& medium_;
};

DirEntry rootFromDescriptor(Medium& medium, const uint8_t* pvd)
{
    // The root's directory record is embedded in the volume descriptor at byte 156, in the primary
    // and the Joliet one alike.
    const uint8_t* r = pvd + 156;
    if (r[0] < 34)
        corrupt("the root directory record is damaged");
    DirEntry root;
    root.isDir = true;
    // Byte 1 is the length in sectors of an extended attribute record in front of the data: 20
    // with 1 such sector means the data starts at 21.
    uint32_t lba = le32(r + 2) + r[1];
    root.size = le32(r + 10);
    medium.requireExtent(lba, root.size, "the root directory");
    root.extents.push_back({lba, root.size});
    root.node = lba;
    root.modified = root.created = root.accessed = recordTime(r + 18);
    return root;
}

// An interleaved file is recorded in units of `unit` sectors with `gap`
// sectors between them; its data are the units in order. Units without gaps
// are one run, whatever the unit size says. Every extent is charged to the
// listing's budget as it is made, so one record cannot allocate without end.
void appendRecordExtents(Medium& medium, std::vector<Extent>& extents, uint32_t lba, uint32_t length,
                         uint8_t unit, uint8_t gap)
{
    // Also taken when the data fit in one unit, as no gap is ever reached. An empty file still
    // gets one extent, of length 0.
    if (unit == 0 || gap == 0 || uint64_t(unit) * 2048 >= length) {
        if (length > 0) // empty files share no sectors, however many there are
            medium.chargeExtents(1);
        extents.push_back({lba, length});
        return;
    }
    // Kept in 64 bits so that running past the last address shows instead of wrapping. From sector
    // 100, 10000 bytes in units of 2 with gap 1 give 4096 bytes at 100, 4096 at 103 and 1808 at
    // 106.
    uint64_t at = lba;
    for (uint64_t left = length; left > 0;) {
        uint64_t take = std::min<uint64_t>(left, uint64_t(unit) * 2048);
        if (at > 0xFFFFFFFFull)
            corrupt("an interleaved file beyond the last sector address");
        medium.requireExtent(at, take, "an interleaved file");
        medium.chargeExtents(1);
        extents.push_back({uint32_t(at), take});
        left -= take;
        at += unit + gap;
    }
}

// One tree of the volume. The kind decides which root is used, how names are decoded and whether
// system use entries are read.
class IsoNameSpace final : public NameSpace {
public:
    IsoNameSpace(Medium& medium, const IsoVolume& volume, VolumeKind kind)
        : medium_(medium), volume_(volume), kind_(kind)
    {
    }

    // Rock Ridge has no root of its own: it is the primary tree with more data in each record.
    DirEntry root() override { return kind_ == VolumeKind::Joliet ? volume_.jolietRoot : volume_.primaryRoot; }

    std::vector<DirEntry> list(const DirEntry& dir, bool keepBad) override
    {
        std::vector<uint8_t> data = readEntryBytes(medium_, dir);
        std::vector<DirEntry> out;
        bool pendingMulti = false; // the last entry continues in the next record
        // Records do not cross sectors, so each sector is parsed by itself and a zero length byte
        // moves on to the next one.
        for (size_t sector = 0; sector < data.size(); sector += 2048) {
            size_t end = std::min(data.size(), sector + 2048);
            size_t i = sector;
            while (i < end) {
                const uint8_t* r = data.data() + i;
                size_t len = r[0];
                if (len == 0)
                    break; // the rest of this sector is unused
                // Raised outside the try below, so it ends the listing even with keepBad: without
                // a usable length the next record cannot be found.
                if (len < kMinRecord || i + len > end)
                    corrupt("a directory record crosses its sector or is too short");
                i += len;
                size_t nameLen = r[32];
                if (nameLen == 1 && (r[33] == 0 || r[33] == 1))
                    continue; // "." and ".."
                // The record's own length is sound, so the next record is
                // found whatever is wrong inside this one.
                recordName_.clear();
                try {
                    if (kMinRecord + nameLen > len)
                        corrupt("a directory record's name is longer than the record");
                    addRecord(r, len, nameLen, out, pendingMulti);
                } catch (const BudgetExceeded&) {
                    // The budget is for the listing as a whole, so running out ends it even with
                    // keepBad. Handlers are tried in order, which is why this one comes first.
                    throw;
                } catch (const FsError& error) {
                    // Only damage and unreadable sectors may become entries with a reason; errors
                    // of other kinds go to the caller.
                    if (!keepBad || (error.code() != errCorruptImage && error.code() != errUnreadableSector))
                        throw;
                    out.push_back(badRecord(r, len, error));
                    // Otherwise a following record of the same name would be joined to the entry
                    // that failed.
                    pendingMulti = false;
                }
            }
        }
        return out;
    }

private:
    // The entry of a record that cannot be used: its name as far as the
    // record holds one, its kind, and the reason.
    DirEntry badRecord(const uint8_t* r, size_t len, const FsError& error)
    {
        DirEntry e;
        e.isDir = r[25] & 0x02;
        // Cut to what the record holds. list has made sure that len is at least kMinRecord, so the
        // subtraction cannot wrap.
        size_t nameLen = std::min<size_t>(r[32], len - kMinRecord);
        // Set if addRecord got as far as the final name, which may be the Rock Ridge one;
        // otherwise the name is decoded again from the record.
        if (!recordName_.empty()) {
            e.name = recordName_;
        } else {
            e.name = kind_ == VolumeKind::Joliet ? utf16beToUtf8(r + 33, nameLen) : bytesToUtf8(r + 33, nameLen);
            e.name = safeName(stripVersion(std::move(e.name), e.isDir));
        }
        e.error = error.what();
        chargeEntry(medium_, e);
        return e;
    }

    void addRecord(const uint8_t* r, size_t len, size_t nameLen, std::vector<DirEntry>& out,
                   bool& pendingMulti)
    {
        uint8_t flags = r[25];
        DirEntry e;
        e.isDir = flags & 0x02;
        e.hidden = flags & 0x01;
        uint32_t lba = le32(r + 2) + r[1];
        uint32_t length = le32(r + 10);
        e.modified = e.created = e.accessed = recordTime(r + 18);

        if (kind_ == VolumeKind::Joliet)
            e.name = stripVersion(utf16beToUtf8(r + 33, nameLen), e.isDir);
        else
            e.name = stripVersion(bytesToUtf8(r + 33, nameLen), e.isDir);

        if (kind_ == VolumeKind::RockRidge) {
            // A name of even length is followed by a pad byte, so the system use area starts at an
            // even offset: lengths 4 and 5 both give 38. The volume's skip is then added.
            size_t su = kMinRecord + nameLen + ((nameLen % 2 == 0) ? 1 : 0) + volume_.suspSkip;
            if (su < len) {
                RockRidge rr;
                SuspParser(medium_).parse(r + su, len - su, rr);
                if (rr.relocated)
                    return; // shown where its CL entry stands
                if (rr.haveName)
                    e.name = bytesToUtf8(reinterpret_cast<const uint8_t*>(rr.name.data()), rr.name.size());
                if (rr.haveMode)
                    e.mode = rr.mode;
                if (rr.haveModified)
                    e.modified = rr.modified;
                // Creation and access times fall back to the modification time, so that one must
                // be settled first.
                e.created = rr.haveCreated ? rr.created : e.modified;
                e.accessed = rr.haveAccessed ? rr.accessed : e.modified;
                if (rr.childLocation >= 0) {
                    // A relocated folder: its contents sit at the CL sector, and
                    // their size is in the "." record there.
                    std::vector<uint8_t> first =
                        medium_.read(uint64_t(rr.childLocation), 1, "a relocated folder");
                    if (first[0] < 34)
                        corrupt("a relocated folder without its \".\" record");
                    // The record holding the CL entry need not be marked as a folder, so the kind
                    // is set here; place and size are replaced as well, and the extent check below
                    // sees the new values.
                    e.isDir = true;
                    lba = uint32_t(rr.childLocation);
                    length = le32(first.data() + 10);
                }
            }
        }
        e.name = safeName(std::move(e.name));
        // Stored before the checks that follow, so that badRecord can name the entry if one of
        // them fails.
        recordName_ = e.name;

        medium_.requireExtent(lba, length, e.isDir ? "a folder" : "a file");
        // A length field has 32 bits, so larger files are split over several records of one name,
        // with flag 0x80 on those that have a successor. Records of 3000000000 and 1000000000
        // bytes become one entry of 4000000000 with the extents of both. A different name starts a
        // new entry.
        if (pendingMulti && !out.empty() && out.back().name == e.name && !e.isDir) {
            DirEntry& prev = out.back();
            appendRecordExtents(medium_, prev.extents, lba, length, r[26], r[27]);
            prev.size += length;
            if (prev.size > medium_.bytes())
                corrupt("a file larger than the medium");
            pendingMulti = flags & 0x80;
            return;
        }
        e.size = length;
        appendRecordExtents(medium_, e.extents, lba, length, r[26], r[27]);
        e.node = lba;
        pendingMulti = (flags & 0x80) && !e.isDir;
        // The extents were charged as they were made.
        medium_.chargeListed(sizeof(DirEntry) + e.name.size());
        out.push_back(std::move(e));
    }

    Medium& medium_;
    const IsoVolume& volume_;
    VolumeKind kind_;
    std::string recordName_; // the name of the record being read, once known
};

// Accepts the catalog only if its first 32 bytes pass the checks; otherwise v is left as it was.
// Of the boot entries, just the one directly after them is read.
void readBootCatalog(Medium& medium, IsoVolume& v, uint32_t catalogLba)
{
    std::vector<uint8_t> c = medium.tryRead(catalogLba);
    if (c.empty() || c[0] != 1 || c[30] != 0x55 || c[31] != 0xAA)
        return;
    // The sixteen 16-bit words, checksum included, must add up to 0 modulo 65536, hence the
    // narrowing at each step.
    uint16_t sum = 0;
    for (int i = 0; i < 32; i += 2)
        sum = uint16_t(sum + le16(c.data() + i));
    if (sum != 0)
        return;
    v.hasElTorito = true;
    BootCatalogInfo& b = v.boot;
    b.catalogLba = catalogLba;
    b.platform = c[1];
    b.developerId = paddedAscii(c.data() + 4, 24);
    const uint8_t* d = c.data() + 32;
    b.bootable = d[0] == 0x88;
    b.emulation = d[1] & 0x0F;
    b.loadSegment = le16(d + 2);
    b.systemType = d[4];
    b.sectorCount = le16(d + 6);
    b.imageLba = le32(d + 8);
}

} // namespace

IsoVolume scanIsoVolume(Medium& medium, uint32_t sessionStart)
{
    IsoVolume v;
    uint32_t bootCatalog = 0;
    bool haveBootRecord = false;
    for (int i = 0; i < kMaxDescriptors; ++i) {
        // Descriptors begin 16 sectors into the session, so a later session is scanned at its own
        // start.
        const uint64_t at = uint64_t(sessionStart) + 16 + uint64_t(i);
        std::vector<uint8_t> d = medium.tryRead(at);
        // A descriptor sector the medium holds but cannot give is damage,
        // not the absence of ISO 9660: told apart, a session that cannot be
        // read is not taken for one that holds no file system.
        if (d.empty() && at < medium.sectors())
            throw FsError(errUnreadableSector, "Cannot read sector " + std::to_string(at) + " (volume descriptor)");
        // Reached with an empty sector only past the end of the medium; that or a different
        // signature ends the set.
        if (d.empty() || !bytesEqual(d.data() + 1, "CD001"))
            break;
        uint8_t type = d[0];
        if (type == 255)
            break;
        // The first primary descriptor counts and later ones are passed over.
        if (type == 1 && !v.hasPrimary) {
            if (le16(d.data() + 128) != 2048)
                corrupt("a logical block size other than 2048 bytes");
            v.hasPrimary = true;
            v.label = paddedAscii(d.data() + 40, 32);
            v.volumeSpaceSize = le32(d.data() + 80);
            v.primaryRoot = rootFromDescriptor(medium, d.data());
        } else if (type == 2 && !v.hasJoliet && d[88] == '%' && d[89] == '/' &&
                   (d[90] == '@' || d[90] == 'C' || d[90] == 'E')) {
            // The escape sequence just tested is what marks a supplementary descriptor as Joliet;
            // others of type 2 are ignored.
            if (le16(d.data() + 128) != 2048)
                corrupt("a logical block size other than 2048 bytes");
            v.hasJoliet = true;
            std::string label = utf16beToUtf8(d.data() + 40, 32);
            while (!label.empty() && (label.back() == ' ' || label.back() == '\0'))
                label.pop_back();
            v.jolietLabel = label;
            v.jolietRoot = rootFromDescriptor(medium, d.data());
        } else if (type == 0 && std::memcmp(d.data() + 7, elToritoSystemId().data(), elToritoSystemId().size()) == 0) {
            haveBootRecord = true;
            bootCatalog = le32(d.data() + 71);
        }
    }
    // Without a primary descriptor, neither the boot catalog nor Rock Ridge is looked at.
    if (!v.hasPrimary)
        return v;
    if (haveBootRecord)
        readBootCatalog(medium, v, bootCatalog);

    // Rock Ridge announces itself in the system use area of the root's "."
    // record: an SP entry, then its ER entry or its own entries.
    const DirEntry& root = v.primaryRoot;
    if (root.size >= 34) {
        std::vector<uint8_t> first = medium.read(root.extents[0].lba, 1, "the root directory");
        size_t len = first[0];
        size_t nameLen = first[32];
        // No skip is added here, since it is the SP entry found at this place that tells how large
        // it is.
        size_t su = kMinRecord + nameLen + ((nameLen % 2 == 0) ? 1 : 0);
        if (len >= kMinRecord && su < len) {
            RockRidge rr;
            SuspParser(medium).parse(first.data() + su, len - su, rr);
            // SP only shows that system use entries are present, so some sign of Rock Ridge itself
            // is required too.
            v.hasRockRidge = rr.sawSp && (rr.sawRr || rr.haveMode || rr.haveModified);
            v.suspSkip = rr.skip;
        }
    }
    return v;
}

// The result keeps references to medium and volume, so both must outlive it. The kind is taken as
// given; the caller picks it from the flags the scan has set.
std::unique_ptr<NameSpace> makeIsoNameSpace(Medium& medium, const IsoVolume& volume, VolumeKind kind)
{
    return std::make_unique<IsoNameSpace>(medium, volume, kind);
}

} // namespace pyrovane::fs::reader
