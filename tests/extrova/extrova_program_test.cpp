// The image browser run as a program: `extrova IMAGE DEST -X` extracts the
// whole image and closes. Independent extractors judge what lands in DEST:
// xorriso and 7-Zip for data images, bchunk for the tracks of an audio
// BIN/CUE and for the ISO inside a MODE1/2352 BIN.

#include "engine/images/cd_sector.h"
#include "tests/engine_fs_iso/sample_bytes.h"
#include "tests/engine_fs_reader/image_tools.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace fsys = std::filesystem;
using namespace std::chrono_literals;
using pyrovane::test::ProgramOptions;
using pyrovane::test::ProgramResult;
using pyrovane::test::randomBytes;
using pyrovane::test::readFile;
using pyrovane::test::runTool;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

// Runs the extrova program as a child process on disc images and compares the folder it fills with
// what independent extractors get from the same image. Each test owns a Sandbox, which gives its
// runs a temporary folder and settings of their own. Images are built by outside tools, patched in
// place where a writer would not produce the wanted bytes, then extracted; treeOf turns a folder
// into a map, so two results compare as a whole. Exit status, stderr, the settings file and files
// outside the target are checked as well.
void makeTree(const fsys::path& root)
{
    writeFile(root / "readme.txt", "image browser test\n");
    writeFile(root / "empty.bin", "");
    writeFile(root / "DATA/random.bin", randomBytes(300001, 7));
    writeFile(root / "DATA/DEEPER/sector.bin", randomBytes(2048, 8));
    writeFile(root / "DATA/DEEPER/notes.txt", "deep\n");
    fsys::create_directories(root / "EMPTYDIR");
}

// Relative path -> content (or "<dir>", "<link>") of everything below root.
std::map<std::string, std::string> treeOf(const fsys::path& root)
{
    std::map<std::string, std::string> out;
    if (!fsys::exists(root))
        return out;
    for (auto it = fsys::recursive_directory_iterator(root); it != fsys::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as a folder. The iterator does not descend into such links by default, so a link
        // to the root directory is listed but not walked.
        if (it->is_symlink())
            out[rel] = "<link>";
        else if (it->is_directory())
            out[rel] = "<dir>";
        else {
            // A size and a digest keep a failing comparison readable.
            const std::string bytes = readFile(it->path());
            out[rel] = std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return out;
}

// The tree without links: extraction never makes one.
std::map<std::string, std::string> withoutLinks(std::map<std::string, std::string> tree)
{
    for (auto it = tree.begin(); it != tree.end();)
        it = it->second == "<link>" ? tree.erase(it) : std::next(it);
    return tree;
}

// Declaration order matters here: appData is initialised from dir. Repeated runs in one Sandbox
// see the same settings, while another Sandbox starts from its own folder.
struct Sandbox {
    TempDir dir{"pyrovane-extrova"};
    fsys::path appData = dir / "appdata";
    // The offscreen platform lets a Qt program run without a display, and the time limit turns a
    // hanging run into a result that tests can examine through timedOut.
    ProgramResult run(const std::vector<std::string>& args)
    {
        ProgramOptions o;
        o.appData = appData;
        o.timeout = 120s;
        o.environment["QT_QPA_PLATFORM"] = "offscreen";
        return pyrovane::test::runProgram("extrova", args, o);
    }
    fsys::path settings() const { return appData / "Pyrovane/Pyrovane/pyrovane.ini"; }
};

// ASSERT returns only from this helper, so a failing tool marks the test as failed but the caller
// carries on. cmd must hold at least the program name.
void must(const std::vector<std::string>& cmd)
{
    const auto r = runTool(cmd);
    ASSERT_EQ(r.exitCode, 0) << cmd[0] << ": " << r.output;
}

// Each image is compared twice: with the judge's extraction, and with the source tree, which would
// also reveal a loss that both extractors share. The target lies two levels below folders that do
// not exist yet, so the program has to create its parents.
TEST(ExtrovaProgram, DataImagesOfIndependentWritersExtractAsTheirExtractorsDo)
{
    Sandbox box;
    const fsys::path src = box.dir / "src";
    makeTree(src);
    struct Row {
        const char* name;
        std::vector<std::string> make; // SRC and OUT stand for the paths
        bool byXorriso;                // the judge: xorriso, else 7-Zip
    };
    const std::vector<Row> rows{
        {"xorriso", {"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", "OUT", "SRC"}, true},
        // Level-1 ISO names beside UDF: the UDF names win.
        {"genisoimage-udf", {"genisoimage", "-quiet", "-udf", "-V", "UDFLABEL", "-o", "OUT", "SRC"}, false},
        {"rastrel", {"rastrel", "DATA", "SRC", "OUT", "-X"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fsys::path image = box.dir / (std::string(row.name) + ".iso");
        std::vector<std::string> make = row.make;
        for (std::string& a : make)
            a = a == "SRC" ? src.string() : a == "OUT" ? image.string() : a;
        if (make[0] == "rastrel") {
            ProgramOptions o;
            o.appData = box.dir / "rastrel-appdata";
            o.environment["QT_QPA_PLATFORM"] = "offscreen";
            const ProgramResult made = pyrovane::test::runProgram("rastrel", {make.begin() + 1, make.end()}, o);
            ASSERT_TRUE(made.exitedWith(0)) << made.err;
        } else {
            ASSERT_EQ(runTool(make).exitCode, 0);
        }
        const fsys::path theirs = box.dir / (std::string("theirs-") + row.name);
        if (row.byXorriso)
            must({"xorriso", "-indev", image.string(), "-osirrox", "on", "-extract", "/", theirs.string()});
        else
            must({"7z", "x", "-y", "-o" + theirs.string(), image.string()});
        const fsys::path dest = box.dir / (std::string("dest-") + row.name) / "new" / "folder";
        const ProgramResult r = box.run({image.string(), dest.string(), "-X"});
        EXPECT_TRUE(r.exitedWith(0)) << r.err;
        EXPECT_EQ(treeOf(dest), withoutLinks(treeOf(theirs)));
        // The image tool puts the folder itself into its image.
        EXPECT_EQ(treeOf(make[0] == "rastrel" ? dest / "src" : dest), treeOf(src));
    }
}

TEST(ExtrovaProgram, AnEmptyUdfRootExtractsNothingAndSucceeds)
{
    Sandbox box;
    const fsys::path image = box.dir / "empty.udf";
    must({"mkudffs", "--new-file", "--media-type=hd", "--blocksize=2048", "--label=EMPTY", image.string(), "3000"});
    const fsys::path dest = box.dir / "dest";
    const ProgramResult r = box.run({image.string(), dest.string(), "-x"});
    EXPECT_TRUE(r.exitedWith(0)) << r.err;
    // treeOf is empty for a missing folder too, so this line is what proves that the target was
    // made.
    EXPECT_TRUE(fsys::is_directory(dest));
    EXPECT_TRUE(treeOf(dest).empty());
}

// Each WAV's samples as bchunk cuts them from the same BIN/CUE.
std::string pcmOf(const fsys::path& wav)
{
    const std::string bytes = readFile(wav);
    // The chunk's four-byte name and four-byte length are skipped, and all that follows counts as
    // samples. A file without the chunk gives an empty string, which the caller rejects so that
    // two unreadable files cannot pass as equal.
    const size_t data = bytes.find("data");
    return data == std::string::npos ? std::string() : bytes.substr(data + 8);
}

TEST(ExtrovaProgram, AudioBinCueTracksSaveAsBchunkCutsThemUnderTheirSheetNames)
{
    Sandbox box;
    const fsys::path raw = box.dir / "tone.raw";
    must({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-f",
          "lavfi", "-i", "anoisesrc=d=3:a=0.2:r=44100:seed=5", "-filter_complex", "amerge=inputs=2", "-ac", "2",
          "-f", "s16le", "-acodec", "pcm_s16le", raw.string()});
    std::string pcm = readFile(raw);
    pcm.resize(pcm.size() / 2352 * 2352);
    // Track 4 starts at 00:02:40, which is sector 2 * 75 + 40 = 190, so 200 sectors leave it at
    // least ten.
    ASSERT_GE(pcm.size(), 2352u * 200);
    // The BIN's extension is upper case, its sheet names it in lower case.
    writeFile(box.dir / "album.BIN", pcm);
    writeFile(box.dir / "album.cue", R"(PERFORMER "Disc Artist"
TITLE "Disc"
FILE "album.bin" BINARY
  TRACK 01 AUDIO
    TITLE "Intro"
    PERFORMER "Band"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "Untitled"
    INDEX 01 00:01:00
  TRACK 03 AUDIO
    INDEX 01 00:02:00
  TRACK 04 AUDIO
    TITLE "../../escape"
    INDEX 01 00:02:40
)");
    const fsys::path cut = box.dir / "cut";
    fsys::create_directories(cut);
    must({"sh", "-c", "cd '" + cut.string() + "' && bchunk -w ../album.BIN ../album.cue track"});

    const fsys::path dest = box.dir / "dest";
    const ProgramResult r = box.run({(box.dir / "album.cue").string(), dest.string(), "-X"});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    // Names come from the sheet: performer and title joined, the title alone when the track has no
    // performer, or Track with its number when it has no title. The disc's own performer does not
    // fill in for a missing one, and a slash becomes an underscore, so ../../escape stays one file
    // name.
    const std::map<std::string, std::string> want{{"Band - Intro.wav", "track01.wav"},
                                                  {"Untitled.wav", "track02.wav"},
                                                  {"Track 03.wav", "track03.wav"},
                                                  {".._.._escape.wav", "track04.wav"}};
    std::set<std::string> names;
    for (const auto& e : fsys::directory_iterator(dest))
        names.insert(e.path().filename().string());
    std::set<std::string> wantNames;
    for (const auto& [ours, theirs] : want)
        wantNames.insert(ours);
    EXPECT_EQ(names, wantNames);
    for (const auto& [ours, theirs] : want) {
        SCOPED_TRACE(ours);
        const std::string a = pcmOf(dest / ours), b = pcmOf(cut / theirs);
        EXPECT_FALSE(a.empty());
        // Compared as a bool because EXPECT_EQ would print both sample blocks on a mismatch.
        EXPECT_TRUE(a == b) << a.size() << " bytes against " << b.size();
    }
    // A second run finds every file there: tracks get numbered names, the
    // existing files stay as they were.
    const std::string first = readFile(dest / "Untitled.wav");
    const ProgramResult again = box.run({(box.dir / "album.cue").string(), dest.string(), "-X"});
    EXPECT_TRUE(again.exitedWith(0)) << again.err;
    EXPECT_EQ(readFile(dest / "Untitled.wav"), first);
    EXPECT_EQ(pcmOf(dest / "Untitled(1).wav"), pcmOf(cut / "track02.wav"));
    EXPECT_TRUE(fsys::exists(dest / "Band - Intro(1).wav"));
}

TEST(ExtrovaProgram, Mode1RawBinExtractsAsTheIsoBchunkRecoversFromIt)
{
    Sandbox box;
    const fsys::path src = box.dir / "src";
    makeTree(src);
    const fsys::path iso = box.dir / "plain.iso";
    must({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", iso.string(), src.string()});
    // Sync, header, EDC and ECC around every sector of the ISO.
    const std::vector<uint8_t> user = readertest::loadBytes(iso);
    std::vector<uint8_t> raw(user.size() / 2048 * 2352);
    // Each 2048-byte block of the ISO becomes one 2352-byte raw sector at the same index, so block
    // 1 moves from offset 2048 to offset 2352. The index is also passed to the encoder as the
    // sector number.
    for (size_t s = 0; s < user.size() / 2048; ++s)
        pyrovane::images::encodeMode1(static_cast<int32_t>(s), user.data() + s * 2048, raw.data() + s * 2352);
    readertest::saveBytes(box.dir / "data.bin", raw);
    writeFile(box.dir / "data.cue", "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const fsys::path back = box.dir / "back";
    fsys::create_directories(back);
    must({"sh", "-c", "cd '" + back.string() + "' && bchunk ../data.bin ../data.cue out"});
    // bchunk has to recover the ISO byte for byte before extrova is judged; otherwise a mismatch
    // further down could come from the encoded input.
    ASSERT_EQ(readFile(back / "out01.iso"), readFile(iso));

    const fsys::path theirs = box.dir / "theirs";
    must({"xorriso", "-indev", (back / "out01.iso").string(), "-osirrox", "on", "-extract", "/", theirs.string()});
    for (const char* image : {"data.cue", "data.bin"}) {
        SCOPED_TRACE(image);
        const fsys::path dest = box.dir / (std::string("dest-") + image);
        const ProgramResult r = box.run({(box.dir / image).string(), dest.string(), "-X"});
        EXPECT_TRUE(r.exitedWith(0)) << r.err;
        EXPECT_EQ(treeOf(dest), treeOf(theirs));
    }
}

// Rewrites a name in place wherever it is spelt as `from` (same length).
void patchBytes(const fsys::path& image, const std::string& from, const std::string& to, int expected)
{
    // Equal lengths keep the offsets and stored sizes in the image valid.
    ASSERT_EQ(from.size(), to.size());
    std::vector<uint8_t> img = readertest::loadBytes(image);
    int found = 0;
    for (size_t i = 0; i + from.size() <= img.size(); ++i)
        if (std::memcmp(img.data() + i, from.data(), from.size()) == 0) {
            std::memcpy(img.data() + i, to.data(), to.size());
            ++found;
        }
    // The count shows that the name occurred exactly where it was expected, with no stray match
    // changed as well. It is checked before saving, so on a mismatch the file keeps its old bytes.
    ASSERT_EQ(found, expected) << from;
    readertest::saveBytes(image, img);
}

// For xx this gives 4E 4D 07 01 00 78 78: the signature, the entry's length of 5 + 2, the version,
// the flags and the name. Searching for the whole entry avoids hitting the same letters elsewhere.
// The NUL is added as a char because a string literal would end at it.
std::string rockRidgeName(const std::string& name)
{
    return std::string("NM") + char(5 + name.size()) + '\x01' + '\0' + name;
}

// The hostile image of the extraction tests: names that are no single
// name, control characters, alike names, links out of the image and a
// Joliet name longer than a local name may be.
struct HostileImage {
    fsys::path image;
    fsys::path joliet;
};

// A local folder cannot hold files named .. or a/b, so plain names of the same length are written
// first and changed in the finished image.
HostileImage makeHostile(const fsys::path& dir)
{
    const fsys::path src = dir / "hostile-src";
    writeFile(src / "xx", "dots");
    writeFile(src / "axb", "slash");
    writeFile(src / "ccc", "control");
    writeFile(src / "README", "upper");
    writeFile(src / "readme", "lower");
    // victim.txt and the folder out share their names with links that the test places in the
    // target beforehand.
    writeFile(src / "victim.txt", "from the image");
    writeFile(src / "out/escaped.txt", "must stay inside");
    fsys::create_symlink("/", src / "to-root");
    fsys::create_symlink("../..", src / "up");
    HostileImage h{dir / "hostile.iso", dir / "long.iso"};
    must({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", h.image.string(), src.string()});
    patchBytes(h.image, rockRidgeName("xx"), rockRidgeName(".."), 1);
    patchBytes(h.image, rockRidgeName("axb"), rockRidgeName("a/b"), 1);
    patchBytes(h.image, rockRidgeName("ccc"), rockRidgeName(std::string("c\x01") + "c"), 1);

    // 103 characters in Joliet, each made three bytes long in UTF-8: 309.
    const fsys::path longSrc = dir / "long-src";
    const std::string name(103, 'a');
    writeFile(longSrc / name, "long");
    must({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-joliet-long", "-o", h.joliet.string(), longSrc.string()});
    std::string from, to;
    for (int i = 0; i < 103; ++i) {
        // The length of 2 is explicit because the text begins with a NUL. Joliet stores 16-bit
        // characters high byte first, so 00 61 is the letter a, and 30 42 is U+3042, which takes
        // three bytes in UTF-8.
        from += std::string("\0a", 2);
        to += "\x30\x42";
    }
    patchBytes(h.joliet, from, to, 1);
    return h;
}

// The target already holds two links that lead outside, under names the image also uses. Writing
// through either would change the outside folder, so its snapshot is compared after each image.
// The exit status is left open here; what must not happen is a hang or an end by a signal.
TEST(ExtrovaProgram, HostileImagesChangeNothingOutsideTheTargetAndTheRunEnds)
{
    Sandbox box;
    const HostileImage h = makeHostile(box.dir.path());
    const fsys::path outside = box.dir / "outside";
    writeFile(outside / "precious.txt", "untouched");
    const fsys::path dest = box.dir / "dest";
    fsys::create_directories(dest);
    fsys::create_directory_symlink(outside, dest / "out");
    fsys::create_symlink(outside / "precious.txt", dest / "victim.txt");
    const auto before = treeOf(box.dir / "outside");

    for (const fsys::path& image : {h.image, h.joliet}) {
        SCOPED_TRACE(image.filename().string());
        const ProgramResult r = box.run({image.string(), dest.string(), "-X"});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(treeOf(outside), before);
    }
    // The links in the target stay links and lead where they led; nothing
    // else in it is a link, and every name is one name of at most 255 bytes.
    EXPECT_EQ(fsys::read_symlink(dest / "out"), outside);
    EXPECT_EQ(fsys::read_symlink(dest / "victim.txt"), outside / "precious.txt");
    for (const auto& [path, content] : treeOf(dest)) {
        const fsys::path p(path);
        if (p == "out" || p == "victim.txt")
            continue;
        EXPECT_NE(content, "<link>") << path;
        EXPECT_LE(p.filename().string().size(), 255u) << path;
    }
    // Names that cannot be used as they are get an underscore: .. becomes _.., while the slash and
    // the control character are each replaced by one.
    EXPECT_EQ(readFile(dest / "_.."), "dots");
    EXPECT_EQ(readFile(dest / "a_b"), "slash");
    EXPECT_EQ(readFile(dest / "c_c"), "control");
    EXPECT_EQ(readFile(dest / "README"), "upper");
    EXPECT_EQ(readFile(dest / "readme"), "lower");
    // Unattended, the file named like the link in the target is kept.
    EXPECT_EQ(readFile(outside / "precious.txt"), "untouched");
    // The shortened name is not spelt out; there must be exactly one entry with this content and a
    // name of at most 255 bytes.
    size_t longNames = 0;
    for (const auto& e : fsys::directory_iterator(dest))
        longNames += readFile(e.path()) == "long" && e.path().filename().string().size() <= 255;
    EXPECT_EQ(longNames, 1u);
}

TEST(ExtrovaProgram, ALoopingImageLoadsAndExtractsAndTheRunEnds)
{
    Sandbox box;
    writeFile(box.dir / "loop/SUB/in.txt", "in");
    writeFile(box.dir / "loop/top.txt", "top");
    const fsys::path image = box.dir / "loop.iso";
    must({"genisoimage", "-quiet", "-o", image.string(), (box.dir / "loop").string()});
    std::vector<uint8_t> img = readertest::loadBytes(image);
    const uint32_t root = readertest::primaryRootLba(img);
    const size_t sub = readertest::record(img, root, "SUB");
    // At offset 2 of a directory record stand 16 bytes, the extent's location and its length, each
    // in both byte orders. The root's extent begins with the record for the root itself, so this
    // copy makes SUB point back at the root. size_t keeps the product from wrapping at 32 bits.
    std::memcpy(img.data() + sub + 2, img.data() + size_t{root} * 2048 + 2, 16);
    readertest::saveBytes(image, img);
    const fsys::path dest = box.dir / "dest";
    const ProgramResult r = box.run({image.string(), dest.string(), "-X"});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    // The folder that contains itself cannot be extracted: the extraction
    // stops at that first failure, and not every row was extracted.
    EXPECT_TRUE(r.exitedWith(1)) << r.err;
    EXPECT_NE(r.err.find("Unable to save data"), std::string::npos) << r.err;
    // The image has no Rock Ridge names, so top.txt is stored as TOP.TXT. It follows SUB in the
    // directory, and the stop at SUB leaves it unwritten.
    EXPECT_FALSE(fsys::exists(dest / "TOP.TXT"));
}

TEST(ExtrovaProgram, TheExitStatusSaysWhetherEveryRowWasExtracted)
{
    Sandbox box;
    makeTree(box.dir / "src");
    const fsys::path image = box.dir / "a.iso";
    must({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", image.string(), (box.dir / "src").string()});
    writeFile(box.dir / "not-an-image.iso", randomBytes(70000, 3));
    writeFile(box.dir / "sheet-only.cue", "FILE \"sheet-only.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    writeFile(box.dir / "kept/readme.txt", "kept");
    // An image without a target is merely opened and ends with 0, whereas a target without an
    // image is an error.
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        const char* err; // a text stderr holds, "" for none
    } rows[] = {
        {"extracted", {image.string(), (box.dir / "d1").string(), "-X"}, 0, ""},
        {"lower-case switch", {image.string(), (box.dir / "d2").string(), "-x"}, 0, ""},
        {"opened, nothing asked", {image.string(), "", "-X"}, 0, ""},
        {"no such image", {(box.dir / "missing.iso").string(), (box.dir / "d3").string(), "-X"}, 1, "not found"},
        {"no image given", {"", (box.dir / "d4").string(), "-X"}, 1, ""},
        {"not an image", {(box.dir / "not-an-image.iso").string(), (box.dir / "d5").string(), "-X"}, 1, "Error "},
        {"sheet without its BIN", {(box.dir / "sheet-only.cue").string(), (box.dir / "d6").string(), "-X"}, 1,
         "sheet-only.bin"},
        // An existing item is kept as it is: not every row was extracted.
        {"kept", {image.string(), (box.dir / "kept").string(), "-X"}, 1, "already exists"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const ProgramResult r = box.run(row.args);
        EXPECT_TRUE(r.exitedWith(row.status)) << r.exitCode << " " << r.err;
        if (*row.err)
            EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(box.dir / "kept/readme.txt"), "kept");
    // One kept item does not end the run: files in other folders still arrive, although the status
    // is 1.
    EXPECT_EQ(readFile(box.dir / "kept/DATA/DEEPER/notes.txt"), "deep\n");
    EXPECT_FALSE(fsys::exists(box.dir / "d5/readme.txt"));
}

TEST(ExtrovaProgram, TheSettingsFileHoldsOnlyTheToolsOwnSection)
{
    Sandbox box;
    makeTree(box.dir / "src");
    const fsys::path image = box.dir / "a.iso";
    must({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", image.string(), (box.dir / "src").string()});
    // Without a file: only [Extrova] appears.
    ProgramResult r = box.run({image.string(), (box.dir / "d").string(), "-X"});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    const std::string first = readFile(box.settings());
    // The first and the last bracket being the same one means that the file has a single section
    // header. The next line, with rfind at position 0, tests what the text starts with.
    EXPECT_EQ(first.find('['), first.rfind('[')) << first;
    EXPECT_EQ(first.rfind("[Extrova]", 0), 0u) << first;
    for (const char* key : {"Height=", "Width=", "Maximized=", "Treeview=", "Column1=", "Column4="})
        EXPECT_NE(first.find(key), std::string::npos) << key;
    // The shared keys are read, never written, and other sections stay.
    const std::string shared = "[Pyrovane]\nSleep=0\nTheme=NoSuchTheme\nIcons=2\nDevice=7\nDiscColor=$00123456\n"
                               "[Filbrook]\nHeight=500\n";
    writeFile(box.settings(), shared);
    r = box.run({image.string(), (box.dir / "d2").string(), "-X"});
    ASSERT_TRUE(r.exitedWith(0)) << r.err;
    const std::string after = readFile(box.settings());
    // The old text must survive byte for byte as a prefix, so whatever the program adds can only
    // come after it.
    EXPECT_EQ(after.substr(0, shared.size()), shared) << after;
    // The search starts past offset 0 to skip the header the test wrote itself; a hit would be a
    // second [Pyrovane] section.
    EXPECT_EQ(after.find("[Pyrovane]", 1), std::string::npos);
    EXPECT_NE(after.find("[Extrova]"), std::string::npos);
}

} // namespace
