#include "shell/medium_class.h"

#include <gtest/gtest.h>

#include <string>

using namespace pyrovane::shell;

namespace {

struct Row {
    int code;
    int cls;
    bool erasable, overwritable, appendable;
};

// Every type code of the engine, plus codes outside the table.
const Row rows[] = {
    {0, 1, false, false, false},  {1, 1, false, false, false},  {2, 1, false, false, true},
    {3, 1, true, false, true},    {4, 2, false, false, false},  {5, 2, false, false, true},
    {6, 2, false, false, true},   {7, 2, true, true, false},    {8, 2, true, true, false},
    {9, 2, true, true, false},    {10, 2, true, true, false},   {11, 2, false, false, true},
    {12, 2, false, false, false}, {13, 2, false, false, false}, {14, 2, false, false, false},
    {15, 2, false, false, true},  {16, 2, true, true, false},   {17, 2, false, false, true},
    {18, 3, false, false, true},  {19, 3, true, true, false},   {20, 3, false, false, false},
    {21, 3, false, false, true},  {22, 3, false, false, false}, {23, 3, false, false, false},
    {24, 3, false, false, false}, {25, 3, false, false, false}, {26, 3, false, false, false},
    {27, 3, false, false, false}, {28, 1, false, false, false}, {31, 1, false, false, false},
    {32, 1, false, false, false}, {35, 1, false, false, false}, {-1, 1, false, false, false},
    {-29, 1, false, false, false},
};

} // namespace

TEST(MediumClass, EveryTypeCodeHasItsClassAndGroups)
{
    for (const Row& r : rows) {
        SCOPED_TRACE("code " + std::to_string(r.code));
        EXPECT_EQ(static_cast<int>(mediumClassOf(r.code)), r.cls);
        EXPECT_EQ(isErasable(r.code), r.erasable);
        EXPECT_EQ(isOverwritable(r.code), r.overwritable);
        EXPECT_EQ(isAppendable(r.code), r.appendable);
    }
}

TEST(MediumClass, ReadResultResetsToNoDiscOnFailureOrUnknownMedium)
{
    struct Case {
        int lastError, code;
        bool noDisc;
        int isItDVD;
    } cases[] = {
        {0, 0, true, 1},    // engine answered, but no identifiable medium
        {5, 11, true, 1},   // query failed: whatever the record says is ignored
        {-1, 19, true, 1},
        {0, 11, false, 2},  // blank DVD+R
        {0, 19, false, 3},  // BD-RE
        {0, 22, false, 3},  // HD DVD-R
        {0, 13, false, 2},  // double-density CD-R counts as DVD class
        {0, 3, false, 1},   // CD-RW
        {0, 29, false, 1},  // a code the table does not know is still a disc
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lastError) + "/" + std::to_string(c.code));
        const DiscReadResult r = judgeMediumRead(c.lastError, c.code);
        EXPECT_EQ(r.noDisc, c.noDisc);
        EXPECT_EQ(r.isItDVD, c.isItDVD);
    }
}

TEST(MediumClass, DiscTypeNamesBothDvdRwModesPlainly)
{
    EXPECT_EQ(discTypeName(7, "DVD-RW RO"), "DVD-RW");
    EXPECT_EQ(discTypeName(9, "DVD-RW Sequential"), "DVD-RW");
    EXPECT_EQ(discTypeName(8, "DVD-RW (something)"), "DVD-RW (something)");
    EXPECT_EQ(discTypeName(11, "DVD+R"), "DVD+R");
}

TEST(MediumClass, BlankTestLooksAtTrackOneOnlyForOverwritableMedia)
{
    struct Case {
        BlankTestInput in;
        bool blank;
    } cases[] = {
        // DVD+RW always reports a complete status; the file systems decide.
        {{10, false, 4700000000ull, false}, true},
        {{10, false, 4700000000ull, true}, false},
        {{10, true, 0, true}, false},
        // CD-RW is erasable but not overwritable: status or used size decide.
        {{3, false, 1000, true}, false},
        {{3, true, 1000, true}, true},
        {{3, false, 0, true}, true},
        {{2, false, 0, false}, true},
        {{2, false, 5, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.mediumTypeCode);
        EXPECT_EQ(isBlankDisc(c.in), c.blank);
    }
}
