/*
 * Looks up interface texts in a program's language file and falls back to the caller's default
 * when the file can't be read or decoded. GetTranslation picks the file and stores its path and
 * code page in one shared record; Translate copies that record, then opens, decodes and parses the
 * file again. A lookup made before the record is set finds an empty path and returns the default.
 */
#include "shell/translation.h"

#include "shell/ini_file.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <iconv.h>

#include <mutex>

namespace pyrovane::shell {

namespace {

// Guards the record below; hold it for reading as well as for writing.
std::mutex languageMutex;
LanguageFile language;

std::optional<QString> decodeWithIconv(const QByteArray& bytes, const QByteArray& encoding)
{
    iconv_t cd = ::iconv_open("UTF-8", encoding.constData());
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    // Room for four UTF-8 bytes per input byte and 16 spare, so 10 bytes get 56. If that still ran
    // out, iconv would report an error and the text would count as undecodable.
    out.resize(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == size_t(-1))
        return std::nullopt;
    // outLeft is what iconv did not fill: with 44 of 56 left, 12 bytes of text remain.
    out.resize(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

std::optional<QString> decodeUtf16(QByteArray bytes, bool littleEndian)
{
    // UTF-16 units are two bytes long, so an odd count can't be whole text.
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    return QString(decoder(bytes));
}

} // namespace

std::optional<QString> decodeLanguageText(const QByteArray& bytes, int codePage)
{
    const bool utf8Bom = bytes.startsWith("\xEF\xBB\xBF");
    const bool le = bytes.startsWith("\xFF\xFE");
    const bool be = bytes.startsWith("\xFE\xFF");
    // A code page above 0 beats the byte-order mark: with 1252, bytes that start with a UTF-8 mark
    // still go to iconv. The marks choose the encoding just at 0 or below.
    if (codePage == 65001 || (codePage <= 0 && utf8Bom)) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(utf8Bom ? bytes.mid(3) : bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    if (codePage == 1200 || (codePage <= 0 && le))
        return decodeUtf16(le ? bytes.mid(2) : bytes, true);
    if (codePage == 1201 || (codePage <= 0 && be))
        return decodeUtf16(be ? bytes.mid(2) : bytes, false);
    if (codePage > 0)
        return decodeWithIconv(bytes, "CP" + QByteArray::number(codePage));
    return QString::fromLocal8Bit(bytes);
}

LanguageFile findLanguageFile(const QString& folder)
{
    LanguageFile found;
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("*.lng")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    if (names.isEmpty())
        return found;
    found.path = QDir(folder).filePath(names.first());
    QFile file(found.path);
    if (file.open(QIODevice::ReadOnly)) {
        // The code page is not known yet, so this first pass decodes with 0 to reach the Codepage
        // entry. If that fails, the path is kept and the code page stays 0.
        const auto text = decodeLanguageText(file.readAll(), 0);
        if (text)
            found.codePage = int(IniDocument::parse(*text).readInteger(
                QStringLiteral("Language"), QStringLiteral("Codepage"), 0));
    }
    return found;
}

LanguageFile GetTranslation(const QString& programFolder)
{
    // Without a known program folder there is no language file: looking in
    // the current folder would take a stranger's file.
    const LanguageFile found = programFolder.isEmpty() ? LanguageFile{} : findLanguageFile(programFolder);
    // Stored even when nothing was found, which turns later lookups back to their defaults.
    setCurrentLanguage(found);
    return found;
}

void setCurrentLanguage(const LanguageFile& value)
{
    std::lock_guard lock(languageMutex);
    language = value;
}

LanguageFile currentLanguage()
{
    // The caller gets a copy, so Translate reads the file after the lock is released.
    std::lock_guard lock(languageMutex);
    return language;
}

QString translateFrom(const LanguageFile& file, const QString& section, const QString& key,
                      const QString& def)
{
    if (file.path.isEmpty())
        return def;
    QFile in(file.path);
    if (!in.open(QIODevice::ReadOnly))
        return def;
    const auto text = decodeLanguageText(in.readAll(), file.codePage);
    if (!text)
        return def;
    return IniDocument::parse(*text).readString(section, key, def);
}

QString Translate(const QString& Section, const QString& Key, const QString& Default)
{
    return translateFrom(currentLanguage(), Section, Key, Default);
}

} // namespace pyrovane::shell
