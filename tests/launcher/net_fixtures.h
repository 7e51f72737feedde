#pragma once

// Servers a launcher test runs on this machine: an https server with a
// certificate made by `openssl req` (trusted only through SSL_CERT_FILE), a
// plain http server and a CONNECT proxy that asks for Basic credentials.
// They run on a thread of their own, so a test may block while a program
// or a fetch thread talks to them.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class QCoreApplication;
class QThread;

namespace pyrovane::test {

// The application object of a test program without windows, made by the
// program's main (tests/support/qt_core_main.cpp); the servers' threads and the fetches
// need one. Throws when there is none.
QCoreApplication& coreApplication();
// A fixture base that checks for it before the fixture's own members.
struct WithApplication {
    WithApplication() { coreApplication(); }
};

// Two certificates for "localhost", 127.0.0.1 and update.pyrovane.test,
// made once per test program in a temporary folder.
struct TestCertificates {
    std::filesystem::path folder;
    std::filesystem::path trusted;     // PEM of the certificate tests trust
    std::filesystem::path trustedKey;
    std::filesystem::path untrusted;   // another one nobody trusts
    std::filesystem::path untrustedKey;
    static const TestCertificates& get();
};

struct HttpRequest {
    QByteArray method;
    QByteArray target; // path, or host:port for CONNECT
    QMap<QByteArray, QByteArray> headers; // names in lower case
};

struct HttpAnswer {
    int status = 200;
    QByteArray body;
    bool contentLength = true; // false: the body ends with the connection
    bool silent = false;       // accept and never answer
    QList<QPair<QByteArray, QByteArray>> headers;
};

class NetThread;

// An https (or plain http) server answering by path; unknown paths get 404.
class TestWebServer {
public:
    enum class Kind { Https, HttpsUntrusted, Http };
    explicit TestWebServer(Kind kind = Kind::Https);
    ~TestWebServer();

    void answer(const QByteArray& path, const HttpAnswer& answer);
    quint16 port() const { return port_; }
    QString url(const QString& path, const QString& host = QStringLiteral("localhost")) const;

    std::vector<HttpRequest> requests() const;
    int connections() const; // every connection attempt, handshake or not

    struct State;

private:
    std::unique_ptr<NetThread> thread_;
    std::shared_ptr<State> state_;
    quint16 port_ = 0;
};

// A CONNECT proxy: a CONNECT without the expected Basic credentials gets 407;
// with them, the tunnel is joined to 127.0.0.1:targetPort whatever host was
// named, so nothing is looked up.
class TestConnectProxy {
public:
    TestConnectProxy(quint16 targetPort, const QByteArray& user, const QByteArray& password);
    ~TestConnectProxy();
    quint16 port() const { return port_; }
    std::vector<HttpRequest> requests() const; // every CONNECT, in order
    int tunnels() const;

    struct State;

private:
    std::unique_ptr<NetThread> thread_;
    std::shared_ptr<State> state_;
    quint16 port_ = 0;
};

} // namespace pyrovane::test
