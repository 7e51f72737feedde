#include "engine/medium_file_view.h"

#include "engine/fs/fs_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace pyrovane::engine {

namespace {

QString joined(const QString& folder, const QString& name)
{
    return (folder.endsWith('\\') ? folder : folder + QLatin1Char('\\')) + name;
}

class ReaderFileView : public TMediumFileView {
public:
    ReaderFileView(std::unique_ptr<fs::SectorSource> source, uint32_t start)
        : source_(std::move(source)), reader_(*source_, start)
    {
    }

    bool List(const QString& discPath, QList<TFileEntry>& contents) override
    {
        contents.clear();
        try {
            for (const fs::DirEntry& e : reader_.list(discPath.toStdString()))
                contents.push_back(fileEntryOf(e, discPath));
            return true;
        } catch (const fs::FsError&) {
            return false;
        }
    }

    bool ReadFile(const QString& discPath, const std::function<void(const uint8_t*, size_t)>& consumer,
                  QString* error) override
    {
        try {
            std::optional<fs::DirEntry> e = reader_.stat(discPath.toStdString());
            if (!e || e->isDir) {
                if (error)
                    *error = QStringLiteral("The file is not on the disc");
                return false;
            }
            reader_.readFile(*e, consumer);
            return true;
        } catch (const fs::FsError& ex) {
            if (error)
                *error = QString::fromStdString(ex.what());
            return false;
        }
    }

private:
    std::unique_ptr<fs::SectorSource> source_;
    fs::VolumeReader reader_;
};

class MountedFileView : public TMediumFileView {
public:
    explicit MountedFileView(QString root) : root_(std::move(root)) {}

    bool List(const QString& discPath, QList<TFileEntry>& contents) override
    {
        contents.clear();
        QString local;
        if (!localPath(discPath, local))
            return false;
        QDir dir(local);
        if (!dir.exists())
            return false;
        const QFileInfoList items =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& fi : items) {
            TFileEntry e;
            e.Name = fi.fileName();
            e.FilePath = joined(discPath, e.Name);
            e.FileSize = fi.isDir() ? 0 : fi.size();
            e.DateTime = fi.lastModified();
            if (fi.isDir())
                e.Attrib.include(ftDirectory);
            if (fi.isHidden())
                e.Attrib.include(ftHidden);
            contents.push_back(e);
        }
        return true;
    }

    bool ReadFile(const QString& discPath, const std::function<void(const uint8_t*, size_t)>& consumer,
                  QString* error) override
    {
        QString local;
        if (!localPath(discPath, local)) {
            if (error)
                *error = QStringLiteral("Invalid path on the disc");
            return false;
        }
        QFile f(local);
        if (!f.open(QIODevice::ReadOnly)) {
            if (error)
                *error = f.errorString();
            return false;
        }
        std::vector<char> buf(size_t{1} << 20);
        for (;;) {
            qint64 n = f.read(buf.data(), static_cast<qint64>(buf.size()));
            if (n < 0) {
                if (error)
                    *error = f.errorString();
                return false;
            }
            if (n == 0)
                return true;
            consumer(reinterpret_cast<const uint8_t*>(buf.data()), static_cast<size_t>(n));
        }
    }

private:
    // Disc path to a path below the mount point; "." and ".." are refused so
    // that a path cannot leave the medium.
    bool localPath(const QString& discPath, QString& out) const
    {
        out = root_;
        for (const QString& part : discPath.split('\\', Qt::SkipEmptyParts)) {
            if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains('/'))
                return false;
            out += QLatin1Char('/') + part;
        }
        return true;
    }

    QString root_;
};

} // namespace

TFileEntry fileEntryOf(const fs::DirEntry& e, const QString& folder)
{
    TFileEntry out;
    out.Name = QString::fromStdString(e.name);
    out.FilePath = joined(folder.isEmpty() ? QStringLiteral("\\") : folder, out.Name);
    out.FileSize = static_cast<int64_t>(e.size);
    out.DateTime = QDateTime::fromSecsSinceEpoch(e.modified.seconds, Qt::OffsetFromUTC, e.modified.utcOffsetMinutes * 60);
    if (e.isDir)
        out.Attrib.include(ftDirectory);
    if (e.hidden)
        out.Attrib.include(ftHidden);
    return out;
}

std::unique_ptr<TMediumFileView> openReaderFileView(std::unique_ptr<fs::SectorSource> source, uint32_t sessionStart)
{
    return std::make_unique<ReaderFileView>(std::move(source), sessionStart);
}

std::unique_ptr<TMediumFileView> openMountedFileView(const std::string& mountPoint)
{
    return std::make_unique<MountedFileView>(QString::fromStdString(mountPoint));
}

std::unique_ptr<TMediumFileView> openFileView(devices::Device& device)
{
    if (const std::string mount = device.mountPoint(); !mount.empty())
        return openMountedFileView(mount);
    const devices::MediumState m = devices::presentMedium(device);
    if (m.sessions.empty())
        throw devices::DeviceError(eeNoFileSystem, "The disc holds no session");
    std::unique_ptr<fs::SectorSource> source = device.openSectors();
    if (!source)
        throw devices::DeviceError(eeNoMedium, "The disc cannot be read");
    return openReaderFileView(std::move(source), m.sessions.back().start);
}

} // namespace pyrovane::engine
