/*
 * Records sessions onto a medium kept as files in a folder and presents that folder as a disc
 * drive. Starting a write loads the medium, checks that it accepts the session and gives a copy to
 * a writer, which puts sectors straight into the sector files and counts them. During a write the
 * state file changes only when the writer finishes or is abandoned: the files are flushed, the
 * session is added to the writer's copy of the medium, and that copy is saved. The drive's methods
 * load the medium from the folder at each call, so nothing about it is cached between them.
 */
#include "engine/devices/virtual_recorder.h"

#include "engine/devices/drive_features.h"

#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace pyrovane::engine::devices {

namespace {

// Used in error messages, so a type without a known name still gives a readable sentence.
std::string typeName(MediumType type)
{
    std::string name = mediumKindName(type);
    return name.empty() ? "this medium" : name;
}

bool isCd(MediumType type) { return mediumClass(type) == MediumClass::Cd; }

// Takes one session's sectors in order and ends exactly once, through finish() or abandon(). The
// medium it holds is a private copy that reaches the folder only through saveMedium().
class VirtualWriter : public SessionWriter {
public:
    // The type is read from medium_, not from the parameter, which has been moved from by then.
    // This needs medium_ to stay declared before randomAccess_ and cd_.
    VirtualWriter(RecorderFolder folder, VirtualMedium medium, const WriteRequest& request)
        : folder_(std::move(folder)), medium_(std::move(medium)), request_(request),
          randomAccess_(isRandomAccess(medium_.state.type)), cd_(isCd(medium_.state.type))
    {
        // A test write opens no files. The pointers stay null, and the write calls check and count
        // sectors without storing them.
        if (request_.testWrite)
            return;
        if (cd_) {
            raw_ = std::make_unique<SectorFile>(folder_.rawFile(), images::kRawSectorSize, kRawFileFirstLba);
            // Whether sub_ exists also tells writeRaw() how its input is laid out.
            if (request_.cd && request_.cd->subchannel)
                sub_ = std::make_unique<SectorFile>(folder_.subchannelFile(), images::kSubchannelSize, kRawFileFirstLba);
        } else {
            file_ = std::make_unique<SectorFile>(folder_.sectorFile());
        }
    }

    ~VirtualWriter() override
    {
        // A writer dropped without finish(), for example while an exception unwinds, still gets
        // the partial session recorded where abandon() does so.
        if (!done_)
            abandon();
    }

    void write(const uint8_t* data, uint32_t count) override
    {
        if (request_.cd)
            throw fs::FsError(fs::errWriteFailed, "this session takes whole CD sectors");
        // The check comes before anything is stored, and written_ advances only after the file
        // write returned, so sectors of a failed call are not counted.
        take(count);
        if (raw_) {
            // A CD keeps whole sectors: each one as a mode 1 sector at its address.
            encoded_.resize(size_t{count} * images::kRawSectorSize);
            // A mode 1 header holds the sector's own address, so each sector is encoded with its
            // LBA on the disc rather than its position in this call.
            for (uint32_t i = 0; i < count; ++i)
                images::encodeMode1(int32_t(request_.start + written_ + i), data + size_t{i} * fs::kSectorSize,
                                    encoded_.data() + size_t{i} * images::kRawSectorSize);
            raw_->write(int64_t{request_.start} + written_, encoded_.data(), count);
        } else if (file_) {
            file_->write(int64_t{request_.start} + written_, data, count);
        }
        written_ += count;
    }

    void writeRaw(const uint8_t* data, uint32_t count) override
    {
        if (!request_.cd)
            throw fs::FsError(fs::errWriteFailed, "this session takes 2048-byte sectors");
        take(count);
        const int64_t lba = int64_t{request_.start} + written_;
        if (raw_ && !sub_) {
            raw_->write(lba, data, count);
        } else if (raw_) {
            // With subchannel, each sector comes as 2352 bytes followed by its 96, a step of 2448.
            // Sector 1 thus starts at byte 2448 and its subchannel at byte 4800. The two parts go
            // to separate files, so they are pulled apart first.
            const size_t step = images::kRawSectorSize + images::kSubchannelSize;
            encoded_.resize(size_t{count} * images::kRawSectorSize);
            subchannel_.resize(size_t{count} * images::kSubchannelSize);
            for (uint32_t i = 0; i < count; ++i) {
                std::memcpy(encoded_.data() + size_t{i} * images::kRawSectorSize, data + i * step, images::kRawSectorSize);
                std::memcpy(subchannel_.data() + size_t{i} * images::kSubchannelSize,
                            data + i * step + images::kRawSectorSize, images::kSubchannelSize);
            }
            raw_->write(lba, encoded_.data(), count);
            sub_->write(lba, subchannel_.data(), count);
        }
        written_ += count;
    }

    // On false nothing has been counted, so the caller can send the same sectors through write()
    // at the same position. Too many sectors, or a writer already ended, throws instead.
    bool writeStored(const StoredSectors& from, uint32_t count) override
    {
        take(count);
        // A CD keeps whole sectors: those come through write().
        if (request_.cd || raw_)
            return false;
        if (file_ && !file_->writeStored(int64_t{request_.start} + written_, from, count))
            return false;
        written_ += count;
        return true;
    }

    void writeAt(uint32_t lba, const uint8_t* data, uint32_t count) override
    {
        // Only the area before this session may be overwritten. With a start of 1000, 10 sectors
        // at LBA 990 pass and 11 fail. The 64-bit sum keeps a high LBA from wrapping round and
        // passing.
        if (!randomAccess_ || uint64_t{lba} + count > request_.start)
            throw fs::FsError(fs::errWriteFailed, "the medium cannot be overwritten there");
        // Kept until finish(): the head is rewritten only once the new
        // session is safely recorded, so an interrupted write leaves the
        // earlier file system readable.
        head_.push_back({lba, std::vector<uint8_t>(data, data + size_t{count} * fs::kSectorSize)});
    }

    // The order matters: new sectors reach the disk first, then the state that claims them, and
    // only then the kept head parts, followed by a second flush for those. File errors leave here
    // as DeviceError.
    void finish() override
    {
        if (done_)
            throw DeviceError(eeWriteFailed, "the session is already closed");
        // A session that came up short is recorded as damaged by abandon() before the error is
        // thrown.
        if (written_ != request_.sectors) {
            abandon();
            throw DeviceError(eeWriteFailed, "the session ended before all its sectors were written");
        }
        // Set before the file work, so if a step below throws, the destructor does not run
        // abandon() on top of it.
        done_ = true;
        if (request_.testWrite)
            return;
        try {
            flush();
            record(false, request_.closeMedium);
            folder_.saveMedium(medium_);
            for (const HeadPart& part : head_)
                file_->write(part.lba, part.data.data(), static_cast<uint32_t>(part.data.size() / fs::kSectorSize));
            if (file_)
                file_->flush();
        } catch (const fs::FsError& e) {
            throw DeviceError(eeWriteFailed, e.what());
        }
    }

    // Keeps a partial session readable as far as it got, marked damaged. With nothing written the
    // state file is left alone. It may run from the destructor, so no error may leave it.
    void abandon() noexcept override
    {
        if (done_)
            return;
        done_ = true;
        if (request_.testWrite || written_ == 0)
            return;
        // A continued random-access medium keeps its earlier session: the
        // new sectors lie past it and the head was not touched.
        if (randomAccess_ && request_.start > 0)
            return;
        try {
            flush();
            // No close is requested here, but closeIfDone() still closes a sequential medium whose
            // type takes a single session.
            record(true, false);
            folder_.saveMedium(medium_);
        } catch (...) {
            // The state file was not replaced: the medium reads as before.
        }
    }

private:
    // Only checks; the callers advance written_ themselves once the sectors are stored. The sum is
    // made in 64 bits so that a large count cannot wrap past the limit.
    void take(uint32_t count)
    {
        if (done_ || uint64_t{written_} + count > request_.sectors)
            throw fs::FsError(fs::errWriteFailed, "more sectors than the session was opened for");
    }
    void flush()
    {
        // Files this session does not use are null and skipped.
        for (SectorFile* f : {file_.get(), raw_.get(), sub_.get()})
            if (f)
                f->flush();
    }
    // Changes only medium_ in memory; it takes effect on disk with the saveMedium() that follows.
    void record(bool damaged, bool close)
    {
        if (request_.cd)
            recordCdSession(medium_, *request_.cd, written_, damaged, close);
        else
            recordSession(medium_, request_.start, written_, damaged, close);
    }

    // Sectors given to writeAt(), copied because they are written long after the caller's buffer
    // may be gone.
    struct HeadPart {
        uint32_t lba;
        std::vector<uint8_t> data;
    };
    RecorderFolder folder_;
    VirtualMedium medium_;
    WriteRequest request_;
    bool randomAccess_;
    bool cd_;
    // Null when the session does not use that file: file_ serves non-CD media, raw_ and sub_ CDs.
    std::unique_ptr<SectorFile> file_, raw_, sub_;
    // Work buffers kept as members so that their memory is reused from one call to the next.
    std::vector<uint8_t> encoded_, subchannel_;
    // Sectors accepted so far, and also the offset from request_.start at which the next one goes.
    uint32_t written_ = 0;
    bool done_ = false;
    std::vector<HeadPart> head_;
};

void closeIfDone(MediumState& st, bool closeMedium)
{
    if (closeMedium || !isMultisessionType(st.type))
        st.closed = true;
}

// Numbers run on across sessions. Sessions without tracks are passed over, so a disc whose last
// recorded track is 3 gives 4, and one without tracks gives 1.
int nextTrackNumber(const MediumState& st)
{
    for (auto s = st.sessions.rbegin(); s != st.sessions.rend(); ++s)
        if (!s->tracks.empty())
            return s->tracks.back().number + 1;
    return 1;
}

} // namespace

void recordSession(VirtualMedium& medium, uint32_t start, uint32_t sectors, bool damaged, bool closeMedium)
{
    MediumState& st = medium.state;
    // A random-access medium has one session from sector 0 that grows. Appending 500 sectors at
    // 1000 replaces the old record with a single session and track of 1500 sectors.
    if (isRandomAccess(st.type)) {
        SessionRecord s;
        s.number = 1;
        s.start = 0;
        s.count = start + sectors;
        s.damaged = damaged;
        s.tracks.push_back(trackRecord(1, 1, 0, s.count, TrackFormat::Mode1));
        st.sessions.assign(1, s);
        medium.storage.assign(1, {});
        return;
    }
    SessionRecord s;
    s.number = static_cast<int>(st.sessions.size()) + 1;
    s.start = start;
    s.count = sectors;
    s.damaged = damaged;
    TrackRecord t = trackRecord(nextTrackNumber(st), s.number, start, sectors, TrackFormat::Mode1);
    const bool cd = isCd(st.type);
    if (cd)
        t.pregap = 150;
    s.tracks.push_back(t);
    st.sessions.push_back(s);
    // Storage entries are matched to sessions by index. Resizing first fills missing entries with
    // the default, 2048-byte sectors in sectors.bin, so the new entry lands at the new session's
    // index.
    medium.storage.resize(st.sessions.size() - 1);
    medium.storage.push_back({cd, false});
    closeIfDone(st, closeMedium);
}

// Records the layout's tracks cut to the sectors written. With tracks of 1000 and 500 sectors from
// LBA 0 and 1200 written, the first stays whole and the second is kept with 200. With 1000
// written, the second is left out.
void recordCdSession(VirtualMedium& medium, const CdLayout& layout, uint32_t written, bool damaged, bool closeMedium)
{
    MediumState& st = medium.state;
    SessionRecord s;
    s.number = static_cast<int>(st.sessions.size()) + 1;
    s.start = layout.start();
    s.count = written;
    s.damaged = damaged;
    const uint64_t end = uint64_t{s.start} + written;
    for (TrackRecord t : layout.tracks) {
        // An interrupted write keeps the tracks as far as they reached.
        if (t.start >= end)
            break;
        t.session = s.number;
        t.count = uint32_t(std::min<uint64_t>(t.count, end - t.start));
        // Index positions are disc addresses like `end`, so those in the part never written are
        // dropped.
        std::erase_if(t.indexes, [&](uint32_t at) { return at >= end; });
        s.tracks.push_back(t);
    }
    st.sessions.push_back(s);
    medium.storage.resize(st.sessions.size() - 1);
    medium.storage.push_back({true, layout.subchannel});
    // The MCN and CD-Text belong to the disc, not to a session: the first ones recorded stay, and
    // later layouts only fill them in while they are empty.
    if (st.mcn.empty())
        st.mcn = layout.mcn;
    if (medium.cdText.empty())
        medium.cdText = layout.cdText;
    closeIfDone(st, closeMedium);
}

// All checks run before the writer opens a file, so a refused request leaves the medium untouched.
// `st` refers into `medium` and must not be used after the move at the end.
std::unique_ptr<SessionWriter> writeVirtualSession(const RecorderFolder& folder, VirtualMedium medium,
                                                   const WriteRequest& request)
{
    const MediumState& st = medium.state;
    if (st.closed)
        throw DeviceError(eeMediumNotWritable, "the disc is closed; no session can be added");
    if (request.cd) {
        if (!isCd(st.type))
            throw DeviceError(eeMediumNotWritable, "CD tracks cannot be written on " + typeName(st.type));
        validateLayout(*request.cd);
        // The writer places sectors by the request's start, while recordCdSession() takes the
        // start from the layout, so the two must agree.
        if (request.start != request.cd->start() || request.sectors != request.cd->sectors())
            throw DeviceError(eeInvalidArgument, "the session does not span its tracks");
        if (request.cd->tracks.front().number != nextTrackNumber(st))
            throw DeviceError(eeInvalidArgument,
                              "the session's first track must be track " + std::to_string(nextTrackNumber(st)));
    }
    // Sequential media can only be continued at the next writable sector; random-access ones may
    // start elsewhere, as when rewritten from 0.
    if (!isRandomAccess(st.type) && request.start != st.nextWritable())
        throw DeviceError(eeInvalidArgument, "the session must start at sector " + std::to_string(st.nextWritable()));
    if (uint64_t{request.start} + request.sectors > st.capacity)
        throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
    return std::make_unique<VirtualWriter>(folder, std::move(medium), request);
}

// The description is read once here, from the member because the parameter has been moved from. A
// broken description file makes construction throw.
VirtualRecorder::VirtualRecorder(RecorderFolder folder)
    : folder_(std::move(folder)), description_(folder_.description())
{
}

DriveInfo VirtualRecorder::info() const
{
    DriveInfo i;
    i.name = description_.name;
    i.vendor = description_.vendor;
    i.product = description_.product;
    i.revision = description_.revision;
    i.path = folder_.path().string();
    i.isVirtual = true;
    i.writes = description_.writes;
    i.recorder = !description_.writes.empty();
    // The first factor is taken as the highest, so the speed list must be in descending order.
    if (!description_.bdSpeeds.empty())
        i.maxWriteKbps = description_.bdSpeeds.front() * speedUnit(MediumType::BdR);
    i.maxReadKbps = i.maxWriteKbps;
    return i;
}

DriveFeatures VirtualRecorder::features()
{
    return virtualRecorderFeatures(description_.name, description_.writes);
}

// An empty drive is a normal answer here: it gives a default state instead of the eeNoMedium error
// loadMedium() would throw.
MediumState VirtualRecorder::medium()
{
    if (!folder_.hasMedium())
        return {};
    return folder_.loadMedium().state;
}

SpeedList VirtualRecorder::writeSpeeds(const MediumState& m)
{
    if (m.isReadOnly())
        return {};
    return readSpeeds(m);
}

// Any class other than CD and Blu-ray uses the DVD factors. The order of the description's list is
// kept.
SpeedList VirtualRecorder::readSpeeds(const MediumState& m)
{
    if (!m.present)
        return {};
    const MediumClass group = mediumClass(m.type);
    const std::vector<int>& factors = group == MediumClass::Cd       ? description_.cdSpeeds
                                      : group == MediumClass::Bluray ? description_.bdSpeeds
                                                                     : description_.dvdSpeeds;
    SpeedList out;
    for (int f : factors)
        out.kbps.push_back(f * speedUnit(m.type));
    return out;
}

std::unique_ptr<fs::SectorSource> VirtualRecorder::openSectors()
{
    if (!folder_.hasMedium())
        return nullptr;
    return openVirtualSectors(folder_);
}

std::unique_ptr<RawSectorSource> VirtualRecorder::openRawSectors()
{
    if (!folder_.hasMedium())
        return nullptr;
    return openVirtualRawSectors(folder_);
}

std::vector<uint8_t> VirtualRecorder::cdTextPacks()
{
    std::vector<uint8_t> out;
    if (!folder_.hasMedium())
        return out;
    for (const images::CdTextPack& p : folder_.loadMedium().cdText)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

void VirtualRecorder::checkLayout(const CdLayout& layout, WriteMode) const
{
    validateLayout(layout);
}

// An empty drive ends in loadMedium()'s eeNoMedium error. The recorder's own limits are checked
// here, those of the medium and the session in writeVirtualSession().
std::unique_ptr<SessionWriter> VirtualRecorder::beginWrite(const WriteRequest& request)
{
    VirtualMedium m = folder_.loadMedium();
    const MediumState& st = m.state;
    if (st.isReadOnly())
        throw DeviceError(eeMediumNotWritable, typeName(st.type) + " is a read-only medium");
    // An empty list of writable types sets no limit.
    if (!description_.writes.empty() &&
        std::find(description_.writes.begin(), description_.writes.end(), st.type) == description_.writes.end())
        throw DeviceError(eeMediumNotWritable, "the recorder cannot write " + typeName(st.type));
    return writeVirtualSession(folder_, std::move(m), request);
}

void VirtualRecorder::erase(bool fast)
{
    (void)fast; // both leave a blank medium; a full erase only takes longer on a real drive
    VirtualMedium m = folder_.loadMedium();
    if (!isErasable(m.state.type))
        throw DeviceError(eeMediumNotErasable, typeName(m.state.type) + " cannot be erased");
    // The state goes first: after it the old sessions are gone whatever
    // happens to the sector files.
    m.state.sessions.clear();
    m.state.closed = false;
    m.state.mcn.clear();
    // Cleared together with the sessions, since there is one storage entry per session. Type,
    // capacity and damaged ranges stay as they are.
    m.storage.clear();
    m.cdText.clear();
    folder_.saveMedium(m);
    // truncate() fails on a missing file, so sectors.bin has to exist for every medium, while the
    // raw and subchannel files are emptied only if present.
    if (::truncate(folder_.sectorFile().c_str(), 0) != 0)
        throw DeviceError(eeWriteFailed, "cannot erase the medium");
    std::error_code ec;
    for (const std::filesystem::path& f : {folder_.rawFile(), folder_.subchannelFile()})
        if (std::filesystem::exists(f, ec) && ::truncate(f.c_str(), 0) != 0)
            throw DeviceError(eeWriteFailed, "cannot erase the medium");
}

// Closing only sets the flag, after which writeVirtualSession() refuses further sessions. A blank
// disc, a closed one or a single-session type is rejected.
void VirtualRecorder::closeSession()
{
    VirtualMedium m = folder_.loadMedium();
    if (!isMultisessionType(m.state.type) || m.state.closed || m.state.sessions.empty())
        throw DeviceError(eeMediumNotWritable, "the disc has no open session to close");
    m.state.closed = true;
    folder_.saveMedium(m);
}

// Held in this object only, not in the folder; eject() is what honours it.
void VirtualRecorder::lockDoor(bool locked)
{
    locked_ = locked;
}

void VirtualRecorder::eject()
{
    if (locked_)
        throw DeviceError(eeDeviceError, "the recorder's door is locked");
    folder_.openTray();
}

// closeTray() fails when the drive holds a medium, hence the check before it.
void VirtualRecorder::load()
{
    // A drive that already holds a medium just stays closed.
    if (!folder_.hasMedium())
        folder_.closeTray();
}

} // namespace pyrovane::engine::devices
