#pragma once

// The per-disc walk of a spanned set: passes over the whole compilation,
// hands the engine the files of one disc with the folders they need, and
// finds where the next disc begins. The division is the arrangement's own
// (same cost, same order, same closing test), so each disc receives exactly
// the files the arrangement counted for it.

#include "compilation/burn/prepare_walk.h"

#include <QStringList>
#include <atomic>
#include <cstdint>

namespace pyrovane::partiva {

// What carries over from one disc's walk to the next.
struct SpanPosition {
    std::int64_t spanNode = 0;    // number of the first file of the disc (0 for disc 1)
    std::int64_t spanFiles = 0;   // files of the disc just walked
    std::int64_t currentSize = 0; // their cost
};

class SpanWalk {
public:
    using LogLine = compilation::PrepareWalk::LogLine;

    // `skip`: walk the disc's share without adding anything (a disc the
    // user did not select), so the next disc still starts at the right file.
    SpanWalk(compilation::ProjectTarget& target, compilation::PrepareSettings settings,
             std::int64_t dataSize, int fsIndex, bool skip, LogLine log);

    // Walks the tree from the root for the disc that starts at
    // `position.spanNode`; afterwards `position` describes that disc and
    // names the first file of the next one.
    void addTree(const pugi::xml_node& root, SpanPosition& position);

    int errors() const { return errors_; }
    // Files met so far, counted over the whole tree (the status line).
    std::int64_t filesCounted() const { return counter_.load(); }
    // Source paths of the files the engine accepted, in walk order.
    const QStringList& addedSources() const { return added_; }
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    QString textCannotFile = QStringLiteral("Cannot add file");
    QString textCannotFolder = QStringLiteral("Cannot add folder");
    QString textTooDeep = QStringLiteral("Folders are nested deeper than a disc can hold (%1 levels):");

private:
    struct Folder {
        pugi::xml_node element;
        QString discPath; // under the converted name this walk uses
        bool created = false;
        pugi::xml_node next; // the next child to walk
        compilation::FolderNames names;
    };

    // One file of the folder at the end of `chain`.
    void addFile(const pugi::xml_node& file, std::vector<Folder>& chain);
    void createFolder(Folder& folder, const QString& parentPath, const QString& onDisc);
    void createMissingAncestors(std::vector<Folder>& chain);
    bool mustStop() const;
    void error(const QString& line);

    compilation::ProjectTarget& target_;
    compilation::PrepareSettings settings_;
    std::int64_t dataSize_;
    int fsIndex_;
    bool skip_;
    LogLine log_;

    SpanPosition* pos_ = nullptr;
    bool started_ = false;
    bool stopped_ = false;
    int errors_ = 0;
    std::atomic<std::int64_t> counter_{0};
    std::atomic<bool> cancelled_{false};
    QStringList added_;
};

// "Disc<n>.txt" in `folder`: one source path per line (UTF-8). Replaces an
// older list of that name; false when it cannot be written.
bool writeDiscFileList(const QString& folder, int discNumber, const QStringList& sources);

} // namespace pyrovane::partiva
