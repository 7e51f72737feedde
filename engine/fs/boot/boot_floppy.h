#pragma once

// The default boot image of the suite: a 1.44 MB FAT12 floppy whose boot
// sector prints a short message and halts the machine. It carries no
// operating system; it proves that a disc boots and gives users a working
// starting point for "Dos622.img".

#include <cstdint>
#include <string_view>
#include <vector>

namespace pyrovane::fs {

constexpr size_t kBootFloppySize = 1474560;
constexpr std::string_view kBootFloppyMessage = "Pyrovane boot disk";

std::vector<uint8_t> makeBootFloppy();

} // namespace pyrovane::fs
