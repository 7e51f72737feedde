#pragma once

#include "engine/fs/name_space_writer.h"

#include <memory>

namespace pyrovane::fs {

// The ISO 9660 name spaces of an image: the primary volume (levels 1, 2, 3
// and long names, with Rock Ridge when asked for), the Joliet volume and the
// El Torito boot catalog.
std::unique_ptr<NameSpaceWriter> makeIsoWriter(const BuildOptions& options);

} // namespace pyrovane::fs
