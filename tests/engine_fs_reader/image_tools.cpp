#include "image_tools.h"

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace readertest {

namespace fs = std::filesystem;

int run(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* output)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const std::string& extra : env)
        envStrings.push_back(extra);
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    char outName[] = "/tmp/pyrovane-reader-outXXXXXX";
    int outFd = mkstemp(outName);
    if (outFd < 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outFd, 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    if (output)
        *output = pyrovane::test::readFile(outName);
    unlink(outName);
    if (rc != 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string& name)
{
    return run({"sh", "-c", "command -v " + name}) == 0;
}

namespace {

std::string pseudoRandom(size_t n, uint32_t seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = char(seed >> 24);
    }
    return s;
}

void setTime(const fs::path& p, int64_t t)
{
    struct timespec times[2] = {{t, 0}, {t, 0}};
    utimensat(AT_FDCWD, p.c_str(), times, 0);
}

} // namespace

SourceTree makeSourceTree(const fs::path& root)
{
    SourceTree tree;
    tree.root = root;
    tree.mtime = 1600000000; // 2020-09-13 12:26:40 UTC
    std::string deep;
    for (int i = 1; i <= 10; ++i) {
        deep += "\\d" + std::to_string(i);
        tree.folders.push_back(deep);
    }
    tree.folders.push_back("\\emptydir");
    tree.folders.push_back("\\sub");
    tree.files = {
        {"\\readme.txt", "Hello from the reader test\n"},
        {"\\empty.bin", ""},
        {"\\big.bin", pseudoRandom(3 * 1024 * 1024 + 123, 7)},
        {"\\\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", "unicode\n"},
        {"\\long_file_name_well_beyond_the_old_eight_dot_three_rule.dat", pseudoRandom(5000, 3)},
        {deep + "\\deep.txt", "at the bottom\n"},
        {"\\sub\\inner.txt", pseudoRandom(2048, 11)},
        {"\\secret.txt", "hidden\n"},
    };
    auto host = [&](const std::string& discPath) {
        std::string rel = discPath.substr(1);
        for (char& c : rel)
            if (c == '\\')
                c = '/';
        return root / rel;
    };
    for (const std::string& f : tree.folders)
        fs::create_directories(host(f));
    for (const SourceFile& f : tree.files) {
        pyrovane::test::writeFile(host(f.path), f.bytes);
        setTime(host(f.path), tree.mtime);
    }
    for (auto it = tree.folders.rbegin(); it != tree.folders.rend(); ++it)
        setTime(host(*it), tree.mtime);
    return tree;
}

std::map<std::string, Collected> collect(pyrovane::fs::VolumeReader& reader)
{
    std::map<std::string, Collected> out;
    for (pyrovane::fs::TreeEntry& t : reader.listTree()) {
        Collected c;
        if (!t.entry.isDir)
            reader.readFile(t.entry, [&](const uint8_t* p, size_t n) { c.bytes.append(reinterpret_cast<const char*>(p), n); });
        c.entry = std::move(t.entry);
        out[t.discPath] = std::move(c);
    }
    return out;
}

std::vector<uint8_t> loadBytes(const fs::path& file)
{
    std::string s = pyrovane::test::readFile(file);
    return {s.begin(), s.end()};
}

void saveBytes(const fs::path& file, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void putLe32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void putBoth32(uint8_t* p, uint32_t v)
{
    putLe32(p, v);
    for (int i = 0; i < 4; ++i)
        p[4 + i] = uint8_t(v >> (24 - 8 * i));
}

uint32_t primaryRootLba(const std::vector<uint8_t>& image) { return le32(image.data() + 16 * 2048 + 156 + 2); }

size_t findRecord(const std::vector<uint8_t>& image, uint32_t dirLba, const std::string& name)
{
    size_t dir = size_t(dirLba) * 2048;
    uint32_t size = le32(image.data() + dir + 10); // the "." record holds the folder's size
    for (size_t i = dir; i < dir + size && i < image.size();) {
        uint8_t len = image[i];
        if (len == 0) {
            i = (i / 2048 + 1) * 2048;
            continue;
        }
        if (image[i + 32] == name.size() && std::memcmp(&image[i + 33], name.data(), name.size()) == 0)
            return i;
        i += len;
    }
    return std::string::npos;
}

namespace {

// Bitwise CRC-CCITT, kept apart from the reader's table-driven one.
uint16_t crc16(const uint8_t* p, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(p[i] << 8);
        for (int k = 0; k < 8; ++k)
            crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

bool checksumOk(const uint8_t* p)
{
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = uint8_t(sum + p[i]);
    return sum == p[4];
}

} // namespace

int64_t findUdfTag(const std::vector<uint8_t>& image, uint16_t id, int fileType)
{
    for (size_t s = 0; (s + 1) * 2048 <= image.size(); ++s) {
        const uint8_t* p = image.data() + s * 2048;
        if (le16(p) == id && (le16(p + 2) == 2 || le16(p + 2) == 3) && checksumOk(p) &&
            (fileType < 0 || p[16 + 11] == fileType))
            return int64_t(s);
    }
    return -1;
}

void sealUdfTag(uint8_t* tag, uint16_t id, uint32_t location, uint16_t crcLength)
{
    putLe16(tag, id);
    putLe32(tag + 12, location);
    putLe16(tag + 10, crcLength);
    putLe16(tag + 8, crc16(tag + 16, crcLength));
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = uint8_t(sum + tag[i]);
    tag[4] = sum;
}

} // namespace readertest
