/*
 * Plans and then writes the UDF structures of one session. The planning calls run in the order
 * reserveDescriptors, reserveMetadata, reserveTail, and each uses positions stored by the one
 * before. They give the layout callbacks that capture the writer and produce sectors later from
 * those positions, so the writer and the node list must live, unchanged, until the last sector is
 * written. No callback may run before the tail is reserved, since the partition's end is unknown
 * until then. The fill functions set single fields in their output and leave the rest, so the
 * buffer must arrive zeroed.
 */
#include "engine/fs/udf/udf_writer.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/local_time.h"
#include "engine/fs/udf/udf_encoding.h"
#include "engine/fs/utf8.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace pyrovane::fs {

// UDF 1.02 defines neither virtual nor sparable partitions, so the request is ignored there, as it
// is for an AVCHD disc. Code that needs the partition type should ask here instead of reading the
// option.
TUDFPartitionType effectiveUdfPartition(TUDFVersion version, TUDFPartitionType requested, bool avchdDisc)
{
    return version == uv102 || avchdDisc ? upPhysical : requested;
}

// The revision as UDF records it, in hexadecimal digits, which lets the writer compare revisions
// with >= 0x0200 and the like. A value outside the enumeration counts as 1.02.
uint16_t udfRevision(TUDFVersion version)
{
    switch (version) {
    case uv102: return 0x0102;
    case uv150: return 0x0150;
    case uv200: return 0x0200;
    case uv201: return 0x0201;
    case uv250: return 0x0250;
    case uv260: return 0x0260;
    }
    return 0x0102;
}

namespace udf {
namespace {

// The longest extent a 30-bit length field holds that is still a whole
// number of blocks; longer runs are split into several descriptors.
constexpr uint64_t kMaxExtent = (uint64_t{1} << 30) - kSectorSize;
// Packet and allocation unit of sparable and metadata partitions.
constexpr uint32_t kPacket = 32;
// Written where a field has nothing to record; it also marks the folder cache as empty.
constexpr uint32_t kNone = 0xFFFFFFFF;
// Bytes of a file identifier before its name. The name follows directly because the identifiers
// carry no implementation use bytes.
constexpr size_t kFidFixed = 38;

// Tag identifiers: those from 256 up belong to the file structures, the lower ones to the volume
// structures.
enum : uint16_t {
    tagSparingTable = 0,
    tagPvd = 1,
    tagAnchor = 2,
    tagIuvd = 4,
    tagPd = 5,
    tagLvd = 6,
    tagUsd = 7,
    tagTd = 8,
    tagLvid = 9,
    tagFsd = 256,
    tagFid = 257,
    tagFe = 261,
    tagEfe = 266,
};

enum : uint8_t {
    ftDirectory = 4,
    ftFile = 5,
    ftVat = 248,
    ftMetadata = 250,
    ftMetadataMirror = 251,
};

enum : uint8_t { fidHidden = 0x01, fidDirectory = 0x02, fidParent = 0x08 };

// The sum before the division must stay within 32 bits. With a unit of 32, 33 becomes 64 and 64
// stays 64.
uint32_t roundUp(uint32_t value, uint32_t unit) { return (value + unit - 1) / unit * unit; }
uint64_t blocksOf(uint64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }
// Identifiers are padded to a multiple of four bytes: without a name 38 becomes 40, with a name of
// 5 encoded bytes 43 becomes 44. Planning and writing both take sizes from here, so they agree.
size_t fidSize(size_t nameBytes) { return (kFidFixed + nameBytes + 3) & ~size_t{3}; }

// One allocation descriptor before splitting: a run of bytes at a logical
// block of the partition the descriptor refers to.
struct Run {
    uint64_t length;
    uint32_t lbn;
};

// What a folder's entry needs beyond its place: the length of its file
// identifiers and its link count. Files need neither, so only folders (a
// small share of the nodes) carry one; names are encoded again when a
// folder's identifiers are written instead of being kept for every node.
struct DirInfo {
    uint32_t id = 0; // node id; the list is ascending by it
    uint16_t links = 1;
    uint64_t bytes = 0;
};

// The name of a node as UDF records it (CS0 d-characters), or an error when
// UDF cannot hold it. Bytes that are no UTF-8 and "\\", which the systems
// that read UDF take for a separator, are written as "_".
std::string encodedName(const Node& n)
{
    std::string name = validUtf8(n.name);
    std::replace(name.begin(), name.end(), '\\', '_');
    auto encoded = encodeCs0(name);
    // An identifier keeps the name's length in one byte, hence the limit of 255: the compression
    // id and 254 narrow characters, or 127 two-byte units. The slash is looked for in the name as
    // given.
    if (!encoded || encoded->empty() || encoded->size() > 255 || n.name.find('/') != std::string::npos)
        throw FsError(errInvalidName, "UDF cannot hold the name of \"" + n.discPath() + "\".");
    return std::move(*encoded);
}

class UdfWriter final : public NameSpaceWriter {
public:
    // The initializers use revision_ and partition_, so these two members must stay declared
    // before the ones computed from them. The time is taken once, which gives all structures of
    // the image the same recording time.
    explicit UdfWriter(const BuildOptions& options)
        : options_(options),
          revision_(udfRevision(options.udfVersion)),
          partition_(effectiveUdfPartition(options.udfVersion, options.udfPartition, options.avchdDisc)),
          descriptorVersion_(revision_ >= 0x0200 ? 3 : 2),
          extendedEntries_(revision_ >= 0x0200),
          metadataPartition_(revision_ >= 0x0250 && partition_ != upVirtual),
          recorded_(currentTime())
    {
    }

    void reserveDescriptors(LayoutContext& ctx) override;
    void reserveMetadata(LayoutContext& ctx) override;
    void reserveTail(LayoutContext& ctx) override;
    void fillHead(uint32_t sector, uint8_t* out) override;

private:
    // The partition reference and block numbers of the area holding the file
    // set, the file entries and the directories: the physical partition
    // itself, or the metadata or virtual partition laid over it.
    bool metadataInPhysical() const { return !metadataPartition_ && partition_ != upVirtual; }
    // Reference 0 is the first partition map that fillLvd writes and 1 the second, so this must
    // follow the order of the maps there.
    uint16_t metaRef() const { return metadataInPhysical() ? 0 : 1; }
    // In a metadata or virtual partition the area begins at block 0; otherwise its blocks count
    // from the start of the physical partition. With metaStart_ 320 and partStart_ 288, block 2 of
    // the area is 2 in the first case and 34 in the second.
    uint32_t metaLbn(uint32_t rel) const { return metadataInPhysical() ? metaStart_ - partStart_ + rel : rel; }
    uint32_t physLbn(uint32_t absolute) const { return absolute - partStart_; }
    // The root has id 0, and the other nodes start at 16 because UDF keeps 1 to 15 back: node 1
    // gets 16.
    uint64_t uniqueId(const Node& n) const { return n.parent == nullptr ? 0 : uint64_t{n.id} + 15; }
    // Block of a node's file entry inside the metadata area; a folder's
    // identifiers follow it up to the next node's entry.
    uint32_t entryRel(const Node& n) const { return entryStarts_[n.id]; }
    // The last node has no successor, so its blocks end with the area itself.
    uint32_t entryEnd(uint32_t id) const { return id + 1 < entryStarts_.size() ? entryStarts_[id + 1] : metaBlocks_; }
    const DirInfo& dirInfo(const Node& dir) const;
    uint32_t partitionCount() const { return metadataInPhysical() ? 1 : 2; }
    // From 2.00 on the table has a 152-byte header before its entries, earlier a 36-byte trailer
    // after them. For 100 metadata blocks that makes 552 or 436 bytes.
    uint32_t vatBytes() const { return (revision_ >= 0x0200 ? 152 : 36) + 4 * metaBlocks_; }

    void fillVrs(uint32_t index, uint8_t* out) const;
    void fillVds(uint32_t index, uint32_t sector, uint8_t* out) const;
    void fillPvd(uint32_t sector, uint32_t seq, uint8_t* out) const;
    void fillIuvd(uint32_t sector, uint32_t seq, uint8_t* out) const;
    void fillPd(uint32_t sector, uint32_t seq, uint8_t* out) const;
    void fillLvd(uint32_t sector, uint32_t seq, uint8_t* out) const;
    void fillLvid(uint32_t index, uint32_t sector, uint8_t* out) const;
    void fillAnchor(uint32_t tagLocation, uint8_t* out) const;
    void fillSparingTable(uint32_t sector, uint8_t* out) const;
    void fillMetadataBlock(uint32_t rel, uint8_t* out);
    void fillFsd(uint8_t* out) const;
    void fillNodeEntry(const Node& node, uint8_t* out) const;
    void buildDirectory(const Node& dir);
    void fillMetadataFileEntry(bool mirror, uint32_t sector, uint8_t* out) const;
    void fillVatData(uint32_t index, uint8_t* out) const;

    // Writes a file entry (or extended file entry) with its allocation
    // descriptors; short ones when the data lies in the entry's own partition.
    void writeEntry(uint8_t* out, uint32_t tagLocation, uint8_t fileType, uint64_t infoLength,
                    const std::vector<Run>& runs, bool longAds, uint16_t permissions,
                    uint16_t links, uint64_t unique, const Node* times) const;
    std::vector<Run> nodeRuns(const Node& node) const;
    size_t maxDescriptors(bool longAds) const
    {
        // An entry and its descriptors share one sector. With 2048 bytes an extended entry leaves
        // 1832, enough for 229 short or 114 long descriptors; a plain entry leaves 1872, enough
        // for 234 or 117.
        return (kSectorSize - (extendedEntries_ ? 216 : 176)) / (longAds ? 16 : 8);
    }

    BuildOptions options_;
    uint16_t revision_;
    TUDFPartitionType partition_;
    uint16_t descriptorVersion_;
    bool extendedEntries_;
    bool metadataPartition_;
    FileTime recorded_;

    // Positions below are absolute sectors, set while planning and merely read while filling;
    // physLbn and metaLbn turn them into partition blocks. partEnd_ is the first sector after the
    // partition.
    uint32_t sessionStart_ = 0;
    uint32_t vrs_ = 0, mainVds_ = 0, reserveVds_ = 0, lvid_ = 0, anchor_ = 0;
    uint32_t sparing_[2] = {0, 0};
    uint32_t partStart_ = 0, partEnd_ = 0;
    uint32_t metaFe_ = 0, mirrorFe_ = 0, metaStart_ = 0, mirrorStart_ = 0;
    // Blocks in use, and blocks including the padding to whole packets; the two are equal without
    // a metadata partition.
    uint32_t metaBlocks_ = 0, metaAllocated_ = 0;
    uint32_t vatData_ = 0, vatIcb_ = 0, closingAnchor_ = 0;
    uint32_t fileCount_ = 0, dirCount_ = 0;

    // Borrowed from the layout context, not owned. It is indexed by node id, so each id must equal
    // the node's place in the list.
    const std::vector<const Node*>* nodes_ = nullptr;
    std::vector<uint32_t> entryStarts_; // per node id: block of its entry, ascending
    std::vector<DirInfo> dirs_;         // folders, ascending by node id

    // Identifiers of the folder built last, in whole blocks. Reading a folder's blocks one after
    // another thus builds it once. The cache is shared state, so metadata blocks must not be
    // filled from two threads at the same time.
    std::vector<uint8_t> dirCache_;
    uint32_t dirCacheId_ = kNone;
};

// ---------------------------------------------------------------- planning

void UdfWriter::reserveDescriptors(LayoutContext& ctx)
{
    ImageLayout& layout = ctx.layout;
    sessionStart_ = layout.sessionStart();
    const uint32_t s = sessionStart_;
    // The first 16 sectors of a session are left to the system area, and readers look for the
    // recognition sequence right behind it.
    layout.padTo(s + 16);
    vrs_ = layout.reserve(3, "UDF volume recognition sequence",
                          [this](uint32_t first, uint32_t count, uint8_t* out) {
                              for (uint32_t k = 0; k < count; ++k)
                                  fillVrs(first + k - vrs_, out + size_t{k} * kSectorSize);
                          });
    // Both sequences take 16 sectors and start at a multiple of 16, no earlier than sector 32 of
    // the session. For a session at 0 with next() at 19 they start at 32 and 48.
    mainVds_ = std::max(roundUp(layout.next(), 16), s + 32);
    reserveVds_ = mainVds_ + 16;
    for (uint32_t base : {mainVds_, reserveVds_}) {
        // The callback copies base, since the loop variable no longer exists when sectors are
        // written.
        layout.reserveAt(base, 16, base == mainVds_ ? "UDF main volume descriptors" : "UDF reserve volume descriptors",
                         [this, base](uint32_t first, uint32_t count, uint8_t* out) {
                             for (uint32_t k = 0; k < count; ++k)
                                 fillVds(first + k - base, first + k, out + size_t{k} * kSectorSize);
                         });
    }
    // One sector for the descriptor and one for its terminator; fillLvd records an extent of the
    // same two sectors.
    lvid_ = layout.reserve(2, "UDF logical volume integrity", [this](uint32_t first, uint32_t count, uint8_t* out) {
        for (uint32_t k = 0; k < count; ++k)
            fillLvid(first + k - lvid_, first + k, out + size_t{k} * kSectorSize);
    });
    if (partition_ == upSparable) {
        // Two copies of the (empty) sparing table in different packets.
        for (uint32_t& table : sparing_) {
            // After the first copy next() is one past a packet boundary, so rounding leads to the
            // following packet: a first table at 96 puts the second at 128.
            layout.padTo(roundUp(layout.next(), kPacket));
            table = layout.reserve(1, "UDF sparing table", [this](uint32_t first, uint32_t count, uint8_t* out) {
                for (uint32_t k = 0; k < count; ++k)
                    fillSparingTable(first + k, out + size_t{k} * kSectorSize);
            });
        }
    }
    // Readers look for the anchor at this fixed distance from the session start, so it is not
    // simply placed at next().
    anchor_ = s + 256;
    layout.reserveAt(anchor_, 1, "UDF anchor", [this](uint32_t first, uint32_t, uint8_t* out) { fillAnchor(first, out); });
}

// The binary search works because reserveMetadata appends folders in node order, with rising ids.
// A folder that was not planned throws, so it cannot be recorded with another folder's length.
const DirInfo& UdfWriter::dirInfo(const Node& dir) const
{
    auto it = std::lower_bound(dirs_.begin(), dirs_.end(), dir.id,
                               [](const DirInfo& d, uint32_t id) { return d.id < id; });
    if (it == dirs_.end() || it->id != dir.id)
        throw FsError(errCorruptImage, "Layout error: \"" + dir.discPath() + "\" was not planned as a UDF folder.");
    return *it;
}

// Lists where a node's bytes lie. A folder's identifiers begin one block after its entry and are
// numbered within the metadata area, while file data is numbered within the physical partition. An
// empty file yields no run, and so an entry without descriptors.
std::vector<Run> UdfWriter::nodeRuns(const Node& node) const
{
    std::vector<Run> runs;
    if (node.isDir) {
        runs.push_back({dirInfo(node).bytes, metaLbn(entryRel(node) + 1)});
    } else if (node.imported) {
        for (const Extent& e : node.importedExtents)
            if (e.length > 0)
                runs.push_back({e.length, physLbn(e.lba)});
    } else if (node.size > 0) {
        runs.push_back({node.size, physLbn(node.dataLba)});
    }
    return runs;
}

void UdfWriter::reserveMetadata(LayoutContext& ctx)
{
    ImageLayout& layout = ctx.layout;
    nodes_ = &ctx.nodes;
    const auto& nodes = ctx.nodes;
    fileCount_ = dirCount_ = 0;
    dirs_.clear();
    entryStarts_.clear();
    entryStarts_.reserve(nodes.size());

    // Every node but the root is the child of one folder, so encoding the
    // children of each folder checks every name once.
    uint64_t rel = 2; // file set descriptor and its terminator
    // Each node takes a block for its entry, and a folder's identifiers follow in whole blocks. A
    // root with three files whose names encode to 6 bytes has 40 + 3 * 44 = 172 bytes of
    // identifiers: its entry is block 2, they are block 3, the files take 4 to 6 and metaBlocks_
    // becomes 7.
    for (const Node* n : nodes) {
        entryStarts_.push_back(static_cast<uint32_t>(rel));
        rel += 1;
        if (n->isDir) {
            ++dirCount_;
            // The size starts with the nameless identifier of the parent. The link count starts at
            // 1 and grows with each subfolder, whose own parent identifier points back here.
            DirInfo dir{n->id, 1, fidSize(0)};
            for (const auto& child : n->children) {
                dir.bytes += fidSize(encodedName(*child).size());
                if (child->isDir && dir.links < UINT16_MAX) // the count field saturates
                    ++dir.links;
            }
            rel += blocksOf(dir.bytes);
            dirs_.push_back(dir);
        } else {
            ++fileCount_;
        }
        // Checked after each node, so the sum never gets too large for the 32-bit casts. Stopping
        // at half the range leaves room for rounding up to whole packets.
        if (rel > UINT32_MAX / 2)
            throw FsError(errNotEnoughSpace, "The UDF directories do not fit in the image.");
    }
    metaBlocks_ = static_cast<uint32_t>(rel);

    // Files whose descriptors do not fit in one entry cannot be recorded.
    const bool longAds = !metadataInPhysical();
    // Counts the pieces just as writeEntry will cut them. A piece is one block short of 1 GiB, so
    // a file of exactly 4 GiB needs five descriptors, not four.
    for (const Node* n : nodes) {
        size_t count;
        if (n->isDir)
            count = static_cast<size_t>((dirInfo(*n).bytes + kMaxExtent - 1) / kMaxExtent);
        else if (n->imported) {
            count = 0;
            for (const Extent& e : n->importedExtents)
                count += static_cast<size_t>((e.length + kMaxExtent - 1) / kMaxExtent);
        } else
            count = static_cast<size_t>((n->size + kMaxExtent - 1) / kMaxExtent);
        // writeEntry does not check the space in its sector and relies on this limit. Folders are
        // counted with short descriptors, as fillNodeEntry writes them.
        if (count > maxDescriptors(!n->isDir && longAds))
            throw FsError(errNotEnoughSpace, "\"" + n->discPath() + "\" has too many extents for a UDF file entry.");
    }

    // One filler serves the metadata and its mirror, which differ in base alone. Their blocks come
    // out identical because the tags inside hold block numbers of the metadata partition, not
    // absolute sectors.
    auto metaFill = [this](uint32_t base) {
        return [this, base](uint32_t first, uint32_t count, uint8_t* out) {
            for (uint32_t k = 0; k < count; ++k)
                fillMetadataBlock(first + k - base, out + size_t{k} * kSectorSize);
        };
    };

    if (partition_ == upSparable || metadataPartition_)
        layout.padTo(roundUp(layout.next(), kPacket));
    // Taken before the metadata file entries are reserved, so that the partition covers them too.
    uint32_t start = layout.next();
    if (metadataPartition_) {
        metaFe_ = layout.reserve(1, "UDF metadata file entry", [this](uint32_t first, uint32_t, uint8_t* out) {
            fillMetadataFileEntry(false, first, out);
        });
        mirrorFe_ = layout.reserve(1, "UDF metadata mirror entry", [this](uint32_t first, uint32_t, uint8_t* out) {
            fillMetadataFileEntry(true, first, out);
        });
        layout.padTo(roundUp(layout.next(), kPacket));
        // The metadata partition is made of whole packets: 70 blocks in use become 96, and the 26
        // spare ones are left unwritten by fillMetadataBlock.
        metaAllocated_ = roundUp(metaBlocks_, kPacket);
        // Must be stored before metaFill runs, because the filler copies the value it is given.
        metaStart_ = layout.next();
        layout.reserve(metaAllocated_, "UDF metadata", metaFill(metaStart_));
        mirrorStart_ = layout.next();
        layout.reserve(metaAllocated_, "UDF metadata mirror", metaFill(mirrorStart_));
    } else {
        metaAllocated_ = metaBlocks_;
        metaStart_ = layout.next();
        layout.reserve(metaBlocks_, "UDF file set and directories", metaFill(metaStart_));
    }

    // Imported files keep their extents from earlier sessions: the partition
    // starts low enough to cover them, one block before the lowest, since
    // some readers take data at block 0 of a partition for a hole.
    // Extents reaching into this session would be overwritten by it.
    for (const Node* n : nodes) {
        if (!n->imported)
            continue;
        for (const Extent& e : n->importedExtents) {
            if (e.length == 0)
                continue;
            // Added in 64 bits, so a high address with a long extent cannot wrap around and pass
            // the test.
            if (uint64_t{e.lba} + blocksOf(e.length) > sessionStart_)
                throw FsError(errCorruptImage, "The imported file \"" + n->discPath() +
                                                   "\" lies where the new session is written.");
            start = std::min(start, e.lba > 0 ? e.lba - 1 : 0);
        }
    }
    // Rounding down can only enlarge the partition, so what it had to cover stays covered: with
    // the lowest imported block at 500, start is 499 here and becomes 480.
    if (partition_ == upSparable || metadataPartition_)
        start = start / kPacket * kPacket;
    partStart_ = start;

    // File data stays clear of the head that a later session on an
    // overwritable medium rewrites, so those files can be kept.
    layout.padTo(ImageBuilder::kHeadSectors);
}

void UdfWriter::reserveTail(LayoutContext& ctx)
{
    ImageLayout& layout = ctx.layout;
    if (partition_ == upVirtual) {
        // The size depends on metaBlocks_, which is why the table can be reserved only after the
        // metadata has been planned.
        vatData_ = layout.reserve(static_cast<uint32_t>(blocksOf(vatBytes())), "UDF virtual allocation table",
                                  [this](uint32_t first, uint32_t count, uint8_t* out) {
                                      for (uint32_t k = 0; k < count; ++k)
                                          fillVatData(first + k - vatData_, out + size_t{k} * kSectorSize);
                                  });
        // The entry of the table is the last sector of the session: that
        // is where readers of write-once media look for it.
        vatIcb_ = layout.reserve(1, "UDF virtual allocation table entry", [this](uint32_t first, uint32_t, uint8_t* out) {
            // The table lies in the physical partition together with this entry, so short
            // descriptors do. Before 2.00 the entry has file type 0, from 2.00 on the type for
            // such a table.
            std::vector<Run> runs{{vatBytes(), physLbn(vatData_)}};
            writeEntry(out, physLbn(first), revision_ >= 0x0200 ? ftVat : 0, vatBytes(), runs, false, 0, 1, 0, nullptr);
        });
        partEnd_ = vatIcb_ + 1;
    } else {
        // Measured from partStart_, so that the partition's length becomes a whole number of
        // packets.
        if (partition_ == upSparable)
            layout.padTo(partStart_ + roundUp(layout.next() - partStart_, kPacket));
        // A second anchor for readers that search from the end of the disc. It lies directly after
        // the partition, so partEnd_ is its own sector.
        closingAnchor_ = layout.reserve(1, "UDF closing anchor",
                                        [this](uint32_t first, uint32_t, uint8_t* out) { fillAnchor(first, out); });
        partEnd_ = closingAnchor_;
    }

    // The data the builder laid out must lie inside the partition, or the
    // entries would point outside it.
    for (const Node* n : ctx.filesInDataOrder) {
        // Empty files have no data to place, and the extents of imported ones were checked against
        // the session start in reserveMetadata.
        if (n->size == 0 || n->imported)
            continue;
        if (n->dataLba < partStart_ || uint64_t{n->dataLba} + blocksOf(n->size) > partEnd_)
            throw FsError(errCorruptImage, "Layout error: the data of \"" + n->discPath() +
                                               "\" lies outside the UDF partition.");
    }
}

// Supplies the UDF sectors at the very start of the disc when the session lies further out, so a
// reader that begins there is led to this session's descriptors. Sectors without UDF content stay
// as they are.
void UdfWriter::fillHead(uint32_t sector, uint8_t* out)
{
    // A session at 0 has already reserved these sectors under their own addresses.
    if (sessionStart_ == 0)
        return;
    // The sequence keeps its distance from the start: a session at 1000 with vrs_ at 1016 gives
    // sectors 16 to 18.
    const uint32_t headVrs = vrs_ - sessionStart_;
    if (sector >= headVrs && sector < headVrs + 3)
        fillVrs(sector - headVrs, out);
    else if (sector == 256)
        fillAnchor(256, out);
}

// ---------------------------------------------------------------- volume structures

void UdfWriter::fillVrs(uint32_t index, uint8_t* out) const
{
    // The middle identifier names the edition of the standard and has to agree with
    // descriptorVersion_: NSR03 goes with version 3, NSR02 with 2.
    const char* id = index == 0 ? "BEA01" : index == 2 ? "TEA01" : (revision_ >= 0x0200 ? "NSR03" : "NSR02");
    out[0] = 0;
    std::memcpy(out + 1, id, 5);
    out[6] = 1;
}

void UdfWriter::fillVds(uint32_t index, uint32_t sector, uint8_t* out) const
{
    // The index is also the descriptor's sequence number. Main and reserve copies differ only in
    // the sector put into their tags, and the sectors behind the terminator stay empty.
    switch (index) {
    case 0: fillPvd(sector, 0, out); break;
    case 1: fillIuvd(sector, 1, out); break;
    case 2: fillPd(sector, 2, out); break;
    case 3: fillLvd(sector, 3, out); break;
    case 4:
        // No unallocated space is listed, so the descriptor ends after its count field, at 24
        // bytes.
        put32(out + 16, 4);
        finishTag(out, tagUsd, descriptorVersion_, sector, 24);
        break;
    case 5: finishTag(out, tagTd, descriptorVersion_, sector, 512); break;
    default: break;
    }
}

void UdfWriter::fillPvd(uint32_t sector, uint32_t seq, uint8_t* out) const
{
    uint8_t suffix[8];
    put32(out + 16, seq);
    put32(out + 20, 0);
    putDstring(out + 24, 32, options_.volumeLabel);
    put16(out + 56, 1);
    put16(out + 58, 1);
    put16(out + 60, 2);
    put16(out + 62, 3);
    put32(out + 64, 1);
    put32(out + 68, 1);
    // The volume set identifier starts with 16 hex digits unique to this volume.
    char unique[17];
    // Two groups of eight digits and the terminator fill the 17 bytes exactly; the casts keep the
    // low 32 bits of each value.
    std::snprintf(unique, sizeof unique, "%08X%08X", static_cast<uint32_t>(recorded_.seconds),
                  static_cast<uint32_t>(recorded_.nanoseconds) ^ sessionStart_);
    putDstring(out + 72, 128, std::string(unique) + (options_.volumeLabel.empty() ? "" : " " + options_.volumeLabel));
    putCharspec(out + 200);
    putCharspec(out + 264);
    implementationSuffix(suffix);
    putEntity(out + 344, "*Pyrovane", suffix);
    putTimestamp(out + 376, recorded_);
    putEntity(out + 388, "*Pyrovane", suffix);
    put32(out + 484, 0);
    put16(out + 488, 0);
    finishTag(out, tagPvd, descriptorVersion_, sector, 512);
}

void UdfWriter::fillIuvd(uint32_t sector, uint32_t seq, uint8_t* out) const
{
    uint8_t suffix[8];
    put32(out + 16, seq);
    udfSuffix(suffix, revision_);
    putEntity(out + 20, "*UDF LV Info", suffix);
    putCharspec(out + 52);
    putDstring(out + 116, 128, options_.volumeLabel);
    implementationSuffix(suffix);
    putEntity(out + 352, "*Pyrovane", suffix);
    finishTag(out, tagIuvd, descriptorVersion_, sector, 512);
}

void UdfWriter::fillPd(uint32_t sector, uint32_t seq, uint8_t* out) const
{
    uint8_t suffix[8] = {};
    put32(out + 16, seq);
    put16(out + 20, 1); // allocated
    put16(out + 22, 0); // partition number
    // The suffix is still all zero here; it is filled for the implementation identifier further
    // down.
    putEntity(out + 24, revision_ >= 0x0200 ? "+NSR03" : "+NSR02", suffix);
    // No space tables: the whole partition is recorded and read-only.
    uint32_t access = partition_ == upVirtual ? 2 : partition_ == upSparable ? 3 : 1;
    // Write-once for a virtual partition, rewritable for a sparable one, read-only otherwise.
    put32(out + 184, access);
    put32(out + 188, partStart_);
    // partEnd_ comes from reserveTail, so the length is right only once the whole layout has been
    // planned.
    put32(out + 192, partEnd_ - partStart_);
    implementationSuffix(suffix);
    putEntity(out + 196, "*Pyrovane", suffix);
    finishTag(out, tagPd, descriptorVersion_, sector, 512);
}

void UdfWriter::fillLvd(uint32_t sector, uint32_t seq, uint8_t* out) const
{
    uint8_t suffix[8];
    put32(out + 16, seq);
    putCharspec(out + 20);
    putDstring(out + 84, 128, options_.volumeLabel);
    put32(out + 212, kSectorSize);
    domainSuffix(suffix, revision_);
    putEntity(out + 216, "*OSTA UDF Compliant", suffix);
    // The file set descriptor, as a long allocation descriptor.
    put32(out + 248, 2 * kSectorSize);
    // Covers blocks 0 and 1 of the metadata area, the file set descriptor and its terminator,
    // numbered in the partition that metaRef names.
    put32(out + 252, metaLbn(0));
    put16(out + 256, metaRef());
    implementationSuffix(suffix);
    putEntity(out + 272, "*Pyrovane", suffix);
    put32(out + 432, 2 * kSectorSize);
    // An absolute sector, unlike the file set's address above, because the integrity sequence lies
    // outside the partition.
    put32(out + 436, lvid_);

    // map moves past each partition map as it is written, while mapBytes sums their lengths for
    // the header and the tag. A plain partition gives 440 + 6 = 446 bytes, a sparable one with
    // metadata 440 + 128 = 568.
    uint8_t* map = out + 440;
    uint32_t mapBytes = 0;
    auto type1 = [&] {
        map[0] = 1;
        map[1] = 6;
        put16(map + 2, 1);
        put16(map + 4, 0);
        map += 6;
        mapBytes += 6;
    };
    auto type2 = [&](const char* identifier) {
        map[0] = 2;
        map[1] = 64;
        udfSuffix(suffix, revision_);
        putEntity(map + 4, identifier, suffix);
        put16(map + 36, 1);
        put16(map + 38, 0);
        // Taken before map moves on, so the caller can still fill the fields that belong to this
        // kind of partition.
        uint8_t* specific = map + 40;
        map += 64;
        mapBytes += 64;
        return specific;
    };
    // The order of the maps sets the partition references: the physical or sparable one must come
    // first as 0, and the one laid over it second as 1, as metaRef expects.
    if (partition_ == upSparable) {
        uint8_t* p = type2("*UDF Sparable Partition");
        put16(p, kPacket);
        p[2] = 2;
        // The length of one sparing table, the same 56 bytes that fillSparingTable passes to
        // finishTag.
        put32(p + 4, 56);
        put32(p + 8, sparing_[0]);
        put32(p + 12, sparing_[1]);
    } else {
        type1();
    }
    if (partition_ == upVirtual) {
        type2("*UDF Virtual Partition");
    } else if (metadataPartition_) {
        uint8_t* p = type2("*UDF Metadata Partition");
        put32(p, physLbn(metaFe_));
        put32(p + 4, physLbn(mirrorFe_));
        put32(p + 8, kNone); // no bitmap: nothing is free on a finished image
        put32(p + 12, kPacket);
        put16(p + 16, static_cast<uint16_t>(kPacket));
        p[18] = 1; // the mirror is a separate copy
    }
    put32(out + 264, mapBytes);
    put32(out + 268, partitionCount());
    finishTag(out, tagLvd, descriptorVersion_, sector, 440 + mapBytes);
}

void UdfWriter::fillLvid(uint32_t index, uint32_t sector, uint8_t* out) const
{
    if (index == 1) {
        finishTag(out, tagTd, descriptorVersion_, sector, 512);
        return;
    }
    if (index != 0)
        return;
    putTimestamp(out + 16, recorded_);
    put32(out + 28, 1); // closed
    // One more than the highest id in use: ten nodes take 0 and 16 to 24, so the next is 25.
    put64(out + 40, uint64_t{std::max<size_t>(entryStarts_.size(), 1)} + 15); // next unique id
    const uint32_t n = partitionCount();
    put32(out + 72, n);
    put32(out + 76, 46);
    // Two arrays of n values, free space and then sizes, come before the implementation use, which
    // thus starts at 88 for one partition and at 96 for two.
    uint8_t* free = out + 80;
    uint8_t* sizes = free + 4 * n;
    put32(free, 0);
    put32(sizes, partEnd_ - partStart_);
    if (n == 2) {
        put32(free + 4, 0);
        put32(sizes + 4, metaAllocated_);
    }
    uint8_t* use = sizes + 4 * n;
    uint8_t suffix[8];
    implementationSuffix(suffix);
    putEntity(use, "*Pyrovane", suffix);
    put32(use + 32, fileCount_);
    put32(use + 36, dirCount_);
    // Lowest revision a reader must support: a 2.60 image can be read by 2.50 systems, while
    // writing to it takes 2.60.
    put16(use + 40, revision_ == 0x0260 ? uint16_t{0x0250} : revision_);
    put16(use + 42, revision_);
    put16(use + 44, revision_);
    finishTag(out, tagLvid, descriptorVersion_, sector, static_cast<size_t>(use + 46 - out));
}

// Both extents are absolute sectors, so the copies of the anchor differ in their tag location
// alone. The caller passes that, since a tag must state the sector it is found in.
void UdfWriter::fillAnchor(uint32_t tagLocation, uint8_t* out) const
{
    put32(out + 16, 16 * kSectorSize);
    put32(out + 20, mainVds_);
    put32(out + 24, 16 * kSectorSize);
    put32(out + 28, reserveVds_);
    finishTag(out, tagAnchor, descriptorVersion_, tagLocation, 512);
}

void UdfWriter::fillSparingTable(uint32_t sector, uint8_t* out) const
{
    uint8_t suffix[8];
    udfSuffix(suffix, revision_);
    putEntity(out + 16, "*UDF Sparing Table", suffix);
    put16(out + 48, 0); // no packet has been relocated
    put32(out + 52, 0);
    finishTag(out, tagSparingTable, descriptorVersion_, sector, 56);
}

// ---------------------------------------------------------------- file set and entries

void UdfWriter::fillMetadataBlock(uint32_t rel, uint8_t* out)
{
    if (rel == 0) {
        fillFsd(out);
        return;
    }
    if (rel == 1) {
        finishTag(out, tagTd, descriptorVersion_, metaLbn(1), 512);
        return;
    }
    if (rel >= metaBlocks_)
        return; // alignment padding of the metadata file
    // Finds the first entry after rel; the node before it owns the block. With entries at 2, 4 and
    // 5, block 3 belongs to node 0 at offset 1. There is always such a node, since rel is at least
    // 2 here and the root's entry is at 2.
    auto it = std::upper_bound(entryStarts_.begin(), entryStarts_.end(), rel);
    const auto id = static_cast<uint32_t>(it - entryStarts_.begin() - 1);
    const Node& node = *(*nodes_)[id];
    const uint32_t offset = rel - entryStarts_[id];
    if (offset == 0) {
        fillNodeEntry(node, out);
        return;
    }
    // Files have a single block, so a higher offset means a folder. Its block 1 is the first one
    // in the cache.
    if (dirCacheId_ != id)
        buildDirectory(node);
    std::memcpy(out, dirCache_.data() + size_t{offset - 1} * kSectorSize, kSectorSize);
}

void UdfWriter::fillFsd(uint8_t* out) const
{
    uint8_t suffix[8];
    putTimestamp(out + 16, recorded_);
    put16(out + 28, 3);
    put16(out + 30, 3);
    put32(out + 32, 1);
    put32(out + 36, 1);
    put32(out + 40, 0);
    put32(out + 44, 0);
    putCharspec(out + 48);
    putDstring(out + 112, 128, options_.volumeLabel);
    putCharspec(out + 240);
    putDstring(out + 304, 32, options_.volumeLabel);
    put32(out + 400, kSectorSize);
    // The root is the first node. at() throws for an empty node list, so no file set without a
    // root can be written.
    put32(out + 404, metaLbn(entryStarts_.at(0)));
    put16(out + 408, metaRef());
    domainSuffix(suffix, revision_);
    putEntity(out + 416, "*OSTA UDF Compliant", suffix);
    finishTag(out, tagFsd, descriptorVersion_, metaLbn(0), 512);
}

void UdfWriter::fillNodeEntry(const Node& node, uint8_t* out) const
{
    // Read (and search, for folders) for everyone; the image is read-only.
    const uint16_t r = 4, rx = 5;
    const uint16_t bits = node.isDir ? rx : r;
    // Five bits each for others, group and owner: read alone gives 0x1084, read and search 0x14A5.
    const auto permissions = static_cast<uint16_t>(bits | bits << 5 | bits << 10);
    const DirInfo* dir = node.isDir ? &dirInfo(node) : nullptr;
    const uint64_t length = dir != nullptr ? dir->bytes : node.size;
    // Short descriptors can address only the partition of the entry itself. That holds for a
    // folder's identifiers, but not for file data when the entries are in a metadata or virtual
    // partition.
    const bool longAds = !node.isDir && !metadataInPhysical();
    writeEntry(out, metaLbn(entryRel(node)), node.isDir ? ftDirectory : ftFile, length, nodeRuns(node), longAds,
               permissions, dir != nullptr ? dir->links : uint16_t{1}, uniqueId(node), &node);
}

// Fills one sector with an entry of either form. The number of descriptors is not checked here:
// the runs of nodes were limited in reserveMetadata.
void UdfWriter::writeEntry(uint8_t* out, uint32_t tagLocation, uint8_t fileType, uint64_t infoLength,
                           const std::vector<Run>& runs, bool longAds, uint16_t permissions, uint16_t links,
                           uint64_t unique, const Node* times) const
{
    put16(out + 20, 4); // strategy 4: a single direct entry
    put16(out + 24, 1);
    out[27] = fileType;
    put16(out + 34, longAds ? 1 : 0);
    put32(out + 36, kNone); // owner and group not recorded
    put32(out + 40, kNone);
    put32(out + 44, permissions);
    put16(out + 48, links);

    FileTime accessed = recorded_, modified = recorded_, created = recorded_;
    // Structures without a node, and a root without a modification time, get the recording time of
    // the image.
    if (times != nullptr && !(times->parent == nullptr && times->modified == FileTime{})) {
        accessed = times->accessed;
        modified = times->modified;
        created = times->created;
    }

    uint64_t blocks = 0;
    for (const Run& r : runs)
        blocks += blocksOf(r.length);

    // Field offsets of the two entry forms; 0 where a form lacks the field.
    struct Offsets {
        size_t objectSize, blocks, access, modification, creation, attribute, checkpoint, implementation, unique, header;
    };
    static constexpr Offsets kFileEntry{0, 64, 72, 84, 0, 96, 108, 128, 160, 176};
    static constexpr Offsets kExtendedEntry{64, 72, 80, 92, 104, 116, 128, 168, 200, 216};
    const Offsets& o = extendedEntries_ ? kExtendedEntry : kFileEntry;
    put64(out + 56, infoLength);
    if (o.objectSize != 0)
        put64(out + o.objectSize, infoLength);
    put64(out + o.blocks, blocks);
    putTimestamp(out + o.access, accessed);
    putTimestamp(out + o.modification, modified);
    if (o.creation != 0)
        putTimestamp(out + o.creation, created);
    putTimestamp(out + o.attribute, modified);
    put32(out + o.checkpoint, 1);
    uint8_t suffix[8];
    implementationSuffix(suffix);
    putEntity(out + o.implementation, "*Pyrovane", suffix);
    put64(out + o.unique, unique);
    const size_t header = o.header;

    uint8_t* ad = out + header;
    // Only the last piece of a run can be shorter than kMaxExtent, so the others advance lbn by
    // whole blocks. A run of 1 GiB at block 100 becomes 524287 blocks there and 2048 bytes at
    // block 524387. Lengths below 2^30 also keep the top two bits zero, which marks the extent as
    // recorded.
    for (const Run& r : runs) {
        uint64_t left = r.length;
        uint32_t lbn = r.lbn;
        while (left > 0) {
            const uint64_t piece = std::min(left, kMaxExtent);
            put32(ad, static_cast<uint32_t>(piece));
            put32(ad + 4, lbn);
            if (longAds) {
                put16(ad + 8, 0); // file data lies in the physical partition
                ad += 16;
            } else {
                ad += 8;
            }
            lbn += static_cast<uint32_t>(piece / kSectorSize);
            left -= piece;
        }
    }
    const auto adBytes = static_cast<uint32_t>(ad - (out + header));
    // The last eight bytes of the header are, in both forms, the length of the extended
    // attributes, none here, and that of the descriptors.
    put32(out + header - 8, 0);
    put32(out + header - 4, adBytes);
    finishTag(out, extendedEntries_ ? tagEfe : tagFe, descriptorVersion_, tagLocation, header + adBytes);
}

// Writes a folder's identifiers into the cache as one stream that may cross block boundaries.
// Names, sizes and order have to match what reserveMetadata counted, because the entries of later
// nodes already have their places.
void UdfWriter::buildDirectory(const Node& dir)
{
    const uint32_t firstBlock = entryRel(dir) + 1;
    // Zero bytes are needed for the padding of identifiers and for the rest of the last block,
    // which is copied out whole.
    dirCache_.assign(size_t{entryEnd(dir.id) - firstBlock} * kSectorSize, 0);
    size_t offset = 0;
    auto put = [&](const Node& target, uint8_t characteristics, const std::string& name) {
        // The names are encoded again here; should one no longer match the
        // length planned for it, the identifiers must not run past the folder.
        if (offset + fidSize(name.size()) > dirCache_.size())
            throw FsError(errNotPrepared, "The folder \"" + dir.discPath() + "\" changed after it was prepared.");
        uint8_t* p = dirCache_.data() + offset;
        put16(p + 16, 1);
        p[18] = characteristics;
        p[19] = static_cast<uint8_t>(name.size());
        put32(p + 20, kSectorSize);
        // Refers to the target's entry, one block long, so a folder can name children whose own
        // blocks are written later.
        put32(p + 24, metaLbn(entryRel(target)));
        put16(p + 28, metaRef());
        put32(p + 32, static_cast<uint32_t>(uniqueId(target)));
        put16(p + 36, 0);
        std::memcpy(p + kFidFixed, name.data(), name.size());
        const size_t size = fidSize(name.size());
        // The location is the block where the identifier starts, even if it ends in the next:
        // offset 2040 counts as the first block, 2052 as the second. The name must be in place
        // first, as the CRC covers it.
        finishTag(p, tagFid, descriptorVersion_, metaLbn(firstBlock + static_cast<uint32_t>(offset / kSectorSize)), size);
        offset += size;
    };
    // The root has no parent and names itself.
    const Node& parent = dir.parent != nullptr ? *dir.parent : dir;
    put(parent, fidDirectory | fidParent, std::string());
    for (const auto& child : dir.children) {
        uint8_t characteristics = child->isDir ? fidDirectory : 0;
        if (child->hidden)
            characteristics |= fidHidden;
        put(*child, characteristics, encodedName(*child));
    }
    // Shorter names would leave the end of the folder without identifiers
    // while its entry still claims the planned length.
    if (offset != dirInfo(dir).bytes)
        throw FsError(errNotPrepared, "The folder \"" + dir.discPath() + "\" changed after it was prepared.");
    dirCacheId_ = dir.id;
}

void UdfWriter::fillMetadataFileEntry(bool mirror, uint32_t sector, uint8_t* out) const
{
    // Describes the whole allocated area, padding included. The entry and its data both lie in the
    // physical partition, so short descriptors suffice.
    std::vector<Run> runs{{uint64_t{metaAllocated_} * kSectorSize, physLbn(mirror ? mirrorStart_ : metaStart_)}};
    writeEntry(out, physLbn(sector), mirror ? ftMetadataMirror : ftMetadata, uint64_t{metaAllocated_} * kSectorSize,
               runs, false, 0, 1, 0, nullptr);
}

void UdfWriter::fillVatData(uint32_t index, uint8_t* out) const
{
    // The table as one byte stream: a header (2.00 and later), an entry per
    // virtual block mapping it to its physical block, and the trailing
    // identifier of 1.50.
    const uint64_t from = uint64_t{index} * kSectorSize;
    const uint64_t total = vatBytes();
    const uint64_t entriesAt = revision_ >= 0x0200 ? 152 : 0;
    std::vector<uint8_t> header;
    if (revision_ >= 0x0200) {
        header.assign(152, 0);
        put16(header.data(), 152);
        putDstring(header.data() + 4, 128, options_.volumeLabel);
        // No earlier table is referred to; this one maps the whole metadata area by itself.
        put32(header.data() + 132, kNone);
        put32(header.data() + 136, fileCount_);
        put32(header.data() + 140, dirCount_);
        put16(header.data() + 144, revision_ == 0x0260 ? uint16_t{0x0250} : revision_);
        put16(header.data() + 146, revision_);
        put16(header.data() + 148, revision_);
    }
    std::vector<uint8_t> trailer;
    if (revision_ < 0x0200) {
        trailer.assign(36, 0);
        uint8_t suffix[8];
        udfSuffix(suffix, revision_);
        putEntity(trailer.data(), "*UDF Virtual Alloc Tbl", suffix);
        put32(trailer.data() + 32, kNone);
    }
    const uint64_t entriesEnd = entriesAt + 4 * uint64_t{metaBlocks_};
    // Goes byte by byte because a sector can begin in any part of the stream and contain the
    // border between two of them. The last sector stops at total and leaves its remainder
    // untouched.
    for (uint64_t pos = from; pos < std::min(total, from + kSectorSize); ++pos) {
        uint8_t byte;
        if (pos < entriesAt)
            byte = header[pos];
        else if (pos < entriesEnd) {
            // With a 152-byte header, position 156 is the first byte of entry 1. The metadata is
            // written in one run, so virtual block 1 maps to the block after the one of virtual
            // block 0, stored low byte first.
            const uint64_t entry = (pos - entriesAt) / 4;
            const uint32_t physical = metaStart_ - partStart_ + static_cast<uint32_t>(entry);
            byte = static_cast<uint8_t>(physical >> (8 * ((pos - entriesAt) % 4)));
        } else
            byte = trailer[pos - entriesEnd];
        out[pos - from] = byte;
    }
}

} // namespace
} // namespace udf

// The writer keeps its own copy of the options, so later changes to them have no effect on it.
std::unique_ptr<NameSpaceWriter> makeUdfWriter(const BuildOptions& options)
{
    return std::make_unique<udf::UdfWriter>(options);
}

} // namespace pyrovane::fs
