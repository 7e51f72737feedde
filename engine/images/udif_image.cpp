// Apple UDIF disk images (DMG): a 512-byte "koly" trailer at the end of the
// file points to an XML property list whose "resource-fork"/"blkx" array
// holds base64 "mish" block tables. Each table maps runs of 512-byte sectors
// to chunks of the data fork: raw, zero-filled, ignored (reads as zeros) or
// zlib-compressed. Other chunk kinds (ADC, bzip2, LZFSE, LZMA) are refused
// by name. The disk's bytes then read as a plain 2048-byte-sector image.

#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pyrovane::images {

namespace {

// The property list is read into memory whole, so its size is limited before the buffer is
// allocated.
constexpr uint64_t kMaxPlist = 64 * 1024 * 1024;
// Limits the buffer inflated() allocates from a count in the file, and keeps that size within
// zlib's 32-bit uInt.
constexpr uint64_t kMaxChunkBytes = 64 * 1024 * 1024; // one decompressed chunk
constexpr size_t kMaxChunks = size_t(1) << 22;
// With sectors up to 2^32, sector * 512 stays at or below 2^41, so the 64-bit byte arithmetic
// cannot overflow.
constexpr uint64_t kMaxDiskSectors = uint64_t(1) << 32; // 2 TiB of 512-byte sectors

enum : uint32_t {
    kZeroFill = 0x00000000,
    kRaw = 0x00000001,
    kIgnore = 0x00000002,
    kAdc = 0x80000004,
    kZlib = 0x80000005,
    kBzip2 = 0x80000006,
    kLzfse = 0x80000007,
    kLzma = 0x80000008,
    kComment = 0x7FFFFFFE,
    kLast = 0xFFFFFFFF,
};

[[noreturn]] void bad(const std::string& text)
{
    throw ImageError(ImageErrorCode::CorruptImage, "the DMG image is damaged: " + text);
}

// One run of sectors and where its bytes come from. The offset is filled in only for raw and zlib
// chunks; zero-filled and ignored runs have no data to point to.
struct Chunk {
    uint32_t type = 0;
    uint64_t sector = 0; // absolute first sector
    uint64_t count = 0;
    uint64_t offset = 0; // in the file
    uint64_t length = 0;
};

// The disk's bytes, decompressed on demand; the last zlib chunk is kept.
class UdifSource final : public ByteSource {
public:
    // Expects chunks sorted by sector, without overlap or empty runs, and all ending within the
    // given sector count. openUdifImage() ensures this, and readAt() depends on it for its binary
    // search.
    UdifSource(std::shared_ptr<ByteSource> file, std::vector<Chunk> chunks, uint64_t sectors)
        : file_(std::move(file)), chunks_(std::move(chunks)), size_(sectors * 512)
    {
    }
    uint64_t size() const override { return size_; }
    std::string name() const override { return file_->name(); }

    // Serves any byte range, not just whole sectors, by splitting it at chunk borders. For a chunk
    // at sector 8 with 4 sectors, a read of 3000 bytes at 5000 falls in sector 9; the chunk ends
    // at 12 * 512 = 6144, so 1144 bytes come from 904 bytes into it and the loop goes on at 6144.
    void readAt(uint64_t offset, uint8_t* out, size_t n) override
    {
        // Subtracting after the first test avoids the wrap that offset + n could suffer.
        if (offset > size_ || n > size_ - offset)
            throw ImageError(ImageErrorCode::OutOfRange, "a read past the end of " + name());
        while (n > 0) {
            const uint64_t sector = offset / 512;
            // Finds the first chunk starting after the sector, so the only chunk that can hold it
            // is the one before. If that one ends too early, the sector is unmapped and reads as
            // zeros.
            auto it = std::upper_bound(chunks_.begin(), chunks_.end(), sector, [](uint64_t s, const Chunk& c) { return s < c.sector; });
            const Chunk* c = nullptr;
            if (it != chunks_.begin() && sector < std::prev(it)->sector + std::prev(it)->count)
                c = &*std::prev(it);
            // Bytes up to the end of this chunk (or of the unmapped run).
            const uint64_t runEnd = c ? (c->sector + c->count) * 512 : (it == chunks_.end() ? size_ : it->sector * 512);
            const size_t take = size_t(std::min<uint64_t>(n, runEnd - offset));
            if (!c || c->type == kZeroFill || c->type == kIgnore) {
                std::memset(out, 0, take);
            } else if (c->type == kRaw) {
                file_->readAt(c->offset + (offset - c->sector * 512), out, take);
            } else {
                const std::vector<uint8_t>& data = inflated(*c);
                std::memcpy(out, data.data() + (offset - c->sector * 512), take);
            }
            out += take;
            n -= take;
            offset += take;
        }
    }

private:
    // Returns the chunk's whole decompressed content. The reference stays good only until another
    // chunk is requested, because both share one buffer; readAt() copies from it at once.
    const std::vector<uint8_t>& inflated(const Chunk& c)
    {
        if (cached_ == &c)
            return cache_;
        // The buffer is about to be overwritten. Clearing the mark first means that a failed read
        // or decompression cannot leave half-filled data passing for the old chunk.
        cached_ = nullptr;
        std::vector<uint8_t> in(size_t(c.length));
        file_->readAt(c.offset, in.data(), in.size());
        cache_.assign(size_t(c.count * 512), 0);
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            throw ImageError(ImageErrorCode::Io, "zlib could not start");
        z.next_in = in.data();
        z.avail_in = uInt(in.size());
        z.next_out = cache_.data();
        z.avail_out = uInt(cache_.size());
        const int r = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        // The byte count decides: even a stream that ended properly is refused if it gave fewer
        // bytes than the chunk's sectors need. Z_OK and Z_BUF_ERROR are let through only when the
        // output was filled completely.
        if ((r != Z_STREAM_END && r != Z_BUF_ERROR && r != Z_OK) || produced != cache_.size())
            bad("a zlib chunk at sector " + std::to_string(c.sector) + " does not decompress to its size");
        cached_ = &c;
        return cache_;
    }

    std::shared_ptr<ByteSource> file_;
    std::vector<Chunk> chunks_;
    uint64_t size_;
    // Points into chunks_, which does not change after construction, so comparing addresses is
    // enough to recognise a chunk.
    const Chunk* cached_ = nullptr;
    std::vector<uint8_t> cache_;
};

std::string typeName(uint32_t type)
{
    switch (type) {
    case kAdc: return "ADC";
    case kBzip2: return "bzip2";
    case kLzfse: return "LZFSE";
    case kLzma: return "LZMA";
    default: {
        char b[32];
        std::snprintf(b, sizeof b, "0x%08X", type);
        return b;
    }
    }
}

// The base64 "Data" of every dictionary in resource-fork/blkx.
std::vector<QByteArray> blockTables(const QByteArray& xml)
{
    std::vector<QByteArray> tables;
    QXmlStreamReader r(xml);
    // Depth counts open elements and tells the wanted arrays from others of the same name. With
    // plist at 1 and its dict at 2, the resource-fork key records 2; its dict is at 3, the blkx
    // array at 4, each entry's dict at 5 and the data at 6, which is blkxDepth + 2.
    int depth = 0, blkxDepth = -1;
    QString lastKey;
    bool inResourceFork = false;
    int resourceForkDepth = -1;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth > 64)
                bad("the property list nests too deep");
            const auto name = r.name();
            if (name == u"key") {
                lastKey = r.readElementText();
                // readElementText() has already consumed the closing tag, so the EndElement branch
                // will not see it and the depth must be taken back here.
                --depth;
                if (lastKey == u"resource-fork" && !inResourceFork) {
                    inResourceFork = true;
                    resourceForkDepth = depth;
                }
                continue;
            }
            // In a property list a value follows its key, so lastKey names the element now
            // starting.
            if (name == u"array" && inResourceFork && lastKey == u"blkx" && blkxDepth < 0 && depth == resourceForkDepth + 2)
                blkxDepth = depth;
            if (name == u"data" && blkxDepth >= 0 && depth == blkxDepth + 2 && lastKey == u"Data") {
                QByteArray text = r.readElementText().toLatin1();
                --depth;
                // The base64 is usually wrapped and indented, and strict decoding would stop at
                // that white space.
                text = text.simplified().replace(' ', "");
                auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
                if (!decoded)
                    bad("a block table is not base64");
                tables.push_back(*decoded);
                if (tables.size() > 100000)
                    bad("too many block tables");
            }
        } else if (token == QXmlStreamReader::EndElement) {
            // A negative value means outside the array; no depth equals it, so data elements
            // elsewhere are passed over.
            if (depth == blkxDepth)
                blkxDepth = -2; // the array is over
            if (inResourceFork && depth == resourceForkDepth + 1 && r.name() == u"dict")
                inResourceFork = false;
            --depth;
        }
    }
    // The reader also ends its loop on a syntax error, so tables gathered up to that point must
    // not be taken for the full list.
    if (r.hasError())
        bad("the property list is not well-formed XML");
    return tables;
}

} // namespace

// Reads the trailer, gathers the chunks of all block tables into one sorted list and opens the
// result as a plain image. A missing trailer is reported as UnknownFormat, since the file is then
// no DMG; faults found after that are reported as damage or as an unsupported kind.
std::unique_ptr<DiscImage> openUdifImage(std::shared_ptr<ByteSource> source)
{
    const uint64_t size = source->size();
    if (size < 512)
        throw ImageError(ImageErrorCode::UnknownFormat, source->name() + " has no UDIF trailer");
    uint8_t koly[512];
    source->readAt(size - 512, koly, 512);
    if (std::memcmp(koly, "koly", 4) != 0)
        throw ImageError(ImageErrorCode::UnknownFormat, source->name() + " has no UDIF trailer");
    if (be32(koly + 8) != 512)
        bad("the trailer's size is not 512");
    const uint64_t dataForkOffset = be64(koly + 24);
    const uint64_t xmlOffset = be64(koly + 216);
    const uint64_t xmlLength = be64(koly + 224);
    const uint64_t declaredSectors = be64(koly + 492);
    // File ranges are measured against the start of the trailer, so neither the property list nor
    // chunk data may reach into it.
    const uint64_t trailer = size - 512;
    if (xmlLength == 0)
        throw ImageError(ImageErrorCode::UnsupportedChunk, "the DMG has no XML property list (an old resource-fork image)");
    if (xmlLength > kMaxPlist || xmlOffset > trailer || xmlLength > trailer - xmlOffset)
        bad("the property list lies outside the file");
    if (dataForkOffset > trailer)
        bad("the data fork lies outside the file");
    QByteArray xml(qsizetype(xmlLength), '\0');
    source->readAt(xmlOffset, reinterpret_cast<uint8_t*>(xml.data()), size_t(xmlLength));

    std::vector<Chunk> chunks;
    for (const QByteArray& table : blockTables(xml)) {
        const auto* d = reinterpret_cast<const uint8_t*>(table.constData());
        const size_t n = size_t(table.size());
        if (n < 204 || std::memcmp(d, "mish", 4) != 0)
            bad("a block table without its header");
        const uint64_t first = be64(d + 8);
        const uint64_t count = be64(d + 16);
        const uint64_t dataOffset = be64(d + 24);
        const uint32_t entries = be32(d + 200);
        // Dividing the space after the 204-byte header by the 40-byte entry size avoids
        // multiplying an unchecked count. A 284-byte table has room for (284 - 204) / 40 = 2
        // entries.
        if (entries > (n - 204) / 40)
            bad("a block table is shorter than its entries");
        if (first > kMaxDiskSectors || count > kMaxDiskSectors - first)
            bad("a block table beyond any disc");
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = d + 204 + size_t(i) * 40;
            Chunk c;
            c.type = be32(e);
            // The terminator ends the table even if the declared count goes on.
            if (c.type == kLast)
                break;
            if (c.type == kComment)
                continue;
            const uint64_t rel = be64(e + 8);
            c.count = be64(e + 16);
            const uint64_t compressed = be64(e + 24);
            c.length = be64(e + 32);
            if (c.type != kZeroFill && c.type != kRaw && c.type != kIgnore && c.type != kZlib)
                throw ImageError(ImageErrorCode::UnsupportedChunk, "the DMG uses " + typeName(c.type) + " chunks, which cannot be read");
            // An empty run must not enter the list: sorted next to a real chunk at the same
            // sector, it could be the one the search in readAt() picks, and the sector would read
            // as zeros. Its kind was still checked above.
            if (c.count == 0)
                continue;
            // Positions in an entry are relative to the table's first sector. In a table at sector
            // 1000 with 64 sectors, rel 60 may cover at most 4 sectors and becomes absolute sector
            // 1060.
            if (rel > count || c.count > count - rel)
                bad("a chunk outside its block table");
            c.sector = first + rel;
            if (c.type == kRaw || c.type == kZlib) {
                // Each offset is tested against what the ones before it leave over, so the sum
                // below can neither wrap nor pass the trailer.
                if (compressed > trailer || dataForkOffset > trailer - compressed || dataOffset > trailer - compressed - dataForkOffset)
                    bad("a chunk outside the file");
                c.offset = dataForkOffset + dataOffset + compressed;
                if (c.length > trailer - c.offset)
                    bad("a chunk outside the file");
                if (c.type == kRaw && c.length < c.count * 512)
                    bad("a raw chunk shorter than its sectors");
                if (c.type == kZlib && c.count * 512 > kMaxChunkBytes)
                    bad("a compressed chunk larger than 64 MiB");
            }
            chunks.push_back(c);
            if (chunks.size() > kMaxChunks)
                bad("too many chunks");
        }
    }
    if (chunks.empty())
        bad("no block table");
    // Tables may come in any order, and both the overlap test and the binary search need rising
    // sectors. Once sorted, comparing neighbours finds every overlap.
    std::sort(chunks.begin(), chunks.end(), [](const Chunk& a, const Chunk& b) { return a.sector < b.sector; });
    uint64_t end = 0;
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0 && chunks[i].sector < chunks[i - 1].sector + chunks[i - 1].count)
            bad("two chunks hold the same sectors");
        end = std::max(end, chunks[i].sector + chunks[i].count);
    }
    // A trailer that declares 0 sectors leaves the size to the end of the last chunk. A larger
    // declared size is accepted, and the sectors after that chunk read as zeros.
    const uint64_t sectors = declaredSectors ? declaredSectors : end;
    if (sectors < end || sectors > kMaxDiskSectors)
        bad("the chunks reach past the disk's size");
    // The chunks are moved away here, so nothing below may use them. The plain image supplies the
    // track table and extents; the new one reads through the same decompressing source under the
    // name DMG.
    auto disk = std::make_shared<UdifSource>(source, std::move(chunks), sectors);
    auto image = openPlainImage(disk);
    return std::make_unique<DiscImage>("DMG", image->disc(), std::vector<std::shared_ptr<ByteSource>>{disk}, image->extents());
}

} // namespace pyrovane::images
