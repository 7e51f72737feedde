#pragma once

#include <memory>

namespace pyrovane::shell {

// What actually asks the system to stay awake.
class ExecutionStateBackend {
public:
    virtual ~ExecutionStateBackend() = default;
    virtual void setAwake(bool awake) = 0;
};

// The idle-sleep inhibitor of the desktop (portal, else logind).
std::unique_ptr<ExecutionStateBackend> idleSleepBackend();

// Keeps the computer awake while IsCritical is set (during a job).
class TSystemCritical {
public:
    explicit TSystemCritical(std::unique_ptr<ExecutionStateBackend> backend = idleSleepBackend());
    // Clears a request still held, so program end never leaves the system awake.
    virtual ~TSystemCritical();
    TSystemCritical(const TSystemCritical&) = delete;
    TSystemCritical& operator=(const TSystemCritical&) = delete;

    bool IsCritical() const { return FIsCritical; }
    void setIsCritical(bool value);

protected:
    virtual void UpdateExecutionState(bool Critical);

private:
    std::unique_ptr<ExecutionStateBackend> backend_;
    bool FIsCritical = false;
};

// The program's single keep-awake object; it is cleared when the application
// is about to quit and again when the program ends.
TSystemCritical& SystemCritical();

} // namespace pyrovane::shell
