#include "engine/job_runner.h"

#include <QMetaObject>
#include <QThread>

namespace pyrovane::engine {

void JobRunner::wait()
{
    if (thread_.joinable())
        thread_.join();
}

bool JobRunner::claim(Kind kind)
{
    Kind idle = Kind::None;
    return running_.compare_exchange_strong(idle, kind);
}

void JobRunner::release()
{
    stopRequested = false;
    running_ = Kind::None;
}

void JobRunner::raise(const std::function<void()>& f)
{
    if (QThread::currentThread() == home_.thread())
        f();
    else
        QMetaObject::invokeMethod(&home_, f, Qt::BlockingQueuedConnection);
}

void JobRunner::post(std::function<void()> f)
{
    QMetaObject::invokeMethod(&home_, std::move(f), Qt::QueuedConnection);
}

void JobRunner::runInBackground(std::function<void()> work)
{
    wait();
    thread_ = std::thread(std::move(work));
}

} // namespace pyrovane::engine
