/*
 * Converts between playlist files and lists of tracks. Reading goes from readListFile to the
 * parser chosen by the file name, and resolveListEntry then drops entries that name no regular
 * file. Texts are tied to an entry by its key number in PLS and by the preceding line in M3U,
 * never by its place in the result, so a dropped entry cannot shift titles onto its neighbours.
 * Writing builds all bytes first, in the key numbering and separators that the parsers accept.
 */
#include "compilation/model/playlist.h"

#include "compilation/model/list_entry_path.h"
#include "shell/ini_file.h"

#include <QFileInfo>
#include <QSaveFile>

#include <map>

namespace pyrovane::compilation {

namespace {

const QString kPlsSection = QStringLiteral("playlist");

// The number of a "File7" or "Title7" key: decimal without leading zeros.
std::optional<long long> keyNumber(const QString& key, const QString& prefix)
{
    // A bare "File" has no digits and stops here, so front() below never meets an empty string.
    if (key.size() <= prefix.size() || !key.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QString digits = key.mid(prefix.size());
    // "File12" gives 12, while "File07" and "File0" are refused, so a result is at least 1.
    if (digits.front() == QLatin1Char('0'))
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // A digit string too long for long long fails the conversion and the key is ignored.
    bool ok = false;
    const long long n = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// absolutePath also completes a relative playlist path from the current directory, which gives
// resolveListEntry the absolute folder it needs.
QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

PlaylistFormat playlistFormatOf(const QString& path)
{
    return path.endsWith(QStringLiteral(".pls"), Qt::CaseInsensitive) ? PlaylistFormat::Pls
                                                                     : PlaylistFormat::M3u;
}

bool isPlaylistFile(const QString& path)
{
    for (const char* ext : {".pls", ".m3u", ".m3u8"})
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return true;
    return false;
}

std::vector<PlaylistEntry> parsePls(const QString& text, const QString& listFolder)
{
    // Lone CRs end lines too, as they do in M3U files.
    const shell::IniDocument ini = shell::IniDocument::parse(splitListLines(text).join(QLatin1Char('\n')));
    // With the default of 0 no key passes the test against count, as key numbers start at 1.
    const long long count = ini.readInteger(kPlsSection, QStringLiteral("NumberOfEntries"), 0);
    // The first of two equal keys counts, as the INI reader's value() has it.
    std::map<long long, QString> files;
    std::map<long long, QString> titles;
    for (const auto& [key, value] : ini.pairs(kPlsSection)) {
        if (const auto n = keyNumber(key, QStringLiteral("File")); n && *n <= count)
            files.emplace(*n, value);
        else if (const auto t = keyNumber(key, QStringLiteral("Title")); t && *t <= count)
            titles.emplace(*t, value);
    }
    std::vector<PlaylistEntry> entries;
    // The map runs in ascending key order, so File2 written before File1 still comes second. Only
    // keys that are present are visited, so gaps in the numbering do no harm.
    for (const auto& [n, file] : files) {
        const auto path = resolveListEntry(file, listFolder);
        if (!path)
            continue;
        const auto title = titles.find(n);
        // The performer stays unset because PLS has no key for it here.
        entries.push_back({*path, title == titles.end() ? QString() : title->second, std::nullopt});
    }
    return entries;
}

std::optional<ExtinfTexts> extinfTexts(const QString& line)
{
    const QString tag = QStringLiteral("#EXTINF:");
    if (!line.startsWith(tag, Qt::CaseInsensitive))
        return std::nullopt;
    const qsizetype comma = line.indexOf(QLatin1Char(','), tag.size());
    if (comma < 0)
        return std::nullopt;
    const QString text = line.mid(comma + 1);
    // Only the first separator splits: "#EXTINF:215,Ann - Song - Live" gives the performer "Ann"
    // and the title "Song - Live".
    const qsizetype dash = text.indexOf(QStringLiteral(" - "));
    if (dash < 0)
        return ExtinfTexts{std::nullopt, text};
    return ExtinfTexts{text.left(dash), text.mid(dash + 3)};
}

std::vector<PlaylistEntry> parseM3u(const QString& text, const QString& listFolder)
{
    const QStringList lines = splitListLines(text);
    std::vector<PlaylistEntry> entries;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const auto path = resolveListEntry(line, listFolder);
        if (!path)
            continue;
        PlaylistEntry entry{*path, std::nullopt, std::nullopt};
        // The previous line is taken from the raw list, so an empty line or another comment in
        // between leaves the entry without texts. If that line is itself an entry, it lacks the
        // tag and yields nothing.
        if (i > 0)
            if (const auto texts = extinfTexts(lines[i - 1])) {
                entry.title = texts->title;
                entry.performer = texts->performer;
            }
        entries.push_back(std::move(entry));
    }
    return entries;
}

QStringList PlaylistRead::paths() const
{
    QStringList list;
    for (const PlaylistEntry& e : entries)
        list << e.path;
    return list;
}

PlaylistRead readPlaylist(const QString& path)
{
    PlaylistRead result;
    const ListFileText file = readListFile(path);
    result.status = file.status;
    result.message = file.message;
    if (!file.ok())
        return result;
    const QString folder = folderOf(path);
    result.entries = playlistFormatOf(path) == PlaylistFormat::Pls ? parsePls(file.text, folder)
                                                                   : parseM3u(file.text, folder);
    return result;
}

QByteArray playlistBytes(PlaylistFormat format, const std::vector<PlaylistTrack>& tracks)
{
    QString text;
    if (format == PlaylistFormat::Pls) {
        shell::IniDocument ini;
        // parsePls ignores keys above this number, so leaving it out would make every entry vanish
        // on reading.
        ini.writeInteger(kPlsSection, QStringLiteral("NumberOfEntries"), qint64(tracks.size()));
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            // Keys count from 1 without leading zeros, the only form keyNumber accepts.
            const QString k = QString::number(i + 1);
            ini.setValue(kPlsSection, QStringLiteral("File") + k, tracks[i].path);
            ini.setValue(kPlsSection, QStringLiteral("Title") + k, tracks[i].title);
            ini.setValue(kPlsSection, QStringLiteral("Length") + k, tracks[i].seconds);
        }
        text = ini.toText();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    } else {
        const QString end = QStringLiteral("\r\n");
        text = QStringLiteral("#EXTM3U") + end;
        for (const PlaylistTrack& t : tracks) {
            // The separator is written even for an empty performer. A title "A - B" then becomes "
            // - A - B" and reads back whole, where "A" would otherwise be taken for the performer.
            // oneLine keeps a line break in a text from starting a new line, which parseM3u could
            // take for an entry.
            text += QStringLiteral("#EXTINF:") + oneLine(t.seconds) + QLatin1Char(',')
                + oneLine(t.performer) + QStringLiteral(" - ") + oneLine(t.title) + end;
            text += oneLine(t.path) + end;
        }
    }
    return text.toUtf8();
}

bool writePlaylist(const QString& path, const std::vector<PlaylistTrack>& tracks, QString* error)
{
    QSaveFile file(path);
    const QByteArray bytes = playlistBytes(playlistFormatOf(path), tracks);
    // The order matters: commit does the rename and is reached only after a complete write. If an
    // earlier step fails, the QSaveFile is destroyed without a commit and discards its temporary
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace pyrovane::compilation
