// The reader against images made by independent writers: genisoimage,
// xorriso and mkudffs.

#include "image_tools.h"

#include "engine/fs/fs_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

using namespace pyrovane::fs;
using namespace readertest;

namespace {

// The names only label traces and failure messages, so no check depends on their wording. The
// switch has no default; the "?" after it is reached only by a value that none of the cases lists.
const char* kindName(VolumeKind k)
{
    switch (k) {
    case VolumeKind::Iso9660: return "ISO 9660";
    case VolumeKind::Joliet: return "Joliet";
    case VolumeKind::RockRidge: return "Rock Ridge";
    case VolumeKind::Udf: return "UDF";
    }
    return "?";
}

// One row runs one image maker and says what the reader must find. The first entry of args is also
// the program looked up before the run. The order in kinds matters at its front: the first kind
// must be the one the reader selects by itself, while the others may stand in any order.
struct MakerCase {
    const char* name;
    std::vector<std::string> args; // "{out}" and "{src}" are replaced
    std::vector<VolumeKind> kinds;
    int offsetMinutes; // zone offset the times carry; -1: not checked
    std::vector<VolumeKind> hiddenKinds; // kinds in which secret.txt is hidden
};

// The genisoimage rows expect 330 because the test runs the makers with TZ=Asia/Kolkata, which is
// UTC+5:30: 5 * 60 + 30 = 330 minutes. In the first row UDF is missing from hiddenKinds although
// -hidden is given, so secret.txt must show as not hidden there and as hidden in the other three
// kinds.
const std::vector<MakerCase>& makerCases()
{
    static const std::vector<MakerCase> cases = {
        {"genisoimage -J -R -udf",
         {"genisoimage", "-quiet", "-J", "-R", "-udf", "-hidden", "secret.txt", "-V", "PYROTEST", "-o", "{out}", "{src}"},
         {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660},
         330,
         {VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660}},
        {"genisoimage level 1",
         {"genisoimage", "-quiet", "-D", "-hidden", "secret.txt", "-V", "PYROTEST", "-o", "{out}", "{src}"},
         {VolumeKind::Iso9660},
         330,
         {VolumeKind::Iso9660}},
        {"genisoimage -iso-level 3 -J",
         {"genisoimage", "-quiet", "-D", "-iso-level", "3", "-J", "-joliet-long", "-V", "PYROTEST", "-o", "{out}", "{src}"},
         {VolumeKind::Joliet, VolumeKind::Iso9660},
         330,
         {}},
        {"xorriso -as mkisofs -J -R",
         {"xorriso", "-as", "mkisofs", "-J", "-R", "-V", "PYROTEST", "-o", "{out}", "{src}"},
         {VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660},
         -1,
         {}},
    };
    return cases;
}

// Takes args by value, so the shared static table keeps its placeholders for later use. Only an
// argument that is exactly "{out}" or "{src}" is replaced; one that merely contains such text
// stays as it is.
std::vector<std::string> substitute(std::vector<std::string> args, const std::string& out, const std::string& src)
{
    for (std::string& a : args) {
        if (a == "{out}")
            a = out;
        else if (a == "{src}")
            a = src;
    }
    return args;
}

// Folders that writers add to hold relocated deep folders.
bool isRelocationFolder(const std::string& path)
{
    return path == "\\rr_moved" || path == "\\.rr_moved" || path == "\\RR_MOVED";
}

// For kinds that keep the source names: looks up each expected path, then compares counts to catch
// surplus items. The ASSERT macros need a void function and leave only this one, so the caller
// still goes on to its next kind.
void checkFullNames(const SourceTree& tree, const std::map<std::string, Collected>& got, const MakerCase& c,
                    VolumeKind kind)
{
    for (const std::string& folder : tree.folders) {
        auto it = got.find(folder);
        ASSERT_NE(it, got.end()) << folder;
        EXPECT_TRUE(it->second.entry.isDir) << folder;
    }
    bool hiddenExpected = std::count(c.hiddenKinds.begin(), c.hiddenKinds.end(), kind) > 0;
    for (const SourceFile& f : tree.files) {
        auto it = got.find(f.path);
        ASSERT_NE(it, got.end()) << f.path;
        const DirEntry& e = it->second.entry;
        EXPECT_FALSE(e.isDir) << f.path;
        EXPECT_EQ(e.size, f.bytes.size()) << f.path;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both file contents; the
        // message gives just the path.
        EXPECT_TRUE(it->second.bytes == f.bytes) << f.path;
        // The instant must match for every maker, even in rows whose zone offset is not checked.
        EXPECT_EQ(e.modified.seconds, tree.mtime) << f.path;
        if (c.offsetMinutes >= 0) {
            EXPECT_EQ(e.modified.utcOffsetMinutes, c.offsetMinutes) << f.path;
        }
        EXPECT_EQ(e.hidden, hiddenExpected && f.path == "\\secret.txt") << f.path;
    }
    // Each expected path was found above, so an equal count proves that the volume holds nothing
    // else. Relocation folders are taken off first, since the source tree does not have them.
    size_t expected = tree.folders.size() + tree.files.size();
    size_t extra = 0;
    for (const auto& [path, item] : got)
        if (isRelocationFolder(path))
            ++extra;
    EXPECT_EQ(got.size() - extra, expected);
}

// Plain ISO 9660 names are the writer's own short forms: compare contents.
// Empty files are left out, since the plain tree of a Rock Ridge image also
// shows the empty placeholder files that stand for relocated folders.
void checkContents(const SourceTree& tree, const std::map<std::string, Collected>& got)
{
    // Contents are compared as sorted lists, not as sets: two files with the same bytes must turn
    // up twice, and a lost or doubled file makes the lists differ.
    std::vector<std::string> want, have;
    for (const SourceFile& f : tree.files)
        if (!f.bytes.empty())
            want.push_back(f.bytes);
    for (const auto& [path, item] : got) {
        if (item.entry.isDir || item.bytes.empty())
            continue;
        have.push_back(item.bytes);
        EXPECT_EQ(item.entry.modified.seconds, tree.mtime) << path;
        EXPECT_EQ(item.entry.size, item.bytes.size()) << path;
        // Disc paths are joined with backslashes, so a forward slash may not appear anywhere in
        // one.
        EXPECT_EQ(path.find('/'), std::string::npos);
    }
    std::sort(want.begin(), want.end());
    std::sort(have.begin(), have.end());
    EXPECT_TRUE(want == have);
}

} // namespace

TEST(IndependentImages, EveryNameSpaceReproducesTheSourceTree)
{
    pyrovane::test::TempDir dir;
    SourceTree tree = makeSourceTree(dir / "src");
    for (const MakerCase& c : makerCases()) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP returns from the test body, so a missing program ends the test for the
        // remaining rows too.
        if (!haveProgram(c.args[0]))
            GTEST_SKIP() << c.args[0] << " is not installed";
        std::string image = (dir / "image.iso").string();
        // All rows write to the same path. Removing the old image keeps a row from reading the
        // result of the one before; on the first pass there is no file, which remove accepts.
        std::filesystem::remove(image);
        ASSERT_EQ(run(substitute(c.args, image, tree.root.string()), {"TZ=Asia/Kolkata"}), 0);

        // The source is declared before the reader built on it, so it is destroyed after it.
        auto source = openImageFile(image);
        VolumeReader reader(*source);
        // All four kinds are asked for, not just the expected ones, so a kind reported by mistake
        // fails too. The level 1 row, for example, may report ISO 9660 alone.
        for (VolumeKind k : {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet, VolumeKind::Iso9660})
            EXPECT_EQ(reader.has(k), std::count(c.kinds.begin(), c.kinds.end(), k) > 0) << kindName(k);
        // Has to come before the loop below, which changes the kind in use.
        EXPECT_EQ(reader.inUse(), c.kinds.front());
        EXPECT_EQ(reader.info().isoLabel, "PYROTEST");
        for (VolumeKind k : c.kinds) {
            SCOPED_TRACE(kindName(k));
            reader.use(k);
            auto got = collect(reader);
            if (k == VolumeKind::Iso9660)
                checkContents(tree, got);
            else
                checkFullNames(tree, got, c, k);
        }
    }
}

TEST(IndependentImages, PathsAreFoundIgnoringCaseAndMissingOnesAreReported)
{
    pyrovane::test::TempDir dir;
    SourceTree tree = makeSourceTree(dir / "src");
    std::string image = (dir / "image.iso").string();
    ASSERT_EQ(run({"genisoimage", "-quiet", "-J", "-R", "-udf", "-o", image, tree.root.string()}), 0);
    auto source = openImageFile(image);
    VolumeReader reader(*source);
    for (VolumeKind k : {VolumeKind::Udf, VolumeKind::RockRidge, VolumeKind::Joliet}) {
        SCOPED_TRACE(kindName(k));
        reader.use(k);
        // The lookup ignores case, but the entry carries the name as stored on the disc, not as it
        // was asked for.
        auto inner = reader.stat("\\SUB\\Inner.TXT");
        ASSERT_TRUE(inner.has_value());
        EXPECT_EQ(inner->name, "inner.txt");
        EXPECT_EQ(inner->size, 2048u);
        // The literal is cut into pieces because a \x escape takes in every hex digit that
        // follows: \x8F directly before C would be read as \x8FC.
        auto unicode = reader.stat("\\\xC3\xBCN\xC3\x8F" "C\xC3\x98" "D\xC3\x89 \xD0\xA4\xD0\x90\xD0\x99\xD0\x9B.TXT");
        EXPECT_TRUE(unicode.has_value());
        auto rootList = reader.list("\\");
        // An empty path and a single backslash both mean the root.
        EXPECT_EQ(reader.list("").size(), rootList.size());
        EXPECT_FALSE(reader.stat("\\sub\\missing.txt").has_value());
        // A file used as a folder in the middle of a path gives an empty result from stat, not an
        // exception.
        EXPECT_FALSE(reader.stat("\\readme.txt\\below").has_value());
        try {
            reader.list("\\no such folder");
            ADD_FAILURE() << "listing a missing folder succeeded";
        } catch (const FsError& e) {
            EXPECT_EQ(e.code(), errPathNotFound);
        }
        // Unlike stat, list throws when the path cannot be listed, here because it names a file.
        EXPECT_THROW(reader.list("\\readme.txt"), FsError);

        // Session import creates folders before their contents.
        std::set<std::string> folders = {""};
        // A parent is the text before the last backslash: "\sub\inner.txt" gives "\sub", and
        // "\readme.txt" gives "", the root put into the set beforehand. Since folders are added
        // only as they are met, an item listed ahead of its folder fails.
        for (const TreeEntry& t : reader.listTree()) {
            std::string parent = t.discPath.substr(0, t.discPath.rfind('\\'));
            EXPECT_TRUE(folders.count(parent)) << t.discPath;
            // Relocation folders are not recorded, which keeps the final count equal to the source
            // folders plus the root. An item listed below one would fail the parent check.
            if (t.entry.isDir && !isRelocationFolder(t.discPath))
                folders.insert(t.discPath);
        }
        EXPECT_EQ(folders.size(), tree.folders.size() + 1);
    }
}

namespace {

struct UdfCase {
    const char* media;
    const char* revision;
    // The revision with its digits read as hex: "2.01" is 0x0201, with 2 in the high byte and 01
    // in the low byte.
    uint16_t expectRevision;
    const char* extra = nullptr; // one more mkudffs option
};

} // namespace

TEST(IndependentImages, EmptyUdfVolumesOfEveryRevisionAndPartitionKind)
{
    if (!haveProgram("mkudffs"))
        GTEST_SKIP() << "mkudffs is not installed";
    // hd: physical partition; cdr, bdr: virtual partition with its allocation
    // table; cdrw, dvdrw: sparable partition.
    const UdfCase cases[] = {
        {"hd", "1.02", 0x0102},   {"hd", "1.50", 0x0150},   {"hd", "2.00", 0x0200},
        {"hd", "2.01", 0x0201},   {"cdr", "1.50", 0x0150},  {"cdr", "2.00", 0x0200},
        {"cdr", "2.01", 0x0201},  {"cdr", "2.50", 0x0250},  {"cdr", "2.60", 0x0260},
        {"bdr", "2.50", 0x0250},  {"bdr", "2.60", 0x0260},  {"cdrw", "1.50", 0x0150},
        {"cdrw", "2.00", 0x0200}, {"cdrw", "2.01", 0x0201}, {"dvdrw", "1.50", 0x0150},
        {"dvdrw", "2.01", 0x0201}, {"hd", "2.01", 0x0201, "--strategy=4096"},
        {"hd", "2.01", 0x0201, "--ad=short"}, {"hd", "2.00", 0x0200, "--noefe"},
        {"cdr", "2.01", 0x0201, "--closed"},
    };
    pyrovane::test::TempDir dir;
    for (const UdfCase& c : cases) {
        // Serves as trace text and as the volume label, which the reader must return unchanged.
        // The " x" marks rows that carry an extra option.
        std::string label = std::string("Vol ") + c.media + " " + c.revision + (c.extra ? " x" : "");
        SCOPED_TRACE(label);
        std::string image = (dir / "udf.img").string();
        std::filesystem::remove(image);
        std::vector<std::string> args = {"mkudffs", "--new-file", "--media-type=" + std::string(c.media),
                                         "--blocksize=2048", "--udfrev=" + std::string(c.revision), "--label=" + label};
        if (c.extra)
            args.push_back(c.extra);
        // The image path and the block count come after all options, so the extra one must be
        // added before them. 3000 blocks of 2048 bytes make an image of 6,144,000 bytes.
        args.insert(args.end(), {image, "3000"});
        ASSERT_EQ(run(args), 0);
        auto source = openImageFile(image);
        VolumeReader reader(*source);
        EXPECT_TRUE(reader.info().hasUdf);
        EXPECT_FALSE(reader.info().hasIso);
        EXPECT_EQ(reader.inUse(), VolumeKind::Udf);
        // Selecting a kind that the volume lacks throws instead of falling back to another.
        EXPECT_THROW(reader.use(VolumeKind::Iso9660), FsError);
        EXPECT_EQ(reader.info().udfLabel, label);
        EXPECT_EQ(reader.info().udfRevision, c.expectRevision);
        // An empty volume; writers may add hidden system files of their own.
        for (const TreeEntry& t : reader.listTree())
            EXPECT_TRUE(t.entry.hidden) << t.discPath;
        auto root = reader.stat("\\");
        ASSERT_TRUE(root.has_value());
        EXPECT_TRUE(root->isDir);
        // The mask keeps only the permission bits, so other bits in mode do not affect the
        // comparison.
        EXPECT_EQ(root->mode & 0777, 0755u);
    }
}

namespace {

// Returns the start sectors in the order xorriso prints them. The exit code is not looked at: when
// the run fails, no line matches and the result is empty, which the caller catches by checking the
// size.
std::vector<uint32_t> sessionStarts(const std::string& image)
{
    std::string out;
    run({"xorriso", "-indev", image, "-toc"}, {}, &out);
    std::vector<uint32_t> starts;
    // The first number on the line, the session's index, is matched but not captured; the second
    // is the start. "ISO session : 2 , 224 ," gives 224. The regex and the text need to be named
    // variables, as the iterator refers to both while it runs.
    std::regex line(R"(ISO session\s*:\s*\d+\s*,\s*(\d+)\s*,)");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        starts.push_back(uint32_t(std::stoul((*it)[1])));
    return starts;
}

} // namespace

TEST(IndependentImages, TwoSessionImageReadsEachSession)
{
    if (!haveProgram("xorriso"))
        GTEST_SKIP() << "xorriso is not installed";
    pyrovane::test::TempDir dir;
    pyrovane::test::writeFile(dir / "one/kept.txt", "first session\n");
    pyrovane::test::writeFile(dir / "one/gone.txt", "removed later\n");
    pyrovane::test::writeFile(dir / "two/added.txt", std::string(70000, 'x'));
    std::string image = (dir / "ms.iso").string();
    ASSERT_EQ(run({"xorriso", "-outdev", image, "-joliet", "on", "-map", (dir / "one").string(), "/", "-commit"}), 0);
    // The second run loads the image and writes back to it, adding one file and dropping another.
    // The "--" ends the list of paths for -rm; without it -commit would be taken as one more path.
    ASSERT_EQ(run({"xorriso", "-indev", image, "-outdev", image, "-joliet", "on", "-map",
                   (dir / "two/added.txt").string(), "/added.txt", "-rm", "/gone.txt", "--", "-commit"}),
              0);
    std::vector<uint32_t> starts = sessionStarts(image);
    ASSERT_EQ(starts.size(), 2u);

    auto source = openImageFile(image);
    struct Expect {
        uint32_t start;
        std::vector<std::string> names;
    };
    // Each session is opened by its start sector on the same source. The later one must lack
    // gone.txt, while the earlier one must still list it and know nothing of added.txt.
    for (const Expect& e : {Expect{starts[1], {"added.txt", "kept.txt"}}, Expect{starts[0], {"gone.txt", "kept.txt"}}}) {
        SCOPED_TRACE(e.start);
        VolumeReader reader(*source, e.start);
        EXPECT_EQ(reader.info().sessionStart, e.start);
        for (VolumeKind k : {VolumeKind::RockRidge, VolumeKind::Joliet}) {
            reader.use(k);
            std::vector<std::string> names;
            for (const DirEntry& d : reader.list("\\"))
                names.push_back(d.name);
            // Makes the comparison independent of listing order, so the expected names above must
            // be written in sorted order.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, e.names) << kindName(k);
        }
        // Joliet is still in use from the last pass of the loop, so the data is read through it.
        // If the file were missing, the map's [] would yield an empty item and the comparison
        // below would fail.
        auto kept = collect(reader)["\\kept.txt"];
        EXPECT_EQ(kept.bytes, "first session\n");
    }
    // No kind is chosen here, so the reader's own choice is tested. The 70,000 bytes need 35
    // sectors of 2048, the last holding only 368, so the end of the data must be cut to the file's
    // size.
    VolumeReader last(*source, starts[1]);
    EXPECT_EQ(collect(last)["\\added.txt"].bytes, std::string(70000, 'x'));
}

TEST(IndependentImages, BootCatalogOfAnElToritoImage)
{
    pyrovane::test::TempDir dir;
    std::string boot;
    // Each byte is i * 7 cut to 8 bits: i = 37 gives 259, stored as 3. The 4096 bytes fill two
    // sectors of 2048 exactly.
    for (int i = 0; i < 4096; ++i)
        boot += char(i * 7);
    pyrovane::test::writeFile(dir / "src/boot.img", boot);
    pyrovane::test::writeFile(dir / "src/other.txt", "x");
    std::string image = (dir / "boot.iso").string();
    ASSERT_EQ(run({"genisoimage", "-quiet", "-R", "-b", "boot.img", "-c", "boot.cat", "-no-emul-boot",
                   "-boot-load-size", "4", "-o", image, (dir / "src").string()}),
              0);
    auto source = openImageFile(image);
    VolumeReader reader(*source);
    ASSERT_TRUE(reader.info().hasElTorito);
    const BootCatalogInfo& b = reader.info().boot;
    EXPECT_TRUE(b.bootable);
    EXPECT_EQ(b.platform, 0);
    EXPECT_EQ(b.emulation, 0);
    // This is the value given to -boot-load-size, counted in El Torito's 512-byte sectors, thus
    // 2048 bytes. It does not follow from the size of boot.img, which would be 8 such sectors.
    EXPECT_EQ(b.sectorCount, 4);
    auto entry = reader.stat("\\boot.img");
    ASSERT_TRUE(entry.has_value());
    ASSERT_FALSE(entry->extents.empty());
    // The catalog's pointer is checked against the place where the directory tree puts the same
    // file, so two separately parsed structures must agree.
    EXPECT_EQ(b.imageLba, entry->extents[0].lba);
    // The -c option makes the catalog visible as a file, which gives its position a second source
    // in the same way.
    auto catalog = reader.stat("\\boot.cat");
    ASSERT_TRUE(catalog.has_value());
    EXPECT_EQ(b.catalogLba, catalog->extents[0].lba);

    // The same folder without -b: boot.img is then an ordinary file, and its presence alone must
    // not make the image count as bootable.
    std::string plain = (dir / "plain.iso").string();
    ASSERT_EQ(run({"genisoimage", "-quiet", "-R", "-o", plain, (dir / "src").string()}), 0);
    auto plainSource = openImageFile(plain);
    EXPECT_FALSE(VolumeReader(*plainSource).info().hasElTorito);
}
