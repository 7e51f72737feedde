/*
 * Offers one way to list folders and read files on three kinds of medium. openFileView() chooses:
 * a mounted device is read through the system's files, a disc with nothing but audio tracks
 * appears as one file per track, and for the rest the last session is read through a VolumeReader.
 * The views pass a file to the consumer piece by piece and report their own failures by returning
 * false, while openFileView() throws a DeviceError when it cannot make a view.
 */
#include "engine/medium_file_view.h"

#include "engine/fs/fs_error.h"
#include "engine/record_mapping.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pyrovane::engine {

// Strips every trailing backslash, so the root "\" becomes an empty string and "\a\" becomes "\a".
QString folderPathOf(const QString& folder)
{
    QString out = folder;
    while (out.endsWith(QLatin1Char('\\')))
        out.chop(1);
    return out;
}

namespace {

class ReaderFileView : public TMediumFileView {
public:
    ReaderFileView(std::unique_ptr<fs::SectorSource> source, uint32_t start, uint64_t end)
        : source_(std::move(source)), reader_(*source_, start, end)
    {
    }

    bool List(const QString& discPath, QList<TFileEntry>& contents) override
    {
        // Cleared before the read, so a failed listing does not leave the caller with the items of
        // an earlier folder.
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
            // A folder has no contents to stream, so it gets the same answer as a missing name.
            if (!e || e->isDir) {
                if (error)
                    *error = QStringLiteral("The file is not on the disc");
                return false;
            }
            // Only an FsError becomes a false result; another type of exception thrown by the
            // consumer passes through to the caller.
            reader_.readFile(*e, consumer);
            return true;
        } catch (const fs::FsError& ex) {
            if (error)
                *error = QString::fromStdString(ex.what());
            return false;
        }
    }

    TFileSystems FileSystems() const override { return fileSystemsOf(reader_.info()); }

    bool UseFileSystem(TFileSystemFlag fileSystem) override
    {
        const fs::VolumeInfo& v = reader_.info();
        try {
            switch (fileSystem) {
            case fstUDF: reader_.use(fs::VolumeKind::Udf); return true;
            case fstISO9660:
                // Asking for ISO 9660 takes the richest names the volume has: Rock Ridge first,
                // then Joliet, then the plain ones.
                reader_.use(v.hasRockRidge ? fs::VolumeKind::RockRidge
                            : v.hasJoliet  ? fs::VolumeKind::Joliet
                                           : fs::VolumeKind::Iso9660);
                return true;
            case fstJoliet: reader_.use(fs::VolumeKind::Joliet); return true;
            case fstRockRidge: reader_.use(fs::VolumeKind::RockRidge); return true;
            case fstBootable: break;
            }
        } catch (const fs::FsError&) {
        }
        // Reached for fstBootable, which selects no file system to read, and when use() throws.
        return false;
    }

private:
    // Must stay declared before reader_, which is built on *source_: members are made in this
    // order and destroyed in reverse, so the source outlives its reader.
    std::unique_ptr<fs::SectorSource> source_;
    fs::VolumeReader reader_;
};

// A disc of audio tracks shows each track as "TrackNN.cda", as large as its
// sectors at 2352 bytes; reading it reads the track's raw sectors.
class AudioTrackFileView : public TMediumFileView {
public:
    AudioTrackFileView(std::unique_ptr<devices::RawSectorSource> raw, devices::MediumState medium)
        : raw_(std::move(raw)), medium_(std::move(medium))
    {
    }

    bool List(const QString& discPath, QList<TFileEntry>& contents) override
    {
        contents.clear();
        // The tracks lie in the root and there are no folders, so any other path fails.
        if (!folderPathOf(discPath).isEmpty())
            return false;
        for (const devices::SessionRecord& s : medium_.sessions)
            for (const devices::TrackRecord& t : s.tracks) {
                TFileEntry e;
                e.FileName = trackFileName(t.number);
                // Widened before the multiplication, so the size is worked out in 64 bits.
                e.FileSize = int64_t{medium_.trackLength(t)} * devices::RawSectorSource::kRawSectorBytes;
                contents.push_back(e);
            }
        return true;
    }

    bool ReadFile(const QString& discPath, const std::function<void(const uint8_t*, size_t)>& consumer,
                  QString* error) override
    {
        const devices::TrackRecord* track = nullptr;
        for (const devices::SessionRecord& s : medium_.sessions)
            for (const devices::TrackRecord& t : s.tracks)
                if (discPath.compare(QLatin1Char('\\') + trackFileName(t.number), Qt::CaseInsensitive) == 0)
                    track = &t;
        auto failed = [&](const QString& text) {
            if (error)
                *error = text;
            return false;
        };
        if (!track)
            return failed(QStringLiteral("The file is not on the disc"));
        constexpr uint32_t step = 27;
        std::vector<uint8_t> buffer(size_t{step} * devices::RawSectorSource::kRawSectorBytes);
        const uint32_t sectors = medium_.trackLength(*track);
        for (uint32_t done = 0; done < sectors;) {
            const uint32_t n = std::min(step, sectors - done);
            // A failure ends the read after the consumer has had the earlier runs. The text names
            // the first sector of the run, though any of its n sectors may be the cause.
            if (!raw_->read(uint64_t{track->start} + done, n, false, buffer.data()))
                return failed(QStringLiteral("Sector %1 cannot be read").arg(track->start + done));
            consumer(buffer.data(), size_t{n} * devices::RawSectorSource::kRawSectorBytes);
            done += n;
        }
        return true;
    }

private:
    static QString trackFileName(int number)
    {
        // Padded with zeros to two digits: 7 gives "Track07.cda" and 12 gives "Track12.cda".
        return QStringLiteral("Track%1.cda").arg(number, 2, 10, QLatin1Char('0'));
    }

    std::unique_ptr<devices::RawSectorSource> raw_;
    devices::MediumState medium_;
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
        // On success the stream owns the descriptor and closedir() closes it; only when this fails
        // must it be closed by hand.
        DIR* dir = ::fdopendir(fd);
        if (dir == nullptr) {
            ::close(fd);
            return false;
        }
        bool ok = true;
        for (;;) {
            // readdir() returns null both at the end and on an error, and only errno tells them
            // apart, so it is cleared before each call.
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
            // Looked up relative to the open folder, so the details come from the folder being
            // listed even if its path changes meanwhile.
            if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone since the listing
            TFileEntry e;
            e.FileName = QString::fromStdString(name);
            e.FilePath = folderPathOf(discPath);
            e.DateTime = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
            // The mode is that of the link itself, because the call above does not follow it; a
            // link to a folder therefore never shows as a folder.
            if (S_ISLNK(st.st_mode))
                e.Attrib.include(ftSymLink);
            else if (S_ISDIR(st.st_mode))
                e.Attrib.include(ftDirectory);
            else
                e.FileSize = static_cast<int64_t>(st.st_size);
            // A leading dot marks a hidden file by Unix convention.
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
        // The check is made on the open descriptor, so it applies to the very file that is read.
        // It also turns away a folder, which can be opened for reading too.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            if (error)
                *error = QStringLiteral("The file is not on the disc");
            return false;
        }
        std::vector<uint8_t> buf(size_t{1} << 20);
        for (;;) {
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            // A signal interrupted the call before any data came; the read is simply repeated.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // close() may change errno, so the cause is saved before the descriptor is
                // released.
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
            // The descriptor is a plain number that nothing releases during unwinding, so it is
            // closed here before the consumer's exception goes on.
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
        // Empty parts are skipped, so "" and "\" open the root itself and doubled backslashes
        // count as one.
        const QStringList parts = discPath.split('\\', Qt::SkipEmptyParts);
        for (const QString& part : parts)
            if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains('/')) {
                errno = EINVAL;
                return -1;
            }
        // The mount point may itself be reached through links; O_NOFOLLOW applies to the levels
        // below it.
        int fd = ::open(QFile::encodeName(root_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (qsizetype i = 0; fd >= 0 && i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            // Each level on the way must be a folder, the last only when the caller wants one: for
            // "\a\b.txt" read as a file, O_DIRECTORY applies to "a" but not to "b.txt".
            const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (!last || directory ? O_DIRECTORY : 0);
            const int next = ::openat(fd, QFile::encodeName(parts[i]).constData(), flags);
            // The parent is closed whether or not the open succeeded, and errno is put back
            // afterwards so that the caller sees why the open failed. A failed level leaves fd at
            // -1, which ends the loop.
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
    out.FileName = QString::fromStdString(e.name);
    out.FilePath = folderPathOf(folder);
    out.FileSize = static_cast<int64_t>(e.size);
    // The offset is kept in minutes but taken here in seconds: 120 minutes become 7200.
    out.DateTime = QDateTime::fromSecsSinceEpoch(e.modified.seconds, Qt::OffsetFromUTC, e.modified.utcOffsetMinutes * 60);
    if (e.isDir)
        out.Attrib.include(ftDirectory);
    if (e.hidden)
        out.Attrib.include(ftHidden);
    if ((e.mode & S_IFMT) == S_IFLNK) {
        out.Attrib.include(ftSymLink);
        // A link is shown without a size of its own, whatever its record says.
        out.FileSize = 0;
    }
    return out;
}

std::unique_ptr<TMediumFileView> openReaderFileView(std::unique_ptr<fs::SectorSource> source, uint32_t sessionStart,
                                                   uint64_t sessionEnd)
{
    return std::make_unique<ReaderFileView>(std::move(source), sessionStart, sessionEnd);
}

std::unique_ptr<TMediumFileView> openMountedFileView(const std::string& mountPoint)
{
    return std::make_unique<MountedFileView>(QString::fromStdString(mountPoint));
}

std::unique_ptr<TMediumFileView> openFileView(devices::Device& device)
{
    // The mount is tried first, so a mounted disc is never asked for its sessions or sectors here.
    if (const std::string mount = device.mountPoint(); !mount.empty())
        return openMountedFileView(mount);
    const devices::MediumState m = devices::presentMedium(device);
    if (m.sessions.empty())
        throw devices::DeviceError(eeNoFileSystem, "The disc holds no session");
    // A single data track in any session makes this false, and the disc is then read as a file
    // system.
    bool allAudio = true;
    for (const devices::SessionRecord& s : m.sessions)
        for (const devices::TrackRecord& t : s.tracks)
            allAudio = allAudio && t.format == devices::TrackFormat::Audio;
    if (allAudio) {
        std::unique_ptr<devices::RawSectorSource> raw = device.openRawSectors();
        if (!raw)
            throw devices::DeviceError(eeNotSupported, "The drive cannot read audio sectors");
        return std::make_unique<AudioTrackFileView>(std::move(raw), m);
    }
    std::unique_ptr<fs::SectorSource> source = device.openSectors();
    if (!source)
        throw devices::DeviceError(eeNoMedium, "The disc cannot be read");
    // The end is one past the last sector: a start of 1000 and a count of 500 give 1500. The start
    // is widened first so that the sum cannot wrap at 32 bits.
    const devices::SessionRecord& last = m.sessions.back();
    return openReaderFileView(std::move(source), last.start, uint64_t{last.start} + last.count);
}

} // namespace pyrovane::engine
