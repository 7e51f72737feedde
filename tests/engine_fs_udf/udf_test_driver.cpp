/*
 * Prepares an image from the project, streams it into the file at the session's byte offset, and
 * optionally writes the head over the file's start.
 */
#include "udf_test_driver.h"

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "tests/support/sparse_sink.h"

namespace pyrovane::test {

BuiltImage buildUdfImage(fs::Project& project, const fs::BuildOptions& options, const std::filesystem::path& image,
                         bool append, bool headCopy)
{
    fs::ImageBuilder builder(project, options);
    builder.prepare();
    {
        // The sink's scope ends before the head's sink opens the same file.
        SparseFileSink sink(image, uint64_t{options.sessionStart} * fs::kSectorSize, append, true);
        builder.write(sink);
        sink.finish();
    }
    if (headCopy) {
        // The head replaces sectors 0..271 as a whole, zeros included.
        SparseFileSink head(image, 0, true, false);
        builder.writeHead(head);
    }
    return BuiltImage{options.sessionStart, builder.layout().end()};
}

} // namespace pyrovane::test
