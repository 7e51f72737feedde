/*
 * Finds and hands over the files of one disc by passing over the whole compilation in document
 * order. addTree keeps the open folders on an explicit stack and gives each file to addFile, which
 * numbers it, passes over those before the disc's share and stops the walk at the file that would
 * fill the disc. That file's number goes into the caller's SpanPosition, where the next disc's
 * walk picks it up. Numbering, filters and closing test must therefore give the same result on
 * each walk, skipped discs included.
 */
#include "span_iso/partiva/span_walk.h"

#include "compilation/burn/iso_names.h"
#include "compilation/model/compilation_tree.h"
#include "span_iso/partiva/span_arrangement.h"

#include <QDir>
#include <QSaveFile>

namespace pyrovane::partiva {

using compilation::CompilationTree;
using compilation::joinDiscPath;

namespace {
// mustStop compares with "greater than", so the walk ends at the 101st error.
constexpr int maximumErrors = 100;
}

SpanWalk::SpanWalk(compilation::ProjectTarget& target, compilation::PrepareSettings settings,
                   std::int64_t dataSize, int fsIndex, bool skip, LogLine log)
    : target_(target), settings_(std::move(settings)), dataSize_(dataSize), fsIndex_(fsIndex),
      skip_(skip), log_(std::move(log))
{
}

void SpanWalk::addTree(const pugi::xml_node& root, SpanPosition& position)
{
    // Points at the caller's position for the length of this call; addFile works through it, and
    // each way out sets it back to null.
    pos_ = &position;
    position.spanFiles = 0;
    position.currentSize = 0;
    // The first disc counts as started at once, so its folders are created as they are met, empty
    // ones included. On later discs creation waits for the first file that belongs to the disc.
    started_ = position.spanNode == 0;
    stopped_ = false;
    counter_ = 0;
    if (const QString tooDeep = compilation::tooDeepLine(root, textTooDeep); !tooDeep.isEmpty()) {
        error(tooDeep);
        pos_ = nullptr;
        return;
    }
    // The chain of folders from the root to the one being walked is the
    // walk's own stack: a compilation may nest deeper than the thread's.
    const int maxChars = settings_.maxChars;
    std::vector<Folder> chain;
    // The root is entered as already created, since it needs no CreateDir.
    chain.push_back({root, QStringLiteral("\\"), true, root.first_child(), compilation::FolderNames(maxChars)});
    while (!chain.empty() && !mustStop()) {
        const pugi::xml_node child = chain.back().next;
        if (!child) {
            chain.pop_back();
            continue;
        }
        // Moved on before the child is handled, so that the folder resumes at the right sibling
        // after a subfolder has been walked and popped.
        chain.back().next = child.next_sibling();
        if (child.type() != pugi::node_element)
            continue;
        if (!CompilationTree::isDir(child)) {
            addFile(child, chain);
            continue;
        }
        // A copy, not a reference: the push_back below may move the stack's elements.
        const QString discPath = chain.back().discPath;
        const QString onDisc = chain.back().names.folderName(CompilationTree::attr(child, "name"));
        chain.push_back({child, joinDiscPath(discPath, onDisc), false, child.first_child(),
                         compilation::FolderNames(maxChars)});
        if (started_)
            createFolder(chain.back(), discPath, onDisc);
    }
    pos_ = nullptr;
}

bool SpanWalk::mustStop() const
{
    return stopped_ || cancelled_ || errors_ > maximumErrors;
}

void SpanWalk::error(const QString& line)
{
    ++errors_;
    log_(line, shell::clLogRed);
}

void SpanWalk::createFolder(Folder& folder, const QString& parentPath, const QString& onDisc)
{
    // Set before the skip test and the engine call, so a folder that was skipped or refused is not
    // tried a second time.
    folder.created = true;
    if (skip_)
        return;
    target_.CreateDir(onDisc, parentPath);
    if (const int code = target_.LastError(); code != 0)
        error(compilation::walkErrorLine(code, textCannotFolder, onDisc, target_.LastErrorText()));
    else
        compilation::applyPrepareItemSettings(target_, settings_, folder.element, folder.discPath,
                                              true);
}

// The first file of a continuing disc: its folders lie before the share and
// were passed over. They are created now, outermost first, under exactly the
// names the walk gives them, so the file lands in its own folder at every ISO
// level.
void SpanWalk::createMissingAncestors(std::vector<Folder>& chain)
{
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (chain[i].created)
            continue;
        const QString& path = chain[i].discPath;
        // The stack keeps just the full path, so the folder's own name is cut from its end: "\A\B"
        // gives "B", created in "\A".
        const QString onDisc = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
        createFolder(chain[i], chain[i - 1].discPath, onDisc);
    }
}

void SpanWalk::addFile(const pugi::xml_node& child, std::vector<Folder>& chain)
{
    const QString name = CompilationTree::attr(child, "name");
    // Numbers start at 1 and are given before any filter, so left-out files use one up too and a
    // number means the same file on each disc's walk.
    const std::int64_t number = ++counter_;
    if (number < pos_->spanNode)
        return;
    // Left out of every disc, exactly as the arrangement leaves them out.
    if (isImportedItem(child))
        return;
    const std::int64_t c = fileCost(child, fsIndex_);
    if (isOversize(c, dataSize_))
        return;
    // Reached after the filters, so a file that is left out never causes its folders to be
    // created.
    if (!started_) {
        started_ = true;
        createMissingAncestors(chain);
    }
    // With a usable size of 100 and costs 40, 50 and 10, the total reaches 90 and the third file
    // would make it 100, so the disc closes and spanNode becomes 3. An empty disc cannot close
    // here, because a file reaching the size alone was filtered above; each disc thus takes at
    // least one file.
    if (closesDisc(pos_->currentSize, c, dataSize_)) {
        stopped_ = true;
        pos_->spanNode = number;
        return;
    }
    // Counted before the engine is asked, so a refused file still takes its place and the division
    // does not shift.
    ++pos_->spanFiles;
    pos_->currentSize += c;
    if (skip_)
        return;

    const QString& discPath = chain.back().discPath;
    const QString source = CompilationTree::attr(child, "source");
    const QString onDisc = chain.back().names.fileName(name);
    target_.AddFile(source, discPath, onDisc);
    if (const int code = target_.LastError(); code != 0) {
        error(compilation::walkErrorLine(code, textCannotFile, source.isEmpty() ? name : source,
                                         target_.LastErrorText()));
        // Logged directly and not through error(), so the extra line with the folder does not
        // count as a second error.
        if (code == 9)
            log_(discPath, shell::clLogRed);
        return;
    }
    added_ << source;
    compilation::applyPrepareItemSettings(target_, settings_, child, joinDiscPath(discPath, onDisc), false);
}

bool writeDiscFileList(const QString& folder, int discNumber, const QStringList& sources)
{
    QSaveFile file(QDir(folder).filePath(QStringLiteral("Disc%1.txt").arg(discNumber)));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& s : sources)
        file.write((s + QLatin1Char('\n')).toUtf8());
    // QSaveFile writes to a temporary file and replaces the old list on commit, which also returns
    // false if an earlier write failed.
    return file.commit();
}

} // namespace pyrovane::partiva
