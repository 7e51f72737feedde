#include "udf_test_driver.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/source_reader.h"
#include "engine/fs/udf/udf_writer.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace pyrovane::test {

namespace {

class SparseFileSink : public fs::SectorSink {
public:
    SparseFileSink(const std::filesystem::path& file, uint64_t offset, bool keep)
    {
        fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | (keep ? 0 : O_TRUNC), 0644);
        if (fd_ < 0)
            throw std::runtime_error("cannot open " + file.string());
        pos_ = offset;
    }
    ~SparseFileSink() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    void write(const uint8_t* data, uint32_t count) override
    {
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* sector = data + size_t{k} * fs::kSectorSize;
            if (std::any_of(sector, sector + fs::kSectorSize, [](uint8_t b) { return b != 0; }))
                if (::pwrite(fd_, sector, fs::kSectorSize, static_cast<off_t>(pos_)) != fs::kSectorSize)
                    throw fs::FsError(fs::errWriteFailed, "short write");
            pos_ += fs::kSectorSize;
        }
    }
    void finish()
    {
        if (::ftruncate(fd_, static_cast<off_t>(pos_)) != 0)
            throw fs::FsError(fs::errWriteFailed, "truncate failed");
    }

private:
    int fd_ = -1;
    uint64_t pos_ = 0;
};

} // namespace

BuiltImage buildUdfImage(fs::Project& project, const fs::BuildOptions& options, const std::filesystem::path& image,
                         bool append, bool headCopy)
{
    std::vector<const fs::Node*> nodes;
    std::vector<const fs::Node*> files;
    uint32_t id = 0;
    project.forEach([&](fs::Node& n) {
        n.id = id++;
        nodes.push_back(&n);
        if (!n.isDir && !n.imported)
            files.push_back(&n);
    });
    std::stable_sort(files.begin(), files.end(),
                     [](const fs::Node* a, const fs::Node* b) { return a->userParam > b->userParam; });

    fs::ImageLayout layout(options.sessionStart);
    fs::LayoutContext ctx{project, options, layout, nodes, files};
    auto writer = fs::makeUdfWriter(options);
    writer->reserveDescriptors(ctx);
    writer->reserveMetadata(ctx);
    fs::SourceReader reader;
    for (const fs::Node* f : files) {
        auto* node = const_cast<fs::Node*>(f);
        const auto blocks = static_cast<uint32_t>((f->size + fs::kSectorSize - 1) / fs::kSectorSize);
        node->dataLba = layout.next();
        layout.reserve(blocks, "file " + f->discPath(), [&reader, f](uint32_t first, uint32_t count, uint8_t* out) {
            const uint64_t offset = uint64_t{first - f->dataLba} * fs::kSectorSize;
            const uint64_t bytes = std::min<uint64_t>(uint64_t{count} * fs::kSectorSize, f->size - offset);
            reader.read(f->source, f->size, offset, out, bytes);
        });
    }
    writer->reserveTail(ctx);

    SparseFileSink sink(image, uint64_t{options.sessionStart} * fs::kSectorSize, append);
    layout.stream(sink);
    sink.finish();

    if (headCopy) {
        const int fd = ::open(image.c_str(), O_RDWR);
        std::vector<uint8_t> sector(fs::kSectorSize);
        for (uint32_t s = 0; s < 272; ++s) {
            std::fill(sector.begin(), sector.end(), 0);
            if (::pread(fd, sector.data(), fs::kSectorSize, off_t{s} * fs::kSectorSize) < 0)
                break;
            writer->fillHead(s, sector.data());
            if (::pwrite(fd, sector.data(), fs::kSectorSize, off_t{s} * fs::kSectorSize) != fs::kSectorSize)
                throw std::runtime_error("head write failed");
        }
        ::close(fd);
    }
    return BuiltImage{options.sessionStart, layout.end()};
}

ProcessResult runTool(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ProcessResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace pyrovane::test
