#pragma once

// Local time with its zone offset, as ISO 9660 and UDF record it.

#include "engine/fs/project.h"

#include <cstdint>

namespace pyrovane::fs {

// The local zone's offset from UTC (east positive) at that moment, in minutes.
int16_t localUtcOffsetMinutes(int64_t unixSeconds);

// A moment broken down into the local calendar of its own zone offset.
struct LocalDateTime {
    int year = 1970; // full year
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0, minute = 0, second = 0;
    int centiseconds = 0;
    int16_t utcOffsetMinutes = 0;
};
LocalDateTime toLocal(const FileTime& time);

// The current moment with the local zone's offset.
FileTime currentTime();

} // namespace pyrovane::fs
