#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pyrovane::shell {

// The language file of a program: the first "*.lng" (by name) of its folder
// and the code page its [Language] section names.
struct LanguageFile {
    QString path;     // empty when the folder holds none
    int codePage = 0; // 0: a byte-order mark decides, else the system encoding
};

// Looks for the language file in a folder and reads its code page.
LanguageFile findLanguageFile(const QString& folder);

// Finds the language file of the program folder and makes it the one every
// lookup of this program uses (run once when a main window is created).
LanguageFile GetTranslation(const QString& programFolder);

// The language file the program's lookups use; set once by the main window.
void setCurrentLanguage(const LanguageFile& language);
LanguageFile currentLanguage();

// The text of Key in Section of the current language file, else Default. The
// file is read anew on every call, so an edit shows at the next lookup; a
// missing or undecodable file gives the default. A key present with an empty
// value gives the empty text.
QString Translate(const QString& Section, const QString& Key, const QString& Default);

// The same lookup in a given file.
QString translateFrom(const LanguageFile& language, const QString& section, const QString& key,
                      const QString& def);

// Decodes language-file bytes: with a code page above 0 by that code page
// (65001 is UTF-8; a byte-order mark of that encoding is skipped), else by a
// byte-order mark (UTF-8, UTF-16) or the system encoding. Nothing when the
// code page is unknown or the bytes are not valid in it.
std::optional<QString> decodeLanguageText(const QByteArray& bytes, int codePage);

} // namespace pyrovane::shell
