/*
 * Puts the sectors of a disc image on a medium, along one of two paths. CD media get a plan of
 * sessions, built from the track table and handed to burnCdPlan(); other media and image devices
 * get plain user sectors through writeUserSectors(), which also serves plain image files on CDs.
 * Both run() methods report failures as an Outcome, while prepare() and the raw-project functions
 * throw DeviceError to their caller. For a raw project, checkRawEntry() tests an entry against
 * those accepted before it, and rawTrackTable() then turns the accepted list into a table of the
 * kind DiscBurnJob takes.
 */
#include "engine/jobs/image_burn_job.h"

#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"
#include "engine/images/image_error.h"
#include "engine/jobs/write_ending.h"

#include <algorithm>
#include <vector>

namespace pyrovane::engine::jobs {

namespace {

using devices::DeviceError;
using devices::MediumClass;

// A data session of 2048-byte sectors from a source, with its checks,
// progress, closing, read-back and eject: BurnISO and tables of 2048-byte
// tracks on DVD and BD media.
Outcome writeUserSectors(devices::Device& device, uint32_t sectors,
                         const std::function<void(uint32_t lba, uint32_t count, uint8_t* out)>& read,
                         const ImageBurnOptions& options, bool needsBlankStart, const std::atomic<bool>& stop,
                         const JobEvents& events)
{
    // Declared outside the attempt so that it survives a throw: endOfWrite() receives the writer
    // still open if the write broke off, and null if the failure came after finish().
    std::unique_ptr<devices::SessionWriter> writer;
    Outcome outcome = attempt(
        [&] {
            const devices::MediumState m = devices::presentMedium(device);
            if (m.isReadOnly())
                throw DeviceError(eeMediumNotWritable, devices::mediumTypeText(m.type) + " is a read-only medium");
            if (m.closed)
                throw DeviceError(eeMediumNotWritable, "The disc is closed; no session can be added");
            const bool image = device.info().imageDevice;
            // Image devices and random-access media are written from sector 0, over what is there;
            // other media continue at their next writable address, which is past 0 once they hold
            // data.
            const uint32_t start = image || devices::isRandomAccess(m.type) ? 0 : m.nextWritable();
            if (needsBlankStart && start != 0)
                throw DeviceError(eeInvalidSheet, "The image's tracks must start at the disc's first sector");
            // The sum is taken in 64 bits: in 32 bits a start of 4294967000 plus 1000 sectors
            // would wrap to 704 and pass as fitting.
            if (!image && uint64_t{start} + sectors > m.capacity)
                throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
            // A copy of the caller's options, with start and size replaced by the values worked
            // out here. The CD layout is cleared because this path writes one plain run of user
            // sectors.
            devices::WriteRequest request = options.write;
            request.cd.reset();
            request.start = start;
            request.sectors = sectors;
            writer = device.beginWrite(request);
            const double total = double(sectors) * fs::kSectorSize;
            ProgressPacer pacer;
            // Asks the writer for its buffer levels, so it may run only between beginWrite() and
            // writer.reset(); the read-back below reports no progress. The product is 64-bit
            // because done * 100 would overflow 32 bits from 42949673 sectors on.
            auto progress = [&](uint32_t done) {
                const int percent = sectors ? int(uint64_t{done} * 100 / sectors) : 100;
                if (events.progress && pacer.due(percent))
                    events.progress({percent, double(done) * fs::kSectorSize, total, writer->deviceBuffer(), writer->cache()});
            };
            progress(0);
            // Sectors move in pieces of at most 256, so 600 sectors go as 256, 256 and 88. A stop
            // is noticed between pieces, not within one.
            constexpr uint32_t kPiece = 256;
            std::vector<uint8_t> buffer(size_t{kPiece} * fs::kSectorSize);
            for (uint32_t done = 0; done < sectors;) {
                if (stop)
                    throw fs::FsError(fs::errCancelled, kWriteAbortedText);
                const uint32_t n = std::min(kPiece, sectors - done);
                read(done, n, buffer.data());
                writer->write(buffer.data(), n);
                done += n;
                progress(done);
            }
            // Announced before finish() is called. From here until the read-back `stop` is not
            // looked at, so a stop set now does not interrupt the closing.
            if (events.finalizing)
                events.finalizing();
            writer->finish();
            // The writer must be gone before the device is opened for reading. A later failure
            // then reaches endOfWrite() without a writer, as the write itself is complete.
            writer.reset();
            // A test write leaves nothing on the disc to compare with.
            if (options.verify && !options.write.testWrite && !image) {
                std::unique_ptr<fs::SectorSource> back = device.openSectors();
                if (!back)
                    throw DeviceError(eeNotSupported, "The disc cannot be read back");
                std::vector<uint8_t> got(buffer.size());
                for (uint32_t done = 0; done < sectors;) {
                    if (stop)
                        throw fs::FsError(fs::errCancelled, kWriteAbortedText);
                    const uint32_t n = std::min(kPiece, sectors - done);
                    // The source is read a second time instead of being kept in memory, so `read`
                    // must give the same bytes for the same sectors on both passes. It counts from
                    // the image's first sector, while the disc is read from `start` on.
                    read(done, n, buffer.data());
                    if (!back->read(uint64_t{start} + done, n, got.data()))
                        throw DeviceError(eeWriteFailed, "Verification failed: sectors from " +
                                                             std::to_string(start + done) + " cannot be read");
                    // Compares n sectors and not the whole buffers: after a shorter last piece
                    // their tails still hold bytes of the piece before.
                    if (!std::equal(got.begin(), got.begin() + long(size_t{n} * fs::kSectorSize), buffer.begin()))
                        throw DeviceError(eeWriteFailed, "Verification failed: sectors from " +
                                                             std::to_string(start + done) + " differ from the image");
                    done += n;
                }
            }
            if (options.ejectAfter)
                ejectAfterWrite(device);
        },
        eeWriteFailed);
    return endOfWrite(outcome, writer);
}

// Mode1 and Mode1Raw give the same track format; what tells them apart is the sector size, which
// rawTrackTable() sets from the entry's own format.
images::TrackFormat trackFormatOf(RawFormat f)
{
    switch (f) {
    case RawFormat::Audio: return images::TrackFormat::Audio;
    case RawFormat::Mode2Raw: return images::TrackFormat::Mode2;
    case RawFormat::Mode1:
    case RawFormat::Mode1Raw: break;
    }
    return images::TrackFormat::Mode1;
}

// Callers count on this not returning: plan() would otherwise go on with a layout that was never
// filled in, and checkRawEntry() with an entry it has just found wrong.
[[noreturn]] void refuse(const std::string& text) { throw DeviceError(eeInvalidSheet, text); }

} // namespace

IsoBurnJob::IsoBurnJob(devices::Device& device, std::filesystem::path image, ImageBurnOptions options)
    : device_(device), image_(std::move(image)), options_(std::move(options))
{
}

Outcome IsoBurnJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    std::shared_ptr<images::ByteSource> file;
    std::unique_ptr<images::DiscImage> image;
    const Outcome opened = attempt(
        [&] {
            file = images::openFileSource(image_);
            image = images::openPlainImage(file);
        },
        eeInvalidArgument);
    // An eeInvalidArgument from the opening is reported as eeNoImagePath, with its text kept;
    // other codes pass through unchanged.
    if (!opened.ok())
        return {opened.code == eeInvalidArgument ? eeNoImagePath : opened.code, opened.text};
    const uint32_t sectors = uint32_t(image->disc().end());
    // No blank start is asked for: the image is addressed from its own sector 0, so it can be
    // written as a further session at a later disc address.
    return writeUserSectors(
        device_, sectors,
        [&](uint32_t lba, uint32_t count, uint8_t* out) { image->read(int32_t(lba), count, images::ReadMode::UserData, out); },
        options_, false, stop, events);
}

DiscBurnJob::DiscBurnJob(devices::Device& device, images::Disc table, ImageOpener open, ImageBurnOptions options,
                         bool doubleByteText)
    : device_(device), table_(std::move(table)), open_(std::move(open)), options_(std::move(options)),
      doubleByteText_(doubleByteText)
{
}

bool DiscBurnJob::userDataOnly() const
{
    if (table_.sessions.size() != 1)
        return false;
    for (const images::CdTrack* t : table_.tracks())
        if (t->format != images::TrackFormat::Mode1 || t->sectorSize != 2048)
            return false;
    return true;
}

CdBurnSettings DiscBurnJob::settings() const
{
    CdBurnSettings s;
    s.write = options_.write;
    s.closeMedium = options_.write.closeMedium;
    s.verify = options_.verify;
    s.ejectAfter = options_.ejectAfter;
    s.needs = "Audio tracks and tracks of 2352 or 2336-byte sectors need a CD-R or CD-RW";
    return s;
}

// With a null image the plans carry a null feed, which is what prepare() passes for its check of
// the layouts. run() builds them again with the opened image before burning.
std::vector<CdSessionPlan> DiscBurnJob::plan(std::shared_ptr<images::DiscImage> image) const
{
    std::vector<CdSessionPlan> out;
    std::shared_ptr<SectorFeed> feed;
    if (image) {
        // ImageFeed is given a reference to the image, so this feed holds a share in it too, and
        // the image lives as long as a plan holds the feed. The base is initialised before the
        // member, so *i is read before i is moved from.
        struct OwningFeed : ImageFeed {
            OwningFeed(std::shared_ptr<images::DiscImage> i) : ImageFeed(*i), image(std::move(i)) {}
            std::shared_ptr<images::DiscImage> image;
        };
        feed = std::make_shared<OwningFeed>(image);
    }
    for (const images::CdSession& s : table_.sessions) {
        devices::CdLayout layout;
        try {
            layout = layoutOf(table_, s, doubleByteText_);
        } catch (const images::ImageError& e) {
            refuse(e.what());
        }
        layout.subchannel = options_.write.mode == devices::WriteMode::Raw;
        out.push_back({layout, feed});
    }
    return out;
}

// Writes nothing and can be called on its own; run() calls it again as its first step. The branch
// for user sectors repeats in advance the tests writeUserSectors() makes, so that a disc that does
// not fit is refused before the image is opened.
void DiscBurnJob::prepare()
{
    const devices::MediumState m = devices::presentMedium(device_);
    // An image device takes the user-sector path even when its medium counts as a CD, so it
    // refuses tables with audio or whole-sector tracks. run() makes the same choice with the same
    // test; the two must stay alike.
    if (mediumClass(m.type) != MediumClass::Cd || device_.info().imageDevice) {
        if (!userDataOnly())
            throw DeviceError(eeMediumNotWritable, settings().needs);
        if (m.isReadOnly() || m.closed)
            throw DeviceError(eeMediumNotWritable, "The disc is closed; no session can be added");
        if (!device_.info().imageDevice && !devices::isRandomAccess(m.type) && m.nextWritable() != 0)
            throw DeviceError(eeInvalidSheet, "The image's tracks must start at the disc's first sector");
        // A negative end is raised to 0 first, since converting it to unsigned would make it a
        // huge size.
        if (!device_.info().imageDevice && uint64_t(std::max(table_.end(), 0)) > m.capacity)
            throw DeviceError(eeNotEnoughSpace, "There is not enough space on the disc");
        return;
    }
    checkCdPlan(device_, plan(nullptr), settings());
}

// Sectors are fetched one at a time because any address up to the table's end may lie outside the
// tracks; those are written as zeros so that the tracks after them keep their addresses. The blank
// start is required here, as table addresses are used as disc addresses.
Outcome DiscBurnJob::writeUserData(images::DiscImage& image, const std::atomic<bool>& stop, const JobEvents& events)
{
    return writeUserSectors(
        device_, uint32_t(std::max(table_.end(), 0)),
        [&](uint32_t lba, uint32_t count, uint8_t* out) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t* sector = out + size_t{i} * fs::kSectorSize;
                if (table_.trackAt(int32_t(lba + i)))
                    image.read(int32_t(lba + i), 1, images::ReadMode::UserData, sector);
                else
                    std::fill(sector, sector + fs::kSectorSize, 0);
            }
        },
        options_, true, stop, events);
}

// The medium is checked before open_() runs, so a disc that will be refused costs no decoding of
// audio files. A stop set during the opening is honoured before anything is written.
Outcome DiscBurnJob::run(const std::atomic<bool>& stop, const JobEvents& events)
{
    Outcome checked = attempt([&] { prepare(); }, eeWriteFailed);
    if (!checked.ok())
        return checked;
    std::shared_ptr<images::DiscImage> image;
    Outcome opened = attempt([&] { image = open_(workFolder_); }, eeInvalidSheet);
    if (!opened.ok())
        return opened;
    if (stop)
        return {eeAborted, kWriteAbortedText};
    // Read afresh, because opening the image can take long enough for the medium to have changed
    // since prepare().
    const devices::MediumState m = devices::presentMedium(device_);
    if (mediumClass(m.type) != MediumClass::Cd || device_.info().imageDevice)
        return writeUserData(*image, stop, events);
    std::vector<CdSessionPlan> p;
    Outcome planned = attempt([&] { p = plan(image); }, eeInvalidSheet);
    if (!planned.ok())
        return planned;
    return burnCdPlan(device_, p, settings(), stop, events);
}

// Accepted entries tile the image without gap or overlap. After an entry covering sectors 300 to
// 499, a start of 200 goes backward, 400 overlaps, 510 leaves 500 to 509 out, and 500 is right.
// `before` must hold entries that passed this check themselves, since only its last one is looked
// at.
void checkRawEntry(const images::DiscImage& image, const std::vector<RawEntry>& before, const RawEntry& e)
{
    const std::string name = "track " + std::to_string(e.number) + " index " + std::to_string(e.index);
    if (e.number < 1 || e.number > 99)
        refuse("Track number " + std::to_string(e.number) + " is not between 1 and 99");
    if (e.index != 0 && e.index != 1)
        refuse(name + ": only the pregap (index 0) and the track (index 1) are placed");
    if (e.length <= 0)
        refuse(name + " has no sectors");
    // The pregap of track 1 may reach 150 sectors (two seconds) before sector 0. The image's end
    // is exclusive: start 900 with length 100 fits an image that ends at 1000.
    if (e.start < -150 || e.start + e.length > int64_t(image.disc().end()))
        refuse(name + " lies outside the image (sectors " + std::to_string(e.start) + " to " +
               std::to_string(e.start + e.length - 1) + ", the image ends at " + std::to_string(image.disc().end()) + ")");
    if (before.empty()) {
        if (e.number != 1)
            refuse(name + ": the first entry must be track 1");
        return;
    }
    const RawEntry& last = before.back();
    const int64_t lastEnd = last.start + last.length;
    // Tested before the overlap, which a backward start would also meet, so that the message names
    // the more exact fault.
    if (e.start < last.start)
        refuse(name + " goes backward: it starts at " + std::to_string(e.start) + ", before the entry before it at " +
               std::to_string(last.start));
    if (e.start < lastEnd)
        refuse(name + " overlaps the entry before it (sectors " + std::to_string(e.start) + " to " +
               std::to_string(lastEnd - 1) + ")");
    if (e.start > lastEnd)
        refuse(name + " leaves sectors " + std::to_string(lastEnd) + " to " + std::to_string(e.start - 1) + " out");
    // After track 3 index 0 only track 3 index 1 may come; after track 3 index 1, track 4 with
    // either index, as a pregap entry is optional.
    const bool sameTrack = e.number == last.number && last.index == 0 && e.index == 1;
    const bool nextTrack = e.number == last.number + 1 && last.index == 1;
    if (!sameTrack && !nextTrack)
        refuse(name + " does not follow track " + std::to_string(last.number) + " index " + std::to_string(last.index));
}

images::Disc rawTrackTable(const images::DiscImage& image, const std::vector<RawEntry>& entries)
{
    if (entries.empty())
        refuse("The raw project holds no track");
    // The loop below stores a pregap with the index 1 entry after it, so one at the end would be
    // dropped silently.
    if (entries.back().index != 1)
        refuse("Track " + std::to_string(entries.back().number) + " has a pregap but no sectors of its own");
    const images::Disc& source = image.disc();
    images::Disc disc;
    disc.mcn = source.mcn;
    disc.cdText = source.cdText;
    disc.cdTextPacks = source.cdTextPacks;
    disc.sessions.push_back(images::CdSession{1, {}});
    // Carries an index 0 entry over to the track that follows and is cleared once used. It points
    // into `entries`, which stays unchanged meanwhile.
    const RawEntry* pregap = nullptr;
    for (const RawEntry& e : entries) {
        if (e.index == 0) {
            pregap = &e;
            continue;
        }
        images::CdTrack t;
        t.number = e.number;
        t.format = trackFormatOf(e.format);
        t.sectorSize = e.format == RawFormat::Mode1 ? 2048 : 2352;
        // The narrowing loses nothing for entries that passed checkRawEntry(), which keeps them
        // between -150 and the image's end.
        t.start = int32_t(e.start);
        t.end = int32_t(e.start + e.length);
        t.pregapStart = pregap ? int32_t(pregap->start) : t.start;
        // Flags and ISRC come from the image's track at this start address, whatever its number
        // there; if there is none they keep their defaults.
        if (const images::CdTrack* own = source.trackAt(t.start)) {
            t.flags = own->flags;
            t.isrc = own->isrc;
        }
        images::CdSession& session = disc.sessions.back();
        if (session.tracks.empty() && disc.sessions.size() == 1) {
            // Track 1: the standard pregap before it at least.
            t.pregapStart = std::min(t.pregapStart, t.start - 150);
            // A first track at 0 without a pregap entry gets -150 and passes; one at -10 would get
            // -160 and is refused.
            if (t.pregapStart < -150)
                refuse("Track 1's pregap starts before the disc");
        } else if (pregap) {
            // A pregap across the image's gap between two sessions starts
            // the next one; it must span the standard gap exactly.
            const images::CdSession* was = source.sessionOf(int32_t(pregap->start - 1));
            // Compares the session of the sector just before the pregap with that of the track's
            // first sector; if they differ, the pregap entry spans the gap between them.
            const images::CdSession* now = source.sessionOf(t.start);
            if (was && now && was != now) {
                const int32_t end = session.tracks.back().end;
                if (t.start != end + images::sessionGap(session.number))
                    refuse("Session " + std::to_string(session.number + 1) + " of the image cannot start at sector " +
                           std::to_string(t.start) + ": a session after session " + std::to_string(session.number) +
                           " starts at " + std::to_string(end + images::sessionGap(session.number)));
                // Growing the vector may move its sessions and leave `session` dangling, so the
                // track is added below through disc.sessions.back().
                disc.sessions.push_back(images::CdSession{session.number + 1, {}});
                // Of the gap, only the last 150 sectors are the new track's pregap; what lies
                // before them belongs to the lead-out and lead-in between the sessions.
                t.pregapStart = t.start - 150;
            }
        }
        disc.sessions.back().tracks.push_back(t);
        pregap = nullptr;
    }
    // Text of tracks that are no longer there would only confuse.
    for (auto it = disc.cdText.tracks.begin(); it != disc.cdText.tracks.end();)
        it = disc.track(it->first) ? std::next(it) : disc.cdText.tracks.erase(it);
    // Runs on the finished table, since the loop does not check the tracks against each other. An
    // ImageError becomes the DeviceError that callers are promised.
    try {
        images::validateDisc(disc);
    } catch (const images::ImageError& e) {
        refuse(e.what());
    }
    return disc;
}

} // namespace pyrovane::engine::jobs
