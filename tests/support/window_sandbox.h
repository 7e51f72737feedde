#pragma once

// The sandbox of an in-process window test: a temporary APPDATA with a
// settings file and a folder of virtual recorders, both set in this
// process's environment while it lives, and pyrovane-vrec to prepare the
// recorders and to export what a burn wrote for the independent readers.

#include "tests/support/qt_tools.h"
#include "tests/support/temp_dir.h"

#include <QDebug>

#include <filesystem>
#include <string>

namespace pyrovane::test {

class WindowSandbox {
public:
    // `appDataName` names the APPDATA folder in the sandbox (blanks and
    // signs in it test the paths the programs build from it).
    explicit WindowSandbox(const std::string& prefix, const std::string& appDataName = "appdata",
                             const std::string& settingsLines = "Eject=0\nSleep=0\n")
        : dir(prefix), appData(dir / appDataName), recorders(dir / "rec")
    {
        std::filesystem::create_directories(appData);
        std::filesystem::create_directories(recorders);
        qputenv("APPDATA", appData.string().c_str());
        qputenv("PYROVANE_VIRTUAL_RECORDERS", recorders.string().c_str());
        settings(settingsLines);
    }
    ~WindowSandbox()
    {
        qunsetenv("APPDATA");
        qunsetenv("PYROVANE_VIRTUAL_RECORDERS");
    }
    WindowSandbox(const WindowSandbox&) = delete;
    WindowSandbox& operator=(const WindowSandbox&) = delete;

    std::filesystem::path settingsFile() const { return appData / "Pyrovane/Pyrovane/pyrovane.ini"; }
    // Replaces the settings file: [Pyrovane] with these lines.
    void settings(const std::string& lines) { writeFile(settingsFile(), "[Pyrovane]\n" + lines); }
    QString settingsText() const { return QString::fromStdString(readFile(settingsFile())); }
    QString logText() const { return QString::fromStdString(readFile(appData / "Pyrovane/Pyrovane/log.txt")); }

    bool vrec(const QStringList& args, QString* out = nullptr) const
    {
        const Command c = run(QStringLiteral(PYROVANE_PROGRAM_DIR "/pyrovane-vrec"), args);
        if (out)
            *out = c.out;
        if (c.exitCode != 0)
            qWarning().noquote() << "pyrovane-vrec" << args.join(' ') << "failed:" << c.out;
        return c.exitCode == 0;
    }
    QString recorderPath(const QString& name = QStringLiteral("E")) const
    {
        return qpath(recorders / name.toStdString());
    }
    QString show(const QString& name = QStringLiteral("E")) const
    {
        QString out;
        vrec({"show", recorderPath(name)}, &out);
        return out;
    }
    // The medium as an image file (name + ".img", or `file`) in the sandbox.
    QString exportImage(const QString& name = QStringLiteral("E"), const QString& file = {}) const
    {
        const QString image = qpath(dir / (file.isEmpty() ? name + ".img" : file).toStdString());
        return vrec({"export", recorderPath(name), image}) ? image : QString();
    }

    TempDir dir;
    std::filesystem::path appData;
    std::filesystem::path recorders;
};

} // namespace pyrovane::test
