#include "engine/jobs/extract_job.h"

#include "engine/engine_error.h"
#include "engine/fs/fs_error.h"
#include "engine/jobs/target_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace pyrovane::engine::jobs {

namespace {

const char* const kAbortedText = "The extraction was aborted by the user";

// The names `wanted` (apart among themselves) as they go into a folder that
// ignores letter case and holds `existing` already: a name that meets an
// existing one differing from it only in case gets the lowest " (n)" that
// no item has, so that neither replaces the other. A name spelt exactly as
// an existing item keeps it: that item is replaced or merged.
std::vector<std::string> apartFromExisting(const std::vector<std::string>& wanted,
                                           const std::vector<std::string>& existing)
{
    if (existing.empty())
        return wanted;
    const std::unordered_set<std::string> exact(existing.begin(), existing.end());
    std::vector<std::string> all(existing.begin(), existing.end());
    std::vector<size_t> pending;
    for (size_t i = 0; i < wanted.size(); ++i)
        if (!exact.count(wanted[i])) {
            pending.push_back(i);
            all.push_back(wanted[i]);
        }
    const std::vector<std::string> named = distinctNames(all, true, kMaxNameBytes);
    std::vector<std::string> out = wanted;
    for (size_t k = 0; k < pending.size(); ++k)
        out[pending[k]] = named[existing.size() + k];
    return out;
}

// Writes the tree's nodes into target folders, reporting bytes as they go.
class Writer {
public:
    Writer(fs::VolumeReader& reader, const FolderTree& tree, const ExtractOptions& options,
           const std::atomic<bool>& stop, const JobEvents& events)
        : reader_(reader), tree_(tree), options_(options), stop_(stop), events_(events)
    {
    }

    void run()
    {
        report(true);
        TargetFolder root(options_.targetFolder);
        const FolderTree::Node& top = tree_.nodes[0];
        if (top.item.name.empty()) { // the root folder: its items go into the target
            writeChildren(root, top);
        } else {
            std::vector<std::string> name{fitName(top.item.name)};
            if (ignoresCase(root))
                name = apartFromExisting(name, root.entryNames());
            writeNode(root, top, name[0]);
        }
        done_ = total();
        report(true);
    }

private:
    uint64_t total() const { return tree_.fileBytes; }

    void report(bool always)
    {
        if (!events_.progress)
            return;
        const uint64_t all = total();
        const int percent = all ? static_cast<int>(done_ * 100 / all) : (done_ > 0 || always ? 100 : 0);
        if (!always && !pacer_.due(percent))
            return;
        if (always)
            pacer_.due(percent);
        events_.progress({percent, static_cast<double>(done_), static_cast<double>(all), 0, 0});
    }

    void checkStop() const
    {
        if (stop_)
            throw fs::FsError(fs::errCancelled, kAbortedText);
    }

    void writeChildren(const TargetFolder& folder, const FolderTree::Node& node)
    {
        std::vector<const FolderTree::Node*> items;
        std::vector<std::string> names;
        for (size_t i : node.children) {
            const FolderTree::Node& child = tree_.nodes[i];
            if (child.item.entry.isDir || isRegularFile(child.item.entry)) {
                items.push_back(&child);
                names.push_back(child.item.name);
            }
        }
        const bool caseFree = ignoresCase(folder);
        names = distinctNames(names, caseFree, kMaxNameBytes);
        if (caseFree)
            names = apartFromExisting(names, folder.entryNames());
        for (size_t i = 0; i < items.size(); ++i)
            writeNode(folder, *items[i], names[i]);
    }

    bool ignoresCase(const TargetFolder& folder) const
    {
        return options_.targetIgnoresCase.has_value() ? *options_.targetIgnoresCase : folder.ignoresCase();
    }

    void writeNode(const TargetFolder& folder, const FolderTree::Node& node, const std::string& name)
    {
        checkStop();
        const fs::DirEntry& e = node.item.entry;
        if (e.isDir) {
            bool created = false;
            TargetFolder sub = folder.child(name, &created);
            writeChildren(sub, node);
            if (created)
                folder.setFolderTime(name, e.modified);
            return;
        }
        if (!isRegularFile(e))
            return;
        if (options_.stored != nullptr && storedWhole(e)) {
            folder.writeFileFd(name, e.modified, [&](int fd) { copyStoredData(e, fd); });
            return;
        }
        folder.writeFile(name, e.modified, [&](const TargetFolder::Writer& write) {
            reader_.readFile(e, [&](const uint8_t* data, size_t size) {
                checkStop();
                write(data, size);
                done_ += size;
                report(false);
            });
        });
    }

    // Whether every byte of the file lies in recorded sectors of the medium.
    bool storedWhole(const fs::DirEntry& e) const
    {
        if (e.embedded || !e.error.empty())
            return false;
        uint64_t covered = 0;
        for (const fs::Extent& x : e.extents) {
            if (x.lba == fs::DirEntry::kUnrecordedLba)
                return false;
            const uint64_t sectors = (x.length + fs::kSectorSize - 1) / fs::kSectorSize;
            if (sectors > 0xFFFFFFFFu || !options_.stored->stored(x.lba, static_cast<uint32_t>(sectors)))
                return false;
            covered += x.length;
        }
        return covered >= e.size;
    }

    // Copies the file's bytes from where they are stored into `fd`, in
    // pieces that report progress and notice a stop. Plain reads and writes
    // through one buffer: on the page cache they beat a copy inside the
    // kernel (copy_file_range splices page by page).
    void copyStoredData(const fs::DirEntry& e, int fd)
    {
        constexpr uint64_t kPiece = 128 * 1024;
        constexpr uint64_t kAllocateFrom = 1024 * 1024;
        if (buffer_.size() < std::min<uint64_t>(e.size, kPiece))
            buffer_.resize(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(e.size, 64 * 1024), kPiece)));
        // A large file gets its blocks in one call before it is written,
        // instead of block by block as its pages are written back: measured
        // faster on ext4, the write-back included. Where the file system
        // cannot (or the disk is full) the writes go on as without it and
        // fail as they would; the file ends at its size either way.
        if (e.size >= kAllocateFrom)
            ::fallocate(fd, 0, 0, static_cast<off_t>(e.size));
        uint64_t remaining = e.size;
        for (const fs::Extent& x : e.extents) {
            const uint64_t sectors = (x.length + fs::kSectorSize - 1) / fs::kSectorSize;
            const std::optional<devices::StoredSectors> at = options_.stored->stored(x.lba, static_cast<uint32_t>(sectors));
            uint64_t left = std::min(x.length, remaining);
            uint64_t offset = at->offset;
            while (left > 0) {
                checkStop();
                const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer_.size()));
                ssize_t got = ::pread(at->fd, buffer_.data(), want, static_cast<off_t>(offset));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    throw fs::FsError(fs::errUnreadableSector, std::string("cannot read the image: ") + std::strerror(errno));
                if (got == 0) {
                    // The image file ends early: the rest was never written.
                    std::fill(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(want), uint8_t{0});
                    got = static_cast<ssize_t>(want);
                }
                writeAll(fd, buffer_.data(), static_cast<size_t>(got));
                offset += static_cast<uint64_t>(got);
                left -= static_cast<uint64_t>(got);
                remaining -= static_cast<uint64_t>(got);
                done_ += static_cast<uint64_t>(got);
                report(false);
            }
            if (remaining == 0)
                break;
        }
    }

    static void writeAll(int fd, const uint8_t* data, size_t size)
    {
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw fs::FsError(fs::errWriteFailed,
                                  std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC));
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

    fs::VolumeReader& reader_;
    const FolderTree& tree_;
    const ExtractOptions& options_;
    const std::atomic<bool>& stop_;
    const JobEvents& events_;
    ProgressPacer pacer_;
    uint64_t done_ = 0;
    std::vector<uint8_t> buffer_;
};

} // namespace

ExtractJob::ExtractJob(fs::VolumeReader& reader, ExtractOptions options)
    : own_(std::make_unique<VolumeFolders>(reader)), folders_(*own_), options_(std::move(options))
{
}

ExtractJob::ExtractJob(VolumeFolders& folders, ExtractOptions options) : folders_(folders), options_(std::move(options))
{
}

Outcome ExtractJob::checkSource(const std::string& source)
{
    return attempt([&] { splitDiscPath(source, true); }, eeInvalidArgument).code == 0
               ? Outcome{}
               : Outcome{eeInvalidArgument, "Not a path on the disc: " + source};
}

Outcome ExtractJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    Outcome outcome = checkSource(options_.source);
    if (!outcome.ok())
        return outcome;
    outcome = attempt([&] { extract(stop, events); }, eeWriteFailed);
    if (outcome.code == fs::errCancelled)
        outcome = {eeAborted, kAbortedText};
    return outcome;
}

bool ExtractJob::writesAtMost(uint64_t bytes)
{
    if (!checkSource(options_.source).ok())
        return false;
    try {
        const fs::DirEntry e = folders_.resolve(splitDiscPath(options_.source, true)).entry;
        return !e.isDir && (!isRegularFile(e) || e.size <= bytes);
    } catch (const std::exception&) {
        return false;
    }
}

void ExtractJob::extract(const std::atomic<bool>& stop, const JobEvents& events)
{
    const VolumeFolders::Found found = folders_.resolve(splitDiscPath(options_.source, true));
    if (!found.entry.isDir && !isRegularFile(found.entry))
        return; // a link or a special file: nothing to write
    // The whole tree is read first, so an image whose folders loop or go
    // too deep is refused before anything is written.
    const FolderTree tree = folders_.tree(found);
    for (const FolderTree::Node& n : tree.nodes)
        if (!n.error.empty())
            throw fs::FsError(fs::errCorruptImage, n.path + ": " + n.error);
    Writer(folders_.reader(), tree, options_, stop, events).run();
}

} // namespace pyrovane::engine::jobs
