#include "media/video/video_sources.h"

#include <QStringList>

namespace pyrovane::vidorra {

bool isConvertibleVideo(const QString& fileName)
{
    static const QStringList kExtensions = {
        QStringLiteral(".VOB"), QStringLiteral(".MPG"), QStringLiteral(".AVI"), QStringLiteral(".MOV"),
        QStringLiteral(".MP4"), QStringLiteral(".WMV"), QStringLiteral(".MKV"),
    };
    // The name only: a dot in a folder of the path is no extension.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return false;
    return kExtensions.contains(fileName.mid(dot).toUpper());
}

} // namespace pyrovane::vidorra
