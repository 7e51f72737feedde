#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

namespace pyrovane::platform {

// Keeps the computer from going to sleep while idle, for as long as the
// object holds the inhibition. It asks the desktop portal first
// (org.freedesktop.portal.Inhibit, "suspend"), else logind ("idle:sleep",
// mode "block"). The display may still blank. Without either bus nothing
// happens and acquire() reports false.
class IdleSleepInhibitor {
public:
    enum class Via { None, Portal, Login1 };

    IdleSleepInhibitor(QDBusConnection session = QDBusConnection::sessionBus(),
                       QDBusConnection system = QDBusConnection::systemBus());
    ~IdleSleepInhibitor();
    IdleSleepInhibitor(const IdleSleepInhibitor&) = delete;
    IdleSleepInhibitor& operator=(const IdleSleepInhibitor&) = delete;

    // Takes the inhibition (a second call while held does nothing).
    bool acquire(const QString& reason);
    // Gives it back; safe to call when nothing is held.
    void release();

    bool held() const { return via_ != Via::None; }
    Via via() const { return via_; }

    // How long one call may wait for the service to answer.
    static constexpr int callTimeoutMs = 3000;

private:
    bool acquireFromPortal(const QString& reason);
    bool acquireFromLogin1(const QString& reason);

    QDBusConnection session_;
    QDBusConnection system_;
    Via via_ = Via::None;
    QString portalRequest_;          // handle of the portal's inhibition
    QDBusUnixFileDescriptor login1Fd_; // logind keeps the lock while this is open
};

} // namespace pyrovane::platform
