#include "engine/fs/image_builder.h"
#include "engine/fs/replacing_file.h"

#include "engine/fs/dvd_video.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/iso/iso_writer.h"
#include "engine/fs/name_space_writer.h"
#include "engine/fs/source_reader.h"
#include "engine/fs/udf/udf_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pyrovane::fs {

namespace {

// ISO 9660 keeps sizes in 32 bits and many readers take them as signed.
constexpr uint64_t kIsoFileLimit = 0x7FFFFFFFull;
// IFO files are small; their title table lies in the first sectors.
constexpr size_t kIfoReadLimit = 1024 * 1024;

int byUserParam(const Node& a, const Node& b)
{
    if (a.userParam != b.userParam)
        return a.userParam > b.userParam ? -1 : 1;
    return 0;
}

// A stable merge sort that stays well-defined for any comparison: the order
// comes from a caller's callback that need not be consistent, and the
// standard sorts have undefined behaviour then.
void mergeSortFiles(std::vector<const Node*>& items, const FileOrder& order)
{
    std::vector<const Node*> buffer(items.size());
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            size_t mid = std::min(lo + width, items.size());
            size_t hi = std::min(lo + 2 * width, items.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                buffer[k++] = order(*items[j], *items[i]) < 0 ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

uint32_t sectorsFor(uint64_t bytes)
{
    return static_cast<uint32_t>((bytes + kSectorSize - 1) / kSectorSize);
}

// Fills sectors first..first+count-1 of the file data region: every file
// (in data order, each starting where the one before ends) that has sectors
// in that range contributes its bytes; the rest of a file's last sector
// stays zero.
void fillFileData(SourceReader& reader, const std::vector<const Node*>& files, uint32_t first, uint32_t count,
                  uint8_t* out)
{
    const uint64_t end = uint64_t{first} + count;
    auto it = std::partition_point(files.begin(), files.end(), [first](const Node* f) {
        return uint64_t{f->dataLba} + sectorsFor(f->size) <= first;
    });
    for (; it != files.end() && (*it)->dataLba < end; ++it) {
        const Node& f = **it;
        if (f.size == 0)
            continue;
        const uint32_t from = std::max(first, f.dataLba);
        const uint64_t to = std::min(end, uint64_t{f.dataLba} + sectorsFor(f.size));
        const uint64_t offset = uint64_t{from - f.dataLba} * kSectorSize;
        const uint64_t bytes = std::min((to - from) * kSectorSize, f.size - offset);
        reader.read(f.source, f.size, offset, out + size_t{from - first} * kSectorSize, bytes);
    }
}

// The files of \VIDEO_TS in the project by their upper-case names (the
// first of two names that differ only in case); files of this session only,
// since the layout reads their IFO fields from the sources.
std::map<std::string, const Node*> videoTsFiles(const Node& videoTs)
{
    std::map<std::string, const Node*> files;
    for (const auto& c : videoTs.children)
        if (!c->isDir && !c->imported)
            files.emplace(upperAscii(c->name), c.get());
    return files;
}

// A DVD-Video disc is read by players through fixed names in upper case, so
// \VIDEO_TS and everything directly in it carry them in every name space.
// Only ASCII letters change, which keeps every case-insensitive lookup of
// the project as it was.
void upperCaseVideoTs(Project& project)
{
    Node* videoTs = project.find("\\VIDEO_TS");
    if (videoTs == nullptr || !videoTs->isDir)
        return;
    videoTs->name = upperAscii(videoTs->name);
    for (auto& c : videoTs->children)
        c->name = upperAscii(c->name);
}

// The files of the project's DVD-Video set in data order (into `order`),
// with their places.
std::vector<DvdPlacement> planVideoTs(const Project& project, std::vector<const Node*>& order)
{
    const Node* videoTs = project.find("\\VIDEO_TS");
    const auto files = videoTs != nullptr && videoTs->isDir ? videoTsFiles(*videoTs) : std::map<std::string, const Node*>{};
    const bool complete = videoTsComplete([&files](const std::string& name, size_t bytes) -> std::optional<std::string> {
        auto f = files.find(name);
        if (f == files.end())
            return std::nullopt;
        return readFileHead(f->second->source, bytes);
    });
    if (!complete)
        throw FsError(errNoVideoTs, "The compilation holds no valid DVD-Video folder \\VIDEO_TS (VIDEO_TS.IFO, "
                                    "VIDEO_TS.BUP and the IFO, BUP and first VOB of every title set).");
    std::vector<VideoTsFile> described;
    std::vector<const Node*> nodes;
    for (const auto& [name, node] : files) {
        VideoTsFile f{name, node->size, {}};
        if (parseDvdFileName(name).kind == DvdFileName::Ifo) {
            auto contents = readFileHead(node->source, std::min<uint64_t>(node->size, kIfoReadLimit));
            if (!contents)
                throw FsError(errSourceRead, "The source file \"" + node->source + "\" of " + node->discPath() +
                                                 " cannot be read.");
            f.ifo = std::move(*contents);
        }
        described.push_back(std::move(f));
        nodes.push_back(node);
    }
    std::vector<DvdPlacement> places = planVideoTsLayout(described);
    order.clear();
    for (const DvdPlacement& p : places)
        order.push_back(nodes[p.index]);
    return places;
}

} // namespace

ImageBuilder::ImageBuilder(Project& project, BuildOptions options)
    : project_(project), options_(std::move(options)), order_(byUserParam)
{
    if (options_.dvdVideo) {
        options_.kind = FileSystemKind::IsoUdf;
        options_.level = ilLevel1;
        options_.allowLowercaseNames = false;
        options_.allowLongIsoNames = false;
        options_.udfVersion = uv102;
        options_.udfPartition = upPhysical;
        options_.avchdDisc = false;
    }
}

ImageBuilder::~ImageBuilder() = default;

void ImageBuilder::setFileOrder(FileOrder order)
{
    order_ = order ? std::move(order) : FileOrder(byUserParam);
}

void ImageBuilder::prepare()
{
    layout_.reset();
    writers_.clear();
    nodes_.clear();
    dataOrder_.clear();
    reader_ = std::make_shared<SourceReader>();
    if (options_.dvdVideo)
        upperCaseVideoTs(project_);

    const bool hasIso = options_.kind != FileSystemKind::Udf;
    // Level 3 of the bridge records a file beyond the 32-bit size of a
    // directory record as several extents, one record each.
    const bool multiExtent = options_.level == ilLevel3 && options_.kind == FileSystemKind::IsoUdf;
    std::vector<const Node*> files;
    project_.forEach([&](Node& n) {
        n.id = static_cast<uint32_t>(nodes_.size());
        nodes_.push_back(&n);
        if (n.isDir)
            return;
        if (!n.imported) {
            struct stat st {};
            if (::stat(n.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                throw FsError(errSourceMissing, "The source file \"" + n.source + "\" of " + n.discPath() +
                                                    " cannot be found.");
            // The layout is planned with the size the file has now; writing
            // checks that it still has it.
            n.size = static_cast<uint64_t>(st.st_size);
            files.push_back(&n);
        }
        if (n.imported) {
            // An imported file must point at all of its data on the medium;
            // otherwise the new session would show it shorter than it is.
            uint64_t recorded = 0;
            for (const Extent& x : n.importedExtents)
                recorded += x.length;
            if (recorded != n.size)
                throw FsError(errSourceMissing, "The data of the imported file " + n.discPath() +
                                                    " is not where the earlier session should hold it.");
        }
        if (hasIso && n.size > kIsoFileLimit && !multiExtent)
            throw FsError(errFileTooLargeForIso, "ISO file system cannot handle any file with size more than 2GB. "
                                                 "Switch to UDF only (without ISO9660).");
    });
    // The files of a DVD-Video set go first, in their own order and at the
    // places their IFO fields give; the arrangement orders only the rest.
    std::vector<DvdPlacement> dvdPlaces;
    std::vector<const Node*> dvdFiles;
    if (options_.dvdVideo) {
        dvdPlaces = planVideoTs(project_, dvdFiles);
        std::unordered_set<const Node*> placed(dvdFiles.begin(), dvdFiles.end());
        std::erase_if(files, [&placed](const Node* f) { return placed.contains(f); });
    }
    mergeSortFiles(files, order_);
    dataOrder_ = std::move(dvdFiles);
    dataOrder_.insert(dataOrder_.end(), files.begin(), files.end());

    if (hasIso)
        writers_.push_back(makeIsoWriter(options_));
    if (options_.kind != FileSystemKind::Iso)
        writers_.push_back(makeUdfWriter(options_));

    auto layout = std::make_unique<ImageLayout>(options_.sessionStart);
    layout->padTo(options_.sessionStart + 16); // the system area stays zero
    LayoutContext ctx{project_, options_, *layout, nodes_, dataOrder_};
    for (auto& w : writers_)
        w->reserveDescriptors(ctx);
    for (auto& w : writers_)
        w->reserveMetadata(ctx);
    // File data of a first session stays clear of the head that a later
    // session on an overwritable medium rewrites, so those files survive it.
    if (options_.sessionStart == 0)
        layout->padTo(kHeadSectors);
    // The files follow one another without gaps, so all their data is one
    // region whose fill finds the files of each chunk in the data order: the
    // layout holds nothing per file, and a chunk spanning many small files
    // goes to the sink in one write.
    const uint32_t dataStart = layout->next();
    uint64_t cursor = dataStart;
    for (size_t i = 0; i < dataOrder_.size(); ++i) {
        Node* file = const_cast<Node*>(dataOrder_[i]); // our own project's node
        if (i < dvdPlaces.size())
            cursor = std::max(cursor, dataStart + dvdPlaces[i].sector);
        if (cursor > UINT32_MAX)
            throw FsError(errNotEnoughSpace, "The image does not fit in 32-bit sector addresses.");
        file->dataLba = static_cast<uint32_t>(cursor);
        cursor += sectorsFor(file->size);
        if (cursor > UINT32_MAX)
            throw FsError(errNotEnoughSpace, "The image does not fit in 32-bit sector addresses.");
    }
    layout->reserve(static_cast<uint32_t>(cursor - dataStart), "file data",
                    [reader = reader_.get(), files = &dataOrder_](uint32_t first, uint32_t count, uint8_t* out) {
                        fillFileData(*reader, *files, first, count, out);
                    });
    for (auto& w : writers_)
        w->reserveTail(ctx);

    if (options_.freeSectors && layout->sectorCount() > *options_.freeSectors)
        throw FsError(errNotEnoughSpace, "There is not enough space on the disc (" +
                                             std::to_string(layout->sectorCount()) + " sectors needed, " +
                                             std::to_string(*options_.freeSectors) + " free).");
    layout_ = std::move(layout);
    preparedRevision_ = project_.revision();
}

uint32_t ImageBuilder::sectorCount() const
{
    return layout().sectorCount();
}

const ImageLayout& ImageBuilder::layout() const
{
    if (!layout_)
        throw FsError(errNotPrepared, "The image has not been prepared.");
    if (preparedRevision_ != project_.revision())
        throw FsError(errNotPrepared, "The compilation changed after it was prepared.");
    return *layout_;
}

void ImageBuilder::write(SectorSink& sink, const std::atomic<bool>* stopRequested,
                         const std::function<void(uint64_t, uint64_t)>& progress)
{
    const ImageLayout& plan = layout();
    struct CloseSources {
        SourceReader& reader;
        ~CloseSources() { reader.close(); }
    } closeSources{*reader_};
    // 512 KiB chunks: large enough that reads and writes cost little per
    // call, small enough that the buffer stays in the processor's cache
    // while it is cleared, filled and written (a 4 MiB buffer made a tree of
    // small files stream at half the speed).
    plan.stream(sink, stopRequested, progress, 256);
}

void ImageBuilder::writeHead(SectorSink& sink)
{
    const ImageLayout& plan = layout();
    // The head replaces sectors 0..kHeadSectors-1 of the medium. That is only
    // sound when this session lies beyond them and no data the new volume
    // still points at lies inside them; anything else would overwrite files.
    if (plan.sessionStart() < kHeadSectors)
        throw FsError(errWriteFailed, "The head copy needs a session starting at sector " +
                                          std::to_string(kHeadSectors) + " or later.");
    for (const Node* n : nodes_)
        for (const Extent& x : n->importedExtents)
            if (x.lba < kHeadSectors && x.length > 0)
                throw FsError(errWriteFailed, "The head copy would overwrite the data of " + n->discPath() + ".");
    std::vector<uint8_t> head(size_t{kHeadSectors} * kSectorSize, 0);
    for (uint32_t sector = 0; sector < kHeadSectors; ++sector)
        for (auto& w : writers_)
            w->fillHead(sector, head.data() + size_t{sector} * kSectorSize);
    sink.write(head.data(), kHeadSectors);
}

// ---------------------------------------------------------------------------

FileSectorSink::FileSectorSink(const std::filesystem::path& file)
    : file_(std::make_unique<ReplacingFile>(file)), target_(file)
{
}

FileSectorSink::~FileSectorSink() = default;

void FileSectorSink::write(const uint8_t* data, uint32_t count)
{
    if (!file_)
        throw FsError(errWriteFailed, "The image file \"" + target_.string() + "\" is already closed.");
    file_->write(data, size_t{count} * kSectorSize);
}

void FileSectorSink::close()
{
    if (!file_)
        return;
    std::unique_ptr<ReplacingFile> file = std::move(file_);
    file->commit();
}

} // namespace pyrovane::fs
