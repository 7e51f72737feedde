// The image device reading image files made by independent writers, and
// the folders of a read session as LoadDirectory gives them.

#include "engine/fs/fs_error.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine_fs_reader/image_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;

// What a listing says of an item: "d" or the file's size.
using Listing = std::map<std::string, std::string>;

// Every item below `folder` through LoadDirectory, as "/"-joined paths.
void listAll(TBurnEngine& sdk, const QString& folder, const std::string& prefix, Listing& out)
{
    // Each level keeps its own list, so the recursive calls below can't disturb the one being
    // walked. ASSERT_TRUE leaves only the current call: after a failed load the callers go on, and
    // that folder's items are missing from `out`.
    QList<TFileEntry> entries;
    ASSERT_TRUE(sdk.LoadDirectory(folder, entries)) << sdk.GetLastErrorText().toStdString();
    for (const TFileEntry& e : entries) {
        const std::string path = prefix + "/" + e.FileName.toStdString();
        if (e.Attrib.contains(ftDirectory)) {
            out[path] = "d";
            // The root comes in as "\", which already ends in the separator, so one is added only
            // further down: "\" gives "\sub", and that gives "\sub\inner". The keys in `out` start
            // from an empty prefix instead and become "/sub" and "/sub/inner", the form both tool
            // listings use.
            listAll(sdk, folder + (folder.endsWith('\\') ? "" : "\\") + e.FileName, path, out);
        } else {
            out[path] = std::to_string(e.FileSize);
        }
    }
}

// xorriso's own listing of the image's tree.
Listing xorrisoListing(const fsys::path& image)
{
    const ToolResult r = runTool({"xorriso", "-indev", image.string(), "-find", "/", "-exec", "lsdl"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Listing out;
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        // The path stands in single quotes at the end of the line, and `quote` is the blank before
        // the opening one. The slash is therefore at quote + 2, and the length leaves out the
        // blank and both quotes: in a line of 60 characters with the blank at 50, the path is the
        // 7 characters from 52 to 58.
        const size_t quote = line.find(" '/");
        // The first letter of the mode column tells the kind of item. Taking only "d" and "-"
        // drops symbolic links and also the tool's own messages, which runTool's output may hold
        // between the listing lines.
        if (quote == std::string::npos || line.size() < 11 || (line[0] != 'd' && line[0] != '-'))
            continue;
        const std::string path = line.substr(quote + 2, line.size() - quote - 3);
        // listAll names what lies below the root and not the root itself, so it must not appear
        // here either.
        if (path == "/")
            continue;
        std::istringstream fields(line);
        std::string mode, links, user, group, size;
        // The size is the fifth column. It counts for files only; a folder is noted as "d"
        // whatever size the tool prints for it.
        fields >> mode >> links >> user >> group >> size;
        out[path] = line[0] == 'd' ? "d" : size;
    }
    return out;
}

// 7-Zip's listing of the image (its technical form).
Listing sevenZipListing(const fsys::path& image)
{
    const ToolResult r = runTool({"7z", "l", "-slt", image.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Listing out;
    // The header above the dashes has a "Path = " line for the archive itself, which would
    // otherwise count as an item. If the dashes are missing, find gives npos and min turns it into
    // the output's length, so substr returns an empty string instead of throwing.
    std::istringstream in(r.output.substr(std::min(r.output.size(), r.output.find("----------"))));
    std::string line, path, size;
    bool folder = false;
    // An item is spread over several lines and is complete only when the next one starts, so its
    // fields are collected and stored here. Resetting them keeps a folder mark or size from
    // passing to the next item; the empty path before the first item stores nothing.
    auto flush = [&] {
        if (!path.empty())
            out["/" + path] = folder ? "d" : size;
        path.clear();
        size.clear();
        folder = false;
    };
    while (std::getline(in, line)) {
        if (line.rfind("Path = ", 0) == 0) {
            flush();
            path = line.substr(7);
        } else if (line.rfind("Size = ", 0) == 0) {
            size = line.substr(7);
        } else if (line == "Folder = +") {
            folder = true;
        }
    }
    // No "Path = " line follows the last item, so it has to be stored here.
    flush();
    return out;
}

using ImageRig = ImageDeviceRig;

TEST(ImageReading, ImagesOfIndependentWritersReadAsClosedMediaListedAsTheirReadersListThem)
{
    struct Row {
        const char* name;
        std::vector<std::string> make; // "SRC" and "OUT" are replaced
        TFileSystems fileSystems;
        bool xorrisoReads;
    };
    // The mkudffs row has no "SRC": it makes a bare volume of 3000 blocks, and its listing is
    // compared with that of 7-Zip alone.
    const std::vector<Row> rows{
        {"xorriso", {"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-V", "XORRISO", "-o", "OUT", "SRC"},
         {fstISO9660, fstJoliet, fstRockRidge}, true},
        {"genisoimage", {"genisoimage", "-quiet", "-udf", "-J", "-R", "-V", "GENISO", "-o", "OUT", "SRC"},
         {fstISO9660, fstJoliet, fstRockRidge, fstUDF}, true},
        {"mkudffs", {"mkudffs", "--new-file", "--media-type=hd", "--blocksize=2048", "--label=MKUDF", "OUT", "3000"},
         {fstUDF}, false},
    };
    ImageRig rig;
    readertest::makeSourceTree(rig.box.path("src"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fsys::path image = rig.box.path(std::string(row.name) + ".iso");
        std::vector<std::string> make = row.make;
        // Only an argument that is exactly "SRC" or "OUT" is replaced, in a copy because the rows
        // are const.
        for (std::string& a : make)
            a = a == "SRC" ? rig.box.path("src").string() : a == "OUT" ? image.string() : a;
        ASSERT_EQ(runTool(make).exitCode, 0);
        // The file's length gives all the sizes expected below, in bytes for the medium and in
        // sectors for session and track. A file of 3000 sectors must show 6144000 bytes used and a
        // session and track size of 3000.
        const uint64_t sectors = fsys::file_size(image) / 2048;

        ASSERT_TRUE(rig.open(image));
        ASSERT_TRUE(rig.sdk.GetMediumInformation(0)) << rig.sdk.GetLastErrorText().toStdString();
        const TMediumInfo m = rig.sdk.MediumInformation();
        EXPECT_EQ(m.MediumTypeCode, mtcCD_ROM); // a few megabytes
        EXPECT_EQ(m.MediumStatus, mtCompleteDisk);
        EXPECT_EQ(m.ExtendedMediumType, emtData);
        EXPECT_EQ(m.MediumFreeSize, 0);
        EXPECT_EQ(m.MediumUsedSize, static_cast<double>(sectors * 2048));
        EXPECT_EQ(m.LastSession, 1);
        ASSERT_TRUE(rig.sdk.GetSessionInformation(0, 1));
        EXPECT_EQ(rig.sdk.SessionInformation().SessionSize, static_cast<int64_t>(sectors));
        ASSERT_TRUE(rig.sdk.GetTrackInformation(0, 1));
        EXPECT_EQ(rig.sdk.TrackInformation().Size, static_cast<int64_t>(sectors));
        EXPECT_EQ(rig.sdk.TrackInformation().FileSystem, row.fileSystems);

        // A session the image has, and one it has not.
        EXPECT_TRUE(rig.sdk.SetDiskSession(1));
        EXPECT_FALSE(rig.sdk.SetDiskSession(2));
        EXPECT_EQ(rig.sdk.LastError(), eeNoSession);
        // The refused call must leave the earlier choice of session 1 in place. The rig is shared
        // by all rows, so the selection goes back to 0 before the listing and the next image.
        EXPECT_EQ(rig.sdk.DiskSession(), 1);
        EXPECT_TRUE(rig.sdk.SetDiskSession(0));

        Listing ours;
        listAll(rig.sdk, "\\", "", ours);
        if (row.xorrisoReads) {
            Listing theirs = xorrisoListing(image);
            // genisoimage's relocation folder for deep folders lives in its
            // Rock Ridge tree only; the UDF tree we read has none.
            if (row.fileSystems.contains(fstUDF))
                theirs.erase("/rr_moved");
            EXPECT_EQ(ours, theirs);
        }
        EXPECT_EQ(ours, sevenZipListing(image));
        if (row.xorrisoReads) {
            // Two listings that lost the same items would still be equal, so the number of items
            // is checked as well.
            EXPECT_EQ(ours.size(), 20u) << "the whole source tree";
        }
    }
}

TEST(ImageReading, LargerImagesReadAsDvdOrBluRayBySize)
{
    ImageRig rig;
    writeFile(rig.box.path("src/a.txt"), "a");
    const fsys::path image = rig.box.path("a.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-o", image.string(), rig.box.path("src").string()}).exitCode, 0);
    // The size decides; the tail of a grown image reads as zeros.
    const struct {
        // The rows come in pairs on both sides of a limit: 360000 sectors (737280000 bytes) is the
        // last CD size, and 4173824 sectors (8547991552 bytes) the last DVD size.
        uint64_t sectors;
        TMediumTypeCode code;
    } rows[] = {{360000, mtcCD_ROM}, {360001, mtcDVD_ROM}, {4173824, mtcDVD_ROM}, {4173825, mtcBluray_ROM}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sectors);
        // The sizes rise from row to row, so the file only ever grows and the image at its start
        // stays whole.
        fsys::resize_file(image, row.sectors * 2048);
        // Opening the same path again would keep the image already open. No file of this name is
        // made here, and the open is still expected to succeed.
        ASSERT_TRUE(rig.open(rig.box.path("elsewhere.iso"))); // closes the image opened before
        ASSERT_TRUE(rig.open(image));
        ASSERT_TRUE(rig.sdk.GetMediumInformation(0));
        EXPECT_EQ(rig.sdk.MediumInformation().MediumTypeCode, row.code);
        EXPECT_EQ(rig.sdk.MediumInformation().MediumSize, static_cast<double>(row.sectors * 2048));
    }
}

TEST(ImageReading, AnImageStaysOpenUntilAnotherPathAnEmptyOneOrDeactivation)
{
    ImageRig rig;
    writeFile(rig.box.path("one/first.txt"), "first");
    writeFile(rig.box.path("two/second.txt"), std::string(5000, 's'));
    const fsys::path image = rig.box.path("a.iso"), other = rig.box.path("b.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-R", "-o", image.string(), rig.box.path("one").string()}).exitCode, 0);
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-R", "-o", other.string(), rig.box.path("two").string()}).exitCode, 0);
    // A failed load yields an empty set, which then fails the comparison with the expected name
    // instead of passing unnoticed.
    auto rootNames = [&] {
        std::set<std::string> names;
        if (rig.sdk.LoadDirectory("\\"))
            for (int k = 1; k <= rig.sdk.DirectoryCount(); ++k)
                names.insert(rig.sdk.GetDirectoryContents(k).FileName.toStdString());
        return names;
    };
    ASSERT_TRUE(rig.open(image));
    EXPECT_EQ(rootNames(), std::set<std::string>{"first.txt"});
    // Replaced on disk, the image that was opened is still read.
    fsys::rename(other, image);
    // The path now leads to the image with second.txt. Seeing first.txt shows that reading goes on
    // from the file opened earlier and doesn't look the path up again.
    EXPECT_EQ(rootNames(), std::set<std::string>{"first.txt"});
    // The same path given again keeps it; an empty path closes it.
    ASSERT_TRUE(rig.open(image));
    EXPECT_EQ(rootNames(), std::set<std::string>{"first.txt"});
    ASSERT_TRUE(rig.sdk.SetImageFilePath(""));
    EXPECT_EQ(rig.sdk.ImageFilePath(), "");
    ASSERT_TRUE(rig.open(image));
    EXPECT_EQ(rootNames(), std::set<std::string>{"second.txt"});
    // Deactivation closes it as well.
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-R", "-o", other.string(), rig.box.path("one").string()}).exitCode, 0);
    // The earlier rename moved b.iso away, so it was made anew, this time from "one". The root
    // must change from second.txt back to first.txt, but only after the device has been
    // deactivated.
    fsys::rename(other, image);
    EXPECT_EQ(rootNames(), std::set<std::string>{"second.txt"});
    rig.sdk.SetActive(false);
    rig.sdk.SetActive(true);
    ASSERT_TRUE(rig.sdk.SetBurnDevice(1));
    ASSERT_TRUE(rig.open(image));
    EXPECT_EQ(rootNames(), std::set<std::string>{"first.txt"});
}

TEST(ImageReading, BurnWritesANewImageOverTheOneBeingRead)
{
    ImageRig rig;
    writeFile(rig.box.path("old/old.txt"), "old");
    writeFile(rig.box.path("new.txt"), "new content");
    const fsys::path image = rig.box.path("a.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-R", "-o", image.string(), rig.box.path("old").string()}).exitCode, 0);
    ASSERT_TRUE(rig.open(image));
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\"));
    ASSERT_EQ(rig.sdk.DirectoryCount(), 1);
    ASSERT_TRUE(rig.sdk.SetProjectType(ptData));
    ASSERT_TRUE(rig.sdk.AddFile(QString::fromStdString(rig.box.path("new.txt").string()), "\\"));
    ASSERT_TRUE(rig.sdk.Prepare()) << rig.sdk.GetLastErrorText().toStdString();
    rig.sdk.Burn();
    // Nothing waits between Burn and this line, so the burn's one done event must have arrived by
    // the time the call returns.
    ASSERT_EQ(rig.log.burnDone, 1);
    EXPECT_EQ(rig.log.burnErrors[0], "");
    // The path isn't set again after the burn, so this listing must already come from the new
    // image and not from the one opened at the start.
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\"));
    ASSERT_EQ(rig.sdk.DirectoryCount(), 1);
    EXPECT_EQ(rig.sdk.GetDirectoryContents(1).FileName, "new.txt");
    // "new content" is 11 bytes long.
    EXPECT_EQ(rig.sdk.GetDirectoryContents(1).FileSize, 11);
}

TEST(ImageReading, LoadedFolderAndItsEntriesByNumber)
{
    ImageRig rig;
    writeFile(rig.box.path("src/Docs/Notes.txt"), "notes");
    writeFile(rig.box.path("src/Docs/Inner/deep.txt"), "deep");
    writeFile(rig.box.path("src/top.txt"), "top");
    const fsys::path image = rig.box.path("a.iso");
    ASSERT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", image.string(),
                       rig.box.path("src").string()}).exitCode, 0);
    ASSERT_TRUE(rig.open(image));

    // A folder path from the tree ends in "\"; listing another folder with
    // the second form keeps the loaded one.
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\Docs\\"));
    ASSERT_EQ(rig.sdk.DirectoryCount(), 2);
    QList<TFileEntry> inner;
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\Docs\\Inner", inner));
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0].FilePath, "\\Docs\\Inner");
    ASSERT_EQ(rig.sdk.DirectoryCount(), 2);
    std::set<std::string> names;
    for (int k = 1; k <= rig.sdk.DirectoryCount(); ++k) {
        const TFileEntry e = rig.sdk.GetDirectoryContents(k);
        EXPECT_EQ(rig.sdk.LastError(), 0);
        // The folder was loaded as "\Docs\", but its entries carry the path without the closing
        // backslash.
        EXPECT_EQ(e.FilePath, "\\Docs");
        names.insert(e.FileName.toStdString());
    }
    EXPECT_EQ(names, (std::set<std::string>{"Inner", "Notes.txt"}));
    // Entries count from 1, so with two loaded, 0 and 3 lie just outside the range. The result is
    // an empty entry and an error, whose code is left open here.
    for (int k : {0, 3, -1}) {
        EXPECT_TRUE(rig.sdk.GetDirectoryContents(k).FileName.isEmpty());
        EXPECT_NE(rig.sdk.LastError(), 0);
    }
    // The root's entries have no folder path; a failed load leaves no folder
    // loaded, as a failed call leaves every record of the component reset.
    ASSERT_TRUE(rig.sdk.LoadDirectory(""));
    ASSERT_EQ(rig.sdk.DirectoryCount(), 2);
    EXPECT_EQ(rig.sdk.GetDirectoryContents(1).FilePath, "");
    EXPECT_FALSE(rig.sdk.LoadDirectory("\\nothing"));
    EXPECT_EQ(rig.sdk.LastError(), fs::errPathNotFound);
    // Two root entries were loaded before the failed call; they must be gone and not remain as a
    // stale listing.
    EXPECT_EQ(rig.sdk.DirectoryCount(), 0);
    EXPECT_FALSE(rig.sdk.LoadDirectory("\\top.txt")); // a file is no folder
    // The path is refused for its "..", although resolving it would lead to the existing Docs.
    EXPECT_FALSE(rig.sdk.LoadDirectory("\\Docs\\..\\Docs"));
}

TEST(ImageReading, ExactCaseBeforeFoldedAndAlikeNamesNumbered)
{
    ImageRig rig;
    // Rock Ridge keeps names that differ in case, and a backslash, which
    // the reader escapes to "_" so that it meets the real "a_b".
    writeFile(rig.box.path("src/docs/which.txt"), "lower");
    // The contents differ in length so that a file's size tells which folder was read: 5 bytes for
    // docs and 10 for DOCS, and below 18 for the name with the backslash and 8 for a_b.
    writeFile(rig.box.path("src/DOCS/which.txt"), "UPPER CASE");
    writeFile(rig.box.path("src/a\\b/x.txt"), "from a-backslash-b");
    writeFile(rig.box.path("src/a_b/x.txt"), "from a_b");
    writeFile(rig.box.path("src/n\\m.txt"), "1");
    writeFile(rig.box.path("src/n_m.txt"), "22");
    const fsys::path image = rig.box.path("a.iso");
    ASSERT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-R", "-o", image.string(), rig.box.path("src").string()})
                  .exitCode,
              0);
    ASSERT_TRUE(rig.open(image));
    // Gives the size of the folder's single file, or -1 if the folder can't be loaded or doesn't
    // hold exactly one entry.
    auto sizeOf = [&](const QString& folder) {
        QList<TFileEntry> e;
        return rig.sdk.LoadDirectory(folder, e) && e.size() == 1 ? e[0].FileSize : -1;
    };
    EXPECT_EQ(sizeOf("\\docs"), 5);
    EXPECT_EQ(sizeOf("\\DOCS"), 10);
    QList<TFileEntry> root;
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\", root));
    std::map<std::string, int64_t> names;
    for (const TFileEntry& e : root)
        names[e.FileName.toStdString()] = e.Attrib.contains(ftDirectory) ? -1 : e.FileSize;
    ASSERT_EQ(names.size(), 6u);
    EXPECT_TRUE(names.count("a_b") && names.count("a_b (2)"));
    ASSERT_TRUE(names.count("n_m.txt") && names.count("n_m (2).txt"));
    // Which of the two gets the number isn't fixed, so the sizes 1 and 2 are checked by their sum.
    // The number goes before the extension.
    EXPECT_EQ(names["n_m.txt"] + names["n_m (2).txt"], 3);
    // Each of the alike folders leads to its own contents.
    std::set<int64_t> sizes{sizeOf("\\a_b"), sizeOf("\\a_b (2)")};
    // If both names led to the same folder, the set would hold one size instead of two.
    EXPECT_EQ(sizes, (std::set<int64_t>{8, 18}));
    // A folded lookup finds the first of the names that differ in case.
    EXPECT_NE(sizeOf("\\Docs"), -1);
}

TEST(ImageReading, AFolderThatContainsItselfAndPathsTooDeepFail)
{
    ImageRig rig;
    ASSERT_TRUE(rig.open(loopingImage(rig.box)));

    QList<TFileEntry> entries;
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\", entries));
    EXPECT_EQ(entries.size(), 2);
    // The root could still be listed; the loop is reported only once the folder that contains
    // itself is entered.
    EXPECT_FALSE(rig.sdk.LoadDirectory("\\SUB", entries));
    EXPECT_EQ(rig.sdk.LastError(), fs::errCorruptImage);
    EXPECT_FALSE(rig.sdk.LoadDirectory("\\SUB\\SUB\\SUB", entries));
    EXPECT_EQ(rig.sdk.LastError(), fs::errCorruptImage);

    // Depth counts before anything is looked up: 1000 missing folders are
    // not found, 1001 are too deep.
    QString deep;
    for (int i = 0; i < 1000; ++i)
        deep += "\\x";
    EXPECT_FALSE(rig.sdk.LoadDirectory(deep, entries));
    EXPECT_EQ(rig.sdk.LastError(), fs::errPathNotFound);
    // The first "x" is already missing, so a lookup made before the depth check would end in
    // errPathNotFound here too.
    EXPECT_FALSE(rig.sdk.LoadDirectory(deep + "\\x", entries));
    EXPECT_EQ(rig.sdk.LastError(), fs::errCorruptImage);
}

} // namespace
} // namespace pyrovane::test
