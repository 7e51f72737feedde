/*
 * Sorts engine medium codes into disc classes and answers from them whether a disc is present,
 * what it is called and whether it is blank. The erase, overwrite and append groups are delegated
 * to the engine, and isBlankDisc() relies on the overwritable one to choose its test.
 */
#include "shell/medium_class.h"

#include "engine/burn_engine.h"

namespace pyrovane::shell {

MediumClass mediumClassOf(int code)
{
    if (code >= 4 && code <= 17)
        return MediumClass::DVD;
    if (code >= 18 && code <= 27)
        return MediumClass::BluRay;
    return MediumClass::CD;
}

// The groups are the engine's, so the tools and the engine never disagree on
// what may be erased or appended.
bool isErasable(int code) { return engine::isErasableType(code); }
bool isOverwritable(int code) { return engine::isOverwritableType(code); }
bool isAppendable(int code) { return engine::isAppendableType(code); }

DiscReadResult judgeMediumRead(int lastError, int code)
{
    DiscReadResult r;
    // The defaults of DiscReadResult already mean "no disc, CD", so a failed read returns them
    // untouched.
    if (lastError != 0 || code == 0)
        return r;
    r.noDisc = false;
    // An unlisted nonzero code, such as 40, still counts as a disc here and gets class CD.
    r.isItDVD = static_cast<int>(mediumClassOf(code));
    return r;
}

std::string discTypeName(int code, const std::string& engineMediumType)
{
    if (code == engine::mtcDVD_RW_RO || code == engine::mtcDVD_RW_SR)
        return "DVD-RW";
    return engineMediumType;
}

bool isBlankDisc(const BlankTestInput& in)
{
    // For this group the status and used size are ignored, even when the size is 0.
    if (isOverwritable(in.mediumTypeCode))
        return !in.track1HasFileSystem;
    return in.mediumStatusEmpty || in.mediumUsedSize == 0;
}

} // namespace pyrovane::shell
