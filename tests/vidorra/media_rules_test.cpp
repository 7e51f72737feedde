// The media tool's rules without a window: the tables of its three kinds,
// the engine set-up of each kind and DVD-Video mode, the burn options, the
// option keys, the videos picked for conversion and the texts of the
// conversion window.

#include "compilation/burn/write_speeds.h"
#include "compilation/model/compilation_tree.h"
#include "compilation/model/disc_capacity.h"
#include "engine/burn_engine.h"
#include "media/forms/frm_video.h"
#include "media/media_burn_options.h"
#include "media/media_road.h"
#include "media/media_types.h"
#include "shell/ini_file.h"

#include <gtest/gtest.h>

namespace {

using namespace pyrovane;
using namespace pyrovane::vidorra;
using namespace pyrovane::engine;
using compilation::EngineOptionSet;

// Turns Qt text into std::string, which GoogleTest can compare with a literal and print readably
// on failure.
std::string s(const QString& q) { return q.toStdString(); }

// Just the first word counts, in upper or lower case; no word and an empty word both mean DVD. The
// type text keeps the word BDMV while the kind becomes Avchd, so the two results must not be
// derived from each other backwards.
TEST(MediaTypes, CommandLineGivesTheKind)
{
    struct Row {
        QStringList args;
        const char* type;
        MediaKind kind;
    } rows[] = {
        {{}, "DVD", MediaKind::Dvd},
        {{""}, "DVD", MediaKind::Dvd},
        {{"mp3"}, "MP3", MediaKind::Mp3},
        {{"AVCHD"}, "AVCHD", MediaKind::Avchd},
        // Any other word is a BDMV/AVCHD compilation, its engine set-up too.
        {{"BDMV"}, "BDMV", MediaKind::Avchd},
        {{"Dvd", "ignored", "E"}, "DVD", MediaKind::Dvd},
    };
    for (const Row& r : rows) {
        const QString type = compilationTypeOf(r.args);
        EXPECT_EQ(s(type), r.type) << s(r.args.join(' '));
        EXPECT_EQ(mediaKindOf(type), r.kind) << r.type;
    }
    EXPECT_EQ(s(windowTitle(MediaKind::Dvd)), "DVD-Video - Pyrovane Premium");
    EXPECT_EQ(s(windowTitle(MediaKind::Mp3)), "MP3 Disc - Pyrovane Premium");
    EXPECT_EQ(s(windowTitle(MediaKind::Avchd)), "BDMV/AVCHD - Pyrovane Premium");
}

TEST(MediaTypes, DiscSizesCapacitiesRequiredDiscsAndSpeeds)
{
    // The lists run in parallel: position i in items, capacities, required and firstSpeed is the
    // same disc size.
    struct Row {
        MediaKind kind;
        QStringList items;
        std::vector<std::int64_t> capacities;
        QStringList required;
        std::vector<QString> firstSpeed; // of the fixed list without a disc
    } rows[] = {
        {MediaKind::Dvd,
         {"DVD 4.7GB", "DVD DL 8.5GB"},
         {4706074624LL, 8547991552LL},
         {"DVD±R/RW", "DVD±R/RW DL"},
         {"16x", "16x"}},
        {MediaKind::Mp3,
         {"CD 700MB", "DVD 4.7GB", "DVD DL 8.5GB", "Blu-ray 25GB", "Blu-ray DL 50GB", "Blu-ray XL 100GB",
          "Blu-ray XL 128GB"},
         {737277952LL, 4706074624LL, 8547991552LL, 25025314816LL, 50050629632LL, 100103356416LL, 128001769472LL},
         {"CD-R/RW", "DVD±R/RW", "DVD±R/RW DL", "BD-R/RE", "BD-R/RE DL", "BD-R/RE XL", "BD-R/RE XL"},
         {"52x", "16x", "16x", "6x", "6x", "6x", "6x"}},
        // AVCHD lists the Blu-ray speeds for its DVD sizes as well.
        {MediaKind::Avchd,
         {"DVD 4.7GB", "DVD DL 8.5GB", "Blu-ray 25GB", "Blu-ray DL 50GB", "Blu-ray XL 100GB", "Blu-ray XL 128GB"},
         {4706074624LL, 8547991552LL, 25025314816LL, 50050629632LL, 100103356416LL, 128001769472LL},
         {"DVD±R/RW", "DVD±R/RW DL", "BD-R/RE", "BD-R/RE DL", "BD-R/RE XL", "BD-R/RE XL"},
         {"6x", "6x", "6x", "6x", "6x", "6x"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.kind));
        EXPECT_EQ(discItems(r.kind, "MB", "GB"), r.items);
        for (int i = 0; i < int(r.items.size()); ++i) {
            // Each kind has its own short list, so position 0 is a DVD for Dvd and a CD for Mp3.
            // sharedDiscIndex translates the position to the shared capacity table; using i
            // directly would give the wrong size.
            EXPECT_EQ(compilation::DiscCapacityTable[size_t(sharedDiscIndex(r.kind, i))], r.capacities[size_t(i)]) << i;
            EXPECT_EQ(s(requiredDisc(r.kind, i)), s(r.required[i])) << i;
            // The speed list has an index of its own: the DVD sizes of AVCHD keep their DVD
            // capacity but start at 6x, where the Dvd kind starts at 16x.
            const auto list = compilation::fixedWriteSpeeds(writeSpeedDiscIndex(r.kind, i));
            EXPECT_EQ(s(list.items.first()), s(r.firstSpeed[size_t(i)])) << i;
        }
    }
}

TEST(MediaTypes, OverheadPerFileAndFolder)
{
    // The sums stand for 4,500 entries: 19,485,000 / 4,500 = 4,330 bytes each for Dvd and Mp3, and
    // 14,611,500 / 4,500 = 3,247 for Avchd. Files and folders cost the same.
    struct Row {
        MediaKind kind;
        std::int64_t overhead; // for 4,000 files and 500 folders
    } rows[] = {{MediaKind::Dvd, 19485000}, {MediaKind::Avchd, 14611500}, {MediaKind::Mp3, 19485000}};
    for (const Row& r : rows) {
        compilation::CapacityInput in;
        in.totalSize = 1000;
        in.totalFiles = 4000;
        in.totalFolders = 500;
        in.discIndex = sharedDiscIndex(r.kind, 0);
        in.fsIndex = mediaType(r.kind).overheadFsIndex;
        const compilation::DiscUsage u = compilation::computeDiscUsage(in, {});
        // Taking the content away again leaves the pure overhead.
        EXPECT_EQ(u.sizeOnDisc - in.totalSize, r.overhead) << int(r.kind);
        // The overhead is available in two ways, by computeDiscUsage with the kind's file system
        // index and by overheadPerEntry; changing one without the other fails here.
        EXPECT_EQ(overheadPerEntry(r.kind) * 4500, r.overhead);
    }
}

TEST(MediaTypes, SizeChosenByTheMedium)
{
    // The exact capacities from the table test above, since Blu-ray sizes are told apart by the
    // medium's size.
    constexpr std::int64_t GB100 = 100103356416LL, GB25 = 25025314816LL;
    // The columns current and chosen are positions in the kind's own list. CD and DVD codes decide
    // without a size, hence the 0. Blu-ray of 100 GB is position 5 for Mp3 but 4 for Avchd, which
    // has no CD entry. A medium that the kind does not list, such as a CD for Dvd or an HD DVD for
    // Mp3, leaves the current choice alone.
    struct Row {
        MediaKind kind;
        int code;
        std::int64_t size;
        int current;
        int chosen;
    } rows[] = {
        {MediaKind::Dvd, mtcDVD_RDL_Plus, 0, 0, 1},  {MediaKind::Dvd, mtcDVD_PLUS_R, 0, 1, 0},
        {MediaKind::Dvd, mtcCD_R, 0, 1, 1},          {MediaKind::Dvd, mtcBluray_R, GB100, 0, 0},
        {MediaKind::Mp3, mtcCD_R, 0, 3, 0},          {MediaKind::Mp3, mtcDVD_MRDL, 0, 0, 2},
        {MediaKind::Mp3, mtcBluray_R, GB25, 0, 3},   {MediaKind::Mp3, mtcBluray_RE, GB100, 0, 5},
        {MediaKind::Avchd, mtcBluray_R, GB100, 0, 4}, {MediaKind::Avchd, mtcDVD_RW, 0, 3, 0},
        {MediaKind::Avchd, mtcCD_RW, 0, 3, 3},       {MediaKind::Avchd, mtcDD_CD_R, 0, 2, 2},
        {MediaKind::Mp3, mtcHD_DVD_R, 0, 6, 6},
    };
    for (const Row& r : rows)
        EXPECT_EQ(discIndexForMedium(r.kind, r.code, r.size, r.current), r.chosen)
            << int(r.kind) << " code " << r.code;
}

TEST(MediaEngine, EachKindAndDvdModeSetsItsProject)
{
    EngineOptionSet avchd;
    avchd.UDFOptions.PartitionType = upVirtual;
    EXPECT_EQ(setUpCompilation(MediaKind::Avchd, avchd), ptUDFDVD);
    EXPECT_EQ(avchd.UDFOptions.Version, uv250);
    EXPECT_TRUE(avchd.UDFOptions.IsAvchdDisc);

    EngineOptionSet mp3;
    // These three start with values opposite to the expected ones, so the checks below pass just
    // when setUpCompilation really writes them.
    mp3.Options.Switches.exclude(osJolietFileSystem);
    mp3.ISOInfo.AllowLongISO9660Names = true;
    mp3.ISOInfo.Level = ilLevel3;
    EXPECT_EQ(setUpCompilation(MediaKind::Mp3, mp3), ptData);
    EXPECT_EQ(mp3.ISOInfo.Level, ilLevel1);
    EXPECT_TRUE(mp3.ISOInfo.AllowManyDirectories);
    EXPECT_FALSE(mp3.ISOInfo.AllowLongISO9660Names);
    EXPECT_TRUE(mp3.Options.Switches.contains(osJolietFileSystem));
    // The AVCHD mark belongs to the other kind and must not be set along with the data project.
    EXPECT_FALSE(mp3.UDFOptions.IsAvchdDisc);

    EngineOptionSet dvd;
    // The Dvd kind has no project type yet; setUpDvdMode decides it from the mode, so both calls
    // matter for a DVD.
    EXPECT_EQ(setUpCompilation(MediaKind::Dvd, dvd), ptNone);

    // Converting and taking a ready VIDEO_TS folder differ in where the files come from, not in
    // the project: both make a DVD-Video without lowercase names.
    for (DvdMode mode : {DvdMode::Convert, DvdMode::VideoTsFolder}) {
        EngineOptionSet e;
        EXPECT_EQ(setUpDvdMode(mode, e), ptVideoDVD);
        EXPECT_FALSE(e.ISOInfo.AllowLowercaseNames);
    }
    EngineOptionSet asIs;
    // As-is files go on an ordinary ISO/UDF disc, with lowercase and long names allowed.
    EXPECT_EQ(setUpDvdMode(DvdMode::AsIs, asIs), ptISOUDF);
    EXPECT_EQ(asIs.ISOInfo.Level, ilLevel3);
    EXPECT_TRUE(asIs.ISOInfo.AllowLowercaseNames);
    EXPECT_TRUE(asIs.ISOInfo.AllowLongISO9660Names);
}

TEST(MediaEngine, BurnOptionsLeaveTheProjectAsTheKindSetIt)
{
    struct Row {
        const char* what;
        MediaKind kind;
        bool burnProof, opc;
        std::uint32_t cacheMiB;
        int maxChars;
    } rows[] = {
        {"MP3, both on", MediaKind::Mp3, true, true, 128, 64},
        {"DVD, both off", MediaKind::Dvd, false, false, 0, 127},
        {"AVCHD, underrun only", MediaKind::Avchd, true, false, 2048, 127},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EngineOptionSet e;
        setUpCompilation(r.kind, e);
        // Finalize is taken out and the next two switches are set to the opposite of the wanted
        // state, so that each check below depends on applyBurnOptions changing them.
        e.Options.Switches.exclude(osFinalize);
        e.Options.Switches.set(osUnderrunProtection, !r.burnProof);
        e.Options.Switches.set(osPerformOPC, !r.opc);
        // Taken after the kind's set-up, so the comparisons below show that the burn options leave
        // its file system settings untouched.
        const EngineOptionSet before = e;
        shell::ToolOptions f;
        f.BurnProof = r.burnProof;
        f.OPC = r.opc;
        f.Buffer = r.cacheMiB;
        f.Finalize = false; // not a key of this tool: the disc is closed anyway
        EXPECT_EQ(applyBurnOptions(f, r.kind, e), r.maxChars);
        // The last row is why the product is computed in 64 bits: 2048 * 1,048,576 =
        // 2,147,483,648, one more than a signed 32-bit number can hold.
        EXPECT_EQ(e.Options.CacheSize, std::int64_t(r.cacheMiB) * 1048576);
        EXPECT_TRUE(e.Options.Switches.contains(osFinalize));
        EXPECT_EQ(e.Options.Switches.contains(osUnderrunProtection), r.burnProof);
        EXPECT_EQ(e.Options.Switches.contains(osPerformOPC), r.opc);
        EXPECT_EQ(e.Options.Switches.contains(osJolietFileSystem), before.Options.Switches.contains(osJolietFileSystem));
        EXPECT_EQ(e.ISOInfo.Level, before.ISOInfo.Level);
        EXPECT_EQ(e.ISOInfo.AllowManyDirectories, before.ISOInfo.AllowManyDirectories);
        EXPECT_EQ(e.UDFOptions.Version, before.UDFOptions.Version);
        EXPECT_EQ(e.UDFOptions.IsAvchdDisc, before.UDFOptions.IsAvchdDisc);
    }

    // The descriptor texts: set ones go over, an emptied one stays in the engine.
    EngineOptionSet e;
    // Each field gets a different text, so that joining the identifiers in a fixed order reveals
    // two fields that were swapped as well as one that was missed.
    shell::ToolOptions f;
    f.Abstr = "ABSTRACT";
    f.App = "APP";
    f.Bibl = "BIBL";
    f.Copyr = "COPY";
    f.DataPrep = "PREP";
    f.Publisher = "PUB";
    f.VolumeSet = "SET";
    f.SystemID = "SYS";
    applyBurnOptions(f, MediaKind::Dvd, e);
    const TISOInfo& i = e.ISOInfo;
    EXPECT_EQ(s(i.AbstractFileIdentifier + i.ApplicationIdentifier + i.BiblioIdentifier + i.CopyrightFileIdentifier
                + i.DataPreparerIdentifier + i.PublisherIdentifier + i.SetIdentifier + i.SystemIdentifier),
              "ABSTRACTAPPBIBLCOPYPREPPUBSETSYS");
    // The second call works on the same engine options: the cleared publisher keeps its earlier
    // value, while the changed application text replaces the old one.
    f.Publisher.clear();
    f.App = "NEWAPP";
    applyBurnOptions(f, MediaKind::Dvd, e);
    EXPECT_EQ(s(e.ISOInfo.PublisherIdentifier), "PUB");
    EXPECT_EQ(s(e.ISOInfo.ApplicationIdentifier), "NEWAPP");
}

TEST(MediaSettings, OptionKeysOfTheTool)
{
    for (MediaKind kind : {MediaKind::Dvd, MediaKind::Mp3, MediaKind::Avchd}) {
        SCOPED_TRACE(int(kind));
        const shell::OptionsProfile profile = mediaOptionsProfile(kind, true);
        shell::ToolOptions o;
        // The %disc% part has to survive writing and reading as plain text; it is not filled in
        // here.
        o.str_DiscTitle = "LABEL%disc%";
        o.int_Pal = 3;
        o.bool_DVDVideo = false;
        o.int_Date = 1;
        o.Verify = true;
        shell::IniDocument ini;
        writeOptions(ini, profile, o);
        // Mp3 has a label key of its own, while Dvd and Avchd share one. The other key must stay
        // absent, or one tool would overwrite the label of another.
        const QString label = kind == MediaKind::Mp3 ? "MP3DiscLabel" : "DVDDiscLabel";
        const QString other = kind == MediaKind::Mp3 ? "DVDDiscLabel" : "MP3DiscLabel";
        EXPECT_EQ(s(ini.readString("Pyrovane", label, "")), "LABEL%disc%");
        for (const char* key : {"Verify", "OPC", "BurnProof", "Eject", "Abstr", "App", "Bibl", "Copyr", "DataPrep",
                                "Publisher", "VolumeSet", "SystemID", "LowSpeed", "Cache", "PAL", "ResizeVideo"})
            EXPECT_TRUE(ini.value("Pyrovane", key).has_value()) << key;
        // Keys this tool must not write into the shared section. Dates is among them although
        // int_Date is set above.
        for (const char* key : {"Finalize", "MultiLabel", "BootImage", "AutoBoot", "AutoISO", "ISOFileSystem",
                                "UDFVersion", "UDFPartition", "Dates", "Created", "FilbrookLabel"})
            EXPECT_FALSE(ini.value("Pyrovane", key).has_value()) << key;
        EXPECT_FALSE(ini.value("Pyrovane", other).has_value());
        EXPECT_EQ(ini.readInteger("Pyrovane", "PAL", -1), 3);

        // Read back: the DVD mode as a number, Dates (written by the data
        // tools) read, Finalize never.
        ini.setValue("Pyrovane", "Dates", "1");
        // Put in by hand, since the tool does not write it: the value must be ignored on reading,
        // so Finalize stays false in the fresh options.
        ini.setValue("Pyrovane", "Finalize", "1");
        shell::ToolOptions back;
        readOptions(ini, profile, QDateTime::currentDateTime(), QString(), back);
        EXPECT_EQ(back.int_Pal, 3);
        EXPECT_FALSE(back.bool_DVDVideo);
        EXPECT_EQ(back.int_Date, 1);
        EXPECT_FALSE(back.Finalize);
        EXPECT_TRUE(back.Verify);
        EXPECT_EQ(s(back.str_DiscTitle), "LABEL%disc%");
    }
    // The second argument alone decides here whether the video page is shown.
    EXPECT_TRUE(mediaOptionsProfile(MediaKind::Dvd, true).showVideoPage);
    EXPECT_FALSE(mediaOptionsProfile(MediaKind::Dvd, false).showVideoPage);
}

TEST(MediaSettings, TvSystemOfTheOptionsPageKeepsTheAspect)
{
    // Modes 0 and 1 are PAL, 2 and 3 NTSC, and the odd one of each pair has the other aspect.
    // Switching the system therefore moves by two: 1 becomes 3 and 3 becomes 1. Modes outside 0 to
    // 3 count as 0, so 7 with NTSC gives 2 and not 3.
    struct Row {
        int mode;
        bool ntsc;
        int result;
    } rows[] = {{0, true, 2}, {1, true, 3}, {2, false, 0}, {3, false, 1}, {3, true, 3}, {7, true, 2}, {-1, false, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(shell::dvdModeWithTvSystem(r.mode, r.ntsc), r.result) << r.mode;
    // Modes outside the range are not NTSC, above it as well as below.
    for (int mode : {-1, 0, 1, 4, 7})
        EXPECT_FALSE(shell::dvdModeIsNtsc(mode)) << mode;
    for (int mode : {2, 3})
        EXPECT_TRUE(shell::dvdModeIsNtsc(mode)) << mode;
}

TEST(MediaConversion, VideosOfTheCompilationInTreeOrder)
{
    compilation::CompilationTree tree;
    const QDateTime t = QDateTime::currentDateTime();
    using CT = compilation::CompilationTree;
    const pugi::xml_node root = tree.RootElement();
    // The ending is in capitals to show that its case does not matter.
    CT::AppendFile(root, "a.MP4", t, false, 1, "/src/a.MP4");
    pugi::xml_node sub = CT::AppendDir(root, "sub", t, false);
    // The folder was added before b.mkv, so this file must come between a.MP4 and b.mkv in the
    // result: the walk enters a folder where it meets it.
    CT::AppendFile(sub, "d.vob", t, false, 1, "/src/d.vob");
    CT::AppendFile(sub, "c.txt", t, false, 1, "/src/c.txt");
    CT::AppendFile(root, "b.mkv", t, false, 1, "/src/b.mkv");
    // Near misses that must not count as videos: a shortened ending, an empty one, a longer one,
    // none, and a name that equals an ending but has no dot.
    for (const char* name : {"e.MP", "f.", "g.mp4x", "h", "mp4"})
        CT::AppendFile(root, name, t, false, 1, QString("/src/") + name);
    // The result holds the source paths on the computer, not the names in the tree. Despite its
    // name the function collects MP4 and MKV files as well as VOB.
    EXPECT_EQ(CheckForVOB(root), QStringList({"/src/a.MP4", "/src/d.vob", "/src/b.mkv"}));
}

TEST(MediaConversion, TextsOfTheConversionWindow)
{
    // A fixed locale, so that the comma for thousands and the decimal point do not depend on the
    // machine.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    // Exactly one megabyte is still shown in KB; the next line is one byte more and changes to MB
    // with two decimals.
    EXPECT_EQ(s(convertedSizeText(1048576, "MB", en)), "1,024 KB");
    EXPECT_EQ(s(convertedSizeText(1048577, "MB", en)), "1.00 MB");
    EXPECT_EQ(s(convertedSizeText(5 * 1048576 + 524288, "MB", en)), "5.50 MB");
    EXPECT_EQ(s(convertedSizeText(0, "MB", en)), "0 KB");
    // 3725 = 1 * 3600 + 2 * 60 + 5. Negative times, as in the next line, are shown as zero.
    EXPECT_EQ(s(clockText(3725)), "01:02:05");
    EXPECT_EQ(s(clockText(-4)), "00:00:00");
    // The arguments are the seconds passed, the amount done and the total. After 5 seconds there
    // is no estimate yet; after 6 there is.
    EXPECT_FALSE(remainingTimeText(5, 10, 100).has_value()); // the calculation text stays
    // Nothing is done yet, so there is no rate to divide by, and the text says so.
    EXPECT_EQ(s(remainingTimeText(6, 0, 100).value()), "N/A");
    // 25 of 100 in 10 seconds leaves 75, three times as much, hence 30 seconds.
    EXPECT_EQ(s(remainingTimeText(10, 25, 100).value()), "00:00:30");
    EXPECT_EQ(s(remainingTimeText(10, 100, 0).value()), "00:00:00"); // no total: nothing left to guess
}

} // namespace
