/*
 * Checks the decisions made around a burn from plain facts and numbers, with no drive involved.
 * Hand-made MediumFacts go through small helpers into checkBeforeBurn, and a table compares the
 * answer for each situation; further checks cover speed units and the names of disc kinds. The
 * speed list is built by discWriteSpeeds through two callbacks, one playing the drive that grants
 * a speed and one turning it into text, and chosenWriteSpeed then picks an index from that list.
 */
#include "compilation/burn/disc_checks.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;

namespace {

// TMediumTypeCode ordinals used below.
constexpr int cdR = 2, cdRW = 3, dvdR = 5, dvdPlusRW = 16, dvdPlusR = 11, bdR = 18, bdRE = 19;

// The arguments are not checked against each other, so a row may combine a complete disc with free
// space, as rwWithUdfAndFree does.
MediumFacts medium(int code, bool empty, uint64_t used, uint64_t free, bool complete = false)
{
    MediumFacts m;
    m.mediumTypeCode = code;
    m.statusEmpty = empty;
    m.usedBytes = used;
    m.freeBytes = free;
    m.statusComplete = complete;
    return m;
}

MediumFacts withTrack1Fs(MediumFacts m, bool iso, bool joliet, bool udf)
{
    m.track1Iso = iso;
    m.track1Joliet = joliet;
    m.track1Udf = udf;
    return m;
}

} // namespace

TEST(CheckBeforeBurn, DecisionTable)
{
    struct Row {
        const char* what;
        BurnCheckInput input;
        BurnCheck expected;
    };
    const MediumFacts blankCdR = medium(cdR, true, 0, 700'000'000);
    const MediumFacts openCdR = medium(cdR, false, 50'000'000, 600'000'000);
    const MediumFacts closedCdR = medium(cdR, false, 650'000'000, 0, true);
    // Same figures as closedCdR, so the type code alone decides between AskErase and
    // InsertNotWritable.
    const MediumFacts closedCdRW = medium(cdRW, false, 650'000'000, 0, true);
    // This and the next two share their figures and differ only in what track 1 holds. For data,
    // UDF leads to AskErase while Joliet alone or nothing leads to Start; in boot mode Joliet
    // leads to AskErase as well.
    const MediumFacts rwWithUdf = withTrack1Fs(medium(dvdPlusRW, false, 4'700'000'000, 0, true), false, false, true);
    const MediumFacts rwWithJolietOnly = withTrack1Fs(medium(dvdPlusRW, false, 4'700'000'000, 0, true), false, true, false);
    const MediumFacts rwFormatted = medium(dvdPlusRW, false, 4'700'000'000, 0, true);
    const MediumFacts rwWithUdfAndFree = withTrack1Fs(medium(dvdPlusRW, false, 100, 4'000'000'000, true), false, false, true);

    auto data = [](MediumFacts m) { BurnCheckInput in; in.medium = m; return in; };
    auto boot = [](MediumFacts m, bool image = true) {
        BurnCheckInput in;
        in.medium = m;
        in.bootMode = true;
        in.bootImageExists = image;
        return in;
    };
    BurnCheckInput noDisc;
    noDisc.medium.noDisc = true;
    BurnCheckInput noDiscBoot = noDisc;
    noDiscBoot.bootMode = true;
    BurnCheckInput multiDvd = data(rwWithUdfAndFree);
    multiDvd.multiDvd = true;
    BurnCheckInput multiDvdFull = data(rwWithUdf);
    multiDvdFull.multiDvd = true;
    BurnCheckInput otherDisc = data(openCdR);
    otherDisc.continuing = true;
    otherDisc.sameDiscAsImported = false;
    // Copied from otherDisc and changed in one flag, so that flag alone explains the two different
    // answers.
    BurnCheckInput sameDisc = otherDisc;
    sameDisc.sameDiscAsImported = true;

    const Row rows[] = {
        {"no disc", noDisc, BurnCheck::InsertNoDisc},
        {"no disc comes before the boot image test", noDiscBoot, BurnCheck::InsertNoDisc},
        {"blank CD-R", data(blankCdR), BurnCheck::Start},
        {"open CD-R with data", data(openCdR), BurnCheck::Start},
        {"closed CD-R", data(closedCdR), BurnCheck::InsertNotWritable},
        {"closed CD-RW", data(closedCdRW), BurnCheck::AskErase},
        {"DVD+RW with UDF", data(rwWithUdf), BurnCheck::AskErase},
        {"DVD+RW with Joliet only is still writable", data(rwWithJolietOnly), BurnCheck::Start},
        {"formatted DVD+RW without file system", data(rwFormatted), BurnCheck::Start},
        {"continued DVD+RW with free space", multiDvd, BurnCheck::Start},
        {"continued DVD+RW without free space", multiDvdFull, BurnCheck::AskErase},
        {"continuation onto another disc", otherDisc, BurnCheck::InsertOriginalDisc},
        {"continuation onto its own disc", sameDisc, BurnCheck::Start},
        {"boot, no image", boot(blankCdR, false), BurnCheck::NoBootImage},
        {"boot, blank CD-R", boot(blankCdR), BurnCheck::Start},
        {"boot, CD-R with data", boot(openCdR), BurnCheck::InsertNotEmpty},
        {"boot, CD-RW with data", boot(closedCdRW), BurnCheck::AskErase},
        {"boot, DVD+RW with Joliet", boot(rwWithJolietOnly), BurnCheck::AskErase},
        {"boot, formatted DVD+RW", boot(rwFormatted), BurnCheck::Start},
    };
    for (const Row& r : rows)
        EXPECT_EQ(checkBeforeBurn(r.input), r.expected) << r.what;
}

TEST(CheckBeforeBurn, SpeedUnitAndRequiredDisc)
{
    EXPECT_EQ(mediumSpeedUnit(medium(cdR, true, 0, 1)), 150);
    EXPECT_EQ(mediumSpeedUnit(medium(cdRW, true, 0, 1)), 150);
    EXPECT_EQ(mediumSpeedUnit(medium(dvdR, true, 0, 1)), 1385);
    EXPECT_EQ(mediumSpeedUnit(medium(dvdPlusR, true, 0, 1)), 1385);
    EXPECT_EQ(mediumSpeedUnit(medium(bdR, true, 0, 1)), 4495);
    EXPECT_EQ(mediumSpeedUnit(medium(bdRE, true, 0, 1)), 4495);
    // Kinds 5 and 6 share one text.
    const char* kinds[] = {"CD-R/RW", "DVD±R/RW", "DVD±R/RW DL", "BD-R/RE", "BD-R/RE DL", "BD-R/RE XL", "BD-R/RE XL"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(requiredDiscKind(i), QString::fromUtf8(kinds[i])) << i;
}

#include "compilation/burn/write_speeds.h"

TEST(WriteSpeeds, GrantedSpeedsFromTheHighestDownInStepsOf1x)
{
    // A DVD whose highest speed is 22160 KB/s, shown as "16x": the step is
    // 1385 and each distinct granted text is listed once.
    QList<int> asked;
    // Plays a drive that rounds a request down to a speed it has, or gives 2770 when the request
    // is lower: 20775 becomes 16620, 1385 becomes 2770.
    const auto grant = [&](int kbps) {
        asked << kbps;
        const int steps[] = {22160, 16620, 11080, 8310, 5540, 2770};
        for (int s : steps)
            if (kbps >= s)
                return s;
        return 2770;
    };
    const auto text = [](int kbps) { return QString::number((kbps + 1384) / 1385) + "x"; };
    const WriteSpeedList list = discWriteSpeeds(22160, text, grant);
    EXPECT_EQ(list.unit, 1385u);
    // The highest speed itself is not asked for: the first request is one step lower, 22160 - 1385
    // = 20775, and the last is 1x.
    EXPECT_EQ(asked.first(), 20775);
    EXPECT_EQ(asked[1], 19390);
    EXPECT_EQ(asked.last(), 1385);
    // 20775, 19390, 18005 and 16620 are all granted as 16620, which is 12 x 1385, yet 12x is
    // listed once.
    EXPECT_EQ(list.items, QStringList({"16x", "12x", "8x", "6x", "4x", "2x"}));

    // With both flags set the first wins and gives the last, slowest item; the second alone gives
    // the item after the highest.
    EXPECT_EQ(chosenWriteSpeed(list, true, true), 5);
    EXPECT_EQ(chosenWriteSpeed(list, false, true), 1);
    EXPECT_EQ(chosenWriteSpeed(list, false, false), 0);

    const WriteSpeedList odd = discWriteSpeeds(1000, [](int) { return QString("max"); }, grant);
    EXPECT_EQ(odd.items, QStringList({"max"}));
    // With a single item the answer is 0 and not 1, so the index stays inside the list.
    EXPECT_EQ(chosenWriteSpeed(odd, false, true), 0);

    EXPECT_EQ(fixedWriteSpeeds(0).unit, 150u);
    EXPECT_EQ(fixedWriteSpeeds(2).items.first(), "16x");
    EXPECT_EQ(fixedWriteSpeeds(6).items, QStringList({"6x", "4x", "2x", "1x"}));
}
