#include "engine/burn_engine.h"

#include "engine/data_project.h"
#include "engine/device_list.h"
#include "engine/job_runner.h"
#include "engine/jobs/close_session_job.h"
#include "engine/jobs/data_burn_job.h"
#include "engine/jobs/erase_job.h"
#include "engine/jobs/session_import_job.h"
#include "engine/medium_file_view.h"
#include "engine/record_mapping.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>

namespace pyrovane::engine {

using devices::Device;
using devices::DeviceError;

namespace {

std::atomic<TBurnEngine*> g_activeComponent{nullptr};

std::string disc(const QString& path) { return path.toStdString(); }

} // namespace

struct TBurnEngine::Impl {
    explicit Impl(TBurnEngine* owner) : q(owner), runner(*owner) {}

    TBurnEngine* q;

    std::atomic<int> lastError{0};
    mutable QMutex textLock;
    QString lastErrorText;

    bool active = false;
    bool burningDevicesOnly = true;
    bool enableImageDevice = false;
    TASPIType initAspi = atInternal;
    TASPIType aspi = atInternal;
    QString tempPath;
    DeviceList devices;

    TDeviceInfo deviceInfo;
    TMediumInfo mediumInfo;
    TSessionInfo sessionInfo;
    TTrackInfo trackInfo;
    TISOVolumeInfo isoVolume;
    TUDFVolumeInfo udfVolume;
    devices::MediumType speedMedium = devices::MediumType::Unknown; // the medium the speeds were read for
    int burnSpeed = 0; // granted, KB/s; 0 = the device's choice

    TProjectType projectType = ptNone;
    DataProject project;
    std::unique_ptr<jobs::DataBurnJob> prepared;
    int sessionToContinue = -1;
    int diskSession = 0;

    JobRunner runner;

    bool report(const jobs::Outcome& o)
    {
        {
            QMutexLocker lock(&textLock);
            lastErrorText = QString::fromStdString(o.text);
        }
        lastError.store(o.code);
        return o.ok();
    }
    bool fail(int code, const char* text) { return report({code, text}); }
    bool ok() { return report({}); }
    QString text() const
    {
        QMutexLocker lock(&textLock);
        return lastErrorText;
    }
    template <typename F>
    bool guarded(F&& f)
    {
        return report(jobs::attempt(std::forward<F>(f), eeDeviceError));
    }
    // Every change of the project or of its target undoes the preparation.
    template <typename F>
    bool edit(F&& f)
    {
        prepared.reset();
        return guarded(std::forward<F>(f));
    }
    bool idle() { return !runner.busy() || fail(eeBusy, "A burn or erase is running"); }
    bool activeOrFail() { return active || fail(eeNotActive, "The engine is not active"); }

    // Device `index`, the burn device for 0.
    Device& device(int index) { return devices.at(index == 0 ? devices.burnDevice() : index); }
    devices::MediumState medium(int index) { return devices::presentMedium(device(index)); }
    // Session `session` of the burn device's medium (0: the continued one, else the last).
    std::unique_ptr<jobs::SessionImportJob> session(int session)
    {
        const int wanted = session > 0 ? session : std::max(sessionToContinue, 0);
        return std::make_unique<jobs::SessionImportJob>(device(0), wanted);
    }

    QString burn();
    void erase(Device& dev, jobs::EraseOptions options);
    void eraseDone(const QString& error);
};

QString TBurnEngine::Impl::burn()
{
    std::unique_ptr<jobs::DataBurnJob> job = std::move(prepared);
    jobs::JobEvents events;
    events.progress = [this](const jobs::Progress& p) {
        if (q->OnProcess)
            runner.raise([this, p] {
                if (q->OnProcess)
                    q->OnProcess(q, static_cast<float>(p.percent), p.deviceBuffer, p.cache, p.bytesDone, p.bytesTotal);
            });
    };
    events.finalizing = [this] {
        runner.raise([this] {
            if (q->OnFinalize)
                q->OnFinalize(q);
        });
    };
    bool written = false;
    if (!active)
        fail(eeNotActive, "The engine is not active");
    else if (!job || &job->device() != devices.burner())
        fail(eeNotPrepared, "The project was not prepared for this device");
    else
        written = report(job->run(runner.stopRequested, events));
    const QString t = text();
    return written ? QString() : t.isEmpty() ? QStringLiteral("The write failed") : t;
}

void TBurnEngine::Impl::erase(Device& dev, jobs::EraseOptions options)
{
    const bool good = report(jobs::EraseJob(dev, options).run());
    QString error = good ? QString() : text();
    if (!good && error.isEmpty())
        error = QStringLiteral("The erase failed");
    runner.release();
    eraseDone(error);
}

void TBurnEngine::Impl::eraseDone(const QString& error)
{
    // Queued, never blocking: the erase thread may be joined by the GUI
    // thread while this is pending, and a refused Erase has returned first.
    runner.post([this, error] {
        if (q->OnEraseDone)
            q->OnEraseDone(q, error);
    });
}

TBurnEngine::TBurnEngine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

TBurnEngine::~TBurnEngine()
{
    d->runner.wait();
    TBurnEngine* self = this;
    g_activeComponent.compare_exchange_strong(self, nullptr);
}

// --- Activation -------------------------------------------------------------

void TBurnEngine::SetActive(bool on)
{
    TBurnEngine* self = this;
    if (!on) {
        if (!d->idle())
            return;
        g_activeComponent.compare_exchange_strong(self, nullptr);
        d->active = false;
        d->prepared.reset();
        d->devices.clear();
        d->ok();
        return;
    }
    TBurnEngine* expected = nullptr;
    if (!g_activeComponent.compare_exchange_strong(expected, this) && expected != this) {
        d->fail(eeOnlyOneInstance, "Only one instance of internal module can be active at a time");
        return;
    }
    if (!d->active) {
        d->active = true;
        d->aspi = d->initAspi;
        d->devices.clear();
        d->devices.setImageDevice(d->enableImageDevice);
    }
    d->ok();
}

bool TBurnEngine::Active() const { return d->active; }
int TBurnEngine::LastError() const { return d->lastError.load(); }
QString TBurnEngine::GetLastErrorText() const { return d->text(); }

// --- Devices ----------------------------------------------------------------

bool TBurnEngine::GetDevices()
{
    return d->activeOrFail() && d->idle() &&
           d->edit([&] { d->devices.scan({d->burningDevicesOnly, d->aspi == atWinASPI}); });
}

int TBurnEngine::DeviceCount() const { return d->devices.count(); }
void TBurnEngine::SetBurningDevicesOnly(bool on) { d->burningDevicesOnly = on; d->ok(); }
bool TBurnEngine::BurningDevicesOnly() const { return d->burningDevicesOnly; }

void TBurnEngine::SetEnableImageDevice(bool on)
{
    if (on != d->enableImageDevice && d->active)
        d->devices.setImageDevice(on);
    d->enableImageDevice = on;
    d->ok();
}
bool TBurnEngine::EnableImageDevice() const { return d->enableImageDevice; }

void TBurnEngine::SetInitASPIType(TASPIType type) { d->initAspi = type; d->ok(); }
TASPIType TBurnEngine::InitASPIType() const { return d->initAspi; }
bool TBurnEngine::SetASPIType(TASPIType type) { d->aspi = type; return d->ok(); }
TASPIType TBurnEngine::ASPIType() const { return d->aspi; }

bool TBurnEngine::GetDeviceInfo(int device)
{
    d->deviceInfo = GetDeviceInfoEntry(device);
    return LastError() == 0;
}
const TDeviceInfo& TBurnEngine::DeviceInfo() const { return d->deviceInfo; }

QString TBurnEngine::GetDevicesEntry(int device)
{
    // The list entry needs only the name: the drive is not asked.
    TDeviceInfo i;
    d->guarded([&] { i = deviceInfoOf(d->devices.at(device).info()); });
    return LastError() ? QString() : i.DriveLetter + QStringLiteral(": ") + i.VendorID + QLatin1Char(' ') + i.ProductID;
}

TDeviceInfo TBurnEngine::GetDeviceInfoEntry(int device)
{
    TDeviceInfo i;
    d->guarded([&] {
        Device& dev = d->devices.at(device);
        devices::DriveFeatures features;
        try {
            features = dev.features();
        } catch (const EngineError&) {
            // A drive that does not answer still has its name and identity.
        }
        i = deviceInfoOf(dev.info(), features);
    });
    return i;
}

bool TBurnEngine::SetBurnDevice(int device)
{
    return d->guarded([&] {
        const int before = d->devices.burnDevice();
        d->devices.setBurnDevice(device);
        if (device != before)
            d->prepared.reset();
    });
}
int TBurnEngine::BurnDevice() const { return d->devices.burnDevice(); }

bool TBurnEngine::LockDevice(int device) { return d->guarded([&] { d->device(device).lockDoor(true); }); }
bool TBurnEngine::UnlockDevice(int device) { return d->guarded([&] { d->device(device).lockDoor(false); }); }
bool TBurnEngine::EjectDevice(int device) { return d->idle() && d->guarded([&] { d->device(device).eject(); }); }
bool TBurnEngine::LoadDevice(int device) { return d->guarded([&] { d->device(device).load(); }); }

void TBurnEngine::SetTempPath(const QString& path) { d->tempPath = path; d->ok(); }
QString TBurnEngine::TempPath() const { return d->tempPath; }

// --- Medium -----------------------------------------------------------------

bool TBurnEngine::GetMediumInformation(int index)
{
    d->mediumInfo = {};
    return d->guarded([&] {
        const devices::MediumState m = d->medium(index);
        d->mediumInfo = mediumInfoOf(m);
        if (index == 0 || index == d->devices.burnDevice())
            d->speedMedium = m.type;
    });
}
const TMediumInfo& TBurnEngine::MediumInformation() const { return d->mediumInfo; }

bool TBurnEngine::GetSessionInformation(int index, int session)
{
    d->sessionInfo = {};
    return d->guarded([&] { d->sessionInfo = sessionInfoOf(d->medium(index), session); });
}
const TSessionInfo& TBurnEngine::SessionInformation() const { return d->sessionInfo; }

bool TBurnEngine::GetTrackInformation(int index, int track)
{
    d->trackInfo = {};
    return d->guarded([&] { d->trackInfo = trackInfoOf(d->device(index), track); });
}
const TTrackInfo& TBurnEngine::TrackInformation() const { return d->trackInfo; }

// --- Speeds -----------------------------------------------------------------

bool TBurnEngine::SetBurnSpeed(int kbps)
{
    return d->guarded([&] {
        Device& dev = d->device(0);
        const devices::MediumState m = dev.medium();
        if (m.present)
            d->speedMedium = m.type;
        d->burnSpeed = (m.present ? dev.writeSpeeds(m) : devices::SpeedList{}).grant(kbps);
    });
}

int TBurnEngine::GetBurnSpeed() const { return d->burnSpeed; }

QString TBurnEngine::SpeedToText(int kbps) const
{
    using devices::MediumType;
    const int unit = devices::speedUnit(d->speedMedium == MediumType::Unknown ? MediumType::DvdPlusR : d->speedMedium);
    const int factor = kbps <= 0 ? 0 : std::max(1, (kbps + unit / 2) / unit);
    return QString::number(factor) + QLatin1Char('x');
}

// --- Project ----------------------------------------------------------------

bool TBurnEngine::SetProjectType(TProjectType type)
{
    d->prepared.reset();
    if (type == ptNone || d->sessionToContinue < 0) {
        d->projectType = type;
        d->project.stopContinuing();
        return d->ok();
    }
    if (!isDataProject(type))
        return d->fail(eeIncompatibleSession, "This project type cannot continue a data session");
    return d->guarded([&] {
        d->project.continueSession(*d->session(d->sessionToContinue), fileSystemKindOf(type));
        d->projectType = type;
    });
}

TProjectType TBurnEngine::ProjectType() const { return d->projectType; }

void TBurnEngine::ClearAll()
{
    d->edit([&] {
        d->project.tree().clear();
        if (d->project.continues())
            d->session(d->sessionToContinue)->importInto(d->project.tree());
    });
}

bool TBurnEngine::CreateDir(const QString& Dir, const QString& DestinationPath)
{
    return d->edit([&] { d->project.createDir(disc(DestinationPath), disc(Dir)); });
}

bool TBurnEngine::AddFile(const QString& SourceFilePath, const QString& DestinationPath, const QString& FileName,
                          bool /*VideoFile*/, TSavePath /*SavePath*/)
{
    const QString name = FileName.isEmpty() ? QFileInfo(SourceFilePath).fileName() : FileName;
    return d->edit([&] { d->project.addFile(disc(DestinationPath), disc(name), disc(SourceFilePath)); });
}

bool TBurnEngine::SetFileAttr(const QString& FilePath, TFileAttributes Attributes)
{
    return d->edit([&] { d->project.node(disc(FilePath)).hidden = Attributes.contains(ftHidden); });
}

bool TBurnEngine::SetFileTimes(const QString& FilePath, const QDateTime& CreationTime,
                               const QDateTime& ModificationTime, const QDateTime& AccessTime)
{
    return d->edit([&] {
        d->project.setTimes(disc(FilePath), fileTimeOf(CreationTime), fileTimeOf(ModificationTime),
                            fileTimeOf(AccessTime));
    });
}

bool TBurnEngine::SetFileUserParam(const QString& FilePath, intptr_t UserParam)
{
    return d->edit([&] { d->project.node(disc(FilePath)).userParam = static_cast<int32_t>(UserParam); });
}

bool TBurnEngine::RemoveFile(const QString& _File, const QString& DestinationPath)
{
    return d->edit([&] { d->project.removeFile(disc(DestinationPath), disc(_File)); });
}

bool TBurnEngine::RemoveDir(const QString& DestinationPath)
{
    return d->edit([&] { d->project.removeDir(disc(DestinationPath)); });
}

bool TBurnEngine::RenameFile(const QString& SourcePath, const QString& DestinationPath)
{
    return d->edit([&] { d->project.rename(disc(SourcePath), disc(DestinationPath)); });
}

bool TBurnEngine::RenameDir(const QString& SourcePath, const QString& DestinationPath)
{
    return RenameFile(SourcePath, DestinationPath);
}

bool TBurnEngine::Prepare()
{
    d->prepared.reset();
    d->runner.stopRequested = false;
    if (!d->activeOrFail())
        return false;
    if (d->projectType == ptNone)
        return d->fail(eeInvalidArgument, "No project type is set");
    if (!isDataProject(d->projectType))
        return d->fail(eeNotSupported, "This project type is not supported yet");
    return d->guarded([&] {
        jobs::DataBurnOptions options =
            dataBurnOptionsOf({d->projectType, Options, ISOInfo, UDFOptions, BootInfo, d->burnSpeed});
        options.continuesSession = d->project.continues();
        auto job = std::make_unique<jobs::DataBurnJob>(d->device(0), d->project.tree(), std::move(options));
        fs::FileOrder order;
        if (OnCompareFilesForArrangement)
            order = fileOrderOf([this](const TFileEntry& a, const TFileEntry& b) {
                bool first = false;
                OnCompareFilesForArrangement(this, a, b, first);
                return first;
            });
        job->prepare(order);
        d->prepared = std::move(job);
    });
}

// --- Writing ----------------------------------------------------------------

void TBurnEngine::Burn()
{
    QString error;
    if (d->runner.claim(JobRunner::Kind::Burn)) {
        error = d->burn();
        d->runner.release();
    } else {
        // A refused Burn still ends with its own event.
        error = d->runner.running() == JobRunner::Kind::Burn ? QStringLiteral("A burn is already running")
                                                           : QStringLiteral("An erase is running");
    }
    d->runner.raise([this, error] {
        if (OnBurnDone)
            OnBurnDone(this, error);
    });
}

void TBurnEngine::Abort()
{
    d->runner.stopRequested = true;
}

void TBurnEngine::Erase(bool Fast, bool EjectAfterErase)
{
    Device* dev = nullptr;
    if (!d->active)
        d->fail(eeNotActive, "The engine is not active");
    else if (!d->runner.claim(JobRunner::Kind::Erase))
        d->fail(eeBusy, "A burn or erase is running");
    else if (!(dev = d->devices.burner())) {
        d->runner.release();
        d->fail(eeInvalidDevice, "No burn device is selected");
    }
    if (!dev)
        return d->eraseDone(d->text());
    d->prepared.reset();
    d->ok();
    d->runner.runInBackground([this, dev, Fast, EjectAfterErase] { d->erase(*dev, {Fast, EjectAfterErase}); });
}

bool TBurnEngine::CloseSession(int device)
{
    Device* dev = nullptr;
    return d->idle() && d->guarded([&] { dev = &d->device(device); }) &&
           d->report(jobs::CloseSessionJob(*dev).run());
}

bool TBurnEngine::SetImageFilePath(const QString& path)
{
    if (!d->devices.imageDevice())
        return d->fail(eeInvalidDevice, "The image device is not enabled");
    if (path.isEmpty())
        return d->fail(eeNoImagePath, "No image file was given");
    d->devices.imageDevice()->setTarget(disc(path));
    return d->ok();
}

QString TBurnEngine::ImageFilePath() const
{
    const auto* image = d->devices.imageDevice();
    return image ? QString::fromStdString(image->target().string()) : QString();
}

// --- Multisession -----------------------------------------------------------

void TBurnEngine::SetSessionToContinue(int session)
{
    if (session != d->sessionToContinue) {
        d->prepared.reset();
        if (session < 0)
            d->project.stopContinuing();
    }
    d->sessionToContinue = session < 0 ? -1 : session;
    d->ok();
}
int TBurnEngine::SessionToContinue() const { return d->sessionToContinue; }

void TBurnEngine::SetDiskSession(int session) { d->diskSession = session; d->ok(); }
int TBurnEngine::DiskSession() const { return d->diskSession; }

bool TBurnEngine::GetISOVolumeInformation()
{
    d->isoVolume = {};
    return d->guarded([&] {
        if (!isoVolumeInfoOf(d->session(d->diskSession)->volume(), d->isoVolume))
            throw DeviceError(eeNoFileSystem, "The session holds no ISO 9660 file system");
    });
}
const TISOVolumeInfo& TBurnEngine::ISOVolumeInformation() const { return d->isoVolume; }

bool TBurnEngine::GetUDFVolumeInformation()
{
    d->udfVolume = {};
    return d->guarded([&] {
        if (!udfVolumeInfoOf(d->session(d->diskSession)->volume(), d->udfVolume))
            throw DeviceError(eeNoFileSystem, "The session holds no UDF file system");
    });
}
const TUDFVolumeInfo& TBurnEngine::UDFVolumeInformation() const { return d->udfVolume; }

bool TBurnEngine::LoadDirectory(const QString& DirectoryName, QList<TFileEntry>& Contents)
{
    Contents.clear();
    return d->guarded([&] {
        const QString folder = DirectoryName.isEmpty() ? QStringLiteral("\\") : DirectoryName;
        for (const fs::DirEntry& e : d->session(d->diskSession)->list(disc(folder)))
            Contents.push_back(fileEntryOf(e, folder));
    });
}

std::unique_ptr<TMediumFileView> TBurnEngine::OpenFileView(int index)
{
    std::unique_ptr<TMediumFileView> view;
    d->guarded([&] { view = openFileView(d->device(index)); });
    return view;
}

} // namespace pyrovane::engine
