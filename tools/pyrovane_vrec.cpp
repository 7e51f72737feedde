#include <cstdio>
#include <cstring>

// Manages virtual recorders for tests and for trying the suite without a drive.
int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: pyrovane-vrec create|insert|eject|show|damage|export ...");
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "pyrovane-vrec: unknown command '%s'\n", argv[1]);
    return 2;
}
