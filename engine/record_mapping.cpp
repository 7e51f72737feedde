/*
 * Converts between the component's T-records and the structures of the device layer, the
 * disc-image reader, the copy and burn jobs and the file-system builder. The functions build a
 * fresh value from their arguments and share no state; trackInfoOf for a device goes to the drive
 * itself, since it probes a data track for file systems. Medium, session and track records come in
 * two sets, one made from a drive's MediumState and one from an image's Disc. Asking either set
 * for a session or track that is not there throws DeviceError with eeNoSession, while an absent
 * volume is reported by a false return.
 */
#include "engine/record_mapping.h"

#include "engine/devices/track_probe.h"
#include "engine/fs/fs_error.h"

#include <algorithm>

namespace pyrovane::engine {

namespace {

using devices::MediumType;

// The device layer's medium types carry the component's codes.
static_assert(static_cast<int>(MediumType::CdR) == mtcCD_R && static_cast<int>(MediumType::DvdPlusR) == mtcDVD_PLUS_R &&
              static_cast<int>(MediumType::BdRe) == mtcBluray_RE &&
              static_cast<int>(MediumType::HdDvdRwDl) == mtcHD_DVD_RW_DL && devices::kLastMediumType == mtcHD_DVD_RW_DL);

// QString::fromStdString takes the bytes as UTF-8.
QString text(const std::string& s) { return QString::fromStdString(s); }

TTrackFormat trackFormatOf(devices::TrackFormat f)
{
    // Without a default label, compilers can warn when an enumerator has no case.
    switch (f) {
    case devices::TrackFormat::Mode1: return tftDataMode1;
    case devices::TrackFormat::Mode2: return tftDataMode2;
    case devices::TrackFormat::Audio: return tftAudio;
    }
    // A value outside the listed cases ends here and counts as Mode 1.
    return tftDataMode1;
}

} // namespace

// wmDAO becomes Sao and wmDAO96 becomes Raw; a value outside the four cases gives Auto, the same
// as wmDefault.
devices::WriteMode writeModeOf(TWriteMethod method)
{
    switch (method) {
    case wmDefault: return devices::WriteMode::Auto;
    case wmTAO: return devices::WriteMode::Tao;
    case wmDAO: return devices::WriteMode::Sao;
    case wmDAO96: return devices::WriteMode::Raw;
    }
    return devices::WriteMode::Auto;
}

// The static_assert above ties the numbers of the two enums together, so a range check and a cast
// are enough. Zero, negative values and values beyond kLastMediumType become mtcUnknown.
TMediumTypeCode typeCodeOf(MediumType type)
{
    const int code = static_cast<int>(type);
    return code > 0 && code <= devices::kLastMediumType ? static_cast<TMediumTypeCode>(code) : mtcUnknown;
}

// Fills what the drive listing holds. Serial number, interfaces, buffer size, region data and
// Capabilities keep their defaults here; the overload below adds them.
TDeviceInfo deviceInfoOf(const devices::DriveInfo& drive)
{
    TDeviceInfo i;
    i.DriveLetter = text(drive.name);
    i.VendorID = text(drive.vendor);
    i.ProductID = text(drive.product);
    i.Revision = text(drive.revision);
    i.DevicePath = text(drive.path);
    i.IsRecorder = drive.recorder;
    i.IsVirtual = drive.isVirtual;
    i.IsImageDevice = drive.imageDevice;
    i.MaxReadSpeed = drive.maxReadKbps;
    i.MaxWriteSpeed = drive.maxWriteKbps;
    for (MediumType t : drive.writes)
        i.WritableTypes.push_back(typeCodeOf(t));
    return i;
}

TDeviceInfo deviceInfoOf(const devices::DriveInfo& drive, const devices::DriveFeatures& f)
{
    TDeviceInfo i = deviceInfoOf(drive);
    i.SerialNumber = text(f.serial);
    i.ConnectionInterface = text(f.connection);
    i.PhysicalInterface = text(f.physicalInterface);
    i.BufferSize = f.bufferKb;
    i.RegionCode = f.regionCode;
    i.RegionCodeChangesLeft = f.regionChangesLeft;
    // A reference into i, so the flags set through the table below land in the record that is
    // returned.
    TDeviceCapabilities& c = i.Capabilities;
    c.WriteTest = f.testWrite;
    c.UnderrunProtection = f.underrunProtection;
    using enum devices::TableMedium;
    // Each row ties one medium of the drive's feature sets to the read and write flags it decides.
    // A new medium needs only a new row. The pointers aim into i and are valid just as long as
    // this call runs.
    const struct {
        devices::TableMedium medium;
        bool* read;
        bool* write;
    } table[] = {
        {CdR, &c.ReadCDR, &c.WriteCDR},
        {CdRw, &c.ReadCDRW, &c.WriteCDRW},
        {DvdR, &c.ReadDVDR, &c.WriteDVDR},
        {DvdRw, &c.ReadDVDRW, &c.WriteDVDRW},
        {DvdPlusR, &c.ReadDVDRPlus, &c.WriteDVDRPlus},
        {DvdPlusRw, &c.ReadDVDRWPlus, &c.WriteDVDRWPlus},
        {DvdRDl, &c.ReadDVDDL, &c.WriteDVDDL},
        {DvdRwDl, &c.ReadDVDMRDL, &c.WriteDVDMRDL},
        {DvdPlusRDl, &c.ReadDVDRDLPlus, &c.WriteDVDRDLPlus},
        {DvdPlusRwDl, &c.ReadDVDRWDLPlus, &c.WriteDVDRWDLPlus},
        {BdR, &c.ReadBlurayR, &c.WriteBlurayR},
        {BdRe, &c.ReadBlurayRE, &c.WriteBlurayRE},
        {BdRXl, &c.ReadBlurayRXL, &c.WriteBlurayRXL},
        {BdReXl, &c.ReadBlurayREXL, &c.WriteBlurayREXL},
        {DvdRam, &c.ReadDVDRAM, &c.WriteDVDRAM},
        {DvdRom, &c.ReadDVD, nullptr},
        {BdRom, &c.ReadBlurayROM, nullptr},
    };
    for (const auto& row : table) {
        *row.read = f.reads.has(row.medium);
        // The ROM rows carry a null write flag because such media cannot be written; without the
        // test the null pointer would be written through.
        if (row.write)
            *row.write = f.writes.has(row.medium);
    }
    return i;
}

TMediumInfo mediumInfoOf(const devices::MediumState& m)
{
    TMediumInfo i;
    i.MediumTypeCode = typeCodeOf(m.type);
    i.MediumType = mediumTypeName(i.MediumTypeCode);
    // A read-only medium counts as complete even when it is not marked as closed, since nothing
    // can be added to it.
    const bool complete = m.closed || m.isReadOnly();
    // Blank is tested first, so a blank medium is reported as empty whatever complete says.
    i.MediumStatus = m.blank() ? mtEmptyDisk : complete ? mtCompleteDisk : mtIncompleteDisk;
    // The cast comes before the multiplication, so a large sector count is not multiplied as an
    // integer, where it could overflow.
    i.MediumSize = static_cast<double>(m.capacity) * fs::kSectorSize;
    i.MediumUsedSize = static_cast<double>(m.usedSectors()) * fs::kSectorSize;
    i.MediumFreeSize = static_cast<double>(m.freeSectors()) * fs::kSectorSize;
    // Leaves before front() and back(), which need at least one session; session and track numbers
    // keep their defaults.
    if (m.sessions.empty()) {
        i.ExtendedMediumType = emtBlank;
        return i;
    }
    i.FirstSession = m.sessions.front().number;
    i.LastSession = m.sessions.back().number;
    // Audio and data are noted per session and again for the whole disc. Audio in session 1 and
    // data in session 2 leave mixedSession false, which gives emtCD_Extra; a data track and audio
    // tracks within one session make it true, which gives emtCD_Mixed.
    bool audio = false, data = false, mixedSession = false;
    for (const auto& s : m.sessions) {
        bool sessionAudio = false, sessionData = false;
        for (const auto& t : s.tracks) {
            // Zero means "not set yet", so only the first track met is stored.
            if (i.FirstTrack == 0)
                i.FirstTrack = t.number;
            // Overwritten by each track until the last one stays. The conditional below yields one
            // of the two flags itself, so a single assignment sets the right one.
            i.LastTrack = t.number;
            (t.format == devices::TrackFormat::Audio ? sessionAudio : sessionData) = true;
        }
        mixedSession = mixedSession || (sessionAudio && sessionData);
        audio = audio || sessionAudio;
        data = data || sessionData;
    }
    // Sessions without any tracks leave both flags false and end in the last branch, which counts
    // the disc as data.
    if (audio && data)
        i.ExtendedMediumType = mixedSession ? emtCD_Mixed : emtCD_Extra;
    else if (audio)
        i.ExtendedMediumType = emtCD_Audio;
    else
        i.ExtendedMediumType = m.sessions.size() > 1 ? emtMultisession : emtData;
    // Damage outranks completeness, and only the last session decides.
    i.LastSessionStatus = m.sessions.back().damaged ? ssDamagedSession
                        : complete                  ? ssCompleteSession
                                                    : ssIncompleteSession;
    return i;
}

TSessionInfo sessionInfoOf(const devices::MediumState& m, int number)
{
    // Sessions are numbered from 1, so zero and negative numbers end in the same error as a
    // session the disc lacks.
    const devices::SessionRecord* s = number >= 1 ? m.session(number) : nullptr;
    if (!s)
        throw devices::DeviceError(eeNoSession, "The disc has no session " + std::to_string(number));
    TSessionInfo i;
    i.Number = s->number;
    i.SessionSize = s->count;
    i.StartLBA = s->start;
    // A session may have no tracks; its track numbers then keep their defaults.
    if (!s->tracks.empty()) {
        i.FirstTrack = s->tracks.front().number;
        i.LastTrack = s->tracks.back().number;
    }
    return i;
}

TTrackInfo trackInfoOf(devices::Device& device, int number)
{
    // The state stays in a local for the whole call because t is a pointer obtained from it.
    const devices::MediumState m = devices::presentMedium(device);
    const devices::TrackRecord* t = m.track(number);
    if (!t)
        throw devices::DeviceError(eeNoSession, "The disc has no track " + std::to_string(number));
    TTrackInfo i;
    i.Number = t->number;
    i.Session = t->session;
    i.StartLBA = t->start;
    i.Size = m.trackLength(*t);
    i.Format = trackFormatOf(t->format);
    i.FormatEx = t->format == devices::TrackFormat::Audio   ? rtfAudio
                 : t->format == devices::TrackFormat::Mode2 ? rtfMode2Raw
                                                            : rtfMode1;
    // Audio tracks are not probed. When no sector source can be opened, FileSystem keeps its
    // default and the rest of the record is still returned.
    if (t->format != devices::TrackFormat::Audio)
        if (auto source = device.openSectors())
            i.FileSystem = fileSystemsOf(devices::probeFileSystems(*source, t->start));
    return i;
}

TMediumInfo mediumInfoOf(const images::Disc& disc)
{
    TMediumInfo i;
    i.MediumTypeCode = mtcCD_ROM;
    i.MediumType = mediumTypeName(i.MediumTypeCode);
    i.MediumStatus = mtCompleteDisk;
    // An image has no free space to report, so the used size equals the whole size. A negative end
    // counts as 0.
    i.MediumSize = i.MediumUsedSize = double(std::max(disc.end(), 0)) * fs::kSectorSize;
    if (disc.sessions.empty()) {
        i.ExtendedMediumType = emtBlank;
        return i;
    }
    i.FirstSession = disc.sessions.front().number;
    i.LastSession = disc.sessions.back().number;
    i.FirstTrack = disc.firstTrackNumber();
    i.LastTrack = disc.lastTrackNumber();
    bool audio = false, data = false;
    for (const images::CdTrack* t : disc.tracks())
        (t->isAudio() ? audio : data) = true;
    // Audio and data together give emtCD_Mixed here even when they lie in different sessions; the
    // drive's version above tells emtCD_Extra apart.
    i.ExtendedMediumType = audio && data ? emtCD_Mixed : audio ? emtCD_Audio : emtData;
    i.LastSessionStatus = ssCompleteSession;
    i.UPCEANCode = text(disc.mcn);
    return i;
}

TSessionInfo sessionInfoOf(const images::Disc& disc, int number)
{
    // A session without tracks is passed over, because front() and back() below need one; asking
    // for it ends in the same error as an unknown number.
    for (const images::CdSession& s : disc.sessions)
        if (s.number == number && !s.tracks.empty()) {
            TSessionInfo i;
            i.Number = s.number;
            i.StartLBA = s.tracks.front().start;
            // Counted from the first track's start to the lead-out: a start of 11400 and a
            // lead-out at 20000 give 8600 sectors.
            i.SessionSize = s.leadOut() - s.tracks.front().start;
            i.FirstTrack = s.tracks.front().number;
            i.LastTrack = s.tracks.back().number;
            return i;
        }
    throw devices::DeviceError(eeNoSession, "The image has no session " + std::to_string(number));
}

TTrackInfo trackInfoOf(const images::Disc& disc, int number)
{
    const images::CdTrack* t = disc.track(number);
    if (!t)
        throw devices::DeviceError(eeNoSession, "The image has no track " + std::to_string(number));
    TTrackInfo i;
    i.Number = t->number;
    // A track whose start lies in no session is reported as part of session 1.
    i.Session = disc.sessionOf(t->start) ? disc.sessionOf(t->start)->number : 1;
    i.StartLBA = t->start;
    i.Size = t->length();
    i.Format = t->isAudio() ? tftAudio : t->format == images::TrackFormat::Mode2 ? tftDataMode2 : tftDataMode1;
    // For Mode 1 the stored sector size decides: 2048 bytes is user data alone, any other size
    // counts as raw. Mode 2 is reported as raw whatever its sector size.
    i.FormatEx = t->isAudio()                               ? rtfAudio
                 : t->format == images::TrackFormat::Mode2 ? rtfMode2Raw
                 : t->sectorSize == 2048                    ? rtfMode1
                                                            : rtfMode1Raw;
    return i;
}

TFileSystems fileSystemsOf(const fs::VolumeInfo& v)
{
    // The flags are independent: a bridge disc, for example, has both fstISO9660 and fstUDF set.
    TFileSystems f;
    f.set(fstISO9660, v.hasIso);
    f.set(fstJoliet, v.hasJoliet);
    f.set(fstRockRidge, v.hasRockRidge);
    f.set(fstUDF, v.hasUdf);
    f.set(fstBootable, v.hasElTorito);
    return f;
}

TImportedItem importedItemOf(const jobs::ImportedItem& item)
{
    TImportedItem out;
    out.Path = QString::fromStdString(item.path);
    out.Name = QString::fromStdString(item.name());
    // DiscName is filled only when it differs from the item's own name, so an empty DiscName means
    // the disc uses Name as it is.
    if (out.Name != QString::fromStdString(item.discName))
        out.DiscName = QString::fromStdString(item.discName);
    out.Directory = item.isDir;
    out.Hidden = item.hidden;
    out.FileSize = static_cast<int64_t>(item.size);
    // Qt wants the offset in seconds: 120 minutes become 7200. The offset changes how the time is
    // shown, not the instant.
    out.DateTime = QDateTime::fromSecsSinceEpoch(item.modified.seconds, Qt::OffsetFromUTC,
                                                 item.modified.utcOffsetMinutes * 60);
    out.Error = QString::fromStdString(item.error);
    return out;
}

bool isoVolumeInfoOf(const fs::VolumeInfo& v, TISOVolumeInfo& out)
{
    // Reset before the test, so a false return leaves nothing of an earlier volume in out.
    out = {};
    if (!v.hasIso)
        return false;
    // The Joliet label comes first because the ISO 9660 one is limited to a small character set;
    // an empty Joliet label falls back to it.
    out.VolumeLabel = text(v.hasJoliet && !v.jolietLabel.empty() ? v.jolietLabel : v.isoLabel);
    out.VolumeSize = v.isoVolumeSpaceSize;
    out.Joliet = v.hasJoliet;
    out.RockRidge = v.hasRockRidge;
    return true;
}

bool udfVolumeInfoOf(const fs::VolumeInfo& v, TUDFVolumeInfo& out)
{
    // Reset first, as for the ISO record, so that false goes with an empty record.
    out = {};
    if (!v.hasUdf)
        return false;
    out.VolumeLabel = text(v.udfLabel);
    out.Revision = v.udfRevision;
    return true;
}

TFileEntry fileEntryOf(const fs::Node& n)
{
    TFileEntry e;
    e.FileName = text(n.name);
    // A node without a parent gets an empty path.
    e.FilePath = n.parent ? text(n.parent->discPath()) : QString();
    // The records give the root folder as an empty path, so a lone "\" is cleared.
    if (e.FilePath == QLatin1String("\\"))
        e.FilePath.clear();
    e.FileOrigin = text(n.source);
    e.FileSize = static_cast<int64_t>(n.size);
    // Qt keeps milliseconds, so the rest is cut off: 999999999 ns adds 999 ms.
    e.DateTime = QDateTime::fromSecsSinceEpoch(n.modified.seconds, Qt::OffsetFromUTC, n.modified.utcOffsetMinutes * 60)
                     .addMSecs(n.modified.nanoseconds / 1000000);
    if (n.hidden)
        e.Attrib.include(ftHidden);
    e.UserParam = n.userParam;
    return e;
}

// Makes a three-way order out of a yes-or-no question. A yes for (a, b) gives -1 at once;
// otherwise the swapped question decides between 1 and 0, so two entries of which neither goes
// first count as equal. One comparison builds two records and may ask twice, so a slow goesFirst
// is felt when many files are sorted.
fs::FileOrder fileOrderOf(std::function<bool(const TFileEntry&, const TFileEntry&)> goesFirst)
{
    return [goesFirst = std::move(goesFirst)](const fs::Node& a, const fs::Node& b) {
        const TFileEntry ea = fileEntryOf(a), eb = fileEntryOf(b);
        return goesFirst(ea, eb) ? -1 : goesFirst(eb, ea) ? 1 : 0;
    };
}

std::optional<fs::FileTime> fileTimeOf(const QDateTime& t)
{
    if (!t.isValid())
        return std::nullopt;
    fs::FileTime f;
    f.seconds = t.toSecsSinceEpoch();
    // msec() is 0 to 999, so the product is at most 999000000 and fits 32 bits.
    f.nanoseconds = static_cast<int32_t>(t.time().msec()) * 1000000;
    // Seconds become whole minutes, which fit 16 bits with ease: +14 hours is 840.
    f.utcOffsetMinutes = static_cast<int16_t>(t.offsetFromUtc() / 60);
    return f;
}

bool isDataProject(TProjectType type) { return type == ptData || type == ptUDFDVD || type == ptISOUDF; }

bool isFileSystemProject(TProjectType type) { return isDataProject(type) || type == ptVideoDVD; }

// Any type not named here gives Iso, ptData among them. The result therefore does not tell whether
// the type is written as a file system; isFileSystemProject does.
fs::FileSystemKind fileSystemKindOf(TProjectType type)
{
    // A DVD-Video disc is the ISO+UDF bridge (the builder fixes its details).
    return type == ptUDFDVD                              ? fs::FileSystemKind::Udf
           : type == ptISOUDF || type == ptVideoDVD ? fs::FileSystemKind::IsoUdf
                                                        : fs::FileSystemKind::Iso;
}

// Splits the settings into the build part, which says what the file system looks like, and the
// write part, which says how the drive records it. The settings hold references, so the records
// behind them must live until the call returns.
jobs::DataBurnOptions dataBurnOptionsOf(const DataBurnSettings& s)
{
    jobs::DataBurnOptions out;
    fs::BuildOptions& o = out.build;
    const TBurnSwitches& sw = s.burning.Switches;
    o.kind = fileSystemKindOf(s.type);
    o.joliet = sw.contains(osJolietFileSystem);
    o.rockRidge = sw.contains(osRockRidgeFileSystem);
    o.level = s.iso.Level;
    o.allowManyDirectories = s.iso.AllowManyDirectories;
    o.addSuffix = s.iso.AddSuffix;
    o.allowLowercaseNames = s.iso.AllowLowercaseNames;
    o.allowLongIsoNames = s.iso.AllowLongISO9660Names;
    o.dvdVideo = s.type == ptVideoDVD;
    o.identifiers.system = s.iso.SystemIdentifier.toStdString();
    o.identifiers.volumeSet = s.iso.SetIdentifier.toStdString();
    o.identifiers.publisher = s.iso.PublisherIdentifier.toStdString();
    o.identifiers.dataPreparer = s.iso.DataPreparerIdentifier.toStdString();
    o.identifiers.application = s.iso.ApplicationIdentifier.toStdString();
    o.identifiers.copyrightFile = s.iso.CopyrightFileIdentifier.toStdString();
    o.identifiers.abstractFile = s.iso.AbstractFileIdentifier.toStdString();
    o.identifiers.bibliographic = s.iso.BiblioIdentifier.toStdString();
    o.volumeLabel = s.burning.VolumeLabel.toStdString();
    o.udfVersion = s.udf.Version;
    o.udfPartition = s.udf.PartitionType;
    o.avchdDisc = s.udf.IsAvchdDisc;
    // Only this flag depends on the switch; the other boot fields are copied whether or not the
    // disc is to be bootable.
    o.boot.enabled = sw.contains(osBootable);
    o.boot.image = s.burning.BootImage.toStdString();
    o.boot.bootIndicator = s.boot.BootIndicator;
    o.boot.developerId = s.boot.DeveloperID.toStdString();
    o.boot.loadSegment = s.boot.LoadSegment;
    o.boot.platform = s.boot.PlatformID;
    o.boot.emulation = s.boot.Emulation;
    o.boot.sectorCount = s.boot.SectorCount;

    devices::WriteRequest& w = out.write;
    w.closeMedium = sw.contains(osFinalize);
    w.testWrite = sw.contains(osTestWrite);
    w.performOpc = sw.contains(osPerformOPC);
    w.underrunProtection = sw.contains(osUnderrunProtection);
    w.speed = s.speed;
    w.mode = writeModeOf(s.burning.WriteMethod);
    // Zero or less takes 4 MiB (4194304 bytes) instead; a negative size would otherwise become a
    // huge number in the unsigned cast.
    w.cacheBytes = s.burning.CacheSize > 0 ? static_cast<uint64_t>(s.burning.CacheSize) : 4194304;
    out.ejectAfter = sw.contains(osEjectAfterBurn);
    return out;
}

} // namespace pyrovane::engine

namespace pyrovane::engine {

devices::ReadPolicy readPolicyOf(const TReadErrorCorrectionParams& p)
{
    devices::ReadPolicy r;
    r.retry = p.ErrorCorrection;
    r.blankBadSectors = p.BlankBadSectors;
    // Negative retry counts become 0.
    r.hardwareRetries = std::max(0, p.HardwareRetryCount);
    r.softwareRetries = std::max(0, p.SoftwareRetryCount);
    return r;
}

jobs::DiscCopyOptions discCopyOptionsOf(const DiscCopySettings& s)
{
    jobs::DiscCopyOptions o;
    // Any read mode other than the two raw ones copies user data.
    o.mode = s.readMode == rmRaw            ? jobs::CopyReadMode::Raw
             : s.readMode == rmRawSubchannel ? jobs::CopyReadMode::RawWithSubchannel
                                             : jobs::CopyReadMode::UserData;
    o.fullCapacity = s.fullCapacity;
    o.verify = s.verify;
    // At least 1: without the limit, -3 would turn into 4294967293 in the unsigned cast.
    o.verifySectors = static_cast<uint32_t>(std::max(1, s.verifySectors));
    o.ejectAfter = s.eject;
    o.cacheBytes = s.burning.CacheSize > 0 ? static_cast<uint64_t>(s.burning.CacheSize) : 4194304;
    o.policy = readPolicyOf(s.reading);
    // Of the burning switches only these two carry over to a copy. Speed and write method come
    // from the copy's own settings, not from burning.WriteMethod.
    o.write.performOpc = s.burning.Switches.contains(osPerformOPC);
    o.write.underrunProtection = s.burning.Switches.contains(osUnderrunProtection);
    o.write.speed = s.speed;
    o.write.mode = writeModeOf(s.writeMethod);
    return o;
}

} // namespace pyrovane::engine
