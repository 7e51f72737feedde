/*
 * Converts one source file at a time into a DVD-ready MPEG file on a worker thread, using FFmpeg's
 * libraries. Packets go from the demuxer to the decoder of their lane, through a filter graph that
 * fits them to the DVD format, into the encoder and on to the shared muxer. The worker writes to a
 * temporary file beside the target and renames it when the conversion has succeeded. The converter
 * object and its worker share a job whose atomic stop flag is polled between steps and by blocking
 * I/O. Progress and the outcome return as queued calls, so signals are emitted on the converter
 * object's thread.
 */
#include "media/video/video_converter.h"

#include "media/video/dvd_encoder_options.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>

namespace pyrovane::vidorra {

namespace {

// Travels as a plain int from the worker to jobEnded, which picks the signal to emit from it.
enum Outcome { Finished, Failed, Cancelled };

// Progress at most twice a second.
constexpr auto kProgressInterval = std::chrono::milliseconds(500);

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The text is stored as UTF-8 and read back with QString::fromStdString in the worker, so
// non-ASCII file names survive the trip.
struct ConversionFailed : std::runtime_error {
    explicit ConversionFailed(const QString& text) : std::runtime_error(text.toStdString()) {}
};
// Deliberately outside the std::exception family: the worker catches it separately and reports a
// cancel without any text.
struct ConversionStopped {};

// The filters the conversion builds its graphs from.
const char* const kFilters[] = {"buffer", "buffersink", "abuffer", "abuffersink", "fps",
                                "scale",  "format",     "aresample", "aformat"};

// FFmpeg calls this during blocking reads and writes; a nonzero result makes the pending operation
// fail, so a cancel also gets through while a slow disk or network is being waited for.
int interruptRequested(void* stop)
{
    return static_cast<std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// These small owners free their FFmpeg objects when an exception unwinds the conversion. A failed
// avformat_open_input frees the context itself and nulls the pointer, and closing a null pointer
// does nothing.
struct FormatInput {
    AVFormatContext* ctx = nullptr;
    ~FormatInput() { avformat_close_input(&ctx); }
};
struct FormatOutput {
    AVFormatContext* ctx = nullptr;
    ~FormatOutput()
    {
        // The file handle is closed before the context that points to it is freed. After a
        // successful run the handle is already null, and closing it again has no effect.
        if (ctx != nullptr) {
            avio_closep(&ctx->pb);
            avformat_free_context(ctx);
        }
    }
};
struct CodecContext {
    AVCodecContext* ctx = nullptr;
    ~CodecContext() { avcodec_free_context(&ctx); }
};
// The graph owns both end filters, so `source` and `sink` are borrowed pointers that die with it.
struct FilterGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    ~FilterGraph() { avfilter_graph_free(&graph); }
};
struct Frame {
    AVFrame* f = av_frame_alloc();
    ~Frame() { av_frame_free(&f); }
};
struct Packet {
    AVPacket* p = av_packet_alloc();
    ~Packet() { av_packet_free(&p); }
};

// One stream of the source that is converted: its decoder, its filter
// graph to the encoder's format, the encoder and the output stream.
struct Lane {
    // An index of -1 means that the source has no such stream, in which case the lane's contexts
    // stay null and later steps pass it by. `input` and `output` belong to the format contexts.
    int inputIndex = -1;
    AVStream* input = nullptr;
    CodecContext decoder;
    FilterGraph filters;
    CodecContext encoder;
    AVStream* output = nullptr;
    int64_t startOffset = 0; // in the input stream's time base
    int64_t nextPts = 0;     // for frames that come without a time
};

// Runs one conversion and is then discarded. Any failure leaves run() as an exception, and the
// destructors release whatever was set up by then.
class Conversion {
public:
    Conversion(const QString& source, const QString& output, const DvdEncodeSettings& settings,
               std::atomic<bool>& stop, std::function<void(qint64, qint64, qint64)> report)
        : source_(source), output_(output), s_(settings), stop_(stop), report_(std::move(report))
    {
    }

    void run()
    {
        // The order is fixed: decoders need the opened input, encoders take defaults from the
        // decoders, and the muxer's header needs the opened encoders. The trailer may be written
        // only after flush() has emptied both lanes.
        openInput();
        chooseStreams();
        openOutput();
        readAll();
        flush();
        const int r = av_write_trailer(out_.ctx);
        if (r < 0)
            throw ConversionFailed(QStringLiteral("The converted file cannot be completed: %1").arg(avError(r)));
        // Closed here rather than in the destructor because the last buffered bytes are written
        // now, and a full disk may show up only at this point; the destructor would drop that
        // error.
        const int closed = avio_closep(&out_.ctx->pb);
        if (closed < 0)
            throw ConversionFailed(QStringLiteral("The converted file cannot be written: %1").arg(avError(closed)));
        // A source that opens but yields no packet gets this far without an error, and would
        // otherwise leave a file with no content as a success.
        if (!encodedAny_)
            throw ConversionFailed(QStringLiteral("Nothing could be converted from the file."));
    }

private:
    void checkStop() const
    {
        if (stop_.load())
            throw ConversionStopped{};
    }

    // A failure of the libraries; while a stop is asked for, every failure
    // is the stop.
    [[noreturn]] void fail(const QString& text) const
    {
        if (stop_.load())
            throw ConversionStopped{};
        throw ConversionFailed(text);
    }

    void openInput()
    {
        // The context is allocated by hand so that the interrupt callback is in place before
        // opening starts; opening and probing can block too.
        in_.ctx = avformat_alloc_context();
        if (in_.ctx == nullptr)
            fail(QStringLiteral("Out of memory."));
        in_.ctx->interrupt_callback = AVIOInterruptCB{interruptRequested, &stop_};
        int r = avformat_open_input(&in_.ctx, QFile::encodeName(source_).constData(), nullptr, nullptr);
        if (r < 0)
            fail(avError(r));
        r = avformat_find_stream_info(in_.ctx, nullptr);
        if (r < 0)
            fail(avError(r));
        // Held in microseconds, FFmpeg's AV_TIME_BASE unit; 0 tells the progress listener that the
        // length is unknown.
        total_ = in_.ctx->duration != AV_NOPTS_VALUE && in_.ctx->duration > 0 ? in_.ctx->duration : 0;
    }

    // The ffmpeg program's default choice: the video stream of the highest
    // resolution and the audio stream of the most channels, the lowest
    // index among equals. Cover pictures are not a video. Subtitles are
    // never converted.
    void chooseStreams()
    {
        // Starting at -1 lets a stream with a reported size or channel count of 0 still be chosen
        // if nothing better turns up. The strict comparisons below keep the earlier stream on a
        // tie.
        int64_t bestArea = -1;
        int bestChannels = -1;
        for (unsigned i = 0; i < in_.ctx->nb_streams; ++i) {
            const AVStream* st = in_.ctx->streams[i];
            const AVCodecParameters* par = st->codecpar;
            if (par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                const int64_t area = int64_t{par->width} * par->height;
                if (area > bestArea) {
                    bestArea = area;
                    video_.inputIndex = static_cast<int>(i);
                }
            } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && !s_.audioCodec.isEmpty()) {
                if (par->ch_layout.nb_channels > bestChannels) {
                    bestChannels = par->ch_layout.nb_channels;
                    audio_.inputIndex = static_cast<int>(i);
                }
            }
        }
        if (video_.inputIndex < 0 && audio_.inputIndex < 0)
            fail(QStringLiteral("The file holds no video or audio stream."));
        for (Lane* lane : {&video_, &audio_})
            if (lane->inputIndex >= 0)
                openDecoder(*lane);
    }

    void openDecoder(Lane& lane)
    {
        lane.input = in_.ctx->streams[lane.inputIndex];
        const AVCodec* codec = avcodec_find_decoder(lane.input->codecpar->codec_id);
        if (codec == nullptr)
            fail(QStringLiteral("No decoder for the %1 stream (%2).")
                     .arg(lane.input->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? QStringLiteral("video")
                                                                                : QStringLiteral("audio"),
                          QString::fromUtf8(avcodec_get_name(lane.input->codecpar->codec_id))));
        lane.decoder.ctx = avcodec_alloc_context3(codec);
        if (lane.decoder.ctx == nullptr)
            fail(QStringLiteral("Out of memory."));
        int r = avcodec_parameters_to_context(lane.decoder.ctx, lane.input->codecpar);
        if (r < 0)
            fail(avError(r));
        // Lets the decoder interpret packet times and durations, from which the frame timestamps
        // used in decode() come.
        lane.decoder.ctx->pkt_timebase = lane.input->time_base;
        lane.decoder.ctx->thread_count = 0; // as many as the program's "auto"
        // The container's and the codec's hints are combined into one rate, which setUpVideo()
        // hands to the filter graph as the source rate.
        if (lane.input->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            lane.decoder.ctx->framerate = av_guess_frame_rate(in_.ctx, lane.input, nullptr);
        r = avcodec_open2(lane.decoder.ctx, codec, nullptr);
        if (r < 0)
            fail(QStringLiteral("The source cannot be decoded: %1").arg(avError(r)));
        // Every stream starts where the file starts, as the program shifts
        // its input to time zero.
        if (in_.ctx->start_time != AV_NOPTS_VALUE)
            lane.startOffset = av_rescale_q(in_.ctx->start_time, AV_TIME_BASE_Q, lane.input->time_base);
    }

    // Makes the two end filters, parses the chain between them and configures the result.
    // Configuring links the filters and settles their formats, so the sink can be asked about its
    // output only after this returns.
    void buildGraph(FilterGraph& g, const char* sourceName, const QString& sourceArgs, const char* sinkName,
                    const QString& chain)
    {
        g.graph = avfilter_graph_alloc();
        if (g.graph == nullptr)
            fail(QStringLiteral("Out of memory."));
        g.graph->nb_threads = 0;
        int r = avfilter_graph_create_filter(&g.source, avfilter_get_by_name(sourceName), "in",
                                             sourceArgs.toUtf8().constData(), nullptr, g.graph);
        if (r < 0)
            fail(QStringLiteral("The conversion filters cannot be set up: %1").arg(avError(r)));
        r = avfilter_graph_create_filter(&g.sink, avfilter_get_by_name(sinkName), "out", nullptr, nullptr, g.graph);
        if (r < 0)
            fail(QStringLiteral("The conversion filters cannot be set up: %1").arg(avError(r)));
        // The names are seen from outside the chain: the output of "in" feeds the chain's open
        // input, and the chain's open output feeds "out". They are duplicated on the heap because
        // freeing the lists frees the names as well.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = g.source;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = g.sink;
        r = avfilter_graph_parse_ptr(g.graph, chain.toUtf8().constData(), &inputs, &outputs, nullptr);
        // Both lists are freed before the result is looked at, since fail() throws and would skip
        // the cleanup.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (r >= 0)
            r = avfilter_graph_config(g.graph, nullptr);
        if (r < 0)
            fail(QStringLiteral("The conversion filters cannot be set up: %1").arg(avError(r)));
    }

    // The graph is built before the encoder because the encoder may take its sample aspect from
    // the configured sink.
    void setUpVideo()
    {
        const AVCodecContext* dec = video_.decoder.ctx;
        const AVRational rate{s_.frameRateNum, s_.frameRateDen};
        const AVPixelFormat pixelFormat = av_get_pix_fmt(s_.pixelFormat.toUtf8().constData());
        if (pixelFormat == AV_PIX_FMT_NONE)
            fail(QStringLiteral("The pixel format %1 is not known.").arg(s_.pixelFormat));
        // A source that does not state its pixel shape counts as square, and one without a known
        // rate as 25 frames a second; the buffer filter needs valid fractions for both.
        AVRational sourceAspect = dec->sample_aspect_ratio.num > 0 ? dec->sample_aspect_ratio : AVRational{1, 1};
        const AVRational sourceRate = dec->framerate.num > 0 ? dec->framerate : AVRational{25, 1};
        const QString args = QStringLiteral("video_size=%1x%2:pix_fmt=%3:time_base=%4/%5:pixel_aspect=%6/%7:frame_rate=%8/%9")
                                 .arg(dec->width)
                                 .arg(dec->height)
                                 .arg(static_cast<int>(dec->pix_fmt))
                                 .arg(video_.input->time_base.num)
                                 .arg(video_.input->time_base.den)
                                 .arg(sourceAspect.num)
                                 .arg(sourceAspect.den)
                                 .arg(sourceRate.num)
                                 .arg(sourceRate.den);
        // Frames are dropped or repeated to the DVD rate, then scaled to the
        // DVD frame without padding (the display aspect is set below).
        const QString chain = QStringLiteral("fps=fps=%1/%2:round=near,scale=%3:%4:flags=bicubic,format=%5")
                                  .arg(rate.num)
                                  .arg(rate.den)
                                  .arg(s_.width)
                                  .arg(s_.height)
                                  .arg(s_.pixelFormat);
        buildGraph(video_.filters, "buffer", args, "buffersink", chain);

        const AVCodec* codec = avcodec_find_encoder_by_name(s_.videoCodec.toUtf8().constData());
        if (codec == nullptr)
            fail(QStringLiteral("The FFmpeg encoder \"%1\" is not available.").arg(s_.videoCodec));
        AVCodecContext* enc = video_.encoder.ctx = avcodec_alloc_context3(codec);
        if (enc == nullptr)
            fail(QStringLiteral("Out of memory."));
        enc->width = s_.width;
        enc->height = s_.height;
        enc->pix_fmt = pixelFormat;
        enc->framerate = rate;
        // One tick is one frame: at 25 frames a second the time base is 1/25, so successive frames
        // are numbered 0, 1, 2.
        enc->time_base = av_inv_q(rate);
        enc->bit_rate = s_.videoBitRate;
        enc->rc_max_rate = s_.maxRate;
        enc->rc_min_rate = s_.minRate;
        enc->rc_buffer_size = static_cast<int>(s_.bufferSize);
        enc->gop_size = s_.gopSize;
        enc->thread_count = 0;
        // For 16:9 in a 720x576 frame this reduces (16 * 576) / (9 * 720), or 9216/6480, to a
        // sample aspect of 64/45; for 4:3 it gives 16/15. The limit of 255 keeps both terms small
        // enough for the encoder.
        if (s_.aspectNum > 0) {
            // Display aspect = sample aspect * width / height.
            av_reduce(&enc->sample_aspect_ratio.num, &enc->sample_aspect_ratio.den,
                      int64_t{s_.aspectNum} * s_.height, int64_t{s_.aspectDen} * s_.width, 255);
        } else {
            // The scale filter changes the sample aspect to make up for the new frame size, so
            // this keeps the source's display shape.
            enc->sample_aspect_ratio = av_buffersink_get_sample_aspect_ratio(video_.filters.sink);
        }
        // The source's colour description is handed on before the encoder is opened, because
        // stream headers are prepared from the context at that point.
        enc->color_range = dec->color_range;
        enc->color_primaries = dec->color_primaries;
        enc->color_trc = dec->color_trc;
        enc->colorspace = dec->colorspace;
        enc->chroma_sample_location = dec->chroma_sample_location;
        const int r = avcodec_open2(enc, codec, nullptr);
        if (r < 0)
            fail(QStringLiteral("The video encoder cannot be set up: %1").arg(avError(r)));
    }

    // Goes in the opposite order to the video: the encoder is opened first, because the graph
    // needs its sample format and layout, and its frame size is known only once it is open.
    void setUpAudio()
    {
        const AVCodecContext* dec = audio_.decoder.ctx;
        const AVCodec* codec = avcodec_find_encoder_by_name(s_.audioCodec.toUtf8().constData());
        if (codec == nullptr)
            fail(QStringLiteral("The FFmpeg encoder \"%1\" is not available.").arg(s_.audioCodec));
        AVCodecContext* enc = audio_.encoder.ctx = avcodec_alloc_context3(codec);
        if (enc == nullptr)
            fail(QStringLiteral("Out of memory."));
        enc->sample_rate = s_.sampleRate > 0 ? s_.sampleRate : dec->sample_rate;
        av_channel_layout_default(&enc->ch_layout, s_.channels > 0 ? s_.channels : dec->ch_layout.nb_channels);
        // Takes the first format that the encoder lists; the aformat filter below converts the
        // decoded samples to it.
        enc->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : dec->sample_fmt;
        enc->bit_rate = s_.audioBitRate;
        // One tick is one sample, so at 48000 Hz a timestamp of 48000 is one second.
        enc->time_base = AVRational{1, enc->sample_rate};
        enc->thread_count = 0;
        int r = avcodec_open2(enc, codec, nullptr);
        if (r < 0)
            fail(QStringLiteral("The audio encoder cannot be set up: %1").arg(avError(r)));

        AVChannelLayout sourceLayout{};
        // Some sources give a channel count without speaker positions. The default layout for that
        // count stands in, since the filter arguments describe the layout by name.
        if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&sourceLayout, dec->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&sourceLayout, &dec->ch_layout);
        char layout[128] = {};
        av_channel_layout_describe(&sourceLayout, layout, sizeof layout);
        av_channel_layout_uninit(&sourceLayout);
        char target[128] = {};
        av_channel_layout_describe(&enc->ch_layout, target, sizeof target);
        const QString args = QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:channel_layout=%5")
                                 .arg(audio_.input->time_base.num)
                                 .arg(audio_.input->time_base.den)
                                 .arg(dec->sample_rate)
                                 .arg(QString::fromUtf8(av_get_sample_fmt_name(dec->sample_fmt)))
                                 .arg(QString::fromUtf8(layout));
        const QString chain = QStringLiteral("aresample=%1,aformat=sample_fmts=%2:channel_layouts=%3")
                                  .arg(enc->sample_rate)
                                  .arg(QString::fromUtf8(av_get_sample_fmt_name(enc->sample_fmt)))
                                  .arg(QString::fromUtf8(target));
        buildGraph(audio_.filters, "abuffer", args, "abuffersink", chain);
        // Such encoders take a fixed number of samples per frame, while decoders deliver other
        // sizes; AC-3, for example, wants 1536. The sink regroups the samples, and without this
        // the encoder would refuse the frames.
        if (!(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) && enc->frame_size > 0)
            av_buffersink_set_frame_size(audio_.filters.sink, static_cast<unsigned>(enc->frame_size));
    }

    void openOutput()
    {
        // Creates the muxer's context but no file; the file is opened further down, when the
        // encoders are known to work.
        int r = avformat_alloc_output_context2(&out_.ctx, nullptr, s_.muxer.toUtf8().constData(),
                                               QFile::encodeName(output_).constData());
        if (r < 0 || out_.ctx == nullptr)
            fail(QStringLiteral("The output format \"%1\" is not available.").arg(s_.muxer));
        out_.ctx->interrupt_callback = AVIOInterruptCB{interruptRequested, &stop_};
        out_.ctx->max_delay = static_cast<int>(s_.maxDelayMicros);
        if (video_.inputIndex >= 0)
            setUpVideo();
        if (audio_.inputIndex >= 0)
            setUpAudio();
        // The video stream is added first when there is one, so its index is 0 and the audio
        // follows. The parameters must be copied after the encoder is opened, because opening
        // fills some of them in.
        for (Lane* lane : {&video_, &audio_}) {
            if (lane->encoder.ctx == nullptr)
                continue;
            lane->output = avformat_new_stream(out_.ctx, nullptr);
            if (lane->output == nullptr)
                fail(QStringLiteral("Out of memory."));
            r = avcodec_parameters_from_context(lane->output->codecpar, lane->encoder.ctx);
            if (r < 0)
                fail(avError(r));
            // A wish rather than a setting: avformat_write_header may choose another time base,
            // which is why encode() rescales each packet.
            lane->output->time_base = lane->encoder.ctx->time_base;
            // The encoder's buffer properties tell the muxer the buffer size
            // its pack headers declare.
            for (int i = 0; i < lane->encoder.ctx->nb_coded_side_data; ++i) {
                // The stream gets its own copy, as the encoder context keeps and later frees the
                // original.
                const AVPacketSideData& side = lane->encoder.ctx->coded_side_data[i];
                uint8_t* copy = av_stream_new_side_data(lane->output, side.type, side.size);
                if (copy == nullptr)
                    fail(QStringLiteral("Out of memory."));
                std::memcpy(copy, side.data, side.size);
            }
            if (lane == &video_) {
                lane->output->sample_aspect_ratio = lane->encoder.ctx->sample_aspect_ratio;
                lane->output->avg_frame_rate = lane->encoder.ctx->framerate;
            }
        }
        r = avio_open2(&out_.ctx->pb, QFile::encodeName(output_).constData(), AVIO_FLAG_WRITE,
                       &out_.ctx->interrupt_callback, nullptr);
        if (r < 0)
            fail(QStringLiteral("The converted file cannot be created: %1").arg(avError(r)));
        AVDictionary* options = nullptr;
        av_dict_set_int(&options, "packetsize", s_.packetSize, 0);
        av_dict_set_int(&options, "muxrate", s_.muxRate, 0);
        av_dict_set_int(&options, "preload", s_.preloadMicros, 0);
        r = avformat_write_header(out_.ctx, &options);
        // avformat_write_header removes the options it has used from the dictionary. Anything left
        // was ignored by the muxer, and the file would then lack the DVD pack layout, so that
        // counts as a failure. The count has to be taken before the dictionary is freed.
        const bool unused = av_dict_count(options) > 0;
        av_dict_free(&options);
        if (r < 0)
            fail(QStringLiteral("The converted file cannot be started: %1").arg(avError(r)));
        if (unused)
            fail(QStringLiteral("The output format \"%1\" does not take the DVD mux options.").arg(s_.muxer));
    }

    // One packet and one frame are reused for the whole file. Packets of streams that were not
    // chosen match neither lane and are dropped.
    void readAll()
    {
        Packet packet;
        Frame frame;
        for (;;) {
            checkStop();
            const int r = av_read_frame(in_.ctx, packet.p);
            if (r < 0) {
                // The end of the file, or a read error the program also
                // takes for the end: what was read is converted.
                checkStop();
                return;
            }
            Lane* lane = packet.p->stream_index == video_.inputIndex   ? &video_
                         : packet.p->stream_index == audio_.inputIndex ? &audio_
                                                                       : nullptr;
            if (lane != nullptr)
                decode(*lane, packet.p, frame.f);
            av_packet_unref(packet.p);
        }
    }

    // A null packet tells the decoder that no more input comes, and the loop then collects the
    // frames it still holds back. Taking out every available frame after each packet also leaves
    // the decoder ready to accept the next one.
    void decode(Lane& lane, const AVPacket* packet, AVFrame* frame)
    {
        // A damaged packet is skipped as the program skips it; decoding
        // goes on with the next one.
        if (avcodec_send_packet(lane.decoder.ctx, packet) < 0 && packet != nullptr)
            return;
        while (avcodec_receive_frame(lane.decoder.ctx, frame) >= 0) {
            checkStop();
            // A frame without a time continues where the previous one ended. `nextPts` stays on
            // the source's clock, and the start offset is taken off afterwards: 129600 less an
            // offset of 126000 gives 3600, or 0.04 seconds at 1/90000.
            int64_t pts = frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE)
                pts = lane.nextPts;
            frame->pts = pts - lane.startOffset;
            if (frame->pkt_duration > 0)
                lane.nextPts = pts + frame->pkt_duration;
            const int r = av_buffersrc_add_frame(lane.filters.source, frame);
            av_frame_unref(frame);
            if (r < 0)
                fail(QStringLiteral("The conversion filters failed: %1").arg(avError(r)));
            drainFilters(lane);
        }
    }

    // One input frame can give none, one or several output frames, as the rate filter drops and
    // repeats pictures and the audio sink regroups samples. EAGAIN therefore just means that more
    // input is needed.
    void drainFilters(Lane& lane)
    {
        Frame filtered;
        for (;;) {
            const int r = av_buffersink_get_frame(lane.filters.sink, filtered.f);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                fail(QStringLiteral("The conversion filters failed: %1").arg(avError(r)));
            const AVRational tb = av_buffersink_get_time_base(lane.filters.sink);
            if (filtered.f->pts != AV_NOPTS_VALUE)
                filtered.f->pts = av_rescale_q(filtered.f->pts, tb, lane.encoder.ctx->time_base);
            // Clears the picture type left over from the source, which the encoder could take as
            // an order; it places its own key frames by the GOP size.
            filtered.f->pict_type = AV_PICTURE_TYPE_NONE;
            encode(lane, filtered.f);
            av_frame_unref(filtered.f);
        }
    }

    // Sends one frame and writes out whatever packets are ready; a null frame makes the encoder
    // release the ones it delayed. Encoders that reorder pictures may return nothing for the first
    // few frames.
    void encode(Lane& lane, const AVFrame* frame)
    {
        int r = avcodec_send_frame(lane.encoder.ctx, frame);
        if (r < 0 && r != AVERROR_EOF)
            fail(QStringLiteral("Encoding failed: %1").arg(avError(r)));
        Packet packet;
        while ((r = avcodec_receive_packet(lane.encoder.ctx, packet.p)) >= 0) {
            // Moves the times to the muxer's clock: if that is 1/90000, frame 3 at 1/25 becomes
            // 10800.
            av_packet_rescale_ts(packet.p, lane.encoder.ctx->time_base, lane.output->time_base);
            packet.p->stream_index = lane.output->index;
            // The position is read before the write, because av_interleaved_write_frame takes over
            // the packet's contents and leaves it blank. The maximum keeps the reported position
            // from going back when the two lanes alternate.
            const int64_t at = packet.p->dts != AV_NOPTS_VALUE ? packet.p->dts : packet.p->pts;
            if (at != AV_NOPTS_VALUE)
                current_ = std::max(current_, av_rescale_q(at, lane.output->time_base, AV_TIME_BASE_Q));
            r = av_interleaved_write_frame(out_.ctx, packet.p);
            if (r < 0)
                fail(QStringLiteral("The converted file cannot be written: %1").arg(avError(r)));
            encodedAny_ = true;
            maybeReport();
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            fail(QStringLiteral("Encoding failed: %1").arg(avError(r)));
    }

    // Empties each lane from front to back: the decoder's last frames, then the end mark for the
    // filters, then what they held, then the encoder. Ending a stage before the one ahead of it is
    // drained would lose the tail of the film.
    void flush()
    {
        Frame frame;
        for (Lane* lane : {&video_, &audio_}) {
            if (lane->encoder.ctx == nullptr)
                continue;
            decode(*lane, nullptr, frame.f);
            const int r = av_buffersrc_add_frame(lane->filters.source, nullptr);
            if (r < 0)
                fail(QStringLiteral("The conversion filters failed: %1").arg(avError(r)));
            drainFilters(*lane);
            encode(*lane, nullptr);
        }
    }

    void maybeReport()
    {
        const auto now = std::chrono::steady_clock::now();
        if (lastReport_ && now - *lastReport_ < kProgressInterval)
            return;
        // The write position in the output stands for the file size so far. When it is still 0 the
        // time is not noted, so the next packet tries again instead of waiting half a second.
        const int64_t bytes = out_.ctx->pb != nullptr ? avio_tell(out_.ctx->pb) : 0;
        if (bytes <= 0)
            return; // the muxer still holds the first packets
        lastReport_ = now;
        report_(bytes, current_, total_);
    }

    QString source_, output_;
    DvdEncodeSettings s_;
    // Borrowed from the job, which the worker's own shared pointer keeps alive for longer than
    // this object.
    std::atomic<bool>& stop_;
    std::function<void(qint64, qint64, qint64)> report_;
    // The first bytes written are reported at once, later ones at most
    // twice a second.
    std::optional<std::chrono::steady_clock::time_point> lastReport_;

    // Members are destroyed from the last to the first, so the lanes with their codecs and graphs
    // go before the two format contexts that own their streams.
    FormatInput in_;
    FormatOutput out_;
    Lane video_, audio_;
    // Both are in microseconds, so a listener can divide one by the other when the total is not 0.
    int64_t total_ = 0, current_ = 0;
    bool encodedAny_ = false;
};

} // namespace

// Held by the converter and by the worker's closure alike. The first four fields are filled before
// the thread exists and are just read afterwards; `stop` is the one that changes while it runs,
// hence the atomic.
struct VideoConverter::Job {
    QString source, output;
    DvdEncodeSettings settings;
    std::atomic<bool> stop{false};
};

VideoConverter::VideoConverter(QObject* parent) : QObject(parent) {}

VideoConverter::~VideoConverter()
{
    // The worker's closure uses `this`, so the destructor has to wait for it. Setting the flag
    // first keeps that wait short.
    if (job_)
        job_->stop = true;
    if (thread_)
        thread_->wait();
}

QString VideoConverter::loadFailure()
{
    // Mode 0 is enough for this check, because the option strings of the four modes differ in
    // target and aspect but name the same codecs and muxer. An empty result means that everything
    // looked up is present.
    const auto settings = parseEncoderOptions(dvdEncoderOptions(0));
    if (!settings)
        return QStringLiteral("The DVD encoder options cannot be read.");
    for (const QString& name : {settings->videoCodec, settings->audioCodec})
        if (avcodec_find_encoder_by_name(name.toUtf8().constData()) == nullptr)
            return QStringLiteral("The FFmpeg encoder \"%1\" is not available.").arg(name);
    if (av_guess_format(settings->muxer.toUtf8().constData(), nullptr, nullptr) == nullptr)
        return QStringLiteral("The FFmpeg output format \"%1\" is not available.").arg(settings->muxer);
    for (const char* filter : kFilters)
        if (avfilter_get_by_name(filter) == nullptr)
            return QStringLiteral("The FFmpeg filter \"%1\" is not available.").arg(QString::fromLatin1(filter));
    return {};
}

QString VideoConverter::outputPath(const QString& workFolder, int number)
{
    QString folder = workFolder;
    // "/tmp/work//" with number 3 gives "/tmp/work/dvd3.mpg". The size check leaves a lone "/" as
    // it is.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder + QStringLiteral("/dvd") + QString::number(number) + QStringLiteral(".mpg");
}

bool VideoConverter::start(const QString& source, const QString& workFolder, int number, int intPal)
{
    return start(source, outputPath(workFolder, number), dvdEncoderOptions(intPal));
}

// Returns false, without any signal to follow, while another conversion is running. True means
// that the job was accepted and its outcome will come as a signal, even when the options turn out
// to be bad.
bool VideoConverter::start(const QString& source, const QString& output, const QString& options)
{
    if (running_)
        return false;
    auto job = std::make_shared<Job>();
    job->source = source;
    job->output = output;
    QString optionError;
    const auto settings = parseEncoderOptions(options, &optionError);
    running_ = true;
    job_ = job;
    if (!settings) {
        // Queued rather than called directly, so the caller gets its return value before the
        // failure signal. No thread exists on this path, which is why jobEnded() tests for one.
        QMetaObject::invokeMethod(
            this, [this, optionError] { jobEnded(Failed, optionError); }, Qt::QueuedConnection);
        return true;
    }
    job->settings = *settings;

    thread_.reset(QThread::create([this, job] {
        // An older file of that name would pass for this conversion's result.
        QFile::remove(job->output);
        const QFileInfo target(job->output);
        // Kept in the target's own folder so that the final rename stays within one file system;
        // across two it would fail. Unless auto-removal is switched off, the file disappears when
        // the closure ends, whatever the reason.
        QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                            QStringLiteral(".XXXXXX"));
        if (!temp.open()) {
            QMetaObject::invokeMethod(
                this,
                [this, text = QStringLiteral("The converted file cannot be created in %1: %2")
                                  .arg(QDir::toNativeSeparators(target.absolutePath()), temp.errorString())] {
                    jobEnded(Failed, text);
                },
                Qt::QueuedConnection);
            return;
        }
        const QString tempPath = temp.fileName();
        // Closes the handle but keeps the file and its unique name; the conversion opens it again
        // by path.
        temp.close();
        int outcome = Finished;
        QString text;
        try {
            Conversion conversion(job->source, tempPath, job->settings, job->stop,
                                  [this](qint64 bytes, qint64 current, qint64 total) {
                                      // Runs on the worker, so the figures are copied into a
                                      // queued call. Calls queued for the same object arrive in
                                      // order, and progress thus comes before the final signal.
                                      QMetaObject::invokeMethod(
                                          this, [this, bytes, current, total] { emit progress(bytes, current, total); },
                                          Qt::QueuedConnection);
                                  });
            conversion.run();
        } catch (const ConversionStopped&) {
            outcome = Cancelled;
        } catch (const std::exception& e) {
            // A library error caused by the interrupt can surface as an ordinary exception, so the
            // flag decides between a cancel and a failure.
            outcome = job->stop.load() ? Cancelled : Failed;
            text = QString::fromStdString(e.what());
        }
        // A stop that arrives after the last check still counts: the completed temporary file is
        // dropped rather than published.
        if (outcome == Finished && job->stop.load())
            outcome = Cancelled;
        if (outcome == Finished) {
            // From here the file no longer belongs to `temp`, so a failed rename has to delete it
            // by hand.
            temp.setAutoRemove(false);
            if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(job->output).constData()) != 0) {
                QFile::remove(tempPath);
                outcome = Failed;
                text = QStringLiteral("The converted file cannot be saved as %1.")
                           .arg(QDir::toNativeSeparators(job->output));
            }
        }
        // Posted as the worker's last act, so the wait in jobEnded() is brief.
        QMetaObject::invokeMethod(
            this, [this, outcome, text] { jobEnded(outcome, text); }, Qt::QueuedConnection);
    }));
    thread_->start(QThread::LowestPriority);
    return true;
}

void VideoConverter::cancel()
{
    // Just raises the flag and returns at once; `running_` stays true until the worker has noticed
    // and jobEnded() has run.
    if (job_)
        job_->stop = true;
}

void VideoConverter::wait()
{
    // Blocks until the worker is done. The outcome is still a queued call at that point, so its
    // signal needs the event loop to run afterwards.
    if (thread_)
        thread_->wait();
}

// Runs on the converter's own thread and is the single place where a job is cleared away.
void VideoConverter::jobEnded(int outcome, const QString& text)
{
    if (thread_) {
        // The worker may still be leaving its closure after posting this call, and destroying a
        // QThread that is running aborts the program.
        thread_->wait();
        thread_.reset();
    }
    // The path is copied before the job is released, and the state is cleared before any signal is
    // emitted, so a slot may call start() for the next file straight away.
    const QString output = job_ ? job_->output : QString();
    job_.reset();
    running_ = false;
    switch (outcome) {
    case Finished:
        emit finished(output);
        break;
    case Cancelled:
        emit cancelled();
        break;
    default:
        emit failed(text);
        break;
    }
}

} // namespace pyrovane::vidorra
