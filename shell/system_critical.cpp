/*
 * Turns an on/off flag into a request that the desktop not go to sleep. Each real change of the
 * flag is passed to the backend, which acquires a platform inhibitor or drops it. The request is
 * withdrawn when the application is about to quit, or when the flag's owner is destroyed.
 */
#include "shell/system_critical.h"

#include "platform/inhibit.h"

#include <QCoreApplication>
#include <QObject>

namespace pyrovane::shell {

namespace {

class IdleSleepBackend : public ExecutionStateBackend {
public:
    // The bus connections are held only while awake, so a program that never
    // ran a job touches no bus, and none outlives the application object.
    void setAwake(bool awake) override
    {
        if (awake) {
            if (!inhibitor_)
                inhibitor_ = std::make_unique<platform::IdleSleepInhibitor>();
            inhibitor_->acquire(QStringLiteral("A disc job is running"));
        } else {
            inhibitor_.reset();
        }
    }

private:
    std::unique_ptr<platform::IdleSleepInhibitor> inhibitor_;
};

} // namespace

std::unique_ptr<ExecutionStateBackend> idleSleepBackend()
{
    return std::make_unique<IdleSleepBackend>();
}

TSystemCritical::TSystemCritical(std::unique_ptr<ExecutionStateBackend> backend)
    : backend_(std::move(backend))
{
}

TSystemCritical::~TSystemCritical()
{
    if (FIsCritical && backend_)
        backend_->setAwake(false);
}

void TSystemCritical::setIsCritical(bool value)
{
    if (value == FIsCritical)
        return;
    // Stored before the update, so an override of UpdateExecutionState already reads the new state
    // through IsCritical.
    FIsCritical = value;
    UpdateExecutionState(value);
}

void TSystemCritical::UpdateExecutionState(bool Critical)
{
    if (backend_)
        backend_->setAwake(Critical);
}

TSystemCritical& SystemCritical()
{
    static TSystemCritical instance;
    // The connection is tried on the first call alone, so that call has to come after the
    // application object exists; without one, only the destructor withdraws the request.
    static const bool hooked = [] {
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app,
                             [] { SystemCritical().setIsCritical(false); });
        return true;
    }();
    (void)hooked;
    return instance;
}

} // namespace pyrovane::shell
