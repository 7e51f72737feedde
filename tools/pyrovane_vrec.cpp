// Manages virtual recorders for tests and for trying the suite without a
// drive: creates recorders, inserts blank or prepared media, ejects and
// loads them, shows and exports what a medium holds (also an ejected one),
// and damages sectors for read tests.

#include "engine/devices/track_probe.h"
#include "engine/devices/virtual_medium.h"
#include "engine/devices/virtual_recorder.h"
#include "engine/fs/fs_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace pyrovane::engine;
using namespace pyrovane::engine::devices;
namespace fsys = std::filesystem;

constexpr const char* kUsage =
    "usage: pyrovane-vrec create FOLDER NAME [--vendor V] [--product P]\n"
    "       pyrovane-vrec insert FOLDER/NAME TYPE [--from IMAGE] [--closed] [--size BYTES]\n"
    "       pyrovane-vrec eject FOLDER/NAME\n"
    "       pyrovane-vrec load FOLDER/NAME\n"
    "       pyrovane-vrec show FOLDER/NAME\n"
    "       pyrovane-vrec damage FOLDER/NAME LBA COUNT\n"
    "       pyrovane-vrec export FOLDER/NAME OUT\n"
    "TYPE: CD-ROM CD-R CD-RW DVD-ROM DVD-R DVD+R DVD-RW DVD+RW DVD-RAM DVD-R-DL DVD+R-DL\n"
    "      DVD+RW-DL BD-ROM BD-R BD-RE BD-R-DL BD-RE-DL\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits arguments into positional ones and the values of known options.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> flags;

    std::optional<std::string> option(const std::string& name) const
    {
        for (const auto& [k, v] : options)
            if (k == name)
                return v;
        return std::nullopt;
    }
    bool flag(const std::string& name) const
    {
        for (const std::string& f : flags)
            if (f == name)
                return true;
        return false;
    }
};

Args parse(int argc, char** argv, const std::vector<std::string>& valued, const std::vector<std::string>& bare)
{
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        if (s.rfind("--", 0) == 0) {
            bool known = false;
            for (const std::string& v : valued)
                if (s == v) {
                    if (i + 1 >= argc)
                        throw UsageError(s + " needs a value");
                    a.options.emplace_back(s, argv[++i]);
                    known = true;
                }
            for (const std::string& b : bare)
                if (s == b) {
                    a.flags.push_back(s);
                    known = true;
                }
            if (!known)
                throw UsageError("unknown option " + s);
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

uint64_t number(const std::string& text, const char* what)
{
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(std::string(what) + " must be a whole number: '" + text + "'");
    return std::stoull(text);
}

RecorderFolder existingRecorder(const std::string& path)
{
    RecorderFolder folder{fsys::path(path)};
    if (!folder.exists())
        throw DeviceError(eeInvalidDevice, "no recorder at " + path);
    return folder;
}

int cmdCreate(int argc, char** argv)
{
    Args a = parse(argc, argv, {"--vendor", "--product"}, {});
    if (a.positional.size() != 2)
        throw UsageError("create takes FOLDER and NAME");
    RecorderDescription d;
    d.name = a.positional[1];
    if (auto v = a.option("--vendor"))
        d.vendor = *v;
    if (auto p = a.option("--product"))
        d.product = *p;
    for (int code : {2, 3, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 21})
        d.writes.push_back(static_cast<MediumType>(code));
    RecorderFolder::create(fsys::path(a.positional[0]), d);
    return 0;
}

int cmdInsert(int argc, char** argv)
{
    Args a = parse(argc, argv, {"--from", "--size"}, {"--closed"});
    if (a.positional.size() != 2)
        throw UsageError("insert takes FOLDER/NAME and TYPE");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    std::optional<MediumKind> kind = findMediumKind(a.positional[1]);
    if (!kind)
        throw UsageError("unknown medium type '" + a.positional[1] + "'");
    const bool readOnly = isReadOnly(kind->code);
    auto from = a.option("--from");
    if (readOnly && !from)
        throw UsageError(std::string(kind->name) + " is read-only: give its content with --from IMAGE");
    if (a.flag("--closed") && !from)
        throw UsageError("--closed needs --from IMAGE");

    uint64_t imageSectors = 0;
    if (from) {
        std::error_code ec;
        uint64_t bytes = fsys::file_size(*from, ec);
        if (ec)
            throw DeviceError(eeInvalidArgument, "cannot read " + *from + ": " + ec.message());
        imageSectors = (bytes + pyrovane::fs::kSectorSize - 1) / pyrovane::fs::kSectorSize;
        if (imageSectors == 0)
            throw DeviceError(eeInvalidArgument, *from + " is empty");
    }
    uint64_t capacity = kind->defaultCapacity;
    if (auto size = a.option("--size"))
        capacity = number(*size, "--size") / pyrovane::fs::kSectorSize;
    else if (readOnly)
        capacity = imageSectors;
    if (capacity == 0 || capacity > 0xFFFFFFFFull)
        throw UsageError("--size is out of range");
    if (imageSectors > capacity)
        throw DeviceError(eeNotEnoughSpace, "the image does not fit the medium");

    folder.insertBlank(kind->code, capacity);
    if (!from) {
        folder.discardEjected();
        return 0;
    }
    try {
        // Copy the image into the medium, then record it as the first
        // session; only the state file makes it part of the medium. Holes
        // of a sparse image stay holes: unwritten sectors read as zeros.
        int in = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            throw DeviceError(eeInvalidArgument, "cannot read " + *from + ": " + std::strerror(errno));
        SectorFile out(folder.sectorFile());
        const uint64_t total = imageSectors * pyrovane::fs::kSectorSize;
        std::vector<uint8_t> buf(size_t{512} * pyrovane::fs::kSectorSize);
        for (uint64_t at = 0; at < total;) {
            // The next run of data; a file system that cannot tell has one
            // run, the whole image.
            off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
            if (data < 0 && errno == ENXIO)
                break;
            uint64_t begin = data < 0 ? at : static_cast<uint64_t>(data);
            off_t hole = data < 0 ? -1 : ::lseek(in, data, SEEK_HOLE);
            uint64_t end = hole < 0 ? total : std::min<uint64_t>(total, static_cast<uint64_t>(hole));
            begin -= begin % pyrovane::fs::kSectorSize;
            for (uint64_t pos = begin; pos < end;) {
                const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - pos));
                size_t got = 0;
                while (got < want) {
                    ssize_t n = ::pread(in, buf.data() + got, want - got, static_cast<off_t>(pos + got));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n < 0) {
                        ::close(in);
                        throw DeviceError(eeInvalidArgument, "cannot read " + *from);
                    }
                    if (n == 0)
                        break;
                    got += static_cast<size_t>(n);
                }
                if (got == 0)
                    break;
                const uint32_t sectors =
                    static_cast<uint32_t>((got + pyrovane::fs::kSectorSize - 1) / pyrovane::fs::kSectorSize);
                std::memset(buf.data() + got, 0, size_t{sectors} * pyrovane::fs::kSectorSize - got);
                out.write(pos / pyrovane::fs::kSectorSize, buf.data(), sectors);
                pos += size_t{sectors} * pyrovane::fs::kSectorSize;
            }
            at = std::max(end, begin + pyrovane::fs::kSectorSize);
            at += (pyrovane::fs::kSectorSize - at % pyrovane::fs::kSectorSize) % pyrovane::fs::kSectorSize;
        }
        ::close(in);
        out.flush();
        VirtualMedium m = folder.loadMedium();
        recordSession(m, 0, static_cast<uint32_t>(imageSectors), false, a.flag("--closed") || readOnly);
        folder.saveMedium(m);
    } catch (...) {
        folder.removeMedium();
        throw;
    }
    // Only a complete new medium replaces the ejected one.
    folder.discardEjected();
    return 0;
}

int cmdEject(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 1)
        throw UsageError("eject takes FOLDER/NAME");
    existingRecorder(a.positional[0]).openTray();
    return 0;
}

int cmdLoad(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 1)
        throw UsageError("load takes FOLDER/NAME");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    if (folder.hasMedium())
        throw DeviceError(eeInvalidArgument, "a medium is already in the drive");
    if (!folder.hasMedium(MediumPlace::Tray))
        throw DeviceError(eeNoMedium, "no medium is out of the drive; insert one");
    folder.closeTray();
    return 0;
}

// The medium show and export describe: the one in the drive, else the
// ejected one.
MediumPlace heldMedium(const RecorderFolder& folder)
{
    return folder.hasMedium() || !folder.hasMedium(MediumPlace::Tray) ? MediumPlace::Drive : MediumPlace::Tray;
}

const char* statusText(const MediumState& m)
{
    if (m.blank())
        return "blank";
    return m.closed || m.isReadOnly() ? "closed" : "appendable";
}

int cmdShow(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 1)
        throw UsageError("show takes FOLDER/NAME");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    const MediumPlace place = heldMedium(folder);
    if (!folder.hasMedium(place)) {
        std::puts("no medium");
        return 0;
    }
    if (place == MediumPlace::Tray)
        std::puts("tray open: medium out of the drive");
    VirtualMedium m = folder.loadMedium(place);
    const MediumState& st = m.state;
    const uint64_t sector = pyrovane::fs::kSectorSize;
    std::printf("type %s\n", mediumKindName(st.type).c_str());
    std::printf("status %s\n", statusText(st));
    std::printf("capacity %llu\n", static_cast<unsigned long long>(st.capacity * sector));
    std::printf("used %llu\n", static_cast<unsigned long long>(st.usedSectors() * sector));
    std::printf("free %llu\n", static_cast<unsigned long long>(st.freeSectors() * sector));
    for (const SessionRecord& s : st.sessions)
        std::printf("session %d start %u sectors %u%s\n", s.number, s.start, s.count, s.damaged ? " damaged" : "");
    std::unique_ptr<pyrovane::fs::SectorSource> source = openVirtualSectors(folder, place);
    for (const SessionRecord& s : st.sessions)
        for (const TrackRecord& t : s.tracks) {
            std::string line = "track " + std::to_string(t.number) + " session " + std::to_string(t.session) +
                               " start " + std::to_string(t.start) + " sectors " + std::to_string(t.count);
            line += t.format == TrackFormat::Audio ? " audio" : t.format == TrackFormat::Mode2 ? " mode2" : " data";
            if (t.format != TrackFormat::Audio) {
                const pyrovane::fs::VolumeInfo f = probeFileSystems(*source, t.start);
                const std::pair<bool, const char*> names[] = {
                    {f.hasIso, "ISO9660"}, {f.hasJoliet, "Joliet"}, {f.hasRockRidge, "RockRidge"},
                    {f.hasUdf, "UDF"},     {f.hasElTorito, "Bootable"}};
                for (const auto& [present, name] : names)
                    if (present)
                        line += std::string(" ") + name;
            }
            std::puts(line.c_str());
        }
    return 0;
}

int cmdDamage(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 3)
        throw UsageError("damage takes FOLDER/NAME, LBA and COUNT");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    uint64_t lba = number(a.positional[1], "LBA");
    uint64_t count = number(a.positional[2], "COUNT");
    VirtualMedium m = folder.loadMedium();
    if (count == 0 || lba + count > m.state.capacity)
        throw UsageError("the sectors lie outside the medium");
    m.damaged.push_back({static_cast<uint32_t>(lba), static_cast<uint32_t>(count)});
    folder.saveMedium(m);
    return 0;
}

int cmdExport(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 2)
        throw UsageError("export takes FOLDER/NAME and OUT");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    std::unique_ptr<pyrovane::fs::SectorSource> source = openVirtualSectors(folder, heldMedium(folder));
    fsys::path target(a.positional[1]);
    fsys::path tmp = target;
    tmp += ".part";
    try {
        SectorFile out(tmp);
        std::vector<uint8_t> buf(size_t{512} * pyrovane::fs::kSectorSize);
        uint64_t total = source->sectorCount();
        for (uint64_t lba = 0; lba < total;) {
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(512, total - lba));
            if (!source->read(lba, n, buf.data())) {
                // Find the first bad sector for the message.
                for (uint32_t i = 0; i < n; ++i)
                    if (!source->read(lba + i, 1, buf.data()))
                        throw DeviceError(eeDeviceError, "sector " + std::to_string(lba + i) + " cannot be read");
                throw DeviceError(eeDeviceError, "sectors cannot be read");
            }
            out.write(lba, buf.data(), n);
            lba += n;
        }
        out.flush();
    } catch (...) {
        std::error_code ec;
        fsys::remove(tmp, ec);
        throw;
    }
    std::error_code ec;
    fsys::rename(tmp, target, ec);
    if (ec) {
        fsys::remove(tmp, ec);
        throw DeviceError(eeWriteFailed, "cannot write " + target.string());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    try {
        if (command == "create")
            return cmdCreate(argc, argv);
        if (command == "insert")
            return cmdInsert(argc, argv);
        if (command == "eject")
            return cmdEject(argc, argv);
        if (command == "load")
            return cmdLoad(argc, argv);
        if (command == "show")
            return cmdShow(argc, argv);
        if (command == "damage")
            return cmdDamage(argc, argv);
        if (command == "export")
            return cmdExport(argc, argv);
        std::fprintf(stderr, "pyrovane-vrec: unknown command '%s'\n%s", command.c_str(), kUsage);
        return 2;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pyrovane-vrec %s: %s\n%s", command.c_str(), e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pyrovane-vrec %s: %s\n", command.c_str(), e.what());
        return 1;
    }
}
