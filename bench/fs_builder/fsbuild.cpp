// Command-line front end of the file-system builder: builds an image of a
// folder so the builder can be timed as a process beside other tools.
//
//   pyrovane-fsbuild [-J] [-R] [-udf|-udf-only] [-level 1|2|3|long] [-D] [-suffix]
//                    [-V label] [-boot IMAGE] -o IMAGE FOLDER

#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = pyrovane::fs;

namespace {

// Adds the contents of `folder` below the disc folder `discPath`, in the
// order the directory lists them.
void addFolder(fs::Project& project, const std::filesystem::path& folder, const std::string& discPath)
{
    // A folder that cannot be opened gives an end iterator here instead of an exception, so the
    // loop body is skipped and the error surfaces in the check after it.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        // The root is itself a backslash, so it is dropped before joining: "a" in the root becomes
        // "\a", and "b" inside that becomes "\a\b", with no doubled separator.
        std::string path = (discPath == "\\" ? "" : discPath) + "\\" + name;
        // is_directory follows links, so the symlink test keeps a linked folder from being walked,
        // which could loop forever. A link to a regular file still passes the next test and is
        // added as a file.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            // Created before the descent, so an empty folder also reaches the project.
            project.createDir(path);
            addFolder(project, entry.path(), path);
        } else if (entry.is_regular_file(ec)) {
            project.addFile(discPath, name, entry.path());
        }
    }
    if (ec)
        throw fs::FsError(fs::errSourceRead, "Cannot list " + folder.string() + ": " + ec.message());
}

int usage()
{
    std::fprintf(stderr, "usage: pyrovane-fsbuild [-J] [-R] [-udf|-udf-only] [-level 1|2|3|long] [-D] [-suffix] "
                         "[-V label] [-boot IMAGE] -o IMAGE FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    fs::BuildOptions options;
    options.kind = fs::FileSystemKind::Iso;
    options.joliet = false;
    std::filesystem::path output, folder;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps past the value so the loop does not read it as an option. At the end of the line
        // it gives "", which for -o ends in the usage message.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "-J")
            options.joliet = true;
        else if (a == "-R")
            options.rockRidge = true;
        else if (a == "-udf")
            options.kind = fs::FileSystemKind::IsoUdf;
        else if (a == "-udf-only")
            options.kind = fs::FileSystemKind::Udf;
        else if (a == "-D")
            options.allowManyDirectories = true;
        else if (a == "-suffix")
            options.addSuffix = true;
        else if (a == "-V")
            options.volumeLabel = value();
        else if (a == "-o")
            output = value();
        else if (a == "-boot") {
            options.boot.enabled = true;
            options.boot.image = value();
        } else if (a == "-level") {
            std::string l = value();
            // Any value but 1, 2 or 3 selects Romeo, a missing one included.
            options.level = l == "1" ? fs::ilLevel1 : l == "2" ? fs::ilLevel2 : l == "3" ? fs::ilLevel3 : fs::ilLevelRomeo;
        } else if (!a.empty() && a[0] != '-' && folder.empty())
            folder = a;
        else
            return usage();
    }
    if (output.empty() || folder.empty())
        return usage();
    try {
        fs::Project project;
        addFolder(project, folder, "\\");
        fs::ImageBuilder builder(project, options);
        // Runs before the sink exists, so if it throws, no sink is opened on the output.
        builder.prepare();
        fs::FileSectorSink sink(output);
        builder.write(sink);
        sink.close();
    } catch (const fs::FsError& e) {
        std::fprintf(stderr, "pyrovane-fsbuild: error %d: %s\n", e.code(), e.what());
        return 1;
    }
    return 0;
}
