/*
 * Decides what can be continued on a disc, labels its sessions, and moves session content between
 * the engine and the compilation. The functions keep no state between calls: they work on the
 * values passed in and write only to the given tree, totals or edit target.
 */
#include "compilation/burn/multisession.h"

#include "compilation/model/item_date.h"
#include "compilation/burn/prepare_walk.h"
#include "compilation/model/compilation_tree.h"
#include "compilation/model/item_names.h"
#include "shell/medium_class.h"

#include <QHash>

namespace pyrovane::compilation {

// The medium class is tested in order: an appendable medium is settled in the first branch and
// does not reach the overwritable test.
ContinueOffer continueOffer(const ContinueInput& in)
{
    if (in.noDisc || in.bootMode)
        return ContinueOffer::Nothing;
    const MediumFacts& m = in.medium;
    if (shell::isAppendable(m.mediumTypeCode)) {
        // An appendable disc must both hold data and still be open for another session.
        if (m.usedBytes == 0 || !in.statusIncomplete)
            return ContinueOffer::Nothing;
        // Any last session number other than 1 leads to the dialog; 3, for example, gives
        // SessionDialog.
        return in.lastSession == 1 ? ContinueOffer::AskUpdate : ContinueOffer::SessionDialog;
    }
    if (shell::isOverwritable(m.mediumTypeCode)) {
        if (m.usedBytes > 0 && (m.track1Iso || m.track1Joliet || m.track1Udf))
            return ContinueOffer::AskUpdateInPlace;
    }
    return ContinueOffer::Nothing;
}

// Both ends are included: 2 to 4 gives "#2", "#3" and the continue text carrying session 4. A
// first number above the last gives no rows.
std::vector<SessionRow> sessionRows(int firstSession, int lastSession,
                                    const QString& continueText, const QString& loadDataText)
{
    std::vector<SessionRow> rows;
    for (int i = firstSession; i <= lastSession; ++i)
        rows.push_back({i == lastSession ? continueText : loadDataText + QString::number(i), i});
    return rows;
}

// Works in one pass, so a folder must come before its contents in the list; an item met before its
// folder is dropped.
void loadImportedTree(const QList<engine::TImportedItem>& items, pugi::xml_node root, SessionTreeTotals& totals)
{
    // Each folder's element by its path; an item whose folder is not in the
    // compilation (refused, or damaged on the disc) is left out with it.
    QHash<QString, pugi::xml_node> folders;
    folders.insert(QStringLiteral("\\"), root);
    for (const engine::TImportedItem& item : items) {
        const qsizetype cut = item.Path.lastIndexOf(u'\\');
        // "\a\b.txt" has its last backslash at 2 and belongs to "\a"; "\a" (0) and a path without
        // a backslash (-1) belong to the root.
        const QString parentPath = cut <= 0 ? QStringLiteral("\\") : item.Path.left(cut);
        const auto parent = folders.constFind(parentPath);
        if (parent == folders.constEnd())
            continue;
        // A damaged folder is not entered in the map, so its contents are skipped above without
        // being counted or reported.
        if (!item.Error.isEmpty()) {
            totals.failed << item.Path + QStringLiteral(" (") + item.Error + QLatin1Char(')');
            continue;
        }
        // Depth is the number of backslashes, 2 for "\a\b". Only folders are measured, since a
        // file's folder has already passed.
        if (!isStorableName(item.Name) || (item.Directory && item.Path.count(u'\\') > kMaxFolderDepth)) {
            totals.refused << item.Path;
            continue;
        }
        // Only a note for the totals: the item is still added, under its project name.
        if (!item.DiscName.isEmpty())
            totals.renamed << item.Path + QStringLiteral(" (") + item.DiscName + QLatin1Char(')');
        const QByteArray name = item.Name.toUtf8();
        // The engine keeps times with their zone: the time shown is the one
        // the source had, with no correction for the local zone.
        const QByteArray date = formatItemDate(item.DateTime.toLocalTime()).toUtf8();
        // Attributes in the order the compilation tree writes them.
        pugi::xml_node folder = *parent;
        pugi::xml_node element = folder.append_child(item.Directory ? "dir" : "file");
        element.append_attribute("name") = name.constData();
        element.append_attribute("date") = date.constData();
        element.append_attribute("parameter") = "m";
        element.append_attribute("priority") = "0";
        element.append_attribute("hidden") = item.Hidden ? "1" : "0";
        if (item.Directory) {
            ++totals.folders;
            element.append_attribute("size") = "0";
            // Makes the folder findable for the items that follow; without this entry they would
            // all be left out.
            folders.insert(item.Path, element);
        } else {
            ++totals.files;
            element.append_attribute("size") = QByteArray::number(qlonglong(item.FileSize)).constData();
            element.append_attribute("source") = item.Path.toUtf8().constData();
        }
    }
}

void replayChangeList(const ChangeList& rows, SessionEditTarget& target)
{
    // Later rows may name paths that earlier ones produced, so the order matters. A row with
    // another op code is skipped.
    for (const ChangeEntry& row : rows) {
        if (row.op == QLatin1String("df")) {
            // The folder comes from path and keeps its closing backslash, while the file name
            // comes from target: "\a\b.txt" in both gives "\a\" and "b.txt".
            const QString folder = row.path.left(row.path.lastIndexOf(u'\\') + 1);
            const QString file = row.target.mid(row.target.lastIndexOf(u'\\') + 1);
            target.RemoveFile(file, folder);
        } else if (row.op == QLatin1String("dd")) {
            target.RemoveDir(row.path);
        } else if (row.op == QLatin1String("rf")) {
            target.RenameFile(row.path, row.target);
        } else if (row.op == QLatin1String("rd")) {
            target.RenameDir(row.path, row.target);
        }
    }
}

} // namespace pyrovane::compilation
