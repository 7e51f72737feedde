/*
 * Walks a disc's folders through the medium view and reads back each listed file, once per file
 * system that can be selected. `run` plans the passes, `verifyFiles` walks the tree for one pass,
 * and `checkFile` reads one file; their findings collect in a single `VerifyOutcome`, which
 * `verifyResultLine` turns into the closing message. Between entries and blocks `pump` lets events
 * run, so `stopRequested_` can change in the middle of the work and is tested again after it.
 * Nothing resets that flag, so a stopped verifier cannot be run again.
 */
#include "compilation/burn/verify.h"

#include "compilation/burn/prepare_walk.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace pyrovane::compilation {

using namespace pyrovane::engine;

ReadBackVerifier::ReadBackVerifier(TMediumFileView& view, QString drivePrefix,
                                   VerifyDisplay display, TFileSystems written)
    : view_(view), drivePrefix_(std::move(drivePrefix)), display_(std::move(display)), written_(written)
{
}

void ReadBackVerifier::pump() const
{
    if (display_.processEvents)
        display_.processEvents();
}

namespace {

QString fileSystemName(TFileSystemFlag fs)
{
    return fs == fstUDF ? QStringLiteral("UDF") : QStringLiteral("ISO 9660");
}

} // namespace

VerifyOutcome ReadBackVerifier::run()
{
    VerifyOutcome outcome;
    // One pass through the view's own choice, unless the view tells its
    // file systems apart: then one pass through each that was written.
    const TFileSystems held = view_.FileSystems();
    // An empty entry means that no file system is selected and the view keeps its own choice.
    std::vector<std::optional<TFileSystemFlag>> passes;
    if (held.empty() || written_.empty()) {
        passes.push_back(std::nullopt);
    } else {
        // The order decides which pass is the counting one: UDF when it was written and is held,
        // otherwise ISO 9660.
        for (TFileSystemFlag fs : {fstUDF, fstISO9660}) {
            if (!written_.contains(fs))
                continue;
            if (held.contains(fs)) {
                passes.push_back(fs);
                continue;
            }
            // `log` is called without a test, unlike the other callbacks, so the caller must
            // supply it even when `fileUnreadable` is given.
            ++outcome.brokenFileSystems;
            display_.log(textFileSystemUnreadable.arg(fileSystemName(fs)), shell::clLogRed);
        }
    }
    int firstFiles = -1;
    for (size_t i = 0; i < passes.size() && !stopRequested_; ++i) {
        // Only the pass at index 0 counts. If it cannot be listed, a second pass still reads its
        // files, but `checked` stays 0 and the result line reports a failure.
        const int files = !passes[i] || view_.UseFileSystem(*passes[i]) ? verifyFiles(outcome, i == 0) : -1;
        if (files < 0) {
            // The first pass may have no file system to name, so it only clears `listable`; a
            // later pass always has one.
            if (i == 0) {
                outcome.listable = false;
            } else {
                ++outcome.brokenFileSystems;
                display_.log(textFileSystemUnreadable.arg(fileSystemName(*passes[i])), shell::clLogRed);
            }
            continue;
        }
        if (firstFiles < 0) {
            // A stopped pass returns a partial count, which must not be compared. With 12 files in
            // UDF and 10 in ISO 9660, an unstopped run logs both numbers and adds one broken file
            // system.
            firstFiles = files;
        } else if (files != firstFiles && !stopRequested_) {
            ++outcome.brokenFileSystems;
            display_.log(textFileSystemsDiffer.arg(fileSystemName(*passes[0]), fileSystemName(*passes[i]))
                             .arg(firstFiles)
                             .arg(files),
                         shell::clLogRed);
        }
    }
    if (passes.empty())
        outcome.listable = false;
    outcome.cancelled = stopRequested_;
    return outcome;
}

// Folders are read on a stack of the walk's own, as a crafted disc may nest
// them deeper than the thread's stack.
int ReadBackVerifier::verifyFiles(VerifyOutcome& outcome, bool counting)
{
    struct Folder {
        QString path;
        QList<TFileEntry> entries;
        qsizetype next = 0;
    };
    std::vector<Folder> stack(1);
    stack.back().path = QStringLiteral("\\");
    if (!view_.List(stack.back().path, stack.back().entries))
        return -1;
    int files = 0;
    while (!stack.empty()) {
        if (stopRequested_)
            break;
        Folder& folder = stack.back();
        if (folder.next >= folder.entries.size()) {
            stack.pop_back();
            continue;
        }
        // The entry is copied and the path built before `push_back`, which may move the stack's
        // folders and leave `folder` dangling.
        const TFileEntry entry = folder.entries[folder.next++];
        pump();
        if (stopRequested_)
            break;
        if (entry.FileName.isEmpty() || entry.FileName == QLatin1String(".")
            || entry.FileName == QLatin1String("..") || entry.Attrib.contains(ftSymLink))
            continue;
        const QString path = joinDiscPath(folder.path, entry.FileName);
        if (entry.Attrib.contains(ftDirectory)) {
            Folder sub;
            sub.path = path;
            if (view_.List(path, sub.entries))
                stack.push_back(std::move(sub));
            else if (display_.folderUnreadable)
                display_.folderUnreadable(path);
            continue;
        }
        ++files;
        if (counting && display_.fileMet)
            display_.fileMet(path, entry.FileSize);
        if (display_.currentFile)
            display_.currentFile(entry.FileName);
        if (const auto failure = checkFile(path, entry.FileSize)) {
            // Failures are added in every pass, so a file unreadable through both file systems
            // adds 2 here but only 1 to `checked`, which includes failed files.
            ++outcome.unreadable;
            if (display_.fileUnreadable)
                display_.fileUnreadable(path, *failure);
            else
                display_.log(textUnableRead + QLatin1Char(' ') + drivePrefix_ + path, shell::clLogRed);
        }
        if (counting) {
            ++outcome.checked;
            if (display_.checkedCount)
                display_.checkedCount(outcome.checked);
        }
    }
    return files;
}

namespace {

// Thrown out of the read when Cancel comes in the middle of a file, so a
// large file does not go on being read with the window frozen.
struct StopReading {};

} // namespace

std::optional<UnreadableKind> ReadBackVerifier::checkFile(const QString& discPath, int64_t size)
{
    if (display_.filePercent)
        display_.filePercent(0);
    int64_t total = 0;
    try {
        const bool complete = view_.ReadFile(
            discPath,
            [&](const uint8_t*, size_t block) {
                total += static_cast<int64_t>(block);
                // Testing the size avoids a division by zero for empty files, and the cap keeps
                // the value at 100 if more data arrives than listed: 1000 of 4000 bytes gives 25.
                if (display_.filePercent && size > 0)
                    display_.filePercent(static_cast<int>(std::min<int64_t>(total, size) * 100 / size));
                pump();
                // Once all the listed bytes have arrived, a Cancel no longer marks this file as
                // interrupted; the walk stops before the next entry instead.
                if (stopRequested_ && total < size)
                    throw StopReading{};
            },
            nullptr);
        if (!complete)
            return UnreadableKind::CannotRead;
        // A read that ends before the size the directory gives is a file
        // that cannot be read to its end, whatever the view answers.
        if (total < size)
            return UnreadableKind::EndedEarly;
        return std::nullopt;
    } catch (const StopReading&) {
        return UnreadableKind::Interrupted;
    }
}

std::pair<QString, shell::TColor> verifyResultLine(const VerifyOutcome& o,
                                                  const VerifyResultTexts& t)
{
    // Failure is tested before cancellation, so a stopped run with an unreadable file, a broken
    // file system or nothing checked gets the failed line.
    if (o.unreadable > 0 || o.checked <= 0 || o.brokenFileSystems > 0)
        return {t.failed, shell::clLogRed};
    const QString count = QStringLiteral(" (%1 %2)").arg(o.checked).arg(t.checked);
    if (o.cancelled)
        return {t.cancelled + count, shell::clLogRed};
    return {t.success + count, shell::clLogGreen};
}

TFileSystems writtenFileSystems(TProjectType type)
{
    TFileSystems written;
    // `ptUDFDVD` yields UDF alone, `ptISOUDF` both, and any other type ISO 9660 alone, so the set
    // is never empty.
    written.set(fstUDF, type == ptUDFDVD || type == ptISOUDF);
    written.set(fstISO9660, type != ptUDFDVD);
    return written;
}

} // namespace pyrovane::compilation
