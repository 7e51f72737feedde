#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantMap>

namespace pyrovane::platform {

// Progress on the program's button in the dock or task bar, through the
// com.canonical.Unity.LauncherEntry "Update" signal that docks and task bars
// of several desktops listen to. The button is found by the program's
// .desktop file; without a session bus nothing is sent.
class LauncherEntry {
public:
    // desktopId is the name of the program's desktop file ("filbrook.desktop").
    explicit LauncherEntry(QString desktopId,
                           QDBusConnection bus = QDBusConnection::sessionBus());

    bool available() const { return bus_.isConnected() && !desktopId_.isEmpty(); }
    QString appUri() const { return QStringLiteral("application://") + desktopId_; }

    // Emits one Update signal with the given properties ("progress" as a
    // double 0..1, "progress-visible", "urgent"); false when nothing was sent.
    bool update(const QVariantMap& properties);

    // Object path the signals are sent from; one per program.
    QString objectPath() const;

private:
    QString desktopId_;
    QDBusConnection bus_;
};

} // namespace pyrovane::platform
