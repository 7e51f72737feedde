#pragma once

#include <cstdint>
#include <string>

namespace pyrovane::shell {

// Medium class of the disc in the recorder, as the main windows keep it in
// IsItDVD: CD (also used when there is no disc), DVD class, Blu-ray/HD DVD class.
enum class MediumClass : int { CD = 1, DVD = 2, BluRay = 3 };

// Class of a medium type code (the engine's TMediumTypeCode ordinals). Codes
// the engine cannot identify (0 and anything outside the table) count as CD,
// which is also what a main window holds while no disc is in the drive.
MediumClass mediumClassOf(int mediumTypeCode);

// The three groups the tools test before writing or erasing. A code outside
// 0..31 belongs to no group.
bool isErasable(int mediumTypeCode);
bool isOverwritable(int mediumTypeCode);
bool isAppendable(int mediumTypeCode);

// What the disc-reading wait leaves in the main window after one read.
struct DiscReadResult {
    bool noDisc = true; // sdk_NoDisc
    int isItDVD = 1;    // IsItDVD
};

// Judges one medium query: a failed query (lastError != 0) or an unknown
// medium type means no usable disc; every read starts from "no disc, CD".
DiscReadResult judgeMediumRead(int lastError, int mediumTypeCode);

// The medium's display name: the engine's own text, except that both
// restricted-overwrite and sequential DVD-RW read "DVD-RW".
std::string discTypeName(int mediumTypeCode, const std::string& engineMediumType);

// Blank-disc test shared by the disc checks and the medium details. For the
// overwritable group the medium status says nothing (such discs always look
// complete), so the file systems of track 1 decide; otherwise the status or
// a used size of 0 does.
struct BlankTestInput {
    int mediumTypeCode = 0;
    bool mediumStatusEmpty = false;       // MediumStatus is mtEmptyDisk
    std::uint64_t mediumUsedSize = 0;     // bytes
    bool track1HasFileSystem = false;     // ISO 9660, Joliet or UDF found on track 1
};
bool isBlankDisc(const BlankTestInput& in);

} // namespace pyrovane::shell
