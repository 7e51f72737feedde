// Damaged and hostile images: each must end in a clear error (or read
// safely), never in a crash or an endless walk. Every case runs in a child
// process with a time limit, so a crash or a hang fails the case instead of
// the whole test program.

#include "image_tools.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/reader/memory_source.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace pyrovane::fs;
using namespace readertest;

namespace {

// The ends a case may expect. The walk's other codes (12, 13, 30 and the negative ones) map to
// none of these, so they fail the case.
enum class Outcome { Readable, Corrupt, NoFileSystem };

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Readable: return "readable";
    case Outcome::Corrupt: return "corrupt";
    case Outcome::NoFileSystem: return "no file system";
    }
    return "?";
}

// Opens the image and walks every name space, reading every file.
int walkEverything(const std::vector<uint8_t>& image)
{
    // The walk runs in a child process that hands back just a number, so exceptions are turned
    // into codes here. The reader's message goes to stderr, where it can still be seen.
    try {
        MemorySectorSource source(image);
        VolumeReader reader(source);
        for (VolumeKind k : {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660}) {
            // A name space the reader does not offer is passed over without an error. That is how
            // a bridge image with one damaged volume can still count as readable.
            if (!reader.has(k))
                continue;
            reader.use(k);
            for (const TreeEntry& t : reader.listTree()) {
                // A name that could lead out of a target folder, or is empty, must not leave the
                // reader, whatever the image holds. 30 matches no Outcome, so the cases that plant
                // such names fail if one gets through.
                if (t.entry.name.find_first_of("/\\") != std::string::npos || t.entry.name == "." ||
                    t.entry.name == ".." || t.entry.name.empty())
                    return 30;
                // The bytes are dropped; reading them makes the walk follow the data extents too,
                // not just the folders.
                if (!t.entry.isDir)
                    reader.readFile(t.entry, [](const uint8_t*, size_t) {});
            }
        }
        return 0;
    } catch (const FsError& e) {
        std::fprintf(stderr, "  reader: %s\n", e.what());
        if (e.code() == errCorruptImage)
            return 10;
        if (e.code() == errNoFileSystem)
            return 11;
        return 12;
    } catch (...) {
        // Anything but an FsError, such as a failed allocation, gets its own code and is not
        // mistaken for a crash of the child.
        return 13;
    }
}

// 0, 10, 11 or another code from the child; -1 for a crash, -2 for a hang.
int walkInChild(const std::vector<uint8_t>& image, int seconds)
{
    return runInChild([&] { return walkEverything(image); }, seconds).code;
}

int expectedCode(Outcome o) { return o == Outcome::Readable ? 0 : o == Outcome::Corrupt ? 10 : 11; }

// One damage to one fixture. patch edits a fresh copy of the base image in place and may also
// resize it, so offsets found before a resize stay valid but pointers do not.
struct Case {
    const char* name;
    const char* base; // "iso", "bridge", "udf", "udfshort"
    std::function<void(std::vector<uint8_t>&)> patch;
    Outcome outcome;
};

// Reads the little-endian half of the extent location at offset 2 of a directory record. Patches
// write this field with putBoth32 so that both byte orders agree.
uint32_t recordLba(const std::vector<uint8_t>& img, size_t rec) { return le32(img.data() + rec + 2); }

size_t subRecord(const std::vector<uint8_t>& img) { return record(img, primaryRootLba(img), "SUB"); }

// A UDF file entry: the sector of the first one of this file type.
size_t udfEntry(const std::vector<uint8_t>& img, int fileType)
{
    // A file is described by a File Entry (261) or an Extended File Entry (266), depending on what
    // the tool wrote, so both are tried. File type 4 is a folder and 5 a regular file.
    for (uint16_t id : {uint16_t(261), uint16_t(266)}) {
        int64_t s = findUdfTag(img, id, fileType);
        if (s >= 0)
            return size_t(s) * 2048;
    }
    throw std::runtime_error("fixture lacks a UDF file entry");
}

// Recomputes the checksum and CRC of a patched descriptor, keeping its identifier, location and
// CRC length. Without this the reader could refuse the image for the bad CRC and never reach the
// field under test.
void reseal(std::vector<uint8_t>& img, size_t at)
{
    sealUdfTag(img.data() + at, le16(img.data() + at), le32(img.data() + at + 12), le16(img.data() + at + 10));
}

// Makes a fixture once per kind and folder and loads it from disk on each call, so a patch does
// not carry over to the next case. The patches look up these files as TOP.TXT;1, SUB, DEEPER and
// ZLAST.BIN;1; renaming one here breaks them.
std::vector<uint8_t> makeBase(const std::string& kind, const std::filesystem::path& dir)
{
    std::filesystem::path src = dir / "src";
    if (!std::filesystem::exists(src)) {
        pyrovane::test::writeFile(src / "top.txt", "top of the tree\n");
        pyrovane::test::writeFile(src / "sub/inner.txt", std::string(5000, 'i'));
        std::filesystem::create_directories(src / "sub/deeper");
        pyrovane::test::writeFile(src / "zlast.bin", std::string(100000, 'z'));
    }
    std::filesystem::path out = dir / (kind + ".img");
    if (!std::filesystem::exists(out)) {
        // An unknown kind runs no tool and leaves -1, so it ends in the exception below.
        int rc = -1;
        if (kind == "iso")
            rc = run({"genisoimage", "-quiet", "-J", "-R", "-o", out.string(), src.string()});
        else if (kind == "bridge")
            rc = run({"genisoimage", "-quiet", "-J", "-R", "-udf", "-o", out.string(), src.string()});
        else if (kind == "udf")
            rc = run({"mkudffs", "--new-file", "--media-type=hd", "--blocksize=2048", "--udfrev=2.01", out.string(), "600"});
        else if (kind == "udfshort")
            rc = run({"mkudffs", "--new-file", "--media-type=hd", "--blocksize=2048", "--udfrev=2.01", "--ad=short",
                      out.string(), "600"});
        if (rc != 0)
            throw std::runtime_error("cannot make the " + kind + " fixture");
    }
    return loadBytes(out);
}

std::vector<Case> cases()
{
    // The unchanged images come first as controls: they show that the fixtures read, so a later
    // refusal comes from the patch. In ISO directory records, offset 2 is the extent location, 10
    // the data length, 32 the name length and 33 the name. The primary volume descriptor is at
    // sector 16.
    return {
        {"unchanged ISO image", "iso", [](auto&) {}, Outcome::Readable},
        {"unchanged bridge image", "bridge", [](auto&) {}, Outcome::Readable},
        {"unchanged UDF image", "udf", [](auto&) {}, Outcome::Readable},
        {"folder whose child is the root", "iso",
         [](auto& img) {
             // Makes the loop root, SUB, DEEPER, root. The record stays well formed, so only
             // keeping track of visited folders, or a depth limit, can end the walk.
             size_t sub = subRecord(img);
             size_t deeper = record(img, recordLba(img, sub), "DEEPER");
             putBoth32(img.data() + deeper + 2, primaryRootLba(img));
         },
         Outcome::Corrupt},
        {"folder that contains itself", "iso",
         [](auto& img) {
             size_t sub = subRecord(img);
             size_t deeper = record(img, recordLba(img, sub), "DEEPER");
             putBoth32(img.data() + deeper + 2, recordLba(img, sub));
         },
         Outcome::Corrupt},
        {"file extent beyond the end", "iso",
         [](auto& img) { putBoth32(img.data() + record(img, primaryRootLba(img), "TOP.TXT;1") + 2, 0x00FFFFF0); },
         Outcome::Corrupt},
        {"folder extent beyond the end", "iso",
         [](auto& img) { putBoth32(img.data() + subRecord(img) + 2, 0x7FFFFFF0); }, Outcome::Corrupt},
        {"file of 4 GB in a small image", "iso",
         [](auto& img) { putBoth32(img.data() + record(img, primaryRootLba(img), "TOP.TXT;1") + 10, 0xFFFFFFFF); },
         Outcome::Corrupt},
        {"folder of 2 GB", "iso", [](auto& img) { putBoth32(img.data() + subRecord(img) + 10, 0x7FFFFFFF); },
         Outcome::Corrupt},
        {"folder of zero length", "iso", [](auto& img) { putBoth32(img.data() + subRecord(img) + 10, 0); },
         Outcome::Readable},
        {"name longer than its record", "iso",
         [](auto& img) { img[record(img, primaryRootLba(img), "TOP.TXT;1") + 32] = 200; }, Outcome::Corrupt},
        {"record shorter than its fixed part", "iso",
         [](auto& img) { img[record(img, primaryRootLba(img), "TOP.TXT;1")] = 20; }, Outcome::Corrupt},
        {"Rock Ridge continuation area pointing at itself", "iso",
         [](auto& img) {
             // Turns the PX entry into a CE entry whose block, offset and length describe the
             // entry itself. The old length is kept so that whatever follows still starts at the
             // right place. For px = 40000 the block is 19 and the offset 1088.
             size_t rec = record(img, primaryRootLba(img), "TOP.TXT;1");
             size_t px = suspEntry(img, rec, "PX");
             uint8_t len = img[px + 2];
             std::memset(img.data() + px, 0, len);
             img[px] = 'C';
             img[px + 1] = 'E';
             img[px + 2] = len;
             img[px + 3] = 1;
             putBoth32(img.data() + px + 4, uint32_t(px / 2048));
             putBoth32(img.data() + px + 12, uint32_t(px % 2048));
             putBoth32(img.data() + px + 20, len);
         },
         Outcome::Corrupt},
        {"Rock Ridge name \"..\"", "iso",
         [](auto& img) {
             size_t nm = suspEntry(img, record(img, primaryRootLba(img), "TOP.TXT;1"), "NM");
             // 7 is the 5-byte entry header plus the two dots. The flags are cleared so that ".."
             // arrives as ordinary name text and not as the parent flag.
             img[nm + 2] = 7;
             img[nm + 4] = 0;
             img[nm + 5] = '.';
             img[nm + 6] = '.';
         },
         Outcome::Readable},
        {"Rock Ridge name with separators", "iso",
         [](auto& img) {
             size_t nm = suspEntry(img, record(img, primaryRootLba(img), "TOP.TXT;1"), "NM");
             // Six bytes replace "top.tx" and the entry length stays, so the stored name is
             // "../\..t" with the last "t" left over.
             std::memcpy(img.data() + nm + 5, "../\\..", 6);
         },
         Outcome::Readable},
        {"ISO root beyond the end in a bridge image", "bridge",
         [](auto& img) { putBoth32(img.data() + 16 * 2048 + 156 + 2, 0x00FFFFF0); }, Outcome::Readable},
        {"block size of 512 bytes", "iso", [](auto& img) { img[16 * 2048 + 128] = 0; img[16 * 2048 + 129] = 2; },
         Outcome::Corrupt},
        {"image cut inside file data", "iso",
         [](auto& img) { img.resize(size_t(recordLba(img, record(img, primaryRootLba(img), "ZLAST.BIN;1"))) * 2048 + 50000); },
         Outcome::Corrupt},
        {"image cut before its descriptors", "iso", [](auto& img) { img.resize(10 * 2048); },
         Outcome::NoFileSystem},
        {"folders nested 1100 deep", "iso",
         [](auto& img) {
             // A chain of new folder sectors, each holding ".", ".." and "D".
             uint32_t first = uint32_t(img.size() / 2048);
             // Each folder has a sector of its own and none repeats, so a check for folders seen
             // before would not stop this walk; the depth has to be limited.
             const uint32_t depth = 1100;
             // The image grows before the loop takes pointers into it, since a resize may move the
             // bytes.
             img.resize(img.size() + size_t(depth) * 2048, 0);
             for (uint32_t k = 0; k < depth; ++k) {
                 uint8_t* s = img.data() + size_t(first + k) * 2048;
                 size_t at = 0;
                 // Appends one folder record of 34 bytes: 33 fixed bytes and a one-byte name. Name
                 // bytes 0 and 1 stand for "." and "..".
                 auto add = [&](uint8_t nameByte, uint32_t lba, bool named) {
                     uint8_t* r = s + at;
                     r[0] = named ? 34 : 34;
                     putBoth32(r + 2, lba);
                     putBoth32(r + 10, 2048);
                     r[25] = 2;
                     r[32] = 1;
                     r[33] = nameByte;
                     at += 34;
                 };
                 // Folder 0 names itself as its parent, folder 1 names folder 0, and so on. The
                 // last one, 1099, gets no "D", so the chain ends there.
                 add(0, first + k, false);
                 add(1, k ? first + k - 1 : first, false);
                 if (k + 1 < depth)
                     add('D', first + k + 1, true);
             }
             putBoth32(img.data() + subRecord(img) + 2, first);
         },
         Outcome::Corrupt},
        {"UDF file entry with a bad checksum", "bridge",
         [](auto& img) { img[udfEntry(img, 5) + 4] ^= 0x55; }, Outcome::Corrupt},
        {"UDF anchor destroyed in a bridge image", "bridge",
         [](auto& img) { std::memset(img.data() + 256 * 2048, 0, 2048); }, Outcome::Readable},
        {"UDF folder listing a name with separators", "bridge",
         [](auto& img) {
             // The identifier "top.txt" of its file identifier descriptor.
             const char* name = "top.txt";
             // Looks for the compression byte 8 followed by the name. In a descriptor without
             // implementation use data, the two bytes before it are that zero length and the
             // descriptor starts 38 bytes before it; tag 257 confirms the match.
             for (size_t i = 0; i + 8 < img.size(); ++i) {
                 if (img[i] == 8 && std::memcmp(img.data() + i + 1, name, 7) == 0 && le16(img.data() + i - 38 - le16(img.data() + i - 2)) == 257) {
                     size_t fid = i - 38 - le16(img.data() + i - 2);
                     // The new name is also 7 bytes long, so no length field changes. The CRC
                     // covers the name, hence the reseal.
                     std::memcpy(img.data() + i + 1, "a/..\\b/", 7);
                     reseal(img, fid);
                     return;
                 }
             }
             throw std::runtime_error("fixture lacks the UDF name");
         },
         Outcome::Readable},
        {"UDF root entry with a bad checksum", "udf", [](auto& img) { img[udfEntry(img, 4) + 4] ^= 0x55; },
         Outcome::Corrupt},
        {"UDF root entry with a bad CRC", "udf", [](auto& img) { img[udfEntry(img, 4) + 40] ^= 0x01; },
         Outcome::Corrupt},
        {"UDF root of a terabyte", "udf",
         [](auto& img) {
             // The 64-bit length at offset 56 gets low half 0 and high half 256: 256 * 2^32 = 2^40
             // bytes.
             size_t root = udfEntry(img, 4);
             putLe32(img.data() + root + 56, 0);
             putLe32(img.data() + root + 60, 256);
             reseal(img, root);
         },
         Outcome::Corrupt},
        {"UDF indirect entry pointing at itself", "udf",
         [](auto& img) {
             // Rewrites the root as an indirect entry (tag 259) that leads to its own block. The
             // location is taken from the tag, which the memset leaves alone. The CRC covers the
             // 52 bytes less the 16-byte tag.
             size_t root = udfEntry(img, 4);
             uint32_t location = le32(img.data() + root + 12);
             std::memset(img.data() + root + 16, 0, 2048 - 16);
             img[root + 16 + 11] = 4;
             putLe32(img.data() + root + 36, 2048);
             putLe32(img.data() + root + 40, location);
             sealUdfTag(img.data() + root, 259, location, 52 - 16);
         },
         Outcome::Corrupt},
        {"UDF allocation extent chain looping", "udfshort",
         [](auto& img) {
             // The root's allocation descriptor is made to continue in a spare block, whose single
             // descriptor continues in that same block. Type 3 in the top two bits of the length
             // marks a continuation. This needs the "udfshort" base, where a descriptor is 8
             // bytes: length, then block.
             size_t root = udfEntry(img, 4);
             uint32_t location = le32(img.data() + root + 12);
             // Tag locations count from the start of the partition, so the image sector less the
             // location gives the partition's first sector.
             uint32_t partitionStart = uint32_t(root / 2048) - location;
             size_t pd = size_t(findUdfTag(img, 5)) * 2048;
             uint32_t spare = le32(img.data() + pd + 192) - 20; // a free block of the partition
             uint32_t eaLength = le32(img.data() + root + 208);
             uint8_t* ad = img.data() + root + 216 + eaLength;
             putLe32(ad, (3u << 30) | 2048);
             putLe32(ad + 4, spare);
             reseal(img, root);
             uint8_t* aed = img.data() + size_t(partitionStart + spare) * 2048;
             std::memset(aed, 0, 2048);
             img[size_t(partitionStart + spare) * 2048 + 2] = 2;
             putLe32(aed + 20, 8);
             putLe32(aed + 24, (3u << 30) | 2048);
             putLe32(aed + 28, spare);
             sealUdfTag(aed, 258, spare, 32 - 16);
         },
         Outcome::Corrupt},
        {"UDF partition map table of 1000 maps", "udf",
         [](auto& img) {
             // Offset 268 of the logical volume descriptor (tag 6) is the number of partition
             // maps. The table itself does not grow, so the count promises far more maps than are
             // there.
             for (int64_t s : {findUdfTag(img, 6)}) {
                 putLe32(img.data() + s * 2048 + 268, 1000);
                 reseal(img, size_t(s) * 2048);
             }
         },
         Outcome::Corrupt},
        {"UDF root beyond its partition", "udf",
         [](auto& img) {
             // Offset 404 of the file set descriptor (tag 256) is the block of the root folder's
             // entry, here far past a volume of 600 blocks.
             size_t fsd = size_t(findUdfTag(img, 256)) * 2048;
             putLe32(img.data() + fsd + 404, 0x00FFFFFF);
             reseal(img, fsd);
         },
         Outcome::Corrupt},
        {"UDF image cut after the anchor", "udf", [](auto& img) { img.resize(257 * 2048); }, Outcome::Corrupt},
    };
}

} // namespace

TEST(CorruptImages, EachEndsInAnErrorOrReadsSafely)
{
    if (!haveProgram("genisoimage") || !haveProgram("mkudffs"))
        GTEST_SKIP() << "genisoimage and mkudffs are needed";
    pyrovane::test::TempDir dir;
    // The patch runs in this process and only the walk in the child, so a fixture that lacks what
    // a patch looks for throws here and is not taken for a reader error.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = makeBase(c.base, dir.path());
        c.patch(image);
        int code = walkInChild(image, 20);
        // A crash or a hang ends the whole test at once, while a wrong outcome is noted and the
        // remaining cases still run.
        ASSERT_NE(code, -1) << "the reader crashed";
        ASSERT_NE(code, -2) << "the reader did not finish";
        EXPECT_EQ(code, expectedCode(c.outcome)) << "expected " << outcomeName(c.outcome);
    }
}

TEST(CorruptImages, EscapedNamesStayReachable)
{
    if (!haveProgram("genisoimage"))
        GTEST_SKIP() << "genisoimage is needed";
    pyrovane::test::TempDir dir;
    std::vector<uint8_t> image = makeBase("iso", dir.path());
    size_t nm = suspEntry(image, record(image, primaryRootLba(image), "TOP.TXT;1"), "NM");
    std::memcpy(image.data() + nm + 5, "../\\..", 6);
    MemorySectorSource source(image);
    VolumeReader reader(source);
    // The changed name exists in the Rock Ridge entries only, so the lookup below makes sense only
    // if the reader picked that name space by itself.
    ASSERT_EQ(reader.inUse(), VolumeKind::RockRidge);
    // The stored name is "../\..t"; "/" and "\" each become "_", which gives "..__..t". The
    // leading "\" is the root of the disc path.
    auto entry = reader.stat("\\..__..t");
    ASSERT_TRUE(entry.has_value());
    std::string bytes;
    reader.readFile(*entry, [&](const uint8_t* p, size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); });
    // The content shows that the escaped name leads to the original file and not merely to some
    // entry.
    EXPECT_EQ(bytes, "top of the tree\n");
}
