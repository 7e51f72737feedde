/*
 * Blocks idle sleep through one of two D-Bus services and remembers which one granted it.
 * acquire() tries the portal, then logind, and sets via_ only after a try has stored its handle or
 * descriptor. release() reads via_ to pick the matching way to give the inhibition back, then
 * resets it, so the two can alternate on one object. The D-Bus calls block the calling thread
 * until an answer or the timeout.
 */
#include "platform/inhibit.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace pyrovane::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
constexpr unsigned portalInhibitSuspend = 4;

} // namespace

IdleSleepInhibitor::IdleSleepInhibitor(QDBusConnection session, QDBusConnection system)
    : session_(std::move(session)), system_(std::move(system))
{
}

IdleSleepInhibitor::~IdleSleepInhibitor() { release(); }

bool IdleSleepInhibitor::acquire(const QString& reason)
{
    // A second portal grant would overwrite portalRequest_, and release() could then close only
    // the newer one.
    if (held())
        return true;
    if (acquireFromPortal(reason)) {
        via_ = Via::Portal;
        return true;
    }
    // Reached also after a portal timeout, so with neither service answering the caller can wait
    // 3000 + 3000 = 6000 ms.
    if (acquireFromLogin1(reason)) {
        via_ = Via::Login1;
        return true;
    }
    return false;
}

bool IdleSleepInhibitor::acquireFromPortal(const QString& reason)
{
    if (!session_.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.portal.Inhibit"),
        QStringLiteral("Inhibit"));
    QVariantMap options;
    options.insert(QStringLiteral("reason"), reason);
    call << QString() << portalInhibitSuspend << options;
    const QDBusMessage reply = session_.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const auto handle = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst());
    // A reply of another type casts to an empty path, which release() could not address.
    if (handle.path().isEmpty())
        return false;
    portalRequest_ = handle.path();
    return true;
}

bool IdleSleepInhibitor::acquireFromLogin1(const QString& reason)
{
    if (!system_.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("Pyrovane") << reason
         << QStringLiteral("block");
    const QDBusMessage reply = system_.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!fd.isValid())
        return false;
    // The copies share one descriptor, so it stays open when fd and the reply go out of scope.
    login1Fd_ = fd;
    return true;
}

void IdleSleepInhibitor::release()
{
    switch (via_) {
    case Via::Portal:
        // Once the application object is gone the bus connection may be too;
        // the portal then ends the inhibition when our connection closes.
        if (QCoreApplication::instance() != nullptr && session_.isConnected()) {
            // Close goes to the object path the portal returned, not to portalPath.
            QDBusMessage close = QDBusMessage::createMethodCall(
                portalService, portalRequest_, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Close"));
            session_.call(close, QDBus::Block, callTimeoutMs);
        }
        portalRequest_.clear();
        break;
    case Via::Login1:
        // Closing our copy of the descriptor ends logind's lock.
        login1Fd_ = QDBusUnixFileDescriptor();
        break;
    case Via::None:
        break;
    }
    // With this reset a further release(), such as the destructor's, does nothing.
    via_ = Via::None;
}

} // namespace pyrovane::platform
