// Writes the default boot image into the file named on the command line.

#include "engine/fs/boot/boot_floppy.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Built next to the target, so the final rename stays within one folder and a failed write
    // leaves an existing output untouched.
    const std::filesystem::path temp = out.string() + ".tmp";
    auto image = pyrovane::fs::makeBootFloppy();
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // Writes are buffered, so a full disk may show up only at the flush.
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", temp.c_str());
            std::filesystem::remove(temp);
            return 1;
        }
    }
    // The block above has closed the stream by now.
    std::filesystem::rename(temp, out);
    return 0;
}
