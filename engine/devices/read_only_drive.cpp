/*
 * Presents an optical drive through plain kernel calls, with the sysfs identity read once at
 * construction and the state of the disc asked afresh when needed. medium() is the centre: it
 * combines drive status, block device size and table of contents into one closed state, and both
 * sector openers call it first to see whether a disc is present and how large or of which class it
 * is. Calls that query or move the drive use a short-lived descriptor, while a sector source keeps
 * one for its lifetime. Writing, erasing and closing sessions throw DeviceError.
 */
#include "engine/devices/read_only_drive.h"

#include "engine/devices/drive_features.h"
#include "engine/devices/mounts.h"
#include "engine/devices/read_cd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pyrovane::engine::devices {

namespace {

// An unreadable file gives an empty text. Trailing blanks go because SCSI identity fields are
// padded to a fixed width.
std::string sysText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::string s;
    std::getline(in, s);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// An open descriptor of the drive, closed with the object.
struct DriveFd {
    int fd = -1;
    // Non-blocking, so that a drive without a disc can be opened too, which the status and tray
    // calls need. A failed open leaves -1 for the users to check.
    explicit DriveFd(const std::string& device) { fd = ::open(device.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }
    ~DriveFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    DriveFd(const DriveFd&) = delete;
    DriveFd& operator=(const DriveFd&) = delete;
};

class BlockSectorSource : public fs::SectorSource {
public:
    BlockSectorSource(const std::string& device, uint64_t sectors) : fd_(device), sectors_(sectors) {}
    uint64_t sectorCount() const override { return sectors_; }
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override
    {
        if (fd_.fd < 0 || lba + count > sectors_)
            return false;
        size_t want = size_t{count} * fs::kSectorSize, done = 0;
        // pread may return fewer bytes than asked, so the rest is fetched from where it stopped.
        // An interrupted call is repeated; reaching the end of the device before `want` bytes is a
        // failure.
        while (done < want) {
            ssize_t n = ::pread(fd_.fd, out + done, want - done, static_cast<off_t>(lba * fs::kSectorSize + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

private:
    DriveFd fd_;
    uint64_t sectors_;
};

} // namespace

std::vector<std::string> readableOpticalDrives(const std::vector<std::string>& known)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/sys/block", ec)) {
        std::string name = e.path().filename().string();
        if (name.rfind("sr", 0) != 0)
            continue;
        std::string dev = "/dev/" + name;
        if (std::find(known.begin(), known.end(), dev) != known.end())
            continue;
        if (::access(dev.c_str(), R_OK) == 0)
            out.push_back(dev);
    }
    // Directory order is unspecified, so sorting keeps the list stable. The order is by text:
    // /dev/sr10 comes before /dev/sr2.
    std::sort(out.begin(), out.end());
    return out;
}

ReadOnlyDrive::ReadOnlyDrive(std::string device) : device_(std::move(device))
{
    std::filesystem::path sys = std::filesystem::path("/sys/block") / std::filesystem::path(device_).filename() / "device";
    vendor_ = sysText(sys / "vendor");
    product_ = sysText(sys / "model");
    revision_ = sysText(sys / "rev");
}

DriveInfo ReadOnlyDrive::info() const
{
    DriveInfo i;
    i.name = std::filesystem::path(device_).filename().string();
    i.vendor = vendor_;
    i.product = product_;
    i.revision = revision_;
    i.path = device_;
    return i;
}

DriveFeatures ReadOnlyDrive::features()
{
    DriveFeatures f;
    const std::string name = std::filesystem::path(device_).filename().string();
    f.connection = sysfsConnection(name);
    RegionState region;
    if (readRegionState(device_, region)) {
        f.regionCode = region.regionCode;
        f.regionChangesLeft = region.changesLeft;
    }
    // The kernel's capability flags name what the drive writes; a drive we
    // may only open for reading is shown reading its classes only.
    f.reads.add(TableMedium::CdR);
    f.reads.add(TableMedium::CdRw);
    DriveFd d(device_);
    const int caps = d.fd >= 0 ? ::ioctl(d.fd, CDROM_GET_CAPABILITY, 0) : -1;
    // The sign test matters: a failed query leaves -1, which has every bit set and would pass as a
    // DVD drive.
    if (caps > 0 && (caps & CDC_DVD)) {
        f.reads.add(TableMedium::DvdRom);
        f.reads.add(TableMedium::DvdR);
    }
    if (caps > 0 && (caps & CDC_DVD_RAM))
        f.reads.add(TableMedium::DvdRam);
    return f;
}

MediumState ReadOnlyDrive::medium()
{
    MediumState m;
    DriveFd d(device_);
    if (d.fd < 0 || ::ioctl(d.fd, CDROM_DRIVE_STATUS, CDSL_CURRENT) != CDS_DISC_OK)
        return m;
    uint64_t bytes = 0;
    if (::ioctl(d.fd, BLKGETSIZE64, &bytes) != 0 || bytes == 0)
        return m;
    m.present = true;
    // Closed makes freeSectors() return 0, whatever the disc could still take.
    m.closed = true;
    m.capacity = bytes / fs::kSectorSize;
    // Without the drive's own profile the class follows from the size.
    m.type = bytes <= 900ull * 1024 * 1024 ? MediumType::CdRom : bytes <= 9ull * 1024 * 1024 * 1024 ? MediumType::DvdRom : MediumType::BdRom;

    cdrom_tochdr hdr{};
    cdrom_multisession ms{};
    ms.addr_format = CDROM_LBA;
    uint32_t lastSessionStart = 0;
    // Without xa_flag the address is not that of a further session; the start then stays 0, and
    // every track below counts as session 1.
    if (::ioctl(d.fd, CDROMMULTISESSION, &ms) == 0 && ms.xa_flag)
        lastSessionStart = static_cast<uint32_t>(ms.addr.lba);
    if (::ioctl(d.fd, CDROMREADTOCHDR, &hdr) == 0 && hdr.cdth_trk1 >= hdr.cdth_trk0) {
        std::vector<std::pair<uint32_t, bool>> starts; // start, data
        // One round more than there are tracks: the extra one asks for the lead-out, whose address
        // ends the last track. Tracks at 0 and 20000 with the lead-out at 50000 give lengths 20000
        // and 30000.
        for (int t = hdr.cdth_trk0; t <= hdr.cdth_trk1 + 1; ++t) {
            cdrom_tocentry e{};
            e.cdte_track = static_cast<uint8_t>(t > hdr.cdth_trk1 ? CDROM_LEADOUT : t);
            e.cdte_format = CDROM_LBA;
            if (::ioctl(d.fd, CDROMREADTOCENTRY, &e) != 0)
                break;
            starts.emplace_back(static_cast<uint32_t>(e.cdte_addr.lba), (e.cdte_ctrl & CDROM_DATA_TRACK) != 0);
        }
        // The last entry only serves as an end, so it gets no track of its own; this also holds
        // when a failed query cut the list short.
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            // Only the last session's start is known, so the tracks before it are all put in
            // session 1. With that start at 20000, a track at 0 gets 1 and one at 20000 gets 2.
            int session = lastSessionStart > 0 && starts[k].first >= lastSessionStart ? 2 : 1;
            if (m.sessions.empty() || m.sessions.back().number != session) {
                SessionRecord s;
                s.number = session;
                s.start = starts[k].first;
                m.sessions.push_back(s);
            }
            TrackRecord tr = trackRecord(static_cast<int>(k) + 1, session, starts[k].first,
                                         starts[k + 1].first - starts[k].first,
                                         starts[k].second ? TrackFormat::Mode1 : TrackFormat::Audio);
            m.sessions.back().tracks.push_back(tr);
            m.sessions.back().count = tr.start + tr.count - m.sessions.back().start;
        }
    }
    // Without a usable table of contents the whole medium counts as one data track in one session.
    if (m.sessions.empty()) {
        SessionRecord s;
        s.number = 1;
        s.count = static_cast<uint32_t>(m.capacity);
        s.tracks.push_back(trackRecord(1, 1, 0, s.count, TrackFormat::Mode1));
        m.sessions.push_back(s);
    }
    // openSectors() takes its limit from the capacity, so it must reach the end of the last
    // session.
    if (m.capacity < m.end())
        m.capacity = m.end();
    return m;
}

std::unique_ptr<fs::SectorSource> ReadOnlyDrive::openSectors()
{
    MediumState m = medium();
    if (!m.present)
        return nullptr;
    return std::make_unique<BlockSectorSource>(device_, m.capacity);
}

std::unique_ptr<RawSectorSource> ReadOnlyDrive::openRawSectors()
{
    const MediumState m = medium();
    // The class comes from the size test in medium(), so this admits discs of up to 900 MiB.
    if (!m.present || mediumClass(m.type) != MediumClass::Cd)
        return nullptr;
    return openReadCdSource(device_);
}

std::unique_ptr<SessionWriter> ReadOnlyDrive::beginWrite(const WriteRequest&)
{
    throw DeviceError(eeMediumNotWritable, "this drive can only be opened for reading");
}

void ReadOnlyDrive::erase(bool)
{
    throw DeviceError(eeNotSupported, "this drive can only be opened for reading");
}

void ReadOnlyDrive::closeSession()
{
    throw DeviceError(eeNotSupported, "this drive can only be opened for reading");
}

void ReadOnlyDrive::lockDoor(bool locked)
{
    DriveFd d(device_);
    if (d.fd < 0 || ::ioctl(d.fd, CDROM_LOCKDOOR, locked ? 1 : 0) != 0)
        throw DeviceError(eeDeviceError, "the drive refused to " + std::string(locked ? "lock" : "unlock") + " its door");
}

void ReadOnlyDrive::eject()
{
    DriveFd d(device_);
    if (d.fd < 0 || ::ioctl(d.fd, CDROMEJECT) != 0)
        throw DeviceError(eeDeviceError, "the drive could not open its tray");
}

void ReadOnlyDrive::load()
{
    DriveFd d(device_);
    if (d.fd < 0 || ::ioctl(d.fd, CDROMCLOSETRAY) != 0)
        throw DeviceError(eeDeviceError, "the drive could not close its tray");
}

std::string ReadOnlyDrive::mountPoint()
{
    return mountPointOf(device_);
}

} // namespace pyrovane::engine::devices
