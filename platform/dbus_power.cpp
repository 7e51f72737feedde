/*
 * Sends one PowerOff call to login1 and turns the reply into a result. ok stays false until a
 * reply other than an error arrives, so both early returns carry just a reason.
 */
#include "platform/dbus_power.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace pyrovane::platform {

PowerOffResult requestPowerOff()
{
    PowerOffResult result;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        result.error = bus.lastError().message().isEmpty()
            ? QStringLiteral("no system bus")
            : bus.lastError().message();
        return result;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << false; // not interactive
    // Blocks the calling thread for up to 25 seconds; a timeout also comes back as an error
    // message.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 25000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        result.error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace pyrovane::platform
