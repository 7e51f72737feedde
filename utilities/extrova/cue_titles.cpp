/*
 * Turns the bytes of a CUE sheet into lines, looks up a track's performer and title in them, and
 * makes a file name from the result. The lines from cueLines feed GetCDText, whose display name is
 * meant for trackFileName. Both fall back on the same "Track nn" form, so a track without texts
 * still gets a name.
 */
#include "utilities/extrova/cue_titles.h"

#include <QStringConverter>
#include <QRegularExpression>
#include <QStringDecoder>

namespace pyrovane::extrova {

namespace {

// Windows-1252 bytes 0x80..0x9F; the others are Latin-1.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString fromCp1252(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Only 0x80 to 0x9F go through the table: 0x93 takes entry 19, while 0xE9 is already its
        // own code point.
        s.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return s;
}

// Pads to two digits as the sheet does: 7 becomes "07", 12 stays "12".
QString number(int n) { return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n); }

// The text of the first command line `command` in the section of `track`.
QString trackText(const QStringList& lines, int track, const QString& command)
{
    // The trimmed line must equal this exactly, including case and single spaces; track 7 needs
    // "TRACK 07 AUDIO".
    const QString start = QStringLiteral("TRACK ") + number(track) + QStringLiteral(" AUDIO");
    qsizetype k = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == start) {
            k = i;
            break;
        }
    // A sheet opens with its FILE line; a track line first is no section.
    if (k <= 0)
        return {};
    for (qsizetype i = k; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString word = end < 0 ? line : line.left(end);
        // The section ends at the next track's line, whatever its number
        // (a sheet may skip numbers).
        if (i > k && word.compare(QLatin1String("TRACK"), Qt::CaseInsensitive) == 0)
            return {};
        if (word.compare(command, Qt::CaseInsensitive) != 0)
            continue;
        // The first matching line decides, even when its text is empty. Quotes inside the text are
        // removed along with the outer ones.
        QString value = end < 0 ? QString() : line.mid(end).trimmed();
        value.remove(QLatin1Char('"'));
        return value.trimmed();
    }
    return {};
}

} // namespace

QStringList cueLines(const QByteArray& bytes)
{
    QString text;
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decode(*bom);
        text = decode(bytes);
    } else {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // for more input, so hasError covers the whole sheet.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError())
            text = fromCp1252(bytes);
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Splitting at the line feed leaves the carriage return of Windows line ends behind.
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

QString GetCDText(const QStringList& lines, int track)
{
    const QString performer = trackText(lines, track, QStringLiteral("PERFORMER"));
    const QString title = trackText(lines, track, QStringLiteral("TITLE"));
    if (!performer.isEmpty() && !title.isEmpty())
        return performer + QStringLiteral(" - ") + title;
    if (!performer.isEmpty())
        return performer;
    if (!title.isEmpty())
        return title;
    return QStringLiteral("Track ") + number(track);
}

QString trackFileName(const QString& displayName, int track)
{
    QString name;
    // Replacement runs before trimming, so a name of tabs alone becomes underscores and not "Track
    // nn".
    for (QChar c : displayName)
        name.append(c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F
                        ? QChar(QLatin1Char('_'))
                        : c);
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Track ") + number(track);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.prepend(QLatin1Char('_'));
    // The limit counts UTF-8 bytes, and the extension leaves 251 for the name: 130 two-byte
    // letters make 260 bytes and are cut to 125.
    const QString extension = QStringLiteral(".wav");
    // Whole characters only, so the name stays valid UTF-8.
    while (name.toUtf8().size() + extension.size() > 255) {
        name.chop(1);
        // One chop removes a single UTF-16 unit; if that was the second half of a pair, the first
        // half has to go too.
        if (!name.isEmpty() && name.back().isHighSurrogate())
            name.chop(1);
    }
    return name + extension;
}

} // namespace pyrovane::extrova
