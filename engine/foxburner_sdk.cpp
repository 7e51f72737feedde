/*
 * Implements the component's interface over a private state block that holds the settings, the
 * last error and the information records. At most one component in the process can be active,
 * which a shared atomic pointer decides. Calls that change a setting store it and clear the last
 * error, while device, medium and project operations record eeNotSupported and return false or an
 * empty result. Plain getters leave the error alone, so it can be read after a failed call until
 * the next call that sets or clears it. Burn and Erase return nothing and report their outcome
 * through callbacks.
 */
#include "engine/foxburner_sdk.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace pyrovane::engine {

namespace {
// The active component of the process, or null. It is claimed and released by compare-and-exchange
// only, so two threads activating different components cannot both succeed.
std::atomic<TFoxBurnerSDK*> g_activeComponent{nullptr};
const char* const kOnlyOneText = "Only one instance of internal module can be active at a time";
} // namespace

struct TFoxBurnerSDK::Impl {
    std::atomic<int> lastError{0};
    // Guards lastErrorText alone, since a QString cannot be read while another thread assigns it;
    // the code beside it is atomic. Mutable, so that const code can lock it.
    mutable QMutex textLock;
    QString lastErrorText;
    bool active = false;
    bool burningDevicesOnly = true;
    bool enableImageDevice = false;
    // initAspi is the type that the next activation copies into aspi, the one in effect now.
    TASPIType initAspi = atInternal;
    TASPIType aspi = atInternal;
    int burnDevice = 0;
    QString tempPath;
    QString imagePath;
    TProjectType projectType = ptNone;
    int sessionToContinue = -1;
    int diskSession = 0;
    int burnSpeed = 0;
    TDeviceInfo deviceInfo;
    TMediumInfo mediumInfo;
    TSessionInfo sessionInfo;
    TTrackInfo trackInfo;
    TISOVolumeInfo isoVolume;
    TUDFVolumeInfo udfVolume;

    // Records a failure and returns false, so that a caller can write "return d->fail(...)" in one
    // step.
    bool fail(int code, const QString& text)
    {
        {
            QMutexLocker lock(&textLock);
            lastErrorText = text;
        }
        // Stored after the text: a thread that sees the new code and then asks for the text gets
        // this text or a later one, not the one before it.
        lastError.store(code);
        return false;
    }
    // Counterpart of fail(): wipes the previous error and returns true. An error must therefore be
    // read before the next successful setter call.
    bool ok()
    {
        {
            QMutexLocker lock(&textLock);
            lastErrorText.clear();
        }
        lastError.store(0);
        return true;
    }
    bool notYet() { return fail(eeNotSupported, QStringLiteral("Not supported by this device")); }
};

TFoxBurnerSDK::TFoxBurnerSDK(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}

TFoxBurnerSDK::~TFoxBurnerSDK()
{
    // compare_exchange_strong overwrites its first argument when it fails, so it needs a local
    // copy of this. The slot is emptied only if this component holds it; destroying an inactive
    // one leaves the active one in place.
    TFoxBurnerSDK* self = this;
    g_activeComponent.compare_exchange_strong(self, nullptr);
}

// Deactivating succeeds even when the component was not active. Activating fails with
// eeOnlyOneInstance while another component holds the slot, and this one's state then stays as it
// was.
void TFoxBurnerSDK::SetActive(bool on)
{
    if (!on) {
        TFoxBurnerSDK* self = this;
        g_activeComponent.compare_exchange_strong(self, nullptr);
        d->active = false;
        d->ok();
        return;
    }
    TFoxBurnerSDK* expected = nullptr;
    // On failure the exchange puts the current holder into expected. If A is active and B tries,
    // expected becomes A and B is refused; if A activates again, expected equals this and the call
    // goes through.
    if (!g_activeComponent.compare_exchange_strong(expected, this) && expected != this) {
        d->fail(eeOnlyOneInstance, QString::fromLatin1(kOnlyOneText));
        return;
    }
    d->active = true;
    // Every successful activation resets the type in effect, so a value given to SetASPIType lasts
    // only until the next SetActive(true).
    d->aspi = d->initAspi;
    d->ok();
}

bool TFoxBurnerSDK::Active() const { return d->active; }
int TFoxBurnerSDK::LastError() const { return d->lastError.load(); }
QString TFoxBurnerSDK::GetLastErrorText() const
{
    // The text is copied under the lock, so the caller's string is unaffected by later errors.
    QMutexLocker lock(&d->textLock);
    return d->lastErrorText;
}

bool TFoxBurnerSDK::GetDevices() { return d->notYet(); }
int TFoxBurnerSDK::DeviceCount() const { return 0; }
void TFoxBurnerSDK::SetBurningDevicesOnly(bool on) { d->burningDevicesOnly = on; d->ok(); }
bool TFoxBurnerSDK::BurningDevicesOnly() const { return d->burningDevicesOnly; }
void TFoxBurnerSDK::SetEnableImageDevice(bool on) { d->enableImageDevice = on; d->ok(); }
bool TFoxBurnerSDK::EnableImageDevice() const { return d->enableImageDevice; }
void TFoxBurnerSDK::SetInitASPIType(TASPIType type) { d->initAspi = type; d->ok(); }
TASPIType TFoxBurnerSDK::InitASPIType() const { return d->initAspi; }
bool TFoxBurnerSDK::SetASPIType(TASPIType type) { d->aspi = type; return d->ok(); }
TASPIType TFoxBurnerSDK::ASPIType() const { return d->aspi; }
bool TFoxBurnerSDK::GetDeviceInfo(int) { return d->notYet(); }
const TDeviceInfo& TFoxBurnerSDK::DeviceInfo() const { return d->deviceInfo; }
QString TFoxBurnerSDK::GetDevicesEntry(int) { d->notYet(); return {}; }
TDeviceInfo TFoxBurnerSDK::GetDeviceInfoEntry(int) { d->notYet(); return {}; }
bool TFoxBurnerSDK::SetBurnDevice(int device) { d->burnDevice = device; return d->ok(); }
int TFoxBurnerSDK::BurnDevice() const { return d->burnDevice; }
bool TFoxBurnerSDK::LockDevice(int) { return d->notYet(); }
bool TFoxBurnerSDK::UnlockDevice(int) { return d->notYet(); }
bool TFoxBurnerSDK::EjectDevice(int) { return d->notYet(); }
bool TFoxBurnerSDK::LoadDevice(int) { return d->notYet(); }
void TFoxBurnerSDK::SetTempPath(const QString& path) { d->tempPath = path; d->ok(); }
QString TFoxBurnerSDK::TempPath() const { return d->tempPath; }

// The record is emptied before the failure is reported, so MediumInformation() cannot return
// values of an earlier query. The session and track queries below do the same.
bool TFoxBurnerSDK::GetMediumInformation(int) { d->mediumInfo = {}; return d->notYet(); }
const TMediumInfo& TFoxBurnerSDK::MediumInformation() const { return d->mediumInfo; }
bool TFoxBurnerSDK::GetSessionInformation(int, int) { d->sessionInfo = {}; return d->notYet(); }
const TSessionInfo& TFoxBurnerSDK::SessionInformation() const { return d->sessionInfo; }
bool TFoxBurnerSDK::GetTrackInformation(int, int) { d->trackInfo = {}; return d->notYet(); }
const TTrackInfo& TFoxBurnerSDK::TrackInformation() const { return d->trackInfo; }

bool TFoxBurnerSDK::SetBurnSpeed(int) { return d->notYet(); }
int TFoxBurnerSDK::GetBurnSpeed() const { return d->burnSpeed; }
QString TFoxBurnerSDK::SpeedToText(int) const { return QStringLiteral("0x"); }

bool TFoxBurnerSDK::SetProjectType(TProjectType type) { d->projectType = type; return d->ok(); }
TProjectType TFoxBurnerSDK::ProjectType() const { return d->projectType; }
void TFoxBurnerSDK::ClearAll() { d->ok(); }
bool TFoxBurnerSDK::CreateDir(const QString&, const QString&) { return d->notYet(); }
bool TFoxBurnerSDK::AddFile(const QString&, const QString&, const QString&, bool, TSavePath) { return d->notYet(); }
bool TFoxBurnerSDK::SetFileAttr(const QString&, TFileAttributes) { return d->notYet(); }
bool TFoxBurnerSDK::SetFileTimes(const QString&, const QDateTime&, const QDateTime&, const QDateTime&) { return d->notYet(); }
bool TFoxBurnerSDK::SetFileUserParam(const QString&, intptr_t) { return d->notYet(); }
bool TFoxBurnerSDK::RemoveFile(const QString&, const QString&) { return d->notYet(); }
bool TFoxBurnerSDK::RemoveDir(const QString&) { return d->notYet(); }
bool TFoxBurnerSDK::RenameFile(const QString&, const QString&) { return d->notYet(); }
bool TFoxBurnerSDK::RenameDir(const QString&, const QString&) { return d->notYet(); }
bool TFoxBurnerSDK::Prepare() { return d->notYet(); }

void TFoxBurnerSDK::Burn()
{
    d->notYet();
    // Called directly, before Burn returns and on the caller's thread, with the text just
    // recorded. The handler is optional.
    if (OnBurnDone)
        OnBurnDone(this, GetLastErrorText());
}
void TFoxBurnerSDK::Abort() {}
void TFoxBurnerSDK::Erase(bool, bool)
{
    d->notYet();
    // Taken now and captured by value, because another call may replace the last error before the
    // queued handler runs.
    QString text = GetLastErrorText();
    // Queued, so OnEraseDone runs from the event loop of this object's thread after Erase has
    // returned. With this as the context object, Qt drops the call if the component is destroyed
    // first; the handler is looked up at delivery, not here.
    QMetaObject::invokeMethod(this, [this, text] { if (OnEraseDone) OnEraseDone(this, text); }, Qt::QueuedConnection);
}
bool TFoxBurnerSDK::CloseSession(int) { return d->notYet(); }
bool TFoxBurnerSDK::SetImageFilePath(const QString& path) { d->imagePath = path; return d->ok(); }
QString TFoxBurnerSDK::ImageFilePath() const { return d->imagePath; }

void TFoxBurnerSDK::SetSessionToContinue(int session) { d->sessionToContinue = session; d->ok(); }
int TFoxBurnerSDK::SessionToContinue() const { return d->sessionToContinue; }
void TFoxBurnerSDK::SetDiskSession(int session) { d->diskSession = session; d->ok(); }
int TFoxBurnerSDK::DiskSession() const { return d->diskSession; }
bool TFoxBurnerSDK::GetISOVolumeInformation() { return d->notYet(); }
const TISOVolumeInfo& TFoxBurnerSDK::ISOVolumeInformation() const { return d->isoVolume; }
bool TFoxBurnerSDK::GetUDFVolumeInformation() { return d->notYet(); }
const TUDFVolumeInfo& TFoxBurnerSDK::UDFVolumeInformation() const { return d->udfVolume; }
// The caller's list is cleared even though the call fails, so old entries are not taken for the
// folder's contents.
bool TFoxBurnerSDK::LoadDirectory(const QString&, QList<TFileEntry>& Contents) { Contents.clear(); return d->notYet(); }
std::unique_ptr<TMediumFileView> TFoxBurnerSDK::OpenFileView(int) { d->notYet(); return nullptr; }

} // namespace pyrovane::engine
