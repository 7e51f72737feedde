// The component members of the media tool: AddDir (a folder's files into a
// disc folder), IsValidVideoTSFolder, and the DVD-Video, AVCHD and relaxed
// ISO 9660 options as they reach the builder and the disc.

#include "engine/data_project.h"
#include "engine/fs/fs_error.h"
#include "engine/record_mapping.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine_fs_dvd/ifo_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace pyrovane::test {
namespace {

using namespace engine;

// Follows files and options from TBurnEngine to the disc builder and, where it matters, into a
// finished image. ImageRig selects the image device. Its write() calls Prepare and then Burn on a
// worker, and files() lists the result with xorriso, so the folder tests compare what landed on
// the disc and not what the project believes it holds. The other tests stop earlier: they call the
// mask, the folder check or the option mapping directly, or expect a refusal before any burn
// starts.
TEST(AddDirMask, WindowsWildcards)
{
    struct Row {
        const char* name;
        const char* mask;
        bool matches;
    } rows[] = {
        {"VIDEO_TS.IFO", "*.*", true},
        {"README", "*.*", true}, // no dot: still every name
        {".hidden", "*.*", true},
        {"VTS_01_1.VOB", "*.vob", true},
        {"VTS_01_1.VOB", "*.IFO", false},
        {"vts_01_1.vob", "VTS_??_1.VOB", true},
        {"VTS_1_1.VOB", "VTS_??_1.VOB", false},
        {"a.b.c", "*.c", true},
        {"abc", "a*c", true},
        {"abcd", "a*c", false},
        {"x", "*", true},
        {"x.txt", "x.txt", true},
        {"x.txt", "x.tx", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(maskMatches(r.name, r.mask), r.matches) << r.name << " / " << r.mask;
}

// The member order matters: image takes its path from box, so box is built first, and on
// destruction sdk goes before the sandbox it works in.
struct ImageRig {
    RecorderSandbox box;
    TBurnEngine sdk;
    std::filesystem::path image = box.path("out.iso");

    ImageRig()
    {
        // The image device is enabled before the engine is activated and the devices are listed,
        // and the file path is set once device 1 is chosen. The checks are EXPECT because gtest's
        // ASSERT macros return from the function and cannot be used in a constructor.
        sdk.SetEnableImageDevice(true);
        sdk.SetActive(true);
        EXPECT_TRUE(sdk.GetDevices());
        EXPECT_TRUE(sdk.SetBurnDevice(1));
        EXPECT_TRUE(sdk.SetImageFilePath(QString::fromStdString(image.string())));
    }
    // True only when Prepare succeeds and the burn reports an empty error text.
    bool write()
    {
        if (!sdk.Prepare())
            return false;
        // Starts non-empty so that a burn that never fires OnBurnDone counts as a failure.
        QString error = "no event";
        // The handler writes into a local of this call, so the burn has to report before write()
        // returns.
        sdk.OnBurnDone = [&](TBurnEngine*, const QString& e) { error = e; };
        runOnWorker([this] { sdk.Burn(); });
        return error.isEmpty();
    }
    // Files of the image as xorriso lists them (Joliet names).
    std::vector<std::string> files()
    {
        // With the abort level at FATAL, xorriso still lists the image after lesser complaints.
        // "-type f" leaves folders out, so an empty folder on the disc would not show here.
        const ToolResult r = runTool({"xorriso", "-abort_on", "FATAL", "-indev", "stdio:" + image.string(), "-find",
                                      "/", "-type", "f"});
        std::vector<std::string> out;
        std::string line;
        // The added newline ends the last line even when the output does not, otherwise the last
        // file could be lost.
        for (char c : r.output + "\n") {
            if (c != '\n') {
                line += c;
                continue;
            }
            // Only lines that open with a quote and a slash are paths, the rest is tool chatter.
            // '/a/b/one.vob' loses its two quotes and becomes /a/b/one.vob.
            if (line.size() > 2 && line.front() == '\'' && line[1] == '/')
                out.push_back(line.substr(1, line.size() - 2));
            line.clear();
        }
        // Sorted by byte value, so expected lists must be written in that order, with ".hidden"
        // before "one.vob".
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(AddDir, AddsTheMatchingFilesUnderTheDestinationAndItsParents)
{
    struct Row {
        const char* what;
        QString mask;
        TFileAttributes attributes;
        bool recursive;
        std::vector<std::string> files;
    } rows[] = {
        {"every file, no hidden one, no sub-folder", "*.*", {}, false, {"/a/b/one.vob", "/a/b/two.ifo"}},
        {"hidden ones with ftAll", "*.*", {ftAll}, false, {"/a/b/.hidden", "/a/b/one.vob", "/a/b/two.ifo"}},
        {"hidden ones with ftHidden", "*.vob", {ftHidden}, false, {"/a/b/one.vob"}},
        {"sub-folders when recursive", "*.vob", {}, true, {"/a/b/one.vob", "/a/b/sub/deep.vob"}},
    };
    // In the ftHidden row the attribute lets .hidden in, but the mask "*.vob" still keeps it out.
    // In the recursive row the mask also applies below the top folder: sub/deep.vob is added and
    // sub/deep.txt is not.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new rig per row, so no file added for one row can show up in the image of the next.
        ImageRig rig;
        writeFile(rig.box.path("src/one.vob"), "1");
        writeFile(rig.box.path("src/two.ifo"), "2");
        writeFile(rig.box.path("src/.hidden"), "h");
        writeFile(rig.box.path("src/sub/deep.vob"), "d");
        writeFile(rig.box.path("src/sub/deep.txt"), "t");
        ASSERT_TRUE(rig.sdk.SetProjectType(ptISOUDF));
        // Neither \a nor \b exists in the project yet, AddDir has to make both. With
        // spDontSavePath the files land directly in /a/b, without a "src" level.
        ASSERT_TRUE(rig.sdk.AddDir(QString::fromStdString(rig.box.path("src").string()), "\\a\\b", r.mask,
                                   r.attributes, r.recursive, spDontSavePath))
            << rig.sdk.GetLastErrorText().toStdString();
        EXPECT_EQ(rig.sdk.LastError(), 0);
        ASSERT_TRUE(rig.write()) << rig.sdk.GetLastErrorText().toStdString();
        EXPECT_EQ(rig.files(), r.files);
    }
}

TEST(AddDir, AMissingSourceFailsLikeAddFileAndAddsNothing)
{
    ImageRig rig;
    ASSERT_TRUE(rig.sdk.SetProjectType(ptISOUDF));
    EXPECT_FALSE(rig.sdk.AddDir(QString::fromStdString(rig.box.path("nothing").string()), "\\VIDEO_TS", "*.*", {ftAll},
                                false));
    EXPECT_EQ(rig.sdk.LastError(), fs::errSourceMissing);
    EXPECT_FALSE(rig.sdk.AddFile(QString::fromStdString(rig.box.path("nothing").string()), "\\"));
    EXPECT_EQ(rig.sdk.LastError(), fs::errSourceMissing);
    // The destination was not made either: a file of that name still fits.
    writeFile(rig.box.path("VIDEO_TS"), "x");
    EXPECT_TRUE(rig.sdk.AddFile(QString::fromStdString(rig.box.path("VIDEO_TS").string()), "\\"));
}

TEST(VideoTsFolderCheck, CompleteFoldersOnly)
{
    // The names mix upper and lower case, as in VIDEO_TS.IFO beside video_ts.bup, so the check has
    // to find them whatever their case.
    TempDir dir("videots");
    const std::string vmg = vmgIfo(1, {});
    const std::string vts = vtsIfo(0, 0, 0, 0);
    writeFile(dir / "VIDEO_TS.IFO", vmg);
    writeFile(dir / "video_ts.bup", vmg);
    writeFile(dir / "VTS_01_0.IFO", vts);
    writeFile(dir / "VTS_01_0.BUP", vts);
    TBurnEngine sdk;
    const QString folder = QString::fromStdString(dir.path().string());
    EXPECT_FALSE(sdk.IsValidVideoTSFolder(folder)); // the title VOB is missing
    // One byte is enough to turn the answer: the title VOB has to be there, its content is not
    // examined here.
    writeFile(dir / "vts_01_1.vob", "v");
    EXPECT_TRUE(sdk.IsValidVideoTSFolder(folder));
    EXPECT_EQ(sdk.LastError(), 0);
    EXPECT_FALSE(sdk.IsValidVideoTSFolder(folder + "/missing"));
}

TEST(VideoOptions, ReachTheBuilderAndSurviveClearAll)
{
    TBurnEngine sdk;
    EXPECT_FALSE(sdk.UDFOptions.IsAvchdDisc);
    EXPECT_FALSE(sdk.ISOInfo.AllowLowercaseNames);
    EXPECT_FALSE(sdk.ISOInfo.AllowLongISO9660Names);
    // All three are moved away from their defaults first, so a ClearAll that reset them would be
    // noticed.
    sdk.UDFOptions.IsAvchdDisc = true;
    sdk.ISOInfo.AllowLowercaseNames = true;
    sdk.ISOInfo.AllowLongISO9660Names = true;
    sdk.ClearAll();
    EXPECT_TRUE(sdk.UDFOptions.IsAvchdDisc);
    EXPECT_TRUE(sdk.ISOInfo.AllowLowercaseNames);
    EXPECT_TRUE(sdk.ISOInfo.AllowLongISO9660Names);

    struct Row {
        TProjectType type;
        bool avchd, lower, longNames;
        fs::FileSystemKind kind;
    } rows[] = {
        {ptUDFDVD, true, false, false, fs::FileSystemKind::Udf},
        {ptISOUDF, false, true, true, fs::FileSystemKind::IsoUdf},
        {ptData, false, false, true, fs::FileSystemKind::Iso},
        {ptVideoDVD, false, false, false, fs::FileSystemKind::IsoUdf},
    };
    for (const Row& r : rows) {
        TBurningOptions burning;
        TISOInfo iso;
        iso.AllowLowercaseNames = r.lower;
        iso.AllowLongISO9660Names = r.longNames;
        TUDFOptions udf;
        udf.IsAvchdDisc = r.avchd;
        TBootInfo boot;
        const jobs::DataBurnOptions o = dataBurnOptionsOf({r.type, burning, iso, udf, boot, 0});
        EXPECT_EQ(o.build.kind, r.kind) << r.type;
        EXPECT_EQ(o.build.avchdDisc, r.avchd) << r.type;
        EXPECT_EQ(o.build.allowLowercaseNames, r.lower) << r.type;
        EXPECT_EQ(o.build.allowLongIsoNames, r.longNames) << r.type;
        // dvdVideo follows from the project type alone. ptISOUDF and ptVideoDVD both build IsoUdf,
        // and this flag is what tells them apart.
        EXPECT_EQ(o.build.dvdVideo, r.type == ptVideoDVD) << r.type;
    }
}

TEST(VideoProject, PrepareRefusesAProjectWithoutAVideoTsFolder)
{
    ImageRig rig;
    writeFile(rig.box.path("src/movie.mpg"), "not a DVD");
    ASSERT_TRUE(rig.sdk.SetProjectType(ptVideoDVD));
    // Adding succeeds and even creates a disc folder named VIDEO_TS. Prepare still refuses it,
    // because the folder holds only movie.mpg: the name alone does not make a DVD-Video project.
    ASSERT_TRUE(rig.sdk.AddDir(QString::fromStdString(rig.box.path("src").string()), "\\VIDEO_TS", "*.*", {ftAll},
                               false));
    EXPECT_FALSE(rig.sdk.Prepare());
    EXPECT_EQ(rig.sdk.LastError(), fs::errNoVideoTs);
    EXPECT_FALSE(rig.sdk.GetLastErrorText().isEmpty());
}

} // namespace
} // namespace pyrovane::test
