// Extraction (ImportFile) and verification (VerifyFile) of image items on
// the engine thread: what lands in the target folder, what never lands
// outside it, and the events each call ends with.

#include "engine/fs/fs_error.h"
#include "engine/fs/sector_source.h"
#include "engine/jobs/extract_job.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine_fs_reader/image_tools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sys/stat.h>

namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;

struct ImageRig : ImageDeviceRig {
    // Extracts and waits for the job's end; the outcome is LastError then.
    int extract(const std::string& source, const fsys::path& target)
    {
        const int before = log.done;
        sdk.ImportFile(QString::fromStdString(source), QString::fromStdString(target.string()));
        const int started = sdk.LastError();
        EXPECT_TRUE(log.waitForDone(before + 1));
        return started ? started : sdk.LastError();
    }
};

fsys::path makeImage(const fsys::path& image, const fsys::path& source, std::vector<std::string> options)
{
    std::vector<std::string> cmd{"xorriso", "-as", "mkisofs", "-quiet"};
    cmd.insert(cmd.end(), options.begin(), options.end());
    cmd.insert(cmd.end(), {"-o", image.string(), source.string()});
    EXPECT_EQ(runTool(cmd).exitCode, 0);
    return image;
}

bool sameTrees(const fsys::path& a, const fsys::path& b)
{
    const ToolResult r = runTool({"diff", "-r", "--no-dereference", a.string(), b.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.exitCode == 0;
}

// Rewrites Rock Ridge names in place: each "from" name becomes "to" of the
// same length.
void renameInRockRidge(const fsys::path& image, const std::string& from, const std::string& to)
{
    ASSERT_EQ(from.size(), to.size());
    std::vector<uint8_t> img = readertest::loadBytes(image);
    const std::string entry = std::string("NM") + char(5 + from.size()) + '\x01' + '\0' + from;
    int found = 0;
    for (size_t i = 0; i + entry.size() <= img.size(); ++i)
        if (std::memcmp(img.data() + i, entry.data(), entry.size()) == 0) {
            std::memcpy(img.data() + i + 5, to.data(), to.size());
            ++found;
        }
    ASSERT_EQ(found, 1) << from;
    readertest::saveBytes(image, img);
}

TEST(Extraction, OutputEqualsWhatTheIndependentExtractorsWrite)
{
    ImageRig rig;
    const readertest::SourceTree tree = readertest::makeSourceTree(rig.box.path("src"));
    struct Row {
        const char* name;
        std::vector<std::string> make;
        bool byXorriso; // else 7-Zip extracts (it reads UDF)
    };
    const std::vector<Row> rows{
        {"xorriso", {"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", "OUT", "SRC"}, true},
        {"genisoimage", {"genisoimage", "-quiet", "-udf", "-J", "-R", "-o", "OUT", "SRC"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fsys::path image = rig.box.path(std::string(row.name) + ".iso");
        std::vector<std::string> make = row.make;
        for (std::string& a : make)
            a = a == "SRC" ? rig.box.path("src").string() : a == "OUT" ? image.string() : a;
        ASSERT_EQ(runTool(make).exitCode, 0);
        const fsys::path ours = rig.box.path(std::string("ours-") + row.name);
        const fsys::path theirs = rig.box.path(std::string("theirs-") + row.name);
        fsys::create_directories(ours);
        if (row.byXorriso) {
            ASSERT_EQ(runTool({"xorriso", "-indev", image.string(), "-osirrox", "on", "-extract", "/", theirs.string()})
                          .exitCode,
                      0);
        } else {
            ASSERT_EQ(runTool({"7z", "x", "-y", "-o" + theirs.string(), image.string()}).exitCode, 0);
        }
        ASSERT_TRUE(rig.open(image));
        // Row by row, as the image browser's Extract all does.
        ASSERT_TRUE(rig.sdk.LoadDirectory("\\"));
        std::vector<QString> rows;
        for (int k = 1; k <= rig.sdk.DirectoryCount(); ++k)
            rows.push_back("\\" + rig.sdk.GetDirectoryContents(k).FileName);
        for (const QString& item : rows) {
            rig.log.percents.clear();
            EXPECT_EQ(rig.extract(item.toStdString(), ours), 0) << rig.sdk.GetLastErrorText().toStdString();
            ASSERT_FALSE(rig.log.percents.empty());
            EXPECT_EQ(rig.log.percents.back(), 100);
        }
        EXPECT_TRUE(sameTrees(ours, theirs));
        // Times come from the entries, folders' too.
        struct stat st {};
        ASSERT_EQ(::stat((ours / "readme.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, tree.mtime);
        ASSERT_EQ(::stat((ours / "sub").c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, tree.mtime);
        // Nothing of the temporary names is left.
        for (const auto& e : fsys::recursive_directory_iterator(ours))
            EXPECT_EQ(e.path().filename().string().rfind(".pyrovane-", 0), std::string::npos) << e.path();
    }
    EXPECT_EQ(rig.log.burnDone, 0);
}

TEST(Extraction, AFileIsReplacedAFolderMergedAndLinksAreNotExtracted)
{
    ImageRig rig;
    writeFile(rig.box.path("src/sub/new.txt"), "new");
    writeFile(rig.box.path("src/note.txt"), "from the image");
    fsys::create_symlink("/", rig.box.path("src/root-link"));
    fsys::create_symlink("note.txt", rig.box.path("src/sub/near-link"));
    const fsys::path image = makeImage(rig.box.path("a.iso"), rig.box.path("src"), {"-R"});
    const fsys::path target = rig.box.path("target");
    writeFile(target / "sub/old.txt", "kept");
    writeFile(target / "note.txt", "replaced");
    ASSERT_TRUE(rig.open(image));

    EXPECT_EQ(rig.extract("\\note.txt", target), 0);
    EXPECT_EQ(readFile(target / "note.txt"), "from the image");
    EXPECT_EQ(rig.extract("\\sub", target), 0);
    EXPECT_EQ(readFile(target / "sub/old.txt"), "kept");
    EXPECT_EQ(readFile(target / "sub/new.txt"), "new");
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(target / "sub/near-link")));
    // A link itself: the call succeeds and writes nothing.
    const auto before = snapshot(target);
    EXPECT_EQ(rig.extract("\\root-link", target), 0);
    EXPECT_EQ(snapshot(target), before);
    EXPECT_EQ(rig.log.done, 3);
}

TEST(Extraction, HostileNamesAndLinksChangeNothingOutsideTheTarget)
{
    ImageRig rig;
    writeFile(rig.box.path("src/xx"), "dots");
    writeFile(rig.box.path("src/axb"), "slash");
    writeFile(rig.box.path("src/a_b"), "plain");
    writeFile(rig.box.path("src/victim.txt"), "from the image");
    writeFile(rig.box.path("src/out/escaped.txt"), "must stay inside");
    fsys::create_symlink("/", rig.box.path("src/to-root"));
    fsys::create_symlink("../../../../../../etc", rig.box.path("src/up"));
    const fsys::path image = makeImage(rig.box.path("a.iso"), rig.box.path("src"), {"-R"});
    renameInRockRidge(image, "xx", "..");
    renameInRockRidge(image, "axb", "a/b");

    // The target holds links that lead outside: to a folder and to a file.
    const fsys::path outside = rig.box.path("outside");
    writeFile(outside / "precious.txt", "untouched");
    const fsys::path target = rig.box.path("target");
    fsys::create_directories(target);
    fsys::create_directory_symlink(outside, target / "out");
    fsys::create_symlink(outside / "precious.txt", target / "victim.txt");
    const auto outsideBefore = snapshot(outside);
    const auto boxBefore = snapshot(rig.box.path("src"));
    ASSERT_TRUE(rig.open(image));

    // Item by item: the folder named like the link fails, the rest lands inside.
    QList<TFileEntry> root;
    ASSERT_TRUE(rig.sdk.LoadDirectory("\\", root));
    std::set<std::string> names;
    for (const TFileEntry& e : root)
        names.insert(e.FileName.toStdString());
    EXPECT_EQ(names, (std::set<std::string>{"_..", "a_b", "a_b (2)", "out", "to-root", "up", "victim.txt"}));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const int result = rig.extract("\\" + name, target);
        EXPECT_EQ(result, name == "out" ? eeWriteFailed : 0) << rig.sdk.GetLastErrorText().toStdString();
    }
    EXPECT_EQ(snapshot(outside), outsideBefore);
    EXPECT_EQ(snapshot(rig.box.path("src")), boxBefore);
    EXPECT_EQ(readFile(target / "_.."), "dots");
    std::set<std::string> ab{readFile(target / "a_b"), readFile(target / "a_b (2)")};
    EXPECT_EQ(ab, (std::set<std::string>{"slash", "plain"}));
    // The link named like a file was replaced by the file, not written through.
    EXPECT_FALSE(fsys::is_symlink(target / "victim.txt"));
    EXPECT_EQ(readFile(target / "victim.txt"), "from the image");
    EXPECT_TRUE(fsys::is_symlink(target / "out"));
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(target / "to-root")));
    EXPECT_FALSE(fsys::exists(fsys::symlink_status(target / "up")));

    // Source paths that are not one path on the disc are refused at once.
    for (const char* bad : {"\\..\\victim.txt", "\\out\\..\\..\\x", "\\.", "\\a\\\\b", "victim.txt", "\\victim.txt\\"}) {
        SCOPED_TRACE(bad);
        const int done = rig.log.done;
        EXPECT_FALSE(rig.sdk.ImportFile(bad, QString::fromStdString(target.string())));
        EXPECT_EQ(rig.sdk.LastError(), eeInvalidArgument);
        EXPECT_TRUE(rig.log.waitForDone(done + 1)); // exactly one event still follows
    }
    EXPECT_EQ(snapshot(outside), outsideBefore);
}

TEST(Extraction, AnImageWhoseFolderContainsItselfWritesNothing)
{
    ImageRig rig;
    ASSERT_TRUE(rig.open(loopingImage(rig.box)));

    const fsys::path target = rig.box.path("target");
    fsys::create_directories(target);
    EXPECT_EQ(rig.extract("\\", target), fs::errCorruptImage);
    EXPECT_TRUE(fsys::is_empty(target));
    EXPECT_EQ(rig.extract("\\SUB", target), fs::errCorruptImage);
    EXPECT_TRUE(fsys::is_empty(target));
    // The sound file beside the loop still extracts.
    EXPECT_EQ(rig.extract("\\TOP.TXT", target), 0);
    EXPECT_EQ(readFile(target / "TOP.TXT"), "top");
}

// The image's "BIG.BIN" grown to almost 4 GB of unrecorded sectors, so a
// job over it runs long enough for a second call or an abort to meet it.
fsys::path longImage(ImageRig& rig)
{
    writeFile(rig.box.path("src/big.bin"), "x");
    writeFile(rig.box.path("src/small.txt"), "small");
    const fsys::path image = rig.box.path("long.iso");
    EXPECT_EQ(runTool({"genisoimage", "-quiet", "-o", image.string(), rig.box.path("src").string()}).exitCode, 0);
    std::vector<uint8_t> img = readertest::loadBytes(image);
    const size_t big = readertest::findRecord(img, readertest::primaryRootLba(img), "BIG.BIN;1");
    EXPECT_NE(big, std::string::npos);
    const uint32_t size = 0xFFFFF000u;
    readertest::putBoth32(img.data() + big + 10, size);
    readertest::saveBytes(image, img);
    fsys::resize_file(image, (uint64_t{readertest::le32(img.data() + big + 2)} + size / 2048 + 1) * 2048);
    return image;
}

TEST(Extraction, OneJobAtATimeAndAbortLeavesNoPartialFile)
{
    ImageRig rig;
    const fsys::path image = longImage(rig);
    ASSERT_TRUE(rig.open(image));
    const fsys::path target = rig.box.path("target");
    writeFile(target / "BIG.BIN", "the old file");

    ASSERT_TRUE(rig.sdk.ImportFile("\\BIG.BIN", QString::fromStdString(target.string())));
    EXPECT_EQ(rig.sdk.LastError(), 0);
    // A second job while the first runs is refused, and ends with its own event.
    EXPECT_FALSE(rig.sdk.VerifyFile("\\SMALL.TXT"));
    EXPECT_EQ(rig.sdk.LastError(), eeBusy);
    EXPECT_FALSE(rig.sdk.ImportFile("\\SMALL.TXT", QString::fromStdString(target.string())));
    EXPECT_EQ(rig.sdk.LastError(), eeBusy);
    rig.sdk.Abort();
    ASSERT_TRUE(rig.log.waitForDone(3));
    waitFor([] { return false; }, 100);
    EXPECT_EQ(rig.log.done, 3);
    EXPECT_EQ(rig.sdk.LastError(), eeAborted);
    EXPECT_EQ(std::count(rig.log.events.begin(), rig.log.events.end(), "start"), 0);
    // The old file stays as it was and nothing else is left.
    EXPECT_EQ(readFile(target / "BIG.BIN"), "the old file");
    EXPECT_EQ(std::distance(fsys::directory_iterator(target), fsys::directory_iterator()), 1);

    // The abort belonged to that job: the next one runs to its end.
    EXPECT_EQ(rig.extract("\\SMALL.TXT", target), 0);
    EXPECT_EQ(readFile(target / "SMALL.TXT"), "small");
}

// A small file is written before ImportFile returns, a large one by the
// engine thread; either way the call's events come after it has returned,
// progress before the one job-done event, and the next job may start in
// the job-done handler.
TEST(Extraction, SmallAndLargeFilesEndWithTheirEventsAfterTheCall)
{
    ImageRig rig;
    writeFile(rig.box.path("src/small.txt"), "small");
    writeFile(rig.box.path("src/big.bin"), std::string(3 << 20, 'b'));
    writeFile(rig.box.path("src/next.txt"), "next");
    const fsys::path image = makeImage(rig.box.path("a.iso"), rig.box.path("src"), {"-R"});
    ASSERT_TRUE(rig.open(image));
    const QString target = QString::fromStdString(rig.box.path("target").string());
    fsys::create_directories(rig.box.path("target"));
    for (const char* name : {"\\small.txt", "\\big.bin"}) {
        SCOPED_TRACE(name);
        rig.log.percents.clear();
        const int done = rig.log.done;
        ASSERT_TRUE(rig.sdk.ImportFile(name, target));
        EXPECT_EQ(rig.log.done, done);
        EXPECT_TRUE(rig.log.percents.empty());
        ASSERT_TRUE(rig.log.waitForDone(done + 1));
        EXPECT_EQ(rig.sdk.LastError(), 0);
        ASSERT_FALSE(rig.log.percents.empty());
        EXPECT_EQ(rig.log.percents.back(), 100.0f);
    }
    EXPECT_EQ(readFile(rig.box.path("target/small.txt")), "small");
    EXPECT_EQ(fsys::file_size(rig.box.path("target/big.bin")), 3u << 20);

    // From the job-done handler of one small file the next one starts.
    bool started = false;
    auto previous = rig.sdk.OnJobDone;
    rig.sdk.OnJobDone = [&](TBurnEngine* e) {
        previous(e);
        if (!started) {
            started = true;
            EXPECT_TRUE(rig.sdk.ImportFile("\\next.txt", target));
        }
    };
    const int done = rig.log.done;
    ASSERT_TRUE(rig.sdk.ImportFile("\\small.txt", target));
    ASSERT_TRUE(rig.log.waitForDone(done + 2));
    rig.sdk.OnJobDone = previous;
    EXPECT_EQ(readFile(rig.box.path("target/next.txt")), "next");
}

TEST(Extraction, VerificationReportsEachFileByItsPathAndEndsWithOneEvent)
{
    ImageRig rig;
    writeFile(rig.box.path("src/a.txt"), "a");
    writeFile(rig.box.path("src/docs/b.txt"), std::string(10000, 'b'));
    writeFile(rig.box.path("src/docs/inner/c.txt"), std::string(300000, 'c'));
    writeFile(rig.box.path("src/docs/z.txt"), std::string(5000, 'z'));
    const fsys::path image = makeImage(rig.box.path("a.iso"), rig.box.path("src"), {"-R"});
    ASSERT_TRUE(rig.open(image));

    auto verify = [&](const std::string& path) {
        rig.log.events.clear();
        const int done = rig.log.done;
        rig.sdk.VerifyFile(QString::fromStdString(path));
        EXPECT_TRUE(rig.log.waitForDone(done + 1));
        waitFor([] { return false; }, 50);
        return rig.log.events;
    };
    using Events = std::vector<std::string>;
    EXPECT_EQ(verify("\\docs"), (Events{"start", "file \\docs\\b.txt", "file \\docs\\z.txt", "file \\docs\\inner\\c.txt",
                                        "done"}));
    EXPECT_EQ(verify("\\a.txt"), (Events{"start", "file \\a.txt", "done"}));
    const Events missing = verify("\\docs\\none.txt");
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[1].rfind("error \\docs\\none.txt: ", 0), 0u) << missing[1];
    // Refused at once: no start, the one event all the same.
    EXPECT_EQ(verify("docs"), (Events{"done"}));

    // Cut short in the middle of c.txt: each file whose data lies beyond
    // the end fails on its own with the reader's text, the others still read.
    auto source = fs::openImageFile(image);
    fs::VolumeReader reader(*source);
    const auto c = reader.stat("\\docs\\inner\\c.txt");
    ASSERT_TRUE(c && !c->extents.empty());
    fsys::resize_file(image, (c->extents[0].lba + 10) * 2048);
    ASSERT_TRUE(rig.open(rig.box.path("none.iso")));
    ASSERT_TRUE(rig.open(image));
    const Events cut = verify("\\");
    ASSERT_GE(cut.size(), 4u);
    EXPECT_EQ(cut.front(), "start");
    EXPECT_EQ(cut.back(), "done");
    for (const char* good : {"file \\a.txt", "file \\docs\\b.txt"})
        EXPECT_NE(std::find(cut.begin(), cut.end(), good), cut.end()) << good;
    const std::string bad = "error \\docs\\inner\\c.txt: ";
    EXPECT_EQ(std::count_if(cut.begin(), cut.end(),
                            [&](const std::string& e) { return e.rfind(bad, 0) == 0 && e.size() > bad.size(); }),
              1)
        << ::testing::PrintToString(cut);
    for (const std::string& e : cut)
        EXPECT_TRUE(e.rfind("error \\docs: ", 0) != 0 && e.rfind("error \\docs\\inner: ", 0) != 0) << e;
    EXPECT_EQ(std::find(cut.begin(), cut.end(), "file \\docs\\inner\\c.txt"), cut.end());
}

TEST(Extraction, JobAbortedMidFileAndNamesATargetThatIgnoresCaseWouldMerge)
{
    TempDir dir("pyrovane-extract");
    writeFile(dir / "src/Readme.txt", "mixed");
    writeFile(dir / "src/README.TXT", "upper");
    writeFile(dir / "src/big.bin", std::string(3 << 20, 'b'));
    const fsys::path image = makeImage(dir / "a.iso", dir / "src", {"-R"});
    auto source = fs::openImageFile(image);
    fs::VolumeReader reader(*source);
    std::atomic<bool> stop{false};

    // A target that ignores case gets a numbered name for the second one.
    for (const bool ignoresCase : {false, true}) {
        SCOPED_TRACE(ignoresCase);
        const fsys::path target = dir / (ignoresCase ? "nocase" : "case");
        fsys::create_directories(target);
        jobs::ExtractJob job(reader, {"\\", target, ignoresCase});
        ASSERT_TRUE(job.run(stop, {}).ok());
        std::set<std::string> names;
        for (const auto& e : fsys::directory_iterator(target))
            names.insert(e.path().filename().string());
        if (ignoresCase)
            EXPECT_EQ(names, (std::set<std::string>{"README.TXT", "Readme (2).txt", "big.bin"}));
        else
            EXPECT_EQ(names, (std::set<std::string>{"README.TXT", "Readme.txt", "big.bin"}));
    }

    // Stopped once the first sectors of big.bin have been read: the old
    // big.bin stays.
    const auto big = reader.stat("\\big.bin");
    ASSERT_TRUE(big && !big->extents.empty());
    struct StoppingSource : fs::SectorSource {
        fs::SectorSource& inner;
        uint64_t at;
        std::atomic<bool>& stop;
        StoppingSource(fs::SectorSource& i, uint64_t a, std::atomic<bool>& s) : inner(i), at(a), stop(s) {}
        uint64_t sectorCount() const override { return inner.sectorCount(); }
        bool read(uint64_t lba, uint32_t count, uint8_t* out) override
        {
            if (lba <= at && at < lba + count)
                stop = true;
            return inner.read(lba, count, out);
        }
    } stopping(*source, big->extents[0].lba, stop);
    fs::VolumeReader stoppingReader(stopping);
    const fsys::path target = dir / "stopped";
    writeFile(target / "big.bin", "old");
    jobs::ExtractJob job(stoppingReader, {"\\big.bin", target, {}});
    EXPECT_EQ(job.run(stop, {}).code, eeAborted);
    EXPECT_TRUE(stop);
    EXPECT_EQ(readFile(target / "big.bin"), "old");
    EXPECT_EQ(std::distance(fsys::directory_iterator(target), fsys::directory_iterator()), 1);
}

} // namespace
} // namespace pyrovane::test

namespace pyrovane::test {
namespace {

// Into a folder that ignores case, an item meets what an earlier call put
// there: one spelt the same replaces (a file) or merges (a folder); one that
// differs only in case gets its own numbered name instead of replacing it.
TEST(Extraction, ItemsMeetingACaseVariantInATargetThatIgnoresCaseStayApart)
{
    TempDir dir("pyrovane-extract");
    writeFile(dir / "src/Readme.txt", "mixed");
    writeFile(dir / "src/README.TXT", "upper");
    writeFile(dir / "src/docs/inner.txt", "inner");
    const fsys::path image = makeImage(dir / "a.iso", dir / "src", {"-R"});
    auto source = fs::openImageFile(image);
    fs::VolumeReader reader(*source);
    std::atomic<bool> stop{false};
    auto names = [](const fsys::path& folder) {
        std::map<std::string, std::string> out;
        for (const auto& e : fsys::recursive_directory_iterator(folder))
            out[fsys::relative(e.path(), folder).string()] = e.is_directory() ? "<dir>" : readFile(e.path());
        return out;
    };
    struct Case {
        const char* source;
        bool ignoresCase;
        std::map<std::string, std::string> after;
    };
    const std::vector<Case> cases{
        // One by one, as the image browser extracts the rows of a folder.
        {"\\Readme.txt", true, {{"README.TXT", "old"}, {"DOCS", "<dir>"}, {"Readme (2).txt", "mixed"}}},
        {"\\README.TXT", true, {{"README.TXT", "upper"}, {"DOCS", "<dir>"}}},
        {"\\docs", true, {{"README.TXT", "old"}, {"DOCS", "<dir>"}, {"docs (2)", "<dir>"}, {"docs (2)/inner.txt", "inner"}}},
        // A whole folder: its items are kept apart from what is there too.
        {"\\", true,
         {{"README.TXT", "upper"}, {"DOCS", "<dir>"}, {"Readme (2).txt", "mixed"}, {"docs (2)", "<dir>"},
          {"docs (2)/inner.txt", "inner"}}},
        // A folder that keeps case takes every name as it is.
        {"\\Readme.txt", false, {{"README.TXT", "old"}, {"DOCS", "<dir>"}, {"Readme.txt", "mixed"}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + (c.ignoresCase ? " ignoring case" : " keeping case"));
        const fsys::path target = dir / ("t" + std::to_string(n++));
        writeFile(target / "README.TXT", "old");
        fsys::create_directories(target / "DOCS");
        jobs::ExtractJob job(reader, {c.source, target, c.ignoresCase});
        ASSERT_TRUE(job.run(stop, {}).ok());
        EXPECT_EQ(names(target), c.after);
    }
}

} // namespace
} // namespace pyrovane::test
