#pragma once

// Reads source files for the streaming image. Sectors of one file are asked
// for in ascending order over several calls, so the file stays open from its
// first chunk to its last; opening a different file closes the previous one.

#include <cstdint>
#include <string>

namespace pyrovane::fs {

class SourceReader {
public:
    SourceReader() = default;
    ~SourceReader();
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    // Copies `bytes` bytes at `offset` of `file` into out. `expectedSize` is
    // the size the layout was planned with: a file of another size, or one
    // that ends early or grows while it is read, fails with errSourceChanged
    // (nothing is padded); a file that cannot be opened fails with
    // errSourceMissing, a read error with errSourceRead.
    void read(const std::string& file, uint64_t expectedSize, uint64_t offset, uint8_t* out, uint64_t bytes);

    void close();

private:
    void open(const std::string& file, uint64_t expectedSize);

    int fd_ = -1;
    std::string file_;
    uint64_t expectedSize_ = 0;
};

} // namespace pyrovane::fs
