#pragma once

#include <QDBusConnection>
#include <QString>

#include <memory>

namespace pyrovane::shell {

enum class TTaskBarProgressStyle { tbpsNone = 0, tbpsIndeterminate, tbpsNormal, tbpsError, tbpsPaused };

// The state flags sent for each style (the task-bar list's values).
int taskBarStateFlag(TTaskBarProgressStyle style);

// Whatever shows the progress on the program's task-bar button.
class TaskBarSink {
public:
    virtual ~TaskBarSink() = default;
    virtual void SetProgressState(int flag) = 0;
    virtual void SetProgressValue(int value, int max) = 0;
};

// A sink that sends the state over the LauncherEntry signal of the program's
// desktop file; nullptr when there is no session bus.
std::unique_ptr<TaskBarSink> launcherEntrySink(const QString& desktopId);
std::unique_ptr<TaskBarSink> launcherEntrySink(const QString& desktopId, const QDBusConnection& bus);

// Progress on the main window's task-bar button. Without a sink (no session
// bus, no desktop id) it keeps its state and sends nothing.
class TWin7TaskProgressBar {
public:
    explicit TWin7TaskProgressBar(std::unique_ptr<TaskBarSink> sink);
    // For a program: its button is the one of "<programName>.desktop".
    explicit TWin7TaskProgressBar(const QString& programName);
    ~TWin7TaskProgressBar();
    TWin7TaskProgressBar(const TWin7TaskProgressBar&) = delete;
    TWin7TaskProgressBar& operator=(const TWin7TaskProgressBar&) = delete;

    int Min() const { return glMin; }
    int Max() const { return glMax; }
    int Progress() const { return glValue; }
    bool Marquee() const { return glMarquee; }
    TTaskBarProgressStyle Style() const { return glStyle; }
    bool Visible() const { return glVisible; }
    bool hasInterface() const { return glTaskBarInterface != nullptr; }

    void setMax(int value);
    void setProgress(int value);
    void setMarquee(bool value);
    void setStyle(TTaskBarProgressStyle value);
    void setVisible(bool value);

private:
    void init();

    std::unique_ptr<TaskBarSink> glTaskBarInterface;
    int glMin = 0;
    int glMax = 100;
    int glValue = 0;
    TTaskBarProgressStyle glStyle = TTaskBarProgressStyle::tbpsNone;
    bool glVisible = false;
    bool glMarquee = false;
};

} // namespace pyrovane::shell
