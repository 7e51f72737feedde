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
// - `BurnISO` blocks and ends like `Burn`: exactly one `OnBurnDone`, also
//   when it fails at once.
// - `Erase` returns at once; exactly one `OnEraseDone` follows, also when the
//   erase could not start, and never an `OnBurnDone`.
// - `CopyDisk` and `CreateImage` block like `Burn` and end the same way:
//   exactly one `OnBurnDone`; a call that fails at once sets `LastError` as
//   well. `OnBurnDone` comes once the job has let go of its devices, so its
//   handler may call the component.
// - `ImportFile`, `VerifyFile` and `SaveTrackToFile` return at once (their
//   `LastError` says whether the job started); the job runs on an engine
//   thread (a file of at most 256 KiB from an image file is written before
//   `ImportFile` returns, where a thread would cost more than the copy) and
//   exactly one `OnJobDone` follows every call, also one that
//   failed at once or was aborted. When it arrives, `LastError` holds the
//   job's outcome. One job runs at a time: another call meanwhile is
//   refused with eeBusy.
// - `OnProcess`, `OnFinalize`, `OnBurnDone` and `OnEraseDone` run on the
//   thread the component lives on (the GUI thread). Raised from a worker, the
//   worker waits until the handler has returned. The events of the jobs on
//   the engine thread (`OnProcess`, `OnStartVerify`, `OnVerifyFile`,
//   `OnVerifyError`, `OnJobDone`) are handed to that thread in order without
//   waiting for it. The component never waits
//   for the GUI thread from the GUI thread, so a handler may call back into
//   the component (for example `LastError`) and `Abort` never deadlocks.
// - `OnCompareFilesForArrangement` is called directly on the thread that
//   runs `Prepare`; its handler must only compare the two entries.
// - Sizes in the medium, session and track records: bytes where the name
//   says Size of a medium (`MediumSize`, `MediumUsedSize`, `MediumFreeSize`,
//   at 2048 bytes a sector), sector counts for sessions and tracks
//   (`SessionSize`, `Size`; an audio sector holds 2352 bytes) and for every
//   LBA. A track's `Size` runs from its INDEX 01 to the next track's, or to
//   its session's end.
// - Disc paths begin with "\" and join names with "\"; items are found
//   ignoring letter case.

#include "engine/audio/audio_output.h"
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
    // The device disc copies read (CopyDisk writes the burn device); kept
    // like the burn device across a new scan. While a raw project's image is
    // set (SetRawDataFile) and until SetImageFilePath(""), the medium,
    // session and track information of the read device come from the image,
    // whatever device that number names.
    bool SetReadDevice(int device);
    int ReadDevice() const;
    bool LockDevice(int device);
    bool UnlockDevice(int device);
    bool EjectDevice(int device);
    bool LoadDevice(int device);  // closes the tray

    // The folder under which the engine keeps what a job needs for a while
    // (decoded audio), in a folder of this process's own that goes when the
    // job ends; the system's temporary folder when empty.
    void SetTempPath(const QString& path);
    QString TempPath() const;
    // Kept, no effect.
    void SetInfoTextLevel(TInfoTextLevel level);
    TInfoTextLevel InfoTextLevel() const;
    void SetMediaChangeNotification(bool on);
    bool MediaChangeNotification() const;
    void SetAutoGetDeviceInfo(bool on);
    bool AutoGetDeviceInfo() const;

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
    // The read device's highest read speed for its medium (KB/s; 0 when
    // the drive does not say).
    int MaxReadSpeed();
    // The speed copies and images read at: -1 the highest, otherwise the
    // nearest the medium offers at or below the request (1: the lowest).
    bool SetReadSpeed(int kbps);
    int ReadSpeed() const;
    // How copies, images and saved tracks treat sectors that cannot be read.
    TReadErrorCorrectionParams ReadErrorCorrectionParams;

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
    // (the source's own name when empty). The source must exist and be
    // readable: it is opened once here, so one that cannot be read fails
    // now, before anything is written.
    // In an audio project (ptAudio) the file, added to "\", becomes the next
    // track "01" .. "99" when FFmpeg opens it and its first audio packet
    // decodes (the file is not decoded whole); a 100th track is refused.
    // In a cue project (ptCue) the file is a CUE sheet, read with the
    // engine's sheet reader; its files must be there (a FILE outside the
    // sheet's folder only with AllowFilesOutsideCueFolder) and its tracks
    // must fit the burn device's medium (145).
    bool AddFile(const QString& SourceFilePath, const QString& DestinationPath,
                 const QString& FileName = {}, bool VideoFile = false,
                 TSavePath SavePath = spDontSavePath);
    // Creates folder DestinationPath (with its parents) and adds the files
    // of the folder SourcePath whose names match Mask ("*" and "?", letter
    // case ignored; "*.*" matches every name); hidden files only when
    // Attributes holds ftAll or ftHidden; the sub-folders, as folders of
    // DestinationPath, only when Recursive. A source that is not a folder
    // fails as a missing source of AddFile does, and adds nothing.
    bool AddDir(const QString& SourcePath, const QString& DestinationPath, const QString& Mask,
                TFileAttributes Attributes, bool Recursive, TSavePath SavePath = spDontSavePath);
    // A complete DVD-Video folder: VIDEO_TS.IFO (beginning "DVDVIDEO-VMG")
    // and VIDEO_TS.BUP, and for each title set it counts VTS_nn_0.IFO
    // ("DVDVIDEO-VTS"), VTS_nn_0.BUP and VTS_nn_1.VOB; names ignore case.
    bool IsValidVideoTSFolder(const QString& Folder);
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
    // An audio project is measured by its files' containers (quick; Burn
    // decodes) and refused with a text naming the track at fault: a medium
    // other than a blank CD-R or CD-RW, a bad ISRC or MCN, more CD-Text than
    // a lead-in holds, CD-Text with wmTAO. Cue and raw projects: audio and
    // whole-sector tracks need a CD, 2048-byte data tracks go to DVD and BD
    // too; every session must land at its address.
    bool Prepare();

    // --- Audio projects ----------------------------------------------------
    // Whole seconds, rounded up, of the file by its container; 0 and
    // LastError when it cannot be opened.
    int GetPlayTime(const QString& path);
    // The CD-Text, code, pause and index points of the disc ("\": Code is
    // the MCN) or of a track ("01" .. : Code is the ISRC, hyphens and blanks
    // dropped). Pause: seconds of silence before the track (its INDEX 00;
    // track 1 has at least 150 sectors). Indexes: further index points, in
    // sectors from the track's start. Checked by Prepare.
    bool SetAudioFileProperty(const QString& Path, const QString& Title, const QString& Performer,
                              const QString& Songwriter, const QString& Composer, const QString& Arranger,
                              const QString& Message, const QString& Code, int Pause,
                              const QList<int>& Indexes = {});
    // Off: CD-Text in ISO 8859-1, a character it lacks as "?"; on: a block
    // that does not fit ISO 8859-1 in the double-byte code (MS-JIS).
    void SetWriteCDTextInUnicode(bool on);
    bool WriteCDTextInUnicode() const;
    // Plays the file on the default audio output from a thread of its own; a
    // second call stops the first. False with LastError when the file does
    // not decode or there is no output.
    bool PlayAudioFile(const QString& path);
    // Stops the preview and waits for its thread.
    void AudioFileStop();
    // True from a successful PlayAudioFile until the end or AudioFileStop.
    bool AudioPlaying() const;
    // Where previews play; a test gives an output of its own. Empty: the
    // system's default output.
    void SetAudioOutputFactory(audio::AudioOutputFactory factory);
    // The decoders are built in: loads nothing; true for the plug-in names
    // the tools load, false with LastError for any other.
    bool LoadBassPlugin(const QString& name);

    // --- Image projects ----------------------------------------------------
    // FILEs of a CUE sheet outside its folder (absolute, "..", a link out)
    // are read only while this is on (off by default).
    void SetAllowFilesOutsideCueFolder(bool on);
    bool AllowFilesOutsideCueFolder() const;
    // Opens the image of a raw project (ISO, BIN with or without its sheet,
    // raw, NRG, CloneCD, UDIF DMG); its medium, sessions and tracks are then
    // those of the read device until SetImageFilePath(""). Clears the
    // project's tracks.
    bool SetRawDataFile(const QString& path);
    // Places sectors [StartAddress, StartAddress + Length) of the image's own
    // map as track Number's pregap (Index 0) or body (Index 1), in the order
    // they lie; refused with the reason when an entry is out of the image,
    // goes backward, overlaps or leaves sectors out. Offset is accepted and
    // not used: entries go by address. Index 0 before track 1 is its pregap,
    // from the image where it has one, else zeros.
    bool AddRawTrack(int Number, int Index, TRawwriteTrackFormat Format, TRawDataTypes DataTypeMask,
                     TRawDataTypes IgnoreMask, int64_t StartAddress, int64_t Length, int64_t Offset);

    TBurningOptions Options;
    TUDFOptions UDFOptions;
    TISOInfo ISOInfo;
    TBootInfo BootInfo;

    // --- Writing ----------------------------------------------------------
    // Writes the prepared project to the burn device. Blocks; the outcome
    // comes only through OnBurnDone (exactly once). An audio project first
    // learns every track's exact length by decoding it, then writes it and
    // closes the disc whatever osFinalize says (an open audio CD does not
    // play); OnProcess then counts audio bytes, 2352 a sector.
    void Burn();
    // Writes the 2048-byte sectors of the image file (the last one padded)
    // to the burn device as one data track (mode 1 on a CD) with Burn's
    // options and events; refused with 145 before anything is written when
    // the medium has not the room. Blocks; exactly one OnBurnDone.
    void BurnISO(const QString& path);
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
    // The image device's file: a burn writes an unnamed temporary file in
    // its folder and gives it the target's name only when the image is
    // complete; while a file is there the image device reads it as a closed
    // read-only medium (ISO, UDF and ISO+UDF images of 2048-byte sectors; a
    // DVD-ROM, a CD-ROM up to 360,000 sectors, a BD-ROM beyond 4,173,824).
    // The image stays open until another path, an empty one (which clears
    // it) or deactivation.
    // Kept also while the image device is off; "" also ends a raw
    // project's image standing in for the read device.
    bool SetImageFilePath(const QString& path);
    QString ImageFilePath() const;

    // --- Multisession -----------------------------------------------------
    // -1: none; 0: the last session; n: session n.
    void SetSessionToContinue(int session);
    int SessionToContinue() const;
    // The session GetISOVolumeInformation, GetUDFVolumeInformation,
    // LoadDirectory, ImportFile and VerifyFile read on the burn device's
    // medium: 0 the continued (or else the last) session. Setting a session
    // the medium does not have fails (eeNoSession) and keeps the one before.
    bool SetDiskSession(int session);
    int DiskSession() const;
    bool GetISOVolumeInformation();
    const TISOVolumeInfo& ISOVolumeInformation() const;
    bool GetUDFVolumeInformation();
    const TUDFVolumeInfo& UDFVolumeInformation() const;
    // The entries of a folder of that session: "\"-joined from "\" (the
    // root), a trailing "\" allowed. In each folder a name of the same
    // letter case is found before one that differs only in case; items of
    // one folder whose names read alike get " (2)", " (3)" before their
    // extension. A path through one folder twice, or deeper than 1000
    // folders, fails. The session stays open between calls.
    // In an audio project "\" lists its tracks: FileName "01" ..,
    // FileOrigin the source.
    // The first form loads the folder that DirectoryCount and
    // GetDirectoryContents(1..DirectoryCount) give; the second leaves that
    // folder as it was.
    bool LoadDirectory(const QString& DirectoryName);
    bool LoadDirectory(const QString& DirectoryName, QList<TFileEntry>& Contents);
    int DirectoryCount() const;
    // An empty entry (and LastError) for k outside 1..DirectoryCount.
    TFileEntry GetDirectoryContents(int k);

    // --- Extraction and verification (engine thread) ----------------------
    // Copies the file or folder SourcePath of that session into the local
    // folder DestFolderPath: a folder is merged with one of its name there,
    // a file replaces one. Every name stays one component below the folder
    // and nothing is written through a link; each file goes to a temporary
    // name and is renamed when complete. Links on the medium are not
    // extracted. A source path with an empty, "." or ".." part is refused.
    bool ImportFile(const QString& SourcePath, const QString& DestFolderPath);
    // Reads every file at or below SourcePath to its end: OnStartVerify,
    // then OnVerifyFile or OnVerifyError for each file (its disc path with
    // the leading "\"), then OnJobDone.
    bool VerifyFile(const QString& SourcePath);
    // Saves audio track TrackNumber of device `Device` (0 the burn device)
    // as a WAVE file (FileFormat ffWave).
    bool SaveTrackToFile(int Device, int TrackNumber, const QString& FileName, TFileFormat FileFormat);
    // The name ImportFile gives an item of a listed folder in its target
    // folder: the listed name, shortened to the 255 bytes a local name may
    // have. (Numbers that keep names apart come on top of it.)
    static QString LocalFileName(const QString& name);

    // The regular file beside `path` with its base name and the extension
    // `extension` (without the dot) in any letter case, the exact spelling
    // first: the BIN of a CUE sheet, the sheet of a BIN. Empty when none.
    static QString SameNameFile(const QString& path, const QString& extension);

    // --- CD-Text ------------------------------------------------------------
    // Reads the CD-Text of the medium in `device` (0 the burn device); false
    // with LastError when it has none.
    bool GetCDTextTags(int device);
    // The texts read last, 0 the disc, else a track; empty texts (and
    // LastError) for an index without any.
    TCDTextTags GetCDTextTagsContents(int index);

    // --- Disc copy and disc image -----------------------------------------
    // Copies the medium of the read device onto the blank medium of the burn
    // device, reading and writing at once. Blocks; the outcome comes through
    // OnBurnDone; OnProcess counts bytes. rmUserData copies data as 2048-byte
    // sectors (a CD's data tracks become mode 1 tracks) and audio as 2352;
    // rmRaw copies every sector of a CD whole, rmRawSubchannel with its
    // subchannel (written raw). A CD copied with audio or raw sectors keeps
    // its tracks, pregaps, index points, flags, ISRCs, MCN and CD-Text.
    // Each session goes to the address it has on the source;
    // refused before writing: one drive as both, a destination not blank, a
    // source that does not fit (145), a session that cannot start where the
    // source's does, audio or raw sectors onto a medium that is not a CD.
    // Speed, underrun protection and power calibration come from Options,
    // the ring between reading and writing is Options.CacheSize bytes.
    // FullCapacity: every recorded sector (all of an overwritable medium),
    // not only what the file systems span. VerifyAfterBurn compares the copy
    // with the source in reads of VerifySectorBuffer sectors.
    void CopyDisk(TWriteMethod WriteMethod, TReadMode ReadMode, bool VerifyAfterBurn, bool EjectAfterBurn,
                  int VerifySectorBuffer, bool FullCapacity);
    // Reads the medium of the burn device into ImagePath. Blocks; the
    // outcome comes through OnBurnDone; OnProcess counts sectors. ffISO
    // holds the 2048-byte user data of the data sessions from sector 0, gaps
    // as zeros; of several sessions it opens at the newest. ffBin of a CD
    // holds every track's 2352-byte sectors with the pregaps of their INDEX
    // 00 (not the standard 150 sectors before a session's first track);
    // with cioCueSheet its sheet goes beside it (ImagePath with ".cue":
    // FILE "NAME.bin" BINARY, the tracks as AUDIO, MODE1/2352 or
    // MODE2/2352 with FLAGS, ISRC, index points, CATALOG, "REM SESSION nn"
    // before a later session, and the CD-Text as the lead-in's packs in
    // "NAME.cdt" that CDTEXTFILE names); with cioSubchannel the subchannel
    // (96 bytes a sector, P to W) goes to SecondPath, or beside as ".sub".
    // ffBin of a DVD or BD holds what ffISO would, its sheet one MODE1/2048
    // track. SectorBuffer: the sectors a read asks for before error handling
    // narrows to single sectors. Every file is written under a temporary
    // name and all are named together when complete: a failed or aborted
    // call leaves nothing under the target names and files there as they
    // were.
    void CreateImage(const QString& ImagePath, const QString& SecondPath, TFileFormat FileFormat,
                     TCreateImageOptions Options, int SectorBuffer, bool FullCapacity);
    // Every item of the continued session as the project holds it, depth
    // first, each folder before its contents, read in the one walk that
    // SetProjectType (or ClearAll) made; items whose record is damaged are
    // listed with their error and are not in the project. Fails (eeNoSession)
    // when the project continues no session.
    bool GetImportedItems(QList<TImportedItem>& Items);

    // The medium file view of device `index` (0 the burn device); nullptr
    // with LastError set when no written medium can be read.
    std::unique_ptr<TMediumFileView> OpenFileView(int index);

    // --- Events -----------------------------------------------------------
    // Percent 0..100 of the job, DeviceBuffer and Cache fill 0..100;
    // BytesWritten and ImageSize in bytes (in sectors for CreateImage),
    // ImageSize known from the first event.
    std::function<void(TBurnEngine* Sender, float Percent, float DeviceBuffer, float Cache,
                       double BytesWritten, double ImageSize)>
        OnProcess;
    // The track is being closed; comes before OnBurnDone.
    std::function<void(TBurnEngine* Sender)> OnFinalize;
    std::function<void(TBurnEngine* Sender, const QString& Error)> OnBurnDone;
    std::function<void(TBurnEngine* Sender, const QString& Error)> OnEraseDone;
    // The end of an ImportFile, VerifyFile or SaveTrackToFile call.
    std::function<void(TBurnEngine* Sender)> OnJobDone;
    std::function<void(TBurnEngine* Sender)> OnStartVerify;
    std::function<void(TBurnEngine* Sender, const QString& FileName)> OnVerifyFile;
    std::function<void(TBurnEngine* Sender, const QString& FileName, const QString& Error)> OnVerifyError;
    std::function<void(TBurnEngine* Sender, const TFileEntry& File1, const TFileEntry& File2,
                       bool& ShouldFirstFileGoBeforeSecond)>
        OnCompareFilesForArrangement;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pyrovane::engine
