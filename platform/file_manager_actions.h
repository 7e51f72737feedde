#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pyrovane::platform {

// One context-menu entry of the file managers: a tool of the program folder
// started on the chosen file.
struct FileManagerAction {
    QString tool;           // executable name in the program folder
    QStringList arguments;  // fixed arguments before the file
    QString name;           // menu text
    QStringList mimeTypes;  // empty: every file and folder
};

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
QString userDataHome();

// The Exec value that starts program (an absolute path) with the arguments
// and the chosen file: the path in double quotes with '"', '`', '$' and '\'
// escaped, then key-file escaping, then every '%' doubled; the file is "%f".
// Nothing when the path holds a control character.
std::optional<QString> desktopExecLine(const QString& program, const QStringList& arguments);

// The two files of each action under dataHome, in the order they are written:
// file-manager/actions/pyrovane-<tool>.desktop (FileManager-Actions) and
// kio/servicemenus/pyrovane-<tool>.desktop (Dolphin).
QStringList fileManagerActionFiles(const QString& dataHome, const std::vector<FileManagerAction>& actions);

// Registered: any of the files is present.
bool fileManagerActionsRegistered(const QString& dataHome, const std::vector<FileManagerAction>& actions);

struct ActionRegistration {
    bool ok = true;
    QString error; // the file and the reason, when not ok
};

// Writes the files of every action whose tool is an executable of the
// program folder (others are skipped). Each file is replaced atomically; the
// service menus get mode 0755, since Dolphin ignores one that is not
// executable, the others 0644. When a write fails, every file written by
// this call is removed again. Nothing is started.
ActionRegistration registerFileManagerActions(const QString& programFolder, const QString& dataHome,
                                              const std::vector<FileManagerAction>& actions);

// Deletes exactly the files of the actions; other files stay.
ActionRegistration unregisterFileManagerActions(const QString& dataHome,
                                                const std::vector<FileManagerAction>& actions);

} // namespace pyrovane::platform
