#pragma once

// What the copy tools' window tests share: the utilities' sandbox (a
// temporary APPDATA, virtual recorders made with pyrovane-vrec), ISO images
// made by xorriso, a recorder's medium exported as an image, the layout
// pyrovane-vrec shows of a medium, files as xorriso extracts them from an
// image, and a second session burnt onto a medium through the engine.

#include "engine/burn_engine.h"
#include "tests/utilities/utility_sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <map>

namespace pyrovane::test {

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A block of bytes that differs from sector to sector.
inline QByteArray pattern(int size, char seed)
{
    QByteArray b(size, ' ');
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + (i * 13 + i / 2048) % 31);
    return b;
}

class CopySandbox : public UtilitySandbox {
public:
    // An ISO 9660 image with Joliet and Rock Ridge of `files` (name ->
    // content) labelled `label`, made by xorriso.
    QString image(const QString& name, const std::map<QString, QByteArray>& files, const QString& label)
    {
        const std::filesystem::path src = dir / ("src-" + name.toStdString());
        for (const auto& [file, bytes] : files)
            writeFile(src / file.toStdString(), bytes.toStdString());
        const QString iso = qpath(dir / (name.toStdString() + ".iso"));
        const Ran r = runCommand("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-V", label, "-o", iso, qpath(src)});
        return r.exitCode == 0 ? iso : QString();
    }

    // An audio CD in recorder `name`, inserted from a BIN/CUE of two tracks
    // (300 and 450 sectors of samples) with the disc's catalogue number, an
    // ISRC for track 1, and the disc's and the tracks' CD-Text (track 2 has
    // a title only). Returns the BIN's bytes.
    QByteArray audioCd(const QString& name)
    {
        const QByteArray bin = pattern(300 * 2352, 'p') + pattern(450 * 2352, 'q');
        writeFile(dir / "audio/disc.bin", bin.toStdString());
        writeFile(dir / "audio/disc.cue",
                  "CATALOG 0724384960650\nTITLE \"Album\"\nPERFORMER \"The Band\"\nFILE \"disc.bin\" BINARY\n"
                  "  TRACK 01 AUDIO\n    TITLE \"First Song\"\n    PERFORMER \"Alice\"\n    ISRC FRZ039800212\n"
                  "    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    TITLE \"Second Song\"\n    INDEX 01 00:04:00\n");
        if (!create(name) || !insert(name, {"CD-R", "--from", qpath(dir / "audio/disc.cue"), "--closed"}))
            return {};
        return bin;
    }

    // The medium of recorder `name` as pyrovane-vrec exports it.
    QByteArray exported(const QString& name)
    {
        const QString out = qpath(dir / ("export-" + name.toStdString() + "-" + std::to_string(++exports_) + ".iso"));
        return vrec({"export", recorder(name), out}) ? fileBytes(out) : QByteArray();
    }

    // The sessions and tracks `show` lists, with their addresses, and a
    // CD's catalogue number, ISRCs and CD-Text.
    QStringList layout(const QString& name)
    {
        QStringList lines;
        for (const QString& line : show(name).split('\n'))
            for (const char* key : {"session ", "track ", "mcn ", "isrc ", "cdtext "})
                if (line.startsWith(QLatin1String(key)))
                    lines << line;
        return lines;
    }

    // The tracks (number, start, type) and the CD-Text that cd-info reads
    // from the medium of `name` exported as BIN/CUE; empty when it reads
    // none.
    QStringList cdInfoOfExport(const QString& name)
    {
        const QString bin = qpath(dir / ("cue-" + name.toStdString() + "-" + std::to_string(++exports_) + ".bin"));
        if (!vrec({"export", recorder(name), bin, "--cue"}))
            return {};
        return cdInfo(bin.chopped(4) + ".cue");
    }

    // What cd-info reads of a CUE sheet: its track lines ("  1: 00:02:00
    // 000000 audio ..."), the catalogue number and the CD-Text blocks.
    static QStringList cdInfo(const QString& sheet)
    {
        const Ran r = runCommand("cd-info", {"--no-device-info", "--no-cddb", "--cue-file", sheet});
        QStringList lines;
        static const QRegularExpression track(QStringLiteral("^ +[0-9]+: [0-9:]+ +[0-9]+ (audio|data)"));
        bool text = false;
        for (const QString& line : r.out.split('\n')) {
            if (const QRegularExpressionMatch m = track.match(line); m.hasMatch())
                lines << m.captured(0);
            if (line.startsWith("Media Catalog Number"))
                lines << line;
            if (line.startsWith("CD-TEXT for"))
                text = true;
            else if (!line.startsWith('\t'))
                text = false;
            if (text)
                lines << line;
        }
        return lines;
    }

    // The start of session `n` in `show`, -1 when there is none.
    long long sessionStart(const QString& name, int n)
    {
        const QString key = QStringLiteral("session %1 start ").arg(n);
        for (const QString& line : show(name).split('\n'))
            if (line.startsWith(key))
                return line.mid(key.size()).section(' ', 0, 0).toLongLong();
        return -1;
    }

    // The files xorriso extracts from `iso` reading the session that starts
    // at `lba` (0: the first).
    std::map<QString, QByteArray> extracted(const QString& iso, long long lba)
    {
        const QString into = qpath(dir / ("x" + std::to_string(++exports_)));
        QStringList args{"-abort_on", "FAILURE", "-indev", iso};
        if (lba > 0)
            args = QStringList{"-abort_on", "FAILURE", "-load", "sbsector", QString::number(lba), "-indev", iso};
        args << "-osirrox" << "on" << "-extract" << "/" << into;
        std::map<QString, QByteArray> files;
        if (runCommand("xorriso", args).exitCode != 0)
            return files;
        QDirIterator it(into, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            files[QDir(into).relativeFilePath(f)] = fileBytes(f);
        }
        return files;
    }

    // A session of `files` added to the appendable CD of `name` the way a
    // multisession writer makes one: xorriso builds it with -C at the
    // address pyrovane-vrec names, on top of the medium's last session, and
    // pyrovane-vrec appends it.
    bool appendXorrisoSession(const QString& name, const std::map<QString, QByteArray>& files)
    {
        const std::filesystem::path src = dir / ("more-" + name.toStdString());
        for (const auto& [file, bytes] : files)
            writeFile(src / file.toStdString(), bytes.toStdString());
        QString next;
        if (!vrec({"next", recorder(name)}, &next))
            return false;
        next = next.trimmed().section('\n', 0, 0);
        long long last = 0;
        for (int n = 1; sessionStart(name, n) >= 0; ++n)
            last = sessionStart(name, n);
        const QString old = qpath(dir / ("old-" + name.toStdString() + ".iso"));
        const QString image = qpath(dir / ("more-" + name.toStdString() + ".iso"));
        if (!vrec({"export", recorder(name), old}))
            return false;
        const Ran made = runCommand("xorriso", {"-as", "mkisofs", "-quiet", "-J", "-R", "-C",
                                                QString::number(last) + "," + next, "-M", old, "-o", image, qpath(src)});
        return made.exitCode == 0 && vrec({"append", recorder(name), image});
    }

    // A second session of `files` onto the appendable medium of `name`,
    // written through an engine of its own (no window's engine may be
    // active meanwhile).
    bool appendSession(const QString& name, const std::map<QString, QByteArray>& files)
    {
        const std::filesystem::path src = dir / ("second-" + name.toStdString());
        for (const auto& [file, bytes] : files)
            writeFile(src / file.toStdString(), bytes.toStdString());
        engine::TBurnEngine sdk;
        sdk.SetActive(true);
        if (!sdk.GetDevices())
            return false;
        int device = 0;
        for (int i = 1; i <= sdk.DeviceCount(); ++i)
            if (sdk.GetDeviceInfoEntry(i).DriveLetter == name)
                device = i;
        if (device == 0 || !sdk.SetBurnDevice(device))
            return false;
        sdk.SetSessionToContinue(0);
        if (!sdk.SetProjectType(engine::ptData))
            return false;
        for (const auto& [file, bytes] : files)
            if (!sdk.AddFile(qpath(src / file.toStdString()), "\\"))
                return false;
        if (!sdk.Prepare())
            return false;
        QString error = "no event";
        sdk.OnBurnDone = [&](engine::TBurnEngine*, const QString& e) { error = e; };
        QThread* worker = QThread::create([&] { sdk.Burn(); });
        worker->start();
        while (!worker->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        worker->wait();
        delete worker;
        QCoreApplication::processEvents();
        sdk.SetActive(false);
        return error.isEmpty();
    }

private:
    int exports_ = 0;
};

} // namespace pyrovane::test
