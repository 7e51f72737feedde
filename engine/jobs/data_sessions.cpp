#include "engine/jobs/data_sessions.h"

#include "engine/devices/track_probe.h"

#include <algorithm>
#include <cstring>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;

constexpr uint32_t kDescriptorStart = 16;
constexpr uint32_t kMostDescriptors = 64;

// A sector of the volume recognition area: ISO 9660 descriptors ("CD001"),
// the UDF recognition sequence and the other standard identifiers.
bool isDescriptor(const std::vector<uint8_t>& s)
{
    static const char* const ids[] = {"CD001", "BEA01", "NSR02", "NSR03", "TEA01", "BOOT2", "CDW02"};
    for (const char* id : ids)
        if (std::memcmp(s.data() + 1, id, 5) == 0)
            return true;
    return false;
}
bool isIsoDescriptor(const std::vector<uint8_t>& s) { return std::memcmp(s.data() + 1, "CD001", 5) == 0; }
bool isTerminator(const std::vector<uint8_t>& s) { return isIsoDescriptor(s) && s[0] == 255; }

// The descriptor sectors from `start` + 16 on, as far as they go.
std::vector<std::vector<uint8_t>> descriptors(fs::SectorSource& source, uint32_t start, uint32_t end)
{
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t lba = start + kDescriptorStart; lba < end && out.size() < kMostDescriptors; ++lba) {
        std::vector<uint8_t> s(fs::kSectorSize);
        if (!source.read(lba, 1, s.data()) || !isDescriptor(s))
            break;
        out.push_back(std::move(s));
    }
    return out;
}

// The last session's ISO 9660 descriptors placed over the first session's
// room at sector 16: all of them with the recognition sequence when they
// fit, else the primary descriptor and as many more as fit before the
// terminator. What is left of the room becomes zeros, which ends every
// reader's scan there.
void patchNewestDescriptors(fs::SectorSource& source, const SectorRange& first, const SectorRange& last,
                            DataPlan& plan)
{
    const auto room = descriptors(source, first.start, first.end());
    auto newest = descriptors(source, last.start, last.end());
    auto terminator = std::find_if(newest.begin(), newest.end(), isTerminator);
    if (room.size() < 2 || terminator == newest.end() || newest.front()[0] != 1)
        return;
    if (newest.size() > room.size()) {
        newest.erase(terminator + 1, newest.end()); // without the UDF recognition sequence
        while (newest.size() > room.size())
            newest.erase(newest.end() - 2); // the last descriptor before the terminator
    }
    for (size_t i = 0; i < room.size(); ++i)
        plan.patches[first.start + kDescriptorStart + static_cast<uint32_t>(i)] =
            i < newest.size() ? newest[i] : std::vector<uint8_t>(fs::kSectorSize, 0);
}

} // namespace

DataPlan planDataSessions(const devices::MediumState& m, fs::SectorSource& source, bool fullCapacity)
{
    DataPlan plan;
    for (const devices::SessionRecord& s : m.sessions) {
        for (const devices::TrackRecord& t : s.tracks) {
            if (t.format == devices::TrackFormat::Audio)
                continue;
            SectorRange r{t.start, m.trackLength(t)};
            if (!fullCapacity) {
                const fs::VolumeInfo v = devices::probeFileSystems(source, t.start);
                if (v.hasIso && v.isoVolumeSpaceSize > t.start && v.isoVolumeSpaceSize < r.end())
                    r.count = v.isoVolumeSpaceSize - t.start;
            }
            if (r.count > 0)
                plan.read.push_back(r);
        }
    }
    if (plan.read.empty())
        throw DeviceError(eeNoSession, "The disc holds no data session");
    // Tracks of one session make one session of the copy.
    for (const devices::SessionRecord& s : m.sessions) {
        bool data = false;
        for (const devices::TrackRecord& t : s.tracks)
            data = data || t.format != devices::TrackFormat::Audio;
        if (data)
            plan.recorded.push_back({s.start, s.count});
        SectorRange joined;
        for (const SectorRange& r : plan.read)
            if (r.start >= s.start && r.start < s.start + s.count) {
                if (joined.count == 0)
                    joined = r;
                else
                    joined.count = r.end() - joined.start;
            }
        if (joined.count > 0)
            plan.sessions.push_back(joined);
    }
    plan.end = plan.read.back().end();
    if (fullCapacity && devices::isRandomAccess(m.type) && m.capacity > plan.end)
        plan.end = static_cast<uint32_t>(std::min<uint64_t>(m.capacity, 0xFFFFFFFFu));
    if (plan.sessions.size() > 1)
        patchNewestDescriptors(source, plan.sessions.front(), plan.sessions.back(), plan);
    return plan;
}

PlannedReader::PlannedReader(fs::SectorSource& source, const DataPlan& plan, devices::ReadPolicy policy)
    : storedSource_(dynamic_cast<devices::StoredSectorSource*>(&source)), plan_(plan), read_(plan.read),
      reader_(devices::userDataReader(source, policy))
{
}

std::optional<devices::StoredSectors> PlannedReader::stored(uint32_t lba, uint32_t count) const
{
    if (!storedSource_)
        return std::nullopt;
    const uint64_t end = uint64_t{lba} + count;
    if (patches_) {
        auto it = plan_.patches.lower_bound(lba);
        if (it != plan_.patches.end() && it->first < end)
            return std::nullopt;
    }
    for (const SectorRange& r : read_)
        if (r.start <= lba && end <= r.end())
            return storedSource_->stored(lba, count);
    return std::nullopt;
}

void PlannedReader::read(uint32_t lba, uint32_t count, uint8_t* out)
{
    const uint64_t end = uint64_t{lba} + count;
    // Read ranges are rising and apart: what lies between them is zeros.
    uint64_t filled = lba;
    for (const SectorRange& r : read_) {
        const uint64_t from = std::max<uint64_t>(lba, r.start), to = std::min<uint64_t>(end, r.end());
        if (from >= to)
            continue;
        std::memset(out + (filled - lba) * fs::kSectorSize, 0, (from - filled) * fs::kSectorSize);
        reader_.read(from, static_cast<uint32_t>(to - from), out + (from - lba) * fs::kSectorSize);
        filled = to;
    }
    std::memset(out + (filled - lba) * fs::kSectorSize, 0, (end - filled) * fs::kSectorSize);
    if (!patches_)
        return;
    for (auto it = plan_.patches.lower_bound(lba); it != plan_.patches.end() && it->first < end; ++it)
        std::memcpy(out + size_t{it->first - lba} * fs::kSectorSize, it->second.data(), fs::kSectorSize);
}

} // namespace pyrovane::engine::jobs
