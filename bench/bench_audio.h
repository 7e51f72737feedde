#pragma once

// What the audio benchmarks share: running a program without a shell,
// flushing a file to disk, and source files of a format made once by the
// ffmpeg program (music of a few drifting tones with a little noise) and
// kept in a folder between runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace pyrovane::bench {

namespace fsys = std::filesystem;

struct Format {
    std::string name;
    std::string extension;
    std::vector<std::string> encoder;
};

// Runs a program without a shell, its output discarded; its exit code.
inline int run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void syncFile(const fsys::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
}

inline double since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A few tones that drift, with a little noise: enough going on that the
// encoders do real work.
inline std::string music(int index, int seconds)
{
    int base = 220 + 37 * index;
    return "aevalsrc=0.25*sin(2*PI*" + std::to_string(base) + "*t*(1+0.02*sin(0.3*t)))+0.15*sin(2*PI*" +
           std::to_string(base * 3 + 11) + "*t)+0.05*(random(0)-0.5)|0.25*sin(2*PI*" + std::to_string(base + 5) +
           "*t)+0.15*sin(2*PI*" + std::to_string(base * 5 / 2) + "*t*(1+0.01*sin(t)))+0.05*(random(1)-0.5)" +
           ":c=stereo:s=44100:d=" + std::to_string(seconds);
}

// The sources of one format, made when missing.
inline std::vector<fsys::path> sources(const fsys::path& folder, const Format& format, int minutes)
{
    fsys::path dir = folder / "sources" / format.name;
    fsys::create_directories(dir);
    std::vector<fsys::path> files;
    for (int left = minutes * 60, i = 0; left > 0; left -= 300, ++i) {
        int seconds = std::min(left, 300);
        fsys::path file = dir / (std::to_string(i) + "-" + std::to_string(seconds) + "s" + format.extension);
        files.push_back(file);
        if (fsys::exists(file))
            continue;
        fsys::path partial = dir / ("partial" + format.extension);
        int rc;
        if (format.name == "ape") {
            // No APE encoder in FFmpeg: Debian's libjmac-java makes one.
            fsys::path wav = dir / "partial.wav";
            rc = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", music(i, seconds), "-c:a", "pcm_s16le",
                      wav.string()});
            if (rc == 0)
                rc = run({"jmac", "c2", wav.string(), partial.string()});
            fsys::remove(wav);
        } else {
            std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", music(i, seconds)};
            args.insert(args.end(), format.encoder.begin(), format.encoder.end());
            args.push_back(partial.string());
            rc = run(args);
        }
        if (rc != 0) {
            std::fprintf(stderr, "cannot make %s sources (is %s installed?)\n", format.name.c_str(),
                         format.name == "ape" ? "libjmac-java" : "ffmpeg");
            fsys::remove(partial);
            return {};
        }
        fsys::rename(partial, file);
    }
    return files;
}


} // namespace pyrovane::bench
