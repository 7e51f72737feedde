#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pyrovane::platform {

// The device node of a recorder name: "sr0" -> "/dev/sr0" ("/dev/sr0" stays).
std::string deviceNodeOf(std::string_view driveName);

// Mount points of a device in the text of /proc/self/mounts (octal escapes of
// blanks decoded), in mount order.
std::vector<std::string> mountPointsOf(std::string_view deviceNode, std::string_view mountsText);

struct VolumeResult {
    bool ok = false;
    std::string error; // what failed, empty on success
};

// Makes the system forget the file systems on the disc of a real drive:
// every mount point of the device is unmounted normally (never lazily or by
// force), so a volume in use stays mounted and the result is false. With
// lockAndEject the door is locked first and the disc ejected after the
// unmounts (the eject fails while another program holds the drive open).
// A name with no device node (a virtual recorder) has nothing mounted: true.
VolumeResult dismountVolume(std::string_view driveName, bool lockAndEject);

} // namespace pyrovane::platform
