// Manages virtual recorders for tests and for trying the suite without a
// drive: creates recorders, inserts blank or prepared media (from ISO, BIN/CUE,
// NRG, CloneCD, raw and DMG images), appends sessions, ejects and loads
// them, shows and exports what a medium holds (also an ejected one), as one
// image or as BIN/CUE with CD-Text and subchannel, and damages sectors for
// read tests.

#include "engine/devices/track_probe.h"
#include "engine/devices/virtual_medium.h"
#include "engine/devices/virtual_recorder.h"
#include "engine/fs/fs_error.h"
#include "engine/images/cue_sheet.h"
#include "engine/images/image_error.h"
#include "engine/images/subchannel.h"
#include "engine/fs/replacing_file.h"
#include "engine/jobs/bin_image.h"
#include "engine/jobs/cd_session.h"
#include "engine/jobs/decoded_audio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace pyrovane::engine;
using namespace pyrovane::engine::devices;
namespace images = pyrovane::images;
namespace fsys = std::filesystem;

// Runs one subcommand per process against a recorder that lives in a folder on disk. main picks
// the handler from argv[1]; the handler parses the rest, checks its arguments and then works
// through a RecorderFolder, which is also what carries the medium's state from one run to the
// next. Images going in pass through openImage and then either copyPlainImage (an ISO onto DVD or
// BD) or writeImage (the rest). Media coming out pass through heldMedium, which chooses between
// drive and tray, to cmdShow, exportUserData or exportCue. Failures travel as exceptions up to
// main, which turns them into a message and an exit code.
constexpr const char* kUsage =
    "usage: pyrovane-vrec create FOLDER NAME [--vendor V] [--product P]\n"
    "       pyrovane-vrec insert FOLDER/NAME TYPE [--from IMAGE] [--mode2] [--closed] [--size BYTES]\n"
    "       pyrovane-vrec append FOLDER/NAME IMAGE [--mode2] [--closed]\n"
    "       pyrovane-vrec next FOLDER/NAME\n"
    "       pyrovane-vrec eject FOLDER/NAME\n"
    "       pyrovane-vrec load FOLDER/NAME\n"
    "       pyrovane-vrec show FOLDER/NAME\n"
    "       pyrovane-vrec damage FOLDER/NAME LBA COUNT\n"
    "       pyrovane-vrec export FOLDER/NAME OUT [--cue [--cdt] [--sub]]\n"
    "TYPE: CD-ROM CD-R CD-RW DVD-ROM DVD-R DVD+R DVD-RW DVD+RW DVD-RAM DVD-R-DL DVD+R-DL\n"
    "      DVD+RW-DL BD-ROM BD-R BD-RE BD-R-DL BD-RE-DL\n";

// Marks a mistake in the command line as opposed to a failure of the operation. main answers it
// with the usage text and exit code 2, so throw it only where different arguments would help.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits arguments into positional ones and the values of known options.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::string> flags;

    // Returns the value of the first occurrence, so with "--size 4096 --size 8192" the answer is
    // "4096". An option that was not given yields nullopt, which callers can tell apart from an
    // empty value.
    std::optional<std::string> option(const std::string& name) const
    {
        for (const auto& [k, v] : options)
            if (k == name)
                return v;
        return std::nullopt;
    }
    bool flag(const std::string& name) const
    {
        for (const std::string& f : flags)
            if (f == name)
                return true;
        return false;
    }
};

// Sorts the arguments after the subcommand by their spelling: whatever begins with "--" has to be
// in one of the two lists, everything else is positional in its given order. `valued` names
// options that consume the following argument, `bare` those that stand alone. Counting the
// positional arguments is left to each handler.
Args parse(int argc, char** argv, const std::vector<std::string>& valued, const std::vector<std::string>& bare)
{
    Args a;
    // Index 0 is the program and 1 the subcommand, so the handler's own arguments begin at 2.
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        // Only a double dash makes an option. Something like "-5" ends up as a positional argument
        // and is turned down later by number(), because '-' is not a digit.
        if (s.rfind("--", 0) == 0) {
            bool known = false;
            for (const std::string& v : valued)
                if (s == v) {
                    if (i + 1 >= argc)
                        throw UsageError(s + " needs a value");
                    // The increment skips the value in the outer loop as well, so it is not
                    // examined as an option or positional argument of its own. It is taken as it
                    // stands, even if it begins with "--".
                    a.options.emplace_back(s, argv[++i]);
                    known = true;
                }
            for (const std::string& b : bare)
                if (s == b) {
                    a.flags.push_back(s);
                    known = true;
                }
            if (!known)
                throw UsageError("unknown option " + s);
        } else {
            a.positional.push_back(s);
        }
    }
    return a;
}

// Accepts plain decimal digits only: no sign, space, suffix or empty text. The limit of 19
// characters keeps std::stoull from overflowing, since the largest accepted value,
// 9999999999999999999, is below 2^64 - 1 = 18446744073709551615. `what` names the argument in the
// message.
uint64_t number(const std::string& text, const char* what)
{
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        throw UsageError(std::string(what) + " must be a whole number: '" + text + "'");
    return std::stoull(text);
}

// Opens a recorder and insists that it is there, so handlers other than cmdCreate report a
// mistyped path before they touch anything.
RecorderFolder existingRecorder(const std::string& path)
{
    RecorderFolder folder{fsys::path(path)};
    if (!folder.exists())
        throw DeviceError(eeInvalidDevice, "no recorder at " + path);
    return folder;
}

int cmdCreate(int argc, char** argv)
{
    Args a = parse(argc, argv, {"--vendor", "--product"}, {});
    if (a.positional.size() != 2)
        throw UsageError("create takes FOLDER and NAME");
    RecorderDescription d;
    d.name = a.positional[1];
    // Vendor and product are assigned only when given; otherwise the defaults of
    // RecorderDescription stay in place.
    if (auto v = a.option("--vendor"))
        d.vendor = *v;
    if (auto p = a.option("--product"))
        d.product = *p;
    // The medium types the new recorder can write, as numeric MediumType values. A change to that
    // enum's numbering has to be carried over here, since the cast accepts any integer without
    // complaint.
    for (int code : {2, 3, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 21})
        d.writes.push_back(static_cast<MediumType>(code));
    RecorderFolder::create(fsys::path(a.positional[0]), d);
    return 0;
}

bool isCd(MediumType type) { return mediumClass(type) == MediumClass::Cd; }

std::unique_ptr<images::DiscImage> openImage(const std::string& path, jobs::DecodedAudioCache& audio)
{
    // The user's own images: files outside a sheet's folder are theirs too.
    return images::openDiscImage(fsys::path(path), audio.imageOptions(true));
}

// Writes the sessions of an image onto the medium in the drive, each where
// the image places it (a plain image from the next writable address):
// through the virtual recorder's own writer, as a burn would.
void writeImage(const RecorderFolder& folder, images::DiscImage& image, bool mode2, bool closeMedium)
{
    // The loop below compares addresses within this disc's session list, so it must stay a
    // reference and the loop variable must be one too. With a copied session, `last` would never
    // be true and closeMedium would be ignored.
    const images::Disc& disc = image.disc();
    const bool plain = jobs::holdsUserDataOnly(image);
    for (const images::CdSession& session : disc.sessions) {
        // Loaded afresh for each session because the previous pass moved its copy into the writer.
        // The start address and track number of a plain image are taken from this state.
        VirtualMedium m = folder.loadMedium();
        const bool last = &session == &disc.sessions.back();
        WriteRequest request;
        // Only the last session may close the medium; closing it earlier would shut out the
        // sessions still to come.
        request.closeMedium = last && closeMedium;
        // DVD and BD media take the image as one run of user data, with no track layout. The start
        // comes from the medium while reading begins at image sector 0, so an image may land at
        // any address.
        if (!isCd(m.state.type)) {
            request.start = m.state.nextWritable();
            request.sectors = uint32_t(session.leadOut());
            auto writer = writeVirtualSession(folder, std::move(m), request);
            std::vector<uint8_t> buf(size_t{512} * pyrovane::fs::kSectorSize);
            for (uint32_t done = 0; done < request.sectors;) {
                // Full chunks of 512 sectors, then the remainder: 1300 sectors go out as 512, 512
                // and 276. The buffer is sized for exactly 512, so the two numbers must change
                // together.
                const uint32_t n = std::min<uint32_t>(512, request.sectors - done);
                image.read(int32_t(done), n, images::ReadMode::UserData, buf.data());
                writer->write(buf.data(), n);
                done += n;
            }
            writer->finish();
            continue;
        }
        CdLayout layout = jobs::layoutOf(disc, session);
        // A plain image has no position of its own, so its layout is shifted to the next writable
        // address and its track takes the number after the last one on the disc: 1 on a blank
        // disc, 4 when the last track is 3. Other images keep the addresses and numbers they
        // describe.
        if (plain) {
            const uint32_t start = m.state.nextWritable();
            layout = jobs::movedTo(layout, start);
            for (TrackRecord& t : layout.tracks) {
                t.number = m.state.blank() ? 1 : m.state.sessions.back().tracks.back().number + 1;
                if (mode2)
                    t.format = TrackFormat::Mode2;
            }
        }
        // The request repeats start and length from the finished layout, so this has to follow the
        // move above; taken earlier, the values would still be those of the image.
        request.cd = layout;
        request.start = layout.start();
        request.sectors = layout.sectors();
        auto writer = writeVirtualSession(folder, std::move(m), request);
        std::unique_ptr<jobs::SectorFeed> feed;
        // The plain feed is told where the track now starts on the medium, since that differs from
        // the sector's place in the image, and whether to form Mode 2 sectors. The other feed
        // needs neither, because its image is written at its own addresses.
        if (plain)
            feed = std::make_unique<jobs::UserDataFeed>(image, layout.tracks.front().start, mode2);
        else
            feed = std::make_unique<jobs::ImageFeed>(image);
        jobs::writeCdSectors(*writer, request, *feed, nullptr, {});
        writer->finish();
    }
}

// A plain image file onto a DVD or BD medium as its first session, copied
// straight into the sector file; only the state file makes it part of the
// medium. Holes of a sparse image stay holes: unwritten sectors read as
// zeros.
void copyPlainImage(const RecorderFolder& folder, const std::string& from, uint64_t imageSectors, bool closeMedium)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw DeviceError(eeInvalidArgument, "cannot read " + from + ": " + std::strerror(errno));
    SectorFile out(folder.sectorFile());
    const uint64_t total = imageSectors * pyrovane::fs::kSectorSize;
    std::vector<uint8_t> buf(size_t{512} * pyrovane::fs::kSectorSize);
    for (uint64_t at = 0; at < total;) {
        // The next run of data; a file system that cannot tell has one
        // run, the whole image.
        off_t data = ::lseek(in, static_cast<off_t>(at), SEEK_DATA);
        // ENXIO means there is no data from `at` to the end of the file: the rest is one hole and
        // needs no writing. Any other failure falls through to treating the remainder as data.
        if (data < 0 && errno == ENXIO)
            break;
        uint64_t begin = data < 0 ? at : static_cast<uint64_t>(data);
        off_t hole = data < 0 ? -1 : ::lseek(in, data, SEEK_HOLE);
        // The run stops at `total` even if the file is longer, so a trailing part that is not
        // counted in imageSectors is not copied.
        uint64_t end = hole < 0 ? total : std::min<uint64_t>(total, static_cast<uint64_t>(hole));
        // Data may begin inside a sector, while the sector file is written in whole ones. With
        // 2048-byte sectors a run found at 5000 is read from 4096. This cannot step back before
        // `at`, which is itself a multiple of the sector size.
        begin -= begin % pyrovane::fs::kSectorSize;
        for (uint64_t pos = begin; pos < end;) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), end - pos));
            size_t got = 0;
            // pread may deliver less than asked, so the chunk is gathered until it is full or the
            // file ends. It reads at an explicit offset and does not depend on where the lseek
            // calls left the file position.
            while (got < want) {
                ssize_t n = ::pread(in, buf.data() + got, want - got, static_cast<off_t>(pos + got));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0) {
                    ::close(in);
                    throw DeviceError(eeInvalidArgument, "cannot read " + from);
                }
                if (n == 0)
                    break;
                got += static_cast<size_t>(n);
            }
            // The file ended before the expected length; there is nothing left in this run to
            // write.
            if (got == 0)
                break;
            // Rounds the last chunk up to whole sectors and clears the tail, which would otherwise
            // carry bytes from the previous chunk. 5000 bytes become 3 sectors of 2048, with 1144
            // zero bytes at the end.
            const uint32_t sectors =
                static_cast<uint32_t>((got + pyrovane::fs::kSectorSize - 1) / pyrovane::fs::kSectorSize);
            std::memset(buf.data() + got, 0, size_t{sectors} * pyrovane::fs::kSectorSize - got);
            out.write(int64_t(pos / pyrovane::fs::kSectorSize), buf.data(), sectors);
            pos += size_t{sectors} * pyrovane::fs::kSectorSize;
        }
        // Moves past this run by at least one sector, so the loop ends even when the run was
        // empty, as when data is found only beyond `total`. The next line rounds up to a sector
        // boundary: 5000 becomes 6144, and an aligned value stays as it is because of the outer
        // modulo.
        at = std::max(end, begin + pyrovane::fs::kSectorSize);
        at += (pyrovane::fs::kSectorSize - at % pyrovane::fs::kSectorSize) % pyrovane::fs::kSectorSize;
    }
    ::close(in);
    // Sector data is flushed before the state that announces it is saved. In the other order, a
    // failed flush could leave a recorded session without its content.
    out.flush();
    VirtualMedium m = folder.loadMedium();
    recordSession(m, 0, static_cast<uint32_t>(imageSectors), false, closeMedium);
    folder.saveMedium(m);
}

// Checks everything that can be checked, the image included, before it changes the recorder. After
// insertBlank a failure is undone by removing the new medium, and the ejected one is discarded
// only on success. With no --from the blank medium is the whole result.
int cmdInsert(int argc, char** argv)
{
    Args a = parse(argc, argv, {"--from", "--size"}, {"--closed", "--mode2"});
    if (a.positional.size() != 2)
        throw UsageError("insert takes FOLDER/NAME and TYPE");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    std::optional<MediumKind> kind = findMediumKind(a.positional[1]);
    if (!kind)
        throw UsageError("unknown medium type '" + a.positional[1] + "'");
    const bool readOnly = isReadOnly(kind->code);
    auto from = a.option("--from");
    if (readOnly && !from)
        throw UsageError(std::string(kind->name) + " is read-only: give its content with --from IMAGE");
    if (a.flag("--closed") && !from)
        throw UsageError("--closed needs --from IMAGE");
    if (a.flag("--mode2") && (!from || !isCd(kind->code)))
        throw UsageError("--mode2 needs --from IMAGE and a CD");

    // Declared before the image, which is opened with this cache's options, so that it is
    // destroyed after it. Keep this order, here and in cmdAppend.
    jobs::DecodedAudioCache audio(fsys::temp_directory_path());
    std::unique_ptr<images::DiscImage> image;
    uint64_t imageSectors = 0;
    if (from) {
        image = openImage(*from, audio);
        const bool plain = jobs::holdsUserDataOnly(*image);
        if (!plain && !isCd(kind->code))
            throw DeviceError(eeMediumNotWritable, image->formatName() + " images hold CD tracks: insert a CD-ROM, CD-R or CD-RW");
        if (a.flag("--mode2") && !plain)
            throw UsageError("--mode2 takes an image of 2048-byte sectors");
        // The end address is signed; clamping it to 0 first keeps a negative one from turning into
        // a huge unsigned count, and lets the check below report it as empty.
        imageSectors = uint64_t(std::max<int32_t>(image->disc().end(), 0));
        if (imageSectors == 0)
            throw DeviceError(eeInvalidArgument, *from + " is empty");
    }
    // Capacity is counted in sectors while --size is given in bytes and rounded down: 5000 bytes
    // make 2 sectors of 2048, and anything under one sector gives 0 and is refused. The upper
    // limit keeps the count within 32 bits, the width used for sector addresses and counts here. A
    // read-only medium without --size is made exactly as large as its image.
    uint64_t capacity = kind->defaultCapacity;
    if (auto size = a.option("--size"))
        capacity = number(*size, "--size") / pyrovane::fs::kSectorSize;
    else if (readOnly)
        capacity = imageSectors;
    if (capacity == 0 || capacity > 0xFFFFFFFFull)
        throw UsageError("--size is out of range");
    if (imageSectors > capacity)
        throw DeviceError(eeNotEnoughSpace, "the image does not fit the medium");

    // From here on the recorder is being changed, so argument and size checks belong above this
    // line.
    folder.insertBlank(kind->code, capacity);
    if (!from) {
        folder.discardEjected();
        return 0;
    }
    try {
        // Only an ISO is copied byte for byte from its file. Other formats go through the image
        // reader, as does everything meant for a CD, which needs a track layout. Read-only types
        // are closed whether or not --closed was given.
        if (!isCd(kind->code) && image->formatName() == "ISO")
            copyPlainImage(folder, *from, imageSectors, a.flag("--closed") || readOnly);
        else
            writeImage(folder, *image, a.flag("--mode2"), a.flag("--closed") || readOnly);
    } catch (...) {
        // Removes the partly written medium so that no later command takes it for a finished one,
        // then passes the original error on to main.
        folder.removeMedium();
        throw;
    }
    // Only a complete new medium replaces the ejected one.
    folder.discardEjected();
    return 0;
}

// Adds one more session to the medium in the drive. The medium is checked before the image is
// opened, so a closed disc is reported without reading the file. Only images of plain user data
// are taken, since writeImage can move those to the next free address, whereas images with tracks
// keep their own.
int cmdAppend(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {"--closed", "--mode2"});
    if (a.positional.size() != 2)
        throw UsageError("append takes FOLDER/NAME and IMAGE");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    VirtualMedium m = folder.loadMedium();
    if (m.state.closed || m.state.isReadOnly())
        throw DeviceError(eeMediumNotWritable, "the disc is closed; no session can be added");
    if (isRandomAccess(m.state.type))
        throw DeviceError(eeMediumNotWritable, mediumKindName(m.state.type) + " takes no further session");
    if (a.flag("--mode2") && !isCd(m.state.type))
        throw UsageError("--mode2 needs a CD");
    jobs::DecodedAudioCache audio(fsys::temp_directory_path());
    std::unique_ptr<images::DiscImage> image = openImage(a.positional[1], audio);
    if (!jobs::holdsUserDataOnly(*image))
        throw DeviceError(eeInvalidArgument, "append takes an image of 2048-byte sectors");
    writeImage(folder, *image, a.flag("--mode2"), a.flag("--closed"));
    return 0;
}

// Prints the sector address at which writeImage would start a plain image appended now, as a bare
// number. It refuses the same media as cmdAppend: closed, read-only and random-access ones.
int cmdNext(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 1)
        throw UsageError("next takes FOLDER/NAME");
    VirtualMedium m = existingRecorder(a.positional[0]).loadMedium();
    if (m.state.closed || m.state.isReadOnly() || isRandomAccess(m.state.type))
        throw DeviceError(eeMediumNotWritable, "the disc takes no further session");
    std::printf("%u\n", m.state.nextWritable());
    return 0;
}

int cmdEject(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 1)
        throw UsageError("eject takes FOLDER/NAME");
    existingRecorder(a.positional[0]).openTray();
    return 0;
}

int cmdLoad(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 1)
        throw UsageError("load takes FOLDER/NAME");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    // An occupied drive is reported first, even if a medium also lies in the tray; the tray is
    // closed only when the drive is empty and there is something to load.
    if (folder.hasMedium())
        throw DeviceError(eeInvalidArgument, "a medium is already in the drive");
    if (!folder.hasMedium(MediumPlace::Tray))
        throw DeviceError(eeNoMedium, "no medium is out of the drive; insert one");
    folder.closeTray();
    return 0;
}

// The medium show and export describe: the one in the drive, else the
// ejected one.
MediumPlace heldMedium(const RecorderFolder& folder)
{
    return folder.hasMedium() || !folder.hasMedium(MediumPlace::Tray) ? MediumPlace::Drive : MediumPlace::Tray;
}

// Blank is tested first, so a medium without content is called blank whatever its other flags say.
// A read-only type counts as closed even if its closed flag is not set.
const char* statusText(const MediumState& m)
{
    if (m.blank())
        return "blank";
    return m.closed || m.isReadOnly() ? "closed" : "appendable";
}

// Prints one fact per line, each led by a keyword, in a fixed order: medium, sizes in bytes,
// sessions, tracks, catalogue and recording codes, CD-Text. Empty values are left out. An absent
// medium is a normal answer with exit code 0, not an error.
int cmdShow(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 1)
        throw UsageError("show takes FOLDER/NAME");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    const MediumPlace place = heldMedium(folder);
    if (!folder.hasMedium(place)) {
        std::puts("no medium");
        return 0;
    }
    if (place == MediumPlace::Tray)
        std::puts("tray open: medium out of the drive");
    VirtualMedium m = folder.loadMedium(place);
    const MediumState& st = m.state;
    const uint64_t sector = pyrovane::fs::kSectorSize;
    std::printf("type %s\n", mediumKindName(st.type).c_str());
    std::printf("status %s\n", statusText(st));
    // The casts match %llu, since uint64_t is unsigned long on some platforms and unsigned long
    // long on others.
    std::printf("capacity %llu\n", static_cast<unsigned long long>(st.capacity * sector));
    std::printf("used %llu\n", static_cast<unsigned long long>(st.usedSectors() * sector));
    std::printf("free %llu\n", static_cast<unsigned long long>(st.freeSectors() * sector));
    for (const SessionRecord& s : st.sessions)
        std::printf("session %d start %u sectors %u%s\n", s.number, s.start, s.count, s.damaged ? " damaged" : "");
    std::unique_ptr<pyrovane::fs::SectorSource> source = openVirtualSectors(folder, place);
    for (const SessionRecord& s : st.sessions)
        for (const TrackRecord& t : s.tracks) {
            std::string line = "track " + std::to_string(t.number) + " session " + std::to_string(t.session) +
                               " start " + std::to_string(t.start) + " sectors " + std::to_string(t.count);
            line += t.format == TrackFormat::Audio ? " audio" : t.format == TrackFormat::Mode2 ? " mode2" : " data";
            if (t.format != TrackFormat::Audio) {
                // File systems are looked for from the start of each track, so a multisession disc
                // shows what every data track holds. Audio tracks have none and are not probed.
                const pyrovane::fs::VolumeInfo f = probeFileSystems(*source, t.start);
                const std::pair<bool, const char*> names[] = {
                    {f.hasIso, "ISO9660"}, {f.hasJoliet, "Joliet"}, {f.hasRockRidge, "RockRidge"},
                    {f.hasUdf, "UDF"},     {f.hasElTorito, "Bootable"}};
                for (const auto& [present, name] : names)
                    if (present)
                        line += std::string(" ") + name;
            }
            std::puts(line.c_str());
        }
    if (!st.mcn.empty())
        std::printf("mcn %s\n", st.mcn.c_str());
    for (const SessionRecord& s : st.sessions)
        for (const TrackRecord& t : s.tracks)
            if (!t.isrc.empty())
                std::printf("isrc %d %s\n", t.number, t.isrc.c_str());
    if (!m.cdText.empty()) {
        const images::CdText text = images::decodeCdText(m.cdText).text;
        static const std::pair<images::CdTextField, const char*> fields[] = {
            {images::CdTextField::Title, "title"},       {images::CdTextField::Performer, "performer"},
            {images::CdTextField::Songwriter, "songwriter"}, {images::CdTextField::Composer, "composer"},
            {images::CdTextField::Arranger, "arranger"}, {images::CdTextField::Message, "message"}};
        // CD-Text uses number 0 for the disc as a whole, so its entry comes first, followed by the
        // tracks that have text.
        std::vector<int> numbers{0};
        for (const auto& [n, e] : text.tracks)
            numbers.push_back(n);
        for (int n : numbers)
            for (const auto& [field, name] : fields) {
                const std::string& value = text.entry(n).field(field);
                if (!value.empty())
                    std::printf("cdtext %d %s %s\n", n, name, value.c_str());
            }
    }
    return 0;
}

// Adds a range to the medium's list of damaged sectors and saves the state; the sector file is not
// touched here. A count of 0 is refused.
int cmdDamage(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {});
    if (a.positional.size() != 3)
        throw UsageError("damage takes FOLDER/NAME, LBA and COUNT");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    uint64_t lba = number(a.positional[1], "LBA");
    uint64_t count = number(a.positional[2], "COUNT");
    VirtualMedium m = folder.loadMedium();
    if (count == 0 || lba + count > m.state.capacity)
        throw UsageError("the sectors lie outside the medium");
    m.damaged.push_back({static_cast<uint32_t>(lba), static_cast<uint32_t>(count)});
    folder.saveMedium(m);
    return 0;
}

// The medium's 2048-byte data sectors from address 0 to the end of its last
// session; audio sectors and the gaps between sessions as zeros.
void exportUserData(const RecorderFolder& folder, MediumPlace place, pyrovane::fs::ReplacingFile& file)
{
    const VirtualMedium m = folder.loadMedium(place);
    std::unique_ptr<pyrovane::fs::SectorSource> source = openVirtualSectors(folder, place);
    const images::Disc disc = trackTableOf(m.state);
    // Tells whether an address belongs to an audio track. An address in no track, such as one in a
    // gap between sessions, counts as not audio.
    auto audio = [&](uint64_t lba) {
        const images::CdTrack* t = disc.trackAt(int32_t(lba));
        return t && t->isAudio();
    };
    std::vector<uint8_t> buf(size_t{512} * pyrovane::fs::kSectorSize);
    const uint64_t total = source->sectorCount();
    for (uint64_t lba = 0; lba < total;) {
        uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(512, total - lba));
        // One bad sector fails the whole chunk, so a failed read is repeated sector by sector.
        // Audio sectors, which have no user data, are zeroed without another read; any other
        // sector that fails again stops the export with its own address in the message.
        if (!source->read(lba, n, buf.data())) {
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t* sector = buf.data() + size_t{i} * pyrovane::fs::kSectorSize;
                if (audio(lba + i))
                    std::memset(sector, 0, pyrovane::fs::kSectorSize);
                else if (!source->read(lba + i, 1, sector))
                    throw DeviceError(eeDeviceError, "sector " + std::to_string(lba + i) + " cannot be read");
            }
        }
        file.write(buf.data(), size_t{n} * pyrovane::fs::kSectorSize);
        lba += n;
    }
}

// The BIN/CUE of a CD as the engine's disc images lay it out, with the
// CD-Text as lines or, with --cdt, as the medium's packs; damaged sectors
// stop it.
void exportCue(const RecorderFolder& folder, MediumPlace place, const fsys::path& bin, bool cdt, bool sub)
{
    const VirtualMedium m = folder.loadMedium(place);
    if (!isCd(m.state.type))
        throw DeviceError(eeInvalidArgument, "--cue needs a CD; export a DVD or BD as one image");
    if (m.state.blank())
        throw DeviceError(eeInvalidArgument, "the disc is blank");
    images::Disc disc = trackTableOf(m.state);
    if (!m.cdText.empty())
        disc.cdText = images::decodeCdText(m.cdText).text;
    if (cdt && m.cdText.empty())
        throw DeviceError(eeInvalidArgument, "the disc holds no CD-Text for --cdt");
    disc.cdTextPacks = m.cdText;
    std::unique_ptr<RawSectorSource> source = openVirtualRawSectors(folder, place);
    // Bytes per sector in the output when subchannel is included: raw sector followed by its
    // subchannel. Without it the stride is the raw sector alone, and the retry below must choose
    // the same one or sectors would land in the wrong place.
    const size_t step = RawSectorSource::kRawSectorBytes + RawSectorSource::kSubchannelBytes;
    jobs::BinImageFiles files;
    files.bin = bin;
    files.cdTextFile = cdt;
    if (sub)
        files.subchannel = fsys::path(bin).replace_extension(".sub");
    files.readSectors = 256;
    jobs::writeCdBinImage(
        disc,
        [&](int32_t lba, uint32_t count, bool withSub, uint8_t* out) {
            if (source->read(uint64_t(lba), count, withSub, out))
                return;
            // Reads the failed chunk again one sector at a time, to name the exact one that is
            // bad. If every single read succeeds, the buffer is complete and the export goes on.
            for (uint32_t i = 0; i < count; ++i)
                if (!source->read(uint64_t(lba) + i, 1, withSub, out + i * (withSub ? step : RawSectorSource::kRawSectorBytes)))
                    throw DeviceError(eeDeviceError, "sector " + std::to_string(int64_t(lba) + i) + " cannot be read");
        },
        files, nullptr, {});
}

int cmdExport(int argc, char** argv)
{
    Args a = parse(argc, argv, {}, {"--cue", "--cdt", "--sub"});
    if (a.positional.size() != 2)
        throw UsageError("export takes FOLDER/NAME and OUT");
    if ((a.flag("--cdt") || a.flag("--sub")) && !a.flag("--cue"))
        throw UsageError("--cdt and --sub go with --cue");
    RecorderFolder folder = existingRecorder(a.positional[0]);
    const MediumPlace place = heldMedium(folder);
    const fsys::path target(a.positional[1]);
    if (a.flag("--cue")) {
        exportCue(folder, place, target, a.flag("--cdt"), a.flag("--sub"));
    } else {
        // The commit comes only after every sector has been written; if exportUserData throws, it
        // is not reached.
        jobs::FileGroup files;
        exportUserData(folder, place, files.add(target));
        files.commit();
    }
    return 0;
}

} // namespace

// Exit codes: 0 for success, 1 when the operation fails, 2 for a wrong command line. Usage text
// that was asked for with --help goes to stdout, otherwise to stderr, so it does not mix with a
// command's output.
int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    try {
        if (command == "create")
            return cmdCreate(argc, argv);
        if (command == "insert")
            return cmdInsert(argc, argv);
        if (command == "append")
            return cmdAppend(argc, argv);
        if (command == "next")
            return cmdNext(argc, argv);
        if (command == "eject")
            return cmdEject(argc, argv);
        if (command == "load")
            return cmdLoad(argc, argv);
        if (command == "show")
            return cmdShow(argc, argv);
        if (command == "damage")
            return cmdDamage(argc, argv);
        if (command == "export")
            return cmdExport(argc, argv);
        std::fprintf(stderr, "pyrovane-vrec: unknown command '%s'\n%s", command.c_str(), kUsage);
        return 2;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "pyrovane-vrec %s: %s\n%s", command.c_str(), e.what(), kUsage);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pyrovane-vrec %s: %s\n", command.c_str(), e.what());
        return 1;
    }
}
