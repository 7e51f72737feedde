/*
 * Builds, classifies and repairs raw CD sectors. The encoders write sync and header, then the user
 * data, then whatever EDC and parity the kind carries, because each code covers bytes that must
 * already be in place. checkSector derives the kind from the sync, mode and subheader, while
 * repairSector corrects a copy and hands it back only when EDC and parity both agree. The parity
 * routines share pByte and qByte, which turn a vector and a position into a byte offset, and the
 * field arithmetic of kGf.
 */
#include "engine/images/cd_sector.h"

#include "engine/images/msf.h"

#include <array>
#include <cstring>

namespace pyrovane::images {

namespace {

constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The EDC polynomial (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1) is 0x8001801B;
// the bytes are fed least significant bit first, so the table uses its mirror.
constexpr uint32_t kEdcReflected = 0xD8018001;

// Entry i is the remainder of byte i after eight single-bit steps, so cdEdc can take a whole byte
// with one lookup.
constexpr std::array<uint32_t, 256> makeEdcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int b = 0; b < 8; ++b)
            r = (r & 1) ? (r >> 1) ^ kEdcReflected : r >> 1;
        t[i] = r;
    }
    return t;
}
constexpr auto kEdcTable = makeEdcTable();

// GF(2^8) with the primitive polynomial x^8 + x^4 + x^3 + x^2 + 1; alpha = 2.
struct Field {
    std::array<uint8_t, 512> exp{};
    std::array<int, 256> log{};
    constexpr Field()
    {
        int x = 1;
        for (int i = 0; i < 255; ++i) {
            exp[i] = uint8_t(x);
            log[x] = i;
            x <<= 1;
            if (x & 0x100)
                x ^= 0x11D;
        }
        // The second copy of the powers saves mul a modulo: two logarithms add up to at most 254 +
        // 254 = 508, still inside the table.
        for (int i = 255; i < 512; ++i)
            exp[i] = exp[i - 255];
        log[0] = -1;
    }
    constexpr uint8_t mul(uint8_t a, uint8_t b) const
    {
        if (a == 0 || b == 0)
            return 0;
        return exp[log[a] + log[b]];
    }
    // b must not be zero, since zero has no logarithm. Adding 255 keeps the exponent from going
    // negative: 1 / 2 gives (0 - 1 + 255) % 255 = 254.
    constexpr uint8_t div(uint8_t a, uint8_t b) const
    {
        if (a == 0)
            return 0;
        return exp[(log[a] - log[b] + 255) % 255];
    }
    // alpha^n for n >= 0
    constexpr uint8_t pow(int n) const { return exp[n % 255]; }
};
constexpr Field kGf;

// The parity region is seen as 16-bit words S(n) from byte 12 on; each word's
// two bytes form two independent byte planes. A P vector is a column of the
// 43 x 24 word matrix plus two parity words; a Q vector a diagonal of 43
// words plus two. Position i of an n-element vector carries weight
// alpha^(n-1-i), so the two checks are sum(v) = 0 and sum(alpha^(n-1-i) v) = 0.
constexpr int kPVectors = 86, kPData = 24;
constexpr int kQVectors = 52, kQData = 43;

// One row is 43 words, or 86 bytes, so stepping i moves straight down a column. Rows 24 and 25 are
// the parity, starting at bytes 2076 and 2162.
inline size_t pByte(int vector, int i) // i in 0..25
{
    return 12 + size_t(i) * 86 + size_t(vector);
}

// A step of 44 words goes one row down and one word right, wrapping at 26 * 43 = 1118. Those 26
// rows include the two P rows, so Q also protects P. The Q parity follows: for vector 0, positions
// 43 and 44 are bytes 2248 and 2300.
inline size_t qByte(int vector, int i) // i in 0..44
{
    const int d = vector >> 1, plane = vector & 1;
    if (i < kQData)
        return 12 + 2 * size_t((44 * i + 43 * d) % 1118) + plane;
    return 12 + 2 * size_t(1118 + (i - kQData) * 26 + d) + plane;
}

// Solves the two checks for the parity bytes p0 and p1, whose weights are alpha and 1: p0 ^ p1 = a
// and alpha * p0 ^ p1 = b. Adding them gives (alpha + 1) * p0 = a ^ b. With a = 1 and b = 2, p0 is
// 3 / 3 = 1 and p1 is 1 ^ 1 = 0.
template <typename Pos>
void fillParity(uint8_t* raw, int vectors, int dataLen, Pos pos)
{
    const int n = dataLen + 2;
    const uint8_t inverseAlphaPlusOne = kGf.div(1, uint8_t(kGf.pow(1) ^ 1));
    for (int v = 0; v < vectors; ++v) {
        uint8_t a = 0, b = 0;
        for (int i = 0; i < dataLen; ++i) {
            const uint8_t x = raw[pos(v, i)];
            a ^= x;
            b ^= kGf.mul(x, kGf.pow(n - 1 - i));
        }
        const uint8_t p0 = kGf.mul(uint8_t(a ^ b), inverseAlphaPlusOne);
        raw[pos(v, dataLen)] = p0;
        raw[pos(v, dataLen + 1)] = uint8_t(a ^ p0);
    }
}

// Both results are zero for an intact vector. A single wrong byte at i, off by e, gives s0 = e and
// s1 = e * alpha^(n-1-i), which is what correctPass solves.
template <typename Pos>
void syndromes(const uint8_t* raw, int v, int n, Pos pos, uint8_t& s0, uint8_t& s1)
{
    s0 = 0;
    s1 = 0;
    for (int i = 0; i < n; ++i) {
        const uint8_t x = raw[pos(v, i)];
        s0 ^= x;
        s1 ^= kGf.mul(x, kGf.pow(n - 1 - i));
    }
}

// One pass of single-error correction over all vectors of one kind. Returns
// the number of bytes changed.
template <typename Pos>
int correctPass(uint8_t* raw, int vectors, int n, Pos pos)
{
    int fixed = 0;
    for (int v = 0; v < vectors; ++v) {
        uint8_t s0, s1;
        syndromes(raw, v, n, pos, s0, s1);
        if (s0 == 0 || s1 == 0)
            continue; // clean, or more than one error: leave it to the other kind
        // The quotient s1 / s0 leaves only the weight of the wrong position. In a P vector with n
        // = 26, an exponent of 3 means position 22; an exponent of 30 would mean -4 - 1 = -5, so
        // the vector cannot hold a single error and is skipped.
        const int e = (kGf.log[s1] - kGf.log[s0] + 255) % 255;
        const int i = n - 1 - e;
        if (i < 0 || i >= n)
            continue;
        raw[pos(v, i)] ^= s0;
        ++fixed;
    }
    return fixed;
}

void setSubheader(uint8_t* raw, const uint8_t subheader[4], bool form2)
{
    uint8_t s[4];
    std::memcpy(s, subheader, 4);
    if (form2)
        s[2] |= 0x20;
    else
        s[2] &= uint8_t(~0x20);
    // Both copies get the adjusted form bit, because checkSector takes a sector whose two copies
    // differ for a formless one.
    std::memcpy(raw + 16, s, 4);
    std::memcpy(raw + 20, s, 4);
}

// Least significant byte first, the order getEdc reads: 0x12345678 is stored as 78 56 34 12.
void putEdc(uint8_t* at, uint32_t edc)
{
    at[0] = uint8_t(edc);
    at[1] = uint8_t(edc >> 8);
    at[2] = uint8_t(edc >> 16);
    at[3] = uint8_t(edc >> 24);
}

uint32_t getEdc(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

bool hasSync(const uint8_t* raw)
{
    return std::memcmp(raw, kSync, sizeof kSync) == 0;
}

uint32_t cdEdc(const uint8_t* data, size_t size)
{
    uint32_t edc = 0;
    for (size_t i = 0; i < size; ++i)
        edc = (edc >> 8) ^ kEdcTable[(edc ^ data[i]) & 0xFF];
    return edc;
}

void writeSyncHeader(int32_t lba, uint8_t mode, uint8_t* raw)
{
    std::memcpy(raw, kSync, sizeof kSync);
    const Msf m = absoluteMsf(lba);
    // The header field has room for two BCD digits, so minute 100 is written as 00.
    raw[12] = toBcd(m.minute % 100);
    raw[13] = toBcd(m.second);
    raw[14] = toBcd(m.frame);
    raw[15] = mode;
}

void computeEcc(uint8_t* raw, bool headerAsZero)
{
    uint8_t header[4];
    // With the header taken as zeros, the parity of a form 1 sector does not depend on its
    // address. The real header is put back once both parities are written.
    if (headerAsZero) {
        std::memcpy(header, raw + 12, 4);
        std::memset(raw + 12, 0, 4);
    }
    // P has to be complete before Q, whose diagonals run through the P bytes.
    fillParity(raw, kPVectors, kPData, pByte);
    fillParity(raw, kQVectors, kQData, qByte);
    if (headerAsZero)
        std::memcpy(raw + 12, header, 4);
}

void encodeMode1(int32_t lba, const uint8_t* user2048, uint8_t* raw)
{
    writeSyncHeader(lba, 1, raw);
    std::memcpy(raw + 16, user2048, kUserDataSize);
    // In mode 1 the EDC covers sync and header too, so both must be written before it.
    putEdc(raw + 2064, cdEdc(raw, 2064));
    // The P and Q vectors run over these eight bytes, so they must be cleared before computeEcc.
    std::memset(raw + 2068, 0, 8);
    computeEcc(raw, false);
}

void encodeMode2Form1(int32_t lba, const uint8_t subheader[4], const uint8_t* user2048, uint8_t* raw)
{
    writeSyncHeader(lba, 2, raw);
    setSubheader(raw, subheader, false);
    std::memcpy(raw + 24, user2048, kUserDataSize);
    // The EDC starts at the subheader and leaves out the header, unlike mode 1.
    putEdc(raw + 2072, cdEdc(raw + 16, 2072 - 16));
    computeEcc(raw, true);
}

void encodeMode2Form2(int32_t lba, const uint8_t subheader[4], const uint8_t* user2324, uint8_t* raw)
{
    writeSyncHeader(lba, 2, raw);
    setSubheader(raw, subheader, true);
    std::memcpy(raw + 24, user2324, kForm2UserSize);
    // Form 2 has no parity: the EDC takes the last four bytes of the sector.
    putEdc(raw + 2348, cdEdc(raw + 16, 2348 - 16));
}

void encodeMode2Formless(int32_t lba, const uint8_t* data2336, uint8_t* raw)
{
    writeSyncHeader(lba, 2, raw);
    std::memcpy(raw + 16, data2336, kMode2SectorSize);
}

SectorCheck checkSector(const uint8_t* raw)
{
    SectorCheck c;
    if (!hasSync(raw)) {
        c.kind = SectorKind::Audio;
        c.userOffset = 0;
        c.userSize = kRawSectorSize;
        c.edcOk = true;
        return c;
    }
    // A time that does not decode leaves headerValid false and lba at 0, but the sector is still
    // classified below.
    auto m = fromBcd(raw[12]), s = fromBcd(raw[13]), f = fromBcd(raw[14]);
    if (m && s && f && *s < 60 && *f < kFramesPerSecond) {
        c.headerValid = true;
        c.lba = lbaOfAbsolute(Msf{*m, *s, *f});
    }
    // Only the low two bits of the mode byte count, so 2 and 3 both reach the default branch.
    switch (raw[15] & 0x03) {
    case 0:
        c.kind = SectorKind::Mode0;
        c.userOffset = 16;
        c.userSize = kMode2SectorSize;
        c.edcOk = true;
        break;
    case 1:
        c.kind = SectorKind::Mode1;
        c.userOffset = 16;
        c.userSize = kUserDataSize;
        c.edcOk = cdEdc(raw, 2064) == getEdc(raw + 2064);
        break;
    default: {
        // XA sectors repeat their subheader; a formless mode 2 sector has no
        // reason to. The form bit then says where the EDC lives.
        const bool subheaderTwice = std::memcmp(raw + 16, raw + 20, 4) == 0;
        const bool form2 = raw[18] & 0x20;
        // The EDC decides first because it is one pass over the data. The parity test further down
        // is needed only when the EDC fails, to tell a damaged form 1 sector from formless data
        // that repeats its first four bytes.
        if (subheaderTwice && !form2 && cdEdc(raw + 16, 2056) == getEdc(raw + 2072)) {
            c.kind = SectorKind::Mode2Form1;
            c.userOffset = 24;
            c.userSize = kUserDataSize;
            c.edcOk = true;
        } else if (subheaderTwice && form2) {
            c.kind = SectorKind::Mode2Form2;
            c.userOffset = 24;
            c.userSize = kForm2UserSize;
            const uint32_t stored = getEdc(raw + 2348);
            c.edcOk = stored == 0 || stored == cdEdc(raw + 16, 2332);
        } else if (subheaderTwice && eccConsistent(raw, true)) {
            // A form 1 sector whose EDC does not match (damaged user data).
            c.kind = SectorKind::Mode2Form1;
            c.userOffset = 24;
            c.userSize = kUserDataSize;
            c.edcOk = false;
        } else {
            c.kind = SectorKind::Mode2Formless;
            c.userOffset = 16;
            c.userSize = kMode2SectorSize;
            c.edcOk = true;
        }
        break;
    }
    }
    return c;
}

bool eccConsistent(const uint8_t* raw, bool headerAsZero)
{
    // raw is const and the header may have to be zeroed, so the check works on a copy.
    uint8_t copy[kRawSectorSize];
    std::memcpy(copy, raw, kRawSectorSize);
    if (headerAsZero)
        std::memset(copy + 12, 0, 4);
    for (int v = 0; v < kPVectors; ++v) {
        uint8_t s0, s1;
        syndromes(copy, v, kPData + 2, pByte, s0, s1);
        if (s0 || s1)
            return false;
    }
    for (int v = 0; v < kQVectors; ++v) {
        uint8_t s0, s1;
        syndromes(copy, v, kQData + 2, qByte, s0, s1);
        if (s0 || s1)
            return false;
    }
    return true;
}

Repair repairSector(uint8_t* raw)
{
    if (!hasSync(raw))
        return Repair::Uncorrectable;
    const bool mode2 = (raw[15] & 0x03) == 2;
    auto edcMatches = [&](const uint8_t* s) {
        return mode2 ? cdEdc(s + 16, 2056) == getEdc(s + 2072) : cdEdc(s, 2064) == getEdc(s + 2064);
    };
    if ((raw[15] & 0x03) == 0)
        return Repair::Uncorrectable;
    // Both codes are needed here, since damage confined to the P or Q bytes leaves the EDC
    // correct.
    if (edcMatches(raw) && eccConsistent(raw, mode2))
        return Repair::Intact;
    uint8_t work[kRawSectorSize];
    std::memcpy(work, raw, kRawSectorSize);
    uint8_t header[4];
    std::memcpy(header, work + 12, 4);
    if (mode2)
        std::memset(work + 12, 0, 4); // form 1 parity does not cover the header
    // The kinds help each other: two errors in one P column defeat P, but they lie on different Q
    // diagonals, where each can be corrected alone. A fix by one kind may leave a single error for
    // the other, hence the repeated rounds, which end early once nothing changes.
    for (int round = 0; round < 4; ++round) {
        const int fixed = correctPass(work, kPVectors, kPData + 2, pByte) + correctPass(work, kQVectors, kQData + 2, qByte);
        if (fixed == 0)
            break;
    }
    // The header returns before the copy back to raw; anything a pass changed in the zeroed bytes
    // is dropped with it.
    if (mode2)
        std::memcpy(work + 12, header, 4);
    // A vector with several errors can look like one with a single error and be changed wrongly,
    // so the result counts only if the EDC and all parity vectors hold.
    if (!edcMatches(work) || !eccConsistent(work, mode2))
        return Repair::Uncorrectable;
    std::memcpy(raw, work, kRawSectorSize);
    return Repair::Corrected;
}

} // namespace pyrovane::images
