#pragma once

// A large virtual DVD for the copy benchmarks: recorder `name` in the folder
// `recorders`, holding one closed session of `sectors` sectors whose small
// ISO 9660 volume at its start claims all of them. The medium's sector file
// is sparse, so setting it up writes next to nothing and every reader gets
// its zeros as fast as the page cache gives them; what is timed is writing
// the image or the copy and storing it.

#include "bench/bench_timing.h"
#include "engine/devices/virtual_medium.h"
#include "engine/devices/virtual_recorder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pyrovane::bench {

// The arguments of the copy benchmarks: FOLDER [--mb MEGABYTES] [--runs R].
struct CopyBenchArguments {
    std::filesystem::path folder;
    uint64_t mb = 4096;
    int runs = 3;
};

// Nothing (after a usage line on stderr) when they are not usable.
inline std::optional<CopyBenchArguments> copyBenchArguments(int argc, char** argv, const char* program)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--mb MEGABYTES] [--runs R]\n", program);
        return std::nullopt;
    }
    CopyBenchArguments a;
    a.folder = std::filesystem::absolute(argv[1]);
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--mb")
            a.mb = std::strtoull(argv[i + 1], nullptr, 10);
        else if (k == "--runs")
            a.runs = std::atoi(argv[i + 1]);
    }
    if (a.mb == 0 || a.mb > 8000 || a.runs < 1) {
        std::fprintf(stderr, "%s: --mb 1..8000, --runs 1 or more\n", program);
        return std::nullopt;
    }
    return a;
}

// False when genisoimage is missing.
inline bool makeLargeDvd(const std::filesystem::path& recorders, const std::string& name, uint32_t sectors)
{
    namespace fsys = std::filesystem;
    namespace devices = pyrovane::engine::devices;
    const fsys::path tree = recorders / ("tree-" + name);
    fsys::create_directories(tree);
    std::ofstream(tree / "readme.txt") << "a large disc\n";
    const fsys::path iso = recorders / ("head-" + name + ".iso");
    if (timed({"genisoimage", "-quiet", "-o", iso.string(), tree.string()}) < 0)
        return false;
    std::vector<char> head(fsys::file_size(iso));
    std::ifstream(iso, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    // The volume space size, both-endian, at byte 80 of the primary descriptor.
    unsigned char* size = reinterpret_cast<unsigned char*>(head.data()) + 16 * 2048 + 80;
    for (int i = 0; i < 4; ++i) {
        size[i] = static_cast<unsigned char>(sectors >> (8 * i));
        size[7 - i] = static_cast<unsigned char>(sectors >> (8 * i));
    }
    devices::RecorderDescription d;
    d.name = name;
    d.writes = {devices::MediumType::DvdPlusR};
    devices::RecorderFolder folder = devices::RecorderFolder::create(recorders, d);
    folder.insertBlank(devices::MediumType::DvdPlusR, 2295104 * 4);
    {
        std::ofstream out(folder.sectorFile(), std::ios::binary | std::ios::in | std::ios::out);
        out.write(head.data(), static_cast<std::streamsize>(head.size()));
    }
    fsys::resize_file(folder.sectorFile(), uint64_t{sectors} * 2048);
    devices::VirtualMedium m = folder.loadMedium();
    devices::recordSession(m, 0, sectors, false, true);
    folder.saveMedium(m);
    fsys::remove_all(tree);
    fsys::remove(iso);
    return true;
}

} // namespace pyrovane::bench
