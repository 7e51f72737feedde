/*
 * Turns what a piece of work throws into an outcome value, and thins out progress reports by
 * elapsed time and by whether the percentage has moved.
 */
#include "engine/jobs/job.h"

#include "engine/engine_error.h"
#include "engine/fs/fs_error.h"

namespace pyrovane::engine::jobs {

Outcome attempt(const std::function<void()>& work, int otherCode)
{
    try {
        work();
        return {};
    } catch (const EngineError& e) {
        return {e.code(), e.what()};
    } catch (const fs::FsError& e) {
        return {e.code(), e.what()};
    } catch (const std::exception& e) {
        return {otherCode, e.what()};
    }
}

bool ProgressPacer::due(int percent)
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    // The second flag holds only on the step up to 100, so a repeated 100 waits out the 250 ms
    // like any unchanged value.
    const bool first = last_ < 0, last = percent == 100 && last_ != 100;
    const auto since = now - lastTime_;
    if (!first && !last && (percent == last_ ? since < milliseconds(250) : since < milliseconds(40)))
        return false;
    last_ = percent;
    lastTime_ = now;
    return true;
}

} // namespace pyrovane::engine::jobs
