#include "tests/launcher/net_fixtures.h"

#include "tests/support/tool_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace fs = std::filesystem;

namespace pyrovane::test {

namespace {

void makeCertificate(const fs::path& cert, const fs::path& key)
{
    const ToolResult r = runTool({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                  "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key.string(), "-out",
                                  cert.string(), "-days", "3", "-subj", "/CN=localhost", "-addext",
                                  "subjectAltName=DNS:localhost,IP:127.0.0.1,DNS:update.pyrovane.test"});
    if (r.exitCode != 0)
        throw std::runtime_error("openssl req failed: " + r.output);
}

QByteArray readAll(const fs::path& file)
{
    QFile f(QString::fromStdString(file.string()));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Collects a request head from a socket; true once it is complete.
bool takeHead(QByteArray& buffer, HttpRequest& request)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + 4);
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return true;
}

} // namespace

QCoreApplication& coreApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        throw std::logic_error("the test program's main makes the application object");
    return *app;
}

const TestCertificates& TestCertificates::get()
{
    static const TestCertificates made = [] {
        TestCertificates c;
        std::string tmpl = (fs::temp_directory_path() / "pyrovane-certs-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            throw std::runtime_error("no folder for certificates");
        c.folder = tmpl;
        c.trusted = c.folder / "trusted.pem";
        c.trustedKey = c.folder / "trusted.key";
        c.untrusted = c.folder / "untrusted.pem";
        c.untrustedKey = c.folder / "untrusted.key";
        makeCertificate(c.trusted, c.trustedKey);
        makeCertificate(c.untrusted, c.untrustedKey);
        return c;
    }();
    // The folder goes with the test program (a test run starts hundreds).
    static const struct FolderRemover {
        fs::path folder;
        ~FolderRemover()
        {
            std::error_code ec;
            fs::remove_all(folder, ec);
        }
    } remover{made.folder};
    return made;
}

// A thread with an event loop; objects made by run() live there.
class NetThread {
public:
    NetThread()
    {
        thread_.start();
    }
    ~NetThread()
    {
        QMetaObject::invokeMethod(&anchor_, [this] { cleanup_(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    template <class F>
    void run(F f)
    {
        QMetaObject::invokeMethod(&anchor_, f, Qt::BlockingQueuedConnection);
    }
    void init()
    {
        anchor_.moveToThread(&thread_);
    }
    std::function<void()> cleanup_ = [] {};
    QObject anchor_;

private:
    QThread thread_;
};

struct TestWebServer::State {
    mutable std::mutex mutex;
    std::map<QByteArray, HttpAnswer> answers;
    std::vector<HttpRequest> requests;
    int connections = 0;
};

TestWebServer::TestWebServer(Kind kind) : thread_(std::make_unique<NetThread>()), state_(std::make_shared<State>())
{
    thread_->init();
    if (kind != Kind::Http)
        TestCertificates::get(); // made here, never on the server's thread
    auto state = state_;
    QTcpServer* server = nullptr;
    thread_->run([&] {
        if (kind == Kind::Http) {
            server = new QTcpServer;
        } else {
            const TestCertificates& certs = TestCertificates::get();
            const bool trusted = kind == Kind::Https;
            auto* ssl = new QSslServer;
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(readAll(trusted ? certs.trusted : certs.untrusted), QSsl::Pem));
            config.setPrivateKey(QSslKey(readAll(trusted ? certs.trustedKey : certs.untrustedKey), QSsl::Ec, QSsl::Pem));
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            ssl->setSslConfiguration(config);
            QObject::connect(ssl, &QSslServer::startedEncryptionHandshake, ssl, [state](QSslSocket*) {
                std::lock_guard lock(state->mutex);
                ++state->connections;
            });
            server = ssl;
        }
        QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [server, state, kind] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                if (kind == Kind::Http) {
                    std::lock_guard lock(state->mutex);
                    ++state->connections;
                }
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, state] {
                    buffer->append(socket->readAll());
                    HttpRequest request;
                    if (!takeHead(*buffer, request))
                        return;
                    HttpAnswer answer;
                    answer.status = 404;
                    answer.body = "not here";
                    {
                        std::lock_guard lock(state->mutex);
                        state->requests.push_back(request);
                        const auto found = state->answers.find(request.target);
                        if (found != state->answers.end())
                            answer = found->second;
                    }
                    if (answer.silent)
                        return;
                    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
                    head += "Connection: close\r\n";
                    if (answer.contentLength)
                        head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
                    for (const auto& [name, value] : answer.headers)
                        head += name + ": " + value + "\r\n";
                    head += "\r\n";
                    socket->write(head);
                    socket->write(answer.body);
                    socket->disconnectFromHost();
                });
            }
        });
        if (server->listen(QHostAddress::LocalHost, 0))
            port_ = server->serverPort();
        thread_->cleanup_ = [server] { delete server; };
    });
}

TestWebServer::~TestWebServer() = default;

void TestWebServer::answer(const QByteArray& path, const HttpAnswer& answer)
{
    std::lock_guard lock(state_->mutex);
    state_->answers[path] = answer;
}

QString TestWebServer::url(const QString& path, const QString& host) const
{
    return QStringLiteral("https://%1:%2%3").arg(host).arg(port_).arg(path);
}

std::vector<HttpRequest> TestWebServer::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

int TestWebServer::connections() const
{
    std::lock_guard lock(state_->mutex);
    return state_->connections;
}

struct TestConnectProxy::State {
    mutable std::mutex mutex;
    std::vector<HttpRequest> requests;
    int tunnels = 0;
};

TestConnectProxy::TestConnectProxy(quint16 targetPort, const QByteArray& user, const QByteArray& password)
    : thread_(std::make_unique<NetThread>()), state_(std::make_shared<State>())
{
    thread_->init();
    auto state = state_;
    const QByteArray expected = "Basic " + (user + ":" + password).toBase64();
    thread_->run([&] {
        auto* server = new QTcpServer;
        QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [server, state, expected, targetPort] {
            while (QTcpSocket* client = server->nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                auto tunnel = std::make_shared<QTcpSocket*>(nullptr);
                QObject::connect(client, &QTcpSocket::disconnected, client, [client, tunnel] {
                    if (*tunnel != nullptr)
                        (*tunnel)->disconnectFromHost();
                    client->deleteLater();
                });
                QObject::connect(client, &QTcpSocket::readyRead, client, [=] {
                    if (*tunnel != nullptr) {
                        (*tunnel)->write(client->readAll());
                        return;
                    }
                    buffer->append(client->readAll());
                    HttpRequest request;
                    if (!takeHead(*buffer, request))
                        return;
                    {
                        std::lock_guard lock(state->mutex);
                        state->requests.push_back(request);
                    }
                    if (request.method != "CONNECT" || request.headers.value("proxy-authorization") != expected) {
                        client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                      "Proxy-Authenticate: Basic realm=\"test\"\r\n"
                                      "Proxy-Connection: close\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
                        client->disconnectFromHost();
                        return;
                    }
                    auto* upstream = new QTcpSocket(client);
                    *tunnel = upstream;
                    QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, buffer, state] {
                        {
                            std::lock_guard lock(state->mutex);
                            ++state->tunnels;
                        }
                        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                        if (!buffer->isEmpty())
                            upstream->write(*buffer);
                        buffer->clear();
                    });
                    QObject::connect(upstream, &QTcpSocket::readyRead, client,
                                     [client, upstream] { client->write(upstream->readAll()); });
                    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
                    upstream->connectToHost(QHostAddress::LocalHost, targetPort);
                });
            }
        });
        if (server->listen(QHostAddress::LocalHost, 0))
            port_ = server->serverPort();
        thread_->cleanup_ = [server] { delete server; };
    });
}

TestConnectProxy::~TestConnectProxy() = default;

std::vector<HttpRequest> TestConnectProxy::requests() const
{
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

int TestConnectProxy::tunnels() const
{
    std::lock_guard lock(state_->mutex);
    return state_->tunnels;
}

} // namespace pyrovane::test
