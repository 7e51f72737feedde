#pragma once

#include <cstddef>
#include <cstdint>

namespace pyrovane::images {

// The CRC of the Q subchannel and of CD-Text packs: polynomial
// x^16 + x^12 + x^5 + 1, register starting at zero, most significant bit
// first. Both store its ones' complement, big-endian.
uint16_t crc16Ccitt(const uint8_t* data, size_t size);

// The stored form: the ones' complement of the CRC.
inline uint16_t invertedCrc16(const uint8_t* data, size_t size)
{
    return uint16_t(~crc16Ccitt(data, size));
}

} // namespace pyrovane::images
