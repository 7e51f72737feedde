#include "engine/audio/ffmpeg_input.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace pyrovane::engine::audio::detail {

namespace {

// The buffer FFmpeg's own file protocol reads with.
constexpr int kIoBufferSize = 32768;

int readFile(void* opaque, uint8_t* buffer, int size)
{
    auto* file = static_cast<OpenFile*>(opaque);
    for (;;) {
        ssize_t n = ::read(file->fd, buffer, static_cast<size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR) {
            file->systemError = errno;
            return AVERROR(errno);
        }
    }
}

int64_t seekFile(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<OpenFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(file->fd, &st) != 0) {
            file->systemError = errno;
            return AVERROR(errno);
        }
        return st.st_size;
    }
    // A refused seek is a position the demuxer made up (before the start),
    // not a failing file: it is not kept as the system's error.
    off_t at = ::lseek(file->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

std::string systemErrorText(int err)
{
    return std::strerror(err);
}

} // namespace

std::string ffmpegErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string quoted(const std::filesystem::path& file)
{
    return "\"" + file.string() + "\"";
}

FfmpegInput::~FfmpegInput()
{
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    if (opened_.fd >= 0)
        ::close(opened_.fd);
}

bool FfmpegInput::open(const std::filesystem::path& file, AudioError& error)
{
    // FFmpeg's warnings (estimated durations, guessed layouts) say nothing a
    // user of the tools could act on; errors still reach stderr, and every
    // failure comes back as our own text.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });

    file_ = file;
    const std::string name = quoted(file);

    // Look before opening: opening a FIFO waits for a writer, and opening a
    // device can act on it.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            error = {AudioFailure::missing, "The file " + name + " does not exist"};
        else
            error = {AudioFailure::cannotOpen, "Cannot open " + name + ": " + systemErrorText(err)};
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = {AudioFailure::notRegularFile, name + " is not a regular file"};
        return false;
    }
    // Non-blocking, so that a FIFO put in the file's place since the look
    // above cannot hold the open; the second look refuses it.
    opened_.fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (opened_.fd < 0) {
        error = {AudioFailure::cannotOpen, "Cannot open " + name + ": " + systemErrorText(errno)};
        return false;
    }
    if (::fstat(opened_.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = {AudioFailure::notRegularFile, name + " is not a regular file"};
        return false;
    }
    ::fcntl(opened_.fd, F_SETFL, ::fcntl(opened_.fd, F_GETFL) & ~O_NONBLOCK);

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (buffer)
        io_ = avio_alloc_context(buffer, kIoBufferSize, 0, &opened_, readFile, nullptr, seekFile);
    if (!io_) {
        av_free(buffer);
        error = {AudioFailure::cannotOpen, "Cannot open " + name + ": out of memory"};
        return false;
    }
    format_ = avformat_alloc_context();
    if (!format_) {
        error = {AudioFailure::cannotOpen, "Cannot open " + name + ": out of memory"};
        return false;
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The path goes along only as the name the format probe weighs by its
    // extension, as it does for files FFmpeg opens itself.
    int ret = avformat_open_input(&format_, file.c_str(), nullptr, nullptr);
    if (ret < 0) {
        // Only a failure of our own reads is the system's; anything else is
        // FFmpeg finding no container it can read in the bytes.
        if (opened_.systemError != 0)
            error = {AudioFailure::cannotOpen, "Cannot read " + name + ": " + systemErrorText(opened_.systemError)};
        else
            error = {AudioFailure::unknownFormat, name + " is not an audio file FFmpeg can read (" +
                                                      ffmpegErrorText(ret) + ")"};
        return false;
    }
    // Missing codec parameters are not fatal while a stream is there: the
    // decoder decides below.
    ret = avformat_find_stream_info(format_, nullptr);
    if (ret < 0 && format_->nb_streams == 0) {
        error = {AudioFailure::unknownFormat, name + " is not an audio file FFmpeg can read (" +
                                                  ffmpegErrorText(ret) + ")"};
        return false;
    }
    ret = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec_, 0);
    if (ret == AVERROR_DECODER_NOT_FOUND) {
        // Name the codec of the first audio stream for the message.
        const char* codecName = "unknown codec";
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                codecName = avcodec_get_name(format_->streams[i]->codecpar->codec_id);
                break;
            }
        error = {AudioFailure::noDecoder,
                 "No decoder for the audio of " + name + " (" + std::string(codecName) + ")"};
        return false;
    }
    if (ret < 0) {
        error = {AudioFailure::noAudioStream, name + " holds no audio stream"};
        return false;
    }
    streamIndex_ = ret;
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex_)
            format_->streams[i]->discard = AVDISCARD_ALL;
    return true;
}

bool FfmpegInput::openDecoder(AudioError& error, bool fewPackets)
{
    decoder_ = avcodec_alloc_context3(codec_);
    if (!decoder_ || avcodec_parameters_to_context(decoder_, stream()->codecpar) < 0) {
        error = {AudioFailure::noDecoder, "Cannot set up the decoder for " + quoted(file_)};
        return false;
    }
    decoder_->pkt_timebase = stream()->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", fewPackets ? "1" : "auto", 0);
    int ret = avcodec_open2(decoder_, codec_, &options);
    av_dict_free(&options);
    if (ret < 0) {
        error = {AudioFailure::undecodable, "The audio of " + quoted(file_) + " cannot be decoded (" +
                                                std::string(codec_->name) + ": " + ffmpegErrorText(ret) + ")"};
        return false;
    }
    return true;
}

int FfmpegInput::readPacket(AVPacket* packet)
{
    for (;;) {
        int ret = av_read_frame(format_, packet);
        if (ret < 0)
            return ret;
        if (packet->stream_index == streamIndex_)
            return 0;
        av_packet_unref(packet);
    }
}

} // namespace pyrovane::engine::audio::detail
