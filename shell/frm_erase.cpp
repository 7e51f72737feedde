/*
 * Runs an erase behind a wait window: showing it starts the clock, startWork() starts the engine,
 * and the main window's eraseDone signal ends both.
 */
#include "shell/frm_erase.h"

#include "engine/burn_engine.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QLabel>
#include <QTimer>

namespace pyrovane::shell {

// 3725 seconds give "62:05"; there is no hours part.
QString elapsedText(int seconds)
{
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

Tfrm_Erase::Tfrm_Erase(ToolMainWindow* main)
    : WaitWindow(main, QString()), main_(main)
{
    setObjectName(QStringLiteral("frm_Erase"));
    eraseText_ = Translate(QStringLiteral("Strings"), QStringLiteral("Erase"),
                           QStringLiteral("Erasing disc, please wait..."));
    formatText_ = Translate(QStringLiteral("Strings"), QStringLiteral("Format"),
                            QStringLiteral("Formatting disc, please wait..."));
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_Erase::Timer1Timer);
    connect(main_, &ToolMainWindow::eraseDone, this, [this] {
        // Ends busy(), and keeps a later show from starting the clock again.
        done_ = true;
        Timer1->stop();
        accept();
    });
}

void Tfrm_Erase::showEvent(QShowEvent* event)
{
    if (!Timer1->isActive() && !done_) {
        seconds_ = 0;
        // The text is chosen here and not in the constructor, because QuickErase is set in
        // between.
        prefix_ = QuickErase ? eraseText_ : formatText_;
        setStatus(prefix_ + QStringLiteral(" 00:00"));
        Timer1->start();
    }
    WaitWindow::showEvent(event);
}

void Tfrm_Erase::startWork()
{
    // The engine reports the end through OnEraseDone, also when the erase
    // cannot start at all, so the window always gets closed.
    started_ = true;
    // QuickErase is read a second time here, so changing it after the show would make the text and
    // the erase disagree.
    main_->sdk_Burner->Erase(QuickErase, false);
}

void Tfrm_Erase::Timer1Timer()
{
    // Counts the timer's ticks, which arrive only while the event loop runs.
    ++seconds_;
    setStatus(prefix_ + QLatin1Char(' ') + elapsedText(seconds_));
}

} // namespace pyrovane::shell
