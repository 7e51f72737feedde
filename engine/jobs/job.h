#pragma once

// What every job of the engine shares. A job is one operation on a device
// (a data burn, an erase, closing a session, ...): a plain object that gets
// its device, its project and its options, runs on the thread that calls
// it, reports progress and its outcome through callbacks and knows nothing
// of the component or of any window, so a test drives it on its own. The
// component turns the callbacks into its events.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace pyrovane::engine::jobs {

struct Progress {
    int percent = 0;          // 0..100
    double bytesDone = 0;
    double bytesTotal = 0;    // known from the first report
    float deviceBuffer = 0;   // fill of the drive's own buffer, 0..100
    float cache = 0;          // fill of the engine's cache, 0..100
};

// The callbacks a job reports through, on the job's thread; an empty one
// is not called. A callback may block (the component waits for its GUI
// thread there), so a job calls them only between units of work.
struct JobEvents {
    std::function<void(const Progress&)> progress;
    // The written track is being closed; follows the last progress report.
    std::function<void()> finalizing;
};

// How a job ended: code 0 and no text, or an engine error number with a
// text a user can act on.
struct Outcome {
    int code = 0;
    std::string text;
    bool ok() const { return code == 0; }
};

// Runs `work` and turns what it throws into the outcome: an engine or
// device error and a builder or reader error keep their number, anything
// else becomes `otherCode` with its text.
Outcome attempt(const std::function<void()>& work, int otherCode);

// Which progress reports go out. Each report may stop the job until the
// GUI thread has handled it, so a fast job (an image on a local disk passes
// one per cent every millisecond or two) is not made to wait for each per
// cent: a changed value goes out at most every 40 ms, an unchanged one at
// most every 250 ms, which is still more often than any tool redraws. The
// first report and the one at 100 per cent always go out.
class ProgressPacer {
public:
    bool due(int percent);

private:
    int last_ = -1;
    std::chrono::steady_clock::time_point lastTime_;
};

} // namespace pyrovane::engine::jobs
