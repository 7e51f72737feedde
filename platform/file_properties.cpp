/*
 * Turns a path into a file URI and sends it over the session bus to the desktop's file manager,
 * after two checks that can end it early.
 */
#include "platform/file_properties.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

namespace pyrovane::platform {

bool showFileProperties(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
    // True means the message was queued, not that a file manager showed anything.
    return bus.send(call);
}

} // namespace pyrovane::platform
