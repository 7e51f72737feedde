/*
 * Maps the facts read from a medium to the next step of a burn: write, offer to erase, or ask for
 * another disc. The functions keep no state and touch neither drive nor window, so the same facts
 * give the same answer. checkBeforeBurn serves data and boot discs, checkBlankDisc the tools that
 * need a new disc, and both rest on the medium classes of the shell.
 */
#include "compilation/burn/disc_checks.h"

#include "engine/burn_engine.h"
#include "shell/medium_class.h"

namespace pyrovane::compilation {

using namespace pyrovane::engine;

bool discIsBlank(const MediumFacts& m)
{
    return shell::isBlankDisc({m.mediumTypeCode, m.statusEmpty, m.usedBytes,
                               m.track1Iso || m.track1Joliet || m.track1Udf});
}

BurnCheck checkBlankDisc(const MediumFacts& m)
{
    if (m.noDisc)
        return BurnCheck::InsertNoDisc;
    if (discIsBlank(m))
        return BurnCheck::Start;
    return shell::isErasable(m.mediumTypeCode) ? BurnCheck::AskErase : BurnCheck::InsertNotWritable;
}

int mediumSpeedUnit(const MediumFacts& m)
{
    switch (m.mediumTypeCode) {
    case mtcCD_ROM:
    case mtcCD_R:
    case mtcCD_RW: return 150;
    case mtcBluray_R:
    case mtcBluray_RE: return 4495;
    default: return 1385;
    }
}

QString requiredDiscKind(int discIndex)
{
    switch (discIndex) {
    case 0: return QStringLiteral("CD-R/RW");
    case 1: return QStringLiteral("DVD±R/RW");
    case 2: return QStringLiteral("DVD±R/RW DL");
    case 3: return QStringLiteral("BD-R/RE");
    case 4: return QStringLiteral("BD-R/RE DL");
    // Takes index 5 and whatever lies outside the list, such as the -1 of a combo box without a
    // selection.
    default: return QStringLiteral("BD-R/RE XL");
    }
}

BurnCheck checkBeforeBurn(const BurnCheckInput& in)
{
    const MediumFacts& m = in.medium;
    if (m.noDisc)
        return BurnCheck::InsertNoDisc;

    if (!in.bootMode) {
        // A continuation refers to sectors of the imported disc; writing it
        // onto any other disc would make a session pointing at nothing.
        if (in.continuing && !in.sameDiscAsImported)
            return BurnCheck::InsertOriginalDisc;
        bool writable;
        // The status of an overwritable disc always reads complete, so testing it would refuse
        // each such disc. The content of track 1 decides instead, or the free space when the disc
        // is continued in place.
        if (shell::isOverwritable(m.mediumTypeCode)) {
            if (in.multiDvd)
                writable = m.freeBytes != 0;
            else
                writable = !(m.track1Iso || m.track1Udf);
        } else {
            // Free space alone is not enough: a closed disc may still report some, yet takes no
            // further session.
            writable = m.freeBytes != 0 && !m.statusComplete;
        }
        if (writable)
            return BurnCheck::Start;
        return shell::isErasable(m.mediumTypeCode) ? BurnCheck::AskErase
                                                  : BurnCheck::InsertNotWritable;
    }

    // The image is tested before the disc's content, so nobody is asked to erase a disc for a job
    // that has no boot image.
    if (!in.bootImageExists)
        return BurnCheck::NoBootImage;
    if (discIsBlank(m))
        return BurnCheck::Start;
    return shell::isErasable(m.mediumTypeCode) ? BurnCheck::AskErase
                                              : BurnCheck::InsertNotEmpty;
}

} // namespace pyrovane::compilation
