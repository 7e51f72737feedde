#include "compilation/burn/iso_names.h"

#include <algorithm>

namespace pyrovane::compilation {

namespace {

constexpr int isoLevel1Chars = 12;
constexpr int isoLevel1Stem = 8;      // ECMA-119 level 1: 8.3 file names
constexpr int isoLevel1Extension = 4; // dot and three characters
constexpr int isoLevel1Folder = 8;
// Characters a shortened name keeps before its extension, so that a number
// can always replace its end without reaching into the extension.
constexpr int minimumStem = 8;

QString asciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return out;
}

QString replaceIsoSeparators(QString text)
{
    for (QChar& c : text)
        if (c == u' ' || c == u'.' || c == u'-')
            c = u'_';
    return text;
}

} // namespace

bool isoConversionFor(int maxChars)
{
    return maxChars == 12 || maxChars == 31;
}

QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

QString isoFolderName(const QString& name)
{
    return replaceIsoSeparators(asciiUpper(name));
}

QString isoFileName(const QString& name)
{
    const QString upper = asciiUpper(name);
    const QString extension = extensionOf(upper);
    return replaceIsoSeparators(upper.left(upper.size() - extension.size())) + extension;
}

QString isoParentPath(const QString& path)
{
    return replaceIsoSeparators(path);
}

QString FolderNames::fileName(const QString& source)
{
    const bool iso = isoConversionFor(maxChars_);
    QString name = iso ? isoFileName(source) : source;
    QString extension = extensionOf(name);
    QString stem = name.left(name.size() - extension.size());

    if (iso && maxChars_ == isoLevel1Chars) {
        // Level 1 needs 8.3 names, whatever the total length is.
        if (stem.size() > isoLevel1Stem || extension.size() > isoLevel1Extension) {
            extension.truncate(isoLevel1Extension);
            return numbered(stem.left(isoLevel1Stem) + extension, extension, isoLevel1Stem);
        }
        return numbered(name, extension, isoLevel1Stem);
    }
    if (name.size() >= maxChars_) {
        // An extension that leaves too little room is cut like the rest.
        extension.truncate(std::max(0, maxChars_ - minimumStem));
        const int stemLimit = maxChars_ - static_cast<int>(extension.size());
        return numbered(stem.left(stemLimit) + extension, extension, stemLimit);
    }
    return numbered(name, extension, maxChars_ - static_cast<int>(extension.size()));
}

QString FolderNames::folderName(const QString& source)
{
    const bool iso = isoConversionFor(maxChars_);
    const QString name = iso ? isoFolderName(source) : source;
    const int limit = iso && maxChars_ == isoLevel1Chars ? isoLevel1Folder : maxChars_;
    return numbered(name.left(limit), QString(), limit);
}

// `stemLimit` is the longest stem the name may have. A name that meets one
// written earlier gets a number after its stem; where the stem is already as
// long as allowed (a shortened name), the number replaces its end.
QString FolderNames::numbered(QString name, QString extension, int stemLimit)
{
    if (taken(name)) {
        const QString stem = name.left(name.size() - extension.size());
        // Numbers found taken stay taken (names are only added), so a later
        // clash of the same stem starts after the number the last one got:
        // a folder of thousands of equal stems is named in linear time, with
        // the names the plain count from 2 would give.
        const QString memo = stem + QChar(0) + extension + QChar(0) + QString::number(stemLimit);
        int& start = nextNumber_[memo];
        for (int k = std::max(2, start);; ++k) {
            const QString number = QString::number(k);
            const int keep = std::min(static_cast<int>(stem.size()),
                                      stemLimit - static_cast<int>(number.size()));
            const QString candidate = stem.left(std::max(0, keep)) + number + extension;
            if (!taken(candidate)) {
                name = candidate;
                start = k + 1;
                break;
            }
        }
    }
    written_.insert(name.toCaseFolded());
    return name;
}

void FolderNames::reserve(const QString& name)
{
    written_.insert(name.toCaseFolded());
}

bool FolderNames::taken(const QString& name) const
{
    return written_.contains(name.toCaseFolded());
}

} // namespace pyrovane::compilation
