#include "engine/devices/track_probe.h"

#include "engine/fs/image_layout.h"

#include <array>
#include <cstring>

namespace pyrovane::engine::devices {

namespace {

bool readSector(fs::SectorSource& source, uint64_t lba, uint8_t* out)
{
    return lba < source.sectorCount() && source.read(lba, 1, out);
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The "." record of the root folder carries the SUSP "SP" entry (bytes BE EF)
// first in its system use area when Rock Ridge is present.
bool hasRockRidge(fs::SectorSource& source, const uint8_t* pvd)
{
    const uint8_t* root = pvd + 156;
    uint32_t rootLba = le32(root + 2);
    std::array<uint8_t, fs::kSectorSize> dir{};
    if (!readSector(source, rootLba, dir.data()))
        return false;
    uint8_t recLen = dir[0];
    uint8_t nameLen = dir[32];
    size_t su = 33 + nameLen + ((nameLen % 2 == 0) ? 1 : 0);
    if (recLen < su + 7 || recLen > dir.size())
        return false;
    return dir[su] == 'S' && dir[su + 1] == 'P' && dir[su + 4] == 0xBE && dir[su + 5] == 0xEF;
}

} // namespace

TFileSystems probeFileSystems(fs::SectorSource& source, uint32_t trackStart)
{
    TFileSystems found;
    std::array<uint8_t, fs::kSectorSize> s{};
    // ISO 9660 descriptors from sector 16 up to the terminator, then (for
    // the bridge) the UDF recognition sequence; UDF-only discs start it at 16.
    bool isoEnded = false;
    for (uint32_t i = 16; i < 16 + 64; ++i) {
        if (!readSector(source, uint64_t{trackStart} + i, s.data()))
            break;
        if (!isoEnded && std::memcmp(s.data() + 1, "CD001", 5) == 0) {
            uint8_t type = s[0];
            if (type == 1) {
                found.include(fstISO9660);
                if (hasRockRidge(source, s.data()))
                    found.include(fstRockRidge);
            } else if (type == 2 && s[88] == '%' && s[89] == '/' && (s[90] == '@' || s[90] == 'C' || s[90] == 'E')) {
                found.include(fstJoliet);
            } else if (type == 0 && std::memcmp(s.data() + 7, "EL TORITO SPECIFICATION", 23) == 0) {
                found.include(fstBootable);
            } else if (type == 255) {
                isoEnded = true;
            }
            continue;
        }
        if (std::memcmp(s.data() + 1, "NSR02", 5) == 0 || std::memcmp(s.data() + 1, "NSR03", 5) == 0) {
            found.include(fstUDF);
            break;
        }
        if (std::memcmp(s.data() + 1, "BEA01", 5) == 0 || std::memcmp(s.data() + 1, "TEA01", 5) == 0 ||
            std::memcmp(s.data() + 1, "BOOT2", 5) == 0) {
            isoEnded = true;
            continue;
        }
        if (isoEnded || !found.contains(fstISO9660))
            break;
    }
    return found;
}

} // namespace pyrovane::engine::devices
