#include "engine/burn_engine.h"

#include "engine/devices/device.h"
#include "engine/devices/image_device.h"
#include "engine/devices/libburn_drive.h"
#include "engine/devices/read_only_drive.h"
#include "engine/devices/track_probe.h"
#include "engine/devices/virtual_recorder.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "engine/fs/project.h"
#include "engine/fs/volume_reader.h"
#include "engine/medium_file_view.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace pyrovane::engine {

using devices::Device;
using devices::DeviceError;
using devices::MediumState;

namespace {

std::atomic<TBurnEngine*> g_activeComponent{nullptr};
const char* const kOnlyOneText = "Only one instance of internal module can be active at a time";
const char* const kNotEnoughSpace = "There is not enough space on the disc";
const char* const kAbortedText = "The write was aborted by the user";

// Overwritable media grow in blocks of this many sectors (the largest ECC
// block, that of Blu-ray), so a later session starts on a block boundary.
constexpr uint32_t kOverwriteAlign = 32;

bool isRandomAccess(TMediumTypeCode type) { return isOverwritableType(type) || type == mtcDVD_RAM; }

std::string toDisc(const QString& path) { return path.toStdString(); }

std::string joinDisc(const QString& folder, const QString& name)
{
    std::string f = toDisc(folder);
    if (f.empty())
        f = "\\";
    if (f.back() != '\\')
        f += '\\';
    return f + toDisc(name);
}

QString lastName(const QString& path)
{
    QString p = path;
    while (p.endsWith('\\') && p.size() > 1)
        p.chop(1);
    int cut = p.lastIndexOf('\\');
    return cut < 0 ? p : p.mid(cut + 1);
}

fs::FileTime toFileTime(const QDateTime& t)
{
    fs::FileTime f;
    f.seconds = t.toSecsSinceEpoch();
    f.nanoseconds = static_cast<int32_t>(t.time().msec()) * 1000000;
    f.utcOffsetMinutes = static_cast<int16_t>(t.offsetFromUtc() / 60);
    return f;
}

QDateTime toDateTime(const fs::FileTime& f)
{
    QDateTime t = QDateTime::fromSecsSinceEpoch(f.seconds, Qt::OffsetFromUTC, f.utcOffsetMinutes * 60);
    return t.addMSecs(f.nanoseconds / 1000000);
}

std::string mediumName(TMediumTypeCode type)
{
    QString n = mediumTypeName(type);
    return n.isEmpty() ? std::string("this medium") : n.toStdString();
}

} // namespace

struct TBurnEngine::Impl {
    TBurnEngine* q = nullptr;

    std::atomic<int> lastError{0};
    mutable QMutex textLock;
    QString lastErrorText;

    bool active = false;
    bool burningDevicesOnly = true;
    bool enableImageDevice = false;
    TASPIType initAspi = atInternal;
    TASPIType aspi = atInternal;
    QString tempPath;

    // Device 1 is devices[0]. The image device, when enabled, is first.
    std::vector<std::unique_ptr<Device>> devices;
    devices::ImageDevice* imageDevice = nullptr;
    int burnDevice = 0;

    TDeviceInfo deviceInfo;
    TMediumInfo mediumInfo;
    TSessionInfo sessionInfo;
    TTrackInfo trackInfo;
    TISOVolumeInfo isoVolume;
    TUDFVolumeInfo udfVolume;
    TMediumTypeCode speedMedium = mtcUnknown; // the medium the speeds were read for
    int burnSpeed = 0;                        // granted, KB/s; 0 = the device's choice

    TProjectType projectType = ptNone;
    fs::Project project;
    std::unique_ptr<fs::ImageBuilder> builder;
    devices::WriteRequest plannedWrite;
    Device* plannedDevice = nullptr;
    bool plannedHeadCopy = false;

    int sessionToContinue = -1;
    int diskSession = 0;
    // The session a project continues: its start and what it holds.
    struct Continued {
        bool on = false;
        uint32_t start = 0;
    } continued;

    std::atomic<bool> stopRequested{false};
    std::atomic<bool> burning{false};
    std::atomic<bool> erasing{false};
    std::thread eraseThread;

    // --- errors ---
    bool fail(int code, const QString& text)
    {
        {
            QMutexLocker lock(&textLock);
            lastErrorText = text;
        }
        lastError.store(code);
        return false;
    }
    bool fail(int code, const std::string& text) { return fail(code, QString::fromStdString(text)); }
    bool ok()
    {
        {
            QMutexLocker lock(&textLock);
            lastErrorText.clear();
        }
        lastError.store(0);
        return true;
    }
    QString text() const
    {
        QMutexLocker lock(&textLock);
        return lastErrorText;
    }
    template <typename F>
    bool guarded(F&& f)
    {
        try {
            f();
            return ok();
        } catch (const DeviceError& e) {
            return fail(e.code(), std::string(e.what()));
        } catch (const fs::FsError& e) {
            return fail(e.code(), std::string(e.what()));
        } catch (const std::exception& e) {
            return fail(eeDeviceError, std::string(e.what()));
        }
    }

    // --- events ---
    // Runs `f` on the component's thread; a worker waits until it has run.
    template <typename F>
    void raise(F&& f)
    {
        if (QThread::currentThread() == q->thread())
            f();
        else
            QMetaObject::invokeMethod(q, std::forward<F>(f), Qt::BlockingQueuedConnection);
    }

    // --- devices ---
    Device* device(int number)
    {
        if (number < 1 || number > static_cast<int>(devices.size()))
            return nullptr;
        return devices[static_cast<size_t>(number - 1)].get();
    }
    Device* deviceOrFail(int index)
    {
        Device* d = device(index == 0 ? burnDevice : index);
        if (!d)
            throw DeviceError(eeInvalidDevice, "No device with number " + std::to_string(index == 0 ? burnDevice : index));
        return d;
    }
    void placeImageDevice()
    {
        if (imageDevice) {
            devices.erase(devices.begin());
            imageDevice = nullptr;
            if (burnDevice > 0)
                --burnDevice;
        }
        if (enableImageDevice) {
            auto img = std::make_unique<devices::ImageDevice>();
            imageDevice = img.get();
            devices.insert(devices.begin(), std::move(img));
            ++burnDevice;
        }
        if (burnDevice < 1)
            burnDevice = devices.empty() ? 0 : 1;
    }
    void scan();

    MediumState readMedium(Device* d)
    {
        MediumState m = d->medium();
        if (!m.present)
            throw DeviceError(eeNoMedium, "There is no disc in the drive.");
        return m;
    }
    const devices::SessionRecord* findSession(const MediumState& m, int session) const
    {
        if (m.sessions.empty())
            return nullptr;
        if (session <= 0)
            return &m.sessions.back();
        for (const auto& s : m.sessions)
            if (s.number == session)
                return &s;
        return nullptr;
    }
    // The reader of session `session` (0: the continued one, else the last).
    std::unique_ptr<fs::SectorSource> readerSource;
    std::unique_ptr<fs::VolumeReader> openReader(int session)
    {
        Device* d = deviceOrFail(0);
        MediumState m = readMedium(d);
        int wanted = session > 0 ? session : (sessionToContinue > 0 ? sessionToContinue : 0);
        const devices::SessionRecord* s = findSession(m, wanted);
        if (!s)
            throw DeviceError(eeNoSession, "The disc has no session " + std::to_string(wanted));
        readerSource = d->openSectors();
        if (!readerSource)
            throw DeviceError(eeNoMedium, "The disc cannot be read");
        return std::make_unique<fs::VolumeReader>(*readerSource, s->start);
    }
    void importTree(fs::VolumeReader& reader, const std::string& folder);
    void loadContinuedTree();

    fs::Node& node(const QString& path)
    {
        fs::Node* n = project.find(toDisc(path));
        if (!n)
            throw fs::FsError(fs::errPathNotFound, "\"" + toDisc(path) + "\" is not in the project.");
        return *n;
    }
    void invalidateLayout()
    {
        builder.reset();
        plannedDevice = nullptr;
    }

    fs::BuildOptions buildOptions() const;
    QString burn();
};

void TBurnEngine::Impl::scan()
{
    QString current;
    if (Device* d = device(burnDevice))
        current = d->info().DriveLetter;
    devices.clear();
    imageDevice = nullptr;
    burnDevice = 0;

    auto keep = [this](std::unique_ptr<Device> d) {
        if (burningDevicesOnly && !d->info().IsRecorder)
            return;
        devices.push_back(std::move(d));
    };
    // Real drives first, as the system names them. libburn lists the drives
    // we may open for writing; the second interface adds those we can only
    // read.
    std::vector<std::string> known;
    for (const auto& e : devices::scanLibburnDrives()) {
        known.push_back(e.address);
        keep(std::make_unique<devices::LibburnDrive>(e));
    }
    if (aspi == atWinASPI)
        for (const std::string& dev : devices::readableOpticalDrives(known))
            keep(std::make_unique<devices::ReadOnlyDrive>(dev));
    // Further libburn addresses (for example "stdio:/path", a file taken as
    // a medium), separated by ';'.
    if (const char* extra = std::getenv("PYROVANE_LIBBURN_DRIVES")) {
        for (const QString& adr : QString::fromLocal8Bit(extra).split(';', Qt::SkipEmptyParts)) {
            try {
                keep(std::make_unique<devices::LibburnDrive>(devices::probeLibburnDrive(adr.toStdString())));
            } catch (const DeviceError&) {
                // An address that cannot be opened is no device.
            }
        }
    }
    if (const char* folder = std::getenv("PYROVANE_VIRTUAL_RECORDERS"); folder && *folder) {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.is_directory(ec) && devices::RecorderFolder(entry.path()).exists())
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        for (const auto& p : found) {
            try {
                keep(std::make_unique<devices::VirtualRecorder>(devices::RecorderFolder(p)));
            } catch (const DeviceError&) {
                // A recorder with a broken description is left out.
            }
        }
    }
    placeImageDevice();
    if (!current.isEmpty())
        for (size_t i = 0; i < devices.size(); ++i)
            if (devices[i]->info().DriveLetter.compare(current, Qt::CaseInsensitive) == 0)
                burnDevice = static_cast<int>(i) + 1;
}

void TBurnEngine::Impl::importTree(fs::VolumeReader& reader, const std::string& folder)
{
    for (const fs::DirEntry& e : reader.list(folder)) {
        std::string path = (folder == "\\" ? std::string("\\") : folder + "\\") + e.name;
        fs::Node* n = nullptr;
        if (e.isDir) {
            n = &project.createDir(path);
        } else {
            n = &project.addImportedFile(folder, e.name, e.size, e.extents);
        }
        n->hidden = e.hidden;
        n->modified = e.modified;
        n->created = e.created;
        n->accessed = e.accessed;
        if (e.isDir)
            importTree(reader, path);
    }
}

void TBurnEngine::Impl::loadContinuedTree()
{
    project.clear();
    if (!continued.on)
        return;
    std::unique_ptr<fs::VolumeReader> reader = openReader(sessionToContinue);
    importTree(*reader, "\\");
}

fs::BuildOptions TBurnEngine::Impl::buildOptions() const
{
    fs::BuildOptions o;
    o.kind = projectType == ptUDFDVD ? fs::FileSystemKind::Udf
           : projectType == ptISOUDF ? fs::FileSystemKind::IsoUdf
                                     : fs::FileSystemKind::Iso;
    const TBurningOptions& opt = q->Options;
    o.joliet = opt.Switches.contains(osJolietFileSystem);
    o.rockRidge = opt.Switches.contains(osRockRidgeFileSystem);
    o.level = q->ISOInfo.Level;
    o.allowManyDirectories = q->ISOInfo.AllowManyDirectories;
    o.addSuffix = q->ISOInfo.AddSuffix;
    o.identifiers.system = q->ISOInfo.SystemIdentifier.toStdString();
    o.identifiers.volumeSet = q->ISOInfo.SetIdentifier.toStdString();
    o.identifiers.publisher = q->ISOInfo.PublisherIdentifier.toStdString();
    o.identifiers.dataPreparer = q->ISOInfo.DataPreparerIdentifier.toStdString();
    o.identifiers.application = q->ISOInfo.ApplicationIdentifier.toStdString();
    o.identifiers.copyrightFile = q->ISOInfo.CopyrightFileIdentifier.toStdString();
    o.identifiers.abstractFile = q->ISOInfo.AbstractFileIdentifier.toStdString();
    o.identifiers.bibliographic = q->ISOInfo.BiblioIdentifier.toStdString();
    o.volumeLabel = opt.VolumeLabel.toStdString();
    o.udfVersion = q->UDFOptions.Version;
    o.udfPartition = q->UDFOptions.PartitionType;
    o.boot.enabled = opt.Switches.contains(osBootable);
    o.boot.image = opt.BootImage.toStdString();
    o.boot.bootIndicator = q->BootInfo.BootIndicator;
    o.boot.developerId = q->BootInfo.DeveloperID.toStdString();
    o.boot.loadSegment = q->BootInfo.LoadSegment;
    o.boot.platform = q->BootInfo.PlatformID;
    o.boot.emulation = q->BootInfo.Emulation;
    o.boot.sectorCount = q->BootInfo.SectorCount;
    return o;
}

TBurnEngine::TBurnEngine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->q = this;
}

TBurnEngine::~TBurnEngine()
{
    if (d->eraseThread.joinable())
        d->eraseThread.join();
    TBurnEngine* self = this;
    g_activeComponent.compare_exchange_strong(self, nullptr);
}

// --- Activation -------------------------------------------------------------

void TBurnEngine::SetActive(bool on)
{
    if (!on) {
        if (d->burning || d->erasing) {
            d->fail(eeBusy, QStringLiteral("A burn or erase is running"));
            return;
        }
        TBurnEngine* self = this;
        g_activeComponent.compare_exchange_strong(self, nullptr);
        d->active = false;
        d->invalidateLayout();
        d->devices.clear();
        d->imageDevice = nullptr;
        d->burnDevice = 0;
        d->ok();
        return;
    }
    TBurnEngine* expected = nullptr;
    if (!g_activeComponent.compare_exchange_strong(expected, this) && expected != this) {
        d->fail(eeOnlyOneInstance, QString::fromLatin1(kOnlyOneText));
        return;
    }
    if (!d->active) {
        d->active = true;
        d->aspi = d->initAspi;
        d->devices.clear();
        d->imageDevice = nullptr;
        d->burnDevice = 0;
        d->placeImageDevice();
    }
    d->ok();
}

bool TBurnEngine::Active() const { return d->active; }
int TBurnEngine::LastError() const { return d->lastError.load(); }
QString TBurnEngine::GetLastErrorText() const { return d->text(); }

// --- Devices ----------------------------------------------------------------

bool TBurnEngine::GetDevices()
{
    if (!d->active)
        return d->fail(eeNotActive, QStringLiteral("The engine is not active"));
    if (d->burning || d->erasing)
        return d->fail(eeBusy, QStringLiteral("A burn or erase is running"));
    d->invalidateLayout();
    return d->guarded([&] { d->scan(); });
}

int TBurnEngine::DeviceCount() const { return static_cast<int>(d->devices.size()); }

void TBurnEngine::SetBurningDevicesOnly(bool on)
{
    d->burningDevicesOnly = on;
    d->ok();
}
bool TBurnEngine::BurningDevicesOnly() const { return d->burningDevicesOnly; }

void TBurnEngine::SetEnableImageDevice(bool on)
{
    if (on != d->enableImageDevice) {
        d->enableImageDevice = on;
        if (d->active)
            d->placeImageDevice();
    }
    d->ok();
}
bool TBurnEngine::EnableImageDevice() const { return d->enableImageDevice; }

void TBurnEngine::SetInitASPIType(TASPIType type)
{
    d->initAspi = type;
    d->ok();
}
TASPIType TBurnEngine::InitASPIType() const { return d->initAspi; }
bool TBurnEngine::SetASPIType(TASPIType type)
{
    d->aspi = type;
    return d->ok();
}
TASPIType TBurnEngine::ASPIType() const { return d->aspi; }

bool TBurnEngine::GetDeviceInfo(int device)
{
    Device* dev = d->device(device);
    if (!dev) {
        d->deviceInfo = {};
        return d->fail(eeInvalidDevice, "No device with number " + std::to_string(device));
    }
    d->deviceInfo = dev->info();
    return d->ok();
}
const TDeviceInfo& TBurnEngine::DeviceInfo() const { return d->deviceInfo; }

QString TBurnEngine::GetDevicesEntry(int device)
{
    Device* dev = d->device(device);
    if (!dev) {
        d->fail(eeInvalidDevice, "No device with number " + std::to_string(device));
        return {};
    }
    TDeviceInfo i = dev->info();
    d->ok();
    return i.DriveLetter + QStringLiteral(": ") + i.VendorID + QLatin1Char(' ') + i.ProductID;
}

TDeviceInfo TBurnEngine::GetDeviceInfoEntry(int device)
{
    Device* dev = d->device(device);
    if (!dev) {
        d->fail(eeInvalidDevice, "No device with number " + std::to_string(device));
        return {};
    }
    d->ok();
    return dev->info();
}

bool TBurnEngine::SetBurnDevice(int device)
{
    if (!d->device(device))
        return d->fail(eeInvalidDevice, "No device with number " + std::to_string(device));
    if (device != d->burnDevice)
        d->invalidateLayout();
    d->burnDevice = device;
    return d->ok();
}
int TBurnEngine::BurnDevice() const { return d->burnDevice; }

bool TBurnEngine::LockDevice(int device)
{
    return d->guarded([&] { d->deviceOrFail(device)->lockDoor(true); });
}
bool TBurnEngine::UnlockDevice(int device)
{
    return d->guarded([&] { d->deviceOrFail(device)->lockDoor(false); });
}
bool TBurnEngine::EjectDevice(int device)
{
    if (d->burning || d->erasing)
        return d->fail(eeBusy, QStringLiteral("A burn or erase is running"));
    return d->guarded([&] { d->deviceOrFail(device)->eject(); });
}
bool TBurnEngine::LoadDevice(int device)
{
    return d->guarded([&] { d->deviceOrFail(device)->load(); });
}

void TBurnEngine::SetTempPath(const QString& path)
{
    d->tempPath = path;
    d->ok();
}
QString TBurnEngine::TempPath() const { return d->tempPath; }

// --- Medium -----------------------------------------------------------------

bool TBurnEngine::GetMediumInformation(int index)
{
    d->mediumInfo = {};
    return d->guarded([&] {
        MediumState m = d->readMedium(d->deviceOrFail(index));
        TMediumInfo& i = d->mediumInfo;
        i.MediumTypeCode = m.type;
        i.MediumType = mediumTypeName(m.type);
        if (m.blank())
            i.MediumStatus = mtEmptyDisk;
        else if (m.closed || m.isReadOnly())
            i.MediumStatus = mtCompleteDisk;
        else
            i.MediumStatus = mtIncompleteDisk;
        i.MediumSize = static_cast<double>(m.capacity) * fs::kSectorSize;
        i.MediumUsedSize = static_cast<double>(m.usedSectors()) * fs::kSectorSize;
        i.MediumFreeSize = static_cast<double>(m.freeSectors()) * fs::kSectorSize;
        if (!m.sessions.empty()) {
            i.FirstSession = m.sessions.front().number;
            i.LastSession = m.sessions.back().number;
            bool audio = false, data = false;
            for (const auto& s : m.sessions)
                for (const auto& t : s.tracks) {
                    if (i.FirstTrack == 0)
                        i.FirstTrack = t.number;
                    i.LastTrack = t.number;
                    (t.format == tftAudio ? audio : data) = true;
                }
            i.ExtendedMediumType = audio && data ? emtCD_Mixed : audio ? emtCD_Audio : emtData;
            i.LastSessionStatus = m.sessions.back().damaged ? ssDamagedSession
                                : m.closed || m.isReadOnly() ? ssCompleteSession
                                                             : ssIncompleteSession;
        } else {
            i.ExtendedMediumType = emtBlank;
        }
        if (index == 0 || index == d->burnDevice)
            d->speedMedium = m.type;
    });
}
const TMediumInfo& TBurnEngine::MediumInformation() const { return d->mediumInfo; }

bool TBurnEngine::GetSessionInformation(int index, int session)
{
    d->sessionInfo = {};
    return d->guarded([&] {
        MediumState m = d->readMedium(d->deviceOrFail(index));
        const devices::SessionRecord* s = session >= 1 ? d->findSession(m, session) : nullptr;
        if (!s)
            throw DeviceError(eeNoSession, "The disc has no session " + std::to_string(session));
        d->sessionInfo.Number = s->number;
        d->sessionInfo.SessionSize = s->count;
        d->sessionInfo.StartLBA = s->start;
        if (!s->tracks.empty()) {
            d->sessionInfo.FirstTrack = s->tracks.front().number;
            d->sessionInfo.LastTrack = s->tracks.back().number;
        }
    });
}
const TSessionInfo& TBurnEngine::SessionInformation() const { return d->sessionInfo; }

bool TBurnEngine::GetTrackInformation(int index, int track)
{
    d->trackInfo = {};
    return d->guarded([&] {
        Device* dev = d->deviceOrFail(index);
        MediumState m = d->readMedium(dev);
        for (const auto& s : m.sessions)
            for (const auto& t : s.tracks) {
                if (t.number != track)
                    continue;
                TTrackInfo& i = d->trackInfo;
                i.Number = t.number;
                i.Session = t.session;
                i.StartLBA = t.start;
                i.Size = t.count;
                i.Format = t.format;
                if (t.format != tftAudio)
                    if (auto source = dev->openSectors())
                        i.FileSystem = devices::probeFileSystems(*source, t.start);
                return;
            }
        throw DeviceError(eeNoSession, "The disc has no track " + std::to_string(track));
    });
}
const TTrackInfo& TBurnEngine::TrackInformation() const { return d->trackInfo; }

// --- Speeds -----------------------------------------------------------------

bool TBurnEngine::SetBurnSpeed(int kbps)
{
    return d->guarded([&] {
        Device* dev = d->deviceOrFail(0);
        MediumState m = dev->medium();
        if (m.present)
            d->speedMedium = m.type;
        std::vector<int> speeds = m.present ? dev->writeSpeeds(m) : std::vector<int>{};
        if (speeds.empty()) {
            d->burnSpeed = kbps < 0 ? 0 : kbps;
            return;
        }
        std::sort(speeds.rbegin(), speeds.rend());
        if (kbps < 0) {
            d->burnSpeed = speeds.front();
            return;
        }
        // The fastest speed not above the request; the slowest when all are.
        auto it = std::find_if(speeds.begin(), speeds.end(), [kbps](int s) { return s <= kbps; });
        d->burnSpeed = it == speeds.end() ? speeds.back() : *it;
    });
}

int TBurnEngine::GetBurnSpeed() const { return d->burnSpeed; }

QString TBurnEngine::SpeedToText(int kbps) const
{
    int unit = devices::speedUnit(d->speedMedium == mtcUnknown ? mtcDVD_PLUS_R : d->speedMedium);
    int factor = kbps <= 0 ? 0 : std::max(1, (kbps + unit / 2) / unit);
    return QString::number(factor) + QLatin1Char('x');
}

// --- Project ----------------------------------------------------------------

bool TBurnEngine::SetProjectType(TProjectType type)
{
    d->invalidateLayout();
    if (type == ptNone || d->sessionToContinue < 0) {
        d->projectType = type;
        d->continued = {};
        return d->ok();
    }
    if (type != ptData && type != ptUDFDVD && type != ptISOUDF)
        return d->fail(eeIncompatibleSession, QStringLiteral("This project type cannot continue a data session"));
    return d->guarded([&] {
        std::unique_ptr<fs::VolumeReader> reader = d->openReader(d->sessionToContinue);
        const fs::VolumeInfo& info = reader->info();
        bool iso = info.hasIso, udf = info.hasUdf;
        bool fits = (type == ptData && iso && !udf) || (type == ptUDFDVD && udf && !iso) ||
                    (type == ptISOUDF && iso && udf);
        if (!fits)
            throw DeviceError(eeIncompatibleSession,
                              "The file system of the session does not fit the project type");
        MediumState m = d->readMedium(d->deviceOrFail(0));
        const devices::SessionRecord* s = d->findSession(m, d->sessionToContinue);
        d->projectType = type;
        d->continued.on = true;
        d->continued.start = s ? s->start : 0;
        d->project.clear();
        d->importTree(*reader, "\\");
    });
}

TProjectType TBurnEngine::ProjectType() const { return d->projectType; }

void TBurnEngine::ClearAll()
{
    d->invalidateLayout();
    d->guarded([&] { d->loadContinuedTree(); });
}

bool TBurnEngine::CreateDir(const QString& Dir, const QString& DestinationPath)
{
    d->invalidateLayout();
    return d->guarded([&] { d->project.createDir(joinDisc(DestinationPath, Dir)); });
}

bool TBurnEngine::AddFile(const QString& SourceFilePath, const QString& DestinationPath, const QString& FileName,
                            bool VideoFile, TSavePath SavePath)
{
    (void)VideoFile;
    (void)SavePath;
    d->invalidateLayout();
    QString name = FileName.isEmpty() ? QFileInfo(SourceFilePath).fileName() : FileName;
    return d->guarded([&] {
        d->project.addFile(toDisc(DestinationPath.isEmpty() ? QStringLiteral("\\") : DestinationPath),
                           name.toStdString(), std::filesystem::path(SourceFilePath.toStdString()));
    });
}

bool TBurnEngine::SetFileAttr(const QString& FilePath, TFileAttributes Attributes)
{
    d->invalidateLayout();
    return d->guarded([&] { d->node(FilePath).hidden = Attributes.contains(ftHidden); });
}

bool TBurnEngine::SetFileTimes(const QString& FilePath, const QDateTime& CreationTime,
                                 const QDateTime& ModificationTime, const QDateTime& AccessTime)
{
    d->invalidateLayout();
    return d->guarded([&] {
        fs::Node& n = d->node(FilePath);
        if (CreationTime.isValid())
            n.created = toFileTime(CreationTime);
        if (ModificationTime.isValid())
            n.modified = toFileTime(ModificationTime);
        if (AccessTime.isValid())
            n.accessed = toFileTime(AccessTime);
    });
}

bool TBurnEngine::SetFileUserParam(const QString& FilePath, intptr_t UserParam)
{
    d->invalidateLayout();
    return d->guarded([&] { d->node(FilePath).userParam = static_cast<int32_t>(UserParam); });
}

bool TBurnEngine::RemoveFile(const QString& _File, const QString& DestinationPath)
{
    d->invalidateLayout();
    return d->guarded([&] {
        std::string path = joinDisc(DestinationPath, _File);
        fs::Node* n = d->project.find(path);
        if (!n || n->isDir)
            throw fs::FsError(fs::errPathNotFound, "\"" + path + "\" is not a file of the project.");
        d->project.remove(path);
    });
}

bool TBurnEngine::RemoveDir(const QString& DestinationPath)
{
    d->invalidateLayout();
    return d->guarded([&] {
        fs::Node* n = d->project.find(toDisc(DestinationPath));
        if (!n || !n->isDir || n->parent == nullptr)
            throw fs::FsError(fs::errPathNotFound, "\"" + toDisc(DestinationPath) + "\" is not a folder of the project.");
        d->project.remove(toDisc(DestinationPath));
    });
}

bool TBurnEngine::RenameFile(const QString& SourcePath, const QString& DestinationPath)
{
    d->invalidateLayout();
    return d->guarded([&] { d->project.rename(toDisc(SourcePath), toDisc(lastName(DestinationPath))); });
}

bool TBurnEngine::RenameDir(const QString& SourcePath, const QString& DestinationPath)
{
    return RenameFile(SourcePath, DestinationPath);
}

bool TBurnEngine::Prepare()
{
    d->invalidateLayout();
    d->stopRequested = false;
    if (!d->active)
        return d->fail(eeNotActive, QStringLiteral("The engine is not active"));
    if (d->projectType == ptNone)
        return d->fail(eeInvalidArgument, QStringLiteral("No project type is set"));
    if (d->projectType != ptData && d->projectType != ptUDFDVD && d->projectType != ptISOUDF)
        return d->fail(eeNotSupported, QStringLiteral("This project type is not supported yet"));
    return d->guarded([&] {
        Device* dev = d->deviceOrFail(0);
        fs::BuildOptions opts = d->buildOptions();
        devices::WriteRequest req;
        bool headCopy = false;
        if (dev == d->imageDevice) {
            opts.sessionStart = 0;
            opts.freeSectors = std::nullopt;
        } else {
            MediumState m = d->readMedium(dev);
            if (m.isReadOnly())
                throw DeviceError(eeMediumNotWritable, mediumName(m.type) + " is a read-only medium");
            if (m.closed)
                throw DeviceError(eeMediumNotWritable, "The disc is closed; no session can be added");
            if (isRandomAccess(m.type)) {
                // Continuing rewrites the file system in place: the new
                // session follows the old data and the head is copied last.
                uint32_t start = 0;
                if (d->continued.on && m.end() > 0)
                    start = (m.end() + kOverwriteAlign - 1) / kOverwriteAlign * kOverwriteAlign;
                opts.sessionStart = start;
                opts.freeSectors = m.capacity > start ? m.capacity - start : 0;
                headCopy = start > 0;
            } else {
                opts.sessionStart = m.nextWritable();
                opts.freeSectors = m.freeSectors();
            }
        }
        auto builder = std::make_unique<fs::ImageBuilder>(d->project, opts);
        if (OnCompareFilesForArrangement) {
            builder->setFileOrder([this](const fs::Node& a, const fs::Node& b) {
                auto entry = [](const fs::Node& n) {
                    TFileEntry e;
                    e.Name = QString::fromStdString(n.name);
                    e.FilePath = QString::fromStdString(n.discPath());
                    e.FileSize = static_cast<int64_t>(n.size);
                    e.DateTime = toDateTime(n.modified);
                    if (n.hidden)
                        e.Attrib.include(ftHidden);
                    e.UserParam = n.userParam;
                    return e;
                };
                TFileEntry ea = entry(a), eb = entry(b);
                bool first = false;
                OnCompareFilesForArrangement(this, ea, eb, first);
                if (first)
                    return -1;
                bool second = false;
                OnCompareFilesForArrangement(this, eb, ea, second);
                return second ? 1 : 0;
            });
        }
        builder->prepare();
        req.start = opts.sessionStart;
        req.sectors = builder->sectorCount();
        req.closeMedium = Options.Switches.contains(osFinalize);
        req.testWrite = Options.Switches.contains(osTestWrite);
        req.performOpc = Options.Switches.contains(osPerformOPC);
        req.underrunProtection = Options.Switches.contains(osUnderrunProtection);
        req.speed = d->burnSpeed;
        req.method = Options.WriteMethod;
        req.cacheBytes = Options.CacheSize > 0 ? static_cast<uint64_t>(Options.CacheSize) : 4194304;
        d->builder = std::move(builder);
        d->plannedWrite = req;
        d->plannedDevice = dev;
        d->plannedHeadCopy = headCopy;
    });
}

// --- Writing ----------------------------------------------------------------

namespace {

// Hands the head copy of an overwritable medium to the writer, sector 0 on.
class HeadSink : public fs::SectorSink {
public:
    explicit HeadSink(devices::SessionWriter& writer) : writer_(writer) {}
    void write(const uint8_t* data, uint32_t count) override
    {
        writer_.writeAt(next_, data, count);
        next_ += count;
    }

private:
    devices::SessionWriter& writer_;
    uint32_t next_ = 0;
};

} // namespace

QString TBurnEngine::Impl::burn()
{
    if (!active)
        return fail(eeNotActive, QStringLiteral("The engine is not active")), text();
    if (!builder || !plannedDevice || plannedDevice != device(burnDevice))
        return fail(eeNotPrepared, QStringLiteral("The project was not prepared for this device")), text();
    std::unique_ptr<devices::SessionWriter> writer;
    try {
        writer = plannedDevice->beginWrite(plannedWrite);
        const double total = static_cast<double>(plannedWrite.sectors) * fs::kSectorSize;
        auto lastEvent = std::chrono::steady_clock::now();
        int lastPercent = -1;
        auto progress = [&](uint64_t done, uint64_t all) {
            int percent = all ? static_cast<int>(done * 100 / all) : 100;
            auto now = std::chrono::steady_clock::now();
            // Each event stops the writer until the GUI thread has run the
            // handler, so a fast write (an image on a local disk passes one
            // per cent every millisecond or two) is not made to wait for one
            // per cent: a changed value goes out at most every 40 ms, which
            // is still more often than any tool redraws its progress. The
            // first event and the one at 100 per cent always go out.
            const bool first = lastPercent < 0, last = percent == 100 && lastPercent != 100;
            const auto since = now - lastEvent;
            if (!first && !last
                && (percent == lastPercent ? since < std::chrono::milliseconds(250)
                                           : since < std::chrono::milliseconds(40)))
                return;
            lastPercent = percent;
            lastEvent = now;
            if (q->OnProcess) {
                float buffer = writer->deviceBuffer(), cache = writer->cache();
                double bytes = static_cast<double>(done) * fs::kSectorSize;
                raise([this, percent, buffer, cache, bytes, total] {
                    if (q->OnProcess)
                        q->OnProcess(q, static_cast<float>(percent), buffer, cache, bytes, total);
                });
            }
        };
        progress(0, plannedWrite.sectors);
        builder->write(*writer, &stopRequested, progress);
        if (stopRequested)
            throw fs::FsError(fs::errCancelled, kAbortedText);
        if (plannedHeadCopy) {
            HeadSink head(*writer);
            builder->writeHead(head);
        }
        raise([this] {
            if (q->OnFinalize)
                q->OnFinalize(q);
        });
        writer->finish();
        writer.reset();
        Device* written = plannedDevice;
        invalidateLayout();
        if (q->Options.Switches.contains(osEjectAfterBurn)) {
            try {
                written->eject();
            } catch (const DeviceError&) {
                // The session is written; a tray that stays closed is no failure of the burn.
            }
        }
        ok();
        return {};
    } catch (const fs::FsError& e) {
        if (writer)
            writer->abandon();
        invalidateLayout();
        if (e.code() == fs::errCancelled)
            fail(eeAborted, QString::fromLatin1(kAbortedText));
        else
            fail(e.code(), std::string(e.what()));
    } catch (const DeviceError& e) {
        if (writer)
            writer->abandon();
        invalidateLayout();
        fail(e.code(), std::string(e.what()));
    } catch (const std::exception& e) {
        if (writer)
            writer->abandon();
        invalidateLayout();
        fail(eeWriteFailed, std::string(e.what()));
    }
    QString t = text();
    return t.isEmpty() ? QStringLiteral("The write failed") : t;
}

void TBurnEngine::Burn()
{
    QString error;
    if (d->burning.exchange(true)) {
        // Another Burn is running: this call still ends with its own event.
        error = QStringLiteral("A burn is already running");
    } else if (d->erasing) {
        d->burning = false;
        error = QStringLiteral("An erase is running");
    } else {
        error = d->burn();
        d->stopRequested = false;
        d->burning = false;
    }
    d->raise([this, error] {
        if (OnBurnDone)
            OnBurnDone(this, error);
    });
}

void TBurnEngine::Abort()
{
    d->stopRequested = true;
}

void TBurnEngine::Erase(bool Fast, bool EjectAfterErase)
{
    auto done = [this](const QString& error) {
        // Queued, never blocking: the erase thread may be joined by the
        // GUI thread while this is pending.
        QMetaObject::invokeMethod(
            this, [this, error] {
                if (OnEraseDone)
                    OnEraseDone(this, error);
            },
            Qt::QueuedConnection);
    };
    Device* dev = nullptr;
    if (!d->active)
        d->fail(eeNotActive, QStringLiteral("The engine is not active"));
    else if (d->burning || d->erasing.exchange(true))
        d->fail(eeBusy, QStringLiteral("A burn or erase is running"));
    else if (!(dev = d->device(d->burnDevice))) {
        d->erasing = false;
        d->fail(eeInvalidDevice, QStringLiteral("No burn device is selected"));
    }
    if (!dev) {
        done(d->text());
        return;
    }
    if (d->eraseThread.joinable())
        d->eraseThread.join();
    d->invalidateLayout();
    d->ok();
    d->eraseThread = std::thread([this, dev, Fast, EjectAfterErase, done] {
        bool good = d->guarded([&] {
            MediumState m = d->readMedium(dev);
            if (!isErasableType(m.type))
                throw DeviceError(eeMediumNotErasable, mediumName(m.type) + " cannot be erased");
            dev->erase(Fast);
            if (EjectAfterErase)
                dev->eject();
        });
        QString error = good ? QString() : d->text();
        if (!good && error.isEmpty())
            error = QStringLiteral("The erase failed");
        d->erasing = false;
        done(error);
    });
}

bool TBurnEngine::CloseSession(int device)
{
    if (d->burning || d->erasing)
        return d->fail(eeBusy, QStringLiteral("A burn or erase is running"));
    return d->guarded([&] { d->deviceOrFail(device)->closeSession(); });
}

bool TBurnEngine::SetImageFilePath(const QString& path)
{
    if (!d->imageDevice)
        return d->fail(eeInvalidDevice, QStringLiteral("The image device is not enabled"));
    if (path.isEmpty())
        return d->fail(eeNoImagePath, QStringLiteral("No image file was given"));
    d->imageDevice->setTarget(std::filesystem::path(path.toStdString()));
    return d->ok();
}

QString TBurnEngine::ImageFilePath() const
{
    return d->imageDevice ? QString::fromStdString(d->imageDevice->target().string()) : QString();
}

// --- Multisession -----------------------------------------------------------

void TBurnEngine::SetSessionToContinue(int session)
{
    if (session != d->sessionToContinue) {
        d->invalidateLayout();
        if (session < 0 && d->continued.on) {
            d->continued = {};
            d->project.clear();
        }
    }
    d->sessionToContinue = session < 0 ? -1 : session;
    d->ok();
}
int TBurnEngine::SessionToContinue() const { return d->sessionToContinue; }

void TBurnEngine::SetDiskSession(int session)
{
    d->diskSession = session;
    d->ok();
}
int TBurnEngine::DiskSession() const { return d->diskSession; }

bool TBurnEngine::GetISOVolumeInformation()
{
    d->isoVolume = {};
    return d->guarded([&] {
        auto reader = d->openReader(d->diskSession);
        const fs::VolumeInfo& info = reader->info();
        if (!info.hasIso)
            throw DeviceError(eeNoFileSystem, "The session holds no ISO 9660 file system");
        d->isoVolume.VolumeLabel = QString::fromStdString(info.hasJoliet && !info.jolietLabel.empty() ? info.jolietLabel
                                                                                                       : info.isoLabel);
        d->isoVolume.VolumeSize = info.isoVolumeSpaceSize;
        d->isoVolume.Joliet = info.hasJoliet;
        d->isoVolume.RockRidge = info.hasRockRidge;
    });
}
const TISOVolumeInfo& TBurnEngine::ISOVolumeInformation() const { return d->isoVolume; }

bool TBurnEngine::GetUDFVolumeInformation()
{
    d->udfVolume = {};
    return d->guarded([&] {
        auto reader = d->openReader(d->diskSession);
        const fs::VolumeInfo& info = reader->info();
        if (!info.hasUdf)
            throw DeviceError(eeNoFileSystem, "The session holds no UDF file system");
        d->udfVolume.VolumeLabel = QString::fromStdString(info.udfLabel);
        d->udfVolume.Revision = info.udfRevision;
    });
}
const TUDFVolumeInfo& TBurnEngine::UDFVolumeInformation() const { return d->udfVolume; }

bool TBurnEngine::LoadDirectory(const QString& DirectoryName, QList<TFileEntry>& Contents)
{
    Contents.clear();
    return d->guarded([&] {
        auto reader = d->openReader(d->diskSession);
        QString folder = DirectoryName.isEmpty() ? QStringLiteral("\\") : DirectoryName;
        for (const fs::DirEntry& e : reader->list(toDisc(folder)))
            Contents.push_back(fileEntryOf(e, folder));
    });
}

std::unique_ptr<TMediumFileView> TBurnEngine::OpenFileView(int index)
{
    std::unique_ptr<TMediumFileView> view;
    d->guarded([&] {
        Device* dev = d->deviceOrFail(index);
        std::string mount = dev->mountPoint();
        if (!mount.empty()) {
            view = openMountedFileView(mount);
            return;
        }
        MediumState m = d->readMedium(dev);
        if (m.sessions.empty())
            throw DeviceError(eeNoFileSystem, "The disc holds no session");
        std::unique_ptr<fs::SectorSource> source = dev->openSectors();
        if (!source)
            throw DeviceError(eeNoMedium, "The disc cannot be read");
        view = openReaderFileView(std::move(source), m.sessions.back().start);
    });
    return view;
}

} // namespace pyrovane::engine
