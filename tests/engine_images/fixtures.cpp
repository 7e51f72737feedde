/*
 * Produces repeatable payloads and assembles disc image files from them in memory, leaving it to
 * the tests to save and reopen them. The payload helpers build on each other: a generated ISO is
 * loaded, padded to a fixed length and then encoded into raw sectors. The NRG and UDIF writers
 * append to growing byte vectors and take each stored offset from the vector's current size, so
 * the order of the appends is the file layout and must not be changed on its own. Payloads are
 * therefore placed first, and the structures that point at them follow. No state is kept between
 * calls.
 */
#include "tests/engine_images/fixtures.h"

#include "engine/images/cd_sector.h"
#include "engine/images/msf.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <QByteArray>

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace imagetest {

namespace fs = std::filesystem;
using namespace pyrovane::images;

Bytes load(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Stream buffer iterators deliver every byte, whitespace included. The extra parentheses keep
    // the compiler from reading this as a function declaration. A file that cannot be opened gives
    // an empty vector, not an exception.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void save(const fs::path& file, const Bytes& bytes)
{
    fs::create_directories(file.parent_path());
    // Truncation matters because tests save several variants under one name; a shorter one must
    // not keep the tail of the one before.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also ends here, since writing to a stream that never opened leaves it in a
    // failed state.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

Bytes pattern(size_t size, uint32_t seed)
{
    Bytes b(size);
    // Multiplying the seed by a large odd constant spreads neighbouring seeds apart, so sectors
    // seeded 0, 1, 2 do not start alike. Unsigned arithmetic wraps by definition, which keeps the
    // bytes equal on every platform.
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // Takes bits 16 to 23, because the low bits of a generator of this kind repeat after very
        // short periods.
        b[i] = uint8_t(x >> 16);
    }
    return b;
}

int run(const std::vector<std::string>& args, std::string* output)
{
    auto r = pyrovane::test::runTool(args);
    if (output)
        *output = r.output;
    return r.exitCode;
}

fs::path makeIso(const fs::path& dir, const std::string& name)
{
    const fs::path tree = dir / (name + "-tree");
    fs::create_directories(tree / "sub");
    pyrovane::test::writeFile(tree / "readme.txt", "a small file\n");
    // 150000 bytes span 74 sectors of 2048, so the image holds a file whose content crosses many
    // sector borders next to one that fits in a single sector.
    const Bytes big = pattern(150000, 7);
    save(tree / "sub" / "data.bin", big);
    const fs::path iso = dir / (name + ".iso");
    std::string out;
    // Failure throws instead of returning a path, so a test cannot go on with an image that was
    // not made; the tool's output is carried in the message.
    if (run({"genisoimage", "-quiet", "-R", "-J", "-V", "IMGTEST", "-o", iso.string(), tree.string()}, &out) != 0)
        throw std::runtime_error("genisoimage failed: " + out);
    return iso;
}

std::string albumSheet(const std::string& bin, const std::string& secondIsrc)
{
    // INDEX times count 75 sectors a second: track 2 has its pregap at 150, INDEX 01 at 2 x 75 +
    // 40 = 190 and INDEX 02 at 225. An empty `secondIsrc` leaves the whole ISRC line out.
    return "CATALOG 4006381333931\n"
           "PERFORMER \"The Band\"\n"
           "TITLE \"Album\"\n"
           "FILE \"" + bin + "\" BINARY\n"
           "  TRACK 01 AUDIO\n"
           "    TITLE \"First Song\"\n"
           "    PERFORMER \"Alice\"\n"
           "    ISRC GBAYE6800001\n"
           "    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n"
           "    FLAGS DCP\n"
           "    TITLE \"Second Song\"\n"
           "    PERFORMER \"Bob\"\n" +
           (secondIsrc.empty() ? std::string() : "    ISRC " + secondIsrc + "\n") +
           "    INDEX 00 00:02:00\n"
           "    INDEX 01 00:02:40\n"
           "    INDEX 02 00:03:00\n";
}

Bytes mode1Raw(const Bytes& user, int32_t lba)
{
    // Whole sectors only: a remainder of less than 2048 bytes is dropped, so callers pad the data
    // first.
    const size_t n = user.size() / 2048;
    Bytes raw(n * kRawSectorSize);
    for (size_t i = 0; i < n; ++i)
        encodeMode1(lba + int32_t(i), user.data() + i * 2048, raw.data() + i * kRawSectorSize);
    return raw;
}

MixedPayload mixedPayload(const fs::path& dir)
{
    MixedPayload p;
    p.iso = load(makeIso(dir, "mixed"));
    // Must come before the raw encoding, so that `iso` and `dataRaw` describe the same 300 sectors
    // with the padding in both. A longer ISO would be cut to this length.
    p.iso.resize(300 * 2048, 0);
    p.dataRaw = mode1Raw(p.iso, 0);
    p.audio = pattern(200 * 2352, 77);
    return p;
}

namespace {

// The fields of both binary formats are stored with the high byte first: 0x0930 is appended as 09
// 30.
void put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void put32(Bytes& b, uint32_t v)
{
    // The shift counter has to be signed: it runs 24, 16, 8, 0 and ends the loop at -8, where an
    // unsigned one would wrap round.
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
void put64(Bytes& b, uint64_t v)
{
    put32(b, uint32_t(v >> 32));
    put32(b, uint32_t(v));
}
void putBytes(Bytes& b, const void* p, size_t n)
{
    const auto* c = static_cast<const uint8_t*>(p);
    b.insert(b.end(), c, c + n);
}
void chunk(Bytes& out, const char* id, const Bytes& data)
{
    putBytes(out, id, 4);
    // The size counts the data alone, without the eight bytes of id and size, so a reader steps on
    // by 8 + size. Exactly four id characters are written, with no terminator.
    put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

} // namespace

NrgFixture twoSessionNrg(const Bytes& audio, const Bytes& iso)
{
    NrgFixture f;
    NrgTrack a;
    a.mode = 0x07;
    a.pregap = 150;
    a.data = Bytes(150 * 2352, 0);
    a.data.insert(a.data.end(), audio.begin(), audio.end());
    // Counts the `audio` argument without the stored pregap, because LBA 0 is the first sector
    // after it.
    const int32_t audioEnd = int32_t(audio.size() / 2352);
    f.sessions.push_back({{a}, audioEnd});
    NrgTrack d;
    d.mode = 0x00;
    d.sectorSize = 2048;
    // High nibble 4 marks a data track, low nibble 1 is the ADR value; the audio track keeps the
    // default 0x01.
    d.control = 0x41;
    // With 200 audio sectors the data track starts at 200 + 11400 = 11600, and a 300-sector ISO
    // puts the second lead-out at 11900.
    d.start = audioEnd + 11400;
    d.pregap = 150;
    d.data = Bytes(150 * 2048, 0);
    d.data.insert(d.data.end(), iso.begin(), iso.end());
    f.sessions.push_back({{d}, d.start + int32_t(iso.size() / 2048)});
    return f;
}

// The file is laid out as track data, then the chain of chunks, then a footer with the chain's
// offset. The data is placed first because the chunks need the final offsets of every track, which
// `placed` keeps by session and track.
Bytes writeNrg(const NrgFixture& nrg)
{
    const bool x = nrg.newFooter;
    Bytes out;
    struct Placed {
        uint64_t index0, index1, end;
    };
    std::vector<std::vector<Placed>> placed;
    for (const NrgSession& s : nrg.sessions) {
        placed.emplace_back();
        for (const NrgTrack& t : s.tracks) {
            Placed p;
            p.index0 = out.size();
            // INDEX 01 lies behind the stored pregap: 150 sectors of 2048 bytes put it 307200
            // bytes after `index0`. With no pregap the two are equal.
            p.index1 = p.index0 + uint64_t(t.pregap) * t.sectorSize;
            out.insert(out.end(), t.data.begin(), t.data.end());
            p.end = out.size();
            placed.back().push_back(p);
        }
    }
    const uint64_t chain = out.size();
    Bytes chunks;
    // Track numbers run on through the sessions: if the first session has one track, the second
    // begins with track 2.
    int number = 1;
    for (size_t si = 0; si < nrg.sessions.size(); ++si) {
        const NrgSession& s = nrg.sessions[si];
        const int first = number;
        if (nrg.dao) {
            Bytes cue;
            // Appends one 8-byte cue point. The last four bytes hold the address: a plain LBA in
            // the new form, so -150 is stored as FFFFFF6A, or a zero and a BCD absolute time in
            // the old one, where LBA 300 becomes 00 00 06 00.
            auto point = [&](uint8_t control, uint8_t track, uint8_t index, int32_t lba) {
                cue.push_back(control);
                cue.push_back(track);
                cue.push_back(index);
                cue.push_back(0);
                if (x) {
                    put32(cue, uint32_t(lba));
                } else {
                    const Msf m = absoluteMsf(lba);
                    cue.push_back(0);
                    cue.push_back(toBcd(m.minute));
                    cue.push_back(toBcd(m.second));
                    cue.push_back(toBcd(m.frame));
                }
            };
            // The lead-in point sits at the first track's INDEX 00.
            point(s.tracks.front().control, 0, 0, s.tracks.front().start - int32_t(s.tracks.front().pregap));
            int n = first;
            for (const NrgTrack& t : s.tracks) {
                // Both index points are written even for a track without a pregap; they then carry
                // the same address.
                point(t.control, toBcd(n), 0, t.start - int32_t(t.pregap));
                point(t.control, toBcd(n), 1, t.start);
                ++n;
            }
            // 0xAA is the track number that stands for the lead-out on a CD.
            point(s.tracks.back().control, 0xAA, 1, s.leadOut);
            chunk(chunks, x ? "CUEX" : "CUES", cue);

            Bytes dao;
            std::string upc = nrg.mcn;
            // The field is 14 bytes wide: a 13-digit number gets one zero byte after it, and an
            // empty one becomes all zeros.
            upc.resize(14, '\0');
            putBytes(dao, upc.data(), 14);
            put16(dao, 0);
            dao.push_back(uint8_t(first));
            dao.push_back(uint8_t(first + int(s.tracks.size()) - 1));
            for (size_t ti = 0; ti < s.tracks.size(); ++ti) {
                const NrgTrack& t = s.tracks[ti];
                // Each track entry is 18 bytes (12 of ISRC, then size, mode and fillers) followed
                // by three offsets, so it takes 42 bytes in the new form and 30 in the old.
                std::string isrc = t.isrc;
                isrc.resize(12, '\0');
                putBytes(dao, isrc.data(), 12);
                put16(dao, t.sectorSize);
                dao.push_back(t.mode);
                dao.push_back(0);
                put16(dao, 1);
                const Placed& p = placed[si][ti];
                for (uint64_t v : {p.index0, p.index1, p.end}) {
                    if (x)
                        put64(dao, v);
                    else
                        put32(dao, uint32_t(v));
                }
            }
            // The DAO chunk begins with its own size, little-endian.
            Bytes sized;
            // The size includes its own four bytes. Unlike every other number in the file it is
            // written low byte first, which is why it bypasses `put32`.
            const uint32_t total = uint32_t(dao.size() + 4);
            for (int i = 0; i < 4; ++i)
                sized.push_back(uint8_t(total >> (8 * i)));
            sized.insert(sized.end(), dao.begin(), dao.end());
            chunk(chunks, x ? "DAOX" : "DAOI", sized);
        } else {
            // Track-at-once entries describe the data from INDEX 01 on, as an offset and a length.
            // They have no place for a pregap, an ISRC or the catalogue number, so those fields of
            // the fixture are not written here.
            Bytes etn;
            for (size_t ti = 0; ti < s.tracks.size(); ++ti) {
                const NrgTrack& t = s.tracks[ti];
                const Placed& p = placed[si][ti];
                if (x) {
                    put64(etn, p.index1);
                    put64(etn, p.end - p.index1);
                    put32(etn, t.mode);
                    put32(etn, uint32_t(t.start));
                    put64(etn, 0);
                } else {
                    put32(etn, uint32_t(p.index1));
                    put32(etn, uint32_t(p.end - p.index1));
                    put32(etn, t.mode);
                    put32(etn, uint32_t(t.start));
                    put32(etn, 0);
                }
            }
            chunk(chunks, x ? "ETN2" : "ETNF", etn);
        }
        // The packs describe the whole disc, so they are written once, among the first session's
        // chunks, and not at all when there are none.
        if (si == 0 && !nrg.cdText.empty()) {
            Bytes packs;
            for (const CdTextPack& p : nrg.cdText)
                packs.insert(packs.end(), p.begin(), p.end());
            chunk(chunks, "CDTX", packs);
        }
        // Closes the session: its track count follows the session's cue and track chunks, and the
        // next session's chunks come after it.
        Bytes sinf;
        put32(sinf, uint32_t(s.tracks.size()));
        chunk(chunks, "SINF", sinf);
        number += int(s.tracks.size());
    }
    Bytes mtyp;
    put32(mtyp, 1);
    chunk(chunks, "MTYP", mtyp);
    chunk(chunks, "END!", {});
    out.insert(out.end(), chunks.begin(), chunks.end());
    // A reader finds this from the end of the file: 12 bytes with a 64-bit offset in the new form,
    // 8 bytes with a 32-bit one in the old. The offset counts from the start of the file.
    if (x) {
        putBytes(out, "NER5", 4);
        put64(out, chain);
    } else {
        putBytes(out, "NERO", 4);
        put32(out, uint32_t(chain));
    }
    return out;
}

std::string writeCcd(const std::vector<CcdTrack>& tracks, int32_t leadOut, const std::string& mcn,
                     const std::vector<CdTextPack>& cdText)
{
    std::ostringstream s;
    // Three more entries than tracks, for the points A0, A1 and A2; the count has to match the
    // number of `point` calls below.
    const int entries = int(tracks.size()) + 3;
    s << "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" << entries << "\r\nSessions=1\r\nDataTracksScrambled=0\r\n";
    // The length counts a pack as 18 bytes, its two CRC bytes included, while the entries below
    // list just the first 16 bytes of each.
    s << "CDTextLength=" << cdText.size() * 18 << "\r\n";
    if (!mcn.empty())
        s << "CATALOG=" << mcn << "\r\n";
    if (!cdText.empty()) {
        s << "[CDText]\r\nEntries=" << cdText.size() << "\r\n";
        for (size_t i = 0; i < cdText.size(); ++i) {
            s << "Entry " << i << "=";
            char h[4];
            for (int b = 0; b < 16; ++b) {
                std::snprintf(h, sizeof h, "%02x", cdText[i][b]);
                s << h << (b < 15 ? " " : "");
            }
            s << "\r\n";
        }
    }
    // The track list must not be empty, as its first and last elements are used here and for the
    // lead-in points.
    s << "[Session 1]\r\nPreGapMode=" << tracks.front().mode << "\r\nPreGapSubC=0\r\n";
    int entry = 0;
    // Writes one table entry. With `pmin` at 0 or more, PMin carries a track number and PLBA is
    // that "minute" as an address: track 1 gives 1 x 4500 - 150 = 4350. With -1, the fields hold
    // the real address in `plba`.
    auto point = [&](int pointCode, uint8_t control, int32_t plba, int pmin) {
        const Msf m = absoluteMsf(plba);
        // `std::hex` stays in force until changed, so every hex number is followed by `std::dec`.
        // The control byte is cast to `int` because a stream would print it as a character.
        s << "[Entry " << entry++ << "]\r\nSession=1\r\nPoint=0x" << std::hex << pointCode << std::dec << "\r\nADR=0x01\r\nControl=0x0"
          << std::hex << int(control) << std::dec << "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\n";
        if (pmin >= 0)
            s << "PMin=" << pmin << "\r\nPSec=0\r\nPFrame=0\r\nPLBA=" << (pmin * 60 * 75 - 150) << "\r\n";
        else
            s << "PMin=" << m.minute << "\r\nPSec=" << m.second << "\r\nPFrame=" << m.frame << "\r\nPLBA=" << plba << "\r\n";
    };
    point(0xa0, tracks.front().control, 0, tracks.front().number);
    point(0xa1, tracks.back().control, 0, tracks.back().number);
    point(0xa2, tracks.back().control, leadOut, -1);
    for (const CcdTrack& t : tracks)
        point(t.number, t.control, t.start, -1);
    for (const CcdTrack& t : tracks) {
        s << "[TRACK " << t.number << "]\r\nMODE=" << t.mode << "\r\n";
        if (!t.isrc.empty())
            s << "ISRC=" << t.isrc << "\r\n";
        if (t.pregapStart >= 0)
            s << "INDEX 0=" << t.pregapStart << "\r\n";
        s << "INDEX 1=" << t.start << "\r\n";
    }
    return s.str();
}

// Writes the stored chunks first, then the XML property list with the block tables, then a
// 512-byte trailer that points back at both. The runs cover the disk from sector 0 in order, and
// together they must not go past its end.
Bytes writeDmg(const Bytes& disk, const std::vector<DmgRun>& runs, bool splitTables)
{
    Bytes fork;
    struct Entry {
        uint32_t type;
        uint64_t sector, count, offset, length;
    };
    std::vector<Entry> entries;
    uint64_t sector = 0;
    for (const DmgRun& r : runs) {
        Entry e{r.type, sector, r.sectors, fork.size(), 0};
        const uint8_t* data = disk.data() + sector * 512;
        const size_t bytes = size_t(r.sectors * 512);
        if (r.type == 1) {
            fork.insert(fork.end(), data, data + bytes);
        } else if (r.type == 0x80000005) {
            uLongf len = compressBound(uLong(bytes));
            // The buffer has zlib's worst-case size; `compress2` then sets `len` to the bytes
            // really used, and only those go into the fork.
            Bytes z(len);
            if (compress2(z.data(), &len, data, uLong(bytes), 6) != Z_OK)
                throw std::runtime_error("zlib failed");
            fork.insert(fork.end(), z.begin(), z.begin() + long(len));
        } else if (r.type != 0 && r.type != 2) {
            fork.insert(fork.end(), data, data + std::min<size_t>(bytes, 64)); // a payload of an unread kind
        }
        // Measured from how far the fork grew, so zero and ignored runs, which append nothing, get
        // a length of 0.
        e.length = fork.size() - e.offset;
        entries.push_back(e);
        sector += r.sectors;
    }
    // One block table, or one per run when asked (as images with partitions have).
    std::vector<std::vector<Entry>> tables;
    if (splitTables)
        for (const Entry& e : entries)
            tables.push_back({e});
    else
        tables.push_back(entries);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n\t<key>resource-fork</key>\n\t<dict>\n"
        "\t\t<key>blkx</key>\n\t\t<array>\n";
    int id = 0;
    for (const auto& table : tables) {
        Bytes mish;
        putBytes(mish, "mish", 4);
        put32(mish, 1);
        const uint64_t first = table.front().sector;
        uint64_t count = 0;
        for (const Entry& e : table)
            count += e.count;
        // A table states its first disk sector here, and its runs below count from that one. With
        // one table per run, every run therefore starts at 0 within its own table.
        put64(mish, first);
        put64(mish, count);
        put64(mish, 0); // data offset
        put32(mish, 0);
        put32(mish, uint32_t(id));
        // Zero filling brings the header to 200 bytes; the run count after it ends the header at
        // 204. The count is one higher than the runs, for the terminator that closes the table.
        mish.resize(mish.size() + 24 + 136, 0);
        put32(mish, uint32_t(table.size() + 1));
        for (const Entry& e : table) {
            put32(mish, e.type);
            put32(mish, 0);
            put64(mish, e.sector - first);
            put64(mish, e.count);
            put64(mish, e.offset);
            put64(mish, e.length);
        }
        // The terminator sits at the sector where the table ends and at the end of the data fork,
        // and describes no data.
        put32(mish, 0xFFFFFFFF);
        put32(mish, 0);
        put64(mish, count);
        put64(mish, 0);
        put64(mish, fork.size());
        put64(mish, 0);
        QByteArray b64 = QByteArray(reinterpret_cast<const char*>(mish.data()), qsizetype(mish.size())).toBase64();
        std::string wrapped;
        // Breaks the base64 text into lines of 52 characters; `mid` returns just what is left for
        // the last one.
        for (qsizetype i = 0; i < b64.size(); i += 52)
            wrapped += "\t\t\t\t" + b64.mid(i, 52).toStdString() + "\n";
        xml += "\t\t\t<dict>\n\t\t\t\t<key>Attributes</key>\n\t\t\t\t<string>0x0050</string>\n\t\t\t\t<key>CFName</key>\n"
               "\t\t\t\t<string>disk image (Apple_HFS : " + std::to_string(id) + ")</string>\n\t\t\t\t<key>Data</key>\n\t\t\t\t<data>\n" +
               wrapped + "\t\t\t\t</data>\n\t\t\t\t<key>ID</key>\n\t\t\t\t<string>" + std::to_string(id) +
               "</string>\n\t\t\t\t<key>Name</key>\n\t\t\t\t<string>disk image</string>\n\t\t\t</dict>\n";
        ++id;
    }
    xml += "\t\t</array>\n\t</dict>\n</dict>\n</plist>\n";
    Bytes out = fork;
    const uint64_t xmlOffset = out.size();
    putBytes(out, xml.data(), xml.size());
    Bytes koly;
    putBytes(koly, "koly", 4);
    put32(koly, 4);
    put32(koly, 512);
    put32(koly, 1);
    put64(koly, 0);              // running data fork offset
    put64(koly, 0);              // data fork offset
    put64(koly, fork.size());    // data fork length
    put64(koly, 0);
    put64(koly, 0);
    put32(koly, 1);
    put32(koly, 1);
    // Sizing to an absolute position puts the next field at its fixed place: the property list's
    // offset at 216 and its length at 224. The steps below do the same for 488 and for the full
    // 512 bytes.
    koly.resize(216, 0);         // segment id, data checksum
    put64(koly, xmlOffset);
    put64(koly, xml.size());
    koly.resize(488, 0);         // reserved, master checksum
    put32(koly, 1);              // image variant
    put64(koly, disk.size() / 512);
    koly.resize(512, 0);
    out.insert(out.end(), koly.begin(), koly.end());
    return out;
}

} // namespace imagetest
