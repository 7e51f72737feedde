/*
 * Reads each regular file below a disc path and drops the bytes: a file passes when the reader
 * gets through it without an exception. run() resolves the path into a tree and walks its nodes in
 * order, reporting through the callbacks. A damaged item is reported and the walk goes on, while
 * an invalid path or a stop request ends the job with a code.
 */
#include "engine/jobs/verify_files_job.h"

#include "engine/engine_error.h"
#include "engine/fs/fs_error.h"

namespace pyrovane::engine::jobs {

namespace {

const char* const kAbortedText = "The verification was aborted by the user";

// Thrown out of the data callback to leave readFile() midway. It does not derive from
// std::exception, so the handler for unreadable files cannot take it for one.
struct Stopped {};

} // namespace

VerifyFilesJob::VerifyFilesJob(fs::VolumeReader& reader, std::string source)
    : folders_(reader), source_(std::move(source))
{
}

Outcome VerifyFilesJob::run(const std::atomic<bool>& stop, const JobEvents& events, const VerifyEvents& verify)
{
    DiscPath path;
    if (!attempt([&] { path = splitDiscPath(source_, true); }, eeInvalidArgument).ok())
        return {eeInvalidArgument, "Not a path on the disc: " + source_};
    auto failed = [&](const std::string& where, const std::string& error) {
        if (verify.failed)
            verify.failed(where, error);
    };
    FolderTree tree;
    const Outcome found = attempt([&] { tree = folders_.tree(folders_.resolve(path)); }, eeReadError);
    // Failing to find or list the path is a result of the verification: it goes to the callback,
    // and the outcome stays ok.
    if (!found.ok()) {
        failed(path.text(), found.text);
        return {};
    }
    ProgressPacer pacer;
    uint64_t done = 0;
    auto report = [&](bool always) {
        if (!events.progress)
            return;
        // With 300 of 1200 bytes read this gives 25; a tree without file bytes counts as complete,
        // which also avoids dividing by zero.
        const int percent = tree.fileBytes ? static_cast<int>(done * 100 / tree.fileBytes) : 100;
        // due() stands first so that it also runs for forced reports and records their value and
        // time.
        if (pacer.due(percent) || always)
            events.progress({percent, static_cast<double>(done), static_cast<double>(tree.fileBytes), 0, 0});
    };
    report(true);
    for (const FolderTree::Node& node : tree.nodes) {
        if (stop)
            return {eeAborted, kAbortedText};
        if (!node.error.empty()) {
            failed(node.path, node.error);
            continue;
        }
        if (node.item.entry.isDir || !isRegularFile(node.item.entry))
            continue;
        try {
            folders_.reader().readFile(node.item.entry, [&](const uint8_t*, size_t size) {
                if (stop)
                    throw Stopped{};
                done += size;
                report(false);
            });
            if (verify.fileRead)
                verify.fileRead(node.path);
        } catch (const Stopped&) {
            return {eeAborted, kAbortedText};
        } catch (const std::exception& e) {
            failed(node.path, e.what());
        }
    }
    report(true);
    return {};
}

} // namespace pyrovane::engine::jobs
