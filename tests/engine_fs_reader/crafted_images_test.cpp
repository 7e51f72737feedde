// Structures the independent writers installed here do not produce, made by
// rewriting their images: multi-extent files, remapped packets of a sparable
// partition and a metadata partition with its mirror.

#include "image_tools.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/reader/memory_source.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace pyrovane::fs;
using namespace readertest;

namespace {

// The reader hands a file over in pieces of its own choosing, so they are appended in the order
// they arrive and tests can compare the whole content with one string.
std::string readAll(VolumeReader& reader, const DirEntry& e)
{
    std::string out;
    reader.readFile(e, [&](const uint8_t* p, size_t n) { out.append(reinterpret_cast<const char*>(p), n); });
    return out;
}

// True only for an FsError carrying errCorruptImage. An FsError with another code, or no
// exception, gives false, while other exception types pass through and fail the test by
// themselves.
bool throwsCorrupt(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FsError& e) {
        return e.code() == errCorruptImage;
    }
    return false;
}

// The image is named after the media type, so a second call with the same media in one folder
// replaces the first image. 3000 is the image size in blocks.
std::vector<uint8_t> makeUdf(const pyrovane::test::TempDir& dir, const std::string& media)
{
    std::string image = (dir / (media + ".img")).string();
    std::filesystem::remove(image);
    std::vector<std::string> args = {"mkudffs", "--new-file", "--media-type=" + media, "--udfrev=2.01"};
    // The offsets in these tests count sectors of 2048 bytes, so this media type gets its block
    // size spelled out to match.
    if (media == "hd")
        args.push_back("--blocksize=2048");
    args.insert(args.end(), {image, "3000"});
    if (run(args) != 0)
        throw std::runtime_error("mkudffs failed");
    return loadBytes(image);
}

// Tag 266 is an extended file entry and 261 a plain one; file type 4 is a directory. The directory
// entry in the lowest sector is taken as the root, which suits the freshly formatted images used
// here.
size_t rootEntrySector(const std::vector<uint8_t>& img)
{
    int64_t s = findUdfTag(img, 266, 4);
    if (s < 0)
        s = findUdfTag(img, 261, 4);
    if (s < 0)
        throw std::runtime_error("no root entry");
    return size_t(s);
}

void copySectors(std::vector<uint8_t>& img, size_t from, size_t to, size_t count)
{
    std::memmove(img.data() + to * 2048, img.data() + from * 2048, count * 2048);
}

void zeroSectors(std::vector<uint8_t>& img, size_t at, size_t count)
{
    std::memset(img.data() + at * 2048, 0, count * 2048);
}

// Recomputes CRC and checksum after a descriptor's body was edited, keeping the tag's identifier
// and recorded location. The location is a block number within the partition for some descriptors,
// so it is read back from the tag and not derived from `sector`.
void reseal(std::vector<uint8_t>& img, size_t sector, uint16_t crcLength)
{
    uint8_t* p = img.data() + sector * 2048;
    sealUdfTag(p, le16(p), le32(p + 12), crcLength);
}

} // namespace

TEST(CraftedImages, MultiExtentFileJoinsItsExtentsInOrder)
{
    pyrovane::test::TempDir dir;
    pyrovane::test::writeFile(dir / "src/a.bin", std::string(3000, 'a'));
    pyrovane::test::writeFile(dir / "src/b.bin", std::string(5000, 'b'));
    std::string image = (dir / "plain.iso").string();
    ASSERT_EQ(run({"genisoimage", "-quiet", "-o", image, (dir / "src").string()}), 0);
    std::vector<uint8_t> img = loadBytes(image);
    // "A.BIN;1" becomes the first extent of a file whose second extent is
    // the record that followed it, renamed to the same name.
    size_t a = findRecord(img, primaryRootLba(img), "A.BIN;1");
    size_t b = findRecord(img, primaryRootLba(img), "B.BIN;1");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    // Byte 25 of a directory record holds the file flags, and bit 0x80 says that another record of
    // the same file follows. The first extent ends 952 bytes into its second sector (3000 - 2048),
    // so the join also shows that the padding after it is left out.
    img[a + 25] |= 0x80;
    img[b + 33] = 'A';

    MemorySectorSource source(img);
    VolumeReader reader(source);
    auto list = reader.list("\\");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "A.BIN");
    EXPECT_EQ(list[0].size, 8000u);
    ASSERT_EQ(list[0].extents.size(), 2u);
    EXPECT_EQ(readAll(reader, list[0]), std::string(3000, 'a') + std::string(5000, 'b'));
}

TEST(CraftedImages, SparablePartitionFollowsItsSparingTable)
{
    if (!haveProgram("mkudffs"))
        GTEST_SKIP() << "mkudffs is not installed";
    pyrovane::test::TempDir dir;
    std::vector<uint8_t> img = makeUdf(dir, "cdrw");
    // Tag 5 is the partition descriptor, with the partition's first sector at offset 188. Block
    // numbers inside the partition count from there.
    size_t partitionStart = le32(img.data() + size_t(findUdfTag(img, 5)) * 2048 + 188);
    size_t root = rootEntrySector(img);
    const size_t packet = 32;
    // Sparing works on whole packets, so the root's block is rounded down to a multiple of 32:
    // block 70, for example, lies in the packet that starts at 64.
    size_t packetStart = (root - partitionStart) / packet * packet;

    std::vector<size_t> tables;
    // The table's identifier text sits at byte 17, behind the 16-byte tag and a flags byte. Every
    // copy is collected, because all of them have to receive the same new mapping.
    for (size_t s = 0; (s + 1) * 2048 <= img.size(); ++s)
        if (std::memcmp(img.data() + s * 2048 + 17, "*UDF Sparing Table", 18) == 0)
            tables.push_back(s);
    ASSERT_FALSE(tables.empty());
    const uint8_t* first = img.data() + tables[0] * 2048;
    size_t entries = le16(first + 48);
    size_t slot = entries;
    // Each entry is 8 bytes from offset 56: the original packet, then the sector of its
    // replacement. 0xFFFFFFFF as the original marks an entry whose spare packet is still free.
    for (size_t i = 0; i < entries; ++i)
        if (le32(first + 56 + 8 * i) == 0xFFFFFFFF) {
            slot = i;
            break;
        }
    ASSERT_LT(slot, entries);
    size_t spare = le32(first + 60 + 8 * slot);

    // The packet holding the root moves to its spare; its old place is wiped.
    copySectors(img, partitionStart + packetStart, spare, packet);
    zeroSectors(img, partitionStart + packetStart, packet);
    // Taken after the packet was moved but before the tables are changed, so this copy has a wiped
    // root and nothing that says where it went.
    std::vector<uint8_t> unmapped = img;
    for (size_t t : tables) {
        // The original location is relative to the partition, whereas the spare one is an absolute
        // sector, which is why `spare` was used above without adding partitionStart.
        putLe32(img.data() + t * 2048 + 56 + 8 * slot, uint32_t(packetStart));
        reseal(img, t, le16(img.data() + t * 2048 + 10));
    }

    MemorySectorSource source(img);
    VolumeReader reader(source);
    ASSERT_TRUE(reader.info().hasUdf);
    auto root_ = reader.stat("\\");
    ASSERT_TRUE(root_.has_value());
    // The node is the absolute sector where the root was really found. With the root at block 70
    // and its packet at 64, that is spare + 6.
    EXPECT_EQ(root_->node, spare + (root - partitionStart - packetStart));
    EXPECT_NO_THROW(reader.listTree());

    // The counterpart without the mapping must fail, which proves that the successful read above
    // went through the sparing table.
    MemorySectorSource unmappedSource(unmapped);
    EXPECT_TRUE(throwsCorrupt([&] { VolumeReader r(unmappedSource); }));
}

namespace {

// Turns an empty UDF 2.01 image with a physical partition into one whose
// file set lives in a metadata partition: the first 16 blocks of the
// partition move to `moved`, and the metadata file and its mirror (at `file`
// and `file`+1) map metadata blocks 0-15 onto them.
struct MetadataImage {
    std::vector<uint8_t> img;
    size_t partitionStart = 0;
    // Block number of the metadata file relative to partitionStart, not an absolute sector; the
    // mirror's entry is the next block.
    uint32_t file = 0;
};

MetadataImage makeMetadataImage(const pyrovane::test::TempDir& dir)
{
    MetadataImage m;
    m.img = makeUdf(dir, "hd");
    std::vector<uint8_t>& img = m.img;
    size_t pd = size_t(findUdfTag(img, 5)) * 2048;
    m.partitionStart = le32(img.data() + pd + 188);
    uint32_t length = le32(img.data() + pd + 192);
    // Both places lie near the end of the partition, which an empty image leaves unused: the 16
    // moved blocks start 100 blocks before the end, the two file entries 40 blocks before it.
    uint32_t moved = length - 100;
    m.file = length - 40;
    copySectors(img, m.partitionStart, m.partitionStart + moved, 16);
    // Wiping the old place makes a reader that ignores the metadata map find zeros instead of the
    // right descriptors by luck.
    zeroSectors(img, m.partitionStart, 16);

    for (uint32_t k = 0; k < 2; ++k) {
        size_t s = m.partitionStart + m.file + k;
        uint8_t* e = img.data() + s * 2048;
        std::memset(e, 0, 2048);
        putLe16(e + 2, 3);
        putLe16(e + 16 + 4, 4);   // strategy 4
        putLe16(e + 16 + 8, 1);   // one entry
        // File type 250 marks the metadata file and 251 its mirror. Both entries describe the same
        // single extent, so either one alone is enough to reach the file set.
        e[16 + 11] = k == 0 ? 250 : 251;
        putLe32(e + 56, 16 * 2048); // information length
        putLe32(e + 64, 16 * 2048); // object size
        putLe32(e + 212, 8);        // one short allocation descriptor
        putLe32(e + 216, 16 * 2048);
        putLe32(e + 220, moved);
        // The CRC covers everything behind the 16-byte tag up to the end of the one allocation
        // descriptor, 216 + 8 - 16 = 208 bytes.
        sealUdfTag(e, 266, m.file + k, uint16_t(216 + 8 - 16));
    }

    size_t lvdSector = size_t(findUdfTag(img, 6));
    uint8_t* lvd = img.data() + lvdSector * 2048;
    uint32_t tableLength = le32(lvd + 264);
    uint16_t partitionNumber = le16(lvd + 440 + 4);
    // The new map goes behind the existing table, so the physical partition keeps reference 0 and
    // the metadata partition becomes reference 1. The number at map + 38 ties it to the physical
    // partition that holds its blocks.
    uint8_t* map = lvd + 440 + tableLength;
    std::memset(map, 0, 64);
    map[0] = 2;
    map[1] = 64;
    std::memcpy(map + 5, "*UDF Metadata Partition", 23);
    putLe16(map + 28, 0x0250);
    putLe16(map + 36, 1);
    putLe16(map + 38, partitionNumber);
    putLe32(map + 40, m.file);
    putLe32(map + 44, m.file + 1);
    putLe32(map + 48, 0xFFFFFFFF);
    putLe32(map + 52, 32);
    putLe16(map + 56, 1);
    putLe32(lvd + 264, tableLength + 64);
    putLe32(lvd + 268, 2);
    putLe16(lvd + 240, 0x0250);
    // The file set descriptor's place and the root's point into the metadata partition.
    putLe16(lvd + 248 + 8, 1);
    // Sealed only after the last edit of this descriptor. The CRC length grows with the table:
    // with one 6-byte map before, it is 440 + 6 + 64 - 16 = 494.
    sealUdfTag(lvd, 6, uint32_t(lvdSector), uint16_t(440 + tableLength + 64 - 16));
    // Block numbers did not change with the move, only the partition they refer to, so the
    // descriptor is found at its old block number counted from `moved`. The root's reference
    // inside it starts at offset 400, with the partition reference 8 bytes in.
    size_t fsd = m.partitionStart + moved + le32(lvd + 248 + 4);
    putLe16(img.data() + fsd * 2048 + 400 + 8, 1);
    reseal(img, fsd, le16(img.data() + fsd * 2048 + 10));
    return m;
}

} // namespace

TEST(CraftedImages, MetadataPartitionIsReadThroughItsFileOrItsMirror)
{
    if (!haveProgram("mkudffs"))
        GTEST_SKIP() << "mkudffs is not installed";
    pyrovane::test::TempDir dir;
    MetadataImage m = makeMetadataImage(dir);
    {
        MemorySectorSource source(m.img);
        VolumeReader reader(source);
        // The image was formatted as 2.01, so this value can only come from the patched
        // descriptors.
        EXPECT_EQ(reader.info().udfRevision, 0x0250);
        auto root = reader.stat("\\");
        ASSERT_TRUE(root.has_value());
        EXPECT_TRUE(root->isDir);
        EXPECT_NO_THROW(reader.listTree());
    }
    // A damaged metadata file: the mirror serves.
    std::vector<uint8_t> img = m.img;
    // Byte 4 is the tag's checksum. Flipping bits in it is certain to break the match with the
    // other 15 bytes, while the rest of the entry stays intact.
    img[(m.partitionStart + m.file) * 2048 + 4] ^= 0x5A;
    {
        MemorySectorSource source(img);
        VolumeReader reader(source);
        EXPECT_TRUE(reader.stat("\\").has_value());
    }
    // Both damaged: an error, not an empty volume.
    img[(m.partitionStart + m.file + 1) * 2048 + 4] ^= 0x5A;
    MemorySectorSource broken(img);
    EXPECT_TRUE(throwsCorrupt([&] { VolumeReader r(broken); }));
}

TEST(CraftedImages, UdfHiddenFlagOfAFileIdentifier)
{
    pyrovane::test::TempDir dir;
    pyrovane::test::writeFile(dir / "src/shown.txt", "s");
    pyrovane::test::writeFile(dir / "src/veiled.txt", "v");
    std::string image = (dir / "bridge.iso").string();
    ASSERT_EQ(run({"genisoimage", "-quiet", "-udf", "-o", image, (dir / "src").string()}), 0);
    std::vector<uint8_t> img = loadBytes(image);
    bool patched = false;
    for (size_t s = 0; (s + 1) * 2048 <= img.size() && !patched; ++s) {
        // File identifiers start on 4-byte boundaries, hence the step. The bound keeps the fixed
        // 38 bytes and the 11-byte name within one sector.
        for (size_t i = s * 2048; i + 38 + 11 < (s + 1) * 2048; i += 4) {
            const uint8_t* f = img.data() + i;
            // The name length of 11 counts the leading 8, which announces one byte per character,
            // and the ten characters of veiled.txt. Implementation use of variable length may
            // stand before the name, so its size is added to the offset.
            if (le16(f) == 257 && f[19] == 11 && std::memcmp(f + 38 + le16(f + 36), "\x08veiled.txt", 11) == 0) {
                // Bit 0x01 of the file characteristics means hidden. The CRC covers this byte, so
                // the tag is sealed again right after.
                img[i + 18] |= 0x01;
                sealUdfTag(img.data() + i, 257, le32(f + 12), le16(f + 10));
                patched = true;
                break;
            }
        }
    }
    ASSERT_TRUE(patched);
    MemorySectorSource source(img);
    VolumeReader reader(source);
    // The flag was set in the UDF structures alone, so the checks below mean something only if the
    // reader chose that side of the bridge image.
    ASSERT_EQ(reader.inUse(), VolumeKind::Udf);
    auto veiled = reader.stat("\\veiled.txt");
    auto shown = reader.stat("\\shown.txt");
    ASSERT_TRUE(veiled && shown);
    EXPECT_TRUE(veiled->hidden);
    EXPECT_FALSE(shown->hidden);
    EXPECT_EQ(readAll(reader, *veiled), "v");
}

TEST(CraftedImages, InterleavedFileSkipsItsGaps)
{
    pyrovane::test::TempDir dir;
    std::string data;
    for (char c : std::string("abcdef"))
        data += std::string(2048, c);
    pyrovane::test::writeFile(dir / "src/i.bin", data);
    std::string image = (dir / "plain.iso").string();
    ASSERT_EQ(run({"genisoimage", "-quiet", "-o", image, (dir / "src").string()}), 0);
    std::vector<uint8_t> img = loadBytes(image);
    size_t rec = findRecord(img, primaryRootLba(img), "I.BIN;1");
    ASSERT_NE(rec, std::string::npos);
    // Units of one sector with one sector of gap: the file is "a", "c", "e".
    putBoth32(img.data() + rec + 10, 3 * 2048 - 100);
    img[rec + 26] = 1;
    img[rec + 27] = 1;
    MemorySectorSource source(img);
    VolumeReader reader(source);
    auto e = reader.stat("\\I.BIN");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(readAll(reader, *e), std::string(2048, 'a') + std::string(2048, 'c') + std::string(2048 - 100, 'e'));
}
