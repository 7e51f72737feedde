#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace pyrovane::platform {

// Where the launcher listens: $XDG_RUNTIME_DIR/Pyrovane, or a per-user name
// in the temporary folder when the session has no runtime folder.
QString launcherSocketName();

// Sends one request ("show" or "raise") to the running launcher and returns
// its answer (empty for "show"); nothing when no launcher listens.
std::optional<QString> sendToLauncher(const QString& request, int timeoutMs = 2000);

// The launcher's end: accepts "show" (bring the window forward) and "raise"
// (answered "visible" or "hidden" by the callback).
class LauncherServer : public QObject {
    Q_OBJECT
public:
    explicit LauncherServer(QObject* parent = nullptr);
    // False when another launcher already listens (a stale socket of a dead
    // launcher is removed and taken over).
    bool listen();
    void setVisibilityQuery(std::function<bool()> isVisible) { isVisible_ = std::move(isVisible); }

signals:
    void showRequested();
    void raiseRequested();

private:
    void onConnection();

    QLocalServer* server_ = nullptr;
    std::function<bool()> isVisible_;
};

} // namespace pyrovane::platform
