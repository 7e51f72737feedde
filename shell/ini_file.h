#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace pyrovane::shell {

// INI text in memory. Section and key names compare ignoring case; values are
// trimmed and one pair of enclosing double quotes is dropped; there are no
// escapes. Lines that are not sections or pairs (comments, blanks) and the
// order of everything are kept when the text is written back.
class IniDocument {
public:
    IniDocument() = default;
    static IniDocument parse(const QString& text);
    QString toText() const;

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Changes a key in place or appends it to its section (made when missing).
    void setValue(const QString& section, const QString& key, const QString& value);
    bool hasSection(const QString& section) const;
    // Every key of a section with its value, in file order; a key written
    // twice is listed twice (value() gives the first).
    std::vector<std::pair<QString, QString>> pairs(const QString& section) const;

    // Typed readers: a missing key or a value that does not convert gives the
    // default. Integers are decimal, or hexadecimal after "$" or "0x".
    QString readString(const QString& section, const QString& key, const QString& def) const;
    long long readInteger(const QString& section, const QString& key, long long def) const;
    bool readBool(const QString& section, const QString& key, bool def) const;
    QDateTime readDateTime(const QString& section, const QString& key, const QDateTime& def) const;

    void writeInteger(const QString& section, const QString& key, long long value);
    void writeBool(const QString& section, const QString& key, bool value);
    void writeDateTime(const QString& section, const QString& key, const QDateTime& value);

private:
    struct Line {
        QString raw;     // the line as read, for lines kept unchanged
        QString section; // section this line belongs to (or opens)
        QString key;     // empty for a section header or other line
        QString value;
        bool isHeader = false;
    };
    std::vector<Line> lines_;
};

// Converts integer text as the settings file holds it; nullopt when it is
// not a number.
std::optional<long long> parseIniInteger(const QString& text);

// The settings file on disk, shared by every program. Nothing is cached:
// read() reads the file as it is now. update() changes only the keys the
// caller sets: under an exclusive lock file it re-reads the file, applies the
// change, writes a temporary file beside it and renames it over the old one,
// so a concurrent writer's keys survive and a crash never leaves a truncated
// file. The folder is created when missing.
class IniFile {
public:
    explicit IniFile(std::filesystem::path path);
    const std::filesystem::path& path() const { return path_; }

    // The file's content now; a missing file reads as empty. A file that is
    // there but cannot be read reads as empty too, and readFailed() and
    // error() then tell so: its keys are unknown, not absent.
    IniDocument read() const;
    bool readFailed() const { return readFailed_; }
    // Returns false (and leaves the file as it was) when it cannot be written;
    // error() then tells why. A file that cannot be read is never written:
    // replacing it with the keys of one program would lose everything else.
    bool update(const std::function<void(IniDocument&)>& change);
    // Deletes the file under the same lock, so a writer working at that
    // moment cannot put the old content back afterwards. A missing file is
    // not an error.
    bool remove();
    QString error() const { return error_; }

private:
    // Opens and takes the writers' lock file; -1 (and error_ set) when not.
    int takeLock();

    // Reads the file into `doc`: false when it is there but cannot be read.
    bool readInto(IniDocument& doc) const;

    std::filesystem::path path_;
    mutable QString error_;
    mutable bool readFailed_ = false;
};

// Decodes the bytes of a UTF-8 settings file (a byte-order mark is accepted).
QString decodeUtf8Text(const QByteArray& bytes);

} // namespace pyrovane::shell
