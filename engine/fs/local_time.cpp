#include "engine/fs/local_time.h"

#include <chrono>
#include <ctime>

namespace pyrovane::fs {

int16_t localUtcOffsetMinutes(int64_t unixSeconds)
{
    time_t t = static_cast<time_t>(unixSeconds);
    tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    return static_cast<int16_t>(local.tm_gmtoff / 60);
}

LocalDateTime toLocal(const FileTime& time)
{
    // Shifting by the recorded offset and breaking down in UTC gives the wall
    // clock of the zone the time was recorded in, whatever zone we run in.
    time_t shifted = static_cast<time_t>(time.seconds + int64_t{time.utcOffsetMinutes} * 60);
    tm fields{};
    gmtime_r(&shifted, &fields);
    LocalDateTime out;
    out.year = fields.tm_year + 1900;
    out.month = fields.tm_mon + 1;
    out.day = fields.tm_mday;
    out.hour = fields.tm_hour;
    out.minute = fields.tm_min;
    out.second = fields.tm_sec;
    out.centiseconds = time.nanoseconds / 10'000'000;
    out.utcOffsetMinutes = time.utcOffsetMinutes;
    return out;
}

FileTime currentTime()
{
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    FileTime t;
    t.seconds = secs.count();
    t.nanoseconds = static_cast<int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count());
    t.utcOffsetMinutes = localUtcOffsetMinutes(t.seconds);
    return t;
}

} // namespace pyrovane::fs
