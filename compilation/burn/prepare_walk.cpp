#include "compilation/burn/prepare_walk.h"

#include "compilation/model/item_date.h"
#include "compilation/burn/iso_names.h"

namespace pyrovane::compilation {

namespace {

constexpr int maximumErrors = 100;

QString attribute(const pugi::xml_node& node, const char* name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

} // namespace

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

void PrepareWalk::addTree(const pugi::xml_node& root)
{
    addFolder(root, QStringLiteral("\\"));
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

// `discPath` is the path the folder was created under on the disc, so the
// children follow their parent's converted and shortened name.
void PrepareWalk::addFolder(const pugi::xml_node& folder, const QString& discPath)
{
    FolderNames names(settings_.maxChars);
    // Names of imported items are on the disc already; new items must not
    // take them, wherever they stand in the folder.
    if (settings_.sessionImported)
        for (const pugi::xml_node& child : folder.children())
            if (child.type() == pugi::node_element && !attribute(child, "parameter").isEmpty())
                names.reserve(attribute(child, "name"));

    for (const pugi::xml_node& child : folder.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (mustStop())
            return;
        const QString name = attribute(child, "name");
        const bool imported = !attribute(child, "parameter").isEmpty();

        if (std::string_view(child.name()) == "dir") {
            const QString onDisc =
                imported && settings_.sessionImported ? name : names.folderName(name);
            target_.CreateDir(onDisc, discPath);
            const QString path = joinDiscPath(discPath, onDisc);
            if (const int code = target_.LastError(); code != 0)
                error(QStringLiteral("(Error %1) %2 %3").arg(code).arg(textCannotFolder, onDisc));
            else
                applyItemSettings(child, path, true);
            addFolder(child, path);
            continue;
        }

        ++files_;
        const QString source = attribute(child, "source");
        if (imported) {
            // Already on the disc: only its settings are applied, under the
            // name and folder it has there.
            if (!settings_.sessionImported) {
                error(textCannotFile + QLatin1Char(' ') + (source.isEmpty() ? name : source));
                continue;
            }
            applyItemSettings(child, joinDiscPath(discPath, name), false);
            continue;
        }
        const QString onDisc = names.fileName(name);
        target_.AddFile(source, discPath, onDisc);
        if (const int code = target_.LastError(); code != 0) {
            error(QStringLiteral("(Error %1) %2 %3")
                      .arg(code)
                      .arg(textCannotFile, source.isEmpty() ? name : source));
            if (code == 9)
                log_(discPath, shell::clLogRed);
        } else {
            applyItemSettings(child, joinDiscPath(discPath, onDisc), false);
        }
    }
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
