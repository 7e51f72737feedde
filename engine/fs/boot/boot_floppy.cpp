#include "engine/fs/boot/boot_floppy.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pyrovane::fs {

namespace {

void put16(uint8_t* p, uint16_t v)
{
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

} // namespace

std::vector<uint8_t> makeBootFloppy()
{
    constexpr uint16_t kSectors = 2880, kReserved = 1, kFatSectors = 9, kRootEntries = 224;
    std::vector<uint8_t> img(kBootFloppySize, 0);
    uint8_t* b = img.data();

    // Jump over the BIOS parameter block to the code at 0x3E.
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    std::memcpy(b + 3, "PYROVANE", 8);
    put16(b + 11, 512);       // bytes per sector
    b[13] = 1;                // sectors per cluster
    put16(b + 14, kReserved); // reserved sectors
    b[16] = 2;                // FATs
    put16(b + 17, kRootEntries);
    put16(b + 19, kSectors);
    b[21] = 0xF0;             // 3.5" high-density floppy
    put16(b + 22, kFatSectors);
    put16(b + 24, 18);        // sectors per track
    put16(b + 26, 2);         // heads
    b[36] = 0x00;             // drive number
    b[38] = 0x29;             // extended boot signature
    put16(b + 39, 0x5059);    // volume serial "PY" "RV"
    put16(b + 41, 0x5652);
    std::memcpy(b + 43, "PYROVANE   ", 11);
    std::memcpy(b + 54, "FAT12   ", 8);

    // Real-mode code: set up segments and stack, print the message through
    // the BIOS teletype service, then halt for good.
    static const uint8_t code[] = {
        0xFA,             // cli
        0x31, 0xC0,       // xor ax, ax
        0x8E, 0xD8,       // mov ds, ax
        0x8E, 0xD0,       // mov ss, ax
        0xBC, 0x00, 0x7C, // mov sp, 0x7C00
        0xFB,             // sti
        0xFC,             // cld
        0xBE, 0x5F, 0x7C, // mov si, 0x7C5F (message)
        0xAC,             // next: lodsb
        0x08, 0xC0,       // or al, al
        0x74, 0x09,       // jz halt
        0xB4, 0x0E,       // mov ah, 0x0E
        0xBB, 0x07, 0x00, // mov bx, 0x0007
        0xCD, 0x10,       // int 0x10
        0xEB, 0xF2,       // jmp next
        0xFA,             // halt: cli
        0xF4,             // hlt
        0xEB, 0xFC,       // jmp halt
    };
    static_assert(0x3E + sizeof code == 0x5F);
    std::memcpy(b + 0x3E, code, sizeof code);
    std::string message = std::string(kBootFloppyMessage) +
                          "\r\nThis disc carries no operating system. The computer is halted.\r\n";
    std::copy(message.begin(), message.end(), b + 0x5F); // the zero after it ends the text
    b[510] = 0x55;
    b[511] = 0xAA;

    // Two empty FATs (media byte and end marker) and a root folder holding
    // only the volume label.
    for (int fat = 0; fat < 2; ++fat) {
        uint8_t* f = b + 512 * (kReserved + fat * kFatSectors);
        f[0] = 0xF0;
        f[1] = 0xFF;
        f[2] = 0xFF;
    }
    uint8_t* root = b + 512 * (kReserved + 2 * kFatSectors);
    std::memcpy(root, "PYROVANE   ", 11);
    root[11] = 0x08; // volume label
    return img;
}

} // namespace pyrovane::fs
