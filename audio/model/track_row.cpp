/*
 * Turns scan results into row texts and converts between numbers and their text form. The display
 * line is derived from performer, title and position, so it goes stale when one of these changes
 * and must be rebuilt with displayLine.
 */
#include "audio/model/track_row.h"

#include <QFileInfo>

#include <limits>

namespace pyrovane::audio {

bool isAudioTrackName(const QString& path)
{
    for (const char* ext : {".ape", ".wav", ".wave", ".mp3", ".m4a", ".flac", ".wma", ".ogg", ".ac3", ".aac"})
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return true;
    return false;
}

QString trackNumberText(std::int64_t number)
{
    // Two is a minimum width: 7 gives "07" while 123 stays "123".
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString FormatPlayTime(std::int64_t seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 450 seconds give 7 and 30, so "07:30".
    return trackNumberText(seconds / 60) + QLatin1Char(':') + trackNumberText(seconds % 60);
}

std::int64_t rowSeconds(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    std::int64_t value = 0;
    for (const QChar c : t) {
        // A sign or a decimal point also ends here, so "-5" and "3.5" both count as 0, as do
        // digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        const int digit = c.unicode() - '0';
        // The limit is tested before multiplying, since signed overflow is undefined; a number too
        // large for 64 bits counts as 0.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

TrackRow makeTrackRow(const ScannedTrack& s, int rowNumber)
{
    const QFileInfo info(s.path);
    TrackRow row;
    row.caption = info.fileName();
    const QString suffix = info.suffix();
    row.icon = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
    QString title = s.title;
    // One tag is enough to keep the tags as they are: an artist without a title leaves the title
    // empty. completeBaseName cuts only the last suffix, so "a.b.mp3" gives "a.b".
    if (s.titleFromFileName && s.title.trimmed().isEmpty() && s.artist.trimmed().isEmpty())
        title = info.completeBaseName();
    row[TrackRow::Display] = trackNumberText(rowNumber);
    row[TrackRow::Length] = FormatPlayTime(s.seconds);
    row[TrackRow::Source] = s.path;
    row[TrackRow::Seconds] = QString::number(s.seconds);
    row[TrackRow::Performer] = s.artist;
    row[TrackRow::Title] = title;
    row[TrackRow::Pause] = s.pause;
    row[TrackRow::Bits] = QStringLiteral("16");
    row[TrackRow::EnginePath] = s.path;
    return row;
}

QString displayLine(const TrackRow& row, int index)
{
    const QString& performer = row[TrackRow::Performer];
    const QString& title = row[TrackRow::Title];
    const QString text = performer.isEmpty() ? title : performer + QStringLiteral(" - ") + title;
    const QString number = trackNumberText(std::int64_t(index) + 1);
    return text.isEmpty() ? number : number + QStringLiteral(". ") + text;
}

void applyListTexts(TrackRow& row, const compilation::PlaylistEntry& entry)
{
    // A text that is given but empty still replaces the row's own. The display line is not rebuilt
    // here.
    if (entry.title)
        row[TrackRow::Title] = *entry.title;
    if (entry.performer)
        row[TrackRow::Performer] = *entry.performer;
}

compilation::PlaylistTrack playlistTrackOf(const TrackRow& row)
{
    return {row[TrackRow::Source], row[TrackRow::Title], row[TrackRow::Performer], row[TrackRow::Seconds]};
}

} // namespace pyrovane::audio
