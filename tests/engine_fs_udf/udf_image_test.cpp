#include "udf_test_driver.h"
#include "udf_tree.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/udf/udf_writer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <udfread/udfread.h>

#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>

#include <string>
#include <unistd.h>

using namespace pyrovane;
using namespace pyrovane::fs;
using namespace pyrovane::test;

namespace {

const char* revisionText(TUDFVersion v)
{
    static const char* texts[] = {"1.02", "1.50", "2.00", "2.01", "2.50", "2.60"};
    return texts[v];
}

struct ImageCase {
    TUDFVersion version;
    TUDFPartitionType partition;
};

std::string caseName(const testing::TestParamInfo<ImageCase>& info)
{
    static const char* parts[] = {"physical", "virtual", "sparable"};
    std::string v = revisionText(info.param.version);
    v.erase(v.find('.'), 1);
    return "udf" + v + "_" + parts[info.param.partition];
}

class UdfImage : public testing::TestWithParam<ImageCase> {};

} // namespace

// Every revision and partition type. udfinfo judges the volume structures
// of all of them (revision, label, access type, counts, partition layout);
// libudfread and 7-Zip, which know physical and metadata partitions only,
// also list and read back every file of those.
TEST_P(UdfImage, IndependentReadersSeeTheWholeTree)
{
    TempDir dir("udf-image");
    Project project;
    const TreeContent expected = makeSampleTree(dir / "src", project);
    BuildOptions options;
    options.kind = FileSystemKind::Udf;
    options.volumeLabel = "PYRO_TEST";
    options.udfVersion = GetParam().version;
    options.udfPartition = GetParam().partition;
    const auto image = dir / "image.udf";
    buildUdfImage(project, options, image);
    const TUDFPartitionType effective = effectiveUdfPartition(GetParam().version, GetParam().partition);

    const auto info = runTool({"udfinfo", image.string()});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    const std::string revision = revisionText(GetParam().version);
    EXPECT_EQ(udfinfoValue(info.output, "udfwriterev"), revision) << info.output;
    // 2.60 volumes are readable by 2.50 readers and say so.
    EXPECT_EQ(udfinfoValue(info.output, "udfrev"), revision == "2.60" ? "2.50" : revision);
    EXPECT_EQ(udfinfoValue(info.output, "label"), "PYRO_TEST");
    EXPECT_EQ(udfinfoValue(info.output, "integrity"), "closed");
    const char* access[] = {"readonly", "writeonce", "rewritable"};
    EXPECT_EQ(udfinfoValue(info.output, "accesstype"), access[effective]);
    EXPECT_EQ(udfinfoValue(info.output, "numfiles"), std::to_string(expected.files.size()));
    EXPECT_EQ(udfinfoValue(info.output, "numdirs"), std::to_string(expected.folders.size() + 1));

    // The partition maps a reader must meet for this partition type.
    const std::string bytes = readFile(image);
    const bool metadata = GetParam().version >= uv250 && effective != upVirtual;
    EXPECT_EQ(bytes.find("*UDF Metadata Partition") != std::string::npos, metadata);
    EXPECT_EQ(bytes.find("*UDF Virtual Partition") != std::string::npos, effective == upVirtual);
    EXPECT_EQ(bytes.find("*UDF Sparable Partition") != std::string::npos, effective == upSparable);

    // The engine's reader knows every partition type; it also reports the
    // hidden characteristic, which no reader above shows.
    std::set<std::string> hidden;
    EXPECT_EQ(readWithVolumeReader(image, &hidden), expected);
    EXPECT_EQ(hidden, (std::set<std::string>{"hidden.txt", "hidden folder"}));

    if (effective != upPhysical)
        return;
    std::string label;
    EXPECT_EQ(readWithLibudfread(image, &label), expected);
    EXPECT_EQ(label, "PYRO_TEST");

    const auto out = dir / "x";
    const auto x = runTool({"7z", "x", "-y", "-o" + out.string(), image.string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(readFolder(out), expected);
}

INSTANTIATE_TEST_SUITE_P(AllRevisions, UdfImage,
                         testing::Values(ImageCase{uv102, upPhysical}, ImageCase{uv102, upVirtual},
                                         ImageCase{uv102, upSparable}, ImageCase{uv150, upPhysical},
                                         ImageCase{uv150, upVirtual}, ImageCase{uv150, upSparable},
                                         ImageCase{uv200, upPhysical}, ImageCase{uv200, upVirtual},
                                         ImageCase{uv200, upSparable}, ImageCase{uv201, upPhysical},
                                         ImageCase{uv201, upVirtual}, ImageCase{uv201, upSparable},
                                         ImageCase{uv250, upPhysical}, ImageCase{uv250, upVirtual},
                                         ImageCase{uv250, upSparable}, ImageCase{uv260, upPhysical},
                                         ImageCase{uv260, upVirtual}, ImageCase{uv260, upSparable}),
                         caseName);

namespace {

BuildOptions udfOptions(TUDFVersion version, TUDFPartitionType partition = upPhysical)
{
    BuildOptions options;
    options.kind = FileSystemKind::Udf;
    options.volumeLabel = "TEST";
    options.udfVersion = version;
    options.udfPartition = partition;
    return options;
}

std::string repeat(const std::string& unit, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

} // namespace

// A file identifier holds at most 255 bytes of d-characters including the
// compression id: 254 narrow or 127 wide characters. Longer names fail the
// layout instead of being cut. A source file's name that is not UTF-8 is
// written with "_" for each byte that is not, as other writers do.
TEST(UdfNames, NamesBeyondWhatUdfHoldsAreRefused)
{
    struct Case {
        std::string name;
        bool fits;
        std::string written; // the name on the disc, when not the name itself
    };
    const std::vector<Case> cases = {
        {std::string(254, 'a'), true, ""},
        {std::string(255, 'a'), false, ""},
        {repeat("\xC3\xA9", 254), true, ""},        // é: narrow, 254 characters
        {repeat("\xC3\xA9", 255), false, ""},
        {repeat("\xE6\x97\xA5", 127), true, ""},    // wide: 1 + 2 * 127 = 255 bytes
        {repeat("\xE6\x97\xA5", 128), false, ""},
        {"bad \xFF\xFE name", true, "bad __ name"},
        {"cut \xE6\x97", true, "cut __"},
        {"caf\xE9.txt", true, "caf_.txt"},
        {"back\\slash", true, "back_slash"},
    };
    for (const auto& c : cases) {
        TempDir dir("udf-names");
        writeFile(dir / "source", "content");
        Project project;
        project.addFile("\\", c.name, dir / "source");
        const auto image = dir / "image.udf";
        if (!c.fits) {
            try {
                buildUdfImage(project, udfOptions(uv201), image);
                ADD_FAILURE() << "accepted a name of " << c.name.size() << " bytes";
            } catch (const FsError& e) {
                EXPECT_EQ(e.code(), errInvalidName);
            }
            continue;
        }
        buildUdfImage(project, udfOptions(uv201), image);
        TreeContent expected;
        expected.files[c.written.empty() ? c.name : c.written] = "content";
        EXPECT_EQ(readWithLibudfread(image), expected) << c.name.size() << " bytes";
    }
}

// Folder identifiers are written from the names as they are when the image
// streams. A name changed on the node itself (past the project, so the
// preparation still counts as current) must fail the write instead of
// writing identifiers past the folder's planned end or leaving part of it
// empty.
TEST(UdfNames, NameChangedAfterPrepareFailsTheWrite)
{
    for (const std::string& newName : {std::string(200, 'x'), std::string("y")}) {
        TempDir dir("udf-renamed");
        writeFile(dir / "source", "content");
        Project project;
        project.createDir("\\folder");
        for (int i = 0; i < 40; ++i)
            project.addFile("\\folder", "entry " + std::to_string(i) + " with a name of some length", dir / "source");
        ImageBuilder builder(project, udfOptions(uv201));
        builder.prepare();
        project.find("\\folder\\entry 7 with a name of some length")->name = newName;
        ASSERT_TRUE(builder.prepared());
        try {
            FileSectorSink sink(dir / "image.udf");
            builder.write(sink);
            sink.close();
            ADD_FAILURE() << "wrote a folder whose names no longer fit its plan (" << newName.size() << " bytes)";
        } catch (const FsError& e) {
            EXPECT_EQ(e.code(), errNotPrepared);
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "image.udf"));
    }
}

// Times are recorded as local time with the zone offset they were taken in:
// a reader converting to UTC must get the original moment back.
TEST(UdfTimes, ReadersRecoverTheMomentFromLocalTimeAndOffset)
{
    TempDir dir("udf-times");
    writeFile(dir / "source", "x");
    Project project;
    Node& file = project.addFile("\\", "dated.txt", dir / "source");
    // 2024-02-29 23:30:15 UTC, recorded two hours east and five hours west.
    file.modified = FileTime{1709249415, 0, 120};
    file.accessed = FileTime{1709249415 - 86400, 0, -300};
    const auto image = dir / "image.udf";
    buildUdfImage(project, udfOptions(uv102), image);

    const auto listing = runTool({"7z", "l", "-slt", image.string()}, {"TZ=UTC"});
    ASSERT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find("Modified = 2024-02-29 23:30:15"), std::string::npos) << listing.output;
    EXPECT_NE(listing.output.find("Accessed = 2024-02-28 23:30:15"), std::string::npos) << listing.output;
}

// A file above 4 GB: the 64-bit length is recorded and the data is split into
// extents of at most 1 GB - 2048 bytes that follow one another exactly.
TEST(UdfLargeFile, FileAboveFourGigabytesReadsBackAcrossExtentBoundaries)
{
    TempDir dir("udf-large");
    const uint64_t size = (uint64_t{4} << 30) + 12345;
    const uint64_t extent = (uint64_t{1} << 30) - 2048;
    const std::vector<uint64_t> marks = {0, extent - 8, 2 * extent - 8, 4 * extent - 8, size - 16};
    // The sparse source goes to memory when it can: reading holes of a
    // tmpfs file costs nothing, on a disk file system seconds.
    const bool shm = std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0;
    const auto source = shm ? std::filesystem::path("/dev/shm") / dir.path().filename() : dir / "big";
    struct Remove {
        std::filesystem::path file;
        ~Remove() { std::error_code ec; std::filesystem::remove(file, ec); }
    } removeSource{source};
    {
        writeFile(source, "");
        std::filesystem::resize_file(source, size);
        std::fstream f(source, std::ios::in | std::ios::out | std::ios::binary);
        for (uint64_t m : marks) {
            f.seekp(static_cast<std::streamoff>(m));
            f << "MARK" << std::setw(12) << std::setfill('0') << m;
        }
    }
    Project project;
    project.addFile("\\", "huge.bin", source);
    const auto image = dir / "image.udf";
    buildUdfImage(project, udfOptions(uv250), image);

    std::unique_ptr<udfread, void (*)(udfread*)> udf(udfread_init(), udfread_close);
    ASSERT_GE(udfread_open(udf.get(), image.c_str()), 0);
    UDFFILE* f = udfread_file_open(udf.get(), "/huge.bin");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(static_cast<uint64_t>(udfread_file_size(f)), size);
    for (uint64_t m : marks) {
        char buffer[16];
        ASSERT_EQ(udfread_file_seek(f, static_cast<int64_t>(m), UDF_SEEK_SET), static_cast<int64_t>(m));
        ASSERT_EQ(udfread_file_read(f, buffer, sizeof buffer), 16);
        std::ostringstream expected;
        expected << "MARK" << std::setw(12) << std::setfill('0') << m;
        EXPECT_EQ(std::string(buffer, 16), expected.str());
    }
    udfread_file_close(f);

    const auto listing = runTool({"7z", "l", "-slt", image.string()});
    EXPECT_NE(listing.output.find("Size = " + std::to_string(size)), std::string::npos) << listing.output;
}

namespace {

// A first session on its own, then a second session after it that keeps
// some of the first session's files where they are (one renamed, one made
// of two extents), drops one, and adds a new file.
struct TwoSessions {
    TempDir dir{"udf-multi"};
    std::filesystem::path image = dir / "disc.img";
    TreeContent expected;
    uint32_t secondStart = 0;
    uint32_t secondEnd = 0;

    TwoSessions(const BuildOptions& base, bool headCopy)
    {
        const std::string first(4096, 'A'); // a whole number of sectors
        const std::string second = "second part of a file in two extents";
        writeFile(dir / "a", first);
        writeFile(dir / "b", second);
        writeFile(dir / "keep", "kept from session one");
        writeFile(dir / "drop", "removed in session two");
        writeFile(dir / "new", "new in session two");

        Project one;
        one.createDir("\\folder");
        Node& a = one.addFile("\\", "a.bin", dir / "a");
        Node& b = one.addFile("\\", "b.bin", dir / "b");
        Node& keep = one.addFile("\\folder", "keep.txt", dir / "keep");
        one.addFile("\\", "drop.txt", dir / "drop");
        BuildOptions options = base;
        const BuiltImage s1 = buildUdfImage(one, options, image);

        Project two;
        two.createDir("\\folder");
        two.addImportedFile("\\folder", "kept and renamed.txt", keep.size, {{keep.dataLba, keep.size}});
        two.addImportedFile("\\", "joined.bin", a.size + b.size, {{a.dataLba, a.size}, {b.dataLba, b.size}});
        two.addImportedFile("\\", "b.bin", b.size, {{b.dataLba, b.size}});
        two.addFile("\\folder", "new.txt", dir / "new");
        options.sessionStart = secondStart = s1.end + 150;
        const BuiltImage s2 = buildUdfImage(two, options, image, true, headCopy);
        secondEnd = s2.end;

        expected.folders = {"folder"};
        expected.files = {{"folder/kept and renamed.txt", "kept from session one"},
                          {"joined.bin", first + second},
                          {"b.bin", second},
                          {"folder/new.txt", "new in session two"}};
    }
};

} // namespace

// Overwritable media: the new session with the rewritten head is what every
// reader finds, and the imported files read from the first session's sectors.
TEST(UdfMultisession, NextSessionHoldsImportedAndNewFiles)
{
    for (TUDFVersion version : {uv102, uv201, uv250}) {
        TwoSessions discs(udfOptions(version), true);
        EXPECT_EQ(readWithLibudfread(discs.image), discs.expected) << revisionText(version);
        const auto out = discs.dir / "x";
        const auto x = runTool({"7z", "x", "-y", "-o" + out.string(), discs.image.string()});
        ASSERT_EQ(x.exitCode, 0) << x.output;
        EXPECT_EQ(readFolder(out), discs.expected) << revisionText(version);
        const auto info = runTool({"udfinfo", discs.image.string()});
        EXPECT_EQ(udfinfoValue(info.output, "numfiles"), "4") << info.output;
    }
}

// With ISO 9660 beside UDF both name spaces of the new session show the
// same tree, and its head copy carries both.
TEST(UdfMultisession, IsoAndUdfSessionsAgree)
{
    BuildOptions options = udfOptions(uv201);
    options.kind = FileSystemKind::IsoUdf;
    options.rockRidge = true;
    TwoSessions discs(options, true);
    EXPECT_EQ(readWithLibudfread(discs.image), discs.expected);
    const auto out = discs.dir / "iso";
    const auto x = runTool({"xorriso", "-osirrox", "on", "-indev", discs.image.string(), "-extract", "/", out.string()});
    ASSERT_EQ(x.exitCode, 0) << x.output;
    EXPECT_EQ(readFolder(out), discs.expected);
}

// Write-once media: the session ends in its virtual allocation table, which
// a reader starting at the session finds in the last sector.
TEST(UdfMultisession, WriteOnceSessionEndsInItsAllocationTable)
{
    for (TUDFVersion version : {uv150, uv201, uv260}) {
        TwoSessions discs(udfOptions(version, upVirtual), false);
        const auto info = runTool({"udfinfo", "--startblock=" + std::to_string(discs.secondStart),
                                   discs.image.string()});
        ASSERT_EQ(info.exitCode, 0) << info.output;
        EXPECT_EQ(udfinfoValue(info.output, "vatblock"), std::to_string(discs.secondEnd - 1)) << info.output;
        EXPECT_EQ(udfinfoValue(info.output, "numfiles"), "4") << info.output;
        EXPECT_EQ(udfinfoValue(info.output, "numdirs"), "2") << info.output;
        EXPECT_EQ(udfinfoValue(info.output, "accesstype"), "writeonce") << info.output;
    }
}

namespace {

// The first sector of every file's data as libudfread finds it.
std::map<std::string, uint32_t> udfDataSectors(const std::filesystem::path& image, const TreeContent& tree)
{
    std::map<std::string, uint32_t> sectors;
    std::unique_ptr<udfread, void (*)(udfread*)> udf(udfread_init(), udfread_close);
    if (udfread_open(udf.get(), image.c_str()) < 0)
        return sectors;
    for (const auto& [path, bytes] : tree.files) {
        if (bytes.empty())
            continue;
        UDFFILE* f = udfread_file_open(udf.get(), ("/" + path).c_str());
        if (f == nullptr)
            continue;
        sectors[path] = udfread_file_lba(f, 0);
        udfread_file_close(f);
    }
    return sectors;
}

// The same from xorriso's ISO 9660 (Rock Ridge) tree; empty files have no data.
std::map<std::string, uint32_t> isoDataSectors(const std::filesystem::path& image, const TreeContent& tree)
{
    std::map<std::string, uint32_t> sectors;
    const auto report = runTool({"xorriso", "-indev", image.string(), "-find", "/", "-type", "f", "-exec",
                                 "report_lba", "--"});
    std::istringstream lines(report.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("File data lba:", 0) != 0)
            continue;
        // File data lba:  0 ,   300 ,   2 ,   4096 , '/a.bin'
        std::istringstream fields(line.substr(14));
        std::string extentNo, comma;
        uint32_t lba = 0;
        fields >> extentNo >> comma >> lba;
        const auto quote = line.find('\'');
        if (quote == std::string::npos || extentNo != "0")
            continue;
        const std::string path = line.substr(quote + 2, line.size() - quote - 3);
        if (auto it = tree.files.find(path); it == tree.files.end() || !it->second.empty())
            sectors[path] = lba;
    }
    return sectors;
}

} // namespace

// ISO 9660 and UDF in one image describe the same file extents: both name
// spaces read back the whole tree and point every file at the same sectors.
TEST(UdfBridge, IsoAndUdfShareEveryFileExtent)
{
    for (TUDFVersion version : {uv102, uv250}) {
        TempDir dir("udf-bridge");
        Project project;
        const TreeContent expected = makeSampleTree(dir / "src", project, true);
        BuildOptions options = udfOptions(version);
        options.kind = FileSystemKind::IsoUdf;
        options.joliet = true;
        options.rockRidge = true;
        options.level = ilLevel3;
        const auto image = dir / "bridge.iso";
        buildUdfImage(project, options, image);

        EXPECT_EQ(readWithLibudfread(image), expected) << revisionText(version);
        const auto out = dir / "iso";
        const auto x = runTool({"xorriso", "-osirrox", "on", "-indev", image.string(), "-extract", "/", out.string()});
        ASSERT_EQ(x.exitCode, 0) << x.output;
        EXPECT_EQ(readFolder(out), expected) << revisionText(version);

        const auto udf = udfDataSectors(image, expected);
        const auto iso = isoDataSectors(image, expected);
        EXPECT_EQ(udf.size(), expected.files.size() - 1); // all but the empty file
        EXPECT_EQ(udf, iso) << revisionText(version);

        const auto info = runTool({"udfinfo", image.string()});
        EXPECT_EQ(info.exitCode, 0) << info.output;
        EXPECT_EQ(udfinfoValue(info.output, "udfwriterev"), revisionText(version));
    }
}

// A project without items still gives a volume every reader opens.
TEST(UdfVolume, EmptyProjectGivesAnEmptyVolume)
{
    for (TUDFPartitionType partition : {upPhysical, upVirtual, upSparable}) {
        TempDir dir("udf-empty");
        Project project;
        const auto image = dir / "empty.udf";
        buildUdfImage(project, udfOptions(uv201, partition), image);
        const auto info = runTool({"udfinfo", image.string()});
        ASSERT_EQ(info.exitCode, 0) << info.output;
        EXPECT_EQ(udfinfoValue(info.output, "numfiles"), "0");
        EXPECT_EQ(udfinfoValue(info.output, "numdirs"), "1");
        EXPECT_EQ(readWithVolumeReader(image), TreeContent{});
        if (partition == upPhysical) {
            EXPECT_EQ(readWithLibudfread(image), TreeContent{});
        }
    }
}

// The label goes whole into the logical volume identifier (126 bytes) and,
// cut at a character boundary, into the 30 bytes of the volume identifier.
TEST(UdfVolume, LabelsAreCutToEachFieldAtCharacterBoundaries)
{
    struct Case {
        std::string label, logicalVolume, volume;
    };
    const std::string latin = "Urlaubsfotos K\xC3\xB6ln und D\xC3\xBCsseldorf 2024"; // 37 characters, 8-bit
    const std::string wide = repeat("\xE5\x86\x99\xE7\x9C\x9F", 10);                     // 写真 x 10: 16-bit
    const std::vector<Case> cases = {
        {"SHORT", "SHORT", "SHORT"},
        {latin, latin, latin.substr(0, 32)}, // 30 characters, two of them two bytes in UTF-8
        {wide, wide, wide.substr(0, 15 * 3)},
    };
    for (const auto& c : cases) {
        TempDir dir("udf-label");
        Project project;
        BuildOptions options = udfOptions(uv150);
        options.volumeLabel = c.label;
        const auto image = dir / "label.udf";
        buildUdfImage(project, options, image);
        const auto info = runTool({"udfinfo", "--utf8", image.string()});
        EXPECT_EQ(udfinfoValue(info.output, "lvid"), c.logicalVolume) << info.output;
        EXPECT_EQ(udfinfoValue(info.output, "vid"), c.volume) << info.output;
        std::string label;
        readWithLibudfread(image, &label);
        EXPECT_EQ(label, c.volume);
    }
}

// An imported file whose data reaches into the new session would be
// overwritten by it: the layout refuses it instead of pointing at new data.
TEST(UdfMultisession, ImportedDataInsideTheNewSessionIsRefused)
{
    TempDir dir("udf-overlap");
    struct Case {
        uint32_t lba;
        uint64_t length;
        bool accepted;
    };
    const uint32_t start = 1000;
    const std::vector<Case> cases = {
        {start - 1, 2048, true},    // the last sector before the session
        {start - 1, 2049, false},   // one byte into it
        {start + 10, 100, false},
        {0, 2048, true},            // the partition then starts at sector 0
    };
    for (const auto& c : cases) {
        Project project;
        project.addImportedFile("\\", "old.bin", c.length, {{c.lba, c.length}});
        BuildOptions options = udfOptions(uv201);
        options.sessionStart = start;
        try {
            buildUdfImage(project, options, dir / "image.udf");
            EXPECT_TRUE(c.accepted) << c.lba << " +" << c.length;
        } catch (const FsError& e) {
            EXPECT_FALSE(c.accepted) << c.lba << " +" << c.length;
            EXPECT_EQ(e.code(), errCorruptImage);
        }
    }
}

// A BDMV/AVCHD disc keeps the metadata partition and its mirror on a
// physical partition whatever partition type the options ask for: without
// the flag, 2.50 and 2.60 give a VAT (virtual) or a sparable partition that
// Blu-ray players do not read.
TEST(UdfAvchd, MetadataOnAPhysicalPartitionWhateverTheType)
{
    for (TUDFVersion version : {uv250, uv260}) {
        for (TUDFPartitionType requested : {upPhysical, upVirtual, upSparable}) {
            SCOPED_TRACE(testing::Message() << revisionText(version) << " partition " << requested);
            TempDir dir("udf-avchd");
            Project project;
            project.createDir("\\BDMV");
            project.createDir("\\BDMV\\STREAM");
            writeFile(dir / "index.bdmv", "INDX0200 index");
            writeFile(dir / "00000.m2ts", std::string(3 * 6144 + 77, 'G'));
            project.addFile("\\BDMV", "index.bdmv", dir / "index.bdmv");
            project.addFile("\\BDMV\\STREAM", "00000.m2ts", dir / "00000.m2ts");
            TreeContent expected;
            expected.folders = {"BDMV", "BDMV/STREAM"};
            expected.files["BDMV/index.bdmv"] = "INDX0200 index";
            expected.files["BDMV/STREAM/00000.m2ts"] = std::string(3 * 6144 + 77, 'G');

            BuildOptions options = udfOptions(version, requested);
            options.avchdDisc = true;
            EXPECT_EQ(effectiveUdfPartition(version, requested, true), upPhysical);
            const auto image = dir / "avchd.udf";
            buildUdfImage(project, options, image);

            const auto info = runTool({"udfinfo", image.string()});
            ASSERT_EQ(info.exitCode, 0) << info.output;
            EXPECT_EQ(udfinfoValue(info.output, "udfrev"), "2.50");
            EXPECT_EQ(udfinfoValue(info.output, "accesstype"), "readonly") << info.output;
            const std::string bytes = readFile(image);
            EXPECT_NE(bytes.find("*UDF Metadata Partition"), std::string::npos);
            EXPECT_EQ(bytes.find("*UDF Virtual Partition"), std::string::npos);
            EXPECT_EQ(bytes.find("*UDF Sparable Partition"), std::string::npos);
            EXPECT_EQ(readWithLibudfread(image), expected);

            // The same options without the flag keep the requested type.
            if (requested != upPhysical) {
                options.avchdDisc = false;
                buildUdfImage(project, options, image);
                EXPECT_NE(readFile(image).find(requested == upVirtual ? "*UDF Virtual Partition"
                                                                      : "*UDF Sparable Partition"),
                          std::string::npos);
            }
        }
    }
}
