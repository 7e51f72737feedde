/*
 * Checks how the option fields of the burn dialog are carried into the engine's option records,
 * and the file-system text made from those records. Each test fills a BurnOptionFields, passes it
 * through apply and reads the EngineOptionState afterwards; the return value is the longest file
 * name allowed. The engine state outlives a call: some fields are overwritten, others keep their
 * value when the input is unusable. Several tests therefore apply twice to the same state, and the
 * order of those calls matters.
 */
#include "compilation/burn/burn_options.h"

#include <gtest/gtest.h>

using namespace pyrovane::compilation;
using namespace pyrovane::engine;
namespace fs = pyrovane::fs;

namespace {

// The option fields with the file-system box and the boot switch beside them.
struct BurnOptionFields : pyrovane::shell::ToolOptions {
    bool bootMode = false;
    FsChoice cb_FS = FsChoice::IsoUdf;
};

// What the tests read back from the option records.
struct EngineOptionState : EngineOptionSet {
    bool joliet() const { return Options.Switches.contains(osJolietFileSystem); }
    bool rockRidge() const { return Options.Switches.contains(osRockRidgeFileSystem); }
};

// The boot switch and the file-system box are passed separately because they are not part of the
// ToolOptions record.
int apply(const BurnOptionFields& f, EngineOptionSet& e)
{
    return applyBurnOptions(f, f.bootMode, f.cb_FS, e);
}

BurnOptionFields manualIso(int isoFileSystem, int fileLength)
{
    BurnOptionFields f;
    f.cb_FS = FsChoice::Iso;
    // With AutoISO on, the two indexes below would be ignored, as the "AutoISO wins" row shows.
    f.AutoISO = false;
    f.ISOFileSystem = isoFileSystem;
    f.FileLength = fileLength;
    return f;
}

} // namespace

TEST(ApplyBurnOptions, NameLimitAndSwitchesFollowTheWrittenIsoSettings)
{
    struct Row {
        const char* what;
        BurnOptionFields fields;
        int maxChars;
        bool joliet, rockRidge;
        fs::TISOLevel level;
    };
    BurnOptionFields defaultsIso;
    defaultsIso.cb_FS = FsChoice::Iso;
    BurnOptionFields udf = manualIso(1, 0);
    udf.cb_FS = FsChoice::Udf;
    BurnOptionFields isoUdf = manualIso(2, 0);
    isoUdf.cb_FS = FsChoice::IsoUdf;
    // Differs from the defaults just in the two indexes, so the same expected result proves that
    // they were not read.
    BurnOptionFields autoIsoIgnoresTable = defaultsIso;
    autoIsoIgnoresTable.ISOFileSystem = 2;
    autoIsoIgnoresTable.FileLength = 3;

    // Without Joliet the limit follows the level: 12, 31, 127 or 128. Joliet gives 64 at either
    // level tried, while Rock Ridge leaves level 1 at 12. With UDF in the project the limit is
    // 127, yet the ISO level and switches are still written.
    const Row rows[] = {
        {"defaults, ISO", defaultsIso, 31, false, false, fs::ilLevel2},
        {"AutoISO wins over the table", autoIsoIgnoresTable, 31, false, false, fs::ilLevel2},
        {"no Joliet, level 1", manualIso(0, 0), 12, false, false, fs::ilLevel1},
        {"no Joliet, level 2", manualIso(0, 1), 31, false, false, fs::ilLevel2},
        {"no Joliet, level 3", manualIso(0, 2), 127, false, false, fs::ilLevel3},
        {"no Joliet, Romeo", manualIso(0, 3), 128, false, false, fs::ilLevelRomeo},
        {"Joliet", manualIso(1, 0), 64, true, false, fs::ilLevel1},
        {"Joliet, level 3", manualIso(1, 2), 64, true, false, fs::ilLevel3},
        {"Rock Ridge, level 1", manualIso(2, 0), 12, false, true, fs::ilLevel1},
        {"UDF ignores ISO limits", udf, 127, true, false, fs::ilLevel1},
        {"ISO+UDF ignores ISO limits", isoUdf, 127, false, true, fs::ilLevel1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh state for each row keeps a switch set by one row from satisfying the next.
        EngineOptionState engine;
        EXPECT_EQ(apply(row.fields, engine), row.maxChars);
        EXPECT_EQ(engine.joliet(), row.joliet);
        EXPECT_EQ(engine.rockRidge(), row.rockRidge);
        EXPECT_EQ(engine.ISOInfo.Level, row.level);
    }
}

TEST(ApplyBurnOptions, BootModeLimitFollowsIsoNotTheHiddenFileSystemBox)
{
    // A boot disc is an ISO project: a UDF choice left in the box must not
    // give UDF's long names to a level-1 image.
    BurnOptionFields f = manualIso(0, 0);
    f.bootMode = true;
    f.cb_FS = FsChoice::Udf;
    EngineOptionState engine;
    // Boot mode does not write this switch, so the test sets the starting state itself; without
    // Joliet, level 1 allows 12 characters.
    engine.Options.Switches.exclude(osJolietFileSystem);
    EXPECT_EQ(apply(f, engine), 12);
    // Boot mode decides the project type as well: the result is ptData although the box says UDF.
    EXPECT_EQ(projectTypeFor(f.bootMode, f.cb_FS), ptData);
    EXPECT_EQ(fileSystemText(ptData, engine), "ISO Level 1");

    // The ISO switches are left as they were in boot mode.
    engine.Options.Switches.include(osJolietFileSystem);
    // The fields still ask for no Joliet, but the limit comes from the switch found in the engine,
    // hence 64.
    EXPECT_EQ(apply(f, engine), 64);
    EXPECT_TRUE(engine.joliet());
}

TEST(ApplyBurnOptions, IndexTablesAndOutOfRangeValuesKeepThePreviousValue)
{
    // The order of these arrays is the order of the indexes: 0 is uv102 and 5 is uv260. Reordering
    // the choices in the fields would select other versions.
    const fs::TUDFVersion versions[] = {fs::uv102, fs::uv150, fs::uv200, fs::uv201, fs::uv250, fs::uv260};
    const fs::TUDFPartitionType partitions[] = {fs::upPhysical, fs::upVirtual, fs::upSparable};
    for (int i = 0; i < 6; ++i) {
        BurnOptionFields f;
        f.AutoUDF = false;
        f.UDFVersion = i;
        // There are three partition types for six versions, so the index wraps: version 4 is tried
        // with partition 1, upVirtual.
        f.UDFPartition = i % 3;
        EngineOptionState e;
        apply(f, e);
        EXPECT_EQ(e.UDFOptions.Version, versions[i]) << i;
        EXPECT_EQ(e.UDFOptions.PartitionType, partitions[i % 3]) << i;
    }
    const fs::TBootPlatform platforms[] = {fs::bp80x86, fs::bpPowerPC, fs::bpMac};
    const fs::TBootEmulation emulations[] = {fs::beNone, fs::be12MB, fs::be144MB, fs::be288MB, fs::beHDD};
    for (int i = 0; i < 5; ++i) {
        BurnOptionFields f;
        // The boot indexes are read with boot mode on and AutoBoot off; AutoBoot would replace
        // them with fixed values.
        f.bootMode = true;
        f.AutoBoot = false;
        f.Bootplatform = i % 3;
        f.Emulation = i;
        EngineOptionState e;
        apply(f, e);
        EXPECT_EQ(e.BootInfo.PlatformID, platforms[i % 3]) << i;
        EXPECT_EQ(e.BootInfo.Emulation, emulations[i]) << i;
    }

    BurnOptionFields outside;
    outside.AutoUDF = false;
    // 6 is one past the last version, as 3 and 4 below are for the ISO file system and the name
    // length; -1 covers the other end.
    outside.UDFVersion = 6;
    outside.UDFPartition = -1;
    outside.AutoISO = false;
    outside.ISOFileSystem = 3;
    outside.FileLength = 4;
    EngineOptionState e;
    // The values preset here differ from the automatic ones, such as uv201 and ilLevel2, so
    // falling back to a default would be noticed.
    e.UDFOptions.Version = fs::uv250;
    e.UDFOptions.PartitionType = fs::upSparable;
    e.ISOInfo.Level = fs::ilLevel3;
    e.Options.Switches = {osRockRidgeFileSystem};
    apply(outside, e);
    EXPECT_EQ(e.UDFOptions.Version, fs::uv250);
    EXPECT_EQ(e.UDFOptions.PartitionType, fs::upSparable);
    EXPECT_EQ(e.ISOInfo.Level, fs::ilLevel3);
    EXPECT_FALSE(e.joliet());
    EXPECT_TRUE(e.rockRidge());
}

TEST(ApplyBurnOptions, AutomaticValuesCacheAndSwitches)
{
    BurnOptionFields f;
    f.Buffer = 128;
    f.AutoUDF = true;
    // Index 5 would mean uv260, but AutoUDF is on, so the result below is uv201 with a physical
    // partition.
    f.UDFVersion = 5;
    f.Finalize = true;
    f.BurnProof = false;
    f.OPC = true;
    EngineOptionState e;
    apply(f, e);
    const auto on = [&](TBurnSwitch s) { return e.Options.Switches.contains(s); };
    // The buffer is given in mebibytes and stored in bytes: 128 * 1024 * 1024 = 134217728.
    EXPECT_EQ(e.Options.CacheSize, 134217728);
    EXPECT_EQ(e.UDFOptions.Version, fs::uv201);
    EXPECT_EQ(e.UDFOptions.PartitionType, fs::upPhysical);
    EXPECT_TRUE(e.ISOInfo.AllowManyDirectories);
    EXPECT_TRUE(on(osFinalize));
    EXPECT_FALSE(on(osUnderrunProtection));
    EXPECT_TRUE(on(osPerformOPC));
    EXPECT_FALSE(on(osBootable));

    // The second pass uses the same engine state with the three switches reversed, so apply has to
    // remove a switch as well as add one.
    f.Finalize = false;
    f.BurnProof = true;
    f.OPC = false;
    // Depth and Ext are tried with AutoISO off; the pass before, with it on, allowed many
    // directories.
    f.AutoISO = false;
    f.Depth = false;
    f.Ext = true;
    apply(f, e);
    EXPECT_FALSE(on(osFinalize));
    EXPECT_TRUE(on(osUnderrunProtection));
    EXPECT_FALSE(on(osPerformOPC));
    EXPECT_FALSE(e.ISOInfo.AllowManyDirectories);
    EXPECT_TRUE(e.ISOInfo.AddSuffix);
}

TEST(ApplyBurnOptions, BootSettingsManualAndAutomatic)
{
    BurnOptionFields f;
    f.bootMode = true;
    f.AutoBoot = false;
    f.Segment = "1984";
    f.Sectors = "4";
    f.Bootplatform = 2;
    f.Emulation = 0;
    f.Bootmessage = "My loader";
    f.BootImage = "/tmp/boot.img";
    EngineOptionState e;
    // Preset to false so that the check below shows apply turning it on.
    e.BootInfo.BootIndicator = false;
    apply(f, e);
    // A reference, not a copy, so the checks after the later apply calls see the new values.
    const TBootInfo& b = e.BootInfo;
    EXPECT_TRUE(b.BootIndicator);
    EXPECT_EQ(b.LoadSegment, 1984);
    EXPECT_EQ(b.SectorCount, 4);
    EXPECT_EQ(b.PlatformID, fs::bpMac);
    EXPECT_EQ(b.Emulation, fs::beNone);
    EXPECT_EQ(b.DeveloperID, "My loader");
    EXPECT_EQ(e.Options.BootImage, "/tmp/boot.img");
    EXPECT_TRUE(e.Options.Switches.contains(osBootable));

    // Texts that are no 16-bit number keep the previous values.
    f.Segment = "12ab";
    // 70000 is above 65535, the largest 16-bit value, and "12ab" is refused as a whole instead of
    // being read as 12.
    f.Sectors = "70000";
    apply(f, e);
    EXPECT_EQ(b.LoadSegment, 1984);
    EXPECT_EQ(b.SectorCount, 4);

    // The unusable texts are still in the fields, yet the sector count becomes 1: automatic mode
    // does not read them.
    f.AutoBoot = true;
    apply(f, e);
    EXPECT_EQ(b.DeveloperID, "Pyrovane Boot Loader");
    EXPECT_EQ(b.SectorCount, 1);
    EXPECT_EQ(b.PlatformID, fs::bp80x86);
    EXPECT_EQ(b.Emulation, fs::be144MB);

    // Leaving boot mode does not take the bootable switch away.
    f.bootMode = false;
    apply(f, e);
    EXPECT_TRUE(e.Options.Switches.contains(osBootable));
}

TEST(ApplyBurnOptions, EmptyDescriptorTextKeepsTheEnginesIdentifier)
{
    BurnOptionFields f;
    // Each field gets its own text, so two descriptors written to each other's place would be
    // noticed.
    f.Publisher = "ACME";
    f.SystemID = "LINUX";
    f.Abstr = "abs";
    f.App = "app";
    f.Bibl = "bib";
    f.Copyr = "copy";
    f.DataPrep = "prep";
    f.VolumeSet = "set";
    EngineOptionState e;
    apply(f, e);
    EXPECT_EQ(e.ISOInfo.PublisherIdentifier, "ACME");
    EXPECT_EQ(e.ISOInfo.SystemIdentifier, "LINUX");
    EXPECT_EQ(e.ISOInfo.AbstractFileIdentifier, "abs");
    EXPECT_EQ(e.ISOInfo.ApplicationIdentifier, "app");
    EXPECT_EQ(e.ISOInfo.BiblioIdentifier, "bib");
    EXPECT_EQ(e.ISOInfo.CopyrightFileIdentifier, "copy");
    EXPECT_EQ(e.ISOInfo.DataPreparerIdentifier, "prep");
    EXPECT_EQ(e.ISOInfo.SetIdentifier, "set");

    // An identifier once set cannot be cleared through an empty field; the engine keeps "ACME"
    // from the first pass.
    f.Publisher.clear();
    apply(f, e);
    EXPECT_EQ(e.ISOInfo.PublisherIdentifier, "ACME");
}

TEST(FileSystemText, NamesEveryKind)
{
    EngineOptionState e;
    e.ISOInfo.Level = fs::ilLevel2;
    e.Options.Switches.include(osJolietFileSystem);
    e.UDFOptions.Version = fs::uv250;
    EXPECT_EQ(fileSystemText(ptData, e), "ISO Level 2 + Joliet");
    // The project type selects the parts: ptData leaves out UDF, and ptUDFDVD leaves out the ISO
    // level and Joliet even while that switch is set.
    EXPECT_EQ(fileSystemText(ptISOUDF, e), "ISO Level 2 + Joliet + UDF 2.50");
    EXPECT_EQ(fileSystemText(ptUDFDVD, e), "UDF 2.50");
    e.Options.Switches.exclude(osJolietFileSystem);
    e.ISOInfo.Level = fs::ilLevel3;
    e.UDFOptions.Version = fs::uv200;
    // Version texts are not uniform: uv250 reads "2.50" but uv200 reads "2.0".
    EXPECT_EQ(fileSystemText(ptISOUDF, e), "ISO Level 3 + UDF 2.0");
}
