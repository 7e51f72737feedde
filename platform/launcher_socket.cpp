#include "platform/launcher_socket.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace pyrovane::platform {

QString launcherSocketName()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("Pyrovane"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("Pyrovane-%1").arg(::getuid()));
}

std::optional<QString> sendToLauncher(const QString& request, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(launcherSocketName());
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

bool LauncherServer::listen()
{
    const QString name = launcherSocketName();
    if (sendToLauncher(QStringLiteral("ping"), 500))
        return false;
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name))
        return false;
    connect(server_, &QLocalServer::newConnection, this, &LauncherServer::onConnection);
    return true;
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
