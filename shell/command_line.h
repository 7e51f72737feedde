#pragma once

#include <QString>
#include <QStringList>

namespace pyrovane::shell {

// The command-line fields every tool window carries. They are filled once,
// after the window has been made and before it is shown.
struct CommandLine {
    QString CompilationType = QStringLiteral("DATA");
    QString ParamPath;
    QString ParamDrive;
    QString ParamBurn;
    QString ParamName;
    QString ParamExit;

    // Reads the arguments after the program name. An empty (or missing) first
    // argument leaves every later argument unread and the type "DATA".
    static CommandLine parse(const QStringList& arguments);
    // "FILE [DRIVE [-B [-X]]]", the line of the tools that take one file:
    // ParamPath, then ParamDrive, ParamBurn and ParamExit upper-cased. An
    // empty (or missing) first argument leaves the others unread.
    static CommandLine parseFileFirst(const QStringList& arguments);
};

// Drops one trailing "/" (a lone "/" stays: it is the root folder).
QString withoutTrailingDelimiter(const QString& path);

// Text of a recorder-list item: name + ": " + vendor + " " + product.
QString driveItemText(const QString& name, const QString& vendor, const QString& product);

// The recorder name at the start of an item text (everything before ": ").
QString driveNameOfItem(const QString& itemText);

// Whether a drive argument names the recorder of an item: the whole name is
// compared ignoring case, with a leading "/dev/" dropped from both, so "sr0",
// "SR0" and "/dev/sr0" all name "sr0", while "E:" does not name "E".
bool driveArgumentMatches(const QString& itemText, const QString& argument);

// What the start-up does with a source path, tested in this order.
enum class StartPathKind {
    AllEntriesOfFolder, // last character "*": every entry of the folder before it
    HandOverList,       // file name exactly "templist.tmp"
    Folder,             // an existing folder
    Compilation,        // extension ".PVFL" in any letter case
    File                // anything else, added as a file
};

StartPathKind classifyStartPath(const QString& path);

// For a "*" path: the folder part up to and including its last "/", and the
// entries of that folder as folder + name (hidden ones too), in name order.
// A folder that does not exist gives nothing, and so does a path without a
// "/" (it names no folder).
QStringList expandAllEntries(const QString& starPath);

} // namespace pyrovane::shell
