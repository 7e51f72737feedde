#include "compilation/model/adding_walk.h"
#include "span_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;
using namespace partiva_test;

namespace {

// The spanning tool's adding rules: a dropped item replaces an empty folder
// of its name without a question, whatever was answered before; a non-empty
// folder is still asked about; a replaced imported item leaves no change.
TEST(SpanAdding, EmptyFolderOfTheNameIsReplacedWithoutAQuestion)
{
    pyrovane::test::TempDir tmp;
    pyrovane::test::writeFile(tmp / "drop/Music/song.mp3", std::string(40, 's'));
    pyrovane::test::writeFile(tmp / "drop/Docs/a.txt", "a");
    pyrovane::test::writeFile(tmp / "drop/Old/b.txt", "b");
    const auto path = [&](const char* n) { return QString::fromStdString((tmp / "drop" / n).string()); };

    struct Row {
        AddingRules rules;
        bool musicReplaced;        // the empty folder "music", after No to all
        std::size_t changeEntries; // after Yes for the imported folder "old"
    };
    for (const Row& r : {Row{{true, false}, true, 0}, Row{{}, false, 1}}) {
        CompilationTree tree;
        const pugi::xml_node root = tree.RootElement();
        file(dir(root, "docs"), "kept.txt", 5); // not empty: asked about
        dir(root, "music");                     // empty
        const pugi::xml_node old =
            CompilationTree::AppendDir(root, "old", QDateTime::currentDateTime(), false, "m");
        file(old, "b.txt", 1, "m");
        ChangeList changes;
        int asked = 0;
        int answer = AnswerNoToAll;
        AddingCallbacks cb;
        cb.askReplace = [&](const QString&) {
            ++asked;
            return answer;
        };
        {
            AddingWalk walk(tree, changes, cb);
            walk.rules = r.rules;
            walk.run(root, {path("Docs"), path("Music")});
        }
        EXPECT_EQ(asked, 1) << "only the folder with contents is asked about";
        EXPECT_EQ(bool(CompilationTree::GetNode("music", root).first_child()), r.musicReplaced);
        EXPECT_EQ(CompilationTree::attr(CompilationTree::GetNode("docs", root).first_child(), "name"),
                  QString("kept.txt"))
            << "No to all keeps the folder";

        answer = AnswerYes;
        AddingWalk walk(tree, changes, cb);
        walk.rules = r.rules;
        walk.run(root, {path("Old")});
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(changes.size(), r.changeEntries);
        EXPECT_EQ(CompilationTree::attr(CompilationTree::GetNode("old", root), "parameter"), QString());
    }
}

} // namespace
