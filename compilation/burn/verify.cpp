#include "compilation/burn/verify.h"

#include "compilation/burn/prepare_walk.h"

#include <algorithm>

namespace pyrovane::compilation {

using namespace pyrovane::engine;

ReadBackVerifier::ReadBackVerifier(TMediumFileView& view, QString drivePrefix,
                                   VerifyDisplay display)
    : view_(view), drivePrefix_(std::move(drivePrefix)), display_(std::move(display))
{
}

void ReadBackVerifier::pump() const
{
    if (display_.processEvents)
        display_.processEvents();
}

VerifyOutcome ReadBackVerifier::run()
{
    VerifyOutcome outcome;
    QList<TFileEntry> root;
    if (!view_.List(QStringLiteral("\\"), root)) {
        outcome.listable = false;
        return outcome;
    }
    verifyFiles(QStringLiteral("\\"), outcome);
    outcome.cancelled = stopRequested_;
    return outcome;
}

void ReadBackVerifier::verifyFiles(const QString& discPath, VerifyOutcome& outcome)
{
    QList<TFileEntry> entries;
    if (!view_.List(discPath, entries)) {
        if (display_.folderUnreadable)
            display_.folderUnreadable(discPath);
        return;
    }
    for (const TFileEntry& entry : entries) {
        if (stopRequested_)
            return;
        pump();
        if (stopRequested_)
            return;
        if (entry.FileName.isEmpty() || entry.FileName == QLatin1String(".")
            || entry.FileName == QLatin1String("..") || entry.Attrib.contains(ftSymLink))
            continue;
        const QString path = joinDiscPath(discPath, entry.FileName);
        if (entry.Attrib.contains(ftDirectory)) {
            verifyFiles(path, outcome);
            continue;
        }
        if (display_.fileMet)
            display_.fileMet(path, entry.FileSize);
        if (display_.currentFile)
            display_.currentFile(entry.FileName);
        if (const auto failure = checkFile(path, entry.FileSize)) {
            ++outcome.unreadable;
            if (display_.fileUnreadable)
                display_.fileUnreadable(path, *failure);
            else
                display_.log(textUnableRead + QLatin1Char(' ') + drivePrefix_ + path, shell::clLogRed);
        }
        ++outcome.checked;
        if (display_.checkedCount)
            display_.checkedCount(outcome.checked);
    }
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
                if (display_.filePercent && size > 0)
                    display_.filePercent(static_cast<int>(std::min<int64_t>(total, size) * 100 / size));
                pump();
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
    if (o.unreadable > 0 || o.checked <= 0)
        return {t.failed, shell::clLogRed};
    const QString count = QStringLiteral(" (%1 %2)").arg(o.checked).arg(t.checked);
    if (o.cancelled)
        return {t.cancelled + count, shell::clLogRed};
    return {t.success + count, shell::clLogGreen};
}

} // namespace pyrovane::compilation
