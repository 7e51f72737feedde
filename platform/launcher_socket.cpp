#include "platform/launcher_socket.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

namespace pyrovane::platform {

namespace {

// How long a new launcher waits for the lock that serialises start-ups, and
// for a running launcher's answer. A launcher that accepted the connection
// but has not answered yet (it is still creating its window) still runs.
constexpr int kLockWaitMs = 15000;
constexpr int kAnswerWaitMs = 1500;

enum class Asked { NoLauncher, Silent, Answered };

// A launcher that accepts the connection runs, whether or not it answers in
// time; only a refused connection (no socket, or a dead one) means none.
Asked askLauncher(const QString& name, const QString& request, int timeoutMs, QString& answer)
{
    answer.clear();
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return Asked::NoLauncher;
    socket.write(request.toUtf8() + '\n');
    socket.waitForBytesWritten(timeoutMs);
    while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState
           && socket.waitForReadyRead(timeoutMs)) {
    }
    if (!socket.canReadLine())
        return Asked::Silent;
    answer = QString::fromUtf8(socket.readLine()).trimmed();
    socket.disconnectFromServer();
    return Asked::Answered;
}

} // namespace

QString launcherSocketName()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("Pyrovane"));
    // Qt makes this folder the user's own with mode 0700, or gives nothing.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (own.isEmpty())
        return {};
    return QDir(own).filePath(QStringLiteral("Pyrovane"));
}

std::optional<QString> sendToLauncher(const QString& request, int timeoutMs)
{
    const QString name = launcherSocketName();
    if (name.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    QString answer;
    if (request != QStringLiteral("show")) {
        while (!socket.canReadLine() && socket.waitForReadyRead(timeoutMs)) {
        }
        answer = QString::fromUtf8(socket.readLine()).trimmed();
    }
    socket.disconnectFromServer();
    return answer;
}

LauncherServer::LauncherServer(QObject* parent) : QObject(parent) {}

LauncherServer::Claim LauncherServer::claim()
{
    answer_.clear();
    const QString name = launcherSocketName();
    if (name.isEmpty())
        return Claim::NoServer;
    QLockFile lock(name + QStringLiteral(".lock"));
    // Without the lock (an unwritable folder) the start-up goes on unguarded
    // rather than not at all.
    const bool locked = lock.tryLock(kLockWaitMs);
    QString pong;
    switch (askLauncher(name, QStringLiteral("ping"), kAnswerWaitMs, pong)) {
    case Asked::Answered:
        askLauncher(name, QStringLiteral("raise"), kAnswerWaitMs, answer_);
        return Claim::AnotherRuns;
    case Asked::Silent:
        return Claim::AnotherRuns;
    case Asked::NoLauncher:
        break;
    }
    QLocalServer::removeServer(name);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name)) {
        delete server;
        return Claim::NoServer;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &LauncherServer::onConnection);
    if (locked)
        lock.unlock();
    return Claim::Listening;
}

void LauncherServer::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                const QString request = QString::fromUtf8(socket->readLine()).trimmed();
                if (request == QStringLiteral("show")) {
                    emit showRequested();
                } else if (request == QStringLiteral("raise")) {
                    const bool visible = !isVisible_ || isVisible_();
                    socket->write(visible ? "visible\n" : "hidden\n");
                    socket->flush();
                    if (visible)
                        emit raiseRequested();
                } else if (request == QStringLiteral("ping")) {
                    socket->write("pong\n");
                    socket->flush();
                }
            }
        });
    }
}

} // namespace pyrovane::platform
