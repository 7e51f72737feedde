/*
 * Builds the device list source by source, so the order of the blocks is the order users see. Each
 * device found goes through one filter, which drops those that are not recorders when the options
 * ask for it. Two environment variables add extra libburn addresses and virtual recorders, and a
 * DeviceError from one of these skips that entry only.
 */
#include "engine/devices/device_scan.h"

#include "engine/devices/libburn_drive.h"
#include "engine/devices/read_only_drive.h"
#include "engine/devices/virtual_recorder.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pyrovane::engine::devices {

std::vector<std::unique_ptr<Device>> scanDevices(const ScanOptions& options)
{
    std::vector<std::unique_ptr<Device>> devices;
    auto keep = [&](std::unique_ptr<Device> d) {
        if (options.recordersOnly && !d->info().recorder)
            return;
        devices.push_back(std::move(d));
    };
    std::vector<std::string> known;
    for (const LibburnDriveEntry& e : scanLibburnDrives()) {
        // Noted before the filter, so the list passed to readableOpticalDrives also holds the
        // drives that keep drops.
        known.push_back(e.address);
        keep(std::make_unique<LibburnDrive>(e));
    }
    if (options.readOnlyDrives)
        for (const std::string& dev : readableOpticalDrives(known))
            keep(std::make_unique<ReadOnlyDrive>(dev));
    if (const char* extra = std::getenv("PYROVANE_LIBBURN_DRIVES")) {
        std::string list = extra;
        // For "a;;b" this yields "a", an empty part that is skipped, and "b". Without a further
        // ';' the cut is the end of the string, and from = cut + 1 then ends the loop.
        for (size_t from = 0; from <= list.size();) {
            size_t cut = std::min(list.find(';', from), list.size());
            std::string address = list.substr(from, cut - from);
            from = cut + 1;
            if (address.empty())
                continue;
            try {
                keep(std::make_unique<LibburnDrive>(probeLibburnDrive(address)));
            } catch (const DeviceError&) {
                // An address that cannot be opened is no device.
            }
        }
    }
    if (const char* folder = std::getenv("PYROVANE_VIRTUAL_RECORDERS"); folder && *folder) {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        // With `ec` a folder that cannot be opened yields no entries instead of throwing.
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.is_directory(ec) && RecorderFolder(entry.path()).exists())
                found.push_back(entry.path());
        // Directory iteration has no defined order, so sorting keeps the device numbers stable
        // between scans.
        std::sort(found.begin(), found.end());
        for (const auto& p : found) {
            try {
                keep(std::make_unique<VirtualRecorder>(RecorderFolder(p)));
            } catch (const DeviceError&) {
                // A recorder with a broken description is left out.
            }
        }
    }
    return devices;
}

} // namespace pyrovane::engine::devices
