/*
 * Mirrors a job's progress on the program's dock entry through the desktop's launcher signal. The
 * progress bar object holds value, style, visibility and marquee state and pushes changes into a
 * sink, which reduces them to a few properties. Style and visibility are tied together: showing
 * and hiding work by switching the style.
 */
#include "shell/task_progress.h"

#include "platform/launcher_entry.h"

#include <QVariantMap>

#include <algorithm>

namespace pyrovane::shell {

namespace {

constexpr int flagNoProgress = 0;
constexpr int flagIndeterminate = 1;
constexpr int flagNormal = 2;
constexpr int flagError = 4;
constexpr int flagPaused = 8;

// Docks know only a fraction, a visible flag and an "urgent" mark; the error
// state is shown as urgent, the indeterminate one as a visible bar.
class LauncherEntrySink : public TaskBarSink {
public:
    LauncherEntrySink(const QString& desktopId, const QDBusConnection& bus) : entry_(desktopId, bus) {}
    bool available() const { return entry_.available(); }

    void SetProgressState(int flag) override
    {
        QVariantMap props;
        // Only the zero flag hides the bar and only the error flag sets the urgent mark, so paused
        // looks the same as normal.
        props.insert(QStringLiteral("progress-visible"), flag != flagNoProgress);
        props.insert(QStringLiteral("urgent"), flag == flagError);
        entry_.update(props);
    }

    void SetProgressValue(int value, int max) override
    {
        // A max of zero or less gives 0 instead of a division by zero. The cast keeps the
        // fraction: 30 of 120 is 0.25, and 130 of 100 is cut to 1.0.
        const double fraction = max > 0 ? std::clamp(double(value) / max, 0.0, 1.0) : 0.0;
        QVariantMap props;
        props.insert(QStringLiteral("progress"), fraction);
        entry_.update(props);
    }

private:
    platform::LauncherEntry entry_;
};

} // namespace

int taskBarStateFlag(TTaskBarProgressStyle style)
{
    switch (style) {
    case TTaskBarProgressStyle::tbpsNone:
        return flagNoProgress;
    case TTaskBarProgressStyle::tbpsIndeterminate:
        return flagIndeterminate;
    case TTaskBarProgressStyle::tbpsNormal:
        return flagNormal;
    case TTaskBarProgressStyle::tbpsError:
        return flagError;
    case TTaskBarProgressStyle::tbpsPaused:
        return flagPaused;
    }
    return flagNoProgress;
}

std::unique_ptr<TaskBarSink> launcherEntrySink(const QString& desktopId)
{
    return launcherEntrySink(desktopId, QDBusConnection::sessionBus());
}

std::unique_ptr<TaskBarSink> launcherEntrySink(const QString& desktopId, const QDBusConnection& bus)
{
    auto sink = std::make_unique<LauncherEntrySink>(desktopId, bus);
    if (!sink->available())
        return nullptr;
    return sink;
}

TWin7TaskProgressBar::TWin7TaskProgressBar(std::unique_ptr<TaskBarSink> sink)
    : glTaskBarInterface(std::move(sink))
{
    init();
}

TWin7TaskProgressBar::TWin7TaskProgressBar(const QString& programName)
    : glTaskBarInterface(programName.isEmpty() ? nullptr
                                               : launcherEntrySink(programName + ".desktop"))
{
    init();
}

void TWin7TaskProgressBar::init()
{
    if (glTaskBarInterface)
        glTaskBarInterface->SetProgressState(flagNoProgress);
    glMin = 0;
    glMax = 100;
    glValue = 10;
    // Hiding on the next line replaces this style, so a new object ends with style None; the value
    // 10 is stored but not sent.
    setStyle(TTaskBarProgressStyle::tbpsNormal);
    setVisible(false);
}

TWin7TaskProgressBar::~TWin7TaskProgressBar()
{
    if (glTaskBarInterface)
        glTaskBarInterface->SetProgressState(flagNoProgress);
}

void TWin7TaskProgressBar::setProgress(int value)
{
    // Without a sink the call ends here and glValue keeps its earlier number.
    if (!glTaskBarInterface)
        return;
    glValue = value;
    // Under a marquee the value is only remembered; setMarquee(false) sends it once the bar is
    // visible.
    if (!glMarquee)
        glTaskBarInterface->SetProgressValue(value, glMax);
}

void TWin7TaskProgressBar::setMax(int value)
{
    glMax = value;
    // The fraction shown depends on the maximum, so the value is sent again: 50 is half of 100 but
    // a quarter of 200.
    setProgress(glValue);
}

void TWin7TaskProgressBar::setStyle(TTaskBarProgressStyle value)
{
    if (glTaskBarInterface)
        glTaskBarInterface->SetProgressState(taskBarStateFlag(value));
    glStyle = value;
}

void TWin7TaskProgressBar::setVisible(bool value)
{
    // Showing also turns an error, paused or indeterminate style back into the normal one.
    if (!value)
        setStyle(TTaskBarProgressStyle::tbpsNone);
    else if (glStyle != TTaskBarProgressStyle::tbpsNormal)
        setStyle(TTaskBarProgressStyle::tbpsNormal);
    glVisible = value;
}

void TWin7TaskProgressBar::setMarquee(bool value)
{
    if (value) {
        setStyle(TTaskBarProgressStyle::tbpsIndeterminate);
    } else {
        setStyle(TTaskBarProgressStyle::tbpsNone);
        if (glVisible) {
            // Cleared ahead of setProgress, which sends nothing while the flag is set; this
            // delivers the value held back during the marquee.
            glMarquee = false;
            setProgress(glValue);
            setStyle(TTaskBarProgressStyle::tbpsNormal);
        }
    }
    glMarquee = value;
}

} // namespace pyrovane::shell
