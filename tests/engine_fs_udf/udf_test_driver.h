#pragma once

// Builds images for the tests through the image builder and streams them
// into an image file at the session's place.

#include "engine/fs/fs_options.h"
#include "engine/fs/image_layout.h"
#include "engine/fs/project.h"
#include "tests/support/tool_runner.h" // runTool: the independent readers

#include <filesystem>

namespace pyrovane::test {

struct BuiltImage {
    uint32_t sessionStart = 0;
    uint32_t end = 0; // one past the last sector of the session
};

// Builds the project's UDF session into `image`. The file is written from
// the session's first sector on; with `append` the existing content before
// the session start is kept (and zero-filled up to it), as on a medium that
// receives a further session. Sectors that hold only zeros are skipped, so
// images with huge empty files stay sparse. With `headCopy` the head of an
// overwritable medium (sectors 0..271) is then rewritten as the writer
// gives it, so readers starting at sector 256 find this session.
BuiltImage buildUdfImage(fs::Project& project, const fs::BuildOptions& options,
                         const std::filesystem::path& image, bool append = false, bool headCopy = false);

} // namespace pyrovane::test
