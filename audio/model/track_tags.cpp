/*
 * Reads artist and title from an audio file, choosing the reader by extension: RIFF INFO fields
 * for wave files, MP4 atoms for .m4a, FFmpeg metadata for .aac and .ac3, and TagLib's own
 * detection for the rest. Each reader returns empty texts when the file cannot be opened or holds
 * no tag, so callers need no error path.
 */
#include "audio/model/track_tags.h"

#include "compilation/model/list_entry_path.h"
#include "compilation/model/list_file_text.h"

#include <QFile>

#include <mutex>

#include <taglib/fileref.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/tag.h>
#include <taglib/wavfile.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace pyrovane::audio {

namespace {

QString fromTagLib(const TagLib::String& s)
{
    // Passing true asks for UTF-8, which is what fromStdString expects; without it characters
    // beyond Latin-1 would be lost.
    return QString::fromStdString(s.to8Bit(true));
}

bool hasExtension(const QString& path, std::initializer_list<const char*> extensions)
{
    for (const char* ext : extensions)
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return true;
    return false;
}

// INFO texts carry no encoding. Programs write UTF-8 or the Windows code
// page; they are read like playlists: UTF-8 when valid, else Windows-1252.
class InfoTextHandler final : public TagLib::RIFF::Info::StringHandler {
public:
    // Cuts the field at its first zero byte, as INFO texts are zero-terminated and may be padded,
    // then decodes the rest. The decoded text goes back to TagLib as UTF-8 and is labelled so.
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        QByteArray bytes(data.data(), qsizetype(data.size()));
        const qsizetype nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        return TagLib::String(compilation::decodeListFileBytes(bytes, false).toStdString(),
                              TagLib::String::UTF8);
    }
};

TrackTags wavTags(const QByteArray& name)
{
    // TagLib keeps only the pointer, for the whole process, so the handler must outlive every
    // file; call_once keeps parallel first calls from racing to install it.
    static InfoTextHandler handler;
    static std::once_flag installed;
    std::call_once(installed, [] { TagLib::RIFF::Info::Tag::setStringHandler(&handler); });
    TrackTags tags;
    // The false skips reading audio properties, which are not needed for tags.
    TagLib::RIFF::WAV::File file(name.constData(), false);
    if (!file.isValid() || !file.hasInfoTag())
        return tags;
    const TagLib::RIFF::Info::Tag* info = file.InfoTag();
    tags.artist = fromTagLib(info->fieldText("IART"));
    tags.title = fromTagLib(info->fieldText("INAM"));
    return tags;
}

TrackTags mp4Tags(const QByteArray& name)
{
    TrackTags tags;
    TagLib::MP4::File file(name.constData(), false);
    // The tag belongs to the file object and is valid only while that lives.
    const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag)
        return tags;
    // The atom names start with the copyright sign, 0xA9 in Latin-1.
    const auto atom = [tag](const char* key) {
        const TagLib::String k(key, TagLib::String::Latin1);
        // An atom may hold several values; toString joins them with spaces.
        return tag->contains(k) ? fromTagLib(tag->item(k).toStringList().toString()) : QString();
    };
    // The octal escape ends after three digits. A hexadecimal one would swallow the following A as
    // another digit.
    tags.artist = atom("\251ART");
    tags.title = atom("\251nam");
    return tags;
}

TrackTags ffmpegTags(const QByteArray& name)
{
    TrackTags tags;
    AVFormatContext* context = nullptr;
    // On failure FFmpeg frees the context itself, so there is nothing to close on this return.
    if (avformat_open_input(&context, name.constData(), nullptr, nullptr) != 0)
        return tags;
    // The context is captured by value, so this must come after the open call has set it.
    const auto text = [context](const char* key) {
        const AVDictionaryEntry* e = av_dict_get(context->metadata, key, nullptr, 0);
        // The entry belongs to the context; its text is copied into a QString before the input is
        // closed.
        return e ? QString::fromUtf8(e->value) : QString();
    };
    tags.artist = text("artist");
    tags.title = text("title");
    avformat_close_input(&context);
    return tags;
}

TrackTags genericTags(const QByteArray& name)
{
    TrackTags tags;
    const TagLib::FileRef file(name.constData(), false);
    // FileRef is null when TagLib does not recognise the file type.
    if (file.isNull() || !file.tag())
        return tags;
    tags.artist = fromTagLib(file.tag()->artist());
    tags.title = fromTagLib(file.tag()->title());
    return tags;
}

} // namespace

TrackTags readTrackTags(const QString& path)
{
    // A FIFO or device named like an audio file would block or be read
    // forever; only regular files are opened.
    if (!compilation::isRegularFile(path))
        return {};
    // The encoded name must stay alive during the call, since the readers pass its raw pointer to
    // the libraries.
    const QByteArray name = QFile::encodeName(path);
    if (hasExtension(path, {".wav", ".wave"}))
        return wavTags(name);
    if (hasExtension(path, {".m4a"}))
        return mp4Tags(name);
    if (hasExtension(path, {".aac", ".ac3"}))
        return ffmpegTags(name);
    return genericTags(name);
}

} // namespace pyrovane::audio
