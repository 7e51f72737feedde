/*
 * Checks a boot image file and encodes the two sectors that make a disc bootable through it.
 * inspectBootImage reads the facts from the file, and fillBootCatalog later writes its media and
 * partition type into the catalog. The boot record points to the catalog and the catalog points to
 * the image, so both addresses must be known when the sectors are filled. Both fill functions skip
 * bytes that stay zero and so need a zeroed sector.
 */
#include "engine/fs/iso/el_torito.h"
#include "engine/fs/iso_standard_texts.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/iso/iso_records.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

namespace pyrovane::fs::iso {

namespace {

[[noreturn]] void bad(const BootOptions& boot, const std::string& why)
{
    throw FsError(errBootImage, "The boot image \"" + boot.image.string() + "\" " + why);
}

} // namespace

BootImageInfo inspectBootImage(const BootOptions& boot)
{
    std::error_code ec;
    if (boot.image.empty() || !std::filesystem::is_regular_file(boot.image, ec))
        bad(boot, "cannot be found.");
    BootImageInfo info;
    info.size = std::filesystem::file_size(boot.image, ec);
    // The error code is tested as well as the size, because a failed size query returns a huge
    // value, not zero.
    if (ec || info.size == 0)
        bad(boot, "cannot be read or is empty.");
    auto needSize = [&](uint64_t size, const char* what) {
        if (info.size != size)
            bad(boot, std::string("is not a ") + what + " floppy image (" + std::to_string(size) + " bytes).");
    };
    switch (boot.emulation) {
    case beNone:
        info.mediaType = 0;
        break;
    case be12MB:
        info.mediaType = 1;
        needSize(1228800, "1.2 MB");
        break;
    case be144MB:
        info.mediaType = 2;
        needSize(1474560, "1.44 MB");
        break;
    case be288MB:
        info.mediaType = 3;
        needSize(2949120, "2.88 MB");
        break;
    case beHDD: {
        info.mediaType = 4;
        uint8_t mbr[512] = {};
        std::ifstream in(boot.image, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(mbr), sizeof mbr))
            bad(boot, "is too small for a hard-disk image.");
        if (mbr[510] != 0x55 || mbr[511] != 0xAA)
            bad(boot, "has no partition table.");
        // The catalog names the type of the image's one used partition.
        int used = 0;
        for (int i = 0; i < 4; ++i) {
            // The four partition entries start at byte 446 and take 16 bytes each, with the type
            // in byte 4, so the types sit at 450, 466, 482 and 498. Type 0 marks an unused entry.
            uint8_t type = mbr[446 + 16 * i + 4];
            if (type != 0) {
                ++used;
                info.systemType = type;
            }
        }
        if (used != 1)
            bad(boot, "must hold exactly one partition.");
        break;
    }
    }
    return info;
}

void fillBootRecord(uint8_t* s, uint32_t catalogLba)
{
    s[0] = 0;
    std::memcpy(s + 1, "CD001", 5);
    s[6] = 1;
    std::memcpy(s + 7, elToritoSystemId().data(), elToritoSystemId().size());
    put32le(s + 0x47, catalogLba);
}

void fillBootCatalog(uint8_t* s, const BootOptions& boot, const BootImageInfo& info, uint32_t imageLba)
{
    static constexpr uint8_t kPlatform[] = {0x00, 0x01, 0x02};
    uint8_t* v = s; // validation entry
    v[0] = 0x01;
    v[1] = kPlatform[std::clamp<int>(boot.platform, 0, 2)];
    // At most 24 bytes fit: the field ends at byte 27, right before the checksum.
    std::memcpy(v + 4, boot.developerId.data(), std::min<size_t>(boot.developerId.size(), 24));
    v[30] = 0x55;
    v[31] = 0xAA;
    // The sixteen little-endian words of the entry must add up to 0 modulo 65536. The sum is taken
    // last, while the checksum field at 28 is still zero. With platform 0 and no developer ID it
    // is 0x0001 + 0xAA55 = 0xAA56, so 0x55AA is stored.
    uint16_t sum = 0;
    for (int i = 0; i < 32; i += 2)
        sum = static_cast<uint16_t>(sum + (v[i] | (v[i + 1] << 8)));
    put16le(v + 28, static_cast<uint16_t>(0x10000 - sum));

    uint8_t* e = s + 32; // initial/default entry
    e[0] = boot.bootIndicator ? 0x88 : 0x00;
    e[1] = info.mediaType;
    put16le(e + 2, boot.loadSegment);
    e[4] = info.systemType;
    put16le(e + 6, boot.sectorCount);
    put32le(e + 8, imageLba);
}

} // namespace pyrovane::fs::iso
