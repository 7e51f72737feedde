/*
 * Copies a CD's sectors through the caller's read function into a BIN image, with optional
 * subchannel, CUE sheet and CD-Text files beside it. The sheet's text is made first, the sectors
 * then go in batches into temporary files held by a FileGroup, and the sheet and packs join the
 * group last. The group's commit flushes its files before it renames the first, and keeps second
 * names of older files so that a failed rename can be rolled back. An exception before the commit
 * unwinds the group with the targets untouched.
 */
#include "engine/jobs/bin_image.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/replacing_file.h"
#include "engine/images/cd_sector.h"
#include "engine/images/cd_text.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/subchannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pyrovane::engine::jobs {

namespace fsys = std::filesystem;

namespace {

const char* const kStoppedText = "Reading the disc was aborted by the user";
constexpr uint32_t kWriteSectors = 256; // sectors gathered into one write of the BIN

// A name beside `target` that nothing uses yet, for keeping the file there
// while the group is named.
fsys::path backupName(const fsys::path& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::string suffix(6, 'a');
    for (char& c : suffix)
        c = letters[random() % (sizeof letters - 1)];
    // The name stays in the target's folder because a hard link cannot cross file systems. With
    // the suffix k3x9qa, disc.bin gives .disc.bin.old-k3x9qa.
    return target.parent_path() / ("." + target.filename().string() + ".old-" + suffix);
}

} // namespace

fsys::path sheetPathOf(const fsys::path& bin) { return fsys::path(bin).replace_extension(".cue"); }
fsys::path cdTextPathOf(const fsys::path& bin) { return fsys::path(bin).replace_extension(".cdt"); }

// Defined here, where ReplacingFile is a complete type: the header only declares it, and
// destroying the unique_ptrs needs its destructor.
FileGroup::FileGroup() = default;
FileGroup::~FileGroup() = default;

fs::ReplacingFile& FileGroup::add(const fsys::path& target)
{
    // Each file has its own allocation, so a reference returned earlier stays good when the vector
    // grows. writeCdBinImage keeps the BIN's reference while it adds the other files.
    files_.push_back(std::make_unique<fs::ReplacingFile>(target));
    return *files_.back();
}

void FileGroup::addText(const fsys::path& target, const std::string& bytes)
{
    add(target).write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void FileGroup::commit()
{
    // The data is flushed before the first rename, so a late write error such as a full disk shows
    // up while the targets still have their old content.
    for (const auto& f : files_)
        if (::fdatasync(f->fd()) != 0)
            throw fs::FsError(fs::errWriteFailed, "The file \"" + f->target().string() +
                                                      "\" cannot be written: " + std::strerror(errno) + ".");
    // What each target held before is kept under a second name (a link to
    // it) until every file of the group is named, so that a group that
    // cannot be named whole puts the old files back.
    struct Named {
        fsys::path target;
        fsys::path kept; // empty: there was nothing, or it could not be kept
    };
    std::vector<Named> named;
    auto undo = [&] {
        for (const Named& n : named) {
            if (!n.kept.empty())
                ::rename(n.kept.c_str(), n.target.c_str());
            else
                ::unlink(n.target.c_str());
        }
    };
    for (auto& f : files_) {
        Named n{f->target(), {}};
        struct stat st {};
        if (::lstat(n.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // A link, unlike a rename, leaves the target in place, so the old file stays reachable
            // under its own name until the new one replaces it.
            const fsys::path kept = backupName(n.target);
            if (::link(n.target.c_str(), kept.c_str()) == 0)
                n.kept = kept;
        }
        try {
            f->commit();
        } catch (...) {
            // The file that failed is not in the list yet, so undo does not reach its second name
            // and it is dropped here.
            if (!n.kept.empty())
                ::unlink(n.kept.c_str());
            undo();
            throw;
        }
        named.push_back(n);
    }
    for (const Named& n : named)
        if (!n.kept.empty())
            ::unlink(n.kept.c_str());
    // This destroys the file objects, so references that add returned end here.
    files_.clear();
}

void writeCdBinImage(const images::Disc& disc, const RawRead& read, const BinImageFiles& files,
                     const std::atomic<bool>* stop, const std::function<void(uint64_t done, uint64_t total)>& progress)
{
    const fsys::path sheetPath = sheetPathOf(files.bin), cdtPath = cdTextPathOf(files.bin);
    const bool packs = files.cdTextFile && !disc.cdTextPacks.empty();
    if (files.sheet && sheetPath == files.bin)
        throw fs::FsError(fs::errWriteFailed, "The image " + files.bin.string() + " cannot also be its CUE sheet");
    if (!files.subchannel.empty() &&
        (files.subchannel == files.bin || (files.sheet && (files.subchannel == sheetPath || (packs && files.subchannel == cdtPath)))))
        throw fs::FsError(fs::errWriteFailed, "The subchannel cannot go into " + files.subchannel.string() +
                                                  ", which the image uses for another file");

    // The sheet first: a track table it cannot give fails before any
    // sector is read.
    std::string sheet;
    if (files.sheet) {
        images::CueWriteOptions options;
        options.binName = files.bin.filename().string();
        if (packs)
            options.cdTextFileName = cdtPath.filename().string();
        images::Disc lines = disc;
        if (files.cdTextFile)
            lines.cdText = {}; // the texts go only as packs
        sheet = images::writeCueSheet(lines, options);
    }

    FileGroup group;
    fs::ReplacingFile& bin = group.add(files.bin);
    fs::ReplacingFile* sub = files.subchannel.empty() ? nullptr : &group.add(files.subchannel);
    const bool withSub = sub != nullptr;
    // With subchannel a sector takes 2352 + 96 = 2448 bytes in the read buffer.
    const size_t step = images::kRawSectorSize + (withSub ? images::kSubchannelSize : 0);
    const std::vector<images::BinRun> runs = images::binLayout(disc);
    uint64_t total = 0;
    for (const images::BinRun& r : runs)
        total += r.count;
    if (progress)
        progress(0, total);

    // A value of 0 becomes 1, as the read loop below advances by this amount and would not end.
    const uint32_t readSectors = std::clamp<uint32_t>(files.readSectors, 1, kWriteSectors);
    std::vector<uint8_t> buffer(size_t{kWriteSectors} * step);
    std::vector<uint8_t> raw(size_t{kWriteSectors} * images::kRawSectorSize);
    std::vector<uint8_t> packed(size_t{kWriteSectors} * images::kSubchannelSize);
    uint64_t done = 0;
    for (const images::BinRun& run : runs) {
        for (uint32_t at = 0; at < run.count;) {
            if (stop && *stop)
                throw fs::FsError(fs::errCancelled, kStoppedText);
            // A run of 600 sectors goes in batches of 256, 256 and 88; with 64 sectors a read, the
            // last batch is read as 64 and 24.
            const uint32_t n = std::min(kWriteSectors, run.count - at);
            for (uint32_t i = 0; i < n; i += readSectors)
                read(run.lba + int32_t(at + i), std::min(readSectors, n - i), withSub, buffer.data() + i * step);
            // The read puts each sector's subchannel right behind it. The two go to separate
            // files, so the sectors are closed up in one buffer and the packed subchannel in
            // another.
            if (withSub) {
                for (uint32_t i = 0; i < n; ++i) {
                    std::memcpy(raw.data() + size_t{i} * images::kRawSectorSize, buffer.data() + i * step,
                                images::kRawSectorSize);
                    images::packSubchannel(buffer.data() + i * step + images::kRawSectorSize,
                                           packed.data() + size_t{i} * images::kSubchannelSize);
                }
                bin.write(raw.data(), size_t{n} * images::kRawSectorSize);
                sub->write(packed.data(), size_t{n} * images::kSubchannelSize);
            } else {
                bin.write(buffer.data(), size_t{n} * images::kRawSectorSize);
            }
            at += n;
            done += n;
            if (progress)
                progress(done, total);
        }
    }
    if (files.sheet) {
        group.addText(sheetPath, sheet);
        if (packs) {
            const std::vector<uint8_t> bytes = images::cdtFileBytes(disc.cdTextPacks);
            group.addText(cdtPath, std::string(bytes.begin(), bytes.end()));
        }
    }
    group.commit();
}

} // namespace pyrovane::engine::jobs
