/*
 * Gives the tests short calls that append folders and files with fixed dates to a compilation
 * tree, and a text form of the tree for comparing whole states.
 */
#pragma once

#include "compilation/model/compilation_tree.h"

#include <QDateTime>

namespace pyrovane::compilation::test {

inline QDateTime when(int day, int hour = 10)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 5, 0));
}

inline pugi::xml_node dir(pugi::xml_node parent, const char* name, const char* parameter = "")
{
    return CompilationTree::AppendDir(parent, QString::fromUtf8(name), when(1), false,
                                      QString::fromUtf8(parameter));
}

inline pugi::xml_node file(pugi::xml_node parent, const char* name, std::int64_t size,
                           const char* parameter = "", int day = 1)
{
    const QString n = QString::fromUtf8(name);
    const QString p = QString::fromUtf8(parameter);
    // An imported item ("m") gets its own tree path as source, such as \Docs\disc.txt, or \old.txt
    // at the root, where NodePath is empty; other files get a path like /src/own.
    const QString source = p == QLatin1String("m")
        ? CompilationTree::NodePath(parent) + QLatin1Char('\\') + n
        : QStringLiteral("/src/") + n;
    return CompilationTree::AppendFile(parent, n, when(day), false, size, source, p);
}

inline std::string serialized(const CompilationTree& tree)
{
    struct Out : pugi::xml_writer {
        std::string s;
        // pugixml may deliver the output in several pieces, so each one is appended.
        void write(const void* data, size_t size) override { s.append(static_cast<const char*>(data), size); }
    } out;
    tree.document().save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.s;
}

} // namespace pyrovane::compilation::test
