#pragma once

// Names as the prepare walk writes them: the ISO 9660 conversion used when
// neither Joliet nor a long-name level is written, the shortening of names
// that reach the name limit, and the numbering that keeps every name written
// into one folder distinct.

#include <QHash>
#include <QSet>
#include <QString>

namespace pyrovane::compilation {

// Name limits 12 (ISO level 1) and 31 (ISO level 2) mean plain ISO 9660 names.
bool isoConversionFor(int maxChars);

// The extension of a name: from its last "." (the dot included); empty when
// there is none.
QString extensionOf(const QString& name);

// Upper-cases a to z and turns every " ", "." and "-" into "_".
QString isoFolderName(const QString& name);
// Upper-cases a to z; the same replacements in the part before the extension.
QString isoFileName(const QString& name);
// The parent path as the walk passes it under ISO conversion: " ", "." and "-"
// become "_"; letters keep their case (the engine finds paths ignoring case).
QString isoParentPath(const QString& path);

// The names written into one folder. Every name is recorded; a name that had
// to be shortened, or that meets a name already written here (the engine
// treats names differing only in letter case as equal), is numbered until it
// meets none.
class FolderNames {
public:
    explicit FolderNames(int maxChars) : maxChars_(maxChars) {}

    // The converted (when ISO conversion is on), shortened and unique name.
    QString fileName(const QString& name);
    QString folderName(const QString& name);
    // A name that is already on the disc in this folder (an imported item):
    // kept as it is, and no other name may take it.
    void reserve(const QString& name);

private:
    QString numbered(QString name, QString extension, int stemLimit);
    bool taken(const QString& name) const;

    int maxChars_;
    QSet<QString> written_; // case-folded
    QHash<QString, int> nextNumber_; // stem, extension and limit -> first number to try
};

} // namespace pyrovane::compilation
