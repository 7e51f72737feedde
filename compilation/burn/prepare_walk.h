#pragma once

// The prepare walk: turns the compilation tree into engine project items.
// It decides the name of every item on the disc, its hidden attribute, its
// priority (the engine's user parameter) and its times. The engine is reached
// through `ProjectTarget`, which the window binds to the engine component.

#include "shell/log_view.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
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
};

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

    // Log texts, translated by the caller.
    QString textCannotFile = QStringLiteral("Cannot add file");
    QString textCannotFolder = QStringLiteral("Cannot add folder");

private:
    void addFolder(const pugi::xml_node& folder, const QString& discPath);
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

// The disc path of an item named `name` in the folder `parent` ("\" is the root).
QString joinDiscPath(const QString& parent, const QString& name);

} // namespace pyrovane::compilation
