/*
 * Holds settings as INI text that can be edited without disturbing the surrounding lines.
 * IniDocument parses the text into a list of lines, each with its raw text and its parsed section,
 * key and value; lookups scan that list, and setValue rewrites or inserts single lines, so
 * comments, blank lines and order survive toText. IniFile moves a document to and from disk:
 * update takes a lock, reads the current file, lets the caller change the document and swaps in
 * the new text through a temporary file.
 */
#include "shell/ini_file.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pyrovane::shell {

namespace {

const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Strips outer blanks first and then one pair of quotes, so blanks inside the quotes survive;
// setValue relies on this. A single quote character alone is left as it is.
QString unquote(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Closes a file descriptor when it goes out of scope.
struct FdGuard {
    int fd = -1;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Reads errno, so call it straight after the failing call, before any cleanup such as close or
// unlink can change it.
QString systemError(const std::filesystem::path& path)
{
    return QString::fromLocal8Bit(path.string().c_str()) + QStringLiteral(": ")
        + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// A leading UTF-8 byte order mark is dropped so that it cannot hide a [section] header on the
// first line. toText does not put it back.
QString decodeUtf8Text(const QByteArray& bytes)
{
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    return QString::fromUtf8(data);
}

// Takes decimal, or hexadecimal after $ or 0x, with an optional minus in front of the prefix:
// "-$1F" gives -31. Empty text, trailing letters and numbers too large for long long give nothing.
std::optional<long long> parseIniInteger(const QString& text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-'))) {
        negative = true;
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // toLongLong accepts a sign of its own, so without this check "--5" would read as 5.
    if (t.isEmpty() || t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-')))
        return std::nullopt;
    bool ok = false;
    const long long v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return negative ? -v : v;
}

IniDocument IniDocument::parse(const QString& text)
{
    IniDocument doc;
    QString section;
    const QStringList rawLines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < rawLines.size(); ++i) {
        QString raw = rawLines[i];
        // The carriage return is not kept in raw, so a file with CRLF line ends is written back
        // with plain line feeds.
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // Text that ends in a line feed splits into one extra empty piece; keeping it would add a
        // blank line on each read and write.
        if (i == rawLines.size() - 1 && raw.isEmpty())
            break; // the final line end
        Line line;
        line.raw = raw;
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            line.isHeader = true;
        } else if (!trimmed.startsWith(QLatin1Char(';')) && !trimmed.startsWith(QLatin1Char('#'))) {
            const qsizetype eq = raw.indexOf(QLatin1Char('='));
            // A line with nothing before the equals sign keeps an empty key: lookups skip it, but
            // toText still writes it. Only the first equals sign splits, so "a=b=c" has the value
            // "b=c".
            if (eq > 0 && !raw.left(eq).trimmed().isEmpty()) {
                line.key = raw.left(eq).trimmed();
                line.value = unquote(raw.mid(eq + 1));
            }
        }
        // Lines before the first header belong to the section with the empty name.
        line.section = section;
        doc.lines_.push_back(std::move(line));
    }
    return doc;
}

QString IniDocument::toText() const
{
    QString out;
    for (const Line& line : lines_) {
        out += line.raw;
        out += QLatin1Char('\n');
    }
    return out;
}

// A missing key gives nothing, while "key=" gives an empty string, so readString uses its default
// only for the missing key.
std::optional<QString> IniDocument::value(const QString& section, const QString& key) const
{
    // The first occurrence wins, as with the usual private-profile readers.
    for (const Line& line : lines_)
        if (!line.key.isEmpty() && sameName(line.section, section) && sameName(line.key, key))
            return line.value;
    return std::nullopt;
}

bool IniDocument::hasSection(const QString& section) const
{
    for (const Line& line : lines_)
        if (line.isHeader && sameName(line.section, section))
            return true;
    return false;
}

// Keeps file order and repeated keys, and joins the entries of a section whose header occurs more
// than once.
std::vector<std::pair<QString, QString>> IniDocument::pairs(const QString& section) const
{
    std::vector<std::pair<QString, QString>> result;
    for (const Line& line : lines_)
        if (!line.key.isEmpty() && sameName(line.section, section))
            result.emplace_back(line.key, line.value);
    return result;
}

void IniDocument::setValue(const QString& section, const QString& key, const QString& value)
{
    // A value with enclosing quotes or outer blanks would read back changed;
    // quoting it keeps it exactly.
    QString stored = value;
    if (value != value.trimmed()
        || (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))))
        stored = QLatin1Char('"') + value + QLatin1Char('"');
    // Line breaks cannot be held by one line; they become blanks.
    stored.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    // Changes the first match, the one value() returns, and keeps the key's spelling from the
    // file.
    for (Line& line : lines_)
        if (!line.key.isEmpty() && sameName(line.section, section) && sameName(line.key, key)) {
            line.raw = line.key + QLatin1Char('=') + stored;
            // Unquoting the stored text makes the value in memory equal to what a later parse
            // would give.
            line.value = unquote(stored);
            return;
        }
    Line added;
    added.section = section;
    added.key = key;
    added.value = unquote(stored);
    added.raw = key + QLatin1Char('=') + stored;

    // After the last line of the section, or a new section at the end.
    std::optional<size_t> last;
    // Comments and blank lines do not count as the end of the section. With [A], x=1, a blank line
    // and [B], last is 1 and the new key goes in at index 2, above the blank line.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (sameName(lines_[i].section, section) && (lines_[i].isHeader || !lines_[i].key.isEmpty()))
            last = i;
    if (last) {
        lines_.insert(lines_.begin() + std::ptrdiff_t(*last + 1), std::move(added));
        return;
    }
    Line header;
    header.section = section;
    header.isHeader = true;
    header.raw = QLatin1Char('[') + section + QLatin1Char(']');
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(added));
}

QString IniDocument::readString(const QString& section, const QString& key, const QString& def) const
{
    return value(section, key).value_or(def);
}

long long IniDocument::readInteger(const QString& section, const QString& key, long long def) const
{
    const auto text = value(section, key);
    if (!text)
        return def;
    return parseIniInteger(*text).value_or(def);
}

// Any number other than zero is true. Text that is not a number, even "true", gives the default.
bool IniDocument::readBool(const QString& section, const QString& key, bool def) const
{
    const auto text = value(section, key);
    if (!text)
        return def;
    const auto number = parseIniInteger(*text);
    return number ? *number != 0 : def;
}

QDateTime IniDocument::readDateTime(const QString& section, const QString& key, const QDateTime& def) const
{
    const auto text = value(section, key);
    if (!text || text->isEmpty())
        return def;
    // The fixed format that writeDateTime uses is tried first, then the short format of the
    // default locale; text that fits neither gives the default.
    QDateTime parsed = QDateTime::fromString(*text, kDateTimeFormat);
    if (!parsed.isValid())
        parsed = QLocale().toDateTime(*text, QLocale::ShortFormat);
    return parsed.isValid() ? parsed : def;
}

void IniDocument::writeInteger(const QString& section, const QString& key, long long value)
{
    setValue(section, key, QString::number(value));
}

void IniDocument::writeBool(const QString& section, const QString& key, bool value)
{
    setValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniDocument::writeDateTime(const QString& section, const QString& key, const QDateTime& value)
{
    setValue(section, key, value.toString(kDateTimeFormat));
}

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

// A missing file counts as success with an empty document. On other failures the document is empty
// too, but the result is false and error_ and readFailed_ are set.
bool IniFile::readInto(IniDocument& doc) const
{
    readFailed_ = false;
    doc = IniDocument();
    FdGuard in{::open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return true; // no settings yet: every key has its default
        error_ = systemError(path_);
        readFailed_ = true;
        return false;
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = systemError(path_);
            readFailed_ = true;
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    doc = IniDocument::parse(decodeUtf8Text(bytes));
    return true;
}

// The result of readInto is dropped, so after a failed read the caller gets an empty document and
// every lookup falls back to its default.
IniDocument IniFile::read() const
{
    IniDocument doc;
    readInto(doc);
    return doc;
}

int IniFile::takeLock()
{
    // The lock sits on a file of its own because update replaces the settings file by rename; a
    // lock on the old file would not stop a process that opens the new one.
    const std::filesystem::path lockPath = path_.string() + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Blocks until the current holder lets go. The caller owns the returned descriptor, and
    // closing it releases the lock.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        error_ = systemError(lockPath);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

bool IniFile::remove()
{
    error_.clear();
    std::error_code ec;
    // Without the folder there is nothing to delete, and the lock file could not be created in it.
    if (!std::filesystem::exists(path_.parent_path(), ec))
        return true;
    FdGuard lock{takeLock()};
    if (lock.fd < 0)
        return false;
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        error_ = systemError(path_);
        return false;
    }
    return true;
}

bool IniFile::update(const std::function<void(IniDocument&)>& change)
{
    error_.clear();
    std::error_code ec;
    // The error code is not examined here; if the folder is still missing, takeLock fails to open
    // its file and reports that.
    std::filesystem::create_directories(path_.parent_path(), ec);

    // Held until the function returns, so reading, changing and replacing form one step; otherwise
    // two writers could start from the same text and one would lose its change.
    FdGuard lock{takeLock()};
    if (lock.fd < 0)
        return false;

    IniDocument doc;
    // Going on with the empty document of a failed read would replace all existing settings with
    // just the new change.
    if (!readInto(doc)) {
        error_ = QStringLiteral("the settings file cannot be read, so it is not written: ") + error_;
        return false;
    }
    change(doc);
    const QByteArray bytes = doc.toText().toUtf8();

    // In the same folder as the target, so the rename stays within one file system and readers see
    // either the old file or the new one, not a half-written one.
    const std::filesystem::path tempPath =
        path_.string() + ".tmp." + std::to_string(::getpid());
    {
        FdGuard out{::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
        if (out.fd < 0) {
            error_ = systemError(tempPath);
            return false;
        }
        qsizetype done = 0;
        while (done < bytes.size()) {
            // write may take fewer bytes than asked, so the loop goes on from done.
            const ssize_t n = ::write(out.fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error_ = systemError(tempPath);
                ::unlink(tempPath.c_str());
                return false;
            }
            done += n;
        }
        // The data has to reach the disk before the rename, or a crash could leave the new name on
        // incomplete contents.
        if (::fsync(out.fd) != 0) {
            error_ = systemError(tempPath);
            ::unlink(tempPath.c_str());
            return false;
        }
    }
    if (::rename(tempPath.c_str(), path_.c_str()) != 0) {
        error_ = systemError(path_);
        ::unlink(tempPath.c_str());
        return false;
    }
    return true;
}

} // namespace pyrovane::shell
