/*
 * Shifts the data through a 16-bit register one bit at a time, without a table; empty data returns
 * 0.
 */
#include "engine/images/crc16.h"

namespace pyrovane::images {

uint16_t crc16Ccitt(const uint8_t* data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= uint16_t(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t(crc << 1) ^ 0x1021 : uint16_t(crc << 1);
    }
    return crc;
}

} // namespace pyrovane::images
