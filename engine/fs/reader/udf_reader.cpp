/*
 * Reads a UDF volume: it finds the volume's structures, translates its block addresses and lists
 * its folders. openUdfVolume follows the anchor to the descriptor sequence, builds the partition
 * maps, loads their tables and reads the root. From then on list turns file identifiers into
 * entries: readNode finds the file entry, parseEntry decodes it and walkAllocation turns its
 * descriptors into medium extents. Partition blocks reach the medium through mapBlock or mapRun,
 * which share the maps vector, so the maps a table is read through must be ready before that table
 * is loaded.
 */
#include "engine/fs/reader/udf_reader.h"

#include "engine/fs/reader/bytes.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/reader/disc_text.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

namespace pyrovane::fs::reader {

namespace {

enum TagId : uint16_t {
    tagPrimaryVolume = 1,
    tagAnchor = 2,
    tagVolumePointer = 3,
    tagPartition = 5,
    tagLogicalVolume = 6,
    tagTerminating = 8,
    tagFileSet = 256,
    tagFileIdentifier = 257,
    tagAllocationExtent = 258,
    tagIndirectEntry = 259,
    tagFileEntry = 261,
    tagExtendedFileEntry = 266,
};

enum FileType : uint8_t {
    ftUnspecified = 0,
    ftDirectory = 4,
    ftSymlink = 12,
    ftVat = 248,
    ftMetadata = 250,
    ftMetadataMirror = 251,
};

constexpr int kMaxIndirections = 16;
constexpr int kMaxAllocationExtents = 1024;
constexpr int kMaxVolumePointers = 16;
constexpr int kMaxSequenceSectors = 512;
constexpr int kVatSearchSectors = 64;

// Table-driven CRC with polynomial 0x1021, high bit first, starting from 0. A table slot holds the
// effect of eight shifts on one top byte, so the main loop advances a whole byte per step; the
// table is built once, on the first call. The nine ASCII digits 123456789 give 0x31C3.
uint16_t crcCcitt(const uint8_t* p, size_t n)
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = uint16_t(i << 8);
            for (int k = 0; k < 8; ++k)
                c = uint16_t((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
            t[i] = c;
        }
        return t;
    }();
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = uint16_t((crc << 8) ^ table[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

// A descriptor tag whose checksum and CRC hold within the `available` bytes.
bool tagValid(const uint8_t* p, size_t available)
{
    if (available < 16)
        return false;
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = uint8_t(sum + p[i]);
    if (sum != p[4])
        return false;
    // The CRC length comes from the medium and can be as large as 65535, so it is held against the
    // buffer before the CRC runs over it.
    size_t crcLength = le16(p + 10);
    if (16 + crcLength > available)
        return false;
    return crcCcitt(p + 16, crcLength) == le16(p + 8);
}

uint16_t tagId(const uint8_t* p) { return le16(p); }

FileTime udfTime(const uint8_t* p)
{
    uint16_t typeAndZone = le16(p);
    // The low 12 bits are a signed offset in minutes: 0xFC4 is 4036, which minus 4096 gives -60.
    // The value -2047 means that no zone was given; it and times of a type other than 1 are taken
    // with offset 0.
    int offset = typeAndZone & 0x0FFF;
    if (offset & 0x800)
        offset -= 0x1000;
    if ((typeAndZone >> 12) != 1 || offset == -2047)
        offset = 0;
    int year = int16_t(le16(p + 2));
    if (year == 0 && p[4] == 0)
        return {};
    int32_t ns = p[9] * 10000000 + p[10] * 100000 + p[11] * 1000;
    return civilTime(year, p[4], p[5], p[6], p[7], p[8], ns, offset);
}

// UDF permission bits (other, group, owner in groups of five: execute, write,
// read, change attributes, delete) as POSIX mode bits.
uint32_t posixMode(uint32_t permissions, uint16_t icbFlags, uint8_t fileType)
{
    // The masks drop the two upper bits of each group of five and the shifts close up the rest:
    // 0x1CA5 holds 7, 5 and 5 for owner, group and other and becomes 0755.
    uint32_t mode = (permissions & 7) | (((permissions >> 5) & 7) << 3) | (((permissions >> 10) & 7) << 6);
    if (icbFlags & 0x40)
        mode |= 04000;
    if (icbFlags & 0x80)
        mode |= 02000;
    if (icbFlags & 0x100)
        mode |= 01000;
    if (fileType == ftDirectory)
        mode |= 0040000;
    else if (fileType == ftSymlink)
        mode |= 0120000;
    else
        mode |= 0100000;
    return mode;
}

// Adds an extent, or lengthens the last one when the two are contiguous, which keeps the list and
// its extent charge small. Two sectors at 100 (4096 bytes) followed by 1000 bytes at 102 become
// one extent of 5096 bytes at 100.
void appendExtent(std::vector<Extent>& extents, uint32_t lba, uint64_t length)
{
    if (!extents.empty()) {
        Extent& last = extents.back();
        // The last extent must end on a sector boundary, or the joined bytes would be read from
        // the slack of its final sector. Unrecorded extents are kept out because their lba is a
        // marker, not a position.
        if (lba != DirEntry::kUnrecordedLba && last.lba != DirEntry::kUnrecordedLba &&
            last.length % 2048 == 0 && uint64_t(last.lba) + last.length / 2048 == lba) {
            last.length += length;
            return;
        }
        if (lba == DirEntry::kUnrecordedLba && last.lba == DirEntry::kUnrecordedLba) {
            last.length += length;
            return;
        }
    }
    extents.push_back({lba, length});
}

// How the blocks of one partition are found on the medium. Structures refer to a map by its index
// in UdfVolume::maps; partitionNumber serves to match a map to its partition descriptor and to the
// map beneath it.
struct PartitionMap {
    enum Kind { Physical, Sparable, Virtual, Metadata } kind = Physical;
    uint16_t partitionNumber = 0;
    uint32_t start = 0, length = 0; // of the partition descriptor
    int underlying = -1;            // virtual and metadata maps: the map they sit on

    uint16_t packetLength = 0;                       // sparable
    // The keys count blocks from the start of the partition, while the values are absolute
    // sectors, so start is not added to them.
    std::unordered_map<uint32_t, uint32_t> remapped; // sparable: packet start -> physical sector
    std::vector<uint32_t> vat;                       // virtual

    struct Segment {
        uint32_t firstBlock;
        uint32_t lba;
        uint32_t blocks;
    };
    // Sorted by firstBlock, as mapBlock's binary search requires; gaps between segments are
    // unrecorded parts of the metadata file. The lba is a medium sector already, so no further
    // mapping follows.
    std::vector<Segment> segments; // metadata: metadata blocks -> sectors
};

struct NodeInfo {
    DirEntry entry;
    uint8_t fileType = 0;
};

class UdfVolume final : public NameSpace {
public:
    explicit UdfVolume(Medium& medium) : medium_(medium) {}

    std::vector<PartitionMap> maps;
    DirEntry rootEntry;

    DirEntry root() override { return rootEntry; }

    std::vector<DirEntry> list(const DirEntry& dir, bool keepBad) override
    {
        std::vector<uint8_t> data = readEntryBytes(medium_, dir);
        std::vector<DirEntry> out;
        // Names that share one file entry (hard links) cost one read.
        std::unordered_map<uint64_t, NodeInfo> seen;
        size_t i = 0;
        while (i + 38 <= data.size()) {
            const uint8_t* f = data.data() + i;
            if (tagId(f) != tagFileIdentifier) {
                // Zeros up to the end are padding and end the listing normally. Anything else
                // cannot be skipped, since the length of the record is unknown, so the folder
                // fails even with keepBad.
                if (std::all_of(data.begin() + long(i), data.end(), [](uint8_t b) { return b == 0; }))
                    break;
                corrupt("a damaged file identifier in a folder");
            }
            size_t nameLength = f[19];
            size_t useLength = le16(f + 36);
            // Identifiers are padded to a multiple of 4 bytes: 38 fixed bytes and a 9-byte name
            // make 47, so the next one starts 48 bytes on.
            size_t total = (38 + useLength + nameLength + 3) & ~size_t(3);
            if (i + total > data.size())
                corrupt("a file identifier beyond the end of its folder");
            i += total;
            uint8_t characteristics = f[18];
            // The identifier's own length is known, so a bad one fails only
            // its entry and the next identifier is found after it.
            try {
                if (!tagValid(f, total))
                    corrupt("a file identifier with a bad checksum");
                if (characteristics & 0x0C)
                    continue; // deleted, or the parent link
                uint32_t icbLength = le32(f + 20) & 0x3FFFFFFF;
                if (icbLength == 0)
                    continue;
                // Partition reference and block together name a file entry, because the same block
                // number occurs in different partitions. A failed readNode throws before emplace,
                // so failures are not cached.
                uint64_t key = (uint64_t(le16(f + 28)) << 32) | le32(f + 24);
                auto cached = seen.find(key);
                if (cached == seen.end())
                    cached = seen.emplace(key, readNode(le16(f + 28), le32(f + 24))).first;
                // A copy, since the name and the hidden flag belong to this identifier while the
                // cached node may serve further names.
                NodeInfo node = cached->second;
                node.entry.name = safeName(cs0ToUtf8(f + 38 + useLength, nameLength));
                node.entry.hidden = characteristics & 0x01;
                chargeEntry(medium_, node.entry);
                out.push_back(std::move(node.entry));
            } catch (const BudgetExceeded&) {
                // This handler must stand before the FsError one, which would catch the derived
                // type as well and could turn it into a bad entry.
                throw;
            } catch (const FsError& error) {
                if (!keepBad || (error.code() != errCorruptImage && error.code() != errUnreadableSector))
                    throw;
                // With no usable file entry, the name and the folder flag come from the
                // identifier. The charge still applies, so damaged entries cannot pile up without
                // limit.
                DirEntry bad;
                bad.name = safeName(cs0ToUtf8(f + 38 + useLength, nameLength));
                bad.isDir = characteristics & 0x02;
                bad.error = error.what();
                chargeEntry(medium_, bad);
                out.push_back(std::move(bad));
            }
        }
        return out;
    }

    // The medium sector of a logical block of a partition. With `run`, also
    // how many blocks from this one map to consecutive sectors (at least 1).
    uint64_t mapBlock(int ref, uint64_t block, uint64_t* run = nullptr)
    {
        if (ref < 0 || size_t(ref) >= maps.size())
            corrupt("a reference to a partition that does not exist");
        PartitionMap& m = maps[size_t(ref)];
        auto setRun = [&](uint64_t n) {
            if (run)
                *run = std::max<uint64_t>(1, n);
        };
        switch (m.kind) {
        case PartitionMap::Physical:
            if (block >= m.length)
                corrupt("a block beyond the end of its partition");
            setRun(m.length - block);
            return uint64_t(m.start) + block;
        case PartitionMap::Sparable: {
            if (block >= m.length)
                corrupt("a block beyond the end of its partition");
            // With packets of 32 blocks, block 70 lies in packet 64 at offset 6. If packet 64 is
            // remapped to sector 9000, the result is 9006. The run ends with the packet or the
            // partition, here after 26 blocks, because the next packet may lie elsewhere.
            uint32_t packet = uint32_t(block - block % m.packetLength);
            setRun(std::min<uint64_t>(packet + uint64_t(m.packetLength), m.length) - block);
            auto it = m.remapped.find(packet);
            if (it != m.remapped.end())
                return uint64_t(it->second) + (block - packet);
            return uint64_t(m.start) + block;
        }
        case PartitionMap::Virtual: {
            if (block >= m.vat.size() || m.vat[size_t(block)] == 0xFFFFFFFF)
                corrupt("a virtual block the allocation table does not hold");
            // Neighbouring virtual blocks can lie anywhere, so a run is a single block. The
            // recursion ends after one step because openUdfVolume puts only a physical or sparable
            // map underneath.
            setRun(1);
            return mapBlock(m.underlying, m.vat[size_t(block)]);
        }
        case PartitionMap::Metadata: {
            // Finds the first segment that starts after the block, then steps back one. With
            // segments of 8 blocks from 0 and 4 blocks from 20 at sector 900, block 22 gives
            // sector 902 with a run of 2, and block 10 falls into the gap and is refused.
            auto it = std::upper_bound(m.segments.begin(), m.segments.end(), block,
                                       [](uint64_t b, const PartitionMap::Segment& s) { return b < s.firstBlock; });
            if (it == m.segments.begin())
                corrupt("a block the metadata file does not hold");
            --it;
            if (block - it->firstBlock >= it->blocks)
                corrupt("a block the metadata file does not hold");
            setRun(it->blocks - (block - it->firstBlock));
            return uint64_t(it->lba) + (block - it->firstBlock);
        }
        }
        corrupt("an unknown partition map");
    }

    std::vector<uint8_t> readBlock(int ref, uint64_t block, const char* what)
    {
        return medium_.read(mapBlock(ref, block), 1, what);
    }

    // A block that may not exist: empty when it lies outside its partition or the medium.
    std::vector<uint8_t> tryReadBlock(int ref, uint64_t block)
    {
        try {
            return medium_.tryRead(mapBlock(ref, block));
        } catch (const FsError& error) {
            if (error.code() != errCorruptImage)
                throw;
            return {};
        }
    }

    // Reads the file entry of an ICB, following indirect entries.
    NodeInfo readNode(int ref, uint32_t block)
    {
        std::vector<uint8_t> buf;
        for (int hop = 0;; ++hop) {
            // Both kinds of jump below count as a hop, so a chain may read 17 descriptors before
            // it is taken for a loop.
            if (hop > kMaxIndirections)
                corrupt("a loop of indirect entries");
            uint64_t sector = mapBlock(ref, block);
            buf = medium_.read(sector, 1, "a file entry");
            if (!tagValid(buf.data(), buf.size()))
                corrupt("a file entry with a bad checksum");
            uint16_t id = tagId(buf.data());
            if (id == tagIndirectEntry) {
                if ((le32(buf.data() + 36) & 0x3FFFFFFF) == 0)
                    corrupt("an empty indirect entry");
                // Block and partition change together, because a short allocation descriptor in
                // the entry found later is resolved against ref.
                block = le32(buf.data() + 40);
                ref = le16(buf.data() + 44);
                continue;
            }
            if (id != tagFileEntry && id != tagExtendedFileEntry)
                corrupt("a file entry expected but another descriptor found");
            NodeInfo node = parseEntry(buf.data(), id == tagExtendedFileEntry, ref);
            node.entry.node = sector;
            // Strategy 4096 keeps the newest entry further on: an indirect
            // entry in the block after this one points to the next ICB.
            if (le16(buf.data() + 16 + 4) == 4096) {
                std::vector<uint8_t> next = tryReadBlock(ref, uint64_t(block) + 1);
                if (!next.empty() && tagValid(next.data(), next.size()) && tagId(next.data()) == tagIndirectEntry &&
                    (le32(next.data() + 36) & 0x3FFFFFFF) != 0) {
                    block = le32(next.data() + 40);
                    ref = le16(next.data() + 44);
                    continue;
                }
            }
            return node;
        }
    }

private:
    // Decodes a single file entry of either layout. The extended one holds extra fields before the
    // times and lengths, so those offsets differ, while size, permissions and the ICB tag share
    // theirs. The caller has already verified the tag.
    NodeInfo parseEntry(const uint8_t* b, bool extended, int ref)
    {
        NodeInfo node;
        DirEntry& e = node.entry;
        node.fileType = b[16 + 11];
        uint16_t icbFlags = le16(b + 16 + 18);
        e.isDir = node.fileType == ftDirectory;
        e.mode = posixMode(le32(b + 44), icbFlags, node.fileType);
        uint64_t size = le64(b + 56);
        if (extended) {
            e.accessed = udfTime(b + 80);
            e.modified = udfTime(b + 92);
            e.created = udfTime(b + 104);
        } else {
            e.accessed = udfTime(b + 72);
            e.modified = udfTime(b + 84);
            e.created = e.modified;
        }
        size_t base = extended ? 216 : 176;
        uint32_t eaLength = le32(b + (extended ? 208 : 168));
        uint32_t adLength = le32(b + (extended ? 212 : 172));
        // The sum keeps the descriptors inside the 2048-byte block that b points to; base is the
        // fixed part in front of them, 176 or 216 bytes.
        if (eaLength > 2048 || adLength > 2048 || base + eaLength + adLength > 2048)
            corrupt("a file entry whose descriptors exceed its block");
        // A file larger than its medium is a lie or a sparse file; both are
        // refused, so that no reader streams zeros without end.
        if (size > medium_.bytes())
            corrupt("a file larger than the medium");
        e.size = size;
        const uint8_t* ads = b + base + eaLength;
        unsigned adType = icbFlags & 7;
        // Type 3 means that the descriptor area holds the file's bytes themselves. They are copied
        // because b belongs to readNode's buffer, which does not outlive that call.
        if (adType == 3) {
            if (size > adLength)
                corrupt("embedded data longer than its file entry");
            e.embedded = true;
            e.embeddedData.assign(ads, ads + size);
            return node;
        }
        if (adType > 2)
            corrupt("an unknown allocation descriptor type");
        walkAllocation(adType, ads, adLength, ref, e);
        return node;
    }

    // Turns allocation descriptors into extents until they cover e.size. The inner loop goes
    // through one run of descriptors; a continuation descriptor swaps p, n and ref for those of
    // the next block and restarts the loop through more. An empty file needs no descriptor, and
    // leftover ones beyond the size are ignored.
    void walkAllocation(unsigned adType, const uint8_t* p, size_t n, int ref, DirEntry& e)
    {
        const size_t adSize = adType == 0 ? 8 : adType == 1 ? 16 : 20;
        std::vector<uint8_t> holder;
        uint64_t total = 0;
        uint64_t recordedBlocks = 0;
        int continuations = 0;
        bool more = true;
        while (more && total < e.size) {
            more = false;
            for (size_t i = 0; i + adSize <= n && total < e.size; i += adSize) {
                const uint8_t* a = p + i;
                uint32_t raw = le32(a);
                // The top two bits give the kind: 0x40000800 is kind 1 with 2048 bytes. Kind 0 is
                // recorded data, 3 continues the list in another block, and 1 and 2 are space
                // without recorded data, which becomes an unrecorded extent.
                uint32_t length = raw & 0x3FFFFFFF;
                unsigned kind = raw >> 30;
                uint32_t position;
                int partRef = ref;
                if (adType == 0) {
                    position = le32(a + 4);
                } else if (adType == 1) {
                    position = le32(a + 4);
                    partRef = le16(a + 8);
                } else {
                    position = le32(a + 12);
                    partRef = le16(a + 16);
                }
                if (length == 0)
                    break;
                if (kind == 3) {
                    if (++continuations > kMaxAllocationExtents)
                        corrupt("a loop of allocation extents");
                    // position and partRef were read out beforehand, because this assignment can
                    // free the block that a points into.
                    holder = readBlock(partRef, position, "an allocation extent");
                    if (!tagValid(holder.data(), holder.size()) || tagId(holder.data()) != tagAllocationExtent)
                        corrupt("a damaged allocation extent");
                    uint32_t inner = le32(holder.data() + 20);
                    if (24 + uint64_t(inner) > holder.size())
                        corrupt("an allocation extent longer than its block");
                    p = holder.data() + 24;
                    n = inner;
                    // Short descriptors in the continuation are relative to the partition that
                    // holds it.
                    ref = partRef;
                    more = true;
                    break;
                }
                uint64_t use = std::min<uint64_t>(length, e.size - total);
                if (kind == 0) {
                    uint64_t blocks = (use + 2047) / 2048;
                    // Bounds one file at the size of the medium; the charge after it bounds the
                    // files of the listing together.
                    recordedBlocks += blocks;
                    if (recordedBlocks > medium_.sectors())
                        corrupt("a file whose extents exceed the medium");
                    medium_.chargeMappedBlocks(blocks);
                    mapRun(partRef, position, use, e.extents);
                } else {
                    appendExtent(e.extents, DirEntry::kUnrecordedLba, use);
                }
                total += use;
            }
        }
        if (total < e.size)
            corrupt("a file whose extents do not cover its size");
    }

    void mapRun(int ref, uint64_t block, uint64_t bytes, std::vector<Extent>& out)
    {
        if (ref >= 0 && size_t(ref) < maps.size() && maps[size_t(ref)].kind == PartitionMap::Physical) {
            const PartitionMap& m = maps[size_t(ref)];
            uint64_t blocks = (bytes + 2047) / 2048;
            if (block + blocks > m.length)
                corrupt("an extent beyond the end of its partition");
            uint64_t lba = uint64_t(m.start) + block;
            medium_.requireExtent(lba, bytes, "file data");
            appendExtent(out, uint32_t(lba), bytes);
            return;
        }
        // Other partitions are mapped a run at a time: a metadata segment,
        // the rest of a sparable packet, a single virtual block. A long
        // extent over a claimed large medium so costs its runs, not its blocks.
        for (uint64_t done = 0; done < bytes;) {
            uint64_t run = 1;
            uint64_t lba = mapBlock(ref, block, &run);
            // From block 30 with packets of 32, 8192 bytes take 4096 for the first run of 2 blocks
            // and 4096 from block 32 on. appendExtent joins the pieces again if they turn out
            // adjacent.
            uint64_t take = std::min<uint64_t>(run * 2048, bytes - done);
            medium_.requireExtent(lba, take, "file data");
            appendExtent(out, uint32_t(lba), take);
            done += take;
            block += (take + 2047) / 2048;
        }
    }

    Medium& medium_;
};

struct VolumeSequence {
    std::vector<uint8_t> logicalVolume;
    uint32_t logicalVolumeNumber = 0;
    std::map<uint16_t, std::vector<uint8_t>> partitions;

    bool complete() const { return !logicalVolume.empty() && !partitions.empty(); }
};

// Collects descriptors until a terminator, a bad or unreadable sector, the end of the extent or a
// cap. Such a stop is not an error here: the partial result is returned and the caller decides
// through complete().
VolumeSequence readSequence(Medium& medium, uint64_t location, uint64_t lengthBytes)
{
    VolumeSequence seq;
    int visited = 0;
    for (int pointers = 0; pointers <= kMaxVolumePointers; ++pointers) {
        uint64_t sectors = lengthBytes / 2048;
        bool jumped = false;
        for (uint64_t k = 0; k < sectors; ++k) {
            if (++visited > kMaxSequenceSectors)
                return seq;
            std::vector<uint8_t> d = medium.tryRead(location + k);
            if (d.empty() || !tagValid(d.data(), d.size()))
                return seq;
            switch (tagId(d.data())) {
            case tagVolumePointer:
                // The new extent takes effect once jumped has ended the inner loop, after which
                // the sector count is worked out afresh. The break below leaves just the switch.
                location = le32(d.data() + 20);
                lengthBytes = le32(d.data() + 16);
                jumped = true;
                break;
            case tagPartition:
                seq.partitions[le16(d.data() + 22)] = d;
                break;
            case tagLogicalVolume:
                // The highest sequence number wins and a tie goes to the later descriptor: numbers
                // 2, 5, 3 leave 5.
                if (seq.logicalVolume.empty() || le32(d.data() + 16) >= seq.logicalVolumeNumber) {
                    seq.logicalVolumeNumber = le32(d.data() + 16);
                    seq.logicalVolume = d;
                }
                break;
            case tagTerminating:
                return seq;
            default:
                break;
            }
            if (jumped)
                break;
        }
        if (!jumped)
            return seq;
    }
    return seq;
}

bool regidIs(const uint8_t* regid, const char* identifier) { return bytesEqual(regid + 1, identifier); }

void loadSparingTable(Medium& medium, PartitionMap& m, const uint8_t* map)
{
    m.packetLength = le16(map + 40);
    unsigned tables = map[42];
    uint32_t tableSize = le32(map + 44);
    // A packet length of 0 would divide by zero in mapBlock. Four table locations of 4 bytes from
    // offset 48 end at byte 64, the least length openUdfVolume accepts for this map.
    if (m.packetLength == 0 || tables == 0 || tables > 4 || tableSize > 64 * 2048)
        corrupt("a damaged sparable partition map");
    uint32_t sectors = (tableSize + 2047) / 2048;
    for (unsigned t = 0; t < tables; ++t) {
        std::vector<uint8_t> table = medium.tryRead(le32(map + 48 + 4 * t), sectors);
        // The tables are alternative copies, so an unusable one is passed over and the first good
        // one ends the search.
        if (table.size() < 56 || !tagValid(table.data(), table.size()) ||
            !regidIs(table.data() + 16, "*UDF Sparing Table"))
            continue;
        size_t entries = le16(table.data() + 48);
        if (56 + entries * 8 > table.size())
            continue;
        for (size_t i = 0; i < entries; ++i) {
            uint32_t original = le32(table.data() + 56 + 8 * i);
            uint32_t mapped = le32(table.data() + 60 + 8 * i);
            if (original < 0xFFFFFFF0)
                m.remapped[original] = mapped;
        }
        return;
    }
    corrupt("no readable sparing table");
}

// Reads the allocation table of a virtual partition; a 2.00+ table also
// carries the volume's current identifier, which replaces `label` when set.
void loadVat(Medium& medium, UdfVolume& volume, PartitionMap& m, uint32_t sessionStart, uint64_t sessionEnd,
             std::string& label)
{
    const PartitionMap& base = volume.maps[size_t(m.underlying)];
    uint64_t last = sessionEnd;
    uint64_t lowest = last > kVatSearchSectors ? last - kVatSearchSectors : 0;
    // The search stays in the session and does not go below the start of the partition, so that s
    // - base.start cannot wrap.
    lowest = std::max<uint64_t>(lowest, std::max<uint64_t>(sessionStart, base.start));
    // Goes backwards from the last sector, so the table nearest to the end of the session wins.
    // The decrement happens in the test, so s is a sector inside the range in the body.
    for (uint64_t s = last; s-- > lowest;) {
        std::vector<uint8_t> d = medium.tryRead(s);
        if (d.empty() || !tagValid(d.data(), d.size()))
            continue;
        uint16_t id = tagId(d.data());
        uint8_t fileType = d[16 + 11];
        if ((id != tagFileEntry && id != tagExtendedFileEntry) || (fileType != ftVat && fileType != ftUnspecified))
            continue;
        NodeInfo node = volume.readNode(m.underlying, uint32_t(s - base.start));
        std::vector<uint8_t> data = readEntryBytes(medium, node.entry);
        size_t first = 0, end = data.size();
        if (node.fileType == ftVat) {
            if (data.size() < 152 || le16(data.data()) < 152 || le16(data.data()) > data.size())
                corrupt("a damaged virtual allocation table");
            first = le16(data.data());
            std::string current = dstringToUtf8(data.data() + 4, 128);
            if (!current.empty())
                label = current;
        } else {
            // The older layout has no header but ends in 36 bytes that hold an identifier. A file
            // of unspecified type without it is not a table, so the search goes on.
            if (data.size() < 36 || !regidIs(data.data() + data.size() - 36, "*UDF Virtual Alloc Tbl"))
                continue;
            end = data.size() - 36;
        }
        // The position in the table is the virtual block: with entries 10, 0xFFFFFFFF and 12,
        // block 2 maps to block 12 of the underlying partition and block 1 is refused by mapBlock.
        for (size_t i = first; i + 4 <= end; i += 4)
            m.vat.push_back(le32(data.data() + i));
        return;
    }
    corrupt("no virtual allocation table at the end of the session");
}

void loadMetadata(UdfVolume& volume, PartitionMap& m, uint32_t mainFile, uint32_t mirrorFile)
{
    for (uint32_t location : {mainFile, mirrorFile}) {
        try {
            NodeInfo node = volume.readNode(m.underlying, location);
            if (node.fileType != ftMetadata && node.fileType != ftMetadataMirror)
                continue;
            if (node.entry.embedded)
                continue;
            uint64_t block = 0;
            for (const Extent& e : node.entry.extents) {
                uint64_t blocks = (e.length + 2047) / 2048;
                if (block + blocks > 0xFFFFFFFFull)
                    corrupt("an oversized metadata file");
                // Unrecorded extents get no segment but still advance block: 8 blocks, a hole of
                // 12 and 4 more blocks give segments at 0 and 20.
                if (e.lba != DirEntry::kUnrecordedLba)
                    m.segments.push_back({uint32_t(block), e.lba, uint32_t(blocks)});
                block += blocks;
            }
            return;
        } catch (const FsError& error) {
            if (error.code() != errCorruptImage)
                throw;
            m.segments.clear(); // the mirror may still be sound
        }
    }
    corrupt("neither the metadata file nor its mirror can be read");
}

// Tries the possible anchor places in order and returns the sector of the first valid one, or -1.
// sessionEnd is exclusive: a session from 0 to 1000 gives 256, 512, 999 and 743.
int64_t findAnchor(Medium& medium, uint32_t sessionStart, uint64_t sessionEnd)
{
    uint64_t n = sessionEnd;
    std::vector<uint64_t> candidates;
    for (uint64_t c : {uint64_t(sessionStart) + 256, uint64_t(sessionStart) + 512})
        if (c < n)
            candidates.push_back(c);
    if (n > uint64_t(sessionStart))
        candidates.push_back(n - 1);
    if (n > uint64_t(sessionStart) + 257)
        candidates.push_back(n - 257);
    for (uint64_t c : candidates) {
        std::vector<uint8_t> d = medium.tryRead(c);
        // The anchor records its own sector, so the comparison rejects a valid tag that belongs to
        // another place.
        if (!d.empty() && tagValid(d.data(), d.size()) && tagId(d.data()) == tagAnchor && le32(d.data() + 12) == c)
            return int64_t(c);
    }
    return -1;
}

} // namespace

std::unique_ptr<NameSpace> openUdfVolume(Medium& medium, uint32_t sessionStart, uint64_t sessionEnd,
                                         UdfSummary& summary)
{
    int64_t anchorAt = findAnchor(medium, sessionStart, sessionEnd);
    // Without an anchor the session is taken as not UDF, which is no error; damage found after
    // this point throws.
    if (anchorAt < 0)
        return nullptr;
    std::vector<uint8_t> anchor = medium.read(uint64_t(anchorAt), 1, "the anchor");
    VolumeSequence seq = readSequence(medium, le32(anchor.data() + 20), le32(anchor.data() + 16));
    // The reserve sequence replaces the main one as a whole; pieces of the two are not combined.
    if (!seq.complete())
        seq = readSequence(medium, le32(anchor.data() + 28), le32(anchor.data() + 24));
    if (!seq.complete())
        corrupt("no usable UDF volume descriptor sequence");

    const uint8_t* lvd = seq.logicalVolume.data();
    if (le32(lvd + 212) != 2048)
        corrupt("a UDF block size other than 2048 bytes");
    summary.label = dstringToUtf8(lvd + 84, 128);
    summary.revision = le16(lvd + 216 + 24);

    auto volume = std::make_unique<UdfVolume>(medium);
    uint32_t tableLength = le32(lvd + 264);
    uint32_t mapCount = le32(lvd + 268);
    if (mapCount == 0 || mapCount > 64 || 440 + uint64_t(tableLength) > 2048)
        corrupt("a damaged partition map table");
    struct Pending {
        // An index rather than a pointer, because push_back may move the maps. The map pointer
        // leads into seq, which lives until the function returns.
        size_t index;
        const uint8_t* map;
    };
    std::vector<Pending> pending;
    size_t at = 440;
    for (uint32_t i = 0; i < mapCount; ++i) {
        if (at + 2 > 440 + tableLength)
            corrupt("a partition map beyond its table");
        const uint8_t* p = lvd + at;
        size_t len = p[1];
        if (len < 6 || at + len > 440 + tableLength)
            corrupt("a damaged partition map");
        PartitionMap m;
        if (p[0] == 1) {
            m.partitionNumber = le16(p + 4);
        } else if (p[0] == 2 && len >= 64) {
            m.partitionNumber = le16(p + 38);
            if (regidIs(p + 4, "*UDF Virtual Partition"))
                m.kind = PartitionMap::Virtual;
            else if (regidIs(p + 4, "*UDF Sparable Partition"))
                m.kind = PartitionMap::Sparable;
            else if (regidIs(p + 4, "*UDF Metadata Partition"))
                m.kind = PartitionMap::Metadata;
            else
                corrupt("an unknown kind of partition map");
            pending.push_back({volume->maps.size(), p});
        } else {
            corrupt("an unknown kind of partition map");
        }
        auto pd = seq.partitions.find(m.partitionNumber);
        if (pd == seq.partitions.end())
            corrupt("a partition map without its partition");
        m.start = le32(pd->second.data() + 188);
        m.length = le32(pd->second.data() + 192);
        volume->maps.push_back(std::move(m));
        at += len;
    }
    // Virtual and metadata partitions sit on the physical or sparable map of
    // the same partition; their tables are read through it.
    for (const Pending& p : pending) {
        PartitionMap& m = volume->maps[p.index];
        // Sparing tables are loaded in this first pass, before a virtual or metadata map reads
        // through a sparable partition in the second.
        if (m.kind == PartitionMap::Sparable) {
            loadSparingTable(medium, m, p.map);
            continue;
        }
        for (size_t k = 0; k < volume->maps.size(); ++k) {
            const PartitionMap& other = volume->maps[k];
            if (other.partitionNumber == m.partitionNumber &&
                (other.kind == PartitionMap::Physical || other.kind == PartitionMap::Sparable)) {
                m.underlying = int(k);
                break;
            }
        }
        if (m.underlying < 0)
            corrupt("a virtual or metadata partition without its physical partition");
    }
    for (const Pending& p : pending) {
        PartitionMap& m = volume->maps[p.index];
        if (m.kind == PartitionMap::Virtual)
            loadVat(medium, *volume, m, sessionStart, sessionEnd, summary.label);
        else if (m.kind == PartitionMap::Metadata)
            loadMetadata(*volume, m, le32(p.map + 40), le32(p.map + 44));
    }

    // Read after the tables, since the file set may lie in a virtual or metadata partition, which
    // cannot map a block until then.
    uint32_t fsdBlock = le32(lvd + 248 + 4);
    uint16_t fsdRef = le16(lvd + 248 + 8);
    std::vector<uint8_t> fsd = volume->readBlock(fsdRef, fsdBlock, "the file set descriptor");
    if (!tagValid(fsd.data(), fsd.size()) || tagId(fsd.data()) != tagFileSet)
        corrupt("a damaged file set descriptor");
    if (summary.revision == 0)
        summary.revision = le16(fsd.data() + 416 + 24);
    NodeInfo root = volume->readNode(le16(fsd.data() + 400 + 8), le32(fsd.data() + 400 + 4));
    if (!root.entry.isDir)
        corrupt("the UDF root is not a folder");
    volume->rootEntry = std::move(root.entry);
    return volume;
}

} // namespace pyrovane::fs::reader
