#pragma once

// Rules of the disc-to-image tool that need no window: its command line and
// the name and format of the image it writes.

#include <QString>
#include <QStringList>

namespace pyrovane::ripwell {

// `ripwell [DRIVE [IMAGE [-X]]]`: the source drive (matched by name as in
// every tool), the image file, which is used only after a drive and starts
// the copy at once, and the exit switch "-X" (in capitals) that closes the
// tool after the copy.
struct RipwellCommandLine {
    QString drive;
    QString image;
    QString exitSwitch; // as given

    static RipwellCommandLine parse(const QStringList& arguments);
    bool closesWhenDone() const { return exitSwitch == QStringLiteral("-X"); }
};

// The extension of a path's file name in lower case, with its dot (".iso");
// empty without one.
QString lowerExtension(const QString& path);
// The path with its file name's extension replaced by `extension` (added
// when it has none): "/a/b.img" -> "/a/b.bin", "/a.b/c" -> "/a.b/c.bin".
QString withExtension(const QString& path, const QString& extension);
// Whether the image is written as BIN: for an audio CD, and for any path
// ending in ".bin".
bool writesBin(const QString& path, bool audioCd);

} // namespace pyrovane::ripwell
