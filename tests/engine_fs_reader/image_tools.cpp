/*
 * Runs outside programs, builds a known source tree and edits or composes disc images byte by byte
 * for the reader tests. An image is loaded into a byte vector, the search functions turn names or
 * tags into offsets, and the put functions change fields there. A changed UDF descriptor must be
 * sealed last, since its CRC and checksum cover the edited bytes. Large crafted images are built
 * in a SparseMedium, which stores only the sectors that were touched, so an image of 4 GiB needs
 * little memory. Sectors are 2048 bytes throughout.
 */
#include "image_tools.h"

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace readertest {

namespace fs = std::filesystem;

// Returns the program's exit code, or -1 if it could not be started or was ended by a signal.
// Standard output and error go to one temporary file, so a talkative program cannot block on a
// full pipe while this function waits for it.
int run(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* output)
{
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    for (const std::string& extra : env)
        envStrings.push_back(extra);
    // These arrays hold pointers into `args` and `envStrings`, so neither may change from here
    // until the spawn; that is why the environment is completed first. Both arrays must end with a
    // null pointer.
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
    // The child has its own descriptors by now. Its output is read back by name, and only after
    // waitpid, when it is complete.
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

// `command -v` is built into the shell, so it has to be asked through sh and cannot be spawned
// directly.
bool haveProgram(const std::string& name)
{
    return run({"sh", "-c", "command -v " + name}) == 0;
}

// Forks so that a crash, an endless loop or exhausted memory ends only the child. The code is the
// body's own result, 13 if it threw, -2 if the time ran out and -1 for another signal or a failed
// fork.
ChildResult runInChild(const std::function<int()>& body, int seconds, uint64_t addressSpaceBytes)
{
    auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        // Zero means no limit. The limit is set after the fork, so the test process itself keeps
        // its full address space.
        if (addressSpaceBytes) {
            struct rlimit limit = {addressSpaceBytes, addressSpaceBytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        // Without a handler SIGALRM ends the process, which the parent recognises below as a
        // timeout.
        alarm(unsigned(seconds));
        int code = 13;
        try {
            code = body();
        } catch (...) {
        }
        // _exit skips exit handlers and the flushing of buffers copied from the parent, which
        // would otherwise run or be written twice.
        _exit(code);
    }
    ChildResult result;
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        result.code = -1;
        return result;
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Linux reports the peak resident size in KiB.
    result.peakMegabytes = double(usage.ru_maxrss) / 1024.0;
    if (WIFSIGNALED(status))
        result.code = WTERMSIG(status) == SIGALRM ? -2 : -1;
    else
        result.code = WEXITSTATUS(status);
    return result;
}

namespace {

// A linear congruential generator: the same seed gives the same bytes in every run, so expected
// contents need not be stored. The top byte is used because the low bits of such a generator
// repeat after short periods.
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
    // Each pass records one more level, from \d1 down to \d1\d2 and so on to \d10. Ten levels
    // exceed the eight that plain ISO 9660 allows.
    for (int i = 1; i <= 10; ++i) {
        deep += "\\d" + std::to_string(i);
        tree.folders.push_back(deep);
    }
    tree.folders.push_back("\\emptydir");
    tree.folders.push_back("\\sub");
    // The sizes cover the edges of sector reading: nothing at all, exactly one sector of 2048
    // bytes, and 3 MiB plus 123 bytes, which ends inside a sector.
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
    // Turns \sub\inner.txt into root/sub/inner.txt. The first separator has to go, because joining
    // a path that begins with a slash would discard `root`.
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
    // Folder times come last: creating a file or subfolder updates the time of the folder that
    // holds it and would undo an earlier setting.
    for (auto it = tree.folders.rbegin(); it != tree.folders.rend(); ++it)
        setTime(host(*it), tree.mtime);
    return tree;
}

// Maps each disc path to its entry and content. The file is read before the entry is moved away,
// since readFile needs it whole; folders keep empty bytes.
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

// ISO 9660 stores such numbers twice, little-endian first and then big-endian: 2048 becomes 00 08
// 00 00 00 00 08 00.
void putBoth32(uint8_t* p, uint32_t v)
{
    putLe32(p, v);
    for (int i = 0; i < 4; ++i)
        p[4 + i] = uint8_t(v >> (24 - 8 * i));
}

size_t record(const std::vector<uint8_t>& img, uint32_t dir, const std::string& name)
{
    size_t at = findRecord(img, dir, name);
    if (at == std::string::npos)
        throw std::runtime_error("fixture lacks " + name);
    return at;
}

// The offset of a SUSP entry with this signature in a directory record.
size_t suspEntry(const std::vector<uint8_t>& img, size_t rec, const char* sig)
{
    size_t nameLen = img[rec + 32];
    // The fixed part of a record is 33 bytes, so a name of even length is followed by a pad byte
    // to reach an even offset. A name of 8 puts the entries at 42, one of 7 at 40.
    size_t i = rec + 33 + nameLen + (nameLen % 2 == 0 ? 1 : 0);
    size_t end = rec + img[rec];
    while (i + 4 <= end) {
        if (img[i] == uint8_t(sig[0]) && img[i + 1] == uint8_t(sig[1]))
            return i;
        // A zero length would keep the scan on the same entry forever.
        if (img[i + 2] == 0)
            break;
        i += img[i + 2];
    }
    throw std::runtime_error(std::string("fixture lacks SUSP entry ") + sig);
}

// The primary volume descriptor is sector 16; the root's directory record lies at byte 156 and its
// extent location 2 bytes into that.
uint32_t primaryRootLba(const std::vector<uint8_t>& image) { return le32(image.data() + 16 * 2048 + 156 + 2); }

// Compares names exactly as stored, version suffix included, and returns the record's byte offset
// in the image or npos.
size_t findRecord(const std::vector<uint8_t>& image, uint32_t dirLba, const std::string& name)
{
    size_t dir = size_t(dirLba) * 2048;
    uint32_t size = le32(image.data() + dir + 10); // the "." record holds the folder's size
    for (size_t i = dir; i < dir + size && i < image.size();) {
        uint8_t len = image[i];
        // Records do not cross sectors, so a zero length means that the rest of this sector is
        // unused and the next record starts on the following boundary.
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
        // Each byte enters at the top and is worked off highest bit first. A single byte 01 is
        // shifted to 0x8000 in seven steps, and the eighth yields 0x1021.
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

// Returns the first whole sector that starts with this tag, or -1. Version and checksum must fit
// as well, so file data that merely begins with the same number is unlikely to match. A negative
// fileType accepts all types; otherwise the type byte of the ICB tag behind the descriptor tag
// must agree.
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

// The body must be final and the version at byte 2 already set, as this function leaves it alone.
// The CRC is stored before the checksum is taken, because the checksum adds up the CRC bytes too;
// byte 4 is left out as it holds the sum itself.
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

// ---------------------------------------------------------------------------
// Crafted and hostile images

uint8_t* SparseMedium::sector(uint64_t lba)
{
    if (lba >= sectors_)
        throw std::runtime_error("a crafted sector beyond the medium");
    // The first access creates the sector filled with zeros. Each sector has a buffer of its own
    // that is not resized later, so callers can hold one pointer while they ask for other sectors.
    std::vector<uint8_t>& s = stored_[lba];
    if (s.empty())
        s.assign(2048, 0);
    return s.data();
}

void SparseMedium::load(const std::vector<uint8_t>& bytes)
{
    for (size_t at = 0; at < bytes.size(); at += 2048) {
        size_t n = std::min<size_t>(2048, bytes.size() - at);
        // Zero sectors are not stored, since an absent sector reads as zeros anyway. A short last
        // piece is padded with zeros by the fresh sector.
        bool zero = std::all_of(bytes.begin() + long(at), bytes.begin() + long(at + n), [](uint8_t b) { return b == 0; });
        if (!zero)
            std::memcpy(sector(at / 2048), bytes.data() + at, n);
    }
}

void SparseMedium::save(const std::filesystem::path& file) const
{
    std::filesystem::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + file.string());
    // Sets the full length first and then writes just the stored sectors at their places; the
    // ranges between them read as zeros and need not be written.
    bool ok = ::ftruncate(fd, static_cast<off_t>(sectors_ * 2048)) == 0;
    for (const auto& [lba, bytes] : stored_)
        ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(lba * 2048)) == ssize_t(bytes.size());
    // close stands first so that the descriptor is released even after a failed write, and its own
    // failure counts too.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        throw std::runtime_error("cannot write " + file.string());
}

// Walks down from the root, taking each folder's sector from its record. Names are given as stored
// in the image; an empty list returns the root, and a missing name throws.
uint32_t isoFolder(const std::vector<uint8_t>& img, const std::vector<std::string>& names)
{
    uint32_t at = primaryRootLba(img);
    for (const std::string& n : names)
        at = le32(img.data() + record(img, at, n) + 2);
    return at;
}

size_t udfIdentifier(const std::vector<uint8_t>& img, const std::string& name)
{
    // Searches for the name and works back to the identifier in front of it. Starting at 38 leaves
    // room for the fixed part, so an identifier at 4096 with no implementation use has its name at
    // 4134.
    for (size_t i = 38; i + name.size() + 1 < img.size(); ++i) {
        if (img[i] != 8 || std::memcmp(img.data() + i + 1, name.data(), name.size()) != 0)
            continue;
        size_t useLength = le16(img.data() + i - 2);
        if (i < 38 + useLength)
            continue;
        size_t fid = i - 38 - useLength;
        // The bytes of the name may also occur in file data or as the start of a longer name, so
        // both the tag number and the stored name length must agree.
        if (le16(img.data() + fid) == 257 && img[fid + 19] == name.size() + 1)
            return fid;
    }
    throw std::runtime_error("the fixture lacks the UDF name " + name);
}

void resealFid(std::vector<uint8_t>& img, size_t fid)
{
    sealUdfTag(img.data() + fid, 257, le32(img.data() + fid + 12), le16(img.data() + fid + 10));
}

bool SparseMedium::read(uint64_t lba, uint32_t count, uint8_t* out)
{
    // Subtracting avoids an overflow of lba + count. On 8192 sectors, three from 8190 are refused
    // because only two remain.
    if (lba > sectors_ || count > sectors_ - lba)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto it = stored_.find(lba + i);
        if (it == stored_.end())
            std::memset(out + size_t(i) * 2048, 0, 2048);
        else
            std::memcpy(out + size_t(i) * 2048, it->second.data(), 2048);
    }
    return true;
}

namespace {

void putBoth16(uint8_t* p, uint16_t v)
{
    putLe16(p, v);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A directory record of `name` (as stored) at `r`; returns its length.
size_t isoRecord(uint8_t* r, const std::string& name, uint32_t lba, uint32_t size, bool dir, uint8_t unit,
                 uint8_t gap)
{
    // The length is kept even and must fit the single byte at r[0], which limits the name to 221
    // bytes.
    size_t len = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
    std::memset(r, 0, len);
    r[0] = uint8_t(len);
    putBoth32(r + 2, lba);
    putBoth32(r + 10, size);
    r[18] = 124; // 2024-01-01
    r[19] = 1;
    r[20] = 1;
    r[25] = dir ? 2 : 0;
    r[26] = unit;
    r[27] = gap;
    putBoth16(r + 28, 1);
    r[32] = uint8_t(name.size());
    std::memcpy(r + 33, name.data(), name.size());
    return len;
}

} // namespace

void craftIsoDescriptors(SparseMedium& medium, uint32_t rootLba, uint32_t rootSectors)
{
    uint8_t* d = medium.sector(16);
    d[0] = 1;
    std::memcpy(d + 1, "CD001", 5);
    d[6] = 1;
    // Blanks fill both 32-byte identifiers, system and volume, before the volume name is written
    // over the start of the second.
    std::memset(d + 8, ' ', 64);
    std::memcpy(d + 40, "CRAFTED", 7);
    putBoth32(d + 80, uint32_t(std::min<uint64_t>(medium.sectorCount(), 0xFFFFFFFF)));
    putBoth16(d + 120, 1);
    putBoth16(d + 124, 1);
    putBoth16(d + 128, 2048);
    // The root's record has a name of one zero byte, which gives it the 34 bytes reserved for it
    // in the descriptor.
    isoRecord(d + 156, std::string(1, '\0'), rootLba, rootSectors * 2048, true, 0, 0);
    d[881] = 1;
    uint8_t* t = medium.sector(17);
    t[0] = 255;
    std::memcpy(t + 1, "CD001", 5);
    t[6] = 1;
}

IsoFolderWriter::IsoFolderWriter(SparseMedium& medium, uint32_t lba, uint32_t sectors, uint32_t parentLba,
                                 uint32_t parentSectors, bool dotRecords)
    : medium_(medium), lba_(lba), sectors_(sectors)
{
    // The names 0 and 1 stand for the folder itself and its parent. They must come first, since
    // findRecord takes the folder's size from the first record.
    if (dotRecords) {
        add(std::string(1, '\0'), lba, sectors * 2048, true);
        add(std::string(1, '\1'), parentLba, parentSectors * 2048, true);
    }
}

bool IsoFolderWriter::add(const std::string& name, uint32_t lba, uint32_t size, bool dir, uint8_t unit, uint8_t gap)
{
    size_t len = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
    // A record that does not fit moves to the next sector as a whole, and the zeros left behind
    // tell a reader to skip ahead. Once the last sector is full, further calls also return false.
    if (at_ + len > 2048) {
        ++sector_;
        at_ = 0;
    }
    if (sector_ >= sectors_)
        return false;
    at_ += isoRecord(medium_.sector(lba_ + sector_) + at_, name, lba, size, dir, unit, gap);
    return true;
}

std::unique_ptr<SparseMedium> interleavedRecordsBomb(uint8_t gap)
{
    auto medium = std::make_unique<SparseMedium>(uint64_t(1) << 21);
    const uint32_t root = 18, rootSectors = 40;
    craftIsoDescriptors(*medium, root, rootSectors);
    IsoFolderWriter folder(*medium, root, rootSectors, root, rootSectors);
    char name[16];
    for (int i = 0;; ++i) {
        std::snprintf(name, sizeof name, "F%05d.;1", i);
        // Every record claims the same data, 0x7FF00000 bytes or 1048064 sectors, in units of one
        // sector. Records of 42 bytes fill the 40 sectors with 1919 files, so a nonzero gap
        // describes about two billion separate pieces in an 80 KiB folder.
        if (!folder.add(name, 100, 0x7FF00000, false, 1, gap))
            break;
    }
    return medium;
}

std::unique_ptr<SparseMedium> overlappingFoldersBomb(int folders)
{
    auto medium = std::make_unique<SparseMedium>(8192);
    const uint32_t root = 18, region = 100, regionSectors = 2048;
    craftIsoDescriptors(*medium, root, 4);
    IsoFolderWriter top(*medium, root, 4, root, 4);
    char name[16];
    for (int k = 0; k < folders; ++k) {
        std::snprintf(name, sizeof name, "D%03d", k);
        // Folder k starts k sectors into the region and ends where the region ends, so a record in
        // a late sector belongs to many folders at once. With 100 folders, the 94208 records count
        // as 9193100 entries.
        if (!top.add(name, region + uint32_t(k), (regionSectors - uint32_t(k)) * 2048, true))
            throw std::runtime_error("the root folder is full");
    }
    // No dot records here: the region serves many folders with different starts, so no single self
    // record would suit them all.
    IsoFolderWriter records(*medium, region, regionSectors, root, 4, false);
    for (int i = 0;; ++i) {
        std::snprintf(name, sizeof name, "F%06d.;1", i);
        if (!records.add(name, 0, 0, false))
            break;
    }
    return medium;
}

std::unique_ptr<SparseMedium> sharedFileEntryBomb(const std::vector<uint8_t>& base, int names)
{
    auto medium = std::make_unique<SparseMedium>(uint64_t(1) << 21);
    medium->load(base);
    auto sectorOf = [&](int64_t s) {
        if (s < 0)
            throw std::runtime_error("the UDF fixture lacks a descriptor");
        return medium->sector(uint64_t(s));
    };
    // The partition grows to the end of the medium.
    uint8_t* pd = sectorOf(findUdfTag(base, 5));
    uint32_t partitionStart = le32(pd + 188);
    // The new blocks lie far beyond the small original partition and would be out of its range
    // without this. Data reaches up to block 4000 + 2 * 251999 = 507998.
    putLe32(pd + 192, uint32_t(medium->sectorCount()) - partitionStart - 16);
    sealUdfTag(pd, 5, le32(pd + 12), le16(pd + 10));
    auto block = [&](uint32_t b) { return medium->sector(uint64_t(partitionStart) + b); };

    // The file entry at block `entry`, its allocation extents after it,
    // every other block of the data area recorded as one extent of its own.
    const uint32_t entry = 1000, chainLength = 1000, perExtent = 252, dataStart = 4000;
    uint8_t* fe = block(entry);
    fe[2] = 2;
    putLe16(fe + 16 + 4, 4);
    putLe16(fe + 16 + 8, 1);
    fe[16 + 11] = 5;
    putLe32(fe + 44, 0x14A5);
    putLe16(fe + 48, uint16_t(names));
    uint64_t size = uint64_t(chainLength) * perExtent * 2048;
    putLe32(fe + 56, uint32_t(size));
    putLe32(fe + 60, uint32_t(size >> 32));
    putLe32(fe + 172, 8);
    // The top two bits of an extent length give its kind; 3 means that the extent holds further
    // allocation descriptors instead of file data.
    putLe32(fe + 176, (3u << 30) | 2048);
    putLe32(fe + 180, entry + 1);
    sealUdfTag(fe, 261, entry, 176 + 8 - 16);
    for (uint32_t k = 0; k < chainLength; ++k) {
        uint8_t* aed = block(entry + 1 + k);
        aed[2] = 2;
        putLe32(aed + 16, k ? entry + k : 0);
        bool last = k + 1 == chainLength;
        // The 24-byte header, 252 data extents and one link fill the block exactly: 24 + 253 * 8 =
        // 2048. The last block has no link, which ends the chain.
        uint32_t ads = perExtent + (last ? 0 : 1);
        putLe32(aed + 20, ads * 8);
        for (uint32_t j = 0; j < perExtent; ++j) {
            putLe32(aed + 24 + 8 * j, 2048);
            // Taking every second block keeps neighbouring extents from being merged into one. The
            // first extent of the second chain block, for instance, is 4000 + 2 * 252 = 4504.
            putLe32(aed + 28 + 8 * j, dataStart + 2 * (k * perExtent + j));
        }
        if (!last) {
            putLe32(aed + 24 + 8 * perExtent, (3u << 30) | 2048);
            putLe32(aed + 28 + 8 * perExtent, entry + 2 + k);
        }
        sealUdfTag(aed, 258, entry + 1 + k, uint16_t(24 + ads * 8 - 16));
    }

    // The root's new contents: its parent link, then `names` names of the entry.
    int64_t rootSector = findUdfTag(base, 266, 4);
    bool extended = rootSector >= 0;
    if (!extended)
        rootSector = findUdfTag(base, 261, 4);
    uint8_t* root = sectorOf(rootSector);
    uint32_t rootBlock = le32(root + 12);
    const uint32_t folder = entry + chainLength + 10;
    std::vector<uint8_t> fids;
    auto addFid = [&](uint8_t characteristics, const std::string& name, uint32_t target) {
        size_t at = fids.size();
        size_t nameLength = name.empty() ? 0 : name.size() + 1;
        // Identifiers are padded to a multiple of 4: a seven-letter name takes 38 + 8 = 46 bytes
        // and so 48, the parent link 38 and so 40.
        size_t total = (38 + nameLength + 3) & ~size_t(3);
        fids.resize(at + total, 0);
        // Taken after the resize, which may move the buffer. The identifiers are packed without
        // regard to block borders, so the sealed location is the block in which each one begins.
        uint8_t* f = fids.data() + at;
        f[2] = 2;
        putLe16(f + 16, 1);
        f[18] = characteristics;
        f[19] = uint8_t(nameLength);
        putLe32(f + 20, 2048);
        putLe32(f + 24, target);
        if (!name.empty()) {
            f[38] = 8;
            std::memcpy(f + 39, name.data(), name.size());
        }
        sealUdfTag(f, 257, folder + uint32_t(at / 2048), uint16_t(total - 16));
    };
    // 0x0A combines the directory and parent bits. The root is its own parent.
    addFid(0x0A, "", rootBlock);
    char name[16];
    for (int i = 0; i < names; ++i) {
        std::snprintf(name, sizeof name, "f%06d", i);
        addFid(0, name, entry);
    }
    // Sectors of the medium are separate buffers, so the list is copied one block at a time and
    // not in a single run.
    for (size_t at = 0; at < fids.size(); at += 2048)
        std::memcpy(block(folder + uint32_t(at / 2048)), fids.data() + at, std::min<size_t>(2048, fids.size() - at));
    // An extended file entry has these fields 40 bytes later than a plain one. Extended attributes
    // stand before the allocation descriptors, so their length is added to find the place to
    // write.
    size_t eaAt = extended ? 208 : 168, adsAt = extended ? 216 : 176;
    uint32_t eaLength = le32(root + eaAt);
    putLe32(root + 56, uint32_t(fids.size()));
    putLe32(root + 60, 0);
    putLe16(root + 16 + 18, uint16_t(le16(root + 16 + 18) & ~7u)); // short allocation descriptors
    putLe32(root + eaAt + 4, 8);
    putLe32(root + adsAt + eaLength, uint32_t(fids.size()));
    putLe32(root + adsAt + eaLength + 4, folder);
    sealUdfTag(root, le16(root), rootBlock, uint16_t(adsAt + eaLength + 8 - 16));
    return medium;
}

} // namespace readertest
