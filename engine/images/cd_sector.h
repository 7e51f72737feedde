#pragma once

// The 2352-byte CD sector of ECMA-130: sync pattern, header with the
// absolute time and the mode, then per mode the user data with its error
// detection (EDC, a 32-bit CRC) and correction codes (ECC: P and Q parity,
// a Reed-Solomon product code over GF(2^8)).
//
//   mode 1        sync 0-11, header 12-15, user 16-2063, EDC 2064-2067,
//                 zero 2068-2075, P parity 2076-2247, Q parity 2248-2351
//   mode 2 form 1 sync, header, subheader 16-23 (4 bytes twice), user 24-2071,
//                 EDC over 16-2071 at 2072-2075, P and Q as mode 1 with the
//                 header taken as zeros
//   mode 2 form 2 sync, header, subheader, user 24-2347, EDC over 16-2347 at 2348
//   mode 2        sync, header, 2336 bytes of which the sector itself knows nothing

#include <cstddef>
#include <cstdint>

namespace pyrovane::images {

constexpr size_t kRawSectorSize = 2352;
constexpr size_t kUserDataSize = 2048;
constexpr size_t kMode2SectorSize = 2336;  // a mode 2 sector without sync and header
constexpr size_t kForm2UserSize = 2324;
constexpr size_t kSubchannelSize = 96;

enum class SectorKind { Audio, Mode0, Mode1, Mode2Formless, Mode2Form1, Mode2Form2 };

// The sync pattern 00 FF x10 00 at the start of every data sector.
bool hasSync(const uint8_t* raw);

// The EDC of `size` bytes (the CD-ROM CRC, least significant bit first).
uint32_t cdEdc(const uint8_t* data, size_t size);

// Sync and header (absolute time of `lba`, BCD, and `mode`).
void writeSyncHeader(int32_t lba, uint8_t mode, uint8_t* raw);

// Whole sectors from their user data. The subheader of a mode 2 sector is the
// four bytes written twice; its form 2 bit (0x20 of byte 2) is set or cleared
// to match the form.
void encodeMode1(int32_t lba, const uint8_t* user2048, uint8_t* raw);
void encodeMode2Form1(int32_t lba, const uint8_t subheader[4], const uint8_t* user2048, uint8_t* raw);
void encodeMode2Form2(int32_t lba, const uint8_t subheader[4], const uint8_t* user2324, uint8_t* raw);
// A mode 2 sector from its 2336 bytes as a MODE2/2336 track stores them:
// only sync and header are added.
void encodeMode2Formless(int32_t lba, const uint8_t* data2336, uint8_t* raw);

// P and Q parity of a mode 1 or mode 2 form 1 sector whose other bytes are in place.
void computeEcc(uint8_t* raw, bool headerAsZero);

struct SectorCheck {
    SectorKind kind = SectorKind::Audio; // Audio: no sync pattern
    int32_t lba = 0;          // from the header
    bool headerValid = false; // BCD time that decodes
    bool edcOk = false;       // EDC matches (form 2 with a zero EDC counts as matching)
    size_t userOffset = 0;    // where the user data starts in the raw sector
    size_t userSize = 0;      // 2048, 2324, 2336 or 2352 (audio)
};
// What a raw sector holds, and whether its EDC matches.
SectorCheck checkSector(const uint8_t* raw);

// Whether the P and Q parity of a mode 1 or form 1 sector hold.
bool eccConsistent(const uint8_t* raw, bool headerAsZero);

enum class Repair { Intact, Corrected, Uncorrectable };
// Corrects single-byte errors per parity vector (P and Q in turns) of a mode 1
// or mode 2 form 1 sector until the EDC matches. The sector is left as it was
// when it cannot be repaired.
Repair repairSector(uint8_t* raw);

} // namespace pyrovane::images
