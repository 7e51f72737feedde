#pragma once

// Random access to the bytes behind an image: a file, or a decoded stream
// (the sectors of a compressed disk image, PCM of a decoded audio file).

#include "engine/fs/reader/bytes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pyrovane::images {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly n bytes at offset; throws ImageError(Io or OutOfRange).
    virtual void readAt(uint64_t offset, uint8_t* out, size_t n) = 0;
    // A name for error texts.
    virtual std::string name() const = 0;
};

// A regular file, opened read-only. Throws ImageError(FileMissing,
// NotRegularFile, Io).
std::shared_ptr<ByteSource> openFileSource(const std::filesystem::path& file);

// Bytes held in memory (tests and fuzzing).
class MemorySource final : public ByteSource {
public:
    MemorySource(std::vector<uint8_t> bytes, std::string name = "memory") : bytes_(std::move(bytes)), name_(std::move(name)) {}
    uint64_t size() const override { return bytes_.size(); }
    void readAt(uint64_t offset, uint8_t* out, size_t n) override;
    std::string name() const override { return name_; }

private:
    std::vector<uint8_t> bytes_;
    std::string name_;
};

// Big- and little-endian fields of image structures: the readers' helpers.
using fs::reader::be16;
using fs::reader::be32;
using fs::reader::be64;
using fs::reader::le32;

} // namespace pyrovane::images
