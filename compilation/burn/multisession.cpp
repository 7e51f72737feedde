#include "compilation/burn/multisession.h"

#include "compilation/model/item_date.h"
#include "compilation/burn/prepare_walk.h"
#include "compilation/model/item_names.h"
#include "shell/medium_class.h"

namespace pyrovane::compilation {

ContinueOffer continueOffer(const ContinueInput& in)
{
    if (in.noDisc || in.bootMode)
        return ContinueOffer::Nothing;
    const MediumFacts& m = in.medium;
    if (shell::isAppendable(m.mediumTypeCode)) {
        if (m.usedBytes == 0 || !in.statusIncomplete)
            return ContinueOffer::Nothing;
        return in.lastSession == 1 ? ContinueOffer::AskUpdate : ContinueOffer::SessionDialog;
    }
    if (shell::isOverwritable(m.mediumTypeCode)) {
        if (m.usedBytes > 0 && (m.track1Iso || m.track1Joliet || m.track1Udf))
            return ContinueOffer::AskUpdateInPlace;
    }
    return ContinueOffer::Nothing;
}

std::vector<SessionRow> sessionRows(int firstSession, int lastSession,
                                    const QString& continueText, const QString& loadDataText)
{
    std::vector<SessionRow> rows;
    for (int i = firstSession; i <= lastSession; ++i)
        rows.push_back({i == lastSession ? continueText : loadDataText + QString::number(i), i});
    return rows;
}

namespace {

// A crafted disc can nest folders without end (or loop); real discs stay far
// below this depth.
constexpr int maximumDepth = 256;

void loadFolder(SessionSource& source, const QString& discPath, pugi::xml_node element,
                SessionTreeTotals& totals, int depth)
{
    for (const engine::TFileEntry& entry : source.LoadDirectory(discPath)) {
        const QString path = joinDiscPath(discPath, entry.FileName);
        const bool directory = entry.Attrib.contains(engine::ftDirectory);
        if (!isStorableName(entry.FileName) || (directory && depth >= maximumDepth)) {
            totals.refused << path;
            continue;
        }
        const QByteArray name = entry.FileName.toUtf8();
        // The engine keeps times with their zone: the time shown is the one
        // the source had, with no correction for the local zone.
        const QByteArray date = formatItemDate(entry.DateTime.toLocalTime()).toUtf8();
        const char* hidden = entry.Attrib.contains(engine::ftHidden) ? "1" : "0";
        // Attributes in the order the compilation tree writes them.
        pugi::xml_node item = element.append_child(directory ? "dir" : "file");
        item.append_attribute("name") = name.constData();
        item.append_attribute("date") = date.constData();
        item.append_attribute("parameter") = "m";
        item.append_attribute("priority") = "0";
        item.append_attribute("hidden") = hidden;
        if (directory) {
            ++totals.folders;
            item.append_attribute("size") = "0";
            loadFolder(source, path, item, totals, depth + 1);
        } else {
            ++totals.files;
            item.append_attribute("size") = QByteArray::number(qlonglong(entry.FileSize)).constData();
            item.append_attribute("source") = path.toUtf8().constData();
        }
    }
}

} // namespace

void loadSessionTree(SessionSource& source, const QString& discPath, pugi::xml_node element,
                     SessionTreeTotals& totals)
{
    loadFolder(source, discPath, element, totals, 0);
}

void replayChangeList(const ChangeList& rows, SessionEditTarget& target)
{
    for (const ChangeEntry& row : rows) {
        if (row.op == QLatin1String("df")) {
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
