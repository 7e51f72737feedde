/*
 * Runs the walk that fills one disc at a time and holds it against the arrangement counted
 * beforehand. walkDisc sets a SpanWalk on a FolderTreeTarget that records folders and files in
 * memory, starts it at a SpanPosition and returns the position where it stopped; feeding that into
 * the next call gives the next disc. The target refuses an item whose parent folder was not
 * created, so a walk that misses a folder or spells its name differently gets an error. Further
 * tests cover cancelling, refused files, the list written per disc and the limit on nesting.
 */
#include "span_iso/partiva/span_arrangement.h"
#include "span_iso/partiva/span_walk.h"
#include "span_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QSet>
#include <random>

using namespace pyrovane::partiva;
using namespace partiva_test;
using pyrovane::compilation::PrepareSettings;
using pyrovane::compilation::ProjectTarget;

namespace {

// A project that behaves like the engine's folder tree: a folder or file can
// only be added into a folder that exists (paths compared ignoring case).
class FolderTreeTarget : public ProjectTarget {
public:
    // The root exists from the start; without it the first item added at "\" would be refused.
    FolderTreeTarget() { folders.insert("\\"); }
    void CreateDir(const QString& dir, const QString& dest) override
    {
        // A refusal leaves the recorded lists untouched, so they hold accepted items and nothing
        // else.
        if (!folders.contains(dest.toUpper())) {
            last = 9;
            return;
        }
        // Clears an earlier refusal, which LastError would otherwise still report for this call.
        last = 0;
        // The lookup key is upper-cased, while created keeps the spelling the walk used, which the
        // tests compare with file paths.
        folders.insert(join(dest, dir).toUpper());
        created << join(dest, dir);
    }
    void AddFile(const QString& source, const QString& dest, const QString& name) override
    {
        if (!folders.contains(dest.toUpper())) {
            last = 9;
            return;
        }
        last = 0;
        files << join(dest, name);
        sources << source;
    }
    void SetFileAttr(const QString&, bool, bool) override {}
    void SetFileTimes(const QString&, const QDateTime&, const QDateTime&, const QDateTime&) override {}
    void SetFileUserParam(const QString&, intptr_t) override {}
    int LastError() override { return last; }

    static QString join(const QString& dest, const QString& name)
    {
        // The root already ends in a backslash: "\" and "a" give "\a", while "\a" and "b" give
        // "\a\b".
        return dest == "\\" ? "\\" + name : dest + "\\" + name;
    }

    QSet<QString> folders;
    QStringList created, files, sources;
    int last = 0;
};

// What one disc received, copied out of the target because that lives no longer than the walkDisc
// call.
struct DiscRun {
    SpanPosition position;
    QStringList sources, files, created;
    QStringList log;
    int errors = 0;
};

// Each call stands for a fresh disc with an empty target, so folders made for an earlier disc are
// unknown to it. start is taken by value: the caller's position stays as it was and can be used
// for a second walk, with the new one in run.position.
DiscRun walkDisc(const pugi::xml_node& root, SpanPosition start, std::int64_t dataSize, int fs,
                 int maxChars = 127, bool skip = false)
{
    FolderTreeTarget target;
    DiscRun run;
    PrepareSettings settings;
    settings.maxChars = maxChars;
    SpanWalk walk(target, settings, dataSize, fs, skip,
                  [&](const QString& line, pyrovane::shell::TColor) { run.log << line; });
    run.position = start;
    walk.addTree(root, run.position);
    run.sources = walk.addedSources();
    // The walk's own list must match what the target accepted, since the division test relies on
    // it to join the discs.
    EXPECT_EQ(run.sources, target.sources);
    run.files = target.files;
    run.created = target.created;
    run.errors = walk.errors();
    return run;
}

// Every disc of the burn-time division holds exactly what the arrangement
// counted for it, and together the discs hold every placeable file once, in
// document order.
TEST(SpanWalkTest, DivisionGivesEveryDiscTheArrangedFiles)
{
    std::mt19937_64 rng(11);
    for (int fs = 0; fs < 3; ++fs) {
        CompilationTree tree;
        std::vector<pugi::xml_node> folders{tree.RootElement()};
        QStringList expected;
        const std::int64_t usable = spanUsableSize(0);
        for (int i = 0; i < 400; ++i) {
            pugi::xml_node parent = folders[rng() % folders.size()];
            // Of 30 values, 0 to 4 make a folder, 5 a file too big for a disc, 6 an imported item
            // and the other 23 a file below an eighth of a disc. The two special kinds must be
            // passed over without upsetting the position.
            const int kind = int(rng() % 30);
            if (kind < 5) {
                folders.push_back(dir(parent, QString("d%1").arg(i)));
            } else if (kind == 5) {
                file(parent, QString("big%1").arg(i), usable + 1);
            } else if (kind == 6) {
                file(parent, QString("old%1").arg(i), 1000, "m");
            } else {
                file(parent, QString("f%1").arg(i), std::int64_t(rng() % (usable / 8)));
            }
        }
        // The expected order: document order of the files that can be placed.
        std::function<void(pugi::xml_node)> collect = [&](pugi::xml_node n) {
            // Folders are entered where they stand among their siblings, the same order in which
            // the arrangement counts files.
            for (pugi::xml_node c : n.children()) {
                if (CompilationTree::isDir(c))
                    collect(c);
                else if (!isImportedItem(c) && !isOversize(fileCost(c, fs), usable))
                    expected << CompilationTree::attr(c, "source");
            }
        };
        collect(tree.RootElement());

        const SpanArrangement a = arrangeDiscs(tree.RootElement(), 0, fs);
        // With fewer discs the hand-over of the position from one walk to the next would hardly be
        // tried.
        ASSERT_GE(a.discs.size(), 3u) << "the fixture must span several discs";
        SpanPosition pos;
        QStringList all;
        for (std::size_t d = 0; d < a.discs.size(); ++d) {
            DiscRun run = walkDisc(tree.RootElement(), pos, usable, fs);
            EXPECT_EQ(run.errors, 0) << run.log.join("\n").toStdString();
            // Equal counts and totals tie the two pieces of code together: both must close a disc
            // at the same file, or the later discs shift as well.
            EXPECT_EQ(run.position.spanFiles, a.discs[d].files) << "disc " << d << " fs " << fs;
            EXPECT_EQ(run.position.currentSize, a.discs[d].total) << "disc " << d << " fs " << fs;
            EXPECT_EQ(run.sources.size(), a.discs[d].files);

            // A skipped disc adds nothing but moves on to the same next file.
            const DiscRun skipped = walkDisc(tree.RootElement(), pos, usable, fs, 127, true);
            EXPECT_TRUE(skipped.sources.isEmpty());
            EXPECT_TRUE(skipped.created.isEmpty());
            EXPECT_EQ(skipped.position.spanNode, run.position.spanNode);
            EXPECT_EQ(skipped.position.spanFiles, run.position.spanFiles);

            all += run.sources;
            // Moved on only now, because the skipped walk above has to start from the same place
            // as the real one.
            pos = run.position;
        }
        EXPECT_EQ(all, expected) << "fs " << fs;
    }
}

// The first file of a continuing disc sits in folders passed over before the
// share began; they must be created under the names the files are added
// under, at ISO levels 1 and 2 as with long names.
TEST(SpanWalkTest, ContinuingDiscCreatesTheFoldersOfItsFirstFile)
{
    // At 1073 per file the first two weigh 6000 each, 12000 together, so the second opens disc 2.
    // last.txt adds 1083 there and makes 7083, still below 10000.
    const std::int64_t dataSize = 10000;
    CompilationTree tree;
    const pugi::xml_node root = tree.RootElement();
    dir(root, "before-empty");
    const pugi::xml_node docs = dir(root, "My Docs.v2");
    const pugi::xml_node sub = dir(docs, "sub-dir.old");
    file(sub, "first.txt", 6000 - 1073);
    file(sub, "second part.txt", 6000 - 1073); // opens disc 2
    dir(docs, "later dir");
    file(root, "last.txt", 10);

    // The smaller limits are there to make the walk alter names such as "My Docs.v2". The target
    // knows a folder by the name it was created under, so altering folder and file paths
    // differently would end in a refusal.
    for (int maxChars : {12, 31, 64, 127}) {
        const DiscRun disc1 = walkDisc(root, {}, dataSize, 1, maxChars);
        EXPECT_EQ(disc1.errors, 0);
        EXPECT_EQ(disc1.position.spanFiles, 1);
        EXPECT_EQ(disc1.created.size(), 3) << "disc 1 creates every folder it meets, empty ones too";

        // The second file's parents lie before the starting position, so the walk has to create
        // both of them although it passes over their earlier contents. With "later dir" that makes
        // three folders.
        const DiscRun disc2 = walkDisc(root, disc1.position, dataSize, 1, maxChars);
        EXPECT_EQ(disc2.errors, 0) << maxChars << ": " << disc2.log.join(" | ").toStdString();
        ASSERT_EQ(disc2.files.size(), 2) << maxChars;
        // Folders wholly before the share are not on disc 2; the path of its
        // first file and the folders met after it are.
        EXPECT_EQ(disc2.created.size(), 3) << disc2.created.join(",").toStdString();
        // Compared without regard to case, since a shortened name may also change its case.
        for (const QString& c : disc2.created)
            EXPECT_FALSE(c.contains("BEFORE", Qt::CaseInsensitive)) << c.toStdString();
        // created[1] is the inner of the two parent folders, as parents are created from the
        // outside in.
        EXPECT_TRUE(disc2.files[0].startsWith(disc2.created[1] + "\\")) << maxChars;
        EXPECT_EQ(disc2.position.spanFiles, 2);
    }
}

TEST(SpanWalkTest, FileThatEndsADiscOpensTheNext)
{
    CompilationTree tree;
    const pugi::xml_node root = tree.RootElement();
    // a and b cost 5000 each and reach 10000 exactly. On disc 2, b and c make 5000 + 3248 = 8248.
    file(root, "a", 5000 - 3247);
    file(root, "b", 5000 - 3247); // 5000 + 5000 = usable size: closes disc 1
    file(root, "c", 1);
    const DiscRun d1 = walkDisc(root, {}, 10000, 0);
    EXPECT_EQ(d1.sources, QStringList{"/src/a"});
    // b, the second node of the tree, is where disc 2 starts. The next walk takes it up again, so
    // the file that closed a disc is not lost.
    EXPECT_EQ(d1.position.spanNode, 2);
    const DiscRun d2 = walkDisc(root, d1.position, 10000, 0);
    EXPECT_EQ(d2.sources, (QStringList{"/src/b", "/src/c"}));
    EXPECT_EQ(d2.position.spanFiles, 2);
    // Reaching the end does not move spanNode, so an unchanged value goes with a finished tree
    // here and not with a disc that took nothing.
    EXPECT_EQ(d2.position.spanNode, 2) << "the last disc ends at the end of the tree";
}

TEST(SpanWalkTest, CancelEndsTheWalkBeforeTheNextItem)
{
    CompilationTree tree;
    for (int i = 0; i < 5; ++i)
        file(tree.RootElement(), QString("f%1").arg(i), 10);
    // The target has to exist before the walk that is built on it, so it reaches the walk through
    // this pointer, filled in once the walk is there.
    SpanWalk* self = nullptr;
    int lines = 0;
    struct CancelAfterFirst : FolderTreeTarget {
        SpanWalk** walk;
        void AddFile(const QString& s, const QString& d, const QString& n) override
        {
            // The file is recorded before the cancel, so the one in progress still counts. The
            // five files cost 3257 each, far below 1,000,000, so a full disc cannot be what ends
            // the walk.
            FolderTreeTarget::AddFile(s, d, n);
            (*walk)->cancel();
        }
    } cancelling;
    cancelling.walk = &self;
    SpanWalk walk(cancelling, {}, 1000000, 0, false,
                  [&](const QString&, pyrovane::shell::TColor) { ++lines; });
    self = &walk;
    SpanPosition pos;
    walk.addTree(tree.RootElement(), pos);
    EXPECT_TRUE(walk.cancelled());
    EXPECT_EQ(cancelling.files.size(), 1);
}

TEST(SpanWalkTest, EngineErrorsAreLoggedAndCounted)
{
    struct Refusing : FolderTreeTarget {
        // Sets the error without recording the file, as a refusing engine would.
        void AddFile(const QString&, const QString&, const QString&) override { last = 17; }
    } refusing;
    CompilationTree tree;
    file(tree.RootElement(), "x.bin", 10);
    QStringList log;
    SpanWalk walk(refusing, {}, 1000000, 0, false,
                  [&](const QString& l, pyrovane::shell::TColor) { log << l; });
    SpanPosition pos;
    walk.addTree(tree.RootElement(), pos);
    EXPECT_EQ(walk.errors(), 1);
    EXPECT_TRUE(walk.addedSources().isEmpty()) << "a refused file is not in the disc's list";
    // The line carries the engine's error number and the source path, not the path on the disc.
    EXPECT_EQ(log, QStringList{"(Error 17) Cannot add file /src/x.bin"});
}

TEST(SpanWalkTest, DiscFileListReplacesAnOlderOne)
{
    pyrovane::test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    // Each disc number has a file of its own, so writing disc 3 leaves the list of disc 2 alone.
    // The first list is longer than the one that replaces it, so any text left over from it would
    // show in the comparison.
    ASSERT_TRUE(writeDiscFileList(folder, 2, {"/a/one", "/b/twö"}));
    ASSERT_TRUE(writeDiscFileList(folder, 3, {}));
    ASSERT_TRUE(writeDiscFileList(folder, 2, {"/c/three"}));
    EXPECT_EQ(pyrovane::test::readFile(dir.path() / "Disc2.txt"), "/c/three\n");
    // An empty list still produces a file, with nothing in it.
    EXPECT_EQ(pyrovane::test::readFile(dir.path() / "Disc3.txt"), "");
    // Missing parent folders are not created; the call reports failure instead.
    EXPECT_FALSE(writeDiscFileList(folder + "/missing/deeper", 1, {"x"}));
}

} // namespace

// The per-disc walk keeps its own stack: a chain of folders as deep as a
// disc can hold is walked to its file; one deeper is refused with one line
// before anything is added.
TEST(SpanWalkTest, DeepFoldersAreWalkedToTheLimitAndRefusedPastIt)
{
    // Both sides of the limit: the deepest chain that is accepted and one level more.
    for (const int depth : {pyrovane::compilation::kMaxFolderDepth, pyrovane::compilation::kMaxFolderDepth + 1}) {
        SCOPED_TRACE(depth);
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("compilation");
        for (int i = 0; i < depth; ++i)
            n = dir(n, "d");
        file(n, "leaf.txt", 10);
        const DiscRun run = walkDisc(doc.document_element(), {}, 700000000, 1);
        if (depth == pyrovane::compilation::kMaxFolderDepth) {
            EXPECT_EQ(run.errors, 0);
            EXPECT_EQ(run.created.size(), depth);
            ASSERT_EQ(run.files.size(), 1);
            // One backslash before each folder and one before the file name: two folders would
            // give "\d\d\leaf.txt" with three.
            EXPECT_EQ(run.files.first().count('\\'), depth + 1);
        } else {
            EXPECT_EQ(run.errors, 1);
            // Not even the folders within the limit may be created, so the depth has to be known
            // before the first call to the target.
            EXPECT_TRUE(run.created.isEmpty());
            EXPECT_TRUE(run.files.isEmpty());
            ASSERT_EQ(run.log.size(), 1);
            EXPECT_TRUE(run.log.first().startsWith("Folders are nested deeper than a disc can hold (511 levels):"));
        }
    }
}
