#pragma once

// Small compilation trees for the spanning tests, built with the model's own
// element writers so the attributes are those a real compilation has.

#include "compilation/model/compilation_tree.h"

#include <QDateTime>
#include <QString>

namespace partiva_test {

using pyrovane::compilation::CompilationTree;

inline pugi::xml_node file(pugi::xml_node parent, const QString& name, std::int64_t size,
                           const QString& parameter = QString())
{
    return CompilationTree::AppendFile(parent, name, QDateTime::currentDateTime(), false, size,
                                       "/src/" + name, parameter);
}

inline pugi::xml_node dir(pugi::xml_node parent, const QString& name)
{
    return CompilationTree::AppendDir(parent, name, QDateTime::currentDateTime(), false);
}

} // namespace partiva_test
