// Times decoding audio files to CD audio through the engine's decoder
// against the ffmpeg program, per format, and prints the ratio (ours /
// ffmpeg; below 1.0 means faster):
//
//   audio_decode_bench FOLDER [--minutes M] [--runs R] [--formats mp3,flac,...]
//
// Sources of M minutes per format (in files of at most 5 minutes) are made
// once with ffmpeg into FOLDER/sources and kept between runs. Each side
// decodes the files one after another, each into OUT in FOLDER:
//   ffmpeg -i SRC -f s16le -ar 44100 -ac 2 OUT
// and every OUT is flushed to disk before the clock stops, so both sides end
// with their bytes stored. The first run also checks that both give the same
// bytes. The exact-length pass a burn runs before writing is timed too, one
// file after another and on all cores.

#include "bench/bench_audio.h"
#include "engine/audio/cd_audio_decoder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>


namespace {

namespace fsys = std::filesystem;
using namespace pyrovane::engine::audio;
using namespace pyrovane::bench;

// The name serves as the --formats key, the row label and the folder under sources, so it must be
// unique. Extensions may repeat: opus shares .ogg with Vorbis, and alac shares .m4a with AAC. The
// ape entry has no encoder arguments because sources() makes those files with jmac.
const std::vector<Format> kFormats = {
    {"mp3", ".mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
    {"flac", ".flac", {"-c:a", "flac"}},
    {"wav", ".wav", {"-c:a", "pcm_s16le"}},
    {"ogg", ".ogg", {"-c:a", "libvorbis"}},
    {"opus", ".ogg", {"-c:a", "libopus"}},
    {"m4a", ".m4a", {"-c:a", "aac"}},
    {"alac", ".m4a", {"-c:a", "alac"}},
    {"wma", ".wma", {"-c:a", "wmav2"}},
    {"ac3", ".ac3", {"-c:a", "ac3"}},
    {"ape", ".ape", {}},
};

// Our decoder into OUT through a buffer of the size a muxer would use.
bool decodeOurs(const fsys::path& source, const fsys::path& out, uint64_t& bytes)
{
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<uint8_t> buffer;
    // The reserved capacity, 262,144 bytes, doubles as the flush limit tested in the callback
    // below.
    buffer.reserve(1 << 18);
    bool written = true;
    auto flush = [&] {
        // write may take fewer bytes than asked, so the loop resumes at done until the whole
        // buffer is out.
        size_t done = 0;
        while (done < buffer.size()) {
            ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        buffer.clear();
        return true;
    };
    DecodeResult r = decodeToCdAudio(source, [&](const uint8_t* data, size_t size) {
        // Flushes before a block that would not fit, so the vector normally never reallocates:
        // with 260,000 bytes held, a block of 4,096 would make 264,096, so the 260,000 go out
        // first. A block larger than the capacity still goes in, as insert grows the vector.
        if (buffer.size() + size > buffer.capacity() && !flush())
            return written = false;
        buffer.insert(buffer.end(), data, data + size);
        return true;
    });
    // Writes the tail that never reached the limit; after a failed write the short circuit skips
    // it. The fdatasync that follows falls inside the caller's timing, matching syncFile on the
    // ffmpeg side.
    written = written && flush();
    ::fdatasync(fd);
    ::close(fd);
    bytes = r.bytes;
    if (!r.ok())
        std::fprintf(stderr, "%s\n", r.error.text.c_str());
    return r.ok() && written;
}

bool sameFile(const fsys::path& a, const fsys::path& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        // The counts are compared first, so memcmp sees only bytes that both reads delivered, and
        // files of different length differ here.
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<size_t>(fa.gcount())) != 0)
            return false;
        // A short last block is compared before the end is noticed: two files of 100,000 bytes
        // give 65,536, then 34,464, then 0, which ends the loop as equal.
        if (fa.gcount() == 0)
            return true;
    }
}

struct Timing {
    // Best times in seconds; the huge start value lets the first run replace it through std::min.
    double ours = 1e18, ffmpeg = 1e18, measure = 1e18, measureParallel = 1e18;
    uint64_t bytes = 0;
    bool identical = true;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: audio_decode_bench FOLDER [--minutes M] [--runs R] [--formats mp3,flac,...]\n");
        return 2;
    }
    fsys::path folder = argv[1];
    int minutes = 20, runs = 3;
    std::vector<std::string> wanted;
    // Options are read as name and value pairs after the folder.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        if (k == "--minutes") {
            minutes = std::atoi(argv[i + 1]);
        } else if (k == "--runs") {
            runs = std::atoi(argv[i + 1]);
        } else if (k == "--formats") {
            std::string list = argv[i + 1];
            for (size_t at = 0; at <= list.size();) {
                // Without a further comma, find gives npos and min turns it into the list's
                // length. For "mp3,flac" the pieces end at 3 and 8, then at becomes 9 and the loop
                // stops.
                size_t comma = std::min(list.find(',', at), list.size());
                wanted.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        }
    }
    // Also catches values that are not numbers, since atoi gives 0 for them.
    if (minutes < 1 || runs < 1) {
        std::fprintf(stderr, "audio_decode_bench: minutes and runs must be positive\n");
        return 2;
    }
    fsys::create_directories(folder);
    const fsys::path ours = folder / "ours.raw", theirs = folder / "ffmpeg.raw";
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    std::map<std::string, Timing> timings;
    // Keeps the rows in the order of kFormats, as the map would sort them by name.
    std::vector<std::string> order;
    for (const Format& format : kFormats) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), format.name) == wanted.end())
            continue;
        std::vector<fsys::path> files = sources(folder, format, minutes);
        // sources() has already printed why it failed; the format is left out and the others still
        // run.
        if (files.empty())
            continue;
        order.push_back(format.name);
        Timing& t = timings[format.name];
        for (int r = 0; r < runs; ++r) {
            // Times are summed over the files of one run, and the best whole run counts, not the
            // best time of each file.
            double o = 0, f = 0;
            uint64_t bytes = 0;
            for (const fsys::path& file : files) {
                auto start = std::chrono::steady_clock::now();
                uint64_t b = 0;
                if (!decodeOurs(file, ours, b))
                    return 1;
                o += since(start);
                bytes += b;

                start = std::chrono::steady_clock::now();
                if (run({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "s16le", "-ar", "44100", "-ac",
                         "2", theirs.string()}) != 0) {
                    std::fprintf(stderr, "ffmpeg failed on %s\n", file.c_str());
                    return 1;
                }
                syncFile(theirs);
                f += since(start);
                // Compared after both clocks were read, so the check costs neither side time. A
                // difference marks the format but does not stop the benchmark.
                if (r == 0 && !sameFile(ours, theirs)) {
                    std::fprintf(stderr, "%s: our bytes differ from ffmpeg's\n", file.c_str());
                    t.identical = false;
                }
            }
            t.ours = std::min(t.ours, o);
            t.ffmpeg = std::min(t.ffmpeg, f);
            t.bytes = bytes;

            auto start = std::chrono::steady_clock::now();
            for (const fsys::path& file : files)
                measureCdAudio(file);
            t.measure = std::min(t.measure, since(start));

            start = std::chrono::steady_clock::now();
            std::atomic<size_t> next{0};
            std::vector<std::thread> workers;
            // No more threads than files: 20 minutes make 4 files, so 8 cores still start 4
            // workers.
            for (unsigned w = 0; w < std::min<size_t>(cores, files.size()); ++w)
                workers.emplace_back([&] {
                    // The atomic increment hands each index to one worker; a worker stops at its
                    // first index past the end.
                    for (size_t i; (i = next++) < files.size();)
                        measureCdAudio(files[i]);
                });
            // Joining before the clock is read includes the slowest worker, and keeps next and
            // files alive while the threads refer to them.
            for (auto& w : workers)
                w.join();
            t.measureParallel = std::min(t.measureParallel, since(start));
        }
    }
    fsys::remove(ours);
    fsys::remove(theirs);

    std::printf("%d minutes per format, files of up to 5 minutes, best of %d runs\n", minutes, runs);
    std::printf("%-6s %9s %9s %7s %10s %12s %s\n", "format", "ours s", "ffmpeg s", "ratio", "length s",
                "length/all s", "bytes");
    double allOurs = 0, allFfmpeg = 0;
    bool allSame = true;
    for (const std::string& name : order) {
        const Timing& t = timings[name];
        allOurs += t.ours;
        allFfmpeg += t.ffmpeg;
        allSame = allSame && t.identical;
        std::printf("%-6s %9.2f %9.2f %7.2f %10.2f %12.2f %s\n", name.c_str(), t.ours, t.ffmpeg, t.ours / t.ffmpeg,
                    t.measure, t.measureParallel, t.identical ? "identical" : "DIFFERENT");
    }
    // Skipped when no format ran, as the ratio would be 0 / 0. It divides the sums, so slow
    // formats weigh more: 2 s against 4 s and 6 s against 6 s give 8 / 10 = 0.80, not the mean
    // 0.75.
    if (!order.empty())
        std::printf("all    %9.2f %9.2f %7.2f   (decoder alone; a burn adds its writing)\n", allOurs, allFfmpeg,
                    allOurs / allFfmpeg);
    std::printf("length = the exact-length pass one file after another; length/all = on %u threads\n", cores);
    // The exit code reflects only whether the bytes matched; a slow ratio does not fail the run.
    return allSame ? 0 : 1;
}
