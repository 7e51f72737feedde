// Benchmark of the file-system builder: generates a tree of files, then times
// our builder against xorriso and genisoimage on the same tree and against a
// plain copy of the same bytes (cat), and prints wall-time and peak-memory
// ratios.
//
//   fs_builder_bench FOLDER [--files N] [--mb MEGABYTES]
//
// The tree goes to FOLDER/tree (kept between runs of the same size), the
// images to FOLDER and are removed after each measurement.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Measure {
    double seconds = 0;
    long maxRssKb = 0;
    bool ok = false;
};

// Runs a program (no shell) with stdout sent to `stdoutFile` when given.
Measure runHere(const std::vector<std::string>& args, const std::string& stdoutFile, bool append)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 2);
        if (!stdoutFile.empty()) {
            int fd = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
            ::dup2(fd, 1);
        } else {
            ::dup2(devnull, 1);
        }
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.maxRssKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

// Starts the measured programs from a helper process forked before the
// benchmark grows. A child's peak memory includes the pages of the process
// it was forked from, so programs started from the benchmark itself (with
// its list of 20,000 paths) would all show at least the benchmark's size,
// and the figure per entry would lose whatever lies below that.
class Launcher {
public:
    Launcher()
    {
        int request[2], answer[2];
        if (::pipe(request) != 0 || ::pipe(answer) != 0) {
            std::perror("pipe");
            std::exit(2);
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(request[1]);
            ::close(answer[0]);
            serve(request[0], answer[1]);
            ::_exit(0);
        }
        ::close(request[0]);
        ::close(answer[1]);
        to_ = request[1];
        from_ = answer[0];
    }
    ~Launcher()
    {
        ::close(to_);
        ::close(from_);
        ::waitpid(pid_, nullptr, 0);
    }
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    Measure run(const std::vector<std::string>& args, const std::string& stdoutFile = {}, bool append = false)
    {
        std::string message;
        auto put = [&](const std::string& text) {
            const uint32_t size = static_cast<uint32_t>(text.size());
            message.append(reinterpret_cast<const char*>(&size), sizeof size);
            message += text;
        };
        put(std::to_string(args.size()));
        for (const auto& a : args)
            put(a);
        put(stdoutFile);
        put(append ? "a" : "");
        Measure m;
        if (!writeAll(to_, message.data(), message.size()) || !readAll(from_, &m, sizeof m))
            return Measure{};
        return m;
    }

private:
    // Passes `size` bytes through ::read or ::write, however many calls that takes.
    template <class Byte, class Call>
    static bool whole(Call call, int fd, Byte* p, size_t size)
    {
        while (size > 0) {
            ssize_t n = call(fd, p, size);
            if (n <= 0)
                return false;
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }
    static bool writeAll(int fd, const void* data, size_t size)
    {
        return whole(::write, fd, static_cast<const char*>(data), size);
    }
    static bool readAll(int fd, void* data, size_t size) { return whole(::read, fd, static_cast<char*>(data), size); }
    static bool get(int fd, std::string& text)
    {
        uint32_t size = 0;
        if (!readAll(fd, &size, sizeof size))
            return false;
        text.resize(size);
        return readAll(fd, text.data(), size);
    }
    static void serve(int in, int out)
    {
        std::string count;
        while (get(in, count)) {
            std::vector<std::string> args(std::stoul(count));
            std::string stdoutFile, append;
            for (auto& a : args)
                get(in, a);
            if (!get(in, stdoutFile) || !get(in, append))
                return;
            Measure m = runHere(args, stdoutFile, !append.empty());
            if (!writeAll(out, &m, sizeof m))
                return;
        }
    }

    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

Launcher* launcher = nullptr;

Measure run(const std::vector<std::string>& args, const std::string& stdoutFile = {}, bool append = false)
{
    return launcher->run(args, stdoutFile, append);
}

bool haveProgram(const char* name)
{
    return run({"sh", "-c", std::string("command -v ") + name}).ok;
}

// Files of varied sizes around the mean, spread over folders of 100 files
// two levels deep, with contents that do not compress.
std::vector<std::filesystem::path> generateTree(const std::filesystem::path& root, size_t files, uint64_t totalBytes)
{
    std::vector<std::filesystem::path> list;
    const auto marker = root / ".generated";
    const std::string tag = std::to_string(files) + " " + std::to_string(totalBytes);
    bool reuse = false;
    {
        std::ifstream in(marker);
        std::string line;
        reuse = std::getline(in, line) && line == tag;
    }
    if (!reuse) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    const uint64_t mean = totalBytes / files;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<uint64_t> buffer;
    for (size_t i = 0; i < files; ++i) {
        auto dir = root / ("group " + std::to_string(i / 1000)) / ("folder_" + std::to_string(i / 100));
        auto file = dir / ("file number " + std::to_string(i) + ".dat");
        list.push_back(file);
        if (reuse)
            continue;
        std::filesystem::create_directories(dir);
        // Sizes from a quarter of the mean to 1.75 times it; every 97th file is empty.
        uint64_t size = i % 97 == 0 ? 0 : mean / 4 + next() % (mean * 3 / 2 + 1);
        buffer.resize((size + 7) / 8);
        for (auto& w : buffer)
            w = next();
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(size));
    }
    std::ofstream(marker) << tag << "\n";
    return list;
}

void report(const char* what, const Measure& m)
{
    std::printf("  %-34s %8.2f s  %8ld KB peak%s\n", what, m.seconds, m.maxRssKb, m.ok ? "" : "  (FAILED)");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fs_builder_bench FOLDER [--files N] [--mb MEGABYTES]\n");
        return 2;
    }
    Launcher helper; // first, while this process is still small
    launcher = &helper;
    std::filesystem::path folder = argv[1];
    size_t files = 20000;
    uint64_t mb = 2048;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::stoul(argv[i + 1]);
        else if (std::strcmp(argv[i], "--mb") == 0)
            mb = std::stoull(argv[i + 1]);
    }
    const std::string fsbuild = PYROVANE_FSBUILD;
    const auto tree = folder / "tree";
    const auto image = (folder / "bench.iso").string();

    std::printf("Generating %zu files, %llu MB in %s ...\n", files, static_cast<unsigned long long>(mb), tree.c_str());
    auto list = generateTree(tree, files, mb * 1024 * 1024);
    uint64_t bytes = 0;
    for (const auto& f : list)
        bytes += std::filesystem::file_size(f);

    // A one-file tree gives the fixed base of our builder's memory. The file
    // is larger than the builder's write buffer, so the base holds that
    // buffer wholly in use, as every real tree does; a tiny file would touch
    // only a few of its pages and count the rest as a cost per entry.
    auto tiny = folder / "tiny";
    std::filesystem::create_directories(tiny);
    {
        std::ofstream one(tiny / "one.bin", std::ios::binary);
        const std::string block(1024 * 1024, 'o');
        for (int i = 0; i < 8; ++i)
            one << block;
    }

    auto catAll = [&] {
        Measure total;
        total.ok = true;
        std::filesystem::remove(image);
        for (size_t i = 0; i < list.size(); i += 2000) {
            std::vector<std::string> args = {"cat"};
            for (size_t k = i; k < std::min(list.size(), i + 2000); ++k)
                args.push_back(list[k].string());
            Measure m = run(args, image, true);
            total.seconds += m.seconds;
            total.maxRssKb = std::max(total.maxRssKb, m.maxRssKb);
            total.ok = total.ok && m.ok;
        }
        std::filesystem::remove(image);
        return total;
    };
    auto timed = [&](const std::vector<std::string>& args) {
        std::filesystem::remove(image);
        Measure m = run(args);
        std::filesystem::remove(image);
        return m;
    };

    std::printf("Tree: %zu files, %.1f MB. Warming the page cache ...\n", list.size(), bytes / 1048576.0);
    catAll(); // every run below reads from a warm cache

    Measure cat = catAll();
    Measure oursIso = timed({fsbuild, "-J", "-R", "-level", "2", "-D", "-o", image, tree.string()});
    Measure xorriso = timed({"xorriso", "-as", "mkisofs", "-J", "-R", "-o", image, tree.string()});
    Measure base = timed({fsbuild, "-J", "-R", "-o", image, tiny.string()});
    Measure oursUdf = timed({fsbuild, "-J", "-R", "-udf", "-level", "2", "-D", "-o", image, tree.string()});
    bool haveGenisoimage = haveProgram("genisoimage");
    Measure geniso;
    if (haveGenisoimage)
        geniso = timed({"genisoimage", "-J", "-R", "-udf", "-quiet", "-o", image, tree.string()});

    std::printf("\nResults (%zu files, %.1f MB):\n", list.size(), bytes / 1048576.0);
    report("cat of all files", cat);
    report("Pyrovane ISO+Joliet+Rock Ridge", oursIso);
    report("xorriso -as mkisofs -J -R", xorriso);
    report("Pyrovane ISO+UDF (+Joliet, RR)", oursUdf);
    if (haveGenisoimage)
        report("genisoimage -J -R -udf", geniso);
    report("Pyrovane, one-file tree (base)", base);
    std::printf("\nRatios:\n");
    std::printf("  ISO  wall time  ours / xorriso      %.2f\n", oursIso.seconds / xorriso.seconds);
    std::printf("  ISO  wall time  ours / cat          %.2f\n", oursIso.seconds / cat.seconds);
    std::printf("  ISO  peak memory ours / xorriso     %.2f\n", double(oursIso.maxRssKb) / xorriso.maxRssKb);
    std::printf("  UDF  wall time  ours / cat          %.2f\n", oursUdf.seconds / cat.seconds);
    if (haveGenisoimage) {
        std::printf("  UDF  wall time  ours / genisoimage  %.2f\n", oursUdf.seconds / geniso.seconds);
        std::printf("  UDF  peak memory ours / genisoimage %.2f\n", double(oursUdf.maxRssKb) / geniso.maxRssKb);
    }
    const size_t entries = list.size() + list.size() / 100 + list.size() / 1000 + 1;
    std::printf("  memory per entry beyond the base: ISO %.0f bytes, ISO+UDF %.0f bytes (%zu entries)\n",
                (oursIso.maxRssKb - base.maxRssKb) * 1024.0 / entries,
                (oursUdf.maxRssKb - base.maxRssKb) * 1024.0 / entries, entries);
    std::filesystem::remove_all(tiny);
    return oursIso.ok && xorriso.ok && cat.ok ? 0 : 1;
}
