/*
 * Turns an audio file into CD samples by pulling: next() asks the filter graph for output and
 * feeds it only when it has run dry. Packets go from the input to the decoder, decoded frames into
 * the graph, and converted frames out as spans over the graph's own buffers. A change of sample
 * format, rate or channel layout parks the frame in pending until a new graph is built for it. The
 * first error sticks and ends the output. read() and readSectors() cut the same pieces to the
 * caller's sizes, and decodeToCdAudio() drives a whole file through next().
 */
#include "engine/audio/cd_audio_decoder.h"

#include "engine/audio/cd_sectors.h"
#include "engine/audio/ffmpeg_input.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstring>
#include <string>

namespace pyrovane::engine::audio {

namespace {

using detail::FramePtr;
using detail::PacketPtr;
using detail::ffmpegErrorText;
using detail::quoted;

// Freeing the graph frees its filter contexts too, so source and sink must not be used after a
// reset.
struct GraphFree {
    void operator()(AVFilterGraph* g) const { avfilter_graph_free(&g); }
};
using GraphPtr = std::unique_ptr<AVFilterGraph, GraphFree>;

// The output stage the ffmpeg program puts before its s16le muxer for
// "-ar 44100 -ac 2"; libavfilter inserts the aresample filter in front of
// it with libswresample's default options.
constexpr const char* kCdFormat = "sample_fmts=s16:sample_rates=44100:channel_layouts=stereo";

// Playing time as minutes and seconds for error texts. At 176400 bytes per second, 11466000 bytes
// are 65 seconds, written "1:05".
std::string position(uint64_t bytes)
{
    uint64_t seconds = bytes / (static_cast<uint64_t>(kCdSampleRate) * kCdFrameBytes);
    std::string s = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

} // namespace

// All state of one open file. The end travels through the flags in order: demuxEnded when the
// packets run out, decoderEnded when the decoder is drained, sourceClosed when the graph was told,
// finished when its last samples are out.
struct CdAudioDecoder::Impl {
    std::filesystem::path file;
    detail::FfmpegInput input;
    // These allocations can fail; open() checks them before anything is used.
    PacketPtr packet{av_packet_alloc()};
    FramePtr decoded{av_frame_alloc()};
    FramePtr filtered{av_frame_alloc()};
    FramePtr pending;  // a decoded frame waiting for a graph of its format

    GraphPtr graph;
    // Both belong to the graph and are not freed separately.
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    // The input format the present graph was built for, compared with each new frame.
    int graphFormat = -1;
    int graphRate = 0;
    AVChannelLayout graphLayout{};
    int64_t nextPts = 0;  // in 1/graphRate

    bool opened = false;
    bool demuxEnded = false;
    bool decoderEnded = false;
    bool sourceClosed = false;
    bool finished = false;
    AudioError error;
    // Bytes that next() has handed out, including what read() still holds uncopied.
    uint64_t delivered = 0;

    ~Impl() { av_channel_layout_uninit(&graphLayout); }

    // Returns false so that callers can fail in one return statement. Once the error is set,
    // next() gives nothing more until open() starts afresh.
    bool fail(AudioFailure failure, const std::string& text)
    {
        error = {failure, text};
        graph.reset();
        return false;
    }
    bool decodeFailed(const std::string& why)
    {
        return fail(AudioFailure::decodeFailed,
                    "Decoding " + quoted(file) + " failed at " + position(delivered) + " (" + why + ")");
    }

    // The layout a frame is converted from. A frame that does not say which
    // channels it carries gets the usual layout for its channel count, as the
    // ffmpeg program guesses it.
    static void normaliseLayout(AVFrame* frame)
    {
        if (frame->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
            return;
        int channels = frame->ch_layout.nb_channels;
        AVChannelLayout guessed{};
        av_channel_layout_default(&guessed, channels);
        // A channel count without a usual layout stays unspecified, and buildGraph() then passes
        // the bare count.
        if (guessed.order != AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_uninit(&frame->ch_layout);
            frame->ch_layout = guessed;
        }
    }

    // False while there is no graph, so the first frame of a file takes the same way through
    // pending as a change of format.
    bool sameFormat(const AVFrame* frame) const
    {
        return graph && frame->format == graphFormat && frame->sample_rate == graphRate &&
               av_channel_layout_compare(&frame->ch_layout, &graphLayout) == 0;
    }

    bool buildGraph(const AVFrame* frame)
    {
        graph.reset(avfilter_graph_alloc());
        if (!graph)
            return decodeFailed("out of memory");
        // The filters here have no slice threads to share.
        graph->nb_threads = 1;

        // With a time base of one sample, timestamps are plain sample counts, as pushFrame() sets
        // them.
        std::string args = "time_base=1/" + std::to_string(frame->sample_rate) +
                           ":sample_rate=" + std::to_string(frame->sample_rate) + ":sample_fmt=" +
                           av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame->format));
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            args += ":channels=" + std::to_string(frame->ch_layout.nb_channels);
        } else {
            char layout[256] = {};
            av_channel_layout_describe(&frame->ch_layout, layout, sizeof layout);
            args += ":channel_layout=" + std::string(layout);
        }
        AVFilterContext* format = nullptr;
        // Each step runs only if the one before succeeded, so ret keeps the first failure. The
        // chain is source, format, sink; configuring it comes last because it needs the links.
        int ret = avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), "in", args.c_str(),
                                               nullptr, graph.get());
        if (ret >= 0)
            ret = avfilter_graph_create_filter(&format, avfilter_get_by_name("aformat"), "cd", kCdFormat,
                                               nullptr, graph.get());
        if (ret >= 0)
            ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                               nullptr, graph.get());
        if (ret >= 0)
            ret = avfilter_link(source, 0, format, 0);
        if (ret >= 0)
            ret = avfilter_link(format, 0, sink, 0);
        if (ret >= 0)
            ret = avfilter_graph_config(graph.get(), nullptr);
        if (ret < 0)
            return decodeFailed("cannot convert its " + args + " audio: " + ffmpegErrorText(ret));

        graphFormat = frame->format;
        graphRate = frame->sample_rate;
        av_channel_layout_uninit(&graphLayout);
        // A deep copy, since a layout can own memory that goes away with the frame.
        av_channel_layout_copy(&graphLayout, &frame->ch_layout);
        // A new graph starts its own time line, which also suits a changed sample rate.
        nextPts = 0;
        sourceClosed = false;
        return true;
    }

    bool pushFrame(AVFrame* frame)
    {
        // The file's timestamps are replaced by a running count, which lays frames end to end:
        // three of 1024 samples start at 0, 1024 and 2048. Gaps in the file's times therefore add
        // no silence.
        frame->pts = nextPts;
        nextPts += frame->nb_samples;
        // PUSH runs the graph at once, so output may be waiting at the sink on return. The source
        // takes over the frame's data; the unref leaves the frame empty for reuse even after a
        // failure.
        int ret = av_buffersrc_add_frame_flags(source, frame, AV_BUFFERSRC_FLAG_PUSH);
        av_frame_unref(frame);
        if (ret < 0)
            return decodeFailed(ffmpegErrorText(ret));
        return true;
    }

    // A decoded frame goes into the graph, or waits while the graph of the
    // previous format gives what it has.
    bool acceptFrame(AVFrame* frame)
    {
        // Must come before the comparison: the graph's layout was recorded after the same guess,
        // and a raw unspecified layout would not match it.
        normaliseLayout(frame);
        if (sameFormat(frame))
            return pushFrame(frame);
        // Nothing is overwritten here, because next() empties pending before it decodes further.
        // The data is moved out since the decoded frame is reused.
        pending.reset(av_frame_alloc());
        if (!pending)
            return decodeFailed("out of memory");
        av_frame_move_ref(pending.get(), frame);
        return true;
    }

    // Decodes until one frame was accepted or the decoder has ended.
    bool pumpDecoder()
    {
        AVCodecContext* decoder = input.decoder();
        for (;;) {
            // Frames are taken before packets are sent. EAGAIN here means the decoder wants input,
            // so the send below finds room and any refusal counts as an error.
            int ret = avcodec_receive_frame(decoder, decoded.get());
            if (ret >= 0) {
                if (decoded->flags & AV_FRAME_FLAG_CORRUPT) {
                    av_frame_unref(decoded.get());
                    return decodeFailed("damaged data");
                }
                if (decoded->nb_samples <= 0) {
                    av_frame_unref(decoded.get());
                    continue;
                }
                return acceptFrame(decoded.get());
            }
            if (ret == AVERROR_EOF) {
                decoderEnded = true;
                return true;
            }
            if (ret != AVERROR(EAGAIN))
                return decodeFailed(ffmpegErrorText(ret));
            // A drained decoder has to report its end; asking for more input after the flush would
            // otherwise loop forever.
            if (demuxEnded)
                return decodeFailed("the decoder did not end");

            ret = input.readPacket(packet.get());
            if (ret == AVERROR_EOF) {
                demuxEnded = true;
                // The null packet starts draining, which brings out frames the decoder has held
                // back.
                avcodec_send_packet(decoder, nullptr);
                continue;
            }
            if (ret < 0)
                return fail(AudioFailure::cannotOpen,
                            "Reading " + quoted(file) + " failed at " + position(delivered) + " (" +
                                ffmpegErrorText(ret) + ")");
            if (packet->flags & AV_PKT_FLAG_CORRUPT) {
                av_packet_unref(packet.get());
                return decodeFailed("damaged data");
            }
            ret = avcodec_send_packet(decoder, packet.get());
            av_packet_unref(packet.get());
            if (ret < 0)
                return decodeFailed(ffmpegErrorText(ret));
        }
    }

    std::span<const uint8_t> next()
    {
        // Releases the samples of the previous call, so a returned span is valid only until the
        // next call.
        av_frame_unref(filtered.get());
        if (!opened || finished || error.failed())
            return {};
        for (;;) {
            // Output is taken before new input is fed, which keeps the samples in order and the
            // graph's queue short.
            if (graph) {
                int ret = av_buffersink_get_frame(sink, filtered.get());
                if (ret >= 0) {
                    size_t bytes = static_cast<size_t>(filtered->nb_samples) * kCdFrameBytes;
                    if (bytes == 0) {
                        av_frame_unref(filtered.get());
                        continue;
                    }
                    delivered += bytes;
                    return {filtered->data[0], bytes};
                }
                // The sink ends only after the source was closed and the held samples were given.
                if (ret == AVERROR_EOF) {
                    graph.reset();
                    if (!pending) {
                        finished = true;
                        return {};
                    }
                } else if (ret != AVERROR(EAGAIN)) {
                    decodeFailed(ffmpegErrorText(ret));
                    return {};
                }
            }
            // The graph has given all it can from what it was fed.
            if (pending) {
                // A new format: the ffmpeg program replaces its graph at
                // this point without flushing it, and so do we, to give the
                // same samples.
                if (!buildGraph(pending.get()) || !pushFrame(pending.get()))
                    return {};
                pending.reset();
                continue;
            }
            if (decoderEnded) {
                if (!graph) {
                    // Not one sample in the whole file.
                    finished = true;
                    return {};
                }
                // The source is closed once. Coming back here means the sink still asks for input,
                // and going on would never end.
                if (sourceClosed) {
                    decodeFailed("the conversion did not end");
                    return {};
                }
                // Closing at the time just past the last sample lets the resampler release its
                // tail, which the next rounds collect.
                int ret = av_buffersrc_close(source, nextPts, AV_BUFFERSRC_FLAG_PUSH);
                sourceClosed = true;
                if (ret < 0) {
                    decodeFailed(ffmpegErrorText(ret));
                    return {};
                }
                continue;
            }
            // Success means a frame went in, one is pending or the decoder ended; the loop finds
            // out which.
            if (!pumpDecoder())
                return {};
        }
    }
};

CdAudioDecoder::CdAudioDecoder() : impl_(std::make_unique<Impl>()) {}
CdAudioDecoder::~CdAudioDecoder() = default;
CdAudioDecoder::CdAudioDecoder(CdAudioDecoder&&) noexcept = default;
CdAudioDecoder& CdAudioDecoder::operator=(CdAudioDecoder&&) noexcept = default;

bool CdAudioDecoder::open(const std::filesystem::path& file)
{
    impl_ = std::make_unique<Impl>();
    // The old piece pointed into the Impl just destroyed.
    piece_ = {};
    impl_->file = file;
    if (!impl_->packet || !impl_->decoded || !impl_->filtered) {
        impl_->error = {AudioFailure::cannotOpen, "Cannot open " + quoted(file) + ": out of memory"};
        return false;
    }
    if (!impl_->input.open(file, impl_->error) || !impl_->input.openDecoder(impl_->error))
        return false;
    impl_->opened = true;
    return true;
}

std::span<const uint8_t> CdAudioDecoder::next()
{
    // Drops what read() had left of its piece, so mixing the two calls on one file skips samples.
    piece_ = {};
    return impl_->next();
}

size_t CdAudioDecoder::read(uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        if (piece_.empty()) {
            piece_ = impl_->next();
            if (piece_.empty())
                break;
        }
        // Copies what fits and keeps the rest: asked for 2352 bytes with a piece of 4096, it
        // leaves 1744 for the next call. A short count means the end or a failure, and error()
        // tells which.
        size_t n = std::min(piece_.size(), size - done);
        std::memcpy(out + done, piece_.data(), n);
        piece_ = piece_.subspan(n);
        done += n;
    }
    return done;
}

size_t CdAudioDecoder::readSectors(uint8_t* out, size_t count)
{
    size_t bytes = read(out, count * kCdSectorBytes);
    // On failure no sector counts, though some bytes may already be in the buffer.
    if (impl_->error.failed())
        return 0;
    // Only the end of the audio leaves a partial sector. With 2352-byte sectors, 5000 bytes get
    // 2056 zeros and make 3 sectors.
    uint32_t padding = cdSectorPadding(bytes);
    std::memset(out + bytes, 0, padding);
    return (bytes + padding) / kCdSectorBytes;
}

bool CdAudioDecoder::finished() const
{
    // Turns true only once a call has run into the end; reading exactly the last byte is not
    // enough. After a failure it stays false.
    return impl_->finished && piece_.empty();
}

const AudioError& CdAudioDecoder::error() const
{
    return impl_->error;
}

uint64_t CdAudioDecoder::bytesDone() const
{
    // What read() still holds has been delivered but not yet given to the caller.
    return impl_->delivered - piece_.size();
}

// The stop flag is looked at once per piece and may be null. On failure or cancellation, bytes
// holds what was passed on until then.
DecodeResult decodeToCdAudio(const std::filesystem::path& file, const PcmConsumer& consumer,
                             const std::atomic<bool>* stopRequested)
{
    DecodeResult result;
    CdAudioDecoder decoder;
    if (!decoder.open(file)) {
        result.error = decoder.error();
        return result;
    }
    for (;;) {
        if (stopRequested && stopRequested->load(std::memory_order_relaxed)) {
            result.error = {AudioFailure::cancelled, "Decoding " + quoted(file) + " was stopped"};
            return result;
        }
        std::span<const uint8_t> piece = decoder.next();
        if (piece.empty())
            break;
        if (consumer && !consumer(piece.data(), piece.size())) {
            result.error = {AudioFailure::consumerFailed,
                            "The audio of " + quoted(file) + " could not be passed on"};
            return result;
        }
        result.bytes += piece.size();
    }
    // An empty piece is both end and failure; the decoder's error, unset after a normal end,
    // separates them.
    result.error = decoder.error();
    return result;
}

DecodeResult measureCdAudio(const std::filesystem::path& file, const std::atomic<bool>* stopRequested)
{
    // Without a consumer the pieces are only counted, so the length is exact at the cost of a full
    // decode.
    return decodeToCdAudio(file, nullptr, stopRequested);
}

} // namespace pyrovane::engine::audio
