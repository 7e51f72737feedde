#pragma once

#include <QString>

namespace pyrovane::platform {

struct PowerOffResult {
    bool ok = false;
    QString error; // the session manager's refusal or why it was not reached
};

// Asks login1 on the system bus for a normal power-off (no forced end of
// other sessions, no interactive authorisation). The answer is returned so
// the caller can log a refusal.
PowerOffResult requestPowerOff();

} // namespace pyrovane::platform
