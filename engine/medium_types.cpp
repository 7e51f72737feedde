#include "engine/burn_engine_records.h"

#include "engine/devices/medium_records.h"

namespace pyrovane::engine {

namespace {

// The device layer's type for a component code; nothing for a code no
// medium has.
bool known(int code) { return code > 0 && code <= devices::kLastMediumType; }
devices::MediumType typeOf(int code) { return static_cast<devices::MediumType>(code); }

} // namespace

bool isErasableType(int code) { return known(code) && devices::isErasable(typeOf(code)); }
bool isOverwritableType(int code) { return known(code) && devices::isOverwritable(typeOf(code)); }
bool isAppendableType(int code) { return known(code) && devices::isAppendable(typeOf(code)); }

QString mediumTypeName(TMediumTypeCode code)
{
    return known(code) ? QString::fromLatin1(devices::mediumTypeName(typeOf(code))) : QString();
}

} // namespace pyrovane::engine
