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

#include "engine/burn_engine_records.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace pyrovane::engine {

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

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pyrovane::engine
