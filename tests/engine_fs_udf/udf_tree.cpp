/*
 * Supplies both sides of a content comparison: one function fills a project and records the
 * expected tree, the others read a tree back from an image or a folder on disk. Each side ends up
 * as a TreeContent with "/"-joined paths, no leading slash and the root left out, so results
 * compare with == whatever order a reader walked in. The hidden flag is not part of that
 * comparison and comes back through a separate set. The readers load whole files into memory.
 */
#include "udf_tree.h"

#include "tests/engine_fs_iso/sample_bytes.h"
#include "tests/support/temp_dir.h"
#include "engine/fs/sector_source.h"
#include "engine/fs/volume_reader.h"

#include <udfread/udfread.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace pyrovane::test {

TreeContent makeSampleTree(const std::filesystem::path& root, fs::Project& project, bool isoToo)
{
    TreeContent content;
    auto addFolder = [&](const std::string& path) {
        project.createDir(discPathOf(path));
        content.folders.insert(path);
    };
    // Returns the project's item, so a caller can set flags on it after adding. The parent folder
    // is added first.
    auto addFile = [&](const std::string& folder, const std::string& name, const std::string& bytes) {
        const std::string path = folder.empty() ? name : folder + "/" + name;
        // Sources get plain names: a disc name may be longer than the
        // 255 bytes a Linux file name can take.
        const auto source = root / ("source" + std::to_string(content.files.size()));
        writeFile(source, bytes);
        project.addFile(folder.empty() ? "\\" : discPathOf(folder), name, source);
        content.files[path] = bytes;
        return project.find(discPathOf(path));
    };

    addFile("", "readme.txt", "a small text file\n");
    // The literal is split because a hex escape swallows every hex digit after it, and the
    // following "e" is one.
    addFile("", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln.txt", "8-bit name");              // Grüße aus Köln
    addFile("", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "16-bit name");                // 日本語
    addFolder("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0");                                   // Папка
    addFile("\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.bin",
            randomBytes(5000, 1));
    // 254 characters: with the compression id exactly the 255 bytes UDF allows.
    addFile("", std::string(isoToo ? 60 : 250, 'L') + ".txt", "long 8-bit name");
    std::string longWide;
    for (int i = 0; i < (isoToo ? 64 : 84); ++i)
        longWide += "\xE9\x95\xB7"; // 長: 169 bytes on the disc, 252 as a UTF-8 file name
    addFile("", longWide, "long 16-bit name");
    std::string deep;
    // Creates each prefix before the next: level1, then level1/level2. Seven levels plus the root
    // make the eight allowed with isoToo.
    for (int i = 1; i <= (isoToo ? 7 : 12); ++i) {
        deep += deep.empty() ? "level" : "/level";
        deep += std::to_string(i);
        addFolder(deep);
    }
    addFile(deep, "deep.txt", "many folders down");
    addFile("", "empty.txt", "");
    addFolder("empty folder");
    // The odd 123 bytes leave the last 2048-byte sector partly filled.
    addFile("", "big.bin", randomBytes(3 * 1024 * 1024 + 123, 2));
    // Enough entries that the folder's identifiers cross sector boundaries.
    addFolder("many");
    for (int i = 0; i < 70; ++i)
        addFile("many", "entry number " + std::to_string(i) + " with a longer name.dat", std::to_string(i));
    addFile("", "hidden.txt", "hidden file")->hidden = true;
    addFolder("hidden folder");
    // Only the folder is flagged; inside.txt keeps its own flag unset.
    project.find("\\hidden folder")->hidden = true;
    addFile("hidden folder", "inside.txt", "in a hidden folder");
    return content;
}

TreeContent readWithLibudfread(const std::filesystem::path& image, std::string* label)
{
    // The deleter closes the handle on the throwing paths too.
    std::unique_ptr<udfread, void (*)(udfread*)> udf(udfread_init(), udfread_close);
    if (!udf || udfread_open(udf.get(), image.c_str()) < 0)
        throw std::runtime_error("libudfread cannot open " + image.string());
    if (label != nullptr) {
        const char* id = udfread_get_volume_id(udf.get());
        *label = id != nullptr ? id : "";
    }
    TreeContent content;
    // Folders still to be read, as a stack. The root is the empty string, so "/" + folder yields
    // "/" for it.
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string folder = pending.back();
        pending.pop_back();
        UDFDIR* dir = udfread_opendir(udf.get(), ("/" + folder).c_str());
        if (dir == nullptr)
            throw std::runtime_error("libudfread cannot open folder /" + folder);
        udfread_dirent entry{};
        while (udfread_readdir(dir, &entry) != nullptr) {
            const std::string name = entry.d_name;
            // Following these entries would make the walk revisit folders without end.
            if (name == "." || name == "..")
                continue;
            const std::string path = folder.empty() ? name : folder + "/" + name;
            if (entry.d_type == UDF_DT_DIR) {
                content.folders.insert(path);
                pending.push_back(path);
                continue;
            }
            UDFFILE* file = udfread_file_open(udf.get(), ("/" + path).c_str());
            if (file == nullptr)
                throw std::runtime_error("libudfread cannot open /" + path);
            std::string bytes(static_cast<size_t>(udfread_file_size(file)), '\0');
            size_t done = 0;
            // One read may return less than asked for, so reading continues at the offset reached.
            // An error or early end leaves done short, which the check after the close reports.
            while (done < bytes.size()) {
                const ssize_t n = udfread_file_read(file, bytes.data() + done, bytes.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t>(n);
            }
            udfread_file_close(file);
            if (done != bytes.size())
                throw std::runtime_error("libudfread read " + std::to_string(done) + " of " +
                                         std::to_string(bytes.size()) + " bytes of /" + path);
            content.files[path] = std::move(bytes);
        }
        udfread_closedir(dir);
    }
    return content;
}

TreeContent readWithVolumeReader(const std::filesystem::path& image, std::set<std::string>* hidden)
{
    auto source = fs::openImageFile(image);
    fs::VolumeReader reader(*source);
    reader.use(fs::VolumeKind::Udf);
    TreeContent content;
    for (const auto& item : reader.listTree()) {
        // Turns "\hidden folder\inside.txt" into "hidden folder/inside.txt", the form
        // makeSampleTree records.
        std::string path = item.discPath.substr(1);
        std::replace(path.begin(), path.end(), '\\', '/');
        // Stands before the folder branch so that hidden folders are reported as well. The
        // caller's set is added to, not cleared.
        if (hidden != nullptr && item.entry.hidden)
            hidden->insert(path);
        if (item.entry.isDir) {
            content.folders.insert(path);
            continue;
        }
        std::string bytes;
        reader.readFile(item.entry, [&bytes](const uint8_t* data, size_t size) {
            bytes.append(reinterpret_cast<const char*>(data), size);
        });
        content.files[path] = std::move(bytes);
    }
    return content;
}

void PrintTo(const TreeContent& content, std::ostream* out)
{
    *out << "{";
    for (const auto& folder : content.folders)
        *out << " [" << folder << "]";
    // The shortened hash helps tell apart files of equal size but different bytes; it is for
    // display only, equality compares the bytes themselves.
    for (const auto& [path, bytes] : content.files)
        *out << " " << path << " (" << bytes.size() << " bytes, " << std::hash<std::string>{}(bytes) % 100000 << ")";
    *out << " }";
}

TreeContent readFolder(const std::filesystem::path& folder)
{
    TreeContent content;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = std::filesystem::relative(e.path(), folder).string();
        if (e.is_directory()) {
            content.folders.insert(path);
        } else {
            content.files[path] = readFile(e.path());
        }
    }
    return content;
}

std::string udfinfoValue(const std::string& output, const std::string& key)
{
    std::istringstream lines(output);
    std::string line;
    // The match must start the line and include the "=", so a key that merely begins another key
    // is not taken for it. The first match wins, and a value may itself contain "=".
    while (std::getline(lines, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

} // namespace pyrovane::test
