#pragma once

// Opening an audio file for FFmpeg: used by the probe, the play time and the
// decoder alike, so all three accept and refuse the same files. Only the
// sources of this folder include this header; FFmpeg's types stay out of the
// public ones.

#include "engine/audio/audio_error.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <filesystem>
#include <memory>
#include <string>

namespace pyrovane::engine::audio::detail {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// FFmpeg's text for an error code.
std::string ffmpegErrorText(int code);

// The quoted file name as every message shows it.
std::string quoted(const std::filesystem::path& file);

// The file as our read and seek callbacks see it.
struct OpenFile {
    int fd = -1;
    int systemError = 0;  // errno of the last failed read
};

// One file opened for demuxing, with its best audio stream chosen and, on
// request, that stream's decoder opened.
//
// The file is opened by us, not by FFmpeg's file protocol: a path is never
// read as a URL or a protocol name ("concat:", "http:"), and a FIFO or device
// named like an audio file is refused before anything opens it, so it can
// neither block nor be touched.
class FfmpegInput {
public:
    FfmpegInput() = default;
    ~FfmpegInput();
    FfmpegInput(const FfmpegInput&) = delete;
    FfmpegInput& operator=(const FfmpegInput&) = delete;

    // Opens the file and reads its stream information; false with the reason.
    bool open(const std::filesystem::path& file, AudioError& error);
    // Opens the decoder of the chosen stream with the settings the ffmpeg
    // program uses (automatic thread count, the stream's time base). A
    // decoder for a few packets only is better off without threads, whose
    // start costs more than it decodes.
    bool openDecoder(AudioError& error, bool fewPackets = false);

    // The next packet of the chosen stream (others are discarded): 0,
    // AVERROR_EOF at the end, another negative code on a read error.
    int readPacket(AVPacket* packet);

    const std::filesystem::path& file() const { return file_; }
    AVFormatContext* format() const { return format_; }
    AVStream* stream() const { return format_->streams[streamIndex_]; }
    AVCodecContext* decoder() const { return decoder_; }

private:
    std::filesystem::path file_;
    OpenFile opened_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    const AVCodec* codec_ = nullptr;
    int streamIndex_ = -1;
};

} // namespace pyrovane::engine::audio::detail
