#pragma once

// Read-back verification: reads every file of the written medium through the
// engine's medium file view and reports each one that cannot be read to its
// end. It checks readability only; nothing is compared with the sources.
// Links are neither walked nor read: the walk stays on the medium.
// Runs on the GUI thread and processes pending events between entries and
// blocks, which is where a Cancel is noticed.

#include "engine/burn_engine.h"
#include "shell/log_view.h"

#include <QString>
#include <functional>
#include <optional>

namespace pyrovane::compilation {

struct VerifyOutcome {
    int checked = 0;    // int_CheckedFiles
    int unreadable = 0; // int_UnreadableFiles
    bool cancelled = false;
    bool listable = true; // the root of the medium could be listed
    // File systems the disc must hold that cannot be read, or that do not
    // list the files the first one does.
    int brokenFileSystems = 0;
};

// Why a file could not be read to its end: opening or reading it failed, its
// data stopped before the size its folder gives, or a Cancel interrupted it.
enum class UnreadableKind { CannotRead, EndedEarly, Interrupted };

// What the verification shows while it runs.
struct VerifyDisplay {
    std::function<void()> processEvents;
    std::function<void(const QString& name)> currentFile;   // lbl_Buffer
    std::function<void(int checked)> checkedCount;          // lbl_Written, prg_Disc
    std::function<void(int percent)> filePercent;           // prg_Buffer, lbl_UsageValue
    std::function<void(const QString& line, shell::TColor colour)> log;
    // Optional: each file met, before it is read (disc path, size).
    std::function<void(const QString& discPath, int64_t size)> fileMet;
    // Optional: given, it is called for every file that was not read to its
    // end, in place of the log line.
    std::function<void(const QString& discPath, UnreadableKind kind)> fileUnreadable;
    // Optional: a folder below the root that could not be listed.
    std::function<void(const QString& discPath)> folderUnreadable;
};

class ReadBackVerifier {
public:
    // `drivePrefix` is put before the disc path in messages ("E:").
    // `written` names the file systems the burn wrote (fstUDF, fstISO9660):
    // where the view can tell them apart, the files are read through each
    // of them in turn, so a bridge disc whose one side cannot be read fails
    // although the other reads well. A file counts as checked (and is met)
    // once, in the first of them.
    ReadBackVerifier(engine::TMediumFileView& view, QString drivePrefix, VerifyDisplay display,
                     engine::TFileSystems written = {});

    VerifyOutcome run();
    // Cancel: the current file stops after its block, no further entry is read.
    void stop() { stopRequested_ = true; }
    bool stopRequested() const { return stopRequested_; }

    QString textUnableRead = QStringLiteral("Unable to read file");
    // %1 names the file system ("ISO 9660", "UDF").
    QString textFileSystemUnreadable = QStringLiteral("The %1 file system of the disc cannot be read");
    // %1 and %2 name the file systems, %3 and %4 their numbers of files.
    QString textFileSystemsDiffer = QStringLiteral("The %1 file system lists %3 files, the %2 file system %4");

private:
    // Reads every file below the root; returns the number of files met
    // (checked ones count in `outcome` only when `counting`), or -1 when
    // the root cannot be listed.
    int verifyFiles(VerifyOutcome& outcome, bool counting);
    // Empty when the file was read from its first byte to its last.
    std::optional<UnreadableKind> checkFile(const QString& discPath, int64_t size);
    void pump() const;

    engine::TMediumFileView& view_;
    QString drivePrefix_;
    VerifyDisplay display_;
    engine::TFileSystems written_;
    bool stopRequested_ = false;
};

// The result line: "Verify process failed" (red) when a file was unreadable,
// a file system could not be read or none was checked; a stopped run that
// found nothing wrong is reported as cancelled, never as a success.
struct VerifyResultTexts {
    QString failed = QStringLiteral("Verify process failed");
    QString success = QStringLiteral("Verify process completed successfully");
    QString cancelled = QStringLiteral("Verify process cancelled");
    QString checked = QStringLiteral("files checked");
};
std::pair<QString, shell::TColor> verifyResultLine(const VerifyOutcome& outcome,
                                                  const VerifyResultTexts& texts = {});

// The file systems a burn of `type` writes, as the verifier is given them.
engine::TFileSystems writtenFileSystems(engine::TProjectType type);

} // namespace pyrovane::compilation
