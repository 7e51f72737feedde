#pragma once

#include <filesystem>
#include <string>

namespace pyrovane::test {

// A fresh folder under the system temporary folder, removed with its contents
// when the object goes out of scope.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "pyrovane-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

// Writes a file (creating its folders) with the given bytes.
void writeFile(const std::filesystem::path& file, const std::string& bytes);
// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& file);
// `size` bytes that look random and are the same for the same seed.
std::string randomBytes(size_t size, unsigned seed);

} // namespace pyrovane::test
