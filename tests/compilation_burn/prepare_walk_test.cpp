/*
 * Checks the walk that turns a compilation's XML tree into calls on a project: folders and files
 * are added, then given their attributes, parameters and times. A recording target stands in for
 * the engine, writes the calls down and can be told to fail for chosen names. The walk reports
 * problems through a callback and counts them. The tests compare the recorded calls and log lines,
 * and cover name shortening, error limits, deep trees, imported items and cancelling.
 */
#include "compilation/burn/prepare_walk.h"
#include "compilation/model/compilation_tree.h"
#include "compilation/model/item_date.h"

#include <gtest/gtest.h>

#include <map>

using namespace pyrovane::compilation;

namespace {

// Records the project calls; `failOn` makes the call that adds that name fail.
class RecordingTarget : public ProjectTarget {
public:
    void CreateDir(const QString& dir, const QString& parent) override
    {
        calls << "dir " + parent + " " + dir;
        // An add overwrites the stored result, with 0 when the name is not in failOn. The
        // attribute, time and parameter calls leave it alone, so an old error stays readable until
        // the next add.
        last_ = failOn.value(dir, 0);
    }
    void AddFile(const QString& source, const QString& parent, const QString& name) override
    {
        // The source goes into angle brackets, so that a line shows both the name on the disc and
        // the file it came from.
        calls << "file " + parent + " " + name + " <" + source + ">";
        last_ = failOn.value(name, 0);
        lastText_ = reasons.value(name);
    }
    void SetFileAttr(const QString& path, bool hidden, bool directory) override
    {
        calls << QString("attr %1 %2%3").arg(path).arg(hidden ? "h" : "").arg(directory ? "d" : "");
    }
    void SetFileTimes(const QString& path, const QDateTime& c, const QDateTime& m,
                      const QDateTime& a) override
    {
        // Times are kept apart from the calls list, so tests that compare whole call lists need
        // not mention them. A later call for the same path replaces the earlier one.
        times[path] = {c, m, a};
    }
    void SetFileUserParam(const QString& path, intptr_t p) override
    {
        calls << QString("param %1 %2").arg(path).arg(p);
    }
    int LastError() override
    {
        // Counting the reads lets a test show that no error was asked for after a step that added
        // nothing.
        ++lastErrorReads;
        return last_;
    }
    QString LastErrorText() override { return lastText_; }

    QStringList calls;
    // Keyed by the name on the disc, after conversion and shortening, and not by the name in the
    // XML.
    QMap<QString, int> failOn;
    QMap<QString, QString> reasons; // the engine's text for a failing name
    // The three entries are the created, modified and accessed time, in that order.
    std::map<QString, std::array<QDateTime, 3>> times;
    int lastErrorReads = 0;

private:
    int last_ = 0;
    QString lastText_;
};

struct WalkRun {
    QStringList log;
    int errors = 0;
};

pugi::xml_document tree(const char* xml)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml));
    return doc;
}

WalkRun walk(RecordingTarget& target, const char* xml, PrepareSettings settings)
{
    pugi::xml_document doc = tree(xml);
    WalkRun run;
    // The log is gathered in the order of the reports and the colour is dropped. The callback
    // holds a reference to run, which therefore has to outlive the walk.
    PrepareWalk w(target, settings, [&](const QString& text, pyrovane::shell::TColor) { run.log << text; });
    w.addTree(doc.document_element());
    run.errors = w.errors();
    return run;
}

PrepareSettings limit(int maxChars)
{
    PrepareSettings s;
    s.maxChars = maxChars;
    // A fixed start time, so the time given to a folder without a usable date can be predicted.
    s.startTime = QDateTime(QDate(2026, 3, 1), QTime(8, 0));
    return s;
}

} // namespace

TEST(PrepareWalk, IsoLevel1NamesPathsAndSettings)
{
    RecordingTarget t;
    walk(t,
         R"(<compilation name="X">
              <dir name="My Docs.old" priority="0" hidden="1" date="">
                <file name="readme.txt" source="/s/readme.txt" priority="50" hidden="1"/>
                <dir name="Sub dir" priority="0" hidden="0">
                  <file name="a.txt" source="/s/a.txt" priority="0" hidden="0"/>
                </dir>
              </dir>
              <file name="my file.name.txt" source="/s/1" priority="0" hidden="0"/>
              <file name="my file.other.txt" source="/s/2" priority="100" hidden="0"/>
            </compilation>)",
         limit(12));
    // A folder is created and given its attributes before its content is added, and its content
    // comes before the next item beside it. Priority 0 makes no param call and hidden="0" no attr
    // call, which is why SUB_DIR and A.TXT have one line each. Both long file names are cut to
    // MY_FILE_, so the second gets a number.
    const QStringList expected = {
        "dir \\ MY_DOCS_",
        "attr \\MY_DOCS_ hd",
        "file \\MY_DOCS_ README.TXT </s/readme.txt>",
        "param \\MY_DOCS_\\README.TXT 50",
        "attr \\MY_DOCS_\\README.TXT h",
        "dir \\MY_DOCS_ SUB_DIR",
        "file \\MY_DOCS_\\SUB_DIR A.TXT </s/a.txt>",
        "file \\ MY_FILE_.TXT </s/1>",
        "file \\ MY_FILE2.TXT </s/2>",
        "param \\MY_FILE2.TXT 100",
    };
    EXPECT_EQ(t.calls, expected);
}

TEST(PrepareWalk, LongNamesKeepLettersAndChildrenFollowShortenedFolders)
{
    RecordingTarget t;
    // At 70 letters the folder is cut to 64. The file inside has to be added under the cut name,
    // because the original path does not exist in the project.
    const QString longFolder(70, u'f');
    const std::string xml = "<compilation><dir name=\"" + longFolder.toStdString()
                            + "\" priority=\"0\"><file name=\"Mixed Case.txt\" source=\"/s/m\" "
                              "priority=\"0\"/></dir></compilation>";
    walk(t, xml.c_str(), limit(64));
    const QString onDisc(64, u'f');
    EXPECT_EQ(t.calls, QStringList({"dir \\ " + onDisc,
                                    "file \\" + onDisc + " Mixed Case.txt </s/m>"}));
}

TEST(PrepareWalk, ErrorsAreCountedAndTheHundredFirstStopsTheWalk)
{
    RecordingTarget t;
    std::string xml = "<compilation><dir name=\"bad\" priority=\"0\"><file name=\"in.txt\" "
                      "source=\"/s/in\" priority=\"0\"/></dir>";
    for (int i = 0; i < 120; ++i)
        xml += "<file name=\"f" + std::to_string(i) + "\" source=\"/s/" + std::to_string(i)
               + "\" priority=\"0\"/>";
    xml += "</compilation>";
    t.failOn["bad"] = 7;
    // The first file fails with a different code from the others because error 9 brings an extra
    // log line, checked at index 2 below.
    for (int i = 0; i < 120; ++i)
        t.failOn[QString("f%1").arg(i)] = i == 0 ? 9 : 5;
    const WalkRun run = walk(t, xml.c_str(), limit(127));

    // The failed folder's content is still walked; errors 1..101 are made,
    // the 102nd item is never tried.
    EXPECT_EQ(run.errors, 101);
    // The folder "bad" is error 1 and f0 to f99 are errors 2 to 101, so 100 of the 120 files are
    // tried. The file in.txt is added without error and does not match the filter.
    EXPECT_EQ(t.calls.filter("file \\ f").size(), 100);
    EXPECT_TRUE(t.calls.contains("file \\bad in.txt </s/in>"));
    EXPECT_EQ(run.log.value(0), "(Error 7) Cannot add folder bad");
    EXPECT_EQ(run.log.value(1), "(Error 9) Cannot add file /s/0");
    // The line after error 9 is a bare backslash, and error 5 for the next file follows directly.
    // Reading with value() gives an empty string when a line is absent, so a short log fails the
    // comparison and does not crash.
    EXPECT_EQ(run.log.value(2), "\\");
    EXPECT_EQ(run.log.value(3), "(Error 5) Cannot add file /s/1");
}

// An engine error line carries the engine's reason after the design's
// words, so a log never ends in a bare number.
TEST(PrepareWalk, ErrorLinesCarryTheEnginesReason)
{
    RecordingTarget t;
    t.failOn["a.txt"] = 4355;
    t.reasons["a.txt"] = "The name \"a.txt\" cannot be held by ISO 9660.";
    t.failOn["b.txt"] = 4352; // no text: the line stays as the design writes it
    const WalkRun run = walk(t,
                             R"(<compilation><file name="a.txt" source="/s/a" priority="0"/>
                                  <file name="b.txt" source="/s/b" priority="0"/></compilation>)",
                             limit(127));
    EXPECT_EQ(run.errors, 2);
    // A reason is added in brackets; when the engine has no text, the brackets are left out as
    // well.
    EXPECT_EQ(run.log, QStringList({"(Error 4355) Cannot add file /s/a (The name \"a.txt\" cannot be held by ISO 9660.)",
                                    "(Error 4352) Cannot add file /s/b"}));
}

// A chain of folders as deep as a disc can hold is walked like any tree,
// outer folders first; one deeper is refused with one line and nothing is
// added (a file list can nest folders far deeper than a thread's stack).
TEST(PrepareWalk, DeepTreesAreWalkedToTheLimitAndRefusedPastIt)
{
    // Builds the chain in a loop, so making 100,000 levels needs no deep call stack here. Without
    // a hidden or date attribute and with priority 0, a folder leads to one recorded call.
    const auto chain = [](int depth) {
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("compilation");
        for (int i = 0; i < depth; ++i) {
            n = n.append_child("dir");
            n.append_attribute("name") = "d";
            n.append_attribute("priority") = "0";
        }
        pugi::xml_node f = n.append_child("file");
        f.append_attribute("name") = "leaf.txt";
        f.append_attribute("source") = "/s/leaf";
        f.append_attribute("priority") = "0";
        return doc;
    };
    {
        RecordingTarget t;
        pugi::xml_document doc = chain(kMaxFolderDepth);
        int errors = -1;
        PrepareWalk w(t, limit(127), [](const QString&, pyrovane::shell::TColor) {});
        w.addTree(doc.document_element());
        errors = w.errors();
        EXPECT_EQ(errors, 0);
        // One call for each folder and one for the file at the bottom.
        ASSERT_EQ(t.calls.size(), kMaxFolderDepth + 1);
        EXPECT_EQ(t.calls.first(), "dir \\ d");
        EXPECT_EQ(t.calls.at(1), "dir \\d d");
        QString parent;
        for (int i = 0; i < kMaxFolderDepth; ++i)
            parent += "\\d";
        // The file's parent path has to name every level, so a level lost on the way down would
        // show here even if the number of calls were right.
        EXPECT_EQ(t.calls.last(), "file " + parent + " leaf.txt </s/leaf>");
    }
    // The first depth is one past the limit, the second far beyond it. Both must give the same
    // single error.
    for (int depth : {kMaxFolderDepth + 1, 100000}) {
        SCOPED_TRACE(depth);
        RecordingTarget t;
        pugi::xml_document doc = chain(depth);
        QStringList log;
        PrepareWalk w(t, limit(127), [&](const QString& text, pyrovane::shell::TColor) { log << text; });
        w.addTree(doc.document_element());
        EXPECT_EQ(w.errors(), 1);
        // An empty list means that the depth is found out before the first folder is added; the
        // project is not left with half a chain.
        EXPECT_TRUE(t.calls.isEmpty());
        ASSERT_EQ(log.size(), 1);
        // The message names the limit, not the depth that was found, and the folder at the top of
        // the chain.
        EXPECT_EQ(log.first(), QString("Folders are nested deeper than a disc can hold (%1 levels): \\d").arg(kMaxFolderDepth));
    }
}

TEST(PrepareWalk, ImportedItemsAreNotAddedAndReadNoStaleError)
{
    RecordingTarget t;
    // The failure stays stored in the target while the imported file is handled. If the walk asked
    // for an error there, it would read this 4 again and count two errors where there is one.
    t.failOn["new.txt"] = 4; // the call before the imported file fails
    PrepareSettings s = limit(127);
    s.sessionImported = true;
    s.dates = 1;
    s.compilationTime = QDateTime(QDate(2026, 5, 5), QTime(12, 0));
    const WalkRun run = walk(t,
                             R"(<compilation>
                                  <file name="new.txt" source="/s/new" priority="0"/>
                                  <file name="old.txt" source="\old.txt" parameter="m" priority="0" hidden="1"/>
                                  <file name="Old.TXT" source="/s/clash" priority="0"/>
                                </compilation>)",
                             s);
    EXPECT_EQ(run.errors, 1);
    // One read for each of the two files really added; the imported one causes none.
    EXPECT_EQ(t.lastErrorReads, 2);
    // The imported name is reserved: the new file may not replace it.
    EXPECT_EQ(t.calls, QStringList({"file \\ new.txt </s/new>", "attr \\old.txt h",
                                    "file \\ Old2.TXT </s/clash>"}));
    ASSERT_TRUE(t.times.count("\\old.txt"));
    // With dates set to 1 the compilation's time is used, for imported items as well; index 1 is
    // the modified time.
    EXPECT_EQ(t.times["\\old.txt"][1], s.compilationTime);
}

TEST(PrepareWalk, ImportedFilesWithoutAContinuedSessionFail)
{
    RecordingTarget t;
    const WalkRun run = walk(t,
                             R"(<compilation><file name="old.txt" source="\old.txt" parameter="m" priority="0"/></compilation>)",
                             limit(127));
    EXPECT_EQ(run.errors, 1);
    // The line has no "(Error n)" in front because the item is turned down before any call to the
    // engine, as the empty call list confirms.
    EXPECT_EQ(run.log, QStringList({"Cannot add file \\old.txt"}));
    EXPECT_TRUE(t.calls.isEmpty());
}

TEST(PrepareWalk, TimesByTheDatesSetting)
{
    const QDateTime folderTime(QDate(2026, 4, 1), QTime(10, 20, 30));
    // The folder d1 has a date that cannot be parsed and d2 a valid one, written by formatItemDate
    // so that it can be read back. The priority of g is no number, which cuts short the handling
    // of that file after it has been added.
    const std::string text =
        R"(<compilation><dir name="d1" priority="0" date="not a date"/><dir name="d2" priority="0" date=")"
        + formatItemDate(folderTime).toStdString()
        + R"("/><file name="f" source="/s/f" priority="0"/><file name="g" source="/s/g" priority="x" hidden="1"/></compilation>)";
    const char* xml = text.c_str();
    PrepareSettings own = limit(127);
    RecordingTarget t0;
    walk(t0, xml, own);
    EXPECT_EQ(t0.times.size(), 2u); // files keep their source times
    // An unreadable date falls back to the start time, while d2 keeps its own time down to the
    // second.
    EXPECT_EQ(t0.times["\\d1"][0], own.startTime);
    EXPECT_EQ(t0.times["\\d2"][2], folderTime);
    EXPECT_FALSE(t0.calls.contains("attr \\g h")); // a priority that is no number ends the settings

    PrepareSettings custom = limit(127);
    custom.dates = 2;
    custom.customCreated = QDateTime(QDate(2020, 1, 1), QTime(1, 0));
    custom.customModified = QDateTime(QDate(2020, 1, 2), QTime(2, 0));
    custom.customAccessed = QDateTime(QDate(2020, 1, 3), QTime(3, 0));
    RecordingTarget t2;
    walk(t2, xml, custom);
    // The three are d1, d2 and f. The file g is absent because its bad priority ends its settings
    // before the times are set.
    EXPECT_EQ(t2.times.size(), 3u);
    const std::array<QDateTime, 3> expected{custom.customCreated, custom.customModified,
                                            custom.customAccessed};
    EXPECT_EQ(t2.times["\\f"], expected);
    // Custom times take the place of a folder's own date or fallback, so d1 no longer has the
    // start time.
    EXPECT_EQ(t2.times["\\d1"], expected);
}

TEST(PrepareWalk, EmptyCompilationAndCancel)
{
    RecordingTarget t;
    walk(t, "<compilation/>", limit(12));
    EXPECT_TRUE(t.calls.isEmpty());

    pugi::xml_document doc = tree(R"(<compilation><file name="a" source="/a" priority="0"/></compilation>)");
    RecordingTarget t2;
    PrepareWalk w(t2, limit(127), [](const QString&, pyrovane::shell::TColor) {});
    // Cancelling comes before the walk begins, and addTree must not clear it: the one file in the
    // tree is not added.
    w.cancel();
    w.addTree(doc.document_element());
    EXPECT_TRUE(t2.calls.isEmpty());
}
