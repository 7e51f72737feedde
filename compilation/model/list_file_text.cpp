/*
 * Reads a list file into memory within a size limit, decodes it and splits text into lines.
 * readListFile checks type and size on the open descriptor, reads to the end and passes the bytes
 * to decodeListFileBytes, which picks the encoding. Failures come back as a status, with a message
 * for all but a missing file.
 */
#include "compilation/model/list_file_text.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::compilation {

namespace {

// Closes the descriptor on every return path of readListFile; a negative value means that the open
// failed.
struct FdCloser {
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString systemErrorText(const QString& path, int error)
{
    return QStringLiteral("The file %1 cannot be read: %2")
        .arg(quoted(path), QString::fromLocal8Bit(std::strerror(error)));
}

QString tooLargeText(const QString& path)
{
    return QStringLiteral("The file %1 is larger than 16 MB and is not read.").arg(quoted(path));
}

// Code points of Windows-1252 bytes 0x80..0x9F; the rest is ISO 8859-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QString decodeWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        // char may be signed, so without the cast a byte such as 0x80 could be negative and miss
        // the table range. As unsigned it takes entry 0, the euro sign U+20AC.
        const unsigned char b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

QString decodeListFileBytes(const QByteArray& bytes, bool alwaysUtf8)
{
    // The marks are tested before alwaysUtf8, so a ".m3u8" file that starts with a UTF-16 mark is
    // still read as UTF-16.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        return decoder(QByteArrayView(bytes).sliced(2));
    }
    if (alwaysUtf8)
        return QString::fromUtf8(bytes);
    // Stateless: a sequence cut off at the end is an error too, not a rest
    // kept for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder returns a lazy result. Storing it as a QString runs the conversion, so hasError
    // has an answer only after this line.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // For example, a lone byte 0xE9 followed by a blank is invalid UTF-8 and becomes "é" here.
    return decodeWindows1252(bytes);
}

ListFileText readListFile(const QString& path)
{
    ListFileText result;
    const QByteArray name = QFile::encodeName(path);
    FdCloser file;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. The type is then checked on the open descriptor itself.
    file.fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || path.isEmpty()) {
            result.status = ListFileStatus::Missing;
        } else {
            result.status = ListFileStatus::Unreadable;
            result.message = systemErrorText(path, errno);
        }
        return result;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        result.status = ListFileStatus::Unreadable;
        result.message = systemErrorText(path, errno);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.status = ListFileStatus::NotRegularFile;
        result.message = QStringLiteral("%1 is not a file.").arg(quoted(path));
        return result;
    }
    if (st.st_size > kListFileLimit) {
        result.status = ListFileStatus::TooLarge;
        result.message = tooLargeText(path);
        return result;
    }
    // The size is only a hint (the file may grow while it is read): the
    // limit is enforced on what is read.
    QByteArray bytes;
    // The extra byte leaves room for the read that returns 0 at the end, so a file of unchanged
    // size never makes the buffer grow. It also keeps the buffer of an empty file from having size
    // 0, which doubling could not enlarge.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype have = 0;
    for (;;) {
        // A full buffer must grow or end the loop, since a read of zero bytes would look like the
        // end of the file. A file reported as 100 bytes starts with 101 and goes on to 202; the
        // cap is one byte over the limit, just enough to prove the file too large.
        if (have == bytes.size()) {
            if (have > kListFileLimit)
                break;
            bytes.resize(std::min<qsizetype>(bytes.size() * 2, qsizetype(kListFileLimit) + 1));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.status = ListFileStatus::Unreadable;
            result.message = systemErrorText(path, errno);
            return result;
        }
        if (n == 0)
            break;
        // read may deliver less than was asked for, so the loop goes on until it returns 0.
        have += n;
    }
    if (have > kListFileLimit) {
        result.status = ListFileStatus::TooLarge;
        result.message = tooLargeText(path);
        return result;
    }
    // Cuts off the unused tail, whose bytes were never set and would otherwise be decoded as text.
    bytes.resize(have);
    result.status = ListFileStatus::Read;
    result.text = decodeListFileBytes(bytes, path.endsWith(QStringLiteral(".m3u8"), Qt::CaseInsensitive));
    return result;
}

QStringList splitListLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        // Empty lines are kept, because parseM3u looks at the line directly before an entry.
        lines << text.mid(start, i - start);
        // Skips the LF of a CR LF pair, which would otherwise add an empty line after each real
        // one.
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

} // namespace pyrovane::compilation
