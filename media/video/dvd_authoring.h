#pragma once

// Authoring the converted MPEG-2 files into a VIDEO_TS folder with the
// outside program dvdauthor: the description "dvd.xml" and the two runs of
// the program (the titles, then the table of contents).

#include <QString>
#include <QStringList>

#include <atomic>
#include <stdexcept>

namespace pyrovane::vidorra {

class DvdAuthoringError : public std::runtime_error {
public:
    explicit DvdAuthoringError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// "&" first, then "<", ">", the double quote and "'".
QString XmlEscape(const QString& text);

// Writes the description: UTF-8 with a byte-order mark, CR LF after every
// line, one title per non-blank line of `files` (trimmed), each jumping to
// the next. `workFolder` is written as dvdauthor's destination as given.
// Throws DvdAuthoringError: "No video files." for a list without a file
// (nothing is written then), or when the file cannot be written; a file
// that cannot be completed is never left in place.
void WriteDvdAuthorXml(const QString& descriptionPath, const QString& workFolder, const QStringList& files);

// The bytes WriteDvdAuthorXml writes.
QByteArray dvdAuthorXml(const QString& workFolder, const QStringList& files);

// The program file of dvdauthor: the program folder first, then the
// absolute folders of PATH (never the current folder); empty when none has it.
QString findDvdAuthor();

// {"-x", description} for the titles; {"-o", the description's folder
// without its final "/", "-T"} for the table of contents.
QStringList dvdAuthorArguments(const QString& descriptionPath, bool tableOfContents);

struct DvdAuthorRun {
    enum Outcome { Succeeded, NotStarted, Failed, Cancelled };
    Outcome outcome = NotStarted;
    int exitCode = -1;
    QString output; // what the program printed (both channels), for the log
    QString error;  // why it failed, with its last lines; empty on success
    bool ok() const { return outcome == Succeeded; }
};

// Runs dvdauthor once in the description's folder, with VIDEO_FORMAT set to
// PAL or NTSC by the DVD mode, and waits for it in short steps; when
// `stopRequested` becomes true the program is killed and the run ends
// Cancelled. Call it on a worker thread: it blocks until the program ends.
DvdAuthorRun RunDvdAuthor(const QString& descriptionPath, bool tableOfContents, int intPal,
                          const std::atomic<bool>* stopRequested = nullptr);

} // namespace pyrovane::vidorra
