/*
 * Maps the text of a playlist or CUE entry to an existing regular file. resolveListEntry sorts the
 * entry by its form, and all plain paths end in regularFileAt, which tries the name as written
 * before it reads backslashes as separators.
 */
#include "compilation/model/list_entry_path.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <sys/stat.h>

namespace pyrovane::compilation {

namespace {

bool isDrivePath(const QString& entry)
{
    // "D:" alone matches through the end anchor, but "D:song.mp3" does not and counts as a
    // relative name.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:([\\\\/]|$)"));
    return drive.match(entry).hasMatch();
}

bool isUrl(const QString& entry)
{
    static const QRegularExpression url(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    return url.match(entry).hasMatch();
}

enum class Found { Regular, Other, Nothing };

Found lookUp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return Found::Nothing;
    // stat follows links, so a link to a file is Regular and a dangling link is Nothing.
    return S_ISREG(st.st_mode) ? Found::Regular : Found::Other;
}

std::optional<QString> regularFileAt(const QString& absolute)
{
    const QString literal = QDir::cleanPath(absolute);
    switch (lookUp(literal)) {
    case Found::Regular: return literal;
    // Something that exists under the literal name settles the matter, even a folder; the second
    // reading is only for names not found.
    case Found::Other: return std::nullopt;
    case Found::Nothing: break;
    }
    if (!absolute.contains(QLatin1Char('\\')))
        return std::nullopt;
    QString slashes = absolute;
    slashes.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString converted = QDir::cleanPath(slashes);
    if (lookUp(converted) == Found::Regular)
        return converted;
    return std::nullopt;
}

} // namespace

bool isRegularFile(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return false;
    return lookUp(path) == Found::Regular;
}

std::optional<QString> resolveListEntry(const QString& entry, const QString& listFolder)
{
    // A NUL would cut the name the system sees short of the name we keep.
    if (entry.isEmpty() || entry.contains(QChar(0)))
        return std::nullopt;
    if (entry.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)) {
        const QUrl url(entry);
        if (!url.isValid() || !url.isLocalFile())
            return std::nullopt;
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        // Decoding can turn "%00" into a NUL that the check on the entry could not see, so the
        // path is tested again.
        const QString path = url.path(QUrl::FullyDecoded);
        if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
            return std::nullopt;
        return lookUp(QDir::cleanPath(path)) == Found::Regular
            ? std::optional<QString>(QDir::cleanPath(path)) : std::nullopt;
    }
    if (isDrivePath(entry) || isUrl(entry))
        return std::nullopt;
    if (entry.startsWith(QLatin1Char('/')))
        return regularFileAt(entry);
    if (entry.startsWith(QLatin1Char('\\')))
        return regularFileAt(QLatin1Char('/') + entry.mid(1));
    // With an empty folder, "a.mp3" would turn into "/a.mp3" and be looked up in the root.
    if (listFolder.isEmpty())
        return std::nullopt;
    return regularFileAt(listFolder + QLatin1Char('/') + entry);
}

} // namespace pyrovane::compilation
