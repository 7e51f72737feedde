#pragma once

#include <QString>

#include <filesystem>

// A file-system path as the Qt text the shell's functions take.
inline QString q(const std::filesystem::path& p)
{
    return QString::fromStdString(p.string());
}
