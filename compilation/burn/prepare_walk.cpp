#include "compilation/burn/prepare_walk.h"

#include "compilation/model/item_date.h"
#include "compilation/burn/iso_names.h"
#include "compilation/model/compilation_tree.h"

namespace pyrovane::compilation {

namespace {

constexpr int maximumErrors = 100;

QString attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

} // namespace

QString walkErrorLine(int code, const QString& what, const QString& item, const QString& reason)
{
    QString line = QStringLiteral("(Error %1) %2 %3").arg(code).arg(what, item);
    if (!reason.isEmpty())
        line += QStringLiteral(" (") + reason + QLatin1Char(')');
    return line;
}

QString joinDiscPath(const QString& parent, const QString& name)
{
    if (parent.isEmpty() || parent == QLatin1String("\\"))
        return QLatin1Char('\\') + name;
    return parent + QLatin1Char('\\') + name;
}

PrepareWalk::PrepareWalk(ProjectTarget& target, PrepareSettings settings, LogLine log)
    : target_(target), settings_(std::move(settings)), log_(std::move(log))
{
}

QString tooDeepLine(const pugi::xml_node& root, const QString& text)
{
    const pugi::xml_node deep = CompilationTree::FolderDeeperThan(root, kMaxFolderDepth);
    if (!deep)
        return {};
    // The top folder names where; the whole path may run to a megabyte.
    pugi::xml_node top = deep;
    while (top.parent() && top.parent() != root)
        top = top.parent();
    return text.arg(kMaxFolderDepth) + QLatin1Char(' ') + CompilationTree::NodePath(top);
}

bool PrepareWalk::refuseTooDeep(const pugi::xml_node& root)
{
    const QString line = tooDeepLine(root, textTooDeep);
    if (line.isEmpty())
        return false;
    error(line);
    return true;
}

// Each folder is walked where its parent's walk met it, exactly as a
// recursion would, but on a stack of its own: a compilation file can nest
// folders deeper than the thread's stack.
void PrepareWalk::addTree(const pugi::xml_node& root)
{
    if (refuseTooDeep(root))
        return;
    std::vector<Folder> stack;
    stack.push_back(openFolder(root, QStringLiteral("\\")));
    while (!stack.empty()) {
        if (mustStop())
            return;
        const pugi::xml_node child = stack.back().next;
        if (!child) {
            stack.pop_back();
            continue;
        }
        stack.back().next = child.next_sibling();
        if (child.type() != pugi::node_element)
            continue;
        if (std::optional<Folder> folder = addItem(child, stack.back()))
            stack.push_back(std::move(*folder));
    }
}

bool PrepareWalk::mustStop() const
{
    return cancelled_ || errors_ > maximumErrors;
}

void PrepareWalk::error(const QString& line)
{
    ++errors_;
    log_(line, shell::clLogRed);
}

PrepareWalk::Folder PrepareWalk::openFolder(const pugi::xml_node& folder, const QString& discPath) const
{
    Folder f{folder.first_child(), discPath, FolderNames(settings_.maxChars)};
    // Names of imported items are on the disc already; new items must not
    // take them, wherever they stand in the folder.
    if (settings_.sessionImported)
        for (const pugi::xml_node& child : folder.children())
            if (child.type() == pugi::node_element && !attribute(child, "parameter").isEmpty())
                f.names.reserve(attribute(child, "name"));
    return f;
}

// `folder.discPath` is the path the folder was created under on the disc,
// so the children follow their parent's converted and shortened name.
std::optional<PrepareWalk::Folder> PrepareWalk::addItem(const pugi::xml_node& child, Folder& folder)
{
    const QString& discPath = folder.discPath;
    const QString name = attribute(child, "name");
    const bool imported = !attribute(child, "parameter").isEmpty();

    if (std::string_view(child.name()) == "dir") {
        const QString onDisc = imported && settings_.sessionImported ? name : folder.names.folderName(name);
        target_.CreateDir(onDisc, discPath);
        const QString path = joinDiscPath(discPath, onDisc);
        if (const int code = target_.LastError(); code != 0)
            error(walkErrorLine(code, textCannotFolder, onDisc, target_.LastErrorText()));
        else
            applyItemSettings(child, path, true);
        // Its content is walked even when it failed: each child that fails
        // counts as well.
        return openFolder(child, path);
    }

    ++files_;
    const QString source = attribute(child, "source");
    if (imported) {
        // Already on the disc: only its settings are applied, under the
        // name and folder it has there.
        if (!settings_.sessionImported) {
            error(textCannotFile + QLatin1Char(' ') + (source.isEmpty() ? name : source));
            return std::nullopt;
        }
        applyItemSettings(child, joinDiscPath(discPath, name), false);
        return std::nullopt;
    }
    const QString onDisc = folder.names.fileName(name);
    target_.AddFile(source, discPath, onDisc);
    if (const int code = target_.LastError(); code != 0) {
        error(walkErrorLine(code, textCannotFile, source.isEmpty() ? name : source, target_.LastErrorText()));
        if (code == 9)
            log_(discPath, shell::clLogRed);
    } else {
        applyItemSettings(child, joinDiscPath(discPath, onDisc), false);
    }
    return std::nullopt;
}

void PrepareWalk::applyItemSettings(const pugi::xml_node& item, const QString& path,
                                    bool directory)
{
    applyPrepareItemSettings(target_, settings_, item, path, directory);
}

// Their results are not read; an engine exception ends the settings of this
// item only.
void applyPrepareItemSettings(ProjectTarget& target, const PrepareSettings& settings,
                              const pugi::xml_node& item, const QString& path, bool directory)
{
    try {
        bool ok = false;
        const int priority = attribute(item, "priority").toInt(&ok);
        if (!ok)
            return;
        if (priority != 0)
            target.SetFileUserParam(path, priority);
        if (attribute(item, "hidden") == QLatin1String("1"))
            target.SetFileAttr(path, true, directory);

        switch (settings.dates) {
        case 1:
            target.SetFileTimes(path, settings.compilationTime, settings.compilationTime,
                                 settings.compilationTime);
            break;
        case 2:
            target.SetFileTimes(path, settings.customCreated, settings.customModified,
                                 settings.customAccessed);
            break;
        default:
            if (directory) {
                QDateTime t = parseItemDate(attribute(item, "date"));
                if (!t.isValid())
                    t = settings.startTime;
                target.SetFileTimes(path, t, t, t);
            }
            break;
        }
    } catch (const std::exception&) {
    }
}

} // namespace pyrovane::compilation
