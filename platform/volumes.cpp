/*
 * Takes a disc's file systems out of use by finding its mounts and running umount for them.
 * dismountVolume() turns the drive name into a device node, has mountPointsOf() pick that node's
 * lines from the kernel's mount table, and unmounts from the last to the first. The open
 * descriptor carries the door lock through these steps; once the lock is held, the ways out go
 * through finish(), which unlocks and closes it.
 */
#include "platform/volumes.h"

#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/cdrom.h>
#include <sstream>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pyrovane::platform {

namespace {

std::string decodeMountField(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // An escape takes four characters, and one that ends the field still fits: in "\040" i is
        // 0 and 0 + 3 < 4. Octal 040 is 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view oct = field.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string_view::npos) {
                out += char(std::stoi(std::string(oct), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::string readAll(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string deviceNodeOf(std::string_view driveName)
{
    if (driveName.rfind("/dev/", 0) == 0)
        return std::string(driveName);
    return "/dev/" + std::string(driveName);
}

std::vector<std::string> mountPointsOf(std::string_view deviceNode, std::string_view mountsText)
{
    std::vector<std::string> result;
    std::istringstream lines{std::string(mountsText)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (!(fields >> device >> mountPoint))
            continue;
        // Decoding comes after the split: a decoded blank in a mount point would otherwise cut the
        // path in two.
        if (decodeMountField(device) == deviceNode)
            result.push_back(decodeMountField(mountPoint));
    }
    return result;
}

VolumeResult dismountVolume(std::string_view driveName, bool lockAndEject)
{
    VolumeResult result;
    const std::string node = deviceNodeOf(driveName);
    std::error_code ec;
    if (!std::filesystem::exists(node, ec)) {
        result.ok = true; // a virtual recorder: nothing of it is mounted
        return result;
    }

    // With the eject the door is locked first, so nobody takes the disc out
    // while its file systems come off; the kernel wants it unlocked again
    // for the eject itself.
    int fd = -1;
    if (lockAndEject) {
        // O_NONBLOCK lets the open succeed with no disc in the drive.
        fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || ::ioctl(fd, CDROM_LOCKDOOR, 1) != 0) {
            result.error = node + ": lock: " + std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return result;
        }
    }
    const auto finish = [&](bool ok) {
        if (fd >= 0) {
            ::ioctl(fd, CDROM_LOCKDOOR, 0);
            // A failed eject makes the result false although the volumes are already unmounted.
            if (ok && ::ioctl(fd, CDROMEJECT, 0) != 0) {
                result.error = node + ": eject: " + std::strerror(errno);
                ok = false;
            }
            ::close(fd);
        }
        result.ok = ok;
        return result;
    };

    const auto points = mountPointsOf(node, readAll("/proc/self/mounts"));
    // Newest mount first, so stacked mounts come off in order.
    for (auto it = points.rbegin(); it != points.rend(); ++it) {
        QProcess umount;
        umount.start(QStringLiteral("umount"), {QString::fromStdString(*it)});
        // A umount that cannot start, takes over 30 seconds, crashes or returns non-zero ends the
        // loop; mounts already taken off stay off and the rest are not tried.
        if (!umount.waitForFinished(30000) || umount.exitStatus() != QProcess::NormalExit
            || umount.exitCode() != 0) {
            result.error = "cannot unmount " + *it + ": "
                + QString::fromLocal8Bit(umount.readAllStandardError()).trimmed().toStdString();
            return finish(false);
        }
    }
    return finish(true);
}

} // namespace pyrovane::platform
