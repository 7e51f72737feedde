#pragma once

// What a window asked of the keep-awake: each request (true) and release
// (false), in order, recorded instead of sent to the system.

#include "shell/system_critical.h"

#include <QList>

#include <memory>

namespace pyrovane::test {

class KeepAwakeRecord {
public:
    KeepAwakeRecord() : critical(std::make_unique<Backend>(&calls)) {}

    QList<bool> calls;
    shell::TSystemCritical critical; // the object a window's sys_Critical points at

private:
    class Backend : public shell::ExecutionStateBackend {
    public:
        explicit Backend(QList<bool>* calls) : calls_(calls) {}
        void setAwake(bool awake) override { calls_->append(awake); }

    private:
        QList<bool>* calls_;
    };
};

} // namespace pyrovane::test
