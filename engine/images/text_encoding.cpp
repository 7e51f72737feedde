/*
 * Converts text between UTF-8, Latin-1 and the double-byte Japanese code page CP932. Qt handles
 * UTF-8 and Latin-1, while CP932 goes through iconv, wrapped in a Converter that lives for one
 * call. Both CP932 functions convert one character at a time, so a failure costs a single
 * replacement character.
 */
#include "engine/images/text_encoding.h"

#include <QList>
#include <QString>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace pyrovane::images {

namespace {

// iconv descriptor owned for one conversion.
class Converter {
public:
    // iconv_open takes the target first. On failure it returns -1, so ok() must be checked before
    // convert().
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`; false when iconv refuses any of it.
    bool convert(std::string_view in, std::string& out)
    {
        // Resets the shift state, so a conversion that failed midway does not affect the next one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[64];
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, size_t(dst - buffer));
            // E2BIG only means that the 64-byte buffer is full, and the loop goes on with the
            // rest. After any other error `out` may already hold part of the text.
            if (r == size_t(-1) && errno != E2BIG)
                return false;
        }
        char* dst = buffer;
        size_t room = sizeof buffer;
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buffer, size_t(dst - buffer));
        return true;
    }

    iconv_t handle() const { return cd_; }

private:
    iconv_t cd_;
};

// Two bytes, so a replaced character keeps the text a whole number of pairs.
const char kFullWidthQuestion[] = "\x81\x48";

} // namespace

bool isValidUtf8(std::string_view bytes)
{
    // Stateless makes a sequence cut off at the end an error instead of input held back for a next
    // call. Assigning to a QString forces the decoding, without which hasError() would have
    // nothing to report.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return !decoder.hasError();
}

std::string latin1ToUtf8(std::string_view latin1)
{
    return QString::fromLatin1(latin1.data(), qsizetype(latin1.size())).toStdString();
}

std::string utf8ToLatin1(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    std::string out;
    out.reserve(size_t(text.size()));
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        // Joins a surrogate pair so that a character beyond the BMP becomes one question mark, not
        // two.
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        out.push_back(c <= 0xFF ? char(c) : '?');
    }
    return out;
}

bool fitsLatin1(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    for (QChar c : text)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

std::string utf8ToMsJis(std::string_view utf8)
{
    Converter toJis("CP932", "UTF-8");
    std::string out;
    const QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    const QList<uint> codes = text.toUcs4();
    for (uint c : codes) {
        // Every character of a double-byte block takes two bytes.
        if (c == 0x20)
            c = 0x3000;
        else if (c >= 0x21 && c <= 0x7E)
            c = c - 0x21 + 0xFF01;
        std::string one;
        const QByteArray utf = QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1).toUtf8();
        // The size test also rejects characters that CP932 encodes in one byte, such as half-width
        // katakana.
        if (toJis.ok() && toJis.convert(std::string_view(utf.constData(), size_t(utf.size())), one) && one.size() == 2)
            out += one;
        else
            out += kFullWidthQuestion;
    }
    return out;
}

std::string msJisToUtf8(std::string_view bytes)
{
    Converter fromJis("UTF-8", "CP932");
    std::string out;
    if (!fromJis.ok())
        return out;
    // Character by character, so that one undecodable pair costs one
    // replacement character and not the rest of the text.
    size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[at]);
        const bool pair = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        // A lead byte at the very end has no partner and is tried alone; iconv refuses it as
        // incomplete, which yields the replacement character.
        const size_t len = pair && at + 1 < bytes.size() ? 2 : 1;
        std::string one;
        if (fromJis.convert(bytes.substr(at, len), one))
            out += one;
        else
            out += "\xEF\xBF\xBD";
        at += len;
    }
    return out;
}

} // namespace pyrovane::images
