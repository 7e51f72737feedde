#pragma once

#include <QApplication>
#include <QString>

class QSocketNotifier;

namespace pyrovane::shell {

// The application object of every Pyrovane program. Besides the usual Qt set-up
// it turns SIGTERM and SIGINT into an ordinary close of the top-level windows,
// so a program asked to stop by the session (or a test) saves its settings and
// cleans up its temporary folder exactly as when the user closes it.
class ToolApplication : public QApplication {
    Q_OBJECT
public:
    ToolApplication(int& argc, char** argv, const QString& programName);
    ~ToolApplication() override;

    // What the program returns when its message loop ends normally: 0 unless
    // a window reported that its unattended job failed.
    void setExitStatus(int status) { exitStatus_ = status; }
    int exitStatus() const { return exitStatus_; }

    // A termination signal closed every window. One handled before the
    // message loop ran (in the event processing of a window's start-up)
    // cannot end a loop that has not begun: the program then does not
    // start it.
    bool closedByTermination() const { return closedByTermination_; }

private:
    void onTerminationSignal();
    void closeWindowsOnTermination();

    QSocketNotifier* signalNotifier_ = nullptr;
    int exitStatus_ = 0;
    bool closedByTermination_ = false;
};

// Runs a program whose main window is still a plain window with its title.
int runBareTool(int argc, char** argv, const QString& programName);

} // namespace pyrovane::shell
