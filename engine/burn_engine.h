#pragma once

// The burning engine component. Every tool holds one `TBurnEngine` (its
// `sdk_Burner`) and reaches drives, media, the project and the image device
// only through it.
//
// What every caller may rely on:
// - Device numbers run from 1. With `EnableImageDevice` on, device 1 is the
//   image device (it writes the project into the file given to
//   `SetImageFilePath`) and the drives follow it; without it, device 1 is the
//   first drive: real drives in the order the scan found them (with the
//   atWinASPI interface also drives we may only read), then the libburn
//   addresses listed in $PYROVANE_LIBBURN_DRIVES (';'-separated, for example
//   "stdio:/path/disc.img"), then the virtual recorders of
//   $PYROVANE_VIRTUAL_RECORDERS sorted by name. A drive's name (DriveLetter)
//   is "sr0" for /dev/sr0, the recorder's name, or the libburn address.
// - Every call sets `LastError` (0 on success) and `GetLastErrorText`, also
//   calls that return nothing. The value is one for the component and may be
//   read from any thread.
// - Calls come from one thread at a time (the GUI thread or a worker).
//   `Abort` is the exception: it may come from the GUI thread while `Burn`
//   runs on a worker, and it returns at once.
// - `Burn` blocks its caller until the write has ended and reports the
//   outcome only through `OnBurnDone`: exactly once per call, with an empty
//   text for success and a non-empty one for every failure, including an
//   abort and a failure before anything was written.
// - `Erase` returns at once; exactly one `OnEraseDone` follows, also when the
//   erase could not start.
// - `OnProcess`, `OnFinalize`, `OnBurnDone` and `OnEraseDone` run on the
//   thread the component lives on (the GUI thread). Raised from a worker, the
//   worker waits until the handler has returned. The component never waits
//   for the GUI thread from the GUI thread, so a handler may call back into
//   the component (for example `LastError`) and `Abort` never deadlocks.
// - `OnCompareFilesForArrangement` is called directly on the thread that
//   runs `Prepare`; its handler must only compare the two entries.
// - Sizes in the medium, session and track records: bytes where the name
//   says Size of a medium (`MediumSize`, `MediumUsedSize`, `MediumFreeSize`),
//   2048-byte sectors for sessions and tracks (`SessionSize`, `Size`) and for
//   every LBA.
// - Disc paths begin with "\" and join names with "\"; items are found
//   ignoring letter case.

#include "engine/fs/fs_options.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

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

// What kind of content a written medium holds.
enum TExtendedMediumType { emtUnknown, emtBlank, emtData, emtCD_Audio, emtCD_Mixed };

// State of the last session on the medium.
enum TSessionStatus { ssEmptySession, ssIncompleteSession, ssDamagedSession, ssCompleteSession };

// What `Burn` writes. ptData is ISO 9660 (with Joliet and Rock Ridge by the
// switches), ptUDFDVD UDF only, ptISOUDF the ISO+UDF bridge. The later kinds
// are written by the tools that need them.
enum TProjectType { ptNone, ptData, ptUDFDVD, ptISOUDF, ptAudio, ptVideoDVD, ptCue, ptRaw };

// The two device interfaces. atInternal lists drives we can open for
// writing and reading; atWinASPI is a second scan that also lists drives we
// can only open for reading.
enum TASPIType { atInternal, atWinASPI };

enum TTrackFormat { tftDataMode1, tftDataMode2, tftAudio };

enum TFileSystemFlag { fstISO9660, fstJoliet, fstUDF, fstBootable, fstRockRidge };
using TFileSystems = TSet<TFileSystemFlag>;

enum TFileAttribute { ftReadOnly, ftHidden, ftSystem, ftDirectory, ftArchive };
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

// How the drive writes a data session. wmDefault picks what the medium
// needs (SAO where the drive offers it for a closed CD, TAO otherwise).
enum TWriteMethod { wmDefault, wmTAO, wmSAO, wmRaw };

// How AddFile names the item on the disc.
enum TSavePath { spDontSavePath, spSavePath };

// Error numbers in LastError. 145 and 175 keep their meaning for the tools;
// file-system builder and reader codes (engine/fs/fs_error.h) pass through
// unchanged.
enum TEngineError : int {
    eeNone = 0,
    eeNotEnoughSpace = 145,       // the project does not fit the free space
    eeFileTooLargeForIso = 175,   // a file over 2 GB with ISO 9660
    eeOnlyOneInstance = 0x2001,   // another component of this process is active
    eeNotActive,                  // the component is not active
    eeInvalidDevice,              // no device with that number
    eeDeviceError,                // the drive failed a command
    eeNoMedium,                   // no medium in the drive
    eeMediumNotWritable,          // closed, read-only or full medium
    eeMediumNotErasable,          // erase asked for a medium that cannot be erased
    eeNoSession,                  // no session or track with that number
    eeIncompatibleSession,        // the session's file system does not fit the project type
    eeNotPrepared,                // Burn without a successful Prepare
    eeAborted,                    // the write was stopped by Abort
    eeWriteFailed,                // the drive or file refused data
    eeBusy,                       // a burn or erase is running
    eeNoImagePath,                // the image device has no file to write
    eeInvalidArgument,            // an argument the call cannot use
    eeNoFileSystem,               // no readable file system in the session
    eeNotSupported,               // the device cannot do that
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
};

struct TMediumInfo {
    QString MediumType;   // display name: "DVD+R", "CD-RW", "BD-RE"; empty without a medium
    TMediumTypeCode MediumTypeCode = mtcUnknown;
    TMediumStatus MediumStatus = mtOther;
    TExtendedMediumType ExtendedMediumType = emtUnknown;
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
    int64_t SessionSize = 0;  // sectors
    int64_t StartLBA = 0;
    int FirstTrack = 0;
    int LastTrack = 0;
};

struct TTrackInfo {
    int Number = 0;
    int Session = 0;
    int64_t StartLBA = 0;
    int64_t Size = 0;         // sectors
    TTrackFormat Format = tftDataMode1;
    TFileSystems FileSystem;  // found by reading the track
};

struct TFileEntry {
    QString Name;
    QString FilePath;         // disc path of the item ("\a\b.txt")
    int64_t FileSize = 0;
    QDateTime DateTime;       // modification time
    TFileAttributes Attrib;
    intptr_t UserParam = 0;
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
};

struct TUDFOptions {
    TUDFVersion Version = uv102;
    TUDFPartitionType PartitionType = upPhysical;
};

struct TISOInfo {
    TISOLevel Level = ilLevel1;
    bool AllowManyDirectories = false;
    bool AddSuffix = false;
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
};

class TBurnEngine : public QObject {
    Q_OBJECT
public:
    explicit TBurnEngine(QObject* parent = nullptr);
    ~TBurnEngine() override;

    // --- Activation -------------------------------------------------------
    // Activating opens the device layer. Only one component per process may
    // be active: a second one is refused with eeOnlyOneInstance and the text
    // "Only one instance of internal module can be active at a time".
    void SetActive(bool on);
    bool Active() const;

    int LastError() const;
    QString GetLastErrorText() const;
    QString LastErrorText() const { return GetLastErrorText(); }

    // --- Devices ----------------------------------------------------------
    // Scans for devices (recorders only while BurningDevicesOnly is on).
    // The list stays until the next scan; the burn device is kept by name
    // when it is still present.
    bool GetDevices();
    int DeviceCount() const;
    void SetBurningDevicesOnly(bool on);
    bool BurningDevicesOnly() const;
    void SetEnableImageDevice(bool on);
    bool EnableImageDevice() const;
    // The interface the next activation uses, and a switch of the active one.
    void SetInitASPIType(TASPIType type);
    TASPIType InitASPIType() const;
    bool SetASPIType(TASPIType type);
    TASPIType ASPIType() const;

    // Fills DeviceInfo for device `device` (1-based).
    bool GetDeviceInfo(int device);
    const TDeviceInfo& DeviceInfo() const;
    // Text beginning with the drive name: name + ": " + vendor + " " + product.
    QString GetDevicesEntry(int device);
    TDeviceInfo GetDeviceInfoEntry(int device);

    bool SetBurnDevice(int device);
    int BurnDevice() const;
    int GetBurnDevice() const { return BurnDevice(); }
    bool LockDevice(int device);
    bool UnlockDevice(int device);
    bool EjectDevice(int device);
    bool LoadDevice(int device);  // closes the tray

    void SetTempPath(const QString& path);
    QString TempPath() const;

    // --- Medium -----------------------------------------------------------
    // `index` 0 is the burn device, n > 0 device n. Each call replaces the
    // record it fills; a failure leaves it reset to "no medium".
    bool GetMediumInformation(int index);
    const TMediumInfo& MediumInformation() const;
    bool GetSessionInformation(int index, int session);
    const TSessionInfo& SessionInformation() const;
    bool GetTrackInformation(int index, int track);
    const TTrackInfo& TrackInformation() const;

    // --- Speeds -----------------------------------------------------------
    // KB/s; -1 asks for the highest. The nearest speed the medium supports
    // at or below the request is granted (the lowest when the request is
    // below all). GetBurnSpeed returns the granted speed.
    bool SetBurnSpeed(int kbps);
    int GetBurnSpeed() const;
    int BurnSpeed() const { return GetBurnSpeed(); }
    // A whole factor of the medium's 1x unit and one trailing "x": "16x".
    QString SpeedToText(int kbps) const;

    // --- Project ----------------------------------------------------------
    // With a session to continue, fails (eeIncompatibleSession) when that
    // session's file systems do not fit the type; on success the project
    // then holds the session's tree and the next Burn continues it.
    bool SetProjectType(TProjectType type);
    TProjectType ProjectType() const;
    // Empties the project. Type, options, devices, speed and the session to
    // continue stay; the continued session's tree is loaded again.
    void ClearAll();

    // Creates folder `Dir` in folder `DestinationPath`; an existing folder
    // of that name succeeds.
    bool CreateDir(const QString& Dir, const QString& DestinationPath);
    // Adds the file at SourceFilePath to folder DestinationPath as FileName
    // (the source's own name when empty). The source must exist.
    bool AddFile(const QString& SourceFilePath, const QString& DestinationPath,
                 const QString& FileName = {}, bool VideoFile = false,
                 TSavePath SavePath = spDontSavePath);
    bool SetFileAttr(const QString& FilePath, TFileAttributes Attributes);
    bool SetFileTimes(const QString& FilePath, const QDateTime& CreationTime,
                      const QDateTime& ModificationTime, const QDateTime& AccessTime);
    bool SetFileUserParam(const QString& FilePath, intptr_t UserParam);
    // _File is the file's name in folder DestinationPath.
    bool RemoveFile(const QString& _File, const QString& DestinationPath);
    bool RemoveDir(const QString& DestinationPath);
    // DestinationPath is the new name, or a disc path whose last name is it;
    // the item stays in its folder.
    bool RenameFile(const QString& SourcePath, const QString& DestinationPath);
    bool RenameDir(const QString& SourcePath, const QString& DestinationPath);

    // Lays the project out for the burn device's medium (or the image
    // device): 145 when it does not fit the free space, 175 for a file over
    // 2 GB with ISO 9660. Calls OnCompareFilesForArrangement on this thread.
    bool Prepare();

    TBurningOptions Options;
    TUDFOptions UDFOptions;
    TISOInfo ISOInfo;
    TBootInfo BootInfo;

    // --- Writing ----------------------------------------------------------
    // Writes the prepared project to the burn device. Blocks; the outcome
    // comes only through OnBurnDone (exactly once).
    void Burn();
    // Stops a running Burn; returns at once (it only raises a flag, so it
    // may be called from an event handler while the worker waits for it).
    // The medium is left as a drive leaves an interrupted write: a damaged
    // session on write-once media, earlier sessions intact; a continued
    // overwritable medium keeps its old file system.
    void Abort();
    // Erases a rewritable medium in the burn device (Fast: quick blank or
    // quick format; otherwise full). Returns at once; OnEraseDone follows.
    void Erase(bool Fast, bool EjectAfterErase);
    // Closes the last session of the medium in `device` (0 the burn device).
    bool CloseSession(int device);
    // The image device's target file; a burn writes a temporary file beside
    // it and renames it into place only when the image is complete.
    bool SetImageFilePath(const QString& path);
    QString ImageFilePath() const;

    // --- Multisession -----------------------------------------------------
    // -1: none; 0: the last session; n: session n.
    void SetSessionToContinue(int session);
    int SessionToContinue() const;
    // The session GetISOVolumeInformation, GetUDFVolumeInformation and
    // LoadDirectory read: 0 the continued (or else the last) session.
    void SetDiskSession(int session);
    int DiskSession() const;
    bool GetISOVolumeInformation();
    const TISOVolumeInfo& ISOVolumeInformation() const;
    bool GetUDFVolumeInformation();
    const TUDFVolumeInfo& UDFVolumeInformation() const;
    // The entries of a folder of that session ("\" the root).
    bool LoadDirectory(const QString& DirectoryName, QList<TFileEntry>& Contents);

    // The medium file view of device `index` (0 the burn device); nullptr
    // with LastError set when no written medium can be read.
    std::unique_ptr<TMediumFileView> OpenFileView(int index);

    // --- Events -----------------------------------------------------------
    // Percent 0..100 of the write, DeviceBuffer and Cache fill 0..100;
    // BytesWritten and ImageSize in bytes, ImageSize known from the first event.
    std::function<void(TBurnEngine* Sender, float Percent, float DeviceBuffer, float Cache,
                       double BytesWritten, double ImageSize)>
        OnProcess;
    // The track is being closed; comes before OnBurnDone.
    std::function<void(TBurnEngine* Sender)> OnFinalize;
    std::function<void(TBurnEngine* Sender, const QString& Error)> OnBurnDone;
    std::function<void(TBurnEngine* Sender, const QString& Error)> OnEraseDone;
    std::function<void(TBurnEngine* Sender, const TFileEntry& File1, const TFileEntry& File2,
                       bool& ShouldFirstFileGoBeforeSecond)>
        OnCompareFilesForArrangement;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// Medium groups by type code (codes outside 0..31 belong to none).
bool isErasableType(int code);
bool isOverwritableType(int code);
bool isAppendableType(int code);
// "CD-R", "DVD+RW", ... for a type code; empty for mtcUnknown.
QString mediumTypeName(TMediumTypeCode code);

} // namespace pyrovane::engine
