#include "compilation/burn/verify.h"

#include <gtest/gtest.h>

#include <map>

using namespace pyrovane::compilation;
using namespace pyrovane::engine;

namespace {

// A medium view over an in-memory tree. A file listed in `damaged` delivers
// its first block and then fails, as a read error in the middle does.
class FakeView : public TMediumFileView {
public:
    struct Item {
        bool directory = false;
        int64_t size = 0;
    };
    std::map<QString, std::vector<std::pair<QString, Item>>> folders;
    QStringList damaged;
    // Files whose data ends after this many bytes although the directory
    // gives a larger size; the read reports a normal end of file, as a
    // mounted file system does for a file cut short.
    std::map<QString, int64_t> endsAfter;
    bool listable = true;
    std::function<void()> onBlock;
    QStringList read;
    std::map<QString, int> blocks; // blocks handed out per file
    // A view of a disc with several file systems: each has its tree, and
    // UseFileSystem makes that tree the one listed and read.
    TFileSystems held;
    std::map<TFileSystemFlag, std::map<QString, std::vector<std::pair<QString, Item>>>> trees;
    std::map<TFileSystemFlag, std::map<QString, int64_t>> endsAfterIn; // endsAfter of each tree
    QList<TFileSystemFlag> used;

    TFileSystems FileSystems() const override { return held; }
    bool UseFileSystem(TFileSystemFlag fs) override
    {
        if (!trees.count(fs))
            return false;
        used << fs;
        folders = trees[fs];
        endsAfter = endsAfterIn[fs];
        return true;
    }

    bool List(const QString& path, QList<TFileEntry>& contents) override
    {
        if (!listable)
            return false;
        contents.clear();
        for (const auto& [name, item] : folders[path]) {
            TFileEntry e;
            e.FileName = name;
            e.FileSize = item.size;
            if (item.directory)
                e.Attrib.include(ftDirectory);
            contents << e;
        }
        return true;
    }

    bool ReadFile(const QString& path, const std::function<void(const uint8_t*, size_t)>& consumer,
                  QString* error) override
    {
        read << path;
        int64_t size = 0;
        const QString folder = path.left(std::max<qsizetype>(1, path.lastIndexOf('\\')));
        const QString name = path.mid(path.lastIndexOf('\\') + 1);
        for (const auto& [n, item] : folders[folder])
            if (n == name)
                size = item.size;
        if (const auto cut = endsAfter.find(path); cut != endsAfter.end())
            size = std::min(size, cut->second);
        const uint8_t block[4096] = {};
        for (int64_t done = 0; done < size; done += 4096) {
            if (damaged.contains(path) && done > 0) {
                if (error)
                    *error = "read error";
                return false;
            }
            ++blocks[path];
            consumer(block, static_cast<size_t>(std::min<int64_t>(4096, size - done)));
            if (onBlock)
                onBlock();
        }
        return true;
    }
};

struct VerifyRun {
    VerifyOutcome outcome;
    QStringList log;
    int lastChecked = 0;
};

VerifyRun verify(FakeView& view, std::function<void(ReadBackVerifier&)> duringRun = {},
                 TFileSystems written = {})
{
    VerifyRun run;
    VerifyDisplay display;
    display.log = [&](const QString& line, pyrovane::shell::TColor) { run.log << line; };
    display.checkedCount = [&](int n) { run.lastChecked = n; };
    ReadBackVerifier verifier(view, "E:", display, written);
    if (duringRun)
        view.onBlock = [&] { duringRun(verifier); };
    run.outcome = verifier.run();
    return run;
}

} // namespace

TEST(ReadBackVerify, WholeMediumIsReadAndDamageIsReported)
{
    FakeView view;
    view.folders["\\"] = {{"photos", {true, 0}}, {"empty.txt", {false, 0}}, {"old.bin", {false, 9000}}};
    view.folders["\\photos"] = {{"img_0042.jpg", {false, 10000}}, {"img_0043.jpg", {false, 5000}}};
    view.damaged = {"\\photos\\img_0042.jpg"};
    const VerifyRun run = verify(view);
    EXPECT_EQ(run.outcome.checked, 4);
    EXPECT_EQ(run.outcome.unreadable, 1);
    EXPECT_EQ(run.lastChecked, 4);
    EXPECT_EQ(run.log, QStringList({"Unable to read file E:\\photos\\img_0042.jpg"}));
    EXPECT_EQ(verifyResultLine(run.outcome).first, "Verify process failed");

    view.damaged.clear();
    const VerifyRun good = verify(view);
    EXPECT_EQ(verifyResultLine(good.outcome),
              std::make_pair(QString("Verify process completed successfully (4 files checked)"),
                             pyrovane::shell::clLogGreen));
}

TEST(ReadBackVerify, EmptyOrUnlistableMediumFails)
{
    FakeView empty;
    EXPECT_EQ(verifyResultLine(verify(empty).outcome).first, "Verify process failed");
    FakeView unlistable;
    unlistable.listable = false;
    const VerifyRun run = verify(unlistable);
    EXPECT_FALSE(run.outcome.listable);
    EXPECT_EQ(verifyResultLine(run.outcome).first, "Verify process failed");

    FakeView onlyEmptyFile;
    onlyEmptyFile.folders["\\"] = {{"zero", {false, 0}}};
    EXPECT_EQ(verifyResultLine(verify(onlyEmptyFile).outcome).first,
              "Verify process completed successfully (1 files checked)");
}

TEST(ReadBackVerify, CancelIsNeverReportedAsSuccess)
{
    FakeView view;
    view.folders["\\"] = {{"a", {false, 4096}}, {"b", {false, 20000}}, {"c", {false, 10}}};

    // Stopped after the whole of "a" was read: nothing unreadable, but the
    // result must say cancelled.
    VerifyRun afterFirst = verify(view, [&](ReadBackVerifier& v) {
        if (view.read.size() == 1)
            v.stop();
    });
    EXPECT_TRUE(afterFirst.outcome.cancelled);
    EXPECT_EQ(afterFirst.outcome.checked, 1);
    EXPECT_EQ(afterFirst.outcome.unreadable, 0);
    const auto [text, colour] = verifyResultLine(afterFirst.outcome);
    EXPECT_EQ(text, "Verify process cancelled (1 files checked)");
    EXPECT_EQ(colour, pyrovane::shell::clLogRed);

    // Stopped in the middle of "b": that file is listed, the rest not read.
    view.read.clear();
    VerifyRun midFile = verify(view, [&](ReadBackVerifier& v) {
        if (view.read.size() == 2)
            v.stop();
    });
    EXPECT_EQ(midFile.outcome.unreadable, 1);
    EXPECT_EQ(midFile.log, QStringList({"Unable to read file E:\\b"}));
    EXPECT_FALSE(view.read.contains("\\c"));
    EXPECT_EQ(view.blocks["\\b"], 2); // stopped between its first and second block: no third is read
    EXPECT_EQ(verifyResultLine(midFile.outcome).first, "Verify process failed");
}

// A file whose data stops before its size counts as unreadable even though
// the read ended without an error; one that delivers all its bytes does not.
TEST(ReadBackVerify, FileShorterThanItsSizeIsUnreadable)
{
    struct Row {
        int64_t size;
        int64_t delivered;
        bool readable;
    };
    const Row rows[] = {{10000, 0, false},    {10000, 5000, false}, {10000, 8192, false},
                        {10000, 9999, false}, {10000, 10000, true}, {8192, 8192, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.size << " bytes, " << row.delivered << " delivered");
        FakeView view;
        view.folders["\\"] = {{"short.bin", {false, row.size}}, {"fine.txt", {false, 100}}};
        view.endsAfter["\\short.bin"] = row.delivered;
        const VerifyRun run = verify(view);
        EXPECT_EQ(run.outcome.checked, 2);
        EXPECT_EQ(run.outcome.unreadable, row.readable ? 0 : 1);
        if (row.readable)
            EXPECT_TRUE(run.log.isEmpty());
        else
            EXPECT_EQ(run.log, QStringList({"Unable to read file E:\\short.bin"}));
    }
}

// A bridge disc is read back through each of its file systems: one side
// that cannot be read, that misses files or holds an unreadable file fails
// the verification although the other side reads well. Files count once.
TEST(ReadBackVerify, EachFileSystemOfABridgeDiscIsReadBack)
{
    using Tree = std::map<QString, std::vector<std::pair<QString, FakeView::Item>>>;
    const Tree udf{{"\\", {{"docs", {true, 0}}, {"a.txt", {false, 5000}}}}, {"\\docs", {{"b.txt", {false, 100}}}}};
    Tree isoMissing = udf;
    isoMissing["\\docs"].clear();
    TFileSystems bridge;
    bridge.include(fstUDF);
    bridge.include(fstISO9660);
    struct Row {
        const char* what;
        bool isoHeld;
        Tree iso;
        QString damaged; // a file unreadable on the ISO 9660 side
        QStringList log;
        bool success;
    };
    const Row rows[] = {
        {"both sides read", true, udf, "", {}, true},
        {"the ISO 9660 side cannot be read", false, {}, "", {"The ISO 9660 file system of the disc cannot be read"}, false},
        {"the ISO 9660 side misses a file", true, isoMissing, "",
         {"The UDF file system lists 2 files, the ISO 9660 file system 1"}, false},
        {"a file unreadable on the ISO 9660 side", true, udf, "\\docs\\b.txt", {"Unable to read file E:\\docs\\b.txt"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeView view;
        view.held = bridge;
        view.held.set(fstISO9660, row.isoHeld);
        view.trees[fstUDF] = udf;
        if (row.isoHeld)
            view.trees[fstISO9660] = row.iso;
        if (!row.damaged.isEmpty())
            view.endsAfterIn[fstISO9660][row.damaged] = 0;
        const VerifyRun run = verify(view, {}, bridge);
        EXPECT_EQ(run.log, row.log);
        EXPECT_EQ(run.outcome.checked, 2);
        EXPECT_EQ(run.lastChecked, 2);
        EXPECT_EQ(verifyResultLine(run.outcome).second == pyrovane::shell::clLogGreen, row.success)
            << verifyResultLine(run.outcome).first.toStdString();
        EXPECT_EQ(view.used.value(0), fstUDF);
    }
    // A view that cannot tell its file systems apart (a mounted disc) is
    // read once, through what it shows.
    FakeView mounted;
    mounted.folders = udf;
    const VerifyRun once = verify(mounted, {}, bridge);
    EXPECT_TRUE(mounted.used.isEmpty());
    EXPECT_EQ(verifyResultLine(once.outcome).first, "Verify process completed successfully (2 files checked)");
    EXPECT_EQ(mounted.read.size(), 2);
}
