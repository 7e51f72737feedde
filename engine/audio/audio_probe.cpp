/*
 * Answers two questions about a file through a fresh FfmpegInput each time. The probe feeds
 * packets to the decoder until one frame with samples comes out, an error turns up or the packet
 * budget is spent. The play time is taken from durations the container states, then from a pass
 * over the packets, then from FFmpeg's estimate. Both return their failure inside the result, and
 * helpers use -1 for an unknown length.
 */
#include "engine/audio/audio_probe.h"

#include "engine/audio/ffmpeg_input.h"

extern "C" {
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <limits>

namespace pyrovane::engine::audio {

namespace {

using detail::FfmpegInput;
using detail::FramePtr;
using detail::PacketPtr;
using detail::ffmpegErrorText;
using detail::quoted;

// How many packets a decoder may take before its first samples. Most give
// samples from the first packet; some swallow headers or primed packets
// first (Vorbis, AAC behind an edit list).
constexpr int kProbePackets = 16;

AudioError undecodable(const std::filesystem::path& file, const std::string& why)
{
    return {AudioFailure::undecodable, "The audio of " + quoted(file) + " cannot be decoded (" + why + ")"};
}

// Takes every frame the decoder has ready: true when one of them carries
// samples, an error when the decoder failed.
bool takeFrames(AVCodecContext* decoder, AVFrame* frame, const std::filesystem::path& file, AudioError& error)
{
    // The loop goes on after samples were seen, so a damaged frame behind a good one still turns
    // the result into an error. False can mean "nothing yet" as well as failure, which is why
    // callers also look at the error.
    bool samples = false;
    for (;;) {
        int ret = avcodec_receive_frame(decoder, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return samples;
        if (ret < 0) {
            error = undecodable(file, ffmpegErrorText(ret));
            return false;
        }
        if (frame->flags & AV_FRAME_FLAG_CORRUPT) {
            error = undecodable(file, "damaged data");
            return false;
        }
        samples = samples || frame->nb_samples > 0;
        av_frame_unref(frame);
    }
}

int64_t roundUpMicroseconds(int64_t value, AVRational timeBase)
{
    // Computes value * num * 1000000 / den, rounded up: 1000 ticks of 1/44100 s are 22675.7, hence
    // 22676 microseconds. PASS_MINMAX hands the extreme int64 values through unscaled.
    return av_rescale_rnd(value, static_cast<int64_t>(timeBase.num) * AV_TIME_BASE, timeBase.den,
                          static_cast<AVRounding>(AV_ROUND_UP | AV_ROUND_PASS_MINMAX));
}

// The span the stream's packets cover, from their times and durations; -1
// when they carry none.
int64_t packetSpanMicroseconds(FfmpegInput& input)
{
    AVStream* stream = input.stream();
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return -1;
    // The extremes lose against any real time, so the first timed packet sets both bounds.
    int64_t first = std::numeric_limits<int64_t>::max();
    int64_t end = std::numeric_limits<int64_t>::min();
    int64_t summed = 0;
    bool timed = false;
    while (input.readPacket(packet.get()) == 0) {
        // The decoding time stands in where a packet has no presentation time.
        int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (at != AV_NOPTS_VALUE) {
            timed = true;
            first = std::min(first, at);
            // The end is a maximum, not the last packet's, since packets need not come in time
            // order. Packets at 0, 1024 and 2048, each 1024 long, give 3072 ticks, which is 64000
            // microseconds at 1/48000.
            end = std::max(end, at + std::max<int64_t>(packet->duration, 0));
        }
        summed += std::max<int64_t>(packet->duration, 0);
        av_packet_unref(packet.get());
    }
    if (timed && end > first)
        return roundUpMicroseconds(end - first, stream->time_base);
    // Without usable times the durations are simply added up; packets lacking both leave the
    // length unknown.
    if (summed > 0)
        return roundUpMicroseconds(summed, stream->time_base);
    return -1;
}

} // namespace

ProbeResult probeAudioFile(const std::filesystem::path& file)
{
    ProbeResult result;
    FfmpegInput input;
    if (!input.open(file, result.error) || !input.openDecoder(result.error, true))
        return result;

    AVCodecContext* decoder = input.decoder();
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) {
        result.error = undecodable(file, "out of memory");
        return result;
    }
    for (int sent = 0; sent < kProbePackets; ++sent) {
        int ret = input.readPacket(packet.get());
        if (ret == AVERROR_EOF) {
            // A short file: what the decoder holds back comes out on flushing.
            avcodec_send_packet(decoder, nullptr);
            // After the null packet the decoder is draining, so this one call collects everything
            // it still holds.
            if (takeFrames(decoder, frame.get(), file, result.error) || result.error.failed())
                return result;
            break;
        }
        if (ret < 0) {
            result.error = {AudioFailure::cannotOpen, "Cannot read " + quoted(file) + ": " + ffmpegErrorText(ret)};
            return result;
        }
        if (packet->flags & AV_PKT_FLAG_CORRUPT) {
            result.error = undecodable(file, "damaged data");
            return result;
        }
        ret = avcodec_send_packet(decoder, packet.get());
        av_packet_unref(packet.get());
        if (ret < 0 && ret != AVERROR(EAGAIN)) {
            result.error = undecodable(file, ffmpegErrorText(ret));
            return result;
        }
        if (takeFrames(decoder, frame.get(), file, result.error) || result.error.failed())
            return result;
    }
    result.error = undecodable(file, "no audio samples in its first packets");
    return result;
}

PlayTime audioPlayTime(const std::filesystem::path& file)
{
    PlayTime result;
    FfmpegInput input;
    if (!input.open(file, result.error))
        return result;

    AVFormatContext* format = input.format();
    AVStream* stream = input.stream();
    int64_t us = -1;
    // The stream's own duration comes first and is scaled from its time base; the format's is
    // already in microseconds.
    if (format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE) {
        if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
            us = roundUpMicroseconds(stream->duration, stream->time_base);
        else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
            us = format->duration;
    }
    if (us < 0) {
        us = packetSpanMicroseconds(input);
        // Packets without times: the estimate is all there is.
        if (us < 0 && format->duration != AV_NOPTS_VALUE && format->duration > 0)
            us = format->duration;
    }
    if (us < 0)
        us = 0;
    result.microseconds = us;
    // Adding one less than a second before dividing rounds up: 2000001 microseconds become 3
    // seconds, 2000000 stay 2.
    result.seconds = static_cast<uint32_t>((us + AV_TIME_BASE - 1) / AV_TIME_BASE);
    return result;
}

} // namespace pyrovane::engine::audio
