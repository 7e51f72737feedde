/*
 * Reads a CUE sheet line by line into disc texts and a list of files. readCueSheet loads the text
 * and passes it on with the sheet's folder; parseCueSheet splits each line into keyword and value
 * and keeps two pieces of state, whether it is still in the disc part and which entry is current.
 * The order of lines therefore decides where a TITLE or PERFORMER ends up.
 */
#include "audio/model/cue_sheet.h"

#include "compilation/model/list_entry_path.h"

#include <QFileInfo>

namespace pyrovane::audio {

using namespace pyrovane::compilation;

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

struct CueLine {
    QString keyword; // upper-cased
    QString rest;    // the text after the keyword, without outer blanks
};

// An empty or blank line yields an empty keyword, which matches none of the parser's cases.
CueLine splitCueLine(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    qsizetype end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    return {line.mid(start, end - start).toUpper(), line.mid(end).trimmed()};
}

// `"a b.wav" WAVE` gives `a b.wav`. Without quotes, `a b.wav WAVE` gives the same for a FILE line,
// as the last word is dropped. With a single quote character the value is all that follows it.
QString cueValue(const QString& rest, bool isFile)
{
    const qsizetype first = rest.indexOf(QLatin1Char('"'));
    if (first >= 0) {
        const qsizetype last = rest.lastIndexOf(QLatin1Char('"'));
        return last > first ? rest.mid(first + 1, last - first - 1) : rest.mid(first + 1);
    }
    if (isFile) {
        qsizetype lastBlank = rest.size() - 1;
        while (lastBlank >= 0 && !isBlank(rest[lastBlank]))
            --lastBlank;
        // A single word leaves lastBlank at -1 and is returned whole, so a FILE line without a
        // type keeps its name.
        if (lastBlank > 0)
            return rest.left(lastBlank).trimmed();
    }
    return rest;
}

} // namespace

bool isCueSheetFile(const QString& path)
{
    return path.endsWith(QStringLiteral(".cue"), Qt::CaseInsensitive);
}

CueSheet parseCueSheet(const QString& text, const QString& sheetFolder)
{
    CueSheet sheet;
    sheet.status = ListFileStatus::Read;
    bool discPart = true;
    // The entry that TITLE and PERFORMER lines now belong to: none before the
    // first FILE line and after a FILE line naming no usable file.
    constexpr std::size_t none = std::size_t(-1);
    std::size_t current = none;
    for (const QString& line : splitListLines(text)) {
        const CueLine cue = splitCueLine(line);
        if (cue.keyword == QLatin1String("FILE")) {
            discPart = false;
            // Cleared before the name is resolved, so that the texts after an unusable FILE line
            // are dropped instead of overwriting those of the previous entry.
            current = none;
            if (const auto path = resolveListEntry(cueValue(cue.rest, true), sheetFolder)) {
                current = sheet.entries.size();
                sheet.entries.push_back({*path, std::nullopt, std::nullopt});
            }
        } else if (cue.keyword == QLatin1String("TRACK")) {
            // Ends the disc part even without a FILE line; titles that follow then belong to
            // nothing until a file is found.
            discPart = false;
        } else if (cue.keyword == QLatin1String("TITLE") || cue.keyword == QLatin1String("PERFORMER")) {
            const bool title = cue.keyword == QLatin1String("TITLE");
            const QString value = cueValue(cue.rest, false);
            if (discPart)
                (title ? sheet.discTitle : sheet.discPerformer) = value;
            else if (current != none) {
                PlaylistEntry& entry = sheet.entries[current];
                (title ? entry.title : entry.performer) = value;
            }
        }
    }
    return sheet;
}

CueSheet readCueSheet(const QString& path)
{
    const ListFileText file = readListFile(path);
    // Passes the reader's status and message on, with no entries and no disc texts.
    if (!file.ok()) {
        CueSheet sheet;
        sheet.status = file.status;
        sheet.message = file.message;
        return sheet;
    }
    return parseCueSheet(file.text, QFileInfo(path).absolutePath());
}

} // namespace pyrovane::audio
