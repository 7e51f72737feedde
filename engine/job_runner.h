#pragma once

// How the component runs its jobs: one at a time; a burn, a disc copy and a
// disc image on the thread that asked for it; an erase, an extraction, a
// verification and a saved track on an engine thread of its own. What a job
// reports reaches the thread the component lives on (the GUI thread): from
// another thread the job waits until the handler has returned, so handlers
// may call back into the component; from the GUI thread it is a direct call,
// so the runner never waits for the GUI thread on the GUI thread. Stopping
// only raises a flag and never waits.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace pyrovane::engine {

class JobRunner {
public:
    enum class Kind { None, Burn, Erase, Copy, Job };

    explicit JobRunner(QObject& home) : home_(home) {}
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    Kind running() const { return running_; }
    bool busy() const { return running_ != Kind::None; }
    // Marks a job of `kind` as running; false when one runs already.
    bool claim(Kind kind);
    // The job has ended; a stop request for it is forgotten.
    void release();
    // Why a job of another kind cannot start now.
    const char* busyText() const;

    // Runs `f` on the home thread and returns once it has run.
    void raise(const std::function<void()>& f);
    // Hands `f` to the home thread and returns at once.
    void post(std::function<void()> f);
    // Runs `work` on the engine thread, once the previous one has ended.
    void runInBackground(std::function<void()> work);
    // Returns once the work of the engine thread has ended.
    void wait();

    std::atomic<bool> stopRequested{false};

private:
    void workLoop();

    QObject& home_;
    std::atomic<Kind> running_{Kind::None};
    // One engine thread for the component's life, started by the first
    // background work: jobs that follow each other closely (the items of a
    // folder extracted one by one) do not each start a thread of their own.
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> work_;
    bool working_ = false;
    bool quit_ = false;
};

} // namespace pyrovane::engine
