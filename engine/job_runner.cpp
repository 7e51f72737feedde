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

const char* JobRunner::busyText() const
{
    switch (running_.load()) {
    case Kind::Burn: return "A burn is already running";
    case Kind::Erase: return "An erase is running";
    case Kind::Copy: return "A disc copy is running";
    case Kind::Job: return "An extraction or verification is running";
    case Kind::None: break;
    }
    return "";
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
