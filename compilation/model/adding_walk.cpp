#include "compilation/model/adding_walk.h"

#include "compilation/model/item_names.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <cerrno>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace pyrovane::compilation {

namespace {

// What the walk records of an entry, from one stat() of the path (links
// followed): kind, size and last-write time.
struct EntryInfo {
    bool exists = false;
    bool folder = false;
    bool file = false;
    std::int64_t size = 0;
    QDateTime modified;
};

EntryInfo statPath(const std::string& path)
{
    EntryInfo info;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return info;
    info.exists = true;
    info.folder = S_ISDIR(st.st_mode);
    info.file = S_ISREG(st.st_mode);
    info.size = info.file ? std::int64_t(st.st_size) : 0;
    info.modified = QDateTime::fromMSecsSinceEpoch(std::int64_t(st.st_mtim.tv_sec) * 1000
                                                   + st.st_mtim.tv_nsec / 1000000);
    return info;
}

bool hiddenName(const QString& name) { return name.startsWith(QLatin1Char('.')); }

QString fromNative(const fs::path& p) { return QFile::decodeName(QByteArray::fromStdString(p.native())); }

} // namespace

QString droppedName(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

AddingWalk::AddingWalk(CompilationTree& tree, ChangeList& changes, AddingCallbacks callbacks)
    : tree_(tree), changes_(changes), cb_(std::move(callbacks))
{
}

pugi::xml_node AddingWalk::takeMatch(const QString& name)
{
    auto it = byName_.find(foldAZ(name));
    if (it == byName_.end() || it->second.empty())
        return {};
    return it->second.front();
}

void AddingWalk::replace(pugi::xml_node existing)
{
    tree_.SubtractTotals(tree_.totalsOf(existing));
    if (rules.recordReplacements && CompilationTree::attr(existing, "parameter") == QLatin1String("m")) {
        const bool dir = CompilationTree::isDir(existing);
        // An imported file's source is its path on the disc.
        const QString path = dir ? CompilationTree::NodePath(existing)
                                 : CompilationTree::attr(existing, "source");
        changes_.push_back({path, dir ? QStringLiteral("dd") : QStringLiteral("df"),
                            CompilationTree::attr(existing, "name")});
    }
    auto& list = byName_[foldAZ(CompilationTree::attr(existing, "name"))];
    list.erase(std::remove(list.begin(), list.end(), existing), list.end());
    existing.parent().remove_child(existing);
}

void AddingWalk::run(pugi::xml_node folder, const QStringList& paths)
{
    cancelRequested_ = false;
    filesAdded = foldersAdded = 0;
    byName_.clear();
    for (pugi::xml_node c = folder.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            byName_[foldAZ(CompilationTree::attr(c, "name"))].push_back(c);

    for (const QString& path : paths) {
        if (cb_.processEvents)
            cb_.processEvents();
        if (cancelRequested_)
            break;
        const QString name = droppedName(path);
        const std::string native = QFile::encodeName(path).toStdString();
        const EntryInfo info = statPath(native);
        // Checked before any question: an item must never be removed in
        // favour of something that cannot be added.
        if (!info.folder && !info.file) {
            ++warnings;
            if (cb_.reportSkipped)
                cb_.reportSkipped(path, info.exists ? QStringLiteral("not a file or folder")
                                                    : QStringLiteral("no longer exists"));
            continue;
        }
        if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) {
            ++warnings;
            if (cb_.reportSkipped)
                cb_.reportSkipped(path, QStringLiteral("has no name of its own"));
            continue;
        }

        if (pugi::xml_node existing = takeMatch(name)) {
            const bool silently = rules.replaceEmptyFoldersSilently && CompilationTree::isDir(existing)
                                  && !existing.first_child();
            if (!silently) {
                if (YesNo == AnswerNone || YesNo == AnswerYes || YesNo == AnswerNo)
                    YesNo = cb_.askReplace ? cb_.askReplace(name) : AnswerNo;
                if (YesNo != AnswerYes && YesNo != AnswerYesToAll) {
                    if (cb_.keptExisting)
                        cb_.keptExisting(path);
                    continue;
                }
            }
            replace(existing);
        }

        pugi::xml_node added;
        if (info.folder) {
            ++tree_.int_TotalFolders;
            ++foldersAdded;
            if (cb_.showItem)
                cb_.showItem(name, path);
            added = CompilationTree::AppendDir(folder, name, info.modified, hiddenName(name));
            addFolderContents(native, added);
        } else {
            ++tree_.int_TotalFiles;
            ++filesAdded;
            if (cb_.showItem)
                cb_.showItem(name, QString());
            if (cb_.showFileCount)
                cb_.showFileCount(filesAdded);
            added = CompilationTree::AppendFile(folder, name, info.modified, hiddenName(name), info.size, path);
            tree_.int_TotalSize += info.size;
        }
        byName_[foldAZ(name)].push_back(added);
    }
}

namespace {

// Why the entry at `path` (not a plain folder or file of its own) is not
// added; empty for a link to a file, which adds the file it points to.
QString notAddedReason(const fs::path& path, const fs::file_status& own)
{
    if (!fs::is_symlink(own))
        return QStringLiteral("not a file or folder");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == ELOOP ? QStringLiteral("a link that leads to itself")
                              : QStringLiteral("a link that leads nowhere");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a link to a folder, not followed");
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("a link to something that is not a file or folder");
    return {};
}

QString listingError(const std::error_code& ec)
{
    return QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(ec.message().c_str());
}

} // namespace

void AddingWalk::addFolderContents(const std::string& dir, pugi::xml_node parent)
{
    // One open listing per level on a stack of the walk's own: a source can
    // nest folders deeper than is safe to recurse into.
    struct Level {
        fs::directory_iterator it;
        pugi::xml_node element;
        fs::path path;
    };
    const auto report = [this](const fs::path& path, const QString& reason) {
        ++warnings;
        if (cb_.reportSkipped)
            cb_.reportSkipped(fromNative(path), reason);
    };
    std::vector<Level> stack;
    const auto open = [&](const fs::path& path, pugi::xml_node element) {
        std::error_code ec;
        fs::directory_iterator it(path, ec);
        // A folder that cannot be listed is added empty, and named.
        if (ec)
            report(path, listingError(ec));
        else
            stack.push_back({std::move(it), element, path});
    };
    open(fs::path(dir), parent);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.it == fs::directory_iterator()) {
            stack.pop_back();
            continue;
        }
        // A message pass per entry keeps Cancel responsive in a folder of
        // many thousand files; the window decides how often it really runs.
        if (cb_.processEvents)
            cb_.processEvents();
        if (cancelRequested_)
            return;
        const fs::directory_entry entry = *level.it;
        const pugi::xml_node element = level.element;
        std::error_code ec;
        level.it.increment(ec);
        if (ec) {
            // The rest of this folder cannot be listed: what was listed stays.
            report(level.path, listingError(ec));
            stack.pop_back();
        }
        std::error_code sec;
        const fs::file_status own = entry.symlink_status(sec);
        if (sec) {
            report(entry.path(), listingError(sec));
            continue;
        }
        const QString name = fromNative(entry.path().filename());
        // Folder links are not entered (a link to a parent would never end);
        // devices, pipes and sockets hold nothing a disc carries as a file.
        // Each one left out is named, as a dropped item is.
        if (!fs::is_directory(own) && !fs::is_regular_file(own)) {
            if (const QString reason = notAddedReason(entry.path(), own); !reason.isEmpty()) {
                report(entry.path(), reason);
                continue;
            }
        }
        const EntryInfo info = statPath(entry.path().native());
        if (info.folder) {
            ++foldersAdded;
            ++tree_.int_TotalFolders;
            if (cb_.showItem)
                cb_.showItem(name, fromNative(entry.path()));
            open(entry.path(), CompilationTree::AppendDir(element, name, info.modified, hiddenName(name)));
        } else if (info.file) {
            ++filesAdded;
            ++tree_.int_TotalFiles;
            if (cb_.showItem)
                cb_.showItem(name, QString());
            if (cb_.showFileCount)
                cb_.showFileCount(filesAdded);
            CompilationTree::AppendFile(element, name, info.modified, hiddenName(name), info.size,
                                        fromNative(entry.path()));
            tree_.int_TotalSize += info.size;
        } else {
            // Gone between the listing and the look at it.
            report(entry.path(), QStringLiteral("no longer exists"));
        }
    }
}

} // namespace pyrovane::compilation
