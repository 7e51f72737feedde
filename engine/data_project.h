#pragma once

// The project of a data burn as the component edits it: disc paths begin
// with "\" and join names with "\", items are found ignoring letter case.
// Every call throws fs::FsError for a path that is not there or a name the
// tree refuses.

#include "engine/fs/project.h"
#include "engine/jobs/session_import_job.h"

#include <filesystem>
#include <optional>
#include <string>

namespace pyrovane::engine {

// The file-name pattern of AddDir: "*" any run, "?" one character, letter
// case of A to Z ignored; "*.*" (and "*") match every name, as on Windows.
bool maskMatches(const std::string& name, const std::string& mask);

class DataProject {
public:
    fs::Project& tree() { return tree_; }

    // Whether the tree is that of a session on the medium, which the next
    // burn continues.
    bool continues() const { return continues_; }
    // Takes the tree of `session`; fails (eeIncompatibleSession) and keeps
    // the project when the session's file systems are not `kind`'s.
    void continueSession(jobs::SessionImportJob& session, fs::FileSystemKind kind);
    // Reads the continued session's tree again (ClearAll); a session that
    // cannot be read any more ends the continuation and throws.
    void reload(jobs::SessionImportJob& session);
    // Forgets the continued session and empties the tree.
    void stopContinuing();
    // The items of the continued session, as the last import took them over.
    const std::vector<jobs::ImportedItem>& imported() const { return imported_; }

    // An existing folder of that name succeeds.
    void createDir(const std::string& folder, const std::string& name);
    void addFile(const std::string& folder, const std::string& name, const std::filesystem::path& source);
    // Creates `folder` with its parents and adds the regular files of
    // `source` whose names match `mask` (see maskMatches); names beginning
    // with "." only with `hidden`; the sub-folders' contents, under their
    // names, only with `recursive`. Links are not followed.
    void addFolder(const std::string& folder, const std::filesystem::path& source, const std::string& mask,
                   bool hidden, bool recursive);
    fs::Node& node(const std::string& path);
    // Each time that is given replaces the item's own.
    void setTimes(const std::string& path, std::optional<fs::FileTime> created, std::optional<fs::FileTime> modified,
                  std::optional<fs::FileTime> accessed);
    void removeFile(const std::string& folder, const std::string& name);
    void removeDir(const std::string& path);
    // `target` is the new name, or a disc path whose last name is it; the
    // item stays in its folder.
    void rename(const std::string& path, const std::string& target);

private:
    // Throws fs::FsError (errSourceRead) for a source that is there but
    // cannot be opened for reading.
    static void checkReadable(const std::filesystem::path& source);

    fs::Project tree_;
    bool continues_ = false;
    std::vector<jobs::ImportedItem> imported_;
};

} // namespace pyrovane::engine
