#include "engine/fs/iso/iso_writer.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/iso/el_torito.h"
#include "engine/fs/iso/iso_names.h"
#include "engine/fs/iso/iso_records.h"
#include "engine/fs/iso/rock_ridge.h"
#include "engine/fs/local_time.h"
#include "engine/fs/source_reader.h"
#include "engine/fs/volume_reader.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <numeric>

namespace pyrovane::fs {

namespace {

using iso::Bytes;

constexpr uint32_t kMaxPathTableNumber = 65535;
// The longest extent of a multi-extent file: whole sectors within the
// signed 32-bit size many readers take the record's length for.
constexpr uint64_t kMaxExtentBytes = 0x80000000ull - kSectorSize;

uint32_t sectorsFor(uint64_t bytes)
{
    return static_cast<uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

Bytes utf16be(const std::u16string& s)
{
    Bytes b;
    b.reserve(s.size() * 2);
    for (char16_t c : s) {
        b.push_back(static_cast<char>(c >> 8));
        b.push_back(static_cast<char>(c & 0xFF));
    }
    return b;
}

// One directory hierarchy over the shared project tree: the primary volume
// or the Joliet volume.
struct NameSpace {
    bool joliet = false;
    std::vector<Bytes> ident;                  // per node id: record identifier
    // Indexed by the folder's slot (IsoWriter::slot_):
    std::vector<std::vector<uint32_t>> kids;   // children in record order
    std::vector<uint16_t> number;              // path-table number
    std::vector<uint32_t> dirLba, dirSectors;
    std::vector<uint32_t> dirOrder;            // folder node ids in path-table order
    uint32_t pathTableBytes = 0;
    uint32_t pathTableL = 0, pathTableM = 0;
};

class IsoWriter final : public NameSpaceWriter {
public:
    explicit IsoWriter(const BuildOptions& options) : opt_(options) {}

    void reserveDescriptors(LayoutContext& ctx) override;
    void reserveMetadata(LayoutContext& ctx) override;
    void fillHead(uint32_t sector, uint8_t* out) override;

private:
    void nameFolder(const Node& dir);
    void orderFolders(NameSpace& ns);
    Bytes pathTable(const NameSpace& ns, bool bigEndian) const;
    Bytes directory(const NameSpace& ns, const Node& dir, bool planning);
    enum class Role { Dot, DotDot, Child };
    std::vector<Bytes> suEntries(const Node& node, Role role) const;
    void fillDescriptor(uint32_t lba, uint8_t* out) const;
    void fillVolumeDescriptor(const NameSpace& ns, uint8_t* out) const;
    void fillContinuations(uint32_t first, uint32_t count, uint8_t* out) const;
    std::vector<std::pair<uint32_t, uint32_t>> extentsOf(const NameSpace& ns, const Node& node) const;
    const Node& node(uint32_t id) const { return *(*nodes_)[id]; }

    BuildOptions opt_;
    const std::vector<const Node*>* nodes_ = nullptr;
    const ImageLayout* layout_ = nullptr;
    FileTime volumeTime_;

    std::vector<uint32_t> slot_; // per node id: index of its folder data
    NameSpace primary_, joliet_;

    // Rock Ridge continuation area: slots in ascending place. Key 0 is the
    // "." record of the root (which carries the ER entry); any other key is
    // the record of that node in its folder.
    struct CeSlot {
        uint32_t block = 0; // relative to ceStart_ while planning, then absolute
        uint32_t offset = 0;
        uint32_t length = 0;
        uint32_t key = 0;
    };
    std::vector<CeSlot> ceSlots_;
    std::vector<uint32_t> ceIndex_; // per key: index into ceSlots_ + 1, 0 when none
    uint32_t ceStart_ = 0, ceBlocks_ = 0, ceOffset_ = 0;
    bool collectingCe_ = false;

    // The folder or path table being streamed. The image is written in
    // chunks, and a folder of many entries spans many of them: building it
    // once, not once per chunk, keeps the cost of a big folder linear.
    struct Built {
        const NameSpace* ns = nullptr;
        uint32_t what = UINT32_MAX; // the folder's node id, or a path table's kind
        Bytes bytes;
    };
    Built built_;
    const Bytes& builtOnce(const NameSpace* ns, uint32_t what, const std::function<Bytes()>& build)
    {
        if (built_.ns != ns || built_.what != what) {
            built_.bytes = build();
            built_.ns = ns;
            built_.what = what;
        }
        return built_.bytes;
    }
    static constexpr uint32_t kPathTableL = UINT32_MAX - 2, kPathTableM = UINT32_MAX - 1;

    uint32_t pvdLba_ = 0, bootRecordLba_ = 0, svdLba_ = 0, terminatorLba_ = 0;
    uint32_t catalogLba_ = 0, bootImageLba_ = 0;
    iso::BootImageInfo bootInfo_;
    SourceReader bootReader_;
};

void IsoWriter::reserveDescriptors(LayoutContext& ctx)
{
    layout_ = &ctx.layout;
    nodes_ = &ctx.nodes;
    volumeTime_ = currentTime();
    auto fill = [this](uint32_t first, uint32_t count, uint8_t* out) {
        for (uint32_t i = 0; i < count; ++i)
            fillDescriptor(first + i, out + size_t{i} * kSectorSize);
    };
    // El Torito wants the boot record right after the primary descriptor.
    pvdLba_ = ctx.layout.reserve(1, "ISO 9660 primary volume descriptor", fill);
    if (opt_.boot.enabled)
        bootRecordLba_ = ctx.layout.reserve(1, "El Torito boot record", fill);
    if (opt_.joliet)
        svdLba_ = ctx.layout.reserve(1, "Joliet volume descriptor", fill);
    terminatorLba_ = ctx.layout.reserve(1, "ISO 9660 descriptor set terminator", fill);
}

// Names the children of `dir` in one name space: `name` gives each child's
// name parts, `key` the text two names must differ in, `ident` the record
// identifier of a named child. The identifiers go to ns.ident and the
// children, in record order, to `kids`.
template <class Str, class NameFn, class KeyFn, class IdentFn>
void nameChildren(const Node& dir, NameSpace& ns, std::vector<uint32_t>& kids, NameFn name, KeyFn key,
                  IdentFn ident)
{
    std::vector<iso::NameParts<Str>> parts(dir.children.size());
    std::vector<iso::NameParts<Str>*> ptrs;
    for (size_t i = 0; i < dir.children.size(); ++i) {
        parts[i] = name(*dir.children[i]);
        ptrs.push_back(&parts[i]);
    }
    iso::makeUnique(ptrs, key);
    std::vector<uint32_t> order(dir.children.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return iso::recordLess(parts[a].base, parts[a].ext, parts[b].base, parts[b].ext);
    });
    for (uint32_t i : order) {
        const Node& c = *dir.children[i];
        ns.ident[c.id] = ident(parts[i], c);
        kids.push_back(c.id);
    }
}

void IsoWriter::nameFolder(const Node& dir)
{
    const bool mayShortenJoliet = opt_.kind != FileSystemKind::Iso;
    // Names that keep lower case must differ in more than case: readers
    // that fold it would otherwise find two items under one name.
    const bool foldPrimary = opt_.level == ilLevelRomeo || opt_.allowLowercaseNames;
    const bool addSuffix = opt_.addSuffix;

    nameChildren<std::string>(
        dir, primary_, primary_.kids[slot_[dir.id]],
        [this](const Node& c) {
            return iso::primaryName(c.name, c.isDir, opt_.level, opt_.allowLowercaseNames, opt_.allowLongIsoNames);
        },
        [foldPrimary](const std::string& s) { return foldPrimary ? foldName(s) : s; },
        [addSuffix](const iso::NameParts<std::string>& n, const Node& c) {
            Bytes id = n.joined();
            if (!c.isDir && addSuffix)
                id += n.hasExt ? ";1" : ".;1";
            return id;
        });

    if (!opt_.joliet)
        return;
    nameChildren<std::u16string>(
        dir, joliet_, joliet_.kids[slot_[dir.id]],
        [mayShortenJoliet](const Node& c) { return iso::jolietName(c.name, c.isDir, mayShortenJoliet); },
        [](const std::u16string& s) { return foldName(iso::utf8(s)); },
        [addSuffix](const iso::NameParts<std::u16string>& n, const Node& c) {
            std::u16string name = n.joined();
            if (!c.isDir && addSuffix)
                name += u";1";
            return utf16be(name);
        });
}

void IsoWriter::orderFolders(NameSpace& ns)
{
    // Path-table order: by level, then by parent number, then by name; a
    // breadth-first walk over the sorted children yields exactly that.
    ns.dirOrder.assign(1, 0);
    ns.number.assign(ns.kids.size(), 0);
    std::vector<uint32_t> depth(nodes_->size(), 0);
    depth[0] = 1;
    for (size_t i = 0; i < ns.dirOrder.size(); ++i) {
        uint32_t d = ns.dirOrder[i];
        if (ns.dirOrder.size() > kMaxPathTableNumber)
            throw FsError(errTooDeep, "The compilation has more folders than ISO 9660 can number (65535).");
        ns.number[slot_[d]] = static_cast<uint16_t>(i + 1);
        for (uint32_t k : ns.kids[slot_[d]]) {
            if (!node(k).isDir)
                continue;
            depth[k] = depth[d] + 1;
            if (depth[k] > 8 && !opt_.allowManyDirectories)
                throw FsError(errTooDeep, "The folder " + node(k).discPath() +
                                              " lies deeper than the eight levels ISO 9660 allows.");
            ns.dirOrder.push_back(k);
        }
    }
}

Bytes IsoWriter::pathTable(const NameSpace& ns, bool bigEndian) const
{
    Bytes out;
    for (uint32_t d : ns.dirOrder) {
        const Node& n = node(d);
        Bytes id = d == 0 ? Bytes(1, '\0') : ns.ident[d];
        uint8_t r[8] = {};
        r[0] = static_cast<uint8_t>(id.size());
        uint16_t parent = n.parent == nullptr ? 1 : ns.number[slot_[n.parent->id]];
        if (bigEndian) {
            iso::put32be(r + 2, ns.dirLba[slot_[d]]);
            iso::put16be(r + 6, parent);
        } else {
            iso::put32le(r + 2, ns.dirLba[slot_[d]]);
            iso::put16le(r + 6, parent);
        }
        out.append(reinterpret_cast<const char*>(r), 8);
        out += id;
        if (id.size() % 2 == 1)
            out.push_back('\0');
    }
    return out;
}

std::vector<Bytes> IsoWriter::suEntries(const Node& n, Role role) const
{
    std::vector<Bytes> e;
    // SP must open the root's "." record; ER goes with it.
    const bool isRootDot = role == Role::Dot && n.parent == nullptr;
    if (isRootDot)
        e.push_back(iso::rr::sp());
    uint32_t links = 1;
    if (n.isDir)
        links = 2 + static_cast<uint32_t>(std::count_if(n.children.begin(), n.children.end(),
                                                         [](const auto& c) { return c->isDir; }));
    e.push_back(iso::rr::px(n.isDir ? 040555 : 0100444, links, n.id + 1));
    e.push_back(iso::rr::tf(n.created, n.modified, n.accessed));
    if (isRootDot)
        e.push_back(iso::rr::er());
    if (role == Role::Child)
        for (auto& entry : iso::rr::nm(n.name))
            e.push_back(std::move(entry));
    return e;
}

std::vector<std::pair<uint32_t, uint32_t>> IsoWriter::extentsOf(const NameSpace& ns, const Node& n) const
{
    if (n.isDir)
        return {{ns.dirLba[slot_[n.id]], ns.dirSectors[slot_[n.id]] * kSectorSize}};
    // One run of sectors becomes consecutive extents of at most
    // kMaxExtentBytes; only level 3 of the bridge lets a file be that large.
    std::vector<std::pair<uint32_t, uint32_t>> out;
    auto addRun = [&out](uint32_t lba, uint64_t length) {
        while (length > kMaxExtentBytes) {
            out.emplace_back(lba, static_cast<uint32_t>(kMaxExtentBytes));
            lba += static_cast<uint32_t>(kMaxExtentBytes / kSectorSize);
            length -= kMaxExtentBytes;
        }
        out.emplace_back(lba, static_cast<uint32_t>(length));
    };
    if (!n.imported) {
        addRun(n.dataLba, n.size);
        return out;
    }
    // Imported data stays where the earlier session put it; touching
    // extents merge, the others become the extents of a multi-extent file.
    for (const Extent& x : n.importedExtents) {
        if (x.lba == DirEntry::kUnrecordedLba)
            throw FsError(errSourceMissing, "The imported file " + n.discPath() +
                                                " has unrecorded extents that ISO 9660 cannot describe.");
        if (!out.empty() && out.back().second % kSectorSize == 0 &&
            out.back().first + out.back().second / kSectorSize == x.lba &&
            uint64_t{out.back().second} + x.length <= kMaxExtentBytes) {
            out.back().second += static_cast<uint32_t>(x.length);
        } else {
            if (!out.empty() && out.back().second % kSectorSize != 0)
                throw FsError(errSourceMissing, "The imported file " + n.discPath() +
                                                    " has an extent that does not end on a sector boundary.");
            addRun(x.lba, x.length);
        }
    }
    if (out.empty())
        out.emplace_back(0, 0);
    return out;
}

Bytes IsoWriter::directory(const NameSpace& ns, const Node& dir, bool planning)
{
    const bool rock = opt_.rockRidge && !ns.joliet;
    const auto spare = static_cast<uint32_t>(nodes_->size());
    Bytes out;
    auto place = [&](size_t length) {
        size_t used = out.size() % kSectorSize;
        if (used + length > kSectorSize)
            out.append(kSectorSize - used, '\0');
    };
    auto addRecord = [&](const Node& n, uint32_t key, Role role, std::string_view id,
                         std::pair<uint32_t, uint32_t> extent, uint8_t flags) {
        Bytes su;
        if (rock) {
            auto entries = suEntries(n, role);
            size_t room = 255 - iso::recordLength(id.size(), 0);
            size_t keep = iso::rr::inlineCount(entries, room);
            for (size_t i = 0; i < keep; ++i)
                su += entries[i];
            if (keep < entries.size()) {
                uint32_t length = 0;
                for (size_t i = keep; i < entries.size(); ++i)
                    length += static_cast<uint32_t>(entries[i].size());
                if (length > kSectorSize)
                    throw FsError(errInvalidName, "The name of " + n.discPath() + " is too long for Rock Ridge.");
                if (key == spare)
                    throw FsError(errInvalidName, "Rock Ridge entries of " + n.discPath() + " do not fit.");
                CeSlot spot;
                if (planning && collectingCe_ && ceIndex_[key] == 0) {
                    if (ceOffset_ + length > kSectorSize) {
                        ++ceBlocks_;
                        ceOffset_ = 0;
                    }
                    spot = CeSlot{ceBlocks_, ceOffset_, length, key};
                    ceOffset_ += length;
                    ceSlots_.push_back(spot);
                    ceIndex_[key] = static_cast<uint32_t>(ceSlots_.size());
                } else if (ceIndex_[key] != 0) {
                    spot = ceSlots_[ceIndex_[key] - 1];
                }
                su += iso::rr::ce(spot.block, spot.offset, length);
            }
        }
        place(iso::recordLength(id.size(), su.size()));
        iso::appendRecord(out, extent.first, extent.second, n.modified, flags, id, su);
    };
    auto dirFlags = [](const Node& n) { return static_cast<uint8_t>(iso::kDirectory | (n.hidden ? iso::kHidden : 0)); };

    const Node& parent = dir.parent == nullptr ? dir : *dir.parent;
    // "." and ".." never carry the hidden flag: a reader that honours it
    // must not lose its way inside a hidden folder.
    addRecord(dir, dir.parent == nullptr ? 0 : spare, Role::Dot, std::string_view("\0", 1), extentsOf(ns, dir)[0],
              iso::kDirectory);
    addRecord(parent, spare, Role::DotDot, std::string_view("\1", 1), extentsOf(ns, parent)[0], iso::kDirectory);
    for (uint32_t k : ns.kids[slot_[dir.id]]) {
        const Node& c = node(k);
        auto extents = extentsOf(ns, c);
        for (size_t i = 0; i < extents.size(); ++i) {
            uint8_t flags = c.isDir ? dirFlags(c) : static_cast<uint8_t>(c.hidden ? iso::kHidden : 0);
            if (i + 1 < extents.size())
                flags |= iso::kMultiExtent;
            addRecord(c, k, Role::Child, ns.ident[k], extents[i], flags);
        }
    }
    if (out.size() % kSectorSize != 0)
        out.append(kSectorSize - out.size() % kSectorSize, '\0');
    return out;
}

void IsoWriter::reserveMetadata(LayoutContext& ctx)
{
    const size_t count = ctx.nodes.size();
    // Per-folder data is kept per folder, not per node: files are most of
    // the nodes and need none of it.
    slot_.assign(count, UINT32_MAX);
    size_t folders = 0;
    for (const Node* n : ctx.nodes)
        if (n->isDir)
            slot_[n->id] = static_cast<uint32_t>(folders++);
    for (NameSpace* ns : {&primary_, &joliet_}) {
        ns->ident.assign(count, {});
        ns->kids.assign(folders, {});
        ns->dirLba.assign(folders, 0);
        ns->dirSectors.assign(folders, 0);
    }
    joliet_.joliet = true;
    for (const Node* n : ctx.nodes)
        if (n->isDir)
            nameFolder(*n);
    orderFolders(primary_);
    if (opt_.joliet)
        orderFolders(joliet_);

    // Sizes depend on names only, so the directories are built once with
    // zero addresses to measure them; that pass also places every Rock Ridge
    // continuation slot.
    // Keys: 0 for the root's "." record, the node id for a record in its
    // folder, and the spare last slot for the other "." and ".." records,
    // which carry only PX and TF and always fit.
    ceIndex_.assign(count + 1, 0);
    collectingCe_ = true;
    for (uint32_t d : primary_.dirOrder)
        primary_.dirSectors[slot_[d]] = sectorsFor(directory(primary_, node(d), true).size());
    collectingCe_ = false;
    if (opt_.joliet)
        for (uint32_t d : joliet_.dirOrder)
            joliet_.dirSectors[slot_[d]] = sectorsFor(directory(joliet_, node(d), true).size());

    auto reservePathTables = [&](NameSpace& ns, const char* what) {
        ns.pathTableBytes = static_cast<uint32_t>(pathTable(ns, false).size());
        uint32_t sectors = sectorsFor(ns.pathTableBytes);
        NameSpace* p = &ns;
        // The same table twice: little-endian numbers (L), then big-endian (M).
        auto tableFill = [this, p](bool bigEndian) {
            return [this, p, bigEndian](uint32_t first, uint32_t n, uint8_t* out) {
                const Bytes& t = builtOnce(p, bigEndian ? kPathTableM : kPathTableL,
                                           [&] { return pathTable(*p, bigEndian); });
                size_t from = size_t{first - (bigEndian ? p->pathTableM : p->pathTableL)} * kSectorSize;
                size_t len = std::min(t.size() - std::min(t.size(), from), size_t{n} * kSectorSize);
                std::memcpy(out, t.data() + from, len);
            };
        };
        ns.pathTableL = ctx.layout.reserve(sectors, std::string(what) + " path table (L)", tableFill(false));
        ns.pathTableM = ctx.layout.reserve(sectors, std::string(what) + " path table (M)", tableFill(true));
    };
    reservePathTables(primary_, "ISO 9660");
    if (opt_.joliet)
        reservePathTables(joliet_, "Joliet");

    if (opt_.boot.enabled) {
        bootInfo_ = iso::inspectBootImage(opt_.boot);
        catalogLba_ = ctx.layout.reserve(1, "El Torito boot catalog", [this](uint32_t, uint32_t, uint8_t* out) {
            iso::fillBootCatalog(out, opt_.boot, bootInfo_, bootImageLba_);
        });
    }

    auto reserveDirs = [&](NameSpace& ns, const char* what) {
        NameSpace* p = &ns;
        for (uint32_t d : ns.dirOrder) {
            ns.dirLba[slot_[d]] = ctx.layout.reserve(ns.dirSectors[slot_[d]], std::string(what) + " folder " + node(d).discPath(),
                                              [this, p, d](uint32_t first, uint32_t n, uint8_t* out) {
                                                  const Bytes& b =
                                                      builtOnce(p, d, [&] { return directory(*p, node(d), false); });
                                                  size_t from = size_t{first - p->dirLba[slot_[d]]} * kSectorSize;
                                                  std::memcpy(out, b.data() + from, size_t{n} * kSectorSize);
                                              });
        }
    };
    reserveDirs(primary_, "ISO 9660");
    if (opt_.joliet)
        reserveDirs(joliet_, "Joliet");

    if (!ceSlots_.empty()) {
        ceStart_ = ctx.layout.reserve(ceBlocks_ + 1, "Rock Ridge continuation area",
                                      [this](uint32_t first, uint32_t n, uint8_t* out) { fillContinuations(first, n, out); });
        for (auto& slot : ceSlots_)
            slot.block += ceStart_;
    }

    if (opt_.boot.enabled) {
        bootImageLba_ = ctx.layout.reserve(sectorsFor(bootInfo_.size), "El Torito boot image",
                                           [this](uint32_t first, uint32_t n, uint8_t* out) {
                                               uint64_t offset = uint64_t{first - bootImageLba_} * kSectorSize;
                                               uint64_t bytes = std::min<uint64_t>(uint64_t{n} * kSectorSize, bootInfo_.size - offset);
                                               bootReader_.read(opt_.boot.image.native(), bootInfo_.size, offset, out, bytes);
                                           });
    }
}

void IsoWriter::fillContinuations(uint32_t first, uint32_t count, uint8_t* out) const
{
    auto it = std::lower_bound(ceSlots_.begin(), ceSlots_.end(), first,
                               [](const CeSlot& p, uint32_t block) { return p.block < block; });
    for (; it != ceSlots_.end() && it->block < first + count; ++it) {
        const Node& n = node(it->key);
        auto entries = suEntries(n, it->key == 0 ? Role::Dot : Role::Child);
        const Bytes& id = primary_.ident[it->key];
        size_t room = 255 - iso::recordLength(it->key == 0 ? 1 : id.size(), 0);
        size_t keep = iso::rr::inlineCount(entries, room);
        uint8_t* dst = out + size_t{it->block - first} * kSectorSize + it->offset;
        for (size_t i = keep; i < entries.size(); ++i) {
            std::memcpy(dst, entries[i].data(), entries[i].size());
            dst += entries[i].size();
        }
    }
}

void IsoWriter::fillVolumeDescriptor(const NameSpace& ns, uint8_t* s) const
{
    const bool j = ns.joliet;
    s[0] = j ? 2 : 1;
    std::memcpy(s + 1, "CD001", 5);
    s[6] = 1;
    // Text fields: a-characters padded with spaces, or UCS-2 padded with
    // UCS-2 spaces in the Joliet descriptor.
    auto text = [&](size_t offset, size_t width, std::string_view value) {
        if (j) {
            Bytes b = utf16be(iso::utf16(value).substr(0, width / 2));
            for (size_t i = 0; i + 1 < width; i += 2) {
                s[offset + i] = i < b.size() ? static_cast<uint8_t>(b[i]) : 0x00;
                s[offset + i + 1] = i < b.size() ? static_cast<uint8_t>(b[i + 1]) : 0x20;
            }
        } else {
            std::string t = iso::descriptorText(value, width);
            std::memset(s + offset, ' ', width);
            std::memcpy(s + offset, t.data(), t.size());
        }
    };
    const IsoIdentifiers& ids = opt_.identifiers;
    text(8, 32, ids.system);
    text(40, 32, opt_.volumeLabel);
    iso::putBoth32(s + 80, layout_->end());
    if (j) {
        s[88] = '%';
        s[89] = '/';
        s[90] = 'E';
    }
    iso::putBoth16(s + 120, 1);
    iso::putBoth16(s + 124, 1);
    iso::putBoth16(s + 128, kSectorSize);
    iso::putBoth32(s + 132, ns.pathTableBytes);
    iso::put32le(s + 140, ns.pathTableL);
    iso::put32be(s + 148, ns.pathTableM);
    Bytes root;
    iso::appendRecord(root, ns.dirLba[slot_[0]], ns.dirSectors[slot_[0]] * kSectorSize, node(0).modified, iso::kDirectory,
                      std::string_view("\0", 1), {});
    std::memcpy(s + 156, root.data(), 34);
    text(190, 128, ids.volumeSet);
    text(318, 128, ids.publisher);
    text(446, 128, ids.dataPreparer);
    text(574, 128, ids.application);
    text(702, 37, ids.copyrightFile);
    text(739, 37, ids.abstractFile);
    text(776, 37, ids.bibliographic);
    iso::putVolumeDate(s + 813, volumeTime_);
    iso::putVolumeDate(s + 830, volumeTime_);
    iso::putVolumeDate(s + 847, volumeTime_, true);
    iso::putVolumeDate(s + 864, volumeTime_, true);
    s[881] = 1;
}

void IsoWriter::fillDescriptor(uint32_t lba, uint8_t* out) const
{
    if (lba == pvdLba_) {
        fillVolumeDescriptor(primary_, out);
    } else if (opt_.boot.enabled && lba == bootRecordLba_) {
        iso::fillBootRecord(out, catalogLba_);
    } else if (opt_.joliet && lba == svdLba_) {
        fillVolumeDescriptor(joliet_, out);
    } else if (lba == terminatorLba_) {
        out[0] = 255;
        std::memcpy(out + 1, "CD001", 5);
        out[6] = 1;
    }
}

void IsoWriter::fillHead(uint32_t sector, uint8_t* out)
{
    // The head carries this session's descriptors at 16 onwards; their
    // addresses are absolute, so they read the same there as in the session.
    uint32_t lba = sector + layout_->sessionStart();
    if (sector >= 16 && lba >= pvdLba_ && lba <= terminatorLba_)
        fillDescriptor(lba, out);
}

} // namespace

std::unique_ptr<NameSpaceWriter> makeIsoWriter(const BuildOptions& options)
{
    return std::make_unique<IsoWriter>(options);
}

} // namespace pyrovane::fs
