#include "platform/launcher_entry.h"

#include <QCryptographicHash>
#include <QDBusMessage>

namespace pyrovane::platform {

LauncherEntry::LauncherEntry(QString desktopId, QDBusConnection bus)
    : desktopId_(std::move(desktopId)), bus_(std::move(bus))
{
}

QString LauncherEntry::objectPath() const
{
    // Object paths allow only [A-Za-z0-9_]; a hash of the id keeps them valid
    // and distinct per program.
    const QByteArray hash =
        QCryptographicHash::hash(desktopId_.toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("/com/canonical/unity/launcherentry/") + QString::fromLatin1(hash);
}

bool LauncherEntry::update(const QVariantMap& properties)
{
    if (!available())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(
        objectPath(), QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << appUri() << properties;
    return bus_.send(signal);
}

} // namespace pyrovane::platform
