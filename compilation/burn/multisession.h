#pragma once

// Multisession logic without a window: what a new compilation offers for the
// disc in the recorder, the rows of the session dialog, the state of a
// continuation, reading a session's folders into the compilation tree, and
// replaying the change list of an imported session into the engine.

#include "compilation/burn/disc_checks.h"
#include "compilation/model/change_list.h"
#include "engine/burn_engine.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <pugixml.hpp>
#include <vector>

namespace pyrovane::compilation {

// What a new compilation offers for the disc in the recorder.
enum class ContinueOffer {
    Nothing,
    AskUpdate,     // one session: "The inserted disc contains data, which can be updated."
    SessionDialog, // several sessions: the session dialog
    AskUpdateInPlace, // an overwritable disc with a file system
};

struct ContinueInput {
    bool noDisc = true;
    bool bootMode = false;
    MediumFacts medium;
    bool statusIncomplete = false; // mtIncompleteDisk
    int lastSession = 0;
};

ContinueOffer continueOffer(const ContinueInput& input);

// One row of the session dialog and the session number it loads.
struct SessionRow {
    QString text;
    int session = 0;
};

// Rows for the sessions first..last: "Load data from session #i" for the
// older ones and "Continue multisession disc" for the last. The row keeps the
// real session number, also on a disc whose first session is not 1.
std::vector<SessionRow> sessionRows(int firstSession, int lastSession,
                                    const QString& continueText = QStringLiteral("Continue multisession disc"),
                                    const QString& loadDataText = QStringLiteral("Load data from session #"));

// The continuation flags of the main window and what they mean for a burn.
struct Continuation {
    bool SuccessImport = false;
    bool Multisession = false;
    bool MultiDVD = false;
    bool NewSession = false;
    int SessionToImport = 0;
    QString str_MultiLabel;
    uint64_t usedSize = 0;
    DiscIdentity importedDisc; // the disc the session was read from

    // A new compilation, a failed import or an erase: nothing continues, and
    // the engine must be told so (SessionToContinue -1).
    void reset() { *this = Continuation(); }

    // A continued session goes onto one disc only: the one it came from.
    int copiesFor(int requested) const { return SuccessImport ? 1 : requested; }
};

struct SessionTreeTotals {
    int64_t folders = 0;
    int64_t files = 0;
    // Items whose name cannot be a disc path component ("\", "/", "." or
    // ".."), or that lie deeper than a compilation may nest; they stay on
    // the disc but are not shown in the compilation.
    QStringList refused;
    // Items whose record on the disc is damaged: "path (why)".
    QStringList failed;
    // Items the project holds under another name than the disc (names that
    // differ only in letter case): "path in the compilation (name on the disc)".
    QStringList renamed;
};

// Puts the continued session's items (TBurnEngine::GetImportedItems) under
// `root` as items marked "m", in their order, each file's source being its
// disc path in the project. Times are taken as the disc holds them. Builds
// the tree in one pass with its own stack of folders, however deep.
void loadImportedTree(const QList<engine::TImportedItem>& items, pugi::xml_node root, SessionTreeTotals& totals);

class SessionEditTarget {
public:
    virtual ~SessionEditTarget() = default;
    virtual void RemoveFile(const QString& file, const QString& destinationPath) = 0;
    virtual void RemoveDir(const QString& destinationPath) = 0;
    virtual void RenameFile(const QString& sourcePath, const QString& destinationPath) = 0;
    virtual void RenameDir(const QString& sourcePath, const QString& destinationPath) = 0;
};

// Replays the rows in order onto the reloaded session.
void replayChangeList(const ChangeList& rows, SessionEditTarget& target);

} // namespace pyrovane::compilation
