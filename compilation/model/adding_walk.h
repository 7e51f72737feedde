#pragma once

// The adding walk: puts dropped paths into the folder the file list shows.
// Only the dropped top-level items are compared with the names already there;
// an existing item is replaced only when the user says so. Folder contents are
// added as they are, in the order the file system lists them. Links to folders
// inside a walked folder are not entered: a link to a parent folder would
// never end. Links to files add the file they point to.
//
// The walk knows no window: questions, progress and the message passes go
// through the callbacks, so it runs the same in the adding window, in a test
// and in the benchmark.

#include "compilation/model/change_list.h"
#include "compilation/model/compilation_tree.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace pyrovane::compilation {

// Results of the replace question, numbered as the message box results.
enum ReplaceAnswer : int {
    AnswerNone = 0,
    AnswerYes = 6,
    AnswerNo = 7,
    AnswerNoToAll = 13,
    AnswerYesToAll = 14,
};

struct AddingCallbacks {
    // The replace question for a dropped name; any int result is kept.
    std::function<int(const QString& name)> askReplace;
    // A pass of the message loop: before each dropped path and each entry of
    // a walked folder (the caller throttles it).
    std::function<void()> processEvents;
    // The name (and, for a folder, the path) being added.
    std::function<void(const QString& name, const QString& path)> showItem;
    std::function<void(std::int64_t filesAdded)> showFileCount;
    // A dropped path that could not be added; the existing item of that name
    // is kept.
    std::function<void(const QString& path, const QString& reason)> reportSkipped;
    // A dropped path left out because the answer kept the existing item of
    // that name.
    std::function<void(const QString& path)> keptExisting;
};

// How a tool treats a dropped item whose name is taken.
struct AddingRules {
    // An existing empty folder of that name is replaced without a question
    // (the stored answer is neither asked nor changed).
    bool replaceEmptyFoldersSilently = false;
    // A replaced imported item is noted in the change list.
    bool recordReplacements = true;
};

class AddingWalk {
public:
    AddingWalk(CompilationTree& tree, ChangeList& changes, AddingCallbacks callbacks = {});

    // Adds the paths under folder (the root or a "dir" element).
    void run(pugi::xml_node folder, const QStringList& paths);
    // Asks the walk to stop at the next entry; what was added stays.
    void cancel() { cancelRequested_ = true; }
    bool cancelRequested() const { return cancelRequested_; }

    AddingRules rules;
    int YesNo = AnswerNone; // the answer of this run's replace question
    std::int64_t filesAdded = 0;
    std::int64_t foldersAdded = 0;
    std::int64_t warnings = 0;

private:
    void addFolderContents(const std::string& dir, pugi::xml_node parent);
    pugi::xml_node takeMatch(const QString& name);
    void replace(pugi::xml_node existing);

    CompilationTree& tree_;
    ChangeList& changes_;
    AddingCallbacks cb_;
    bool cancelRequested_ = false;
    // The current folder's children by folded name, first in document order
    // first: one lookup per dropped item instead of a scan of the folder.
    std::unordered_map<QString, std::vector<pugi::xml_node>> byName_;
};

// The last component of a dropped path (trailing separators ignored).
QString droppedName(const QString& path);

} // namespace pyrovane::compilation
