/*
 * Gathers drive facts from two sources, the sysfs path of a block device and a SCSI command sent
 * through the kernel, and makes up the matching facts for a virtual recorder. Parsing is kept
 * apart from access: sysfsConnection resolves a link and readRegionState talks to the drive, while
 * connectionOfDevicePath and regionFromRpcState work on plain values and need no hardware. What
 * cannot be found out comes back as an empty string, zero or false, not as an exception.
 */
#include "engine/devices/drive_features.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pyrovane::engine::devices {

// The three DVD-RW types share one table medium, as do the two BD-R types. DvdRwDl and the XL
// kinds are never returned, because no medium type maps to them.
std::optional<TableMedium> tableMediumOf(MediumType type)
{
    using enum MediumType;
    switch (type) {
    case CdR: return TableMedium::CdR;
    case CdRw: return TableMedium::CdRw;
    case DvdR: return TableMedium::DvdR;
    case DvdRwRestricted:
    case DvdRw:
    case DvdRwSequential: return TableMedium::DvdRw;
    case DvdPlusR: return TableMedium::DvdPlusR;
    case DvdPlusRw: return TableMedium::DvdPlusRw;
    case DvdRDl: return TableMedium::DvdRDl;
    case DvdPlusRDl: return TableMedium::DvdPlusRDl;
    case DvdPlusRwDl: return TableMedium::DvdPlusRwDl;
    case DvdRam: return TableMedium::DvdRam;
    case DvdRom: return TableMedium::DvdRom;
    case BdR:
    case BdRRandom: return TableMedium::BdR;
    case BdRe: return TableMedium::BdRe;
    case BdRom: return TableMedium::BdRom;
    default: return std::nullopt;
    }
}

std::string connectionOfDevicePath(const std::string& path)
{
    if (path.empty())
        return {};
    // The bus is found by substring, so a path through ".../usb2/2-1/host6/..." gives "USB". The
    // order decides when a path matches more than one test, and a path that matches none counts as
    // "SCSI".
    if (path.find("/usb") != std::string::npos)
        return "USB";
    if (path.find("/firewire") != std::string::npos || path.find("/fw") != std::string::npos)
        return "FireWire";
    if (path.find("/ata") != std::string::npos)
        return "ATA";
    return "SCSI";
}

std::string sysfsConnection(const std::string& name)
{
    // A name with a folder part is no block device of ours.
    if (name.empty() || name.find('/') != std::string::npos)
        return {};
    std::error_code ec;
    // The "device" entry is a symbolic link; only its resolved target names the buses it runs
    // through.
    const std::filesystem::path device =
        std::filesystem::canonical(std::filesystem::path("/sys/block") / name / "device", ec);
    return ec ? std::string() : connectionOfDevicePath(device.string());
}

std::string physicalInterfaceName(uint32_t standard)
{
    switch (standard) {
    case 1: return "SCSI";
    case 2: return "ATAPI";
    case 3:
    case 4:
    case 6: return "IEEE 1394";
    case 5: return "Fibre Channel";
    case 7: return "Serial ATAPI";
    case 8: return "USB";
    default: return {};
    }
}

// A mask of 0xFD has only bit 1 clear, which gives region 2. 0xFF has no clear bit and 0x00 has
// eight; both end as region 0. Fewer than 6 bytes leave both fields 0.
RegionState regionFromRpcState(const uint8_t* data, size_t size)
{
    RegionState r;
    if (size < 6)
        return r;
    r.changesLeft = data[4] & 0x07;
    const uint8_t mask = data[5];
    int clear = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((mask & (1u << bit)) == 0) {
            ++clear;
            r.regionCode = bit + 1;
        }
    if (clear != 1)
        r.regionCode = 0; // none set, or a drive that plays every region
    return r;
}

bool readRegionState(const std::string& devicePath, RegionState& out)
{
    // O_NONBLOCK lets the open succeed on a drive without a disc.
    const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // REPORT KEY with key format 08h in byte 10; the 8 in byte 9 is the reply length and must
    // match the size of `data`.
    uint8_t cdb[12] = {0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0x08, 0};
    uint8_t data[8] = {};
    uint8_t sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_len = sizeof data;
    io.dxferp = data;
    io.mx_sb_len = sizeof sense;
    io.sbp = sense;
    io.timeout = 5000;
    // A successful ioctl means only that the command was carried out by the driver; the drive's
    // own refusal shows in io.info, so both are tested. `out` stays untouched on failure.
    const bool ok = ::ioctl(fd, SG_IO, &io) == 0 && (io.info & SG_INFO_OK_MASK) == SG_INFO_OK;
    ::close(fd);
    if (!ok)
        return false;
    out = regionFromRpcState(data, sizeof data);
    return true;
}

DriveFeatures virtualRecorderFeatures(const std::string& name, const std::vector<MediumType>& writes)
{
    DriveFeatures f;
    f.serial = "VREC-" + name;
    f.connection = "Virtual";
    f.physicalInterface = "Virtual";
    f.bufferKb = 4096;
    f.testWrite = true;
    f.underrunProtection = true;
    for (MediumType type : writes) {
        const std::optional<TableMedium> m = tableMediumOf(type);
        // Types outside the table are skipped entirely, so they add no read-only kind either.
        if (!m)
            continue;
        f.writes.add(*m);
        // A virtual medium may have any capacity, so the larger Blu-ray
        // kinds are written as the smaller ones are.
        if (*m == TableMedium::BdR)
            f.writes.add(TableMedium::BdRXl);
        if (*m == TableMedium::BdRe)
            f.writes.add(TableMedium::BdReXl);
        // A recorder that writes DVD-R also reads DVD-ROM, and one that writes BD-R also reads
        // BD-ROM. CD types add nothing, since the table has no CD-ROM entry.
        switch (mediumClass(type)) {
        case MediumClass::Dvd: f.reads.add(TableMedium::DvdRom); break;
        case MediumClass::Bluray: f.reads.add(TableMedium::BdRom); break;
        case MediumClass::Cd: break;
        }
    }
    // Merged with |= so that the read-only kinds added in the loop are kept.
    f.reads.bits |= f.writes.bits;
    return f;
}

} // namespace pyrovane::engine::devices
