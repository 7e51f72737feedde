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
    // The breakdown is plain arithmetic on the proleptic Gregorian calendar:
    // the C library's takes a lock on the zone data for every call, and an
    // image records several times for each of its files.
    const int64_t shifted = time.seconds + int64_t{time.utcOffsetMinutes} * 60;
    int64_t days = shifted / 86400;
    int64_t rest = shifted % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to year, month and day, counted in eras of 400
    // years that start on 1 March.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153; // 0 is March
    LocalDateTime out;
    out.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    out.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest % 3600 / 60);
    out.second = static_cast<int>(rest % 60);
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
