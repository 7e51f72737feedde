/*
 * Builds the P and Q channels of a sector from the disc's track table and converts the 96 bytes
 * between the packed and interleaved layouts. SubchannelGenerator::q chooses the kind of frame for
 * an address and hands it to one of the makeQ functions, which fill ten bytes and seal them with
 * the CRC. packed() joins that frame with the P flag, and interleaved() reorders the result of
 * packed(). The generator keeps only a reference to the disc, so sectors can be requested in any
 * order.
 */
#include "engine/images/subchannel.h"

#include "engine/images/crc16.h"
#include "engine/images/msf.h"

#include <algorithm>
#include <cstring>

namespace pyrovane::images {

namespace {

void putMsf(uint8_t* at, const Msf& m)
{
    // Two BCD digits hold at most 99, so minute 100 is written as 00.
    at[0] = toBcd(m.minute % 100);
    at[1] = toBcd(m.second);
    at[2] = toBcd(m.frame);
}

// Has to be the last step of building a frame: the CRC covers bytes 0 to 9, and a later change to
// any of them makes it wrong.
void seal(uint8_t q[12])
{
    const uint16_t crc = invertedCrc16(q, 10);
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
}

uint8_t digit(char c)
{
    return c >= '0' && c <= '9' ? uint8_t(c - '0') : 0;
}

// The 6-bit code of an ISRC character: digits 0-9, letters from 0x11.
uint8_t isrcCode(char c)
{
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0');
    if (c >= 'A' && c <= 'Z')
        return uint8_t(c - 'A' + 0x11);
    return 0;
}

constexpr int kLeadOutQuietSectors = 150;
// 19 sectors on and 19 off make a period of 38, or about 1.97 Hz.
constexpr int kLeadOutHalfPeriod = 19; // 2 Hz at 75 sectors a second

} // namespace

void makeQPosition(uint8_t control, int track, int index, int32_t relative, int32_t lba, uint8_t q[12])
{
    q[0] = uint8_t(control << 4 | 1);
    q[1] = toBcd(track);
    q[2] = toBcd(index);
    // A negative relative time has no BCD form and is written as 00:00:00.
    putMsf(q + 3, msfOfFrames(std::max<int32_t>(relative, 0)));
    q[6] = 0;
    putMsf(q + 7, absoluteMsf(lba));
    seal(q);
}

void makeQLeadOut(uint8_t control, int32_t relative, int32_t lba, uint8_t q[12])
{
    // Track 0 is a placeholder, since AA is not a BCD number that toBcd could yield. Replacing it
    // invalidates the CRC just made, so the frame is sealed again.
    makeQPosition(control, 0, 1, relative, lba, q);
    q[1] = 0xAA;
    seal(q);
}

void makeQCatalog(uint8_t control, std::string_view mcn, int32_t lba, uint8_t q[12])
{
    std::memset(q, 0, 12);
    q[0] = uint8_t(control << 4 | 2);
    // Even positions fill the upper half of a byte, odd ones the lower. The 13th digit lands in
    // the upper half of q[7], and missing or non-digit characters count as 0. The digits are ORed
    // in, which relies on the memset.
    for (size_t i = 0; i < 13; ++i) {
        const uint8_t d = i < mcn.size() ? digit(mcn[i]) : 0;
        q[1 + i / 2] |= (i % 2 == 0) ? uint8_t(d << 4) : d;
    }
    q[9] = toBcd(absoluteMsf(lba).frame);
    seal(q);
}

void makeQIsrc(uint8_t control, std::string_view isrc, int32_t lba, uint8_t q[12])
{
    std::memset(q, 0, 12);
    q[0] = uint8_t(control << 4 | 3);
    // Five 6-bit characters and two zero bits, then seven BCD digits and
    // four zero bits.
    uint32_t bits = 0;
    for (size_t i = 0; i < 5; ++i)
        bits = bits << 6 | (i < isrc.size() ? isrcCode(isrc[i]) : 0);
    bits <<= 2;
    q[1] = uint8_t(bits >> 24);
    q[2] = uint8_t(bits >> 16);
    q[3] = uint8_t(bits >> 8);
    q[4] = uint8_t(bits);
    for (size_t i = 0; i < 7; ++i) {
        const uint8_t d = 5 + i < isrc.size() ? digit(isrc[5 + i]) : 0;
        q[5 + i / 2] |= (i % 2 == 0) ? uint8_t(d << 4) : d;
    }
    q[9] = toBcd(absoluteMsf(lba).frame);
    seal(q);
}

bool qCrcOk(const uint8_t q[12])
{
    const uint16_t crc = invertedCrc16(q, 10);
    return q[10] == uint8_t(crc >> 8) && q[11] == uint8_t(crc);
}

void interleaveSubchannel(const uint8_t packed[96], uint8_t interleaved[96])
{
    std::memset(interleaved, 0, 96);
    // Bit 9 of Q, for example, is mask 0x40 of packed[13] and goes to mask 0x40 of interleaved[9].
    // Only set bits are copied, so the output is cleared first and must not overlap the input.
    for (int channel = 0; channel < 8; ++channel)
        for (int bit = 0; bit < 96; ++bit)
            if (packed[channel * 12 + bit / 8] & (0x80 >> (bit % 8)))
                interleaved[bit] |= uint8_t(0x80 >> channel);
}

void packSubchannel(const uint8_t interleaved[96], uint8_t packed[96])
{
    std::memset(packed, 0, 96);
    for (int channel = 0; channel < 8; ++channel)
        for (int bit = 0; bit < 96; ++bit)
            if (interleaved[bit] & (0x80 >> channel))
                packed[channel * 12 + bit / 8] |= uint8_t(0x80 >> (bit % 8));
}

// Stores a reference, so the disc must outlive the generator.
SubchannelGenerator::SubchannelGenerator(const Disc& disc) : disc_(disc) {}

bool SubchannelGenerator::p(int32_t lba) const
{
    for (const CdSession& s : disc_.sessions) {
        for (const CdTrack& t : s.tracks) {
            // A track whose pregap is short or absent is still flagged for 150 sectors: with start
            // and pregapStart both 1000, P is set from 850 to 999, over the end of the track
            // before.
            const int32_t flagStart = std::min(t.pregapStart, t.start - 150);
            if (lba >= flagStart && lba < t.start)
                return true;
        }
        const int32_t out = s.leadOut();
        if (lba >= out && lba < out + sessionGap(s.number)) {
            const int32_t r = lba - out;
            // Counted from the lead-out's start, P is clear for sectors 0 to 149, set for 150 to
            // 168, clear for 169 to 187, and so on.
            return r >= kLeadOutQuietSectors && ((r - kLeadOutQuietSectors) / kLeadOutHalfPeriod) % 2 == 0;
        }
    }
    return false;
}

void SubchannelGenerator::q(int32_t lba, uint8_t out[12]) const
{
    const CdTrack* t = disc_.trackAt(lba);
    if (t) {
        const uint8_t control = controlNibble(t->format, t->flags);
        const int32_t frame = lba + kFirstPregap;
        if (lba >= t->start) {
            // The catalogue number and the ISRC use different remainders, so they never compete
            // for a sector. LBA 60 is absolute frame 210 and carries the catalogue number, LBA 10
            // is frame 160 and carries the ISRC.
            if (!disc_.mcn.empty() && frame % 100 == 10) {
                makeQCatalog(control, disc_.mcn, lba, out);
                return;
            }
            if (!t->isrc.empty() && frame % 100 == 60) {
                makeQIsrc(control, t->isrc, lba, out);
                return;
            }
            makeQPosition(control, t->number, t->indexAt(lba), lba - t->start, lba, out);
        } else {
            // Counts down so that the last sector before INDEX 01 has relative time 0; the sector
            // 150 before it has 149.
            makeQPosition(control, t->number, 0, t->start - lba - 1, lba, out);
        }
        return;
    }
    // Past a session's last track: its lead-out (taking the control of the
    // track before it), or before the next session's first track.
    const CdSession* session = disc_.sessionOf(lba);
    if (session && lba >= session->leadOut()) {
        const CdTrack& last = session->tracks.back();
        makeQLeadOut(controlNibble(last.format, last.flags), lba - session->leadOut(), lba, out);
        return;
    }
    makeQPosition(0, disc_.firstTrackNumber(), 0, 0, lba, out);
}

void SubchannelGenerator::packed(int32_t lba, uint8_t out[96]) const
{
    std::memset(out, 0, 96);
    if (p(lba))
        std::memset(out, 0xFF, 12);
    q(lba, out + 12);
}

void SubchannelGenerator::interleaved(int32_t lba, uint8_t out[96]) const
{
    uint8_t packedForm[96];
    packed(lba, packedForm);
    interleaveSubchannel(packedForm, out);
}

} // namespace pyrovane::images
