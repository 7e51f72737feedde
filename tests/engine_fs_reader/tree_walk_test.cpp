// The bounded tree walk and lookups on images of independent writers:
// cycles through every kind of folder link, damaged records that fail only
// their own entry, exact-case lookups, and the sessions of a two-session
// image whose second session carries UDF.

#include "image_tools.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/reader/memory_source.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

using namespace pyrovane::fs;
using namespace readertest;

namespace {

// readFile hands the data over in pieces, which are appended in the order they arrive; an FsError
// from the reader passes through to the caller.
std::string contents(VolumeReader& reader, const DirEntry& e)
{
    std::string bytes;
    reader.readFile(e, [&](const uint8_t* p, size_t n) { bytes.append(reinterpret_cast<const char*>(p), n); });
    return bytes;
}

// sub/inner.txt, sub/deeper/, top.txt, zlast.bin, and a chain of nine
// folders a/b/.../i of which Rock Ridge relocates the eighth, "h".
std::vector<uint8_t> bridgeImage(const std::filesystem::path& dir)
{
    std::filesystem::path src = dir / "src", out = dir / "bridge.iso";
    // The image is made once per folder and loaded from disk on every later call. Callers that
    // patch the returned bytes therefore start from an undamaged copy each time.
    if (!std::filesystem::exists(out)) {
        pyrovane::test::writeFile(src / "top.txt", "top of the tree\n");
        pyrovane::test::writeFile(src / "sub/inner.txt", std::string(5000, 'i'));
        std::filesystem::create_directories(src / "sub/deeper");
        pyrovane::test::writeFile(src / "zlast.bin", std::string(100000, 'z'));
        pyrovane::test::writeFile(src / "a/b/c/d/e/f/g/h/i/bottom.txt", "bottom\n");
        if (run({"genisoimage", "-quiet", "-J", "-R", "-udf", "-o", out.string(), src.string()}) != 0)
            throw std::runtime_error("genisoimage failed");
    }
    return loadBytes(out);
}

// Turns a walk into a number that can serve as a process exit code: 0 for a complete walk, 10 for
// errCorruptImage, 12 for any other FsError. The reader is constructed inside the try block, so a
// failure to open the volume is counted in the same way.
int walkCode(const std::vector<uint8_t>& img, VolumeKind kind, BadEntries mode)
{
    try {
        MemorySectorSource source(img);
        VolumeReader reader(source);
        reader.use(kind);
        reader.listTree(mode);
        return 0;
    } catch (const FsError& e) {
        return e.code() == errCorruptImage ? 10 : 12;
    }
}

} // namespace

TEST(TreeWalk, FolderLinksBackToAnAncestorAreRefusedInEveryNameSpace)
{
    if (!haveProgram("genisoimage"))
        GTEST_SKIP() << "genisoimage is needed";
    pyrovane::test::TempDir dir;
    struct Case {
        const char* name;
        VolumeKind kind;
        std::function<void(std::vector<uint8_t>&)> patch;
    };
    const std::vector<std::string> toG = {"A", "B", "C", "D", "E", "F", "G"};
    std::vector<Case> cases = {
        {"ISO folder extent pointing at the root", VolumeKind::Iso9660,
         [](auto& img) {
             // In an ISO 9660 directory record the extent location is at offset 2, held in both
             // byte orders. Only that field changes, so the record stays well formed and the link
             // itself is what the walk has to refuse.
             size_t deeper = record(img, isoFolder(img, {"SUB"}), "DEEPER");
             putBoth32(img.data() + deeper + 2, primaryRootLba(img));
         }},
        {"ISO folder extent pointing into its grandparent's sectors", VolumeKind::Iso9660,
         [](auto& img) {
             // Not the start of any folder, so only the shared sectors tell.
             size_t deeper = record(img, isoFolder(img, {"A", "B"}), "C");
             putBoth32(img.data() + deeper + 2, isoFolder(img, {"A"}));
             // Offset 10 holds the data length. 4096 bytes make the extent two sectors long,
             // starting at the sector isoFolder gives for A, which is an ancestor of C.
             putBoth32(img.data() + deeper + 10, 4096);
         }},
        {"Rock Ridge relocation pointing at an ancestor", VolumeKind::RockRidge,
         [&](auto& img) {
             // Rock Ridge moved "h", the eighth level, to rr_moved.
             size_t moved = record(img, isoFolder(img, toG), "H");
             // The record left under G carries a CL entry whose child location follows the four
             // header bytes. Aimed at B, it makes H lead back to a folder that already contains
             // it: B, C, D, E, F, G, H and then B again.
             putBoth32(img.data() + suspEntry(img, moved, "CL") + 4, isoFolder(img, {"A", "B"}));
         }},
        {"UDF identifier naming the root's file entry", VolumeKind::Udf,
         [](auto& img) {
             // Tag 256 marks the file set descriptor. Its root directory address starts at offset
             // 400 with a four-byte length, so the block number is at 404; in a file identifier
             // the same kind of address starts at 20, with the block at 24.
             size_t fsd = size_t(findUdfTag(img, 256)) * 2048;
             size_t fid = udfIdentifier(img, "deeper");
             putLe32(img.data() + fid + 24, le32(img.data() + fsd + 404));
             // The identifier's tag has a CRC over the bytes just changed. It has to match again,
             // or the record would be refused for its checksum and the cycle would never be
             // tested.
             resealFid(img, fid);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> img = bridgeImage(dir.path());
        // Without this check a fixture that was already unreadable would return 10 after the patch
        // as well, and the test would pass without having met a cycle.
        ASSERT_EQ(walkCode(img, c.kind, BadEntries::Fail), 0) << "the fixture must read before the patch";
        c.patch(img);
        // A cycle has to end the walk in both modes. Report mode tolerates a damaged record, as
        // the next test shows, but a folder that leads back to its ancestor still gives 10 and not
        // a partial list.
        for (BadEntries mode : {BadEntries::Fail, BadEntries::Report}) {
            ChildResult r = runInChild([&] { return walkCode(img, c.kind, mode); }, 20, uint64_t(1) << 30);
            EXPECT_EQ(r.code, 10) << (mode == BadEntries::Fail ? "failing walk" : "reporting walk");
        }
    }
}

TEST(TreeWalk, ADamagedRecordFailsOnlyItsOwnEntry)
{
    if (!haveProgram("genisoimage"))
        GTEST_SKIP() << "genisoimage is needed";
    pyrovane::test::TempDir dir;
    struct Case {
        const char* name;
        VolumeKind kind;
        std::function<void(std::vector<uint8_t>&)> patch;
        // Left empty when the damage hits the name itself, so that the path under which the entry
        // is reported is not predicted. The test then checks only that exactly one entry has an
        // error.
        std::string bad;           // the entry reported with an error
        std::string goneBelowBad;  // an item that cannot appear any more
    };
    // The patches on directory records use offset 2 for the extent location, 10 for the data
    // length and 32 for the length of the name. "TOP.TXT;1" has nine characters, so a name length
    // of 200 runs far past the end of its record.
    std::vector<Case> cases = {
        {"file extent beyond the end", VolumeKind::RockRidge,
         [](auto& img) { putBoth32(img.data() + record(img, primaryRootLba(img), "TOP.TXT;1") + 2, 0x00FFFFF0); },
         "\\top.txt", ""},
        {"Joliet file of 4 GB", VolumeKind::Joliet,
         [](auto& img) {
             // The Joliet root is the one of the supplementary descriptor at 17.
             uint32_t root = le32(img.data() + 17 * 2048 + 156 + 2);
             // Joliet stores names as 16-bit big-endian characters, so the seven of "top.txt" take
             // 14 bytes. The length must be given, because the first byte is zero and would
             // otherwise end the string at once.
             const std::string name("\0t\0o\0p\0.\0t\0x\0t", 14);
             putBoth32(img.data() + record(img, root, name) + 10, 0xFFFFFFFF);
         },
         "\\top.txt", ""},
        {"folder extent beyond the end", VolumeKind::RockRidge,
         [](auto& img) { putBoth32(img.data() + record(img, primaryRootLba(img), "SUB") + 2, 0x7FFFFFF0); },
         "\\sub", "\\sub\\inner.txt"},
        {"name longer than its record", VolumeKind::Iso9660,
         [](auto& img) { img[record(img, primaryRootLba(img), "TOP.TXT;1") + 32] = 200; }, "", ""},
        {"UDF file entry with a bad checksum", VolumeKind::Udf,
         [](auto& img) {
             size_t fid = udfIdentifier(img, "inner.txt");
             uint32_t block = le32(img.data() + fid + 24);
             // The partition starts where the file set descriptor's block 0 is.
             int64_t fsd = findUdfTag(img, 256);
             // Block numbers count from the partition's start, and offset 12 of a tag holds the
             // block of its own descriptor. With the descriptor in sector 300 and its tag saying
             // 0, the partition starts at 300 and block 5 is sector 305.
             size_t fe = size_t(fsd - int64_t(le32(img.data() + size_t(fsd) * 2048 + 12)) + block) * 2048;
             // Byte 4 is the tag's checksum. XOR with a value other than zero is certain to change
             // it, so it can no longer match the other tag bytes.
             img[fe + 4] ^= 0x55;
         },
         "\\sub\\inner.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> img = bridgeImage(dir.path());
        c.patch(img);
        // The same damage that Report mode confines to one entry must end the whole walk in Fail
        // mode.
        EXPECT_EQ(walkCode(img, c.kind, BadEntries::Fail), 10);
        MemorySectorSource source(img);
        VolumeReader reader(source);
        reader.use(c.kind);
        std::map<std::string, TreeEntry> got;
        for (TreeEntry& t : reader.listTree(BadEntries::Report))
            got[t.discPath] = t;
        std::vector<std::string> errors;
        for (const auto& [path, t] : got)
            if (!t.entry.error.empty())
                errors.push_back(path);
        // This has to stop the test on failure, since errors[0] is used from here on.
        ASSERT_EQ(errors.size(), 1u);
        if (!c.bad.empty()) {
            EXPECT_EQ(errors[0], c.bad);
        }
        EXPECT_NE(got.at(errors[0]).entry.error.find("Corrupt file system"), std::string::npos);
        // An entry reported with an error stays in the list, but reading it must throw; otherwise
        // a caller could take a damaged file for an empty one.
        EXPECT_THROW(reader.readFile(got.at(errors[0]).entry, [](const uint8_t*, size_t) {}), FsError);
        // A folder whose extent is unusable is still listed itself, while nothing below it can be
        // found.
        if (!c.goneBelowBad.empty()) {
            EXPECT_EQ(got.count(c.goneBelowBad), 0u);
        }
        // Everything else is there and reads.
        auto find = [&](const std::string& sound, const std::string& plain) -> const TreeEntry* {
            // The plain ISO 9660 tree has uppercase names, the other three keep the source's
            // spelling. A missing path gives nullptr, so the caller can assert on it before using
            // the entry.
            auto it = got.find(c.kind == VolumeKind::Iso9660 ? plain : sound);
            return it == got.end() ? nullptr : &it->second;
        };
        const TreeEntry* zlast = find("\\zlast.bin", "\\ZLAST.BIN");
        ASSERT_NE(zlast, nullptr);
        EXPECT_EQ(contents(reader, zlast->entry), std::string(100000, 'z'));
        // The plain name is empty because Rock Ridge moved "h" elsewhere: in the plain ISO 9660
        // tree the file is not at this path, and the check below is skipped for that kind.
        const TreeEntry* bottom = find("\\a\\b\\c\\d\\e\\f\\g\\h\\i\\bottom.txt", "");
        if (c.kind != VolumeKind::Iso9660) {
            ASSERT_NE(bottom, nullptr);
            EXPECT_EQ(contents(reader, bottom->entry), "bottom\n");
        }
        if (c.goneBelowBad.empty()) {
            const TreeEntry* inner = find("\\sub\\inner.txt", "\\SUB\\INNER.TXT");
            // inner.txt is itself the damaged file in the UDF case, so only the other cases can
            // expect its 5000 bytes.
            if (c.bad != "\\sub\\inner.txt") {
                ASSERT_NE(inner, nullptr);
                EXPECT_EQ(contents(reader, inner->entry), std::string(5000, 'i'));
            }
        }
    }
}

TEST(TreeWalk, LookupsTakeTheExactCaseBeforeAFoldedOne)
{
    if (!haveProgram("genisoimage"))
        GTEST_SKIP() << "genisoimage is needed";
    pyrovane::test::TempDir dir;
    // Two folders and two files that differ only in case. The source file system must tell case
    // apart, or the second of each pair would land on the first.
    pyrovane::test::writeFile(dir / "src/Case/upper.txt", "upper\n");
    pyrovane::test::writeFile(dir / "src/case/lower.txt", "lower\n");
    pyrovane::test::writeFile(dir / "src/File.txt", "File\n");
    pyrovane::test::writeFile(dir / "src/file.txt", "file\n");
    std::string image = (dir / "case.iso").string();
    ASSERT_EQ(run({"genisoimage", "-quiet", "-J", "-R", "-udf", "-o", image, (dir / "src").string()}), 0);
    auto source = openImageFile(image);
    VolumeReader reader(*source);
    for (VolumeKind k : {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet}) {
        SCOPED_TRACE(int(k));
        reader.use(k);
        for (const char* name : {"File.txt", "file.txt"}) {
            auto e = reader.stat(std::string("\\") + name);
            ASSERT_TRUE(e.has_value()) << name;
            EXPECT_EQ(e->name, name);
            // The first four letters of the name are also the file's text, so the contents show
            // which of the two files was opened and not merely that one was found.
            EXPECT_EQ(contents(reader, *e), std::string(name, 4) + "\n");
        }
        // No item is spelled this way, so only the folded comparison can find one. Which of the
        // two files it gives is left open.
        EXPECT_TRUE(reader.stat("\\FILE.TXT").has_value());
        EXPECT_EQ(reader.stat("\\Case\\upper.txt").value().size, 6u);
        EXPECT_EQ(reader.stat("\\case\\lower.txt").value().size, 6u);
        // The exact match "case" settles the folder. The lookup must not go back and try "Case"
        // when the next part of the path is missing.
        EXPECT_FALSE(reader.stat("\\case\\upper.txt").has_value());
        ASSERT_EQ(reader.list("\\case").size(), 1u);
        EXPECT_EQ(reader.list("\\case")[0].name, "lower.txt");
        int files = 0;
        for (const TreeEntry& t : reader.listTree())
            files += !t.entry.isDir;
        EXPECT_EQ(files, 4);
    }
}

TEST(TreeWalk, AnEarlierSessionDoesNotTakeTheLastSessionsUdf)
{
    if (!haveProgram("xorriso"))
        GTEST_SKIP() << "xorriso is needed";
    pyrovane::test::TempDir dir;
    pyrovane::test::writeFile(dir / "one/first.txt", "first session\n");
    pyrovane::test::writeFile(dir / "two/second.txt", "second session\n");
    // The first session: plain ISO 9660 with Rock Ridge, by xorriso.
    std::filesystem::path image = dir / "two-sessions.iso";
    ASSERT_EQ(run({"xorriso", "-as", "mkisofs", "-R", "-o", image.string(), (dir / "one").string()}), 0);
    uint64_t firstEnd = std::filesystem::file_size(image) / 2048;
    // Rounds the end of the first session up to a multiple of 32 and adds 32 more sectors, so
    // there is a gap even when the end was already a multiple: 190 and 192 both give 224.
    const uint32_t secondStart = uint32_t((firstEnd + 31) / 32 * 32 + 32);

    // The second: ISO 9660 and UDF by our builder, placed at its start.
    Project project;
    project.addFile("\\", "second.txt", dir / "two/second.txt");
    BuildOptions options;
    options.kind = FileSystemKind::IsoUdf;
    // Sector numbers recorded in the session count from the start of the disc, so the builder must
    // be given the same start at which second.bin is copied into the image below.
    options.sessionStart = secondStart;
    ImageBuilder builder(project, options);
    builder.prepare();
    std::filesystem::path second = dir / "second.bin";
    {
        FileSectorSink sink(second);
        builder.write(sink);
        sink.close();
    }
    {
        std::string bytes = pyrovane::test::readFile(second);
        // Opening for input as well as output keeps the first session; output alone would empty
        // the file. Seeking past its end and writing there leaves the gap between the sessions
        // filled with zeros.
        std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(secondStart) * 2048);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    auto source = openImageFile(image);
    // UDF readers look for an anchor 256 sectors after the session's start, so the image has to
    // reach beyond that point for the last row below to mean anything.
    ASSERT_GT(source->sectorCount(), uint64_t(secondStart) + 256);

    struct Expect {
        uint32_t start;
        uint64_t end; // 0: let the reader find it
        bool udf;
        std::string name, text;
    };
    // The first two rows read the same session, once with its end found by the reader and once
    // with it given. UDF anchors may also lie at the end of a medium, which here belongs to the
    // second session, so hasUdf must stay false for both.
    for (const Expect& e : {Expect{0, 0, false, "first.txt", "first session\n"},
                            Expect{0, firstEnd, false, "first.txt", "first session\n"},
                            Expect{secondStart, 0, true, "second.txt", "second session\n"}}) {
        SCOPED_TRACE(std::to_string(e.start) + " to " + std::to_string(e.end));
        VolumeReader reader(*source, e.start, e.end);
        EXPECT_EQ(reader.info().hasUdf, e.udf);
        EXPECT_TRUE(reader.info().hasIso);
        std::vector<DirEntry> root = reader.list("\\");
        ASSERT_EQ(root.size(), 1u);
        EXPECT_EQ(root[0].name, e.name);
        EXPECT_EQ(contents(reader, root[0]), e.text);
    }
}

TEST(TreeWalk, SoundImagesOfOtherWritersWalkTheSameEitherWay)
{
    if (!haveProgram("genisoimage") || !haveProgram("xorriso"))
        GTEST_SKIP() << "genisoimage and xorriso are needed";
    pyrovane::test::TempDir dir;
    SourceTree tree = makeSourceTree(dir / "src");
    const std::vector<std::vector<std::string>> makers = {
        {"genisoimage", "-quiet", "-J", "-R", "-udf", "-o"},
        {"xorriso", "-as", "mkisofs", "-J", "-R", "-o"},
    };
    // The arguments are taken by value because the image and the source folder are appended to
    // them. "-o" comes last in each list, so the image path has to be added first.
    for (std::vector<std::string> args : makers) {
        SCOPED_TRACE(args[0]);
        std::string image = (dir / (args[0] + ".iso")).string();
        args.push_back(image);
        args.push_back(tree.root.string());
        ASSERT_EQ(run(args), 0);
        auto source = openImageFile(image);
        VolumeReader reader(*source);
        for (VolumeKind k : {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660}) {
            // The xorriso command does not ask for UDF, so that kind is passed over for its image.
            if (!reader.has(k))
                continue;
            SCOPED_TRACE(int(k));
            reader.use(k);
            std::vector<TreeEntry> failing = reader.listTree(BadEntries::Fail);
            std::vector<TreeEntry> reporting = reader.listTree(BadEntries::Report);
            ASSERT_EQ(failing.size(), reporting.size());
            size_t files = 0;
            // Comparing by index also requires both modes to list the items in the same order.
            for (size_t i = 0; i < failing.size(); ++i) {
                EXPECT_EQ(failing[i].discPath, reporting[i].discPath);
                EXPECT_EQ(reporting[i].entry.error, "") << reporting[i].discPath;
                files += !failing[i].entry.isDir;
            }
            // Plain ISO 9660 shows a folder Rock Ridge relocated as a file.
            if (k != VolumeKind::Iso9660) {
                EXPECT_EQ(files, tree.files.size());
            }
        }
    }
}

namespace {

// The sectors of an image, some of which cannot be read.
class DamagedSource final : public SectorSource {
public:
    DamagedSource(std::vector<uint8_t> bytes, std::vector<uint64_t> bad) : image_(std::move(bytes)), bad_(std::move(bad)) {}
    uint64_t sectorCount() const override { return image_.sectorCount(); }
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override
    {
        // One bad sector fails the whole request before anything is copied. With sector 16 bad,
        // reading 16 sectors from 0 succeeds, while 17 from 0 or one from 16 fails.
        for (uint64_t b : bad_)
            if (b >= lba && b < lba + count)
                return false;
        return image_.read(lba, count, out);
    }

private:
    MemorySectorSource image_;
    std::vector<uint64_t> bad_;
};

} // namespace

// A volume descriptor that cannot be read is damage, not the absence of
// ISO 9660: alone, the session is refused as unreadable (not taken for one
// without a file system); beside a sound UDF half, that half is used.
TEST(TreeWalk, AnUnreadableDescriptorIsDamageNotAbsence)
{
    if (!haveProgram("genisoimage"))
        GTEST_SKIP() << "genisoimage is needed";
    pyrovane::test::TempDir dir;
    pyrovane::test::writeFile(dir / "src/a.txt", "a\n");
    for (const bool bridge : {false, true}) {
        SCOPED_TRACE(bridge ? "ISO+UDF" : "ISO 9660 only");
        const auto image = dir / (bridge ? "bridge.iso" : "iso.iso");
        std::vector<std::string> args{"genisoimage", "-quiet", "-J", "-R"};
        if (bridge)
            args.push_back("-udf");
        args.insert(args.end(), {"-o", image.string(), (dir / "src").string()});
        ASSERT_EQ(run(args), 0);
        // Sector 16 is where the ISO 9660 volume descriptors begin, so the reader loses the first
        // one while the rest of the image stays readable.
        DamagedSource source(loadBytes(image), {16});
        if (!bridge) {
            try {
                // Construction alone must throw, since the descriptors are needed to open the
                // volume.
                VolumeReader reader(source);
                ADD_FAILURE() << "a session without its descriptor was read";
            } catch (const FsError& e) {
                EXPECT_EQ(e.code(), errUnreadableSector) << e.what();
            }
            continue;
        }
        VolumeReader reader(source);
        EXPECT_FALSE(reader.info().hasIso);
        EXPECT_TRUE(reader.info().hasUdf);
        // The single item is a.txt, which can only have come from the UDF half, as hasIso is
        // false.
        ASSERT_EQ(reader.listTree().size(), 1u);
    }
}
