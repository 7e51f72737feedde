// The D-Bus stand-ins against a private bus of the test's own: a fake portal
// and a fake logind answer in a thread of their own, a listener receives the
// task-bar signals.
#include "platform/inhibit.h"
#include "platform/launcher_entry.h"
#include "shell/task_progress.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace pyrovane;

namespace {

// Made by the program's main (tests/support/qt_core_main.cpp).
QCoreApplication& app()
{
    // Dereferenced without a check, so the application object must exist before the first test
    // runs.
    return *QCoreApplication::instance();
}

// A dbus-daemon for the test alone.
class PrivateBus {
public:
    // Starts the daemon and takes its address from the first line it prints; --print-address=1
    // means descriptor 1, standard output. If the start or the output takes longer than five
    // seconds, address_ stays empty, which is why the tests assert on it before they connect.
    PrivateBus()
    {
        daemon_.setProgram("dbus-daemon");
        // With --nofork the daemon stays the direct child of QProcess, so terminate() in the
        // destructor reaches it.
        daemon_.setArguments({"--session", "--nofork", "--print-address=1"});
        daemon_.start();
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(3000);
    }
    QString address() const { return address_; }
    // Qt keeps connections under their name for the whole process and returns the existing one for
    // a name in use. Names must therefore be unique among live connections, and each is given up
    // with disconnectFromBus.
    QDBusConnection connect(const QString& name) const
    {
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    QProcess daemon_;
    QString address_;
};

// Answers the portal's Inhibit and Request.Close and logind's Inhibit.
class FakeServices : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    // Runs on the service thread. The call is recorded before the reply goes out, so a caller that
    // has its answer will find the call in the list. Returning false leaves the message unhandled,
    // and Qt answers it with an error.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override
    {
        {
            QMutexLocker lock(&mutex);
            calls << msg.interface() + "." + msg.member();
            lastArguments = msg.arguments();
        }
        if (msg.member() == "Inhibit" && msg.interface() == "org.freedesktop.portal.Inhibit") {
            connection.send(msg.createReply(
                QVariant::fromValue(QDBusObjectPath("/org/freedesktop/portal/desktop/request/1_1/t"))));
            return true;
        }
        if (msg.member() == "Inhibit" && msg.interface() == "org.freedesktop.login1.Manager") {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0)
                return false;
            // Stored before the reply is sent, so it is set by the time the client holds its
            // descriptor.
            readEnd = fds[0];
            // QDBusUnixFileDescriptor duplicates the descriptor it is given, so the local write
            // end is closed right after. Once the message is gone only the client has a write end,
            // and its closing shows as end of file on readEnd.
            connection.send(msg.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
            ::close(fds[1]);
            return true;
        }
        if (msg.member() == "Close") {
            connection.send(msg.createReply());
            return true;
        }
        return false;
    }

    // Emptying the list lets each check see just the calls made since the previous one.
    QStringList takeCalls()
    {
        QMutexLocker lock(&mutex);
        QStringList out = calls;
        calls.clear();
        return out;
    }

    // Guards calls and lastArguments, which the service thread writes and the test's thread reads.
    QMutex mutex;
    QStringList calls;
    QVariantList lastArguments;
    // The read end of the latest logind pipe, or -1 before there is one. No destructor closes it;
    // that is left to the test.
    int readEnd = -1;
};

// Runs the fake services on their own connection and thread, so the code
// under test may block in its calls on the main thread.
class ServiceThread {
public:
    ServiceThread(const PrivateBus& bus, const QString& service, const QString& path)
        : connection_(bus.connect("service-" + service))
    {
        // An object can only be pushed to another thread from the one it lives in, so this happens
        // here, before any call can reach it.
        services.moveToThread(&thread_);
        thread_.start();
        connection_.registerService(service);
        // SubPath also routes calls for paths below this one. A Close sent to the handle
        // /org/freedesktop/portal/desktop/request/1_1/t thus reaches the same object.
        connection_.registerVirtualObject(path, &services, QDBusConnection::SubPath);
    }
    // Unregistering from the root covers whatever path the constructor was given, and comes first
    // so that no new call is routed to a thread that is ending. wait() is needed because a QThread
    // must not be destroyed while it runs.
    ~ServiceThread()
    {
        connection_.unregisterObject("/", QDBusConnection::UnregisterTree);
        thread_.quit();
        thread_.wait();
        services.moveToThread(QThread::currentThread());
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    FakeServices services;

private:
    QThread thread_;
    QDBusConnection connection_;
};

// Waits up to two seconds. poll reports a hang-up even though only POLLIN is requested, and a read
// of 0 bytes then means that no write end is open. A timeout, an error or a byte in the pipe gives
// false.
bool descriptorClosedByPeer(int readEnd)
{
    pollfd p{readEnd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0)
        return false;
    char c;
    return ::read(readEnd, &c, 1) == 0;
}

// Q_OBJECT in a .cpp file needs the generated .moc included at the end. The slot runs on the main
// thread while waitFor processes events, so the lists need no lock.
class Listener : public QObject {
    Q_OBJECT
public slots:
    void onUpdate(const QString& uri, const QVariantMap& props)
    {
        uris << uri;
        updates << props;
    }

public:
    QStringList uris;
    QList<QVariantMap> updates;
};

// Signals reach the listener only while this thread processes events, so a plain sleep would not
// do. The final pred() counts a condition that came true in the last round.
template <class Pred>
bool waitFor(Pred pred)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

} // namespace

TEST(IdleSleepInhibitor, PortalInhibitionIsTakenOnceAndClosedOnRelease)
{
    app();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ServiceThread portal(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop");
    QDBusConnection client = bus.connect("client-portal");
    {
        // A QDBusConnection with an empty name is not connected, so here only the portal can grant
        // the request.
        platform::IdleSleepInhibitor inhibitor{client, QDBusConnection(QString())};
        EXPECT_TRUE(inhibitor.acquire("test job"));
        EXPECT_TRUE(inhibitor.acquire("test job"));
        EXPECT_EQ(inhibitor.via(), platform::IdleSleepInhibitor::Via::Portal);
        QStringList calls = portal.services.takeCalls();
        // One entry for two acquire() calls: the second finds the inhibition already held.
        EXPECT_EQ(calls, QStringList{"org.freedesktop.portal.Inhibit.Inhibit"});
        {
            // The scope ends before release(), because the handler for Close needs this same
            // mutex.
            QMutexLocker lock(&portal.services.mutex);
            ASSERT_EQ(portal.services.lastArguments.size(), 3);
            EXPECT_EQ(portal.services.lastArguments[1].toUInt(), 4u); // suspend only
        }
        inhibitor.release();
        EXPECT_FALSE(inhibitor.held());
        EXPECT_EQ(portal.services.takeCalls(), QStringList{"org.freedesktop.portal.Request.Close"});
        EXPECT_TRUE(inhibitor.acquire("again"));
    } // destruction releases
    EXPECT_EQ(portal.services.takeCalls(),
              (QStringList{"org.freedesktop.portal.Inhibit.Inhibit",
                           "org.freedesktop.portal.Request.Close"}));
    QDBusConnection::disconnectFromBus("client-portal");
}

TEST(IdleSleepInhibitor, FallsBackToLogindAndClosesItsDescriptor)
{
    app();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ServiceThread logind(bus, "org.freedesktop.login1", "/org/freedesktop/login1");
    // The session bus has no portal: the call fails and logind is asked.
    QDBusConnection client = bus.connect("client-logind");
    // One connection serves as both session and system bus.
    platform::IdleSleepInhibitor inhibitor(client, client);
    ASSERT_TRUE(inhibitor.acquire("test job"));
    EXPECT_EQ(inhibitor.via(), platform::IdleSleepInhibitor::Via::Login1);
    const QStringList calls = logind.services.takeCalls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last(), "org.freedesktop.login1.Manager.Inhibit");
    {
        QMutexLocker lock(&logind.services.mutex);
        ASSERT_EQ(logind.services.lastArguments.size(), 4);
        EXPECT_EQ(logind.services.lastArguments[0].toString(), "idle:sleep");
        EXPECT_EQ(logind.services.lastArguments[3].toString(), "block");
    }
    const int readEnd = logind.services.readEnd;
    ASSERT_GE(readEnd, 0);
    pollfd p{readEnd, POLLIN, 0};
    // With a zero timeout poll returns at once; 0 means neither data nor hang-up, so a write end
    // is still open.
    EXPECT_EQ(::poll(&p, 1, 0), 0); // the lock is still held
    inhibitor.release();
    EXPECT_TRUE(descriptorClosedByPeer(readEnd));
    ::close(readEnd);
    QDBusConnection::disconnectFromBus("client-logind");
}

TEST(IdleSleepInhibitor, NoBusMeansNothingHeld)
{
    app();
    // The braces matter: with parentheses this line would declare a function.
    platform::IdleSleepInhibitor inhibitor{QDBusConnection(QString()), QDBusConnection(QString())};
    EXPECT_FALSE(inhibitor.acquire("x"));
    EXPECT_FALSE(inhibitor.held());
    // Releasing with nothing held must be harmless.
    inhibitor.release();
}

TEST(LauncherEntry, TaskBarStatesArriveAsUpdateSignals)
{
    app();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection listenerBus = bus.connect("listener");
    Listener listener;
    // Empty service and path match any sender and any object path. The subscription precedes the
    // bar, since missed signals are not repeated.
    ASSERT_TRUE(listenerBus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry",
                                    "Update", &listener, SLOT(onUpdate(QString, QVariantMap))));
    QDBusConnection sender = bus.connect("sender");
    {
        shell::TWin7TaskProgressBar bar(shell::launcherEntrySink("filbrook.desktop", sender));
        ASSERT_TRUE(bar.hasInterface());
        bar.setVisible(true);
        bar.setProgress(25);
        bar.setStyle(shell::TTaskBarProgressStyle::tbpsError);
    }
    // creation: none, normal, none; then normal, 25 %, error; destruction: none
    ASSERT_TRUE(waitFor([&] { return listener.updates.size() >= 7; }));
    for (const QString& uri : listener.uris)
        EXPECT_EQ(uri, "application://filbrook.desktop");
    const auto& u = listener.updates;
    // Indexes follow the sending order: 0 to 2 come from creation, 3 from setVisible, 4 from
    // setProgress, 5 from setStyle, 6 from destruction. Progress travels as a fraction, so 25
    // arrives as 0.25.
    EXPECT_FALSE(u[2].value("progress-visible").toBool());
    EXPECT_TRUE(u[3].value("progress-visible").toBool());
    EXPECT_DOUBLE_EQ(u[4].value("progress").toDouble(), 0.25);
    EXPECT_TRUE(u[5].value("urgent").toBool());
    EXPECT_TRUE(u[5].value("progress-visible").toBool());
    EXPECT_FALSE(u[6].value("progress-visible").toBool());
    EXPECT_FALSE(u[6].value("urgent").toBool());

    platform::LauncherEntry other("surveon.desktop", sender);
    // Both entries share one connection, so their paths must differ by desktop name alone.
    EXPECT_NE(other.objectPath(), platform::LauncherEntry("filbrook.desktop", sender).objectPath());
    EXPECT_TRUE(other.objectPath().startsWith("/com/canonical/unity/launcherentry/"));
    QDBusConnection::disconnectFromBus("listener");
    QDBusConnection::disconnectFromBus("sender");
}

#include "dbus_services_test.moc"
