#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace pyrovane::platform {

// Where the launcher listens: $XDG_RUNTIME_DIR/Pyrovane, or the same name in
// the user's own runtime folder (QStandardPaths::RuntimeLocation, mode 0700)
// when the session has no $XDG_RUNTIME_DIR; never a shared folder.
QString launcherSocketName();

// Sends one request ("show" or "raise") to the running launcher and returns
// its answer (empty for "show"); nothing when no launcher listens.
std::optional<QString> sendToLauncher(const QString& request, int timeoutMs = 2000);

// The launcher's end: accepts "show" (bring the window forward) and "raise"
// (answered "visible" or "hidden" by the callback; only a visible launcher
// comes forward).
class LauncherServer : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Listening,   // this process is the launcher and listens
        AnotherRuns, // a launcher answered (and was asked to come forward)
        NoServer,    // nobody answered and listening failed: run without a server
    };

    explicit LauncherServer(QObject* parent = nullptr);

    // Takes the launcher's place. Under a lock file beside the socket (so two
    // launchers started together cannot both decide to listen) it sends
    // "raise" to a running launcher; when one is there the answer is kept in
    // answer(). Otherwise a stale socket is removed and this process listens;
    // the lock is released before returning.
    Claim claim();
    // Listens unless another launcher runs; false when this one does not.
    bool listen() { return claim() == Claim::Listening; }
    // The running launcher's answer to "raise" ("visible", "hidden", or
    // empty when it took no answer in time).
    QString answer() const { return answer_; }

    void setVisibilityQuery(std::function<bool()> isVisible) { isVisible_ = std::move(isVisible); }

signals:
    void showRequested();
    void raiseRequested();

private:
    void onConnection();

    QLocalServer* server_ = nullptr;
    std::function<bool()> isVisible_;
    QString answer_;
};

} // namespace pyrovane::platform
