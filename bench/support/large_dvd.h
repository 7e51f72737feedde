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
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pyrovane::bench {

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
