#include "compilation/burn/burn_options.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;
using namespace pyrovane::engine;

namespace {

// The spanning tool applies the UDF choice and the Joliet/Rock Ridge switches
// for every compilation type; the data tool leaves them for "BOOT".
TEST(SpanEngineOptions, FileSystemSettingsApplyInBootMode)
{
    struct Row {
        bool spanning;
        bool rockRidge, joliet;
        TUDFVersion udf;
    };
    pyrovane::shell::ToolOptions f;
    f.AutoISO = false;
    f.ISOFileSystem = 2; // Rock Ridge
    f.AutoUDF = false;
    f.UDFVersion = 5;    // 2.60
    for (const Row& r : {Row{true, true, false, uv260}, Row{false, false, true, uv102}}) {
        EngineOptionSet e;
        e.Options.Switches.include(osJolietFileSystem);
        e.UDFOptions.Version = uv102;
        const int maxChars = applyBurnOptions(f, true, FsChoice::Iso, e, r.spanning);
        EXPECT_EQ(e.Options.Switches.contains(osRockRidgeFileSystem), r.rockRidge) << r.spanning;
        EXPECT_EQ(e.Options.Switches.contains(osJolietFileSystem), r.joliet) << r.spanning;
        EXPECT_EQ(e.UDFOptions.Version, r.udf) << r.spanning;
        EXPECT_TRUE(e.BootInfo.BootIndicator) << "boot information in both tools";
        EXPECT_EQ(maxChars, maxNameChars(ptData, e));
    }
}

} // namespace
