#pragma once

// A small tree for playlist and CUE sheet tests:
//   lists/            the folder of the list files
//     rel.mp3  _intro.mp3  Ärzte.mp3  beyond.mp3  text.mp3 (plain text)
//     back\slash.mp3  (a name holding a backslash)
//     sub/a b.flac
//     fifo.wav        (a FIFO)
//     dir.mp3/        (a folder)
//   music/x.ogg

#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>

#include <sys/stat.h>

namespace pyrovane::test {

class ListTree {
public:
    ListTree()
    {
        for (const char* name : {"lists/rel.mp3", "lists/_intro.mp3", "lists/\xC3\x84rzte.mp3",
                                 "lists/beyond.mp3", "lists/back\\slash.mp3", "lists/sub/a b.flac",
                                 "music/x.ogg"})
            writeFile(tmp / name, "audio");
        writeFile(tmp / "lists/text.mp3", "this is a text file, not audio\n");
        std::filesystem::create_directories(tmp / "lists/dir.mp3");
        ::mkfifo((tmp / "lists/fifo.wav").c_str(), 0600);
    }

    // Absolute path of a file of the tree, as the readers give it.
    QString path(const std::string& relative) const { return qpath(tmp / relative); }
    QString lists() const { return qpath(tmp / "lists"); }
    const std::filesystem::path& root() const { return tmp.path(); }

    // Writes a list file into lists/ and returns its path.
    QString write(const std::string& name, const QByteArray& bytes) const
    {
        writeFile(tmp / "lists" / name, bytes.toStdString());
        return path("lists/" + name);
    }

    static QString qpath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

private:
    TempDir tmp{"pyrovane-lists"};
};

} // namespace pyrovane::test
