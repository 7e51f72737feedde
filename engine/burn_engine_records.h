#pragma once

// The records, options and enumerations of the engine component
// (engine/burn_engine.h), with the names and ordinals the tools use.

#include "engine/engine_error.h"
#include "engine/fs/fs_options.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace pyrovane::engine {

// The builder's option enumerations are the component's: same names, same
// ordinals.
using fs::TBootEmulation;
using fs::TBootPlatform;
using fs::TISOLevel;
using fs::TUDFPartitionType;
using fs::TUDFVersion;
using enum fs::TUDFVersion;
using enum fs::TUDFPartitionType;
using enum fs::TISOLevel;
using enum fs::TBootPlatform;
using enum fs::TBootEmulation;

// A set over an enumeration with at most 64 members, as the tools test and
// change switches and flags one by one.
template <typename E>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> members)
    {
        for (E e : members)
            bits_ |= bit(e);
    }
    constexpr bool contains(E e) const { return (bits_ & bit(e)) != 0; }
    constexpr void include(E e) { bits_ |= bit(e); }
    constexpr void exclude(E e) { bits_ &= ~bit(e); }
    constexpr void set(E e, bool on) { on ? include(e) : exclude(e); }
    constexpr bool empty() const { return bits_ == 0; }
    constexpr uint64_t bits() const { return bits_; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr uint64_t bit(E e) { return uint64_t{1} << static_cast<unsigned>(e); }
    uint64_t bits_ = 0;
};

// Medium types; the codes are fixed (tools test them by number and range:
// 1-3 CD, 4-17 DVD class, 18-27 Blu-ray and HD DVD class).
enum TMediumTypeCode {
    mtcUnknown = 0,
    mtcCD_ROM = 1,
    mtcCD_R = 2,
    mtcCD_RW = 3,
    mtcDVD_ROM = 4,
    mtcDVD_R = 5,
    mtcDVD_RAM = 6,
    mtcDVD_RW_RO = 7,  // DVD-RW in restricted-overwrite mode
    mtcDVD_RW = 8,     // DVD-RW, sequential (incremental) mode
    mtcDVD_RW_SR = 9,  // DVD-RW, sequential recording after a quick blank
    mtcDVD_PLUS_RW = 10,
    mtcDVD_PLUS_R = 11,
    mtcDD_CD_ROM = 12,
    mtcDD_CD_R = 13,
    mtcDD_CD_RW = 14,
    mtcDVD_RDL_Plus = 15,
    mtcDVD_RWDL_Plus = 16,
    mtcDVD_MRDL = 17,  // DVD-R dual layer
    mtcBluray_R = 18,
    mtcBluray_RE = 19,
    mtcBluray_ROM = 20,
    mtcBluray_R_RRM = 21,
    mtcHD_DVD_R = 22,
    mtcHD_DVD_RW = 23,
    mtcHD_DVD_ROM = 24,
    mtcHD_DVD_RAM = 25,
    mtcHD_DVD_R_DL = 26,
    mtcHD_DVD_RW_DL = 27,
};

enum TMediumStatus { mtEmptyDisk, mtIncompleteDisk, mtCompleteDisk, mtOther };

// What kind of content a medium holds: nothing; data in one session;
// audio tracks only; a data track and audio tracks in one session; audio
// sessions followed by a data session; data in several sessions.
enum TExtendedMediumType { emtBlank, emtData, emtCD_Audio, emtCD_Mixed, emtCD_Extra, emtMultisession };

// State of the last session on the medium.
enum TSessionStatus { ssEmptySession, ssIncompleteSession, ssDamagedSession, ssCompleteSession };

// What `Burn` writes. ptData is ISO 9660 (with Joliet and Rock Ridge by the
// switches), ptUDFDVD UDF only, ptISOUDF the ISO+UDF bridge. ptVideoDVD is
// a DVD-Video disc: ISO 9660 with level-1 names (Joliet by the switch) and
// UDF 1.02, whatever ISOInfo and UDFOptions hold, with \VIDEO_TS upper case
// and its files first, placed where their IFO files say. The later kinds
// are written by the tools that need them.
enum TProjectType { ptNone, ptData, ptUDFDVD, ptISOUDF, ptAudio, ptVideoDVD, ptCue, ptRaw };

// The two device interfaces. atInternal lists drives we can open for
// writing and reading; atWinASPI is a second scan that also lists drives we
// can only open for reading.
enum TASPIType { atInternal, atWinASPI };

enum TTrackFormat { tftDataMode1, tftDataMode2, tftAudio };

enum TFileSystemFlag { fstISO9660, fstJoliet, fstUDF, fstBootable, fstRockRidge };
using TFileSystems = TSet<TFileSystemFlag>;

// ftSymLink: a symbolic link (Rock Ridge, UDF or a mounted file system); it
// is listed as what it is and never followed. ftAll, given to AddDir, takes
// files of every attribute (hidden ones too).
enum TFileAttribute { ftReadOnly, ftHidden, ftSystem, ftDirectory, ftArchive, ftSymLink, ftAll };
using TFileAttributes = TSet<TFileAttribute>;

enum TBurnSwitch {
    osJolietFileSystem,
    osRockRidgeFileSystem,
    osFinalize,            // close the medium after the session (no later session)
    osUnderrunProtection,
    osPerformOPC,          // optimum power calibration before writing
    osBootable,            // El Torito boot record from Options.BootImage
    osEjectAfterBurn,
    osVerifyAfterBurn,
    osTestWrite,           // simulation: nothing is recorded
    osNoCase,
};
using TBurnSwitches = TSet<TBurnSwitch>;

// How the drive writes. wmDefault picks what the medium needs (disc at once
// where the drive offers it for a closed CD, track at once otherwise);
// wmTAO writes track at once (an audio CD then has 150-sector gaps whatever
// the pauses, and no CD-Text); wmDAO disc at once (pauses as given, CD-Text
// in the lead-in, MCN and ISRC in Q); wmDAO96 disc at once with the raw
// 96-byte subchannel where the drive can.
enum TWriteMethod { wmDefault, wmTAO, wmDAO, wmDAO96 };

// The sector format of a track of a raw project, as TTrackInfo.FormatEx
// gives it for an image: 2048-byte mode 1 user data, or whole 2352-byte
// sectors (a 2336-byte mode 2 track given its sync and header).
enum TRawwriteTrackFormat { rtfMode1, rtfMode1Raw, rtfMode2Raw, rtfAudio };

// What an entry of a raw project takes from the image.
enum TRawDataType { rdtData, rdtSubchannel };
using TRawDataTypes = TSet<TRawDataType>;

// How much the engine tells in its texts; kept, no effect.
enum TInfoTextLevel { ilNone, ilInfo };

// What a disc copy reads of each sector: the 2048 bytes of user data (2352
// of an audio sector), all 2352 bytes, or those and the 96 subchannel bytes.
enum TReadMode { rmUserData, rmRaw, rmRawSubchannel };

// Files a disc is read into: an ISO image of 2048-byte sectors, a BIN image
// of raw sectors with its CUE sheet, or one audio track as a WAVE file.
enum TFileFormat { ffNone, ffISO, ffBin, ffWave };

// What CreateImage writes besides the image: the subchannel (96 bytes a
// sector, to the second path or beside the image as ".sub"), the CUE sheet.
enum TCreateImageOption { cioSubchannel, cioCueSheet };
using TCreateImageOptions = TSet<TCreateImageOption>;

// How AddFile names the item on the disc.
enum TSavePath { spDontSavePath, spSavePath };

// Which media a drive reads and writes, and two of its write features.
// DVDDL is DVD-R DL and DVDMRDL DVD-RW DL; ReadDVD is DVD-ROM.
struct TDeviceCapabilities {
    bool WriteTest = false;          // can simulate a write
    bool UnderrunProtection = false; // buffer under-run protection
    bool ReadCDR = false, WriteCDR = false;
    bool ReadCDRW = false, WriteCDRW = false;
    bool ReadDVDR = false, WriteDVDR = false;
    bool ReadDVDRW = false, WriteDVDRW = false;
    bool ReadDVDRPlus = false, WriteDVDRPlus = false;
    bool ReadDVDRWPlus = false, WriteDVDRWPlus = false;
    bool ReadDVDDL = false, WriteDVDDL = false;
    bool ReadDVDMRDL = false, WriteDVDMRDL = false;
    bool ReadDVDRDLPlus = false, WriteDVDRDLPlus = false;
    bool ReadDVDRWDLPlus = false, WriteDVDRWDLPlus = false;
    bool ReadBlurayR = false, WriteBlurayR = false;
    bool ReadBlurayRE = false, WriteBlurayRE = false;
    bool ReadBlurayRXL = false, WriteBlurayRXL = false;
    bool ReadBlurayREXL = false, WriteBlurayREXL = false;
    bool ReadDVDRAM = false, WriteDVDRAM = false;
    bool ReadDVD = false;
    bool ReadBlurayROM = false;
};

struct TDeviceInfo {
    QString DriveLetter;   // the drive name: "sr0", a virtual recorder's name, "Image"
    QString VendorID;
    QString ProductID;
    QString Revision;
    QString DevicePath;    // "/dev/sr0", the recorder's folder, or the image path
    bool IsRecorder = false;      // can write at least one medium type
    bool IsVirtual = false;
    bool IsImageDevice = false;
    int MaxReadSpeed = 0;         // KB/s, 0 when unknown
    int MaxWriteSpeed = 0;        // KB/s, 0 when unknown
    QList<TMediumTypeCode> WritableTypes;
    // Filled by GetDeviceInfo and GetDeviceInfoEntry (the drive is asked).
    QString SerialNumber;
    QString ConnectionInterface; // how it is attached: "USB", "ATA", "SCSI", "Virtual"
    QString PhysicalInterface;   // the interface standard it reports: "ATAPI", "Serial ATAPI", ...
    int BufferSize = 0;          // KB
    int RegionCode = 0;          // 1..8, 0 when none is set or unknown
    int RegionCodeChangesLeft = 0;
    TDeviceCapabilities Capabilities;
};

struct TMediumInfo {
    QString MediumType;   // display name: "DVD+R", "CD-RW", "BD-RE"; empty without a medium
    TMediumTypeCode MediumTypeCode = mtcUnknown;
    TMediumStatus MediumStatus = mtOther;
    TExtendedMediumType ExtendedMediumType = emtBlank;
    double MediumSize = 0;      // bytes: the whole capacity
    double MediumUsedSize = 0;  // bytes recorded
    double MediumFreeSize = 0;  // bytes still writable (0 on a closed medium)
    int FirstSession = 0;       // 0 when the medium has no session
    int LastSession = 0;
    int FirstTrack = 0;
    int LastTrack = 0;
    TSessionStatus LastSessionStatus = ssEmptySession;
    QString UPCEANCode;
};

struct TSessionInfo {
    int Number = 0;
    int64_t SessionSize = 0;  // sectors (2352 bytes in an audio sector)
    int64_t StartLBA = 0;
    int FirstTrack = 0;
    int LastTrack = 0;
};

struct TTrackInfo {
    int Number = 0;
    int Session = 0;
    int64_t StartLBA = 0;     // INDEX 01
    int64_t Size = 0;         // sectors from INDEX 01 to the next track's, or to the session's end
    TTrackFormat Format = tftDataMode1;
    TRawwriteTrackFormat FormatEx = rtfMode1; // how the track's sectors are kept (an image's) or read
    TFileSystems FileSystem;  // found by reading the track
};

// An item of a folder: of the project (the arrangement event) or of a
// medium (LoadDirectory, the medium file view).
struct TFileEntry {
    QString FileName;
    QString FilePath;         // the folder holding it, without a trailing "\": "\a" for "\a\b.txt", "" in the root
    QString FileOrigin;       // the source file of a project item; empty on a medium
    int64_t FileSize = 0;
    QDateTime DateTime;       // modification time
    TFileAttributes Attrib;
    intptr_t UserParam = 0;
};

// The CD-Text of the disc (index 0) or of one track.
struct TCDTextTags {
    QString Title;
    QString Performer;
    QString Songwriter;
    QString Composer;
    QString Arranger;
    QString Message;
};

// How disc copies and images treat a sector that cannot be read: with
// ErrorCorrection it is read again SoftwareRetryCount times (the drive's own
// retries are set to HardwareRetryCount where it has such a setting); then,
// with BlankBadSectors, it becomes a sector of zeros and the job goes on,
// otherwise the job fails naming the sector.
struct TReadErrorCorrectionParams {
    bool ErrorCorrection = false;
    bool BlankBadSectors = false;
    int HardwareRetryCount = 1;
    int SoftwareRetryCount = 1;
};

// An item of the session a project continues (TBurnEngine::GetImportedItems).
struct TImportedItem {
    QString Path;        // its disc path in the project: "\" + names joined by "\"
    QString Name;        // its name in the project
    // Its name in the session, when the project holds it under another: the
    // project ignores letter case and numbers names that differ only in it.
    QString DiscName;
    bool Directory = false;
    bool Hidden = false;
    int64_t FileSize = 0;
    QDateTime DateTime;  // modification time, with the offset the disc gives
    // Why the item cannot be taken over (its record is damaged); it is then
    // not in the project.
    QString Error;
};

struct TISOVolumeInfo {
    QString VolumeLabel;
    QString SystemIdentifier;
    QString SetIdentifier;
    QString PublisherIdentifier;
    QString DataPreparerIdentifier;
    QString ApplicationIdentifier;
    int64_t VolumeSize = 0;   // sectors
    bool Joliet = false;
    bool RockRidge = false;
};

struct TUDFVolumeInfo {
    QString VolumeLabel;
    int Revision = 0;         // 0x0102 .. 0x0260
};

struct TBurningOptions {
    int64_t CacheSize = 4194304;  // bytes of the write buffer
    TBurnSwitches Switches{osJolietFileSystem, osUnderrunProtection};
    QString BootImage;
    QString VolumeLabel;
    TWriteMethod WriteMethod = wmDefault;
    int Copies = 0;               // kept, no effect: the tools write each copy themselves
};

struct TUDFOptions {
    TUDFVersion Version = uv102;
    TUDFPartitionType PartitionType = upPhysical;
    // A BDMV/AVCHD disc: a UDF 2.50 or 2.60 project keeps its metadata
    // partition and its mirror on a physical partition, as Blu-ray players
    // need, whatever PartitionType holds.
    bool IsAvchdDisc = false;
};

struct TISOInfo {
    TISOLevel Level = ilLevel1;
    bool AllowManyDirectories = false;
    bool AddSuffix = false;
    // Primary-volume names keep their lower-case letters, and may hold up to
    // 37 characters; false keeps the rule of the level.
    bool AllowLowercaseNames = false;
    bool AllowLongISO9660Names = false;
    QString SystemIdentifier;
    QString SetIdentifier;
    QString PublisherIdentifier;
    QString DataPreparerIdentifier;
    QString ApplicationIdentifier;
    QString CopyrightFileIdentifier;
    QString AbstractFileIdentifier;
    QString BiblioIdentifier;
};

struct TBootInfo {
    bool BootIndicator = true;
    QString DeveloperID;
    uint16_t LoadSegment = 1984;
    TBootPlatform PlatformID = bp80x86;
    uint16_t SectorCount = 1;
    TBootEmulation Emulation = be144MB;
};

// The files of a written medium for read-back code: on a virtual recorder
// the engine's own file-system reader over the medium's sectors, on a real
// drive the drive's mount point. Open it with TBurnEngine::OpenFileView.
class TMediumFileView {
public:
    virtual ~TMediumFileView() = default;
    // The entries of a folder ("\" the root); false when it cannot be listed.
    virtual bool List(const QString& discPath, QList<TFileEntry>& contents) = 0;
    // Reads a file from its first byte to its last into `consumer`; false
    // (and an error text) when any part of it cannot be read.
    virtual bool ReadFile(const QString& discPath,
                          const std::function<void(const uint8_t* data, size_t size)>& consumer,
                          QString* error = nullptr) = 0;
    // The file systems the view can read the medium's files through: on a
    // bridge disc fstUDF and fstISO9660 (with fstJoliet and fstRockRidge
    // when the ISO 9660 side holds them), each a tree of its own. Empty when
    // the view cannot tell (a mounted medium: the system chose one).
    virtual TFileSystems FileSystems() const { return {}; }
    // Lists and reads through `fileSystem` from now on (fstISO9660: the
    // ISO 9660 side, through Rock Ridge or Joliet names when it has them);
    // false when the view cannot.
    virtual bool UseFileSystem(TFileSystemFlag fileSystem)
    {
        (void)fileSystem;
        return false;
    }
};

// Medium groups by type code (codes outside 0..31 belong to none).
bool isErasableType(int code);
bool isOverwritableType(int code);
bool isAppendableType(int code);
// "CD-R", "DVD+RW", ... for a type code; empty for mtcUnknown.
QString mediumTypeName(TMediumTypeCode code);

} // namespace pyrovane::engine
