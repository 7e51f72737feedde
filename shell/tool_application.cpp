#include "shell/tool_application.h"

#include <QMainWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pyrovane::shell {

namespace {

int signalPipe[2] = {-1, -1};

void forwardSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] ssize_t n = ::write(signalPipe[0], &byte, 1);
}

} // namespace

ToolApplication::ToolApplication(int& argc, char** argv, const QString& programName)
    : QApplication(argc, argv)
{
    setApplicationName(programName);
    setOrganizationName("Pyrovane");
    setApplicationVersion("19.4");
    setQuitOnLastWindowClosed(true);

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        ::fcntl(signalPipe[0], F_SETFL, O_NONBLOCK);
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        signalNotifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
        connect(signalNotifier_, &QSocketNotifier::activated, this,
                &ToolApplication::onTerminationSignal);
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
}

ToolApplication::~ToolApplication()
{
    if (signalNotifier_ != nullptr) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        signalPipe[0] = signalPipe[1] = -1;
    }
}

void ToolApplication::onTerminationSignal()
{
    char buffer[16];
    while (::read(signalPipe[1], buffer, sizeof buffer) > 0) {
    }
    closeWindowsOnTermination();
}

void ToolApplication::closeWindowsOnTermination()
{
    closeAllWindows();
    // Only windows of their own count: a dialog of a closed window ends
    // with the event loops.
    bool anyVisible = false;
    for (QWidget* w : topLevelWidgets())
        anyVisible = anyVisible || (w->isVisible() && w->parentWidget() == nullptr);
    if (!anyVisible) {
        closedByTermination_ = true;
        quit();
        return;
    }
    // A modal window that cannot be closed yet (the drive scan, a disc
    // being read) stops the closing; it is tried again until that window
    // has gone, so the signal is not lost under it. A window that refuses
    // itself (a job runs) decides for itself: a second signal asks again,
    // as the user's close would.
    if (activeModalWidget() != nullptr)
        QTimer::singleShot(100, this, &ToolApplication::closeWindowsOnTermination);
}

int runBareTool(int argc, char** argv, const QString& programName)
{
    ToolApplication app(argc, argv, programName);
    QMainWindow window;
    window.setWindowTitle(programName);
    window.resize(640, 480);
    window.show();
    return app.closedByTermination() ? app.exitStatus() : app.exec();
}

} // namespace pyrovane::shell
