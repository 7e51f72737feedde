#pragma once

// The audio files a CUE sheet names as WAVE, MP3 or AIFF, decoded to CD
// audio for the image readers: each file once into a temporary file of the
// folder given, which has no name from the start (it goes when the last
// reader lets go of it, also when the process dies).

#include "engine/images/byte_source.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/disc_image.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace pyrovane::engine::jobs {

// Decodes `file` whole; throws images::ImageError naming the file when it
// does not decode. `stop` (may be null) ends the decoding as cancelled.
std::shared_ptr<images::ByteSource> decodeAudioFile(const std::filesystem::path& file,
                                                    const std::filesystem::path& folder,
                                                    const std::atomic<bool>* stop = nullptr);

// Decodes each file of a sheet once, however often the readers ask.
class DecodedAudioCache {
public:
    explicit DecodedAudioCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::shared_ptr<images::ByteSource> open(const std::filesystem::path& file);
    // The readers' options over this cache.
    images::ImageOpenOptions imageOptions(bool allowFilesOutsideFolder);

private:
    std::filesystem::path folder_;
    std::mutex lock_;
    std::map<std::filesystem::path, std::shared_ptr<images::ByteSource>> decoded_;
};

} // namespace pyrovane::engine::jobs
