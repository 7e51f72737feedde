// Times the image-burning tool writing an ISO image to a virtual DVD+R from
// its command line (scorvale IMAGE E -B -X) against `cat IMAGE > FILE`
// followed by an fsync of FILE on the same file system, and prints the
// speed ratio (cat's time / the burn's time; 1.0 means the burn is as fast
// as a plain copy).
//
//   scorvale_bench FOLDER [--mb MEGABYTES] [--runs R]
//
// FOLDER holds the image (kept between runs of the same size), the virtual
// recorder and the copy; the recorder and the copy are made anew for every
// measurement and removed afterwards. The virtual medium is synced to disk
// when the burn ends, as the copy is.

#include "bench/bench_timing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

const std::string programDir = PYROVANE_PROGRAM_DIR;

// An image of `mb` megabytes: an ISO 9660 volume of xorriso holding one file
// of varied bytes (so no layer can take a shortcut over zeros).
bool makeImage(const fsys::path& folder, std::uint64_t mb, const fsys::path& image)
{
    std::error_code ec;
    if (fsys::exists(image) && fsys::file_size(image, ec) >= mb * 1048576)
        return true;
    const fsys::path src = folder / "src";
    fsys::remove_all(src);
    fsys::create_directories(src);
    {
        const int fd = ::open((src / "payload.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return false;
        std::vector<unsigned char> block(1 << 20);
        std::uint32_t x = 2463534242u;
        for (std::uint64_t i = 0; i + 1 < mb; ++i) {
            for (auto& b : block) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                b = static_cast<unsigned char>(x);
            }
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
                return false;
        }
        ::close(fd);
    }
    const double s = pyrovane::bench::timed(
        {"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", image.string(), src.string()});
    fsys::remove_all(src);
    return s >= 0;
}

double catCopy(const fsys::path& image, const fsys::path& copy)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::execlp("cat", "cat", image.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int fd = ::open(copy.c_str(), O_WRONLY);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fsys::remove(copy);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && synced ? s : -1;
}

double burn(const fsys::path& folder, const fsys::path& image)
{
    const fsys::path recorders = folder / "rec";
    const fsys::path appData = folder / "appdata";
    fsys::remove_all(recorders);
    fsys::remove_all(appData);
    fsys::create_directories(recorders);
    fsys::create_directories(appData / "Pyrovane/Pyrovane");
    {
        FILE* ini = std::fopen((appData / "Pyrovane/Pyrovane/pyrovane.ini").c_str(), "w");
        if (ini == nullptr)
            return -1;
        std::fputs("[Pyrovane]\nEject=0\nSleep=0\nVerify=0\nSaveLog=0\n", ini);
        std::fclose(ini);
    }
    const std::string vrec = programDir + "/pyrovane-vrec";
    if (pyrovane::bench::timed({vrec, "create", recorders.string(), "E"}) < 0
        || pyrovane::bench::timed({vrec, "insert", (recorders / "E").string(), "DVD+R"}) < 0)
        return -1;
    const double s = pyrovane::bench::timed(
        {programDir + "/scorvale", image.string(), "E", "-B", "-X"},
        {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=disabled:", "APPDATA=" + appData.string(),
         "PYROVANE_VIRTUAL_RECORDERS=" + recorders.string(), "XDG_RUNTIME_DIR=" + appData.string()});
    fsys::remove_all(recorders);
    fsys::remove_all(appData);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: scorvale_bench FOLDER [--mb MEGABYTES] [--runs R]\n");
        return 2;
    }
    const fsys::path folder = argv[1];
    std::uint64_t mb = 4096;
    int runs = 2;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0)
            mb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[i + 1]);
    }
    if (mb < 2 || runs < 1) {
        std::fprintf(stderr, "scorvale_bench: --mb must be at least 2, --runs at least 1\n");
        return 2;
    }
    fsys::create_directories(folder);
    const fsys::path image = folder / "image.iso";
    if (!makeImage(folder, mb, image)) {
        std::fprintf(stderr, "scorvale_bench: the image could not be made\n");
        return 1;
    }
    double bestCat = 1e18, bestBurn = 1e18;
    for (int r = 0; r < runs; ++r) {
        const double c = catCopy(image, folder / "copy.iso");
        const double b = burn(folder, image);
        if (c < 0 || b < 0) {
            std::fprintf(stderr, "scorvale_bench: %s failed\n", c < 0 ? "the copy" : "the burn");
            return 1;
        }
        bestCat = std::min(bestCat, c);
        bestBurn = std::min(bestBurn, b);
    }
    const double size = static_cast<double>(fsys::file_size(image)) / 1048576.0;
    std::printf("image %.0f MB, best of %d runs\n", size, runs);
    std::printf("cat + fsync:       %.2f s (%.0f MB/s)\n", bestCat, size / bestCat);
    std::printf("scorvale to DVD+R: %.2f s (%.0f MB/s)\n", bestBurn, size / bestBurn);
    std::printf("ratio (burn speed / cat speed): %.2f (target at least 0.90)\n", bestCat / bestBurn);
    return 0;
}
