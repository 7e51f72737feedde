/*
 * Runs the engine's layout step on a worker thread while a wait window stays on screen. startWork
 * arms a one-shot timer, its handler starts the thread, and the thread's finished signal closes
 * the window. The window is accepted after a failure too, so its result says nothing about
 * success.
 */
#include "imagecopy/common/frm_prepare.h"

#include "engine/burn_engine.h"
#include "shell/log_view.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <exception>

namespace pyrovane::imagecopy {

Tfrm_Prepare::Tfrm_Prepare(shell::ToolMainWindow* main)
    : WaitWindow(main, shell::Translate(QStringLiteral("Captions"), QStringLiteral("Scanning"),
                                        QStringLiteral("Scanning drives, please wait..."))),
      main_(main)
{
    setObjectName(QStringLiteral("frm_Prepare"));
    // The function is looked up when the worker runs, so a replacement must be in place before the
    // timer fires.
    prepare = [this] { main_->sdk_Burner->Prepare(); };
    tmr_Start = new QTimer(this);
    tmr_Start->setSingleShot(true);
    tmr_Start->setInterval(100);
    connect(tmr_Start, &QTimer::timeout, this, &Tfrm_Prepare::tmr_StartTimer);
}

Tfrm_Prepare::~Tfrm_Prepare()
{
    // The worker uses this object, and destroying a QThread that is still running aborts the
    // program, so wait for it first.
    if (thr_Prepare != nullptr)
        thr_Prepare->wait();
}

void Tfrm_Prepare::startWork()
{
    tmr_Start->start();
}

bool Tfrm_Prepare::busy() const
{
    // Until the worker has been started and has ended, closing would leave
    // the caller reading an error of a layout still running.
    return thr_Prepare == nullptr || !thr_Prepare->isFinished();
}

void Tfrm_Prepare::tmr_StartTimer()
{
    tmr_Start->stop();
    setStatus(shell::Translate(QStringLiteral("Messages"), QStringLiteral("Prepare"),
                               QStringLiteral("Preparing compilation"))
              + QStringLiteral("..."));
    // Lets the new status text be painted before the work begins.
    QCoreApplication::processEvents();
    thr_Prepare = QThread::create([this] { thr_PrepareExecute(); });
    thr_Prepare->setParent(this);
    // The signal comes from the worker, but this window lives in the GUI thread, so the call is
    // queued and accept() runs there.
    connect(thr_Prepare, &QThread::finished, this, &Tfrm_Prepare::thr_PrepareTerminate);
    thr_Prepare->start();
}

void Tfrm_Prepare::thr_PrepareExecute()
{
    // An exception that escaped the thread function would terminate the program.
    try {
        prepare();
    } catch (const std::exception& e) {
        // AddToLog hands a line of another thread to the GUI thread.
        main_->AddToLog(shell::timedLogLine(QStringLiteral("Error... ") + QString::fromUtf8(e.what())),
                        shell::clLogRed);
    }
}

void Tfrm_Prepare::thr_PrepareTerminate()
{
    accept();
}

} // namespace pyrovane::imagecopy
