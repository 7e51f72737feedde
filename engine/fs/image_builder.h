#pragma once

// Builds an image from a project: Prepare lays everything out without
// reading file contents; writing streams the image sector by sector from the
// source files.

#include "engine/fs/fs_options.h"
#include "engine/fs/image_layout.h"
#include "engine/fs/project.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pyrovane::fs {

class NameSpaceWriter;
class ReplacingFile;
class SourceReader;

// Decides the order of file data: negative when a goes before b. The default
// puts a higher userParam first; equal files keep tree order.
using FileOrder = std::function<int(const Node& a, const Node& b)>;

class ImageBuilder {
public:
    ImageBuilder(Project& project, BuildOptions options);
    ~ImageBuilder();

    void setFileOrder(FileOrder order);

    // Computes the complete layout. Throws FsError (145 when freeSectors is
    // exceeded, 175 for a file over 2 GB with ISO 9660 other than at level 3
    // of the bridge, errSourceMissing, errInvalidName, errBootImage,
    // errTooDeep, errNoVideoTs). A DVD-Video project gets the names of
    // \VIDEO_TS and its files upper-cased in the project itself.
    void prepare();
    bool prepared() const { return layout_ != nullptr && preparedRevision_ == project_.revision(); }

    // Size of the prepared session in sectors. A change of the project's
    // shape after prepare (Project::revision) undoes the preparation: write
    // and writeHead then fail with errNotPrepared instead of streaming a
    // layout that no longer matches the tree.
    uint32_t sectorCount() const;
    const ImageLayout& layout() const;

    // Streams the prepared image into the sink. A source whose size changed
    // since prepare fails the write with errSourceChanged.
    void write(SectorSink& sink, const std::atomic<bool>* stopRequested = nullptr,
               const std::function<void(uint64_t done, uint64_t total)>& progress = {});

    // Number of sectors of the head copy for overwritable media (from sector
    // 0), and the stream of those sectors; see NameSpaceWriter::fillHead.
    static constexpr uint32_t kHeadSectors = 272;
    void writeHead(SectorSink& sink);

private:
    Project& project_;
    BuildOptions options_;
    FileOrder order_;
    std::vector<std::unique_ptr<NameSpaceWriter>> writers_;
    std::vector<const Node*> nodes_;
    std::vector<const Node*> dataOrder_;
    std::unique_ptr<ImageLayout> layout_;
    uint64_t preparedRevision_ = 0;
    std::shared_ptr<SourceReader> reader_; // keeps the file being streamed open across chunks
};

// A sink writing into a file (the tests, the benchmarks; the image device
// may use it too). The sectors go into a ReplacingFile: the target appears
// only when close() succeeds, an existing target stays as it was until then,
// and a write that fails, is cancelled or is killed leaves no file behind.
class FileSectorSink : public SectorSink {
public:
    explicit FileSectorSink(const std::filesystem::path& file); // throws FsError(errWriteFailed)
    ~FileSectorSink() override;
    FileSectorSink(const FileSectorSink&) = delete;
    FileSectorSink& operator=(const FileSectorSink&) = delete;
    void write(const uint8_t* data, uint32_t count) override;
    void close(); // completes and names the file; throws FsError(errWriteFailed)

private:
    std::unique_ptr<ReplacingFile> file_;
    std::filesystem::path target_;
};

} // namespace pyrovane::fs
