#pragma once

// Decoding an audio file to CD audio (see cd_sectors.h), byte for byte what
//   ffmpeg -i FILE -f s16le -ar 44100 -ac 2 OUT
// writes: the same decoder, and the conversion (channel mix, resampling,
// sample format) through the same libavfilter graph with libswresample's
// defaults. Used for burn tracks, CUE sheet FILEs and the preview.
//
// The samples are streamed in pieces: nothing holds the whole track. A
// decode or read error ends the stream with a text naming the file, so a
// damaged file never passes as a shorter track.

#include "engine/audio/audio_error.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace pyrovane::engine::audio {

class CdAudioDecoder {
public:
    CdAudioDecoder();
    ~CdAudioDecoder();
    CdAudioDecoder(CdAudioDecoder&&) noexcept;
    CdAudioDecoder& operator=(CdAudioDecoder&&) noexcept;
    CdAudioDecoder(const CdAudioDecoder&) = delete;
    CdAudioDecoder& operator=(const CdAudioDecoder&) = delete;

    // Opens the file and its decoder; false with error() set.
    bool open(const std::filesystem::path& file);

    // The next piece of CD audio (whole sample frames), valid until the next
    // call. Empty at the end (finished()) or on a failure (error()).
    std::span<const uint8_t> next();

    // Copies up to `size` bytes; fewer only at the end or on a failure.
    size_t read(uint8_t* out, size_t size);

    // Fills up to `count` whole sectors, the last sector of the track padded
    // with zeros; returns how many. Fewer than asked only at the end of the
    // track; 0 with error() set on a failure.
    size_t readSectors(uint8_t* out, size_t count);

    bool finished() const;
    const AudioError& error() const;
    // Bytes of CD audio handed out so far (padding not counted).
    uint64_t bytesDone() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::span<const uint8_t> piece_;
};

struct DecodeResult {
    AudioError error;
    uint64_t bytes = 0;  // bytes of CD audio decoded

    bool ok() const { return !error.failed(); }
    uint64_t sampleFrames() const { return bytes / 4; }
};

// Receives each piece of CD audio; false stops the decoding (consumerFailed).
using PcmConsumer = std::function<bool(const uint8_t* data, size_t size)>;

// Decodes the whole file into `consumer`. `stopRequested` (may be null) is
// looked at between pieces; once set the decoding ends as cancelled.
DecodeResult decodeToCdAudio(const std::filesystem::path& file, const PcmConsumer& consumer,
                             const std::atomic<bool>* stopRequested = nullptr);

// The exact length of the file as CD audio: a decoding pass that keeps
// nothing (containers only estimate it).
DecodeResult measureCdAudio(const std::filesystem::path& file, const std::atomic<bool>* stopRequested = nullptr);

} // namespace pyrovane::engine::audio
