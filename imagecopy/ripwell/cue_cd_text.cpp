/*
 * Adds CD-Text to a CUE sheet by editing its lines. writeCdTextIntoSheet reads the whole file, has
 * insertCdText change the lines in memory, and replaces the file in one step. The disc's lines go
 * in first, then each track's below its TRACK line, with every text quoted by cueValue. The edit
 * is meant to run once per sheet: a second run would insert the same lines again.
 */
#include "imagecopy/ripwell/cue_cd_text.h"

#include "compilation/model/list_file_text.h"

#include <QSaveFile>

namespace pyrovane::ripwell {

namespace {

// Pads to two digits: 3 gives "03" and 12 stays "12".
QString trackNumber(int i) { return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')); }

QString titleLine(const QString& title) { return QStringLiteral("TITLE ") + cueValue(title); }
QString performerLine(const QString& performer) { return QStringLiteral("PERFORMER ") + cueValue(performer); }

void insertAt(QStringList& lines, qsizetype at, const QString& line)
{
    // Inserting past the end is not allowed in a Qt list, so the position is capped; a performer
    // meant for index 1 of an empty sheet lands at 0.
    lines.insert(std::min(at, lines.size()), line);
}

} // namespace

QString cueValue(const QString& text)
{
    QString value = text;
    for (QChar& c : value) {
        if (c == QLatin1Char('"'))
            c = QLatin1Char('\'');
        else if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return QLatin1Char('"') + value + QLatin1Char('"');
}

QStringList insertCdText(QStringList lines, const CdTextPair& disc, const std::map<int, CdTextPair>& tracks,
                         int firstTrack, int lastTrack)
{
    if (!disc.title.isEmpty())
        insertAt(lines, 0, titleLine(disc.title));
    // Below the disc title, or below the sheet's first line: both places lie
    // before the first TRACK line of a sheet that begins with its FILE line.
    if (!disc.performer.isEmpty())
        insertAt(lines, 1, performerLine(disc.performer));
    // A firstTrack of 0 or less ends the loop at once, leaving only the disc's lines.
    for (int i = firstTrack; i <= lastTrack && i > 0; ++i) {
        const auto found = tracks.find(i);
        const CdTextPair none;
        const CdTextPair& text = found != tracks.end() ? found->second : none;
        const QString wanted = QStringLiteral("TRACK ") + trackNumber(i) + QStringLiteral(" AUDIO");
        // The count is taken once: lines the inserts push past it are not
        // looked at again.
        const qsizetype n = lines.size();
        for (qsizetype j = 0; j < n && j < lines.size(); ++j) {
            if (lines[j].trimmed() != wanted)
                continue;
            // The indent is made uniform even when the track has no text. With the TRACK line at
            // index 4 and both texts present, the title goes to 5, the performer to 6, and the
            // line that was at 5 moves to 7.
            lines[j] = QStringLiteral("  ") + wanted;
            if (!text.title.isEmpty())
                insertAt(lines, j + 1, QStringLiteral("   ") + titleLine(text.title));
            if (!text.performer.isEmpty())
                insertAt(lines, j + 2, QStringLiteral("   ") + performerLine(text.performer));
        }
    }
    return lines;
}

bool writeCdTextIntoSheet(const QString& path, const CdTextPair& disc, const std::map<int, CdTextPair>& tracks,
                          int firstTrack, int lastTrack, QString* error)
{
    const compilation::ListFileText sheet = compilation::readListFile(path);
    if (!sheet.ok()) {
        // A failed read with no message of its own is reported as a missing file. `error` may be
        // null.
        if (error != nullptr)
            *error = sheet.message.isEmpty() ? QStringLiteral("The CUE sheet is missing: ") + path : sheet.message;
        return false;
    }
    const QStringList lines =
        insertCdText(compilation::splitListLines(sheet.text), disc, tracks, firstTrack, lastTrack);
    // QSaveFile writes to a temporary file, so any return before a successful commit leaves the
    // old sheet in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error != nullptr)
            *error = out.errorString();
        return false;
    }
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + '\n';
    // A short write skips commit(), and the destructor then discards the temporary file.
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        if (error != nullptr)
            *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace pyrovane::ripwell
