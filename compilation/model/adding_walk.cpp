#include "compilation/model/adding_walk.h"

#include "compilation/model/item_names.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace pyrovane::compilation {

namespace {

QDateTime toDateTime(fs::file_time_type t)
{
    const auto sys = std::chrono::file_clock::to_sys(t);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}

QDateTime modifiedOf(const fs::directory_entry& entry)
{
    std::error_code ec;
    const auto t = entry.last_write_time(ec);
    return ec ? QDateTime::currentDateTime() : toDateTime(t);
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
    tree_.SubtractTotals(CompilationTree::ItemTotals(existing));
    if (CompilationTree::attr(existing, "parameter") == QLatin1String("m")) {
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
        const fs::path native(QFile::encodeName(path).toStdString());
        std::error_code ec;
        const fs::file_status st = fs::status(native, ec);
        const bool isFolder = !ec && fs::is_directory(st);
        const bool isFile = !ec && fs::is_regular_file(st);
        // Checked before any question: an item must never be removed in
        // favour of something that cannot be added.
        if (!isFolder && !isFile) {
            ++warnings;
            if (cb_.reportSkipped)
                cb_.reportSkipped(path, fs::exists(st) ? QStringLiteral("not a file or folder")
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
            if (YesNo == AnswerNone || YesNo == AnswerYes || YesNo == AnswerNo)
                YesNo = cb_.askReplace ? cb_.askReplace(name) : AnswerNo;
            if (YesNo != AnswerYes && YesNo != AnswerYesToAll)
                continue;
            replace(existing);
        }

        const fs::directory_entry entry(native, ec);
        const QDateTime date = modifiedOf(entry);
        pugi::xml_node added;
        if (isFolder) {
            ++tree_.int_TotalFolders;
            ++foldersAdded;
            if (cb_.showItem)
                cb_.showItem(name, path);
            added = CompilationTree::AppendDir(folder, name, date, hiddenName(name));
            addFolderContents(native.native(), added);
        } else {
            ++tree_.int_TotalFiles;
            ++filesAdded;
            if (cb_.showItem)
                cb_.showItem(name, QString());
            if (cb_.showFileCount)
                cb_.showFileCount(filesAdded);
            const auto size = static_cast<std::int64_t>(fs::file_size(native, ec));
            added = CompilationTree::AppendFile(folder, name, date, hiddenName(name),
                                                ec ? 0 : size, path);
            tree_.int_TotalSize += ec ? 0 : size;
        }
        byName_[foldAZ(name)].push_back(added);
    }
}

void AddingWalk::addFolderContents(const std::string& dir, pugi::xml_node parent)
{
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    // An error of the listing ends this folder's entries where it stops.
    for (; !ec && it != end; it.increment(ec)) {
        // A message pass per entry keeps Cancel responsive in a folder of
        // many thousand files; the window decides how often it really runs.
        if (cb_.processEvents)
            cb_.processEvents();
        if (cancelRequested_)
            return;
        const fs::directory_entry& entry = *it;
        std::error_code sec;
        const fs::file_status own = entry.symlink_status(sec);
        if (sec)
            continue;
        const QString name = fromNative(entry.path().filename());
        if (fs::is_directory(own)) {
            ++foldersAdded;
            ++tree_.int_TotalFolders;
            const QString path = fromNative(entry.path());
            if (cb_.showItem)
                cb_.showItem(name, path);
            pugi::xml_node sub = CompilationTree::AppendDir(parent, name, modifiedOf(entry),
                                                            hiddenName(name));
            addFolderContents(entry.path().native(), sub);
            continue;
        }
        // Regular files, and links that lead to a regular file; folder links,
        // devices, pipes and sockets hold nothing a disc can carry as a file.
        const fs::file_status target = fs::is_symlink(own) ? entry.status(sec) : own;
        if (sec || !fs::is_regular_file(target))
            continue;
        const auto size = static_cast<std::int64_t>(entry.file_size(sec));
        ++filesAdded;
        ++tree_.int_TotalFiles;
        if (cb_.showItem)
            cb_.showItem(name, QString());
        if (cb_.showFileCount)
            cb_.showFileCount(filesAdded);
        CompilationTree::AppendFile(parent, name, modifiedOf(entry), hiddenName(name),
                                    sec ? 0 : size, fromNative(entry.path()));
        tree_.int_TotalSize += sec ? 0 : size;
    }
}

} // namespace pyrovane::compilation
