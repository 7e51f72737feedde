#include "engine/medium_file_view.h"

#include "engine/fs/fs_error.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Files below a mount point, read without ever following a link: each
// level of a disc path is opened relative to its parent with O_NOFOLLOW, and
// a link is listed as a link (ftSymLink), neither as the folder nor as the
// file it points to. So a link on the disc (Rock Ridge keeps them) cannot
// lead a walk off the medium or round a loop.
class MountedFileView : public TMediumFileView {
public:
    explicit MountedFileView(QString root) : root_(std::move(root)) {}

    bool List(const QString& discPath, QList<TFileEntry>& contents) override
    {
        contents.clear();
        const int fd = openBelowRoot(discPath, true);
        if (fd < 0)
            return false;
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return false;
        }
        bool ok = true;
        for (;;) {
            errno = 0;
            const dirent* d = ::readdir(dir);
            if (d == nullptr) {
                ok = errno == 0;
                break;
            }
            const std::string name = d->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            TFileEntry e;
            e.Name = QString::fromStdString(name);
            e.FilePath = joined(discPath, e.Name);
            e.DateTime = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
            if (S_ISLNK(st.st_mode))
                e.Attrib.include(ftSymLink);
            else if (S_ISDIR(st.st_mode))
                e.Attrib.include(ftDirectory);
            else
                e.FileSize = static_cast<int64_t>(st.st_size);
            if (name.front() == '.')
                e.Attrib.include(ftHidden);
            contents.push_back(e);
        }
        ::closedir(dir);
        return ok;
    }

    bool ReadFile(const QString& discPath, const std::function<void(const uint8_t*, size_t)>& consumer,
                  QString* error) override
    {
        const int fd = openBelowRoot(discPath, false);
        if (fd < 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            if (error)
                *error = QStringLiteral("The file is not on the disc");
            return false;
        }
        std::vector<uint8_t> buf(size_t{1} << 20);
        for (;;) {
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int saved = errno;
                ::close(fd);
                if (error)
                    *error = QString::fromLocal8Bit(std::strerror(saved));
                return false;
            }
            if (n == 0) {
                ::close(fd);
                return true;
            }
            try {
                consumer(buf.data(), static_cast<size_t>(n));
            } catch (...) {
                ::close(fd);
                throw;
            }
        }
    }

private:
    // Opens the item at a disc path: every level relative to its parent,
    // none of them a link; "." and ".." and names holding "/" are refused so
    // that a path cannot leave the medium. -1 (errno set) on failure.
    int openBelowRoot(const QString& discPath, bool directory) const
    {
        const QStringList parts = discPath.split('\\', Qt::SkipEmptyParts);
        for (const QString& part : parts)
            if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains('/')) {
                errno = EINVAL;
                return -1;
            }
        int fd = ::open(QFile::encodeName(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (qsizetype i = 0; fd >= 0 && i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (!last || directory ? O_DIRECTORY : 0);
            const int next = ::openat(fd, QFile::encodeName(parts[i]).constData(), flags);
            const int saved = errno;
            ::close(fd);
            fd = next;
            errno = saved;
        }
        return fd;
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
    if ((e.mode & S_IFMT) == S_IFLNK) {
        out.Attrib.include(ftSymLink);
        out.FileSize = 0;
    }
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
