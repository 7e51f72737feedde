#pragma once

// The prepare walk: turns the compilation tree into engine project items.
// It decides the name of every item on the disc, its hidden attribute, its
// priority (the engine's user parameter) and its times. The engine is reached
// through `ProjectTarget`, which the window binds to the engine component.

#include "compilation/burn/iso_names.h"
#include "shell/log_view.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <pugixml.hpp>

namespace pyrovane::compilation {

class ProjectTarget {
public:
    virtual ~ProjectTarget() = default;
    virtual void CreateDir(const QString& dir, const QString& destinationPath) = 0;
    virtual void AddFile(const QString& sourceFilePath, const QString& destinationPath,
                         const QString& fileName) = 0;
    virtual void SetFileAttr(const QString& filePath, bool hidden, bool directory) = 0;
    virtual void SetFileTimes(const QString& filePath, const QDateTime& creation,
                              const QDateTime& modification, const QDateTime& access) = 0;
    virtual void SetFileUserParam(const QString& filePath, intptr_t userParam) = 0;
    virtual int LastError() = 0;
    // Why the last call failed, in the engine's words; empty when unknown.
    virtual QString LastErrorText() { return {}; }
};

// A walk's error line: "(Error " + code + ") " + what + " " + item, with the
// engine's reason after it in brackets when there is one.
QString walkErrorLine(int code, const QString& what, const QString& item, const QString& reason);

struct PrepareSettings {
    int maxChars = 127;   // int_MaxChars
    int dates = 0;        // int_Date: 0 own dates, 1 compilation time, 2 custom
    QDateTime compilationTime;
    QDateTime customCreated, customModified, customAccessed;
    QDateTime startTime;  // folders without a readable date get this
    // A session of the disc is being continued; without one, items marked
    // as imported are not on the disc and cannot be written.
    bool sessionImported = false;
};

class PrepareWalk {
public:
    using LogLine = std::function<void(const QString& text, shell::TColor colour)>;

    PrepareWalk(ProjectTarget& target, PrepareSettings settings, LogLine log);

    // Walks the children of the "compilation" element (the root).
    void addTree(const pugi::xml_node& root);

    int errors() const { return errors_; }
    int64_t filesVisited() const { return files_.load(); }
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    // Log texts, translated by the caller. textTooDeep takes the limit as %1
    // and is followed by the top folder the deep one lies in.
    QString textCannotFile = QStringLiteral("Cannot add file");
    QString textCannotFolder = QStringLiteral("Cannot add folder");
    QString textTooDeep = QStringLiteral("Folders are nested deeper than a disc can hold (%1 levels):");

private:
    // A folder being walked: its next child, its path on the disc and the
    // names written into it.
    struct Folder {
        pugi::xml_node next;
        QString discPath;
        FolderNames names;
    };
    Folder openFolder(const pugi::xml_node& folder, const QString& discPath) const;
    // Adds one child of `folder`; a folder returns itself to be walked next.
    std::optional<Folder> addItem(const pugi::xml_node& child, Folder& folder);
    // A tree deeper than any disc holds: one error, nothing is added.
    bool refuseTooDeep(const pugi::xml_node& root);
    bool mustStop() const;
    void applyItemSettings(const pugi::xml_node& item, const QString& discPath, bool directory);
    void error(const QString& line);

    ProjectTarget& target_;
    PrepareSettings settings_;
    LogLine log_;
    int errors_ = 0;
    std::atomic<int64_t> files_{0};
    std::atomic<bool> cancelled_{false};
};

// Priority, hidden attribute and times of one item added at `path`; the
// spanning tool's per-disc walk applies them the same way.
void applyPrepareItemSettings(ProjectTarget& target, const PrepareSettings& settings,
                              const pugi::xml_node& item, const QString& path, bool directory);

// The error line of a tree nesting folders deeper than a disc can hold
// (kMaxFolderDepth): `text` with the limit for %1, and the top folder the
// deep one lies in; empty for a tree within the limit.
QString tooDeepLine(const pugi::xml_node& root, const QString& text);

// The disc path of an item named `name` in the folder `parent` ("\" is the root).
QString joinDiscPath(const QString& parent, const QString& name);

} // namespace pyrovane::compilation
