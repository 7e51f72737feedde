/*
 * Runs an optical drive, or a file addressed as "stdio:", through libburn. Operations on the
 * medium take the drive with a Grab, which holds it exclusively until it is destroyed, so a short
 * grab made for checking has to end before a writer takes its own. Sequential media and CD track
 * sessions are written by libburn's own thread, which pulls bytes from a ByteRing that the
 * caller's thread fills; random-access media are written synchronously in the caller's thread.
 * Sector sources that are open together share one grab, and the drive is released when the last of
 * them goes. libburn's failures become exceptions carrying its latest message.
 */
#include "engine/devices/libburn_drive.h"

#include "engine/devices/drive_features.h"
#include "engine/devices/libburn_session.h"
#include "engine/devices/mounts.h"
#include "engine/devices/read_cd.h"

#include "engine/fs/fs_error.h"

#include <libburn/libburn.h>

// libburn declares itself in namespace burn when compiled as C++.
using namespace burn;

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <mutex>
#include <optional>
#include <algorithm>
#include <functional>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace pyrovane::engine::devices {

namespace {

using namespace std::chrono_literals;

std::mutex g_libburnLock; // libburn's scan and grab calls are not reentrant

void ensureLibburn()
{
    // The result is kept for the life of the process: after a failed start libburn is not tried
    // again, and each later call throws.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = burn_initialize() == 1;
        if (ok) {
            // Messages are collected for error texts, never printed.
            char queue[] = "SORRY", print[] = "NEVER", prefix[] = "pyrovane : ";
            // These are arrays rather than literals because libburn takes them as plain char
            // pointers.
            burn_msgs_set_severities(queue, print, prefix);
        }
    });
    if (!ok)
        throw DeviceError(eeDeviceError, "the drive library could not be started");
}

// The most recent libburn message, for an error text.
std::string libburnMessage(const std::string& fallback)
{
    std::string last;
    char severity[80], text[BURN_MSGS_MESSAGE_LEN];
    int code = 0, os_errno = 0;
    char minimum[] = "SORRY";
    // Each call takes the oldest message off the queue. Running to the end leaves the newest in
    // `last` and an empty queue, so the next error does not pick up an old text.
    while (burn_msgs_obtain(minimum, &code, text, &os_errno, severity) == 1)
        last = text;
    return last.empty() ? fallback : last;
}

std::string trimmed(const char* text, size_t max)
{
    // The field may fill its whole array without a terminator, so the length is bounded by max.
    // Drives pad these texts with blanks: "BD-RE   " becomes "BD-RE".
    std::string s(text, strnlen(text, max));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

// A drive grabbed for the lifetime of the object.
class Grab {
public:
    explicit Grab(const std::string& address, bool load = true) : address_(address)
    {
        ensureLibburn();
        // The lock covers the grab itself, not the time the drive is held, so different drives can
        // be in use side by side.
        std::lock_guard lock(g_libburnLock);
        open(load);
    }
    ~Grab()
    {
        // Releasing takes the same lock as grabbing. Whether the tray opens is decided here, from
        // the flag ejectOnRelease() may have set earlier.
        std::lock_guard lock(g_libburnLock);
        close(eject_);
    }
    // A copy would release the same drive and free the same info array a second time.
    Grab(const Grab&) = delete;
    Grab& operator=(const Grab&) = delete;

    burn_drive* drive() const { return drive_; }
    const burn_drive_info& info() const { return infos_[0]; }
    void ejectOnRelease() { eject_ = true; }

    void waitIdle() const
    {
        // Polls every 50 ms without a time limit, as blanking or finishing a disc can take very
        // long. Call it only once the operation has really begun, since a drive that has not
        // started yet is idle too.
        burn_progress p;
        while (burn_drive_get_status(drive_, &p) != BURN_DRIVE_IDLE)
            std::this_thread::sleep_for(50ms);
    }

private:
    void open(bool load)
    {
        // libburn wants a writable buffer for the address, so it gets a copy.
        std::string adr = address_;
        if (burn_drive_scan_and_grab(&infos_, adr.data(), load ? 1 : 0) != 1 || !infos_)
            throw DeviceError(eeInvalidDevice, libburnMessage("cannot open the drive " + address_));
        drive_ = infos_[0].drive;
    }
    void close(bool eject)
    {
        // The drive pointer came out of the info array, so the drive is released before the array
        // is freed.
        if (drive_)
            burn_drive_release(drive_, eject ? 1 : 0);
        if (infos_)
            burn_drive_info_free(infos_);
        drive_ = nullptr;
        infos_ = nullptr;
    }

    std::string address_;
    burn_drive_info* infos_ = nullptr;
    burn_drive* drive_ = nullptr;
    bool eject_ = false;
};

// A search from the back limited to position 0 can match only at the start, which makes this a
// prefix test.
bool isStdio(const std::string& address) { return address.rfind("stdio:", 0) == 0; }

int profileOf(burn_drive* d)
{
    int pno = 0;
    char name[80] = {};
    // 0 stands for a failed query; mediumTypeForProfile() turns it into Unknown.
    if (burn_disc_get_profile(d, &pno, name) != 1)
        return 0;
    return pno;
}

// Profiles written at any address: DVD-RAM, DVD-RW restricted overwrite,
// DVD+RW (and DL), BD-RE, and a random-access stdio file.
bool isRandomAccessProfile(int p)
{
    // The answer decides much of what follows: these media are never reported as closed, take
    // synchronous writes instead of libburn's thread, and allow sectors before the session to be
    // rewritten.
    return p == 0x12 || p == 0x13 || p == 0x1a || p == 0x2a || p == 0x43 || p == 0xffff;
}

// 1x in libburn's speed unit (1000 bytes per second): CD 176.4, DVD
// 1385, Blu-ray 4495.625.
double libburnSpeedUnit(MediumType type)
{
    switch (mediumClass(type)) {
    case MediumClass::Cd: return 176.4;
    case MediumClass::Bluray: return 4495.625;
    case MediumClass::Dvd: break;
    }
    return 1385.0;
}

// libburn keeps no table of contents for random-access media; like other
// burning programs we take the recorded size from the ISO 9660 volume at
// the start (its volume space size), else the readable size of a file.
std::optional<uint32_t> recordedEnd(burn_drive* d, int profile)
{
    std::vector<char> pvd(fs::kSectorSize);
    off_t got = 0;
    // Sector 16 holds the first volume descriptor; type 1 with the mark "CD001" makes it the
    // primary one. Bits 1 and 2 of the flags suppress the error message and the second try block
    // by block, because an unformatted or blank medium may well fail here.
    if (burn_read_data(d, 16 * static_cast<off_t>(fs::kSectorSize), pvd.data(), fs::kSectorSize, &got, 2 | 4) == 1 &&
        got == static_cast<off_t>(fs::kSectorSize) && pvd[0] == 1 && std::memcmp(pvd.data() + 1, "CD001", 5) == 0) {
        // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended and spoiling
        // the higher bits of the sum.
        auto b = [&](int i) { return static_cast<uint32_t>(static_cast<uint8_t>(pvd[static_cast<size_t>(i)])); };
        // The size is stored with its low byte first: the bytes 00 10 00 00 give 0x1000, which is
        // 4096 sectors.
        uint32_t size = b(80) | b(81) << 8 | b(82) << 16 | b(83) << 24;
        // A volume has to reach past its own descriptor at sector 16, so a smaller size is not
        // believed.
        if (size > 16)
            return size;
    }
    int cap = 0;
    // Only a file falls back on its readable size. For a disc that would be the size of the
    // medium, not of what is recorded, so the result stays empty.
    if (profile == 0xffff && burn_get_read_capacity(d, &cap, 0) == 1 && cap > 0)
        return static_cast<uint32_t>(cap);
    return std::nullopt;
}

} // namespace

MediumType mediumTypeForProfile(int profile)
{
    // The numbers are MMC profile codes. Both DVD-R dual layer profiles, 0x15 and 0x16, end up as
    // one type, so code that needs to tell them apart has to look at the profile itself.
    switch (profile) {
    case 0x08: return MediumType::CdRom;
    case 0x09: return MediumType::CdR;
    case 0x0a: return MediumType::CdRw;
    case 0x10: return MediumType::DvdRom;
    case 0x11: return MediumType::DvdR;
    case 0x12: return MediumType::DvdRam;
    case 0x13: return MediumType::DvdRwRestricted;
    case 0x14: return MediumType::DvdRwSequential;
    case 0x15:
    case 0x16: return MediumType::DvdRDl;
    case 0x1a: return MediumType::DvdPlusRw;
    case 0x1b: return MediumType::DvdPlusR;
    case 0x2a: return MediumType::DvdPlusRwDl;
    case 0x2b: return MediumType::DvdPlusRDl;
    case 0x40: return MediumType::BdRom;
    case 0x41: return MediumType::BdR;
    case 0x42: return MediumType::BdRRandom;
    case 0x43: return MediumType::BdRe;
    case 0x50: return MediumType::HdDvdRom;
    case 0x51: return MediumType::HdDvdR;
    case 0x52: return MediumType::HdDvdRam;
    case 0x53: return MediumType::HdDvdRw;
    case 0x58: return MediumType::HdDvdRDl;
    case 0x5a: return MediumType::HdDvdRwDl;
    case 0xffff: return MediumType::DvdRam; // a file taken as a random-access medium
    // A failed profile query arrives here as 0. medium() reports a medium of unknown type as not
    // present.
    default: return MediumType::Unknown;
    }
}

std::vector<LibburnDriveEntry> scanLibburnDrives()
{
    ensureLibburn();
    std::lock_guard lock(g_libburnLock);
    burn_drive_info* infos = nullptr;
    unsigned int count = 0;
    // The scan returns 0 for as long as it is still running, so it is called again until it gives
    // another answer.
    while (burn_drive_scan(&infos, &count) == 0)
        std::this_thread::sleep_for(10ms);
    std::vector<LibburnDriveEntry> out;
    for (unsigned int i = 0; i < count; ++i) {
        LibburnDriveEntry e;
        char adr[BURN_DRIVE_ADR_LEN] = {};
        // A drive without an address could not be grabbed later, so it is left out of the list.
        if (burn_drive_d_get_adr(infos[i].drive, adr) <= 0)
            continue;
        e.address = adr;
        e.vendor = trimmed(infos[i].vendor, sizeof infos[i].vendor);
        e.product = trimmed(infos[i].product, sizeof infos[i].product);
        e.revision = trimmed(infos[i].revision, sizeof infos[i].revision);
        e.canWrite = infos[i].write_cdr || infos[i].write_cdrw || infos[i].write_dvdr || infos[i].write_dvdram;
        int n = 0, profiles[64] = {}, current = 0;
        char iscurrent[64] = {};
        // The four flags above do not cover the newer media. A drive that lists profile 0x43
        // (BD-RE), for example, counts as a recorder even with none of them set.
        if (burn_drive_get_all_profiles(infos[i].drive, &n, profiles, iscurrent) == 1)
            for (int k = 0; k < n; ++k)
                if (profiles[k] == 0x1a || profiles[k] == 0x1b || profiles[k] == 0x2b || profiles[k] == 0x41 ||
                    profiles[k] == 0x43 || profiles[k] == 0x14 || profiles[k] == 0x13)
                    e.canWrite = true;
        (void)current;
        out.push_back(e);
    }
    // Every entry is dropped from libburn's drive list, including those skipped above, while the
    // array that names them still exists; the array is freed afterwards.
    for (unsigned int i = 0; i < count; ++i)
        burn_drive_info_forget(&infos[i], 0);
    if (infos)
        burn_drive_info_free(infos);
    // By address, so that a new scan lists the drives in the same order
    // whatever order libburn found them in.
    std::sort(out.begin(), out.end(),
              [](const LibburnDriveEntry& a, const LibburnDriveEntry& b) { return a.address < b.address; });
    return out;
}

LibburnDriveEntry probeLibburnDrive(const std::string& address)
{
    // Grabbed without loading, so that probing a drive does not pull its tray in.
    Grab g(address, false);
    LibburnDriveEntry e;
    e.address = address;
    e.vendor = trimmed(g.info().vendor, sizeof g.info().vendor);
    e.product = trimmed(g.info().product, sizeof g.info().product);
    e.revision = trimmed(g.info().revision, sizeof g.info().revision);
    // A file has no recorder flags to go by and counts as writable by its address alone.
    e.canWrite = isStdio(address) || g.info().write_cdr || g.info().write_cdrw || g.info().write_dvdr ||
                 g.info().write_dvdram;
    return e;
}

LibburnDrive::LibburnDrive(LibburnDriveEntry entry) : entry_(std::move(entry)) {}
LibburnDrive::~LibburnDrive() = default;

DriveInfo LibburnDrive::info() const
{
    DriveInfo i;
    i.name = entry_.address;
    // "/dev/sr0" is shown as "sr0". The path below keeps the full address, which is what opens the
    // drive.
    if (i.name.rfind("/dev/", 0) == 0)
        i.name = i.name.substr(5);
    i.vendor = entry_.vendor;
    i.product = entry_.product;
    i.revision = entry_.revision;
    i.path = entry_.address;
    i.recorder = entry_.canWrite;
    return i;
}

namespace {

// Byte 4 onwards of a feature descriptor as the drive reported it when it
// was grabbed; empty when the drive does not have the feature.
std::vector<uint8_t> featureData(burn_drive* d, unsigned int code)
{
    unsigned char flags = 0, length = 0;
    unsigned char* data = nullptr;
    std::vector<uint8_t> out;
    if (burn_drive_get_feature(d, code, &flags, &length, &data, nullptr) > 0 && data != nullptr)
        out.assign(data, data + length);
    // libburn hands over an allocated copy, which belongs to the caller. free() accepts the null
    // pointer left when the feature is missing.
    std::free(data);
    return out;
}

} // namespace

DriveFeatures LibburnDrive::features()
{
    // The first successful answer is kept for the life of the object, including the region changes
    // left at that time. When the grab below throws, nothing is stored and the next call tries
    // again.
    if (features_)
        return *features_;
    DriveFeatures f;
    Grab g(entry_.address, false);
    burn_drive* d = g.drive();
    const burn_drive_info& info = g.info();
    // Connection and region are looked up through the device node, so other addresses keep the
    // defaults. The same holds for the region when its state cannot be read.
    if (entry_.address.rfind("/dev/", 0) == 0) {
        f.connection = sysfsConnection(entry_.address.substr(5));
        RegionState region;
        if (readRegionState(entry_.address, region)) {
            f.regionCode = region.regionCode;
            f.regionChangesLeft = region.changesLeft;
        }
    }
    char* serial = nullptr;
    int serialLength = 0;
    // The text is cut to the reported length and stripped of trailing blanks before libburn's
    // allocated buffer is freed.
    if (burn_drive_get_serial_no(d, &serial, &serialLength) == 1 && serial != nullptr)
        f.serial = trimmed(serial, static_cast<size_t>(serialLength));
    std::free(serial);
    f.bufferKb = std::max(0, info.buffer_size);
    f.testWrite = info.write_simulate;
    // The code of the interface takes four bytes, highest first: 00 00 00 07 gives 7. A shorter
    // descriptor leaves the name unset.
    if (const std::vector<uint8_t> core = featureData(d, 0x0001); core.size() >= 4)
        f.physicalInterface = physicalInterfaceName(uint32_t{core[0]} << 24 | uint32_t{core[1]} << 16 |
                                                    uint32_t{core[2]} << 8 | core[3]);
    // BUF: the drive protects against buffer under-run (CD track at once,
    // DVD-R/-RW write).
    for (unsigned int code : {0x002Du, 0x002Fu})
        if (const std::vector<uint8_t> data = featureData(d, code); !data.empty() && (data[0] & 0x40))
            f.underrunProtection = true;

    // The profiles the drive lists are the media it handles; libburn names
    // the media beyond CD-R/RW, DVD-R and DVD-RAM written only by them.
    int count = 0, profiles[64] = {};
    // libburn may fill up to 64 entries, hence the array sizes. If the call fails, count stays 0
    // and listed() finds nothing, so the table rests on the info flags alone.
    char current[64] = {};
    burn_drive_get_all_profiles(d, &count, profiles, current);
    auto listed = [&](std::initializer_list<int> wanted) {
        for (int k = 0; k < count; ++k)
            for (int w : wanted)
                if (profiles[k] == w)
                    return true;
        return false;
    };
    // The DVD+ features carry a Write bit of their own.
    auto writesPlus = [&](unsigned int feature, int profile) {
        const std::vector<uint8_t> data = featureData(d, feature);
        // A drive may list the profile without reporting the feature; the profile then decides.
        // When the descriptor is there, bit 0 of its first byte does.
        return data.empty() ? listed({profile}) : (data[0] & 1) != 0;
    };
    using enum TableMedium;
    // Each row combines libburn's own flags with the listed profiles. The DVD+ rows need the
    // profile as well as the write bit, so a drive that only reads such discs gets no write entry.
    const struct {
        TableMedium medium;
        bool reads;
        bool writes;
    } table[] = {
        {CdR, info.read_cdr || listed({0x09}), bool(info.write_cdr)},
        {CdRw, info.read_cdrw || listed({0x0a}), bool(info.write_cdrw)},
        {DvdR, info.read_dvdr || listed({0x11}), bool(info.write_dvdr)},
        {DvdRw, listed({0x13, 0x14}), listed({0x13, 0x14})},
        {DvdPlusR, listed({0x1b}), listed({0x1b}) && writesPlus(0x002B, 0x1b)},
        {DvdPlusRw, listed({0x1a}), listed({0x1a}) && writesPlus(0x002A, 0x1a)},
        {DvdRDl, listed({0x15, 0x16}), listed({0x15, 0x16})},
        {DvdRwDl, listed({0x17}), listed({0x17})},
        {DvdPlusRDl, listed({0x2b}), listed({0x2b}) && writesPlus(0x003B, 0x2b)},
        {DvdPlusRwDl, listed({0x2a}), listed({0x2a}) && writesPlus(0x003A, 0x2a)},
        {BdR, listed({0x41, 0x42}), listed({0x41, 0x42})},
        {BdRe, listed({0x43}), listed({0x43})},
        {DvdRam, info.read_dvdram || listed({0x12}), bool(info.write_dvdram)},
        {DvdRom, info.read_dvdrom || listed({0x10}), false},
        {BdRom, listed({0x40}), false},
    };
    for (const auto& row : table) {
        // A medium the drive can write is also entered as readable, even when only the write flag
        // was reported.
        if (row.reads || row.writes)
            f.reads.add(row.medium);
        if (row.writes)
            f.writes.add(row.medium);
    }
    features_ = f;
    return f;
}

MediumState LibburnDrive::medium()
{
    // The default grab loads the medium, so asking for the state can close an open tray.
    Grab g(entry_.address);
    burn_drive* d = g.drive();
    MediumState m;
    burn_disc_status status = burn_disc_get_status(d);
    // Nothing usable is in the drive: the untouched state goes back, without a type.
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY || status == BURN_DISC_UNSUITABLE)
        return m;
    int profile = profileOf(d);
    m.type = mediumTypeForProfile(profile);
    if (m.type == MediumType::Unknown)
        return m;
    m.present = true;
    // A full overwritable medium can still be written, so only the sequential kinds count as
    // closed.
    m.closed = status == BURN_DISC_FULL && !isRandomAccessProfile(profile);

    if (burn_disc* disc = burn_drive_get_disc(d)) {
        int nsessions = 0;
        burn_session** sessions = burn_disc_get_sessions(disc, &nsessions);
        int trackNo = 0;
        for (int s = 0; s < nsessions; ++s) {
            int ntracks = 0;
            burn_track** tracks = burn_session_get_tracks(sessions[s], &ntracks);
            SessionRecord rec;
            rec.number = s + 1;
            for (int t = 0; t < ntracks; ++t) {
                burn_toc_entry e;
                std::memset(&e, 0, sizeof e);
                burn_track_get_entry(tracks[t], &e);
                // Without this bit the entry has no valid start and length in blocks. The track is
                // skipped before trackNo is raised, so the numbers given out have no gaps.
                if (!(e.extensions_valid & 1))
                    continue;
                TrackRecord tr;
                // Numbering runs on through the sessions: after a first session of two tracks, the
                // second one begins with track 3.
                tr.number = ++trackNo;
                tr.session = rec.number;
                tr.start = static_cast<uint32_t>(e.start_lba);
                tr.count = static_cast<uint32_t>(e.track_blocks);
                // Bit 2 of the control field marks a data track in a CD's table of contents;
                // without it the track is audio.
                tr.format = (e.control & 4) ? TrackFormat::Mode1 : TrackFormat::Audio;
                if (rec.tracks.empty())
                    rec.start = tr.start;
                // The session reaches from its first track to the end of the latest one, gaps
                // included: tracks at 0 with 1000 sectors and at 1150 with 500 give 1650.
                rec.count = tr.start + tr.count - rec.start;
                rec.tracks.push_back(tr);
            }
            // A session without one valid track would have no start, so it is left out.
            if (!rec.tracks.empty())
                m.sessions.push_back(rec);
        }
        burn_disc_free(disc);
    }

    // Overwritable media have no session list, so the recorded extent is presented as one data
    // track from sector 0. If no extent is found the medium has no sessions at all.
    if (isRandomAccessProfile(profile) && m.sessions.empty()) {
        if (std::optional<uint32_t> end = recordedEnd(d, profile)) {
            SessionRecord rec;
            rec.number = 1;
            rec.count = *end;
            rec.tracks.push_back(trackRecord(1, 1, 0, *end, TrackFormat::Mode1));
            m.sessions.push_back(rec);
        }
    }

    burn_write_opts* o = burn_write_opts_new(d);
    // An appendable disc is asked for its next writable address and a blank one starts at 0. In
    // other cases nwa keeps its default.
    if (!isRandomAccessProfile(profile) && status == BURN_DISC_APPENDABLE) {
        int lba = 0, nwa = 0;
        if (burn_disc_track_lba_nwa(d, o, 0, &lba, &nwa) == 1)
            m.nwa = static_cast<uint32_t>(nwa);
    } else if (status == BURN_DISC_BLANK && !isRandomAccessProfile(profile)) {
        m.nwa = 0;
    }
    off_t freeBytes = burn_disc_available_space(d, o);
    burn_write_opts_free(o);
    if (isRandomAccessProfile(profile)) {
        // Available space on overwritable media counts from the start.
        int cap = 0;
        m.capacity = freeBytes > 0 ? static_cast<uint64_t>(freeBytes) / fs::kSectorSize : 0;
        // For a file the readable size may exceed the space reported as available; the larger of
        // the two is taken.
        if (profile == 0xffff && burn_get_read_capacity(d, &cap, 0) == 1 && uint64_t(cap) > m.capacity)
            m.capacity = static_cast<uint64_t>(cap);
        // The recorded end can lie beyond what the drive reports, as it may come from the volume
        // descriptor. The capacity is raised to it, so that the used part never exceeds the whole.
        if (m.capacity < m.end())
            m.capacity = m.end();
    } else {
        // Here the free space counts from the next writable sector: address 100000 with 200000
        // sectors free gives a capacity of 300000. A negative or zero answer adds nothing.
        m.capacity = uint64_t{m.nextWritable()} + (freeBytes > 0 ? static_cast<uint64_t>(freeBytes) / fs::kSectorSize : 0);
    }
    return m;
}

namespace {

// The drive's speeds for the loaded medium, write or read ones, in whole
// factors of 1x and the component's KB/s units, highest first.
SpeedList speedsOf(burn_drive* d, MediumType type, bool write)
{
    std::vector<int> out;
    burn_speed_descriptor* list = nullptr;
    if (burn_drive_get_speedlist(d, &list) == 1 && list) {
        for (burn_speed_descriptor* s = list; s; s = s->next) {
            const int speed = write ? s->write_speed : s->read_speed;
            if (speed <= 0)
                continue;
            // Adding 0.5 rounds to the nearest factor. A CD speed of 8467 divided by 176.4 is
            // 47.998, which plain truncation would turn into 47 instead of 48.
            int factor = static_cast<int>(speed / libburnSpeedUnit(type) + 0.5);
            if (factor < 1)
                factor = 1;
            int kbps = factor * speedUnit(type);
            // Descriptors that round to the same factor are listed once.
            if (std::find(out.begin(), out.end(), kbps) == out.end())
                out.push_back(kbps);
        }
        burn_drive_free_speedlist(&list);
    }
    // Sorting over reverse iterators puts the highest speed first.
    std::sort(out.rbegin(), out.rend());
    return {out};
}

// A speed in the component's KB/s as libburn counts it (1000 bytes a
// second); 0 asks for the drive's highest.
int libburnSpeed(int kbps, MediumType type)
{
    if (kbps <= 0)
        return 0;
    // A speed below 1x is raised to 1x; a factor of 0 would ask libburn for its maximum instead.
    const int factor = std::max(1, kbps / speedUnit(type));
    // Adding 0.999 before the cut rounds up, so the drive is not asked for less than the factor:
    // CD 4x is 705.6 and becomes 706, while DVD 8x is exactly 11080 and stays.
    return static_cast<int>(factor * libburnSpeedUnit(type) + 0.999);
}

} // namespace

SpeedList LibburnDrive::writeSpeeds(const MediumState& m)
{
    if (!m.present)
        return {};
    Grab g(entry_.address);
    return speedsOf(g.drive(), m.type, true);
}

SpeedList LibburnDrive::readSpeeds(const MediumState& m)
{
    if (!m.present)
        return {};
    Grab g(entry_.address);
    return speedsOf(g.drive(), m.type, false);
}

std::vector<uint8_t> LibburnDrive::cdTextPacks()
{
    Grab g(entry_.address);
    unsigned char* packs = nullptr;
    int count = 0;
    std::vector<uint8_t> out;
    // Each pack has 18 bytes, so 3 packs give 54. With no CD-Text the result is empty, which is
    // not an error.
    if (burn_disc_get_leadin_text(g.drive(), &packs, &count, 0) == 1 && packs && count > 0)
        out.assign(packs, packs + static_cast<size_t>(count) * 18);
    // The pack buffer is allocated by libburn and owned by the caller; the copy in `out` does not
    // depend on it.
    std::free(packs);
    return out;
}

namespace {

class LibburnSectorSource : public fs::SectorSource {
public:
    LibburnSectorSource(std::shared_ptr<Grab> grab, int readKbps) : grab_(std::move(grab))
    {
        // The medium's profile is needed to convert the factor, as 1x differs between CD, DVD and
        // Blu-ray. With 0 the drive keeps the speed it has.
        if (readKbps > 0)
            burn_drive_set_speed(grab_->drive(), libburnSpeed(readKbps, mediumTypeForProfile(profileOf(grab_->drive()))), 0);
        int cap = 0;
        // When the capacity cannot be read, count_ stays 0 and read() refuses every sector.
        if (burn_get_read_capacity(grab_->drive(), &cap, 0) == 1 && cap > 0)
            count_ = static_cast<uint64_t>(cap);
    }
    uint64_t sectorCount() const override { return count_; }
    bool read(uint64_t lba, uint32_t count, uint8_t* out) override
    {
        if (lba + count > count_)
            return false;
        off_t got = 0;
        int r = burn_read_data(grab_->drive(), static_cast<off_t>(lba * fs::kSectorSize), reinterpret_cast<char*>(out),
                               static_cast<off_t>(count) * fs::kSectorSize, &got, 2 | 4);
        // A short read counts as failed, so on true the whole buffer has been filled.
        return r == 1 && got == static_cast<off_t>(count) * fs::kSectorSize;
    }

private:
    std::shared_ptr<Grab> grab_;
    uint64_t count_ = 0;
};

class LibburnAudioSource : public RawSectorSource {
public:
    LibburnAudioSource(std::shared_ptr<Grab> grab, int readKbps) : grab_(std::move(grab))
    {
        // Audio sectors exist only on CDs, so the CD unit is used without asking for the profile.
        if (readKbps > 0)
            burn_drive_set_speed(grab_->drive(), libburnSpeed(readKbps, MediumType::CdRom), 0);
    }
    bool read(uint64_t lba, uint32_t count, bool subchannel, uint8_t* out) override
    {
        // libburn takes the address as an int and this call gives no subchannel, so neither
        // request can be met here.
        if (subchannel || lba > 0x7fffffff)
            return false;
        const off_t want = static_cast<off_t>(count) * kRawSectorBytes;
        off_t got = 0;
        // Bit 1: no message for a read error, bit 2: no second try sector by
        // sector (the caller's read policy narrows a failed run itself).
        return burn_read_audio(grab_->drive(), static_cast<int>(lba), reinterpret_cast<char*>(out), want, &got, 2 | 4) ==
                   1 &&
               got == want;
    }

private:
    std::shared_ptr<Grab> grab_;
};

// Whole sectors of a CD in a drive: runs of audio sectors without
// subchannel through libburn's audio reads, everything else (data sectors
// with their headers and error codes, the subchannel) through READ CD on
// the drive's device node.
class DriveRawSource : public RawSectorSource {
public:
    DriveRawSource(std::unique_ptr<RawSectorSource> audio, std::unique_ptr<RawSectorSource> readCd,
                   std::vector<std::pair<uint64_t, uint64_t>> audioRanges)
        : audio_(std::move(audio)), readCd_(std::move(readCd)), audioRanges_(std::move(audioRanges))
    {
    }
    bool read(uint64_t lba, uint32_t count, bool subchannel, uint8_t* out) override
    {
        // The run has to lie inside one range as a whole. With tracks at [0, 1000) and [1000,
        // 2000), 20 sectors from 990 fit neither and go through READ CD, although all of them are
        // audio.
        const bool allAudio = std::any_of(audioRanges_.begin(), audioRanges_.end(), [&](const auto& r) {
            return lba >= r.first && lba + count <= r.second;
        });
        if (!subchannel && allAudio)
            return audio_->read(lba, count, false, out);
        // readCd_ may be null; reads that need it then fail, while plain audio reads go on
        // working.
        return readCd_ && readCd_->read(lba, count, subchannel, out);
    }

private:
    std::unique_ptr<RawSectorSource> audio_, readCd_;
    std::vector<std::pair<uint64_t, uint64_t>> audioRanges_; // [from, to) of audio tracks, pregaps included
};

// Bytes between our builder (producer, the burn thread) and libburn's
// writer thread (consumer, through the burn_source read callback).
class ByteRing {
public:
    explicit ByteRing(size_t capacity) : buf_(capacity) {}

    // Blocks while full; false when the consumer is gone or cancelled.
    bool push(const uint8_t* data, size_t size, const std::function<bool()>& consumerAlive)
    {
        while (size > 0) {
            // The lock is taken anew for each piece, which lets the consumer drain the ring
            // between pieces. Data larger than the ring therefore passes through in several
            // rounds.
            std::unique_lock lock(m_);
            while (used_ == buf_.size() && !cancelled_) {
                // The consumer is checked only after 100 ms without a wake-up, so a normal run
                // seldom asks the drive. The callback runs with the ring's lock held and must not
                // call back into the ring.
                if (cv_.wait_for(lock, 100ms) == std::cv_status::timeout && !consumerAlive())
                    return false;
            }
            if (cancelled_)
                return false;
            // used_ is below the capacity at this point, so at least one byte is moved in each
            // round. The write position wraps: with 10 bytes of room, head_ 8 and used_ 1, the
            // next bytes go to places 9, 0 and 1.
            size_t n = std::min(size, buf_.size() - used_);
            for (size_t i = 0; i < n; ++i)
                buf_[(head_ + used_ + i) % buf_.size()] = data[i];
            used_ += n;
            data += n;
            size -= n;
            cv_.notify_all();
        }
        return true;
    }
    // Blocks while empty; returns bytes given (0 at the end, -1 when cancelled).
    int pop(uint8_t* out, int size)
    {
        std::unique_lock lock(m_);
        // Waits for the whole request, so a short answer can occur only after finish(). The size
        // must not exceed the ring's capacity, as that much could never be there at once.
        cv_.wait(lock, [&] { return used_ >= static_cast<size_t>(size) || eof_ || cancelled_; });
        // Cancelling takes precedence over bytes still in the ring; -1 tells libburn that the
        // source failed, not that it ended.
        if (cancelled_)
            return -1;
        size_t n = std::min(used_, static_cast<size_t>(size));
        for (size_t i = 0; i < n; ++i)
            out[i] = buf_[(head_ + i) % buf_.size()];
        head_ = (head_ + n) % buf_.size();
        used_ -= n;
        cv_.notify_all();
        return static_cast<int>(n);
    }
    void finish()
    {
        // The bytes still in the ring are handed out first; pop() returns 0 once they are gone.
        std::lock_guard lock(m_);
        eof_ = true;
        cv_.notify_all();
    }
    void cancel()
    {
        // Wakes both sides: a blocked push() gives false and a blocked pop() gives -1. The flag is
        // not cleared again, so the ring cannot be used for another run.
        std::lock_guard lock(m_);
        cancelled_ = true;
        cv_.notify_all();
    }
    float fill() const
    {
        std::lock_guard lock(m_);
        return buf_.empty() ? 0.f : 100.f * static_cast<float>(used_) / static_cast<float>(buf_.size());
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<uint8_t> buf_;
    size_t head_ = 0, used_ = 0;
    bool eof_ = false, cancelled_ = false;
};

// How full the drive's own buffer is, 0..100.
float bufferFill(burn_drive* d)
{
    burn_progress p;
    // Zeroed first, so that figures libburn does not fill in read as "no buffer" and give 0 rather
    // than chance values.
    std::memset(&p, 0, sizeof p);
    burn_drive_get_status(d, &p);
    if (p.buffer_capacity == 0)
        return 0;
    // The drive reports the free part: with a capacity of 4 MB and 1 MB available the buffer is 75
    // percent full.
    return 100.f * static_cast<float>(p.buffer_capacity - p.buffer_available) / static_cast<float>(p.buffer_capacity);
}

// One of these belongs to each track source. The size is the track's own, whereas the ring is
// borrowed, is the same for all tracks of a run, and has to outlive the sources.
struct SourceData {
    ByteRing* ring;
    off_t size;
};

// Called in libburn's writing thread. pop() blocks there until the builder has delivered enough,
// which is how the two threads keep pace.
int sourceRead(burn_source* s, unsigned char* buffer, int size)
{
    return static_cast<SourceData*>(s->data)->ring->pop(buffer, size);
}
off_t sourceSize(burn_source* s) { return static_cast<SourceData*>(s->data)->size; }
int sourceSetSize(burn_source* s, off_t size)
{
    static_cast<SourceData*>(s->data)->size = size;
    return 1;
}
// Frees the track's own record only; the ring belongs to the LibburnRun.
void sourceFree(burn_source* s) { delete static_cast<SourceData*>(s->data); }

burn_source* ringSource(ByteRing& ring, off_t size)
{
    // libburn releases the structure with free(), so it has to come from the C allocator. calloc()
    // also leaves the callbacks not set below as null.
    auto* src = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
    if (!src)
        throw DeviceError(eeDeviceError, "out of memory");
    src->refcount = 1;
    src->read = sourceRead;
    src->get_size = sourceSize;
    src->set_size = sourceSetSize;
    src->free_data = sourceFree;
    src->data = new SourceData{&ring, size};
    return src;
}

// What both libburn writers share: the drive, the write options, the disc
// handed to libburn's writing thread and the ring its track sources pull
// from.
class LibburnRun : public SessionWriter {
public:
    void abandon() noexcept override
    {
        if (done_)
            return;
        done_ = true;
        cancelWriting();
    }
    float deviceBuffer() const override { return bufferFill(grab_.drive()); }
    float cache() const override { return ring_.fill(); }

protected:
    // The ring holds at least 1 MiB, however small a cache was asked for, which keeps it larger
    // than the chunks libburn's thread requests.
    LibburnRun(const std::string& address, const WriteRequest& request, size_t cacheBytes)
        : grab_(address), ring_(std::max<size_t>(cacheBytes, size_t{1} << 20))
    {
        opts_ = burn_write_opts_new(grab_.drive());
        burn_write_opts_set_perform_opc(opts_, request.performOpc ? 1 : 0);
        burn_write_opts_set_underrun_proof(opts_, request.underrunProtection ? 1 : 0);
        burn_write_opts_set_simulate(opts_, request.testWrite ? 1 : 0);
    }
    // Runs after the derived destructor has stopped the writing thread and before grab_ is
    // destroyed, so the libburn objects are freed while the drive is still held.
    ~LibburnRun() { cleanup(); }

    // A track of `mode` whose source gives `bytes` from the ring.
    burn_track* addTrack(int mode, off_t bytes)
    {
        // The session is made with the first track, so a random-access run, which adds none, never
        // has one.
        if (!session_)
            session_ = burn_session_create();
        burn_track* t = burn_track_create();
        burn_track_define_data(t, 0, 0, 1, mode);
        burn_source* src = ringSource(ring_, bytes);
        burn_track_set_source(t, src);
        burn_source_free(src); // the track holds the remaining reference
        burn_session_add_track(session_, t, BURN_POS_END);
        // Adding the track to the session leaves our own reference in place; it is kept here for
        // cleanup() to give back.
        tracks_.push_back(t);
        return t;
    }

    // Starts libburn's writing thread on the disc of the session, once the
    // drive agrees that it begins at `start`.
    void startWriting(uint32_t start)
    {
        burn_drive* d = grab_.drive();
        int lba = 0, nwa = 0;
        // A session made for another address would hold wrong block addresses in its file system,
        // so a mismatch is refused before anything is written. If the drive names no address, the
        // write starts without this comparison.
        if (burn_disc_track_lba_nwa(d, opts_, 0, &lba, &nwa) == 1 && static_cast<uint32_t>(nwa) != start) {
            cleanup();
            throw DeviceError(eeInvalidArgument, "the session must start at sector " + std::to_string(nwa));
        }
        burn_disc_write(opts_, disc_);
        burn_progress p;
        // While the thread is being spawned the status does not yet describe the write. Waiting
        // here lets feed() and waitIdle() take a later idle status as the end of the run.
        while (burn_drive_get_status(d, &p) == BURN_DRIVE_SPAWNING)
            std::this_thread::sleep_for(1ms);
        started_ = true;
    }

    // Hands bytes to the tracks' sources; false once the drive stopped.
    bool feed(const uint8_t* data, size_t size)
    {
        burn_drive* d = grab_.drive();
        // A drive that has become idle has no reader for the ring any more. Without this test a
        // full ring would block the builder for good after a write error.
        return ring_.push(data, size, [d] { return burn_drive_get_status(d, nullptr) != BURN_DRIVE_IDLE; });
    }

    // All bytes are in: waits for the drive; false when it wrote badly.
    bool endWriting()
    {
        // The end has to be marked before the wait: otherwise the writing thread could sit in
        // pop() waiting for more bytes, and the drive would never become idle.
        ring_.finish();
        grab_.waitIdle();
        return burn_drive_wrote_well(grab_.drive());
    }

    void cancelWriting() noexcept
    {
        // The ring is cancelled first to free a thread blocked in pop(); only then can the drive
        // react to the cancel and become idle. If the thread was never started there is nothing to
        // wait for.
        ring_.cancel();
        if (started_) {
            burn_drive_cancel(grab_.drive());
            grab_.waitIdle();
        }
    }

    // Each pointer is cleared once freed, so calling this twice is harmless: a constructor may
    // clean up before it throws, and the destructor of this base then runs as well.
    void cleanup()
    {
        if (disc_) {
            burn_disc_free(disc_);
            disc_ = nullptr;
        }
        if (session_) {
            burn_session_free(session_);
            session_ = nullptr;
        }
        for (burn_track* t : tracks_)
            burn_track_free(t);
        tracks_.clear();
        if (opts_) {
            burn_write_opts_free(opts_);
            opts_ = nullptr;
        }
    }

    Grab grab_;
    ByteRing ring_;
    burn_write_opts* opts_ = nullptr;
    burn_disc* disc_ = nullptr;
    burn_session* session_ = nullptr;
    std::vector<burn_track*> tracks_;
    bool started_ = false;
    bool done_ = false; // finished or abandoned
};

class LibburnWriter : public LibburnRun {
public:
    LibburnWriter(const std::string& address, const WriteRequest& request, int profile, size_t cacheBytes)
        : LibburnRun(address, request, cacheBytes), request_(request), randomAccess_(isRandomAccessProfile(profile))
    {
        burn_drive* d = grab_.drive();
        // Random-access media have no sessions to keep open.
        burn_write_opts_set_multi(opts_, request.closeMedium || randomAccess_ ? 0 : 1);
        // The start address goes in as bytes: sector 1000 becomes byte 2048000.
        if (randomAccess_)
            burn_write_opts_set_start_byte(opts_, static_cast<off_t>(request.start) * fs::kSectorSize);
        if (request.speed > 0) {
            const MediumType type = mediumTypeForProfile(profile);
            // The requested speed is cut down to a whole factor of 1x, with 1 as the least, and
            // then expressed in libburn's unit.
            int factor = std::max(1, request.speed / speedUnit(type));
            burn_drive_set_speed(d, 0, static_cast<int>(factor * libburnSpeedUnit(type)));
        } else {
            burn_drive_set_speed(d, 0, 0);
        }

        if (randomAccess_) {
            // Overwritable media take the session through synchronous
            // random-access writes: no libburn writing thread is left
            // behind that could still touch the drive when the head is
            // rewritten after the session.
            return;
        }
        disc_ = burn_disc_create();
        // The whole session is one mode 1 track, and its size has to be known now, before the
        // first sector arrives. finish() checks that this many sectors really came.
        addTrack(BURN_MODE1, static_cast<off_t>(request.sectors) * fs::kSectorSize);
        burn_disc_add_session(disc_, session_, BURN_POS_END);

        if (request.mode != WriteMode::Auto) {
            // Every mode other than session at once and raw is written track at once.
            int type = request.mode == WriteMode::Sao   ? BURN_WRITE_SAO
                       : request.mode == WriteMode::Raw ? BURN_WRITE_RAW
                                                        : BURN_WRITE_TAO;
            burn_write_opts_set_write_type(opts_, static_cast<burn_write_types>(type), BURN_BLOCK_MODE1);
        } else {
            char reasons[BURN_REASONS_LEN] = {};
            // libburn picks a write type that suits the drive, the medium and this disc layout, so
            // the disc has to be complete before the call. On failure `reasons` says what stood in
            // the way.
            if (burn_write_opts_auto_write_type(opts_, disc_, reasons, 0) == BURN_WRITE_NONE) {
                cleanup();
                throw DeviceError(eeMediumNotWritable, std::string("the drive cannot write this medium: ") + reasons);
            }
        }
        startWriting(request.start);
    }

    ~LibburnWriter() override
    {
        // A writer dropped without finish(), for example while an exception unwinds, must stop
        // libburn's thread here, as that thread still reads from the ring that is about to be
        // destroyed.
        if (!done_)
            abandon();
    }

    void write(const uint8_t* data, uint32_t count) override
    {
        if (randomAccess_) {
            // written_ doubles as the write position: a session starting at 1000 with 32 sectors
            // done goes on at 1032. It moves only after the whole call succeeded.
            writeRandom(request_.start + written_, data, count);
            written_ += count;
            return;
        }
        if (!feed(data, size_t{count} * fs::kSectorSize))
            throw fs::FsError(fs::errWriteFailed, libburnMessage("the drive stopped taking data"));
        written_ += count;
    }

    void writeAt(uint32_t lba, const uint8_t* data, uint32_t count) override
    {
        // Only sectors before the session may be replaced. With a start of 1024, 16 sectors at 16
        // are accepted, while 8 sectors at 1020 would reach 1028 and are refused.
        if (!randomAccess_ || uint64_t{lba} + count > request_.start)
            throw fs::FsError(fs::errWriteFailed, "the medium cannot be overwritten there");
        // The data is copied and held back until finish(). An aborted session thus leaves the old
        // head on the disc, still describing the old contents.
        head_.push_back({lba, std::vector<uint8_t>(data, data + size_t{count} * fs::kSectorSize)});
    }

    void finish() override
    {
        // Set before anything can throw: the steps below wait for the drive themselves, so the
        // destructor has nothing left to cancel.
        done_ = true;
        if (randomAccess_) {
            // Flush the drive's buffer so the session is recorded before the
            // head that points to it is rewritten.
            if (written_ != request_.sectors || burn_random_access_write(grab_.drive(), 0, nullptr, 0, 1) != 1)
                throw DeviceError(eeWriteFailed, libburnMessage("the drive reported a write error"));
        } else if (!endWriting() || written_ != request_.sectors) {
            throw DeviceError(eeWriteFailed, libburnMessage("the drive reported a write error"));
        }
        // Reached only when the session is complete and recorded. The parts go out in the order
        // they were given, each with a flush; on sequential media the list is empty because
        // writeAt() refused them.
        for (HeadPart& part : head_) {
            if (burn_random_access_write(grab_.drive(), static_cast<off_t>(part.lba) * fs::kSectorSize,
                                         reinterpret_cast<char*>(part.data.data()),
                                         static_cast<off_t>(part.data.size()), 1) != 1)
                throw DeviceError(eeWriteFailed, libburnMessage("the drive could not update the file system"));
        }
    }

private:
    // Writes in pieces of 16 sectors (32 KiB), the alignment every
    // overwritable medium accepts; the call returns once the drive has the
    // data.
    void writeRandom(uint64_t lba, const uint8_t* data, uint32_t count)
    {
        constexpr uint32_t kPiece = 16;
        while (count > 0) {
            // A call with 40 sectors goes out as 16, 16 and 8. The pieces are not flushed one by
            // one; finish() does that once for all of them.
            const uint32_t n = std::min(count, kPiece);
            if (burn_random_access_write(grab_.drive(), static_cast<off_t>(lba) * fs::kSectorSize,
                                         reinterpret_cast<char*>(const_cast<uint8_t*>(data)),
                                         static_cast<off_t>(n) * fs::kSectorSize, 0) != 1)
                throw fs::FsError(fs::errWriteFailed, libburnMessage("the drive stopped taking data"));
            lba += n;
            data += size_t{n} * fs::kSectorSize;
            count -= n;
        }
    }

    struct HeadPart {
        uint32_t lba;
        std::vector<uint8_t> data;
    };
    WriteRequest request_;
    bool randomAccess_;
    uint32_t written_ = 0;
    std::vector<HeadPart> head_;
};

// A CD session of tracks: each track's source pulls from one ring in the
// order libburn writes them, which is the order the sectors arrive in.
// Audio goes as its 2352 bytes, mode 1 data as the user data of its sectors;
// the pregaps the drive makes itself are not sent, nor the subchannel,
// which libburn composes.
class LibburnCdWriter : public LibburnRun {
public:
    // Needs request.cd to be set. The plan comes from the same libburnPlanOf() call that
    // checkLayout() makes before the drive is touched.
    LibburnCdWriter(const std::string& address, const WriteRequest& request, size_t cacheBytes)
        : LibburnRun(address, request, cacheBytes), request_(request), plan_(libburnPlanOf(*request.cd, request.mode))
    {
        burn_write_opts_set_multi(opts_, request.closeMedium ? 0 : 1);
        // 1x is 150 in the component's unit and 176.4 in libburn's: a speed of 1200 is factor 8
        // and becomes 1411. 0 asks for the highest speed.
        burn_drive_set_speed(grab_.drive(), 0, request.speed > 0 ? int(std::max(1, request.speed / 150) * 176.4) : 0);
        if (!request.cd->mcn.empty()) {
            unsigned char mcn[13];
            // The catalogue number is passed as exactly 13 characters without a terminator, so one
            // that is set has to be that long.
            std::memcpy(mcn, request.cd->mcn.data(), 13);
            burn_write_opts_set_mediacatalog(opts_, mcn);
            burn_write_opts_set_has_mediacatalog(opts_, 1);
        }
        disc_ = burn_disc_create();
        for (const LibburnTrackPlan& p : plan_.tracks) {
            // The tracks are added in plan order, which has to be the order their sectors arrive
            // in: with a single ring, each source simply takes the next bytes up to its own size.
            burn_track* t = addTrack(p.mode, off_t(p.sourceSectors) * p.sectorBytes);
            if (!p.isrc.empty()) {
                char isrc[13];
                // An ISRC has 12 characters; the 13th place is for the terminator, as libburn
                // reads this one as a string.
                std::memcpy(isrc, p.isrc.data(), 12);
                isrc[12] = 0;
                burn_track_set_isrc_string(t, isrc, 0);
            }
            // When the source contains the pregap, the first entry is index 0: {0, 150} puts index
            // 0 at 0 and index 1 at 150. Without it the first entry is index 1.
            for (size_t i = 0; i < p.indexes.size(); ++i)
                burn_track_set_index(t, int(p.pregapInSource ? i : i + 1), p.indexes[i], 0);
        }
        // Track numbers on the disc start with the first planned track, so the plan must not be
        // empty.
        burn_session_set_start_tno(session_, plan_.tracks.front().number, 0);
        // Needs the session with its tracks in place, and has to come before startWriting() hands
        // the disc to libburn's thread.
        attachCdText(session_, tracks_, *request.cd);
        burn_disc_add_session(disc_, session_, BURN_POS_END);
        burn_write_opts_set_write_type(opts_, static_cast<burn_write_types>(plan_.writeType),
                                       static_cast<burn_block_types>(plan_.blockType));
        startWriting(request.start);
    }

    ~LibburnCdWriter() override
    {
        if (!done_)
            abandon();
    }

    void write(const uint8_t*, uint32_t) override
    {
        throw fs::FsError(fs::errWriteFailed, "this session takes whole CD sectors");
    }
    void writeAt(uint32_t, const uint8_t*, uint32_t) override
    {
        throw fs::FsError(fs::errWriteFailed, "a CD cannot be overwritten");
    }

    void writeRaw(const uint8_t* data, uint32_t count) override
    {
        // The distance from one sector to the next in the caller's buffer. A track may take fewer
        // bytes than that, and the rest of the sector is passed over.
        const uint32_t step = rawSectorBytes(request_);
        for (uint32_t i = 0; i < count; ++i) {
            // The absolute address decides which track a sector belongs to, so one call may run
            // across a track boundary or a pregap.
            const uint32_t lba = request_.start + written_ + i;
            const uint8_t* sector = data + size_t{i} * step;
            const LibburnTrackPlan* track = nullptr;
            for (const LibburnTrackPlan& p : plan_.tracks)
                if (lba >= p.firstSector && lba < p.firstSector + p.sourceSectors)
                    track = &p;
            if (!track)
                continue; // a pregap the drive makes
            // A mode 1 sector starts with 12 bytes of sync and 4 of header; its 2048 bytes of user
            // data begin at offset 16. Other tracks send their sector from its first byte.
            if (!feed(track->sectorBytes == 2048 ? sector + 16 : sector, track->sectorBytes))
                throw fs::FsError(fs::errWriteFailed, libburnMessage("the drive stopped taking data"));
        }
        // Sectors that were skipped as pregaps count as well, since the total checked in finish()
        // is that of the session, not of the bytes fed.
        written_ += count;
    }

    void finish() override
    {
        done_ = true;
        // endWriting() is evaluated first, so the thread has ended even when the sector count
        // turns out wrong.
        if (!endWriting() || written_ != request_.sectors)
            throw DeviceError(eeWriteFailed, libburnMessage("the drive reported a write error"));
    }

private:
    WriteRequest request_;
    LibburnSessionPlan plan_;
    uint32_t written_ = 0;
};

// The head of a random-access medium that makes readers see it blank: the
// volume descriptors from sector 16 and the UDF anchor at 256.
void zeroHead(burn_drive* d)
{
    // 288 sectors reach past sector 256 and are a multiple of 16, the piece size that overwritable
    // media accept.
    std::vector<char> zeros(size_t{288} * fs::kSectorSize, 0);
    if (burn_random_access_write(d, 0, zeros.data(), static_cast<off_t>(zeros.size()), 1) != 1)
        throw DeviceError(eeWriteFailed, libburnMessage("the drive could not erase the disc"));
}

// The grab the drive's open sector sources share: a CD copy reads user
// data and whole sectors of one drive at once, and libburn opens a drive
// exclusively, so a second grab of it would fail while the first is held.
// The sources are read by one thread at a time.
std::shared_ptr<Grab> sharedGrab(std::mutex& lock, std::weak_ptr<void>& held, const std::string& address)
{
    std::lock_guard guard(lock);
    // The drive object keeps only a weak reference, so it never holds the drive itself: once the
    // last source is gone, the next call grabs afresh. The void type hides Grab from the header,
    // and the cast back is valid because only this function stores into it.
    if (std::shared_ptr<void> g = held.lock())
        return std::static_pointer_cast<Grab>(g);
    auto grab = std::make_shared<Grab>(address);
    held = grab;
    return grab;
}

} // namespace

std::unique_ptr<fs::SectorSource> LibburnDrive::openSectors()
{
    return std::make_unique<LibburnSectorSource>(sharedGrab(readerLock_, reader_, entry_.address), readSpeed());
}

std::unique_ptr<RawSectorSource> LibburnDrive::openRawSectors()
{
    // A file has no raw CD sectors to offer; null says so without touching it.
    if (isStdio(entry_.address))
        return nullptr;
    const MediumState m = medium();
    if (!m.present || mediumClass(m.type) != MediumClass::Cd)
        return nullptr;
    std::vector<std::pair<uint64_t, uint64_t>> audio;
    // Ranges start at the pregap and end just after the track: start 10000, pregap 150 and length
    // 5000 give [9850, 15000). A pregap longer than the start is cut, as the subtraction would
    // otherwise wrap below zero.
    for (const SessionRecord& s : m.sessions)
        for (const TrackRecord& t : s.tracks)
            if (t.format == TrackFormat::Audio)
                audio.emplace_back(t.start - std::min(t.pregap, t.start), uint64_t{t.start} + m.trackLength(t));
    auto audioReads = std::make_unique<LibburnAudioSource>(sharedGrab(readerLock_, reader_, entry_.address), readSpeed());
    return std::make_unique<DriveRawSource>(std::move(audioReads), openReadCdSource(entry_.address), std::move(audio));
}

void LibburnDrive::checkLayout(const CdLayout& layout, WriteMode mode) const
{
    validateLayout(layout);
    // The plan is built and thrown away; what matters is whether the layout can be planned at all
    // in this mode.
    libburnPlanOf(layout, mode);
}

std::unique_ptr<SessionWriter> LibburnDrive::beginWrite(const WriteRequest& request)
{
    if (request.cd) {
        checkLayout(*request.cd, request.mode);
        // This grab ends with the block, because the writer below takes the drive for itself. The
        // layout was checked before it, so a bad one does not reach the drive.
        Grab g(entry_.address);
        const MediumType type = mediumTypeForProfile(profileOf(g.drive()));
        if (type != MediumType::CdR && type != MediumType::CdRw)
            throw DeviceError(eeMediumNotWritable, "CD tracks need a CD-R or CD-RW");
    }
    // The cache is limited to 1 GiB, here and for the other writer; LibburnRun sets the lower
    // limit.
    if (request.cd)
        return std::make_unique<LibburnCdWriter>(entry_.address, request,
                                                 static_cast<size_t>(std::min<uint64_t>(request.cacheBytes, uint64_t{1} << 30)));
    int profile = 0;
    {
        Grab g(entry_.address);
        profile = profileOf(g.drive());
        burn_disc_status status = burn_disc_get_status(g.drive());
        if (status == BURN_DISC_EMPTY)
            throw DeviceError(eeNoMedium, "There is no disc in the drive.");
        if (status == BURN_DISC_FULL && !isRandomAccessProfile(profile))
            throw DeviceError(eeMediumNotWritable, "the disc is closed; no session can be added");
        burn_write_opts* o = burn_write_opts_new(g.drive());
        // The free space is measured from the start of the medium, to match the need computed
        // below, which counts from sector 0 as well.
        if (isRandomAccessProfile(profile))
            burn_write_opts_set_start_byte(o, 0);
        off_t freeBytes = burn_disc_available_space(g.drive(), o);
        burn_write_opts_free(o);
        uint64_t limit = static_cast<uint64_t>(std::max<off_t>(freeBytes, 0)) / fs::kSectorSize;
        // For 500 sectors starting at 1000, an overwritable medium must have room for 1500, as its
        // space counts from the start. A sequential disc needs only the 500 to be free.
        uint64_t need = isRandomAccessProfile(profile) ? uint64_t{request.start} + request.sectors : request.sectors;
        // A file is not held to this limit.
        if (profile != 0xffff && need > limit)
            throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
    }
    return std::make_unique<LibburnWriter>(entry_.address, request, profile,
                                           static_cast<size_t>(std::min<uint64_t>(request.cacheBytes, uint64_t{1} << 30)));
}

void LibburnDrive::erase(bool fast)
{
    Grab g(entry_.address);
    burn_drive* d = g.drive();
    int profile = profileOf(d);
    using enum MediumType;
    const MediumType type = mediumTypeForProfile(profile);
    const bool formatted = type == DvdPlusRw || type == BdRe || type == DvdPlusRwDl;
    // A fast erase of overwritable media only overwrites the head, and a file gets this in either
    // case. The write is synchronous, so there is no drive operation to wait for.
    if (profile == 0xffff || ((formatted || type == DvdRwRestricted) && fast)) {
        zeroHead(d);
        return;
    }
    // A restricted-overwrite DVD-RW gets here only for a full erase, since the fast one was
    // handled above.
    if (type == CdRw || type == DvdRwSequential || type == DvdRwRestricted) {
        burn_disc_erase(d, fast ? 1 : 0);
    } else if (formatted) {
        burn_disc_format(d, 0, 16); // re-format the whole medium
    } else {
        throw DeviceError(eeMediumNotErasable, "this disc cannot be erased");
    }
    // Erasing and formatting go on in the background. The pause gives them time to begin;
    // otherwise waitIdle() could find the drive still idle and return at once.
    std::this_thread::sleep_for(100ms);
    g.waitIdle();
    if (!burn_drive_wrote_well(d))
        throw DeviceError(eeWriteFailed, libburnMessage("the drive could not erase the disc"));
}

void LibburnDrive::closeSession()
{
    Grab g(entry_.address);
    burn_drive* d = g.drive();
    // Only a sequential disc that can still be appended to has a session to close; overwritable
    // media do not know the notion.
    if (burn_disc_get_status(d) != BURN_DISC_APPENDABLE || isRandomAccessProfile(profileOf(d)))
        throw DeviceError(eeMediumNotWritable, "the disc has no open session to close");
    burn_write_opts* o = burn_write_opts_new(d);
    burn_write_opts_set_write_type(o, BURN_WRITE_TAO, BURN_BLOCK_MODE1);
    burn_write_opts_set_simulate(o, 0);
    // The 1 forces the close even when libburn does not regard the last track as damaged, which is
    // the normal case here.
    int r = burn_disc_close_damaged(o, 1);
    // Freed before the result is looked at, so the options are not lost when the error is thrown.
    burn_write_opts_free(o);
    if (r <= 0)
        throw DeviceError(eeDeviceError, libburnMessage("the drive could not close the session"));
}

void LibburnDrive::lockDoor(bool locked)
{
    if (isStdio(entry_.address))
        return;
    // O_NONBLOCK lets the device node be opened with no disc in the drive or with the tray open.
    int fd = ::open(entry_.address.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw DeviceError(eeDeviceError, "cannot open " + entry_.address);
    // The result is kept so that the descriptor is closed before a refusal is thrown.
    int r = ::ioctl(fd, CDROM_LOCKDOOR, locked ? 1 : 0);
    ::close(fd);
    if (r != 0)
        throw DeviceError(eeDeviceError, "the drive refused to " + std::string(locked ? "lock" : "unlock") + " its door");
}

void LibburnDrive::eject()
{
    if (isStdio(entry_.address))
        return;
    // Grabbed without loading, as an open tray would otherwise be pulled in first. The tray opens
    // when `g` is destroyed on return, so this function gets no error from the eject itself.
    Grab g(entry_.address, false);
    g.ejectOnRelease();
}

void LibburnDrive::load()
{
    // The constructor does all the work by grabbing with the load flag, which closes the tray; the
    // drive is released again right away.
    Grab g(entry_.address, true);
}

std::string LibburnDrive::mountPoint()
{
    return isStdio(entry_.address) ? std::string() : mountPointOf(entry_.address);
}

} // namespace pyrovane::engine::devices
