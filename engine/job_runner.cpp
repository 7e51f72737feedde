/*
 * Runs background work on one lasting thread and carries calls over to the home thread. The mutex
 * and condition variable guard the handover of a single work item, while claim() and release()
 * keep a separate atomic record of which kind of job is running.
 */
#include "engine/job_runner.h"

#include <QMetaObject>
#include <QThread>

namespace pyrovane::engine {

// Waits for current work before asking the loop to quit. The join happens outside the lock, which
// the loop needs in order to leave.
JobRunner::~JobRunner()
{
    {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [this] { return !working_; });
        quit_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void JobRunner::wait()
{
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return !working_; });
}

void JobRunner::workLoop()
{
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return quit_ || working_; });
        if (!working_)
            return;
        std::function<void()> work = std::move(work_);
        work_ = nullptr;
        guard.unlock();
        // Runs unlocked, so other threads can reach the state meanwhile. An exception escaping
        // here would end the program.
        work();
        work = nullptr; // what the work holds goes before the next may start
        guard.lock();
        working_ = false;
        changed_.notify_all();
    }
}

bool JobRunner::claim(Kind kind)
{
    Kind idle = Kind::None;
    return running_.compare_exchange_strong(idle, kind);
}

void JobRunner::release()
{
    // Cleared before the slot is freed; the other way round could wipe out a stop meant for the
    // next job.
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
    // A blocking queued call to one's own thread would deadlock.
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
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return !working_; });
    work_ = std::move(work);
    working_ = true;
    if (!thread_.joinable())
        thread_ = std::thread([this] { workLoop(); });
    guard.unlock();
    // Worker and waiting callers share one condition variable, so waking just one could miss the
    // worker.
    changed_.notify_all();
}

} // namespace pyrovane::engine
