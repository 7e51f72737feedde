#pragma once

// What the in-process window tests share: paths as Qt strings, running an
// independent reader or pyrovane-vrec and collecting its output, the files
// of an extracted tree, and a watch on windows as they are shown.

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>

namespace pyrovane::test {

inline QString qpath(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}

struct Command {
    int exitCode = -1; // -1 when it did not exit normally in time
    QString out;       // stdout and stderr together
};

// Runs a program (found on PATH, or a full path) with an argument list,
// never through a shell; a program still running after `timeoutMs` is killed.
inline Command run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Command c;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return c;
    }
    c.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.out = QString::fromUtf8(p.readAll());
    return c;
}

// The files below `root`, hidden ones too: relative path ("/" joined, in
// lower case when asked) -> bytes.
inline std::map<QString, QByteArray> filesOf(const QString& root, bool lowerCasePaths = false)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QString relative = QDir(root).relativeFilePath(path);
        files[lowerCasePaths ? relative.toLower() : relative] = f.readAll();
    }
    return files;
}

// Calls back when a widget is about to be shown, before its own show event
// (also a window shown for a moment only, which a polling answerer misses).
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void(QObject*)> onShow) : onShow_(std::move(onShow))
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            onShow_(o);
        return false;
    }

private:
    std::function<void(QObject*)> onShow_;
};

} // namespace pyrovane::test
