/*
 * Reads raw CD sectors by building READ CD command blocks and passing them to the kernel with
 * SG_IO. Opening checks that the node answers the sg interface, then hands the descriptor to a
 * source that owns and closes it. A read is cut into commands of at most kReadCdSectors, and fails
 * as a whole on the first one that does not fully succeed.
 */
#include "engine/devices/read_cd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pyrovane::engine::devices {

namespace {

constexpr uint8_t kReadCd = 0xBE;
// Byte 9: sync (0x80), all header codes (0x60), user data (0x10), EDC and
// ECC (0x08).
constexpr uint8_t kWholeSector = 0xF8;
// Byte 10: raw P-W subchannel.
constexpr uint8_t kRawPw = 0x01;
constexpr unsigned kTimeoutMs = 60000;

class ReadCdSource : public RawSectorSource {
public:
    explicit ReadCdSource(int fd) : fd_(fd) {}
    ~ReadCdSource() override { ::close(fd_); }
    ReadCdSource(const ReadCdSource&) = delete;
    ReadCdSource& operator=(const ReadCdSource&) = delete;

    bool read(uint64_t lba, uint32_t count, bool subchannel, uint8_t* out) override
    {
        const uint32_t bytes = kRawSectorBytes + (subchannel ? kSubchannelBytes : 0);
        // 60 sectors go out as 26, 26 and 8. With subchannel, 26 sectors take 26 * 2448 = 63648
        // bytes, within 64 KiB. A count of 0 sends nothing and succeeds.
        for (uint32_t done = 0; done < count;) {
            const uint32_t n = std::min(kReadCdSectors, count - done);
            if (lba + done > 0xFFFFFFFFu || !command(uint32_t(lba + done), n, subchannel, out + size_t{done} * bytes,
                                                     n * bytes))
                return false;
            done += n;
        }
        return true;
    }

private:
    bool command(uint32_t lba, uint32_t count, bool subchannel, uint8_t* out, uint32_t length)
    {
        std::array<uint8_t, 12> cdb = readCdCommand(lba, count, subchannel);
        uint8_t sense[32] = {};
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.dxfer_direction = SG_DXFER_FROM_DEV;
        io.cmd_len = static_cast<unsigned char>(cdb.size());
        io.cmdp = cdb.data();
        io.mx_sb_len = sizeof sense;
        io.sbp = sense;
        io.dxfer_len = length;
        io.dxferp = out;
        io.timeout = kTimeoutMs;
        int r;
        do
            r = ::ioctl(fd_, SG_IO, &io);
        while (r < 0 && errno == EINTR);
        // The ioctl can return 0 for a command that failed, so the status reported by drive, host
        // and driver is checked too, and a short transfer counts as failure.
        return r == 0 && (io.info & SG_INFO_OK_MASK) == SG_INFO_OK && io.resid == 0;
    }

    int fd_;
};

} // namespace

std::array<uint8_t, 12> readCdCommand(uint32_t lba, uint32_t count, bool subchannel)
{
    std::array<uint8_t, 12> c{};
    c[0] = kReadCd;
    c[1] = 0; // any sector type
    // Address and count go most significant byte first: lba 0x00012345 becomes 00 01 23 45.
    c[2] = uint8_t(lba >> 24);
    c[3] = uint8_t(lba >> 16);
    c[4] = uint8_t(lba >> 8);
    c[5] = uint8_t(lba);
    c[6] = uint8_t(count >> 16);
    c[7] = uint8_t(count >> 8);
    c[8] = uint8_t(count);
    c[9] = kWholeSector;
    c[10] = subchannel ? kRawPw : 0;
    return c;
}

std::unique_ptr<RawSectorSource> openReadCdSource(const std::string& deviceNode)
{
    // O_NONBLOCK lets the open succeed with no disc in the drive.
    const int fd = ::open(deviceNode.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    int version = 0;
    if (::ioctl(fd, SG_GET_VERSION_NUM, &version) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<ReadCdSource>(fd);
}

} // namespace pyrovane::engine::devices
