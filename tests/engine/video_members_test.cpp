// The component members of the media tool: the AVCHD and relaxed ISO 9660
// options as they reach the builder.

#include "engine/record_mapping.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

using namespace engine;

TEST(VideoOptions, ReachTheBuilderAndSurviveClearAll)
{
    TBurnEngine sdk;
    EXPECT_FALSE(sdk.UDFOptions.IsAvchdDisc);
    EXPECT_FALSE(sdk.ISOInfo.AllowLowercaseNames);
    EXPECT_FALSE(sdk.ISOInfo.AllowLongISO9660Names);
    sdk.UDFOptions.IsAvchdDisc = true;
    sdk.ISOInfo.AllowLowercaseNames = true;
    sdk.ISOInfo.AllowLongISO9660Names = true;
    sdk.ClearAll();
    EXPECT_TRUE(sdk.UDFOptions.IsAvchdDisc);
    EXPECT_TRUE(sdk.ISOInfo.AllowLowercaseNames);
    EXPECT_TRUE(sdk.ISOInfo.AllowLongISO9660Names);

    struct Row {
        TProjectType type;
        bool avchd, lower, longNames;
        fs::FileSystemKind kind;
    } rows[] = {
        {ptUDFDVD, true, false, false, fs::FileSystemKind::Udf},
        {ptISOUDF, false, true, true, fs::FileSystemKind::IsoUdf},
        {ptData, false, false, true, fs::FileSystemKind::Iso},
    };
    for (const Row& r : rows) {
        TBurningOptions burning;
        TISOInfo iso;
        iso.AllowLowercaseNames = r.lower;
        iso.AllowLongISO9660Names = r.longNames;
        TUDFOptions udf;
        udf.IsAvchdDisc = r.avchd;
        TBootInfo boot;
        const jobs::DataBurnOptions o = dataBurnOptionsOf({r.type, burning, iso, udf, boot, 0});
        EXPECT_EQ(o.build.kind, r.kind) << r.type;
        EXPECT_EQ(o.build.avchdDisc, r.avchd) << r.type;
        EXPECT_EQ(o.build.allowLowercaseNames, r.lower) << r.type;
        EXPECT_EQ(o.build.allowLongIsoNames, r.longNames) << r.type;
    }
}

} // namespace
} // namespace pyrovane::test
