#pragma once

// Burning a project to a virtual recorder through the engine component, as
// the benchmarks compare it with writing an image file: a recorder "E" with
// a blank medium in a fresh folder, the component activated on it, the
// project filled by the caller, prepared and burnt on this thread (the
// events are then direct calls). The time runs from the activation to the
// end of the burn; the virtual medium flushes its bytes to disk.

#include "engine/burn_engine.h"
#include "engine/devices/virtual_medium.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace pyrovane::bench {

// `sectors`: the blank medium's size (a DVD+R by default). Returns the
// seconds, negative when the project could not be made or burnt.
inline double burnToVirtualRecorder(const std::filesystem::path& recorders, engine::TProjectType type,
                                    const std::function<bool(engine::TBurnEngine&)>& fill,
                                    uint64_t sectors = 2295104)
{
    namespace devices = engine::devices;
    std::filesystem::remove_all(recorders);
    std::filesystem::create_directories(recorders);
    devices::RecorderDescription d;
    d.name = std::string(1, 'E');
    d.writes = {devices::MediumType::DvdPlusR};
    devices::RecorderFolder folder = devices::RecorderFolder::create(recorders, d);
    folder.insertBlank(devices::MediumType::DvdPlusR, sectors);
    ::setenv("PYROVANE_VIRTUAL_RECORDERS", recorders.c_str(), 1);

    const auto start = std::chrono::steady_clock::now();
    engine::TBurnEngine sdk;
    sdk.SetActive(true);
    sdk.GetDevices();
    for (int i = 1; i <= sdk.DeviceCount(); ++i)
        if (sdk.GetDeviceInfoEntry(i).DriveLetter == "E")
            sdk.SetBurnDevice(i);
    sdk.SetProjectType(type);
    if (!fill(sdk)) {
        std::fprintf(stderr, "the project cannot be made: %s\n", sdk.GetLastErrorText().toLocal8Bit().constData());
        return -1;
    }
    QString error = "no result";
    sdk.OnBurnDone = [&](engine::TBurnEngine*, const QString& e) { error = e; };
    if (!sdk.Prepare()) {
        std::fprintf(stderr, "prepare failed: %s\n", sdk.GetLastErrorText().toLocal8Bit().constData());
        return -1;
    }
    sdk.Burn();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sdk.SetActive(false);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "burn failed: %s\n", error.toLocal8Bit().constData());
        return -1;
    }
    std::filesystem::remove_all(recorders);
    return s;
}

// Writes a file's data to disk, as the virtual medium does with its own.
inline void flushFile(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
}

} // namespace pyrovane::bench
