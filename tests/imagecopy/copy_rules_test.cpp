// Rules of the copy tools that need no disc: the capacity of a blank medium
// and the two blank tests, the source panel's texts, the disc a temporary
// image asks for and the room an image takes, the progress the timers show,
// the disc-to-image tool's command line and image names, the settings keys
// with their defaults, and the CD-Text written into a CUE sheet.

#include "engine/burn_engine_records.h"
#include "imagecopy/common/copy_progress.h"
#include "imagecopy/common/copy_rules.h"
#include "imagecopy/common/copy_settings.h"
#include "imagecopy/ripwell/cue_cd_text.h"
#include "imagecopy/ripwell/ripwell_rules.h"
#include "shell/ini_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pyrovane;
using namespace pyrovane::imagecopy;
using namespace pyrovane::engine;
namespace fsys = std::filesystem;

// Gives the comparisons a std::string, so they match the expected literals by content and a failed
// check prints readable text.
std::string s(const QString& text) { return text.toStdString(); }

// --- capacity and blank tests ------------------------------------------------

TEST(CopyCapacity, FixedSizesByTypeAndTheEnginesSizeForTheRest)
{
    // 360000 sectors of 2048 bytes. The number equals none of the fixed sizes in the table, nor 0,
    // so a type that takes the wrong branch cannot pass by coincidence.
    const double reported = 737280000; // what the engine says of the medium
    const struct {
        int code;
        double bytes;
    } rows[] = {
        {mtcUnknown, 0},
        {mtcDVD_R, 4706074624.0},
        {mtcDVD_RW_RO, 4706074624.0},
        {mtcDVD_RW, 4706074624.0},
        {mtcDVD_RW_SR, 4706074624.0},
        {mtcDVD_RAM, 4700307456.0},
        {mtcDVD_PLUS_RW, 4700372992.0},
        {mtcDVD_PLUS_R, 4700372992.0},
        {mtcDVD_RDL_Plus, 8547991552.0},
        {mtcDVD_RWDL_Plus, 8547991552.0},
        {mtcDVD_MRDL, 8543666176.0},
        {mtcBluray_R, 25025314816.0},
        {mtcBluray_RE, 25025314816.0},
        {mtcBluray_ROM, 25025314816.0},
        // CDs, the double-density CDs, DVD-ROM and every type from 21 on
        // take the engine's size.
        {mtcCD_ROM, reported},
        {mtcCD_R, reported},
        {mtcCD_RW, reported},
        {mtcDVD_ROM, reported},
        {mtcDD_CD_ROM, reported},
        {mtcDD_CD_R, reported},
        {mtcDD_CD_RW, reported},
        {mtcBluray_R_RRM, reported},
        {mtcHD_DVD_R, reported},
        {mtcHD_DVD_RW_DL, reported},
    };
    // Each type gets the same reported size, so only the type decides between the fixed size and
    // the reported one. EXPECT_EQ is exact on doubles; that works here because whole numbers of
    // this size have no rounding in a double.
    for (const auto& r : rows)
        EXPECT_EQ(GetCapacity(r.code, reported), r.bytes) << "type " << r.code;
}

// The same facts go to both blank tests. They part in one row only, the used DVD-RW without a file
// system: the direct copy refuses it, the image burn takes it as blank.
TEST(CopyBlankTests, DirectCopyAndImageBurnJudgeTheDestination)
{
    struct Row {
        const char* what;
        // The rows fill this by position: type, blank flag, used, free and total bytes, then
        // whether a file system was found. Free and total are neighbours of the same kind, so
        // swapping them in a row would still compile.
        DestinationFacts d;
        bool directBlank;
        bool imageBlank;
    };
    // The fixed DVD+RW and DVD+R capacity from the table above, used as free and total size to say
    // "all of it free".
    const double plusRw = 4700372992.0;
    const Row rows[] = {
        // A formatted DVD+RW reports a used size; all of it free is blank
        // to the direct copy. The same numbers on a CD-RW are not.
        {"DVD+RW all free", {mtcDVD_PLUS_RW, false, 32768, plusRw, plusRw, false}, true, true},
        {"CD-RW same numbers", {mtcCD_RW, false, 32768, plusRw, plusRw, false}, false, false},
        {"DVD+RW partly used", {mtcDVD_PLUS_RW, false, 1 << 20, plusRw - (1 << 20), plusRw, true}, false, false},
        // The image stage asks track 1 for a file system on media written
        // in place: a used DVD-RW without one counts as blank.
        {"DVD-RW no file system", {mtcDVD_RW, false, 1 << 20, 0, 4706074624.0, false}, false, true},
        {"DVD-RW with a file system", {mtcDVD_RW, false, 1 << 20, 0, 4706074624.0, true}, false, false},
        {"blank CD-R", {mtcCD_R, true, 0, 737280000, 737280000, false}, true, true},
        {"used CD-R", {mtcCD_R, false, 2048 * 200, 0, 737280000, true}, false, false},
        {"DVD+R nothing used", {mtcDVD_PLUS_R, false, 0, plusRw, plusRw, false}, true, true},
        {"used DVD+R all free is not blank", {mtcDVD_PLUS_R, false, 4096, plusRw, plusRw, false}, false, false},
    };
    // Both verdicts are checked for every row, so a change to one rule that leaks into the other
    // shows up under the row's name.
    for (const Row& r : rows) {
        EXPECT_EQ(isBlankForDirectCopy(r.d), r.directBlank) << r.what;
        EXPECT_EQ(isBlankForImageBurn(r.d), r.imageBlank) << r.what;
    }
}

// --- source panel ------------------------------------------------------------------

TEST(CopySourcePanel, TextsByMediumStatusAndContent)
{
    // The four expected texts follow the facts in the order media, status, content, label. A "..."
    // stands where the panel has nothing to tell.
    struct Row {
        const char* what;
        SourceFacts f;
        const char* media;
        const char* status;
        const char* content;
        const char* label;
    };
    // Every disc made here carries the label BACKUP, also the blank and the unknown ones. A row
    // that expects "..." as label therefore proves that the label is held back, not that it was
    // missing. noDisc has to be cleared because the untouched facts below count as no disc.
    auto facts = [](int code, const char* type, int status, int ext, double used, double sessionBytes) {
        SourceFacts f;
        f.noDisc = false;
        f.mediumTypeCode = code;
        f.mediumTypeText = QString::fromLatin1(type);
        f.mediumStatus = status;
        f.extendedType = ext;
        f.usedSize = used;
        f.sessionBytes = sessionBytes;
        f.volumeLabel = QStringLiteral("BACKUP");
        return f;
    };
    SourceFacts none;
    // A complete data disc with 2048 bytes used, yet expected to read "No disc": the unknown type
    // outweighs the status, the content and the label.
    SourceFacts unknownType = facts(mtcUnknown, "", mtCompleteDisk, emtData, 2048, 2048);
    // Facts that disagree show which one wins. Nothing used makes an incomplete DVD+R an "Empty
    // disc", and a known kind of content such as multisession hides "Incomplete disc". The content
    // text comes from the session's bytes, not the used size: the data DVD has 3 MiB used but
    // shows the 500 KB of its session.
    const Row rows[] = {
        {"no disc", none, "No disc", "...", "...", "..."},
        {"unknown medium", unknownType, "No disc", "...", "...", "..."},
        {"blank DVD+R", facts(mtcDVD_PLUS_R, "DVD+R", mtEmptyDisk, emtBlank, 0, 0), "DVD+R", "Empty disc", "...", "..."},
        {"status not empty but nothing used", facts(mtcDVD_PLUS_R, "DVD+R", mtIncompleteDisk, emtBlank, 0, 0),
         "DVD+R", "Empty disc", "...", "..."},
        {"data DVD", facts(mtcDVD_ROM, "DVD-ROM", mtCompleteDisk, emtData, 3 << 20, 500 * 1024), "DVD-ROM",
         "Complete disc", "500 KB", "BACKUP"},
        {"open CD-R", facts(mtcCD_R, "CD-R", mtIncompleteDisk, emtData, 1 << 20, 1000), "CD-R", "Incomplete disc",
         "0 MB", "BACKUP"},
        {"other status", facts(mtcCD_R, "CD-R", mtOther, emtData, 1 << 20, 1048576), "CD-R", "Unknown", "1 MB",
         "BACKUP"},
        {"restricted DVD-RW", facts(mtcDVD_RW_RO, "DVD-RW RO", mtCompleteDisk, emtData, 1 << 20, 4.7e9), "DVD-RW",
         "Complete disc", "4,482 MB", "BACKUP"},
        // The kind of content replaces the status, in any session status.
        {"audio CD", facts(mtcCD_R, "CD-R", mtIncompleteDisk, emtCD_Audio, 1 << 20, 1 << 20), "CD-R", "Sonarel",
         "1 MB", "BACKUP"},
        {"mixed", facts(mtcCD_ROM, "CD-ROM", mtCompleteDisk, emtCD_Mixed, 1 << 20, 1 << 20), "CD-ROM",
         "Mixed-mode disc", "1 MB", "BACKUP"},
        {"enhanced", facts(mtcCD_ROM, "CD-ROM", mtCompleteDisk, emtCD_Extra, 1 << 20, 1 << 20), "CD-ROM",
         "Enhanced disc", "1 MB", "BACKUP"},
        {"multisession", facts(mtcDVD_PLUS_R, "DVD+R", mtIncompleteDisk, emtMultisession, 1 << 20, 1 << 20),
         "DVD+R", "Multisession disc", "1 MB", "BACKUP"},
    };
    for (const Row& r : rows) {
        const SourcePanelTexts t = sourcePanelTexts(r.f);
        EXPECT_EQ(s(t.media), r.media) << r.what;
        EXPECT_EQ(s(t.status), r.status) << r.what;
        EXPECT_EQ(s(t.content), r.content) << r.what;
        EXPECT_EQ(s(t.label), r.label) << r.what;
    }
}

// Both limits are exclusive: 1024 bytes still give "0 MB" while 1025 give "1 KB", and 1048576
// already give "1 MB". Kilobytes are rounded, not cut: 1048575 / 1024 is 1023.999 and shows as
// "1,024 KB", with a comma between thousands.
TEST(CopySourcePanel, DataSizeInKilobytesOnlyBetweenOneKibibyteAndOneMebibyte)
{
    const struct {
        double bytes;
        const char* text;
    } rows[] = {{0, "0 MB"},          {1000, "0 MB"},       {1024, "0 MB"},          {1025, "1 KB"},
                {500 * 1024, "500 KB"}, {1048575, "1,024 KB"}, {1048576, "1 MB"}, {4.7e9, "4,482 MB"}};
    for (const auto& r : rows)
        EXPECT_EQ(s(dataSizeText(r.bytes)), r.text) << r.bytes;
}

// --- the disc an image needs, the room it takes -----------------------------------

TEST(CopyImageRules, RequiredDiscAndRoom)
{
    // 838860800 bytes are 800 MiB, the largest image still assigned to a CD. One byte more asks
    // for a DVD.
    EXPECT_EQ(s(imageDiscKind(838860800)), "CD-R/RW");
    EXPECT_EQ(s(imageDiscKind(838860801)), "DVD+-R/RW/DL");
    EXPECT_EQ(s(requiredDiscText(imageDiscKind(1))), "Disc required for the compilation: empty CD-R/RW");

    // An ISO image holds 2048-byte sectors; a BIN holds 2352-byte sectors
    // and a sheet beside it.
    EXPECT_EQ(imageBytesNeeded(1000, false, 1), 2048000);
    // 1000 raw sectors are 2352000 bytes. The room for the sheet is only bounded, above 0 and
    // below 1 MiB, so its exact allowance may change without breaking this test.
    EXPECT_GT(imageBytesNeeded(1000, true, 12), 2352000);
    EXPECT_LT(imageBytesNeeded(1000, true, 12), 2352000 + 1024 * 1024);
    // The sheet grows with its tracks, so the same sectors need more room with 99 tracks than with
    // one.
    EXPECT_GT(imageBytesNeeded(1000, true, 99), imageBytesNeeded(1000, true, 1));

    // The size of the 1000-sector ISO image above.
    const std::int64_t need = 2048000;
    EXPECT_TRUE(imageFits(need, std::nullopt)); // no answer: the engine tells a full disk itself
    EXPECT_TRUE(imageFits(need, need));         // exactly equal fits
    EXPECT_FALSE(imageFits(need, need - 1));
    // Zero free bytes is a real answer and refuses the image, unlike the missing answer above,
    // which lets the copy start.
    EXPECT_FALSE(imageFits(need, 0));
    EXPECT_EQ(s(notEnoughSpaceText(QStringLiteral("/data/images"))),
              "There is not enough space on the disc.\n/data/images");
}

// --- progress ---------------------------------------------------------------------

ProgressTexts texts()
{
    // Filled by position: title, the two stage names, then the words put between and after the
    // megabyte counts. The disc-to-image test below reuses these texts and replaces only the
    // title.
    return {QStringLiteral("Twinnel - Pyrovane Premium"), QStringLiteral("Copying to image"),
            QStringLiteral("Copying to disc"), QStringLiteral("of"), QStringLiteral("MB written")};
}

// With two stages the overall share is the mean of both bars, cut to a whole number: (100 + 40) /
// 2 = 70, and (25 + 0) / 2 = 12. A direct copy has no image stage, so its overall share is the
// disc bar alone.
TEST(CopyProgress, OverallShareAndWhatEachStageCounts)
{
    struct Row {
        const char* what;
        // The values are, in order, the reported percentage, the amount written and the total, the
        // image and disc bars as they stood before, then the flags for direct copy, image stage
        // and disc stage.
        CopyProgressInput in;
        const char* caption;
        int overall;
        // An empty optional means that the bar is not to be moved, which differs from setting it
        // to 0.
        std::optional<int> imageBar, discBar;
        const char* action;
        const char* imageWritten; // nullptr: left as it is
        const char* discWritten;
    };
    // 2 MiB of 8 MiB: as sectors in the image stage they are 2048 times more.
    const double w = 2097152, t = 8388608;
    // In the image stage the counts are sectors: 2097152 * 2048 bytes are 4,096 MB, while the same
    // number as bytes on the disc is 2 MB. A percentage of 150 is not taken over, so the disc
    // bar's earlier 30 counts and the overall share is (100 + 30) / 2 = 65, though the action text
    // still shows 150%. When more is written than the total, the percentage still moves but the
    // written text is left alone.
    const Row rows[] = {
        {"two stages, 100 and 40", {40, w, t, 100, 0, false, false, true}, "70% Twinnel - Pyrovane Premium", 70,
         std::nullopt, 40, "Copying to disc... 40%", nullptr, "2 of 8 MB written"},
        {"image stage counts sectors", {25, w, t, 0, 0, false, true, false}, "12% Twinnel - Pyrovane Premium", 12,
         25, std::nullopt, "Copying to image... 25%", "4,096 of 16,384 MB written", nullptr},
        {"direct copy follows the disc bar", {40, w, t, 0, 0, true, false, true}, "40% Twinnel - Pyrovane Premium",
         40, std::nullopt, 40, "Copying to disc... 40%", nullptr, "2 of 8 MB written"},
        {"direct copy done", {100, t, t, 0, 99, true, false, true}, "100% Twinnel - Pyrovane Premium", 100,
         std::nullopt, 100, "Copying to disc... 100%", nullptr, "8 of 8 MB written"},
        {"out of range moves no bar", {150, w, t, 100, 30, false, false, true}, "65% Twinnel - Pyrovane Premium",
         65, std::nullopt, std::nullopt, "Copying to disc... 150%", nullptr, "2 of 8 MB written"},
        {"more written than the size", {50, t, w, 0, 0, true, false, true}, "50% Twinnel - Pyrovane Premium", 50,
         std::nullopt, 50, "Copying to disc... 50%", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        const CopyProgressView v = renderCopyProgress(r.in, texts());
        EXPECT_EQ(s(v.caption), r.caption) << r.what;
        EXPECT_EQ(v.overall, r.overall) << r.what;
        EXPECT_EQ(v.imageBar, r.imageBar) << r.what;
        EXPECT_EQ(v.discBar, r.discBar) << r.what;
        // Must be an ASSERT: the next line dereferences the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(v.action) << r.what;
        EXPECT_EQ(s(*v.action), r.action) << r.what;
        EXPECT_EQ(v.imageWritten ? s(*v.imageWritten) : std::string("-"), r.imageWritten ? r.imageWritten : "-")
            << r.what;
        EXPECT_EQ(v.discWritten ? s(*v.discWritten) : std::string("-"), r.discWritten ? r.discWritten : "-")
            << r.what;
    }
}

// Here the counts are always sectors, and the last flag tells whether they are raw. The fourth
// value is the bar's earlier position.
TEST(CopyProgress, DiscToImageCountsRawSectorsOfABinImage)
{
    ProgressTexts t = texts();
    t.title = QStringLiteral("Ripwell - Pyrovane Premium");
    // 1024 sectors of 4096: ISO sectors are 2 and 8 MiB, raw ones more.
    ImageProgressView v = renderImageProgress({25, 1024, 4096, 0, false}, t);
    EXPECT_EQ(v.bar, 25);
    EXPECT_EQ(s(v.action), "Copying to image... 25%");
    EXPECT_EQ(s(*v.caption), "25% Ripwell - Pyrovane Premium");
    EXPECT_EQ(s(*v.written), "2 of 8 MB written");
    v = renderImageProgress({25, 1024, 4096, 0, true}, t);
    // Raw sectors hold 2352 bytes: 1024 of them are 2.3 MiB and 4096 are 9.2 MiB, both cut to
    // whole megabytes. Only the total shows the difference from the ISO line above.
    EXPECT_EQ(s(*v.written), "2 of 9 MB written");
    // Outside 0..100 the bar and title stay; the text still shows it.
    v = renderImageProgress({-3, 1024, 4096, 60, false}, t);
    // Minus 3 with an earlier position of 60 gives neither a bar nor a caption, so the window
    // keeps what it showed.
    EXPECT_FALSE(v.bar);
    EXPECT_FALSE(v.caption);
    EXPECT_EQ(s(v.action), "Copying to image... -3%");
    v = renderImageProgress({100, 4096, 4096, 99, false}, t);
    EXPECT_EQ(s(*v.caption), "100% Ripwell - Pyrovane Premium");
    // 101 is out of range as well, but with the bar already at 100 a caption is expected, and it
    // says 100%, not 101%.
    v = renderImageProgress({101, 4096, 4096, 100, false}, t);
    EXPECT_EQ(s(*v.caption), "100% Ripwell - Pyrovane Premium");
}

// The estimate is seconds * (total - done) / done: 3 * 300 / 100 = 9 seconds, and 1 * 36000 / 10 =
// 3600 seconds, shown as one hour.
TEST(CopyProgress, RemainingTimeScalesTheTimeSoFar)
{
    EXPECT_EQ(s(*remainingTime(100, 400, 3)), "00:00:09"); // a quarter after three seconds
    EXPECT_EQ(s(*remainingTime(400, 400, 7)), "00:00:00");
    EXPECT_EQ(s(*remainingTime(10, 36010, 1)), "01:00:00");
    // Nothing done yet would mean dividing by zero, so there is no estimate at all.
    EXPECT_FALSE(remainingTime(0, 400, 3));
    EXPECT_FALSE(remainingTime(1, 400, 3)); // nothing counted beyond the first unit
    // Without any time passed the formula would give 00:00:00, a false "finished", so no text is
    // given.
    EXPECT_FALSE(remainingTime(100, 400, 0));
}

// --- the disc-to-image tool's command line and names --------------------------------

TEST(RipwellCommandLine, DriveThenImageThenExitSwitch)
{
    // The fields follow the argument order. The switch is kept as typed even when it does not
    // close the tool, so its text and its effect are checked apart.
    struct Row {
        QStringList args;
        const char* drive;
        const char* image;
        const char* exitSwitch;
        bool closes;
    };
    // Only an exact "-X" in third place closes the tool: the lower-case form and the one without
    // the hyphen are stored but do nothing. An empty first argument makes the parser drop the
    // image and the switch too.
    const Row rows[] = {
        {{}, "", "", "", false},
        {{"E"}, "E", "", "", false},
        {{"sr0", "/tmp/a.iso"}, "sr0", "/tmp/a.iso", "", false},
        {{"E", "out.iso", "-X"}, "E", "out.iso", "-X", true},
        {{"E", "out.iso", "-x"}, "E", "out.iso", "-x", false},
        {{"E", "out.iso", "X"}, "E", "out.iso", "X", false},
        // The image is read only after a drive.
        {{"", "out.iso", "-X"}, "", "", "", false},
        // An image path alone is taken for a drive name (and names none).
        {{"/tmp/out.iso"}, "/tmp/out.iso", "", "", false},
    };
    for (const Row& r : rows) {
        const ripwell::RipwellCommandLine c = ripwell::RipwellCommandLine::parse(r.args);
        // The joined arguments name the failing row; for the first row, which has none, this name
        // is empty.
        const std::string what = s(r.args.join(' '));
        EXPECT_EQ(s(c.drive), r.drive) << what;
        EXPECT_EQ(s(c.image), r.image) << what;
        EXPECT_EQ(s(c.exitSwitch), r.exitSwitch) << what;
        EXPECT_EQ(c.closesWhenDone(), r.closes) << what;
    }
}

TEST(RipwellImageNames, ExtensionsAndTheBinRule)
{
    using namespace ripwell;
    // An extension is what follows the last dot of the file name. A dot in a folder name (/a.b/c)
    // or at the start of the name (.hidden) begins none, so the new extension is appended instead
    // of replacing anything.
    EXPECT_EQ(s(withExtension("/a/b.img", ".bin")), "/a/b.bin");
    EXPECT_EQ(s(withExtension("/a/b.iso", ".bin")), "/a/b.bin");
    EXPECT_EQ(s(withExtension("/a.b/c", ".bin")), "/a.b/c.bin");
    EXPECT_EQ(s(withExtension("/a/.hidden", ".bin")), "/a/.hidden.bin");
    EXPECT_EQ(s(withExtension("/a/disc.tar.gz", ".cue")), "/a/disc.tar.cue");
    // Lower case here matters to the BIN rule below, where "x.BIN" has to count as ".bin".
    EXPECT_EQ(s(lowerExtension("/a/B.ISO")), ".iso");
    EXPECT_EQ(s(lowerExtension("/a.b/c")), "");
    EXPECT_TRUE(writesBin("/a/x.BIN", false));  // any disc to a ".bin" path
    EXPECT_TRUE(writesBin("/a/x.img", true));   // an audio CD always
    EXPECT_FALSE(writesBin("/a/x.iso", false));
    // Only the last extension decides; a ".bin" further inside the name does not.
    EXPECT_FALSE(writesBin("/a/x.bin.iso", false));
}

// --- settings ---------------------------------------------------------------------------

TEST(CopySettings, TwinnelKeysAndDefaults)
{
    // An empty document leaves every key to its default. The folder for temporary images has no
    // fixed default: it is the path the caller hands in.
    const TwinnelSettings d = readTwinnelSettings(shell::IniDocument::parse({}), QStringLiteral("/tmp/T"));
    EXPECT_TRUE(d.BurnProof);
    EXPECT_TRUE(d.Eject);
    EXPECT_TRUE(d.OPC);
    EXPECT_TRUE(d.Direct);
    EXPECT_EQ(s(d.TempPath), "/tmp/T");
    EXPECT_EQ(d.Read, 1);
    EXPECT_TRUE(d.read.Retry);
    EXPECT_FALSE(d.read.Blank);
    EXPECT_EQ(d.read.HardwareRetry, 1);
    EXPECT_EQ(d.read.SoftwareRetry, 1);

    const shell::IniDocument set = shell::IniDocument::parse(QStringLiteral(
        "[Pyrovane]\nBurnProof=0\nEject=0\nOPC=0\nDirect=0\nTempPath=/var/img\nRead=2\nRetry=0\nBlank=1\n"
        "HardwareRetry=4\nSoftwareRetry=9\n"));
    const TwinnelSettings v = readTwinnelSettings(set, QStringLiteral("/tmp/T"));
    // One true value among these makes the whole expression true and fails the check, so all five
    // zeros must have been read.
    EXPECT_FALSE(v.BurnProof || v.Eject || v.OPC || v.Direct || v.read.Retry);
    EXPECT_TRUE(v.read.Blank);
    EXPECT_EQ(s(v.TempPath), "/var/img");
    EXPECT_EQ(v.Read, 2);
    EXPECT_EQ(v.read.HardwareRetry, 4);
    // 4 is accepted for the hardware count above, while 9 falls back to 1 rather than to the
    // nearest allowed value.
    EXPECT_EQ(v.read.SoftwareRetry, 1); // outside the list: its default

    // TempPath is written only for a folder that exists; nothing else of
    // anyone else's is written, nor a number of copies.
    test::TempDir dir;
    TwinnelSettings w = v;
    w.TempPath = QString::fromStdString((dir / "missing").string());
    shell::IniDocument out;
    writeTwinnelSettings(out, w);
    // The key must be absent, not present and empty, so that the next reading falls back to the
    // caller's folder.
    EXPECT_FALSE(out.value("Pyrovane", "TempPath"));
    w.TempPath = QString::fromStdString(dir.path().string());
    // A fresh document, so the list of keys below holds only what this one call writes.
    out = shell::IniDocument();
    writeTwinnelSettings(out, w);
    EXPECT_EQ(s(*out.value("Pyrovane", "TempPath")), dir.path().string());
    const auto keys = out.pairs("Pyrovane");
    QStringList names;
    for (const auto& [k, value] : keys)
        names << k;
    // The joined names pin three things at once: which keys are written, that there are no others,
    // and their order.
    EXPECT_EQ(s(names.join(',')),
              "Eject,BurnProof,OPC,Direct,Read,TempPath,Retry,Blank,HardwareRetry,SoftwareRetry");
    EXPECT_EQ(s(*out.value("Pyrovane", "Read")), "2");
    EXPECT_EQ(s(*out.value("Pyrovane", "Blank")), "1");
}

TEST(CopySettings, RipwellKeysAndDefaultsAndTheEnginesRetryCounts)
{
    const RipwellSettings d = readRipwellSettings(shell::IniDocument::parse({}));
    EXPECT_EQ(d.CacheSize, 80);
    EXPECT_FALSE(d.LowRead);
    EXPECT_TRUE(d.FullCapacity);
    EXPECT_TRUE(d.read.Retry);
    EXPECT_FALSE(d.read.Blank);
    EXPECT_EQ(d.read.HardwareRetry, 1);

    // Every value set here differs from the default checked above, so a key written under one name
    // and read under another would come back as its default and fail.
    RipwellSettings w;
    w.CacheSize = 512;
    w.LowRead = true;
    w.FullCapacity = false;
    // By position: Retry, Blank, HardwareRetry, SoftwareRetry. The counts 0 and 4 are list
    // positions, not numbers of tries.
    w.read = {false, true, 0, 4};
    shell::IniDocument out;
    writeRipwellSettings(out, w);
    const RipwellSettings back = readRipwellSettings(out);
    EXPECT_EQ(back.CacheSize, 512);
    EXPECT_TRUE(back.LowRead);
    EXPECT_FALSE(back.FullCapacity);
    EXPECT_FALSE(back.read.Retry);
    EXPECT_TRUE(back.read.Blank);
    EXPECT_EQ(back.read.HardwareRetry, 0);
    EXPECT_EQ(back.read.SoftwareRetry, 4);
    EXPECT_EQ(s(*out.value("Pyrovane", "LowRead")), "1");
    EXPECT_EQ(s(*out.value("Pyrovane", "CacheSize")), "512");
    // Three keys of the tool's own and the four read settings. A key added to the writer has to be
    // counted here.
    EXPECT_EQ(out.pairs("Pyrovane").size(), 7u);

    // The engine gets the list position + 1.
    const TReadErrorCorrectionParams p = engineReadParams({true, false, 0, 4});
    EXPECT_TRUE(p.ErrorCorrection);
    EXPECT_FALSE(p.BlankBadSectors);
    // Position 0 reaches the engine as 1 and position 4 as 5, so the engine is never handed 0 for
    // the lowest setting.
    EXPECT_EQ(p.HardwareRetryCount, 1);
    EXPECT_EQ(p.SoftwareRetryCount, 5);
}

// --- CD-Text in the sheet ------------------------------------------------------------------

QStringList sheet()
{
    // The track numbers skip from 1 to 5 to 10, so a number taken from a line's place in the sheet
    // would be wrong, and both the padded and the two-digit form occur. Track 5 opens with INDEX
    // 00, which shows that a title belongs directly below TRACK and not just before INDEX 01.
    return {QStringLiteral("FILE \"pyrovane.bin\" BINARY"), QStringLiteral("  TRACK 01 AUDIO"),
            QStringLiteral("    INDEX 01 00:00:00"),        QStringLiteral("  TRACK 05 AUDIO"),
            QStringLiteral("    INDEX 00 03:10:00"),        QStringLiteral("    INDEX 01 03:12:00"),
            QStringLiteral("  TRACK 10 AUDIO"),             QStringLiteral("    INDEX 01 07:00:00")};
}

TEST(CueCdText, LinesWhereTheSheetSyntaxPutsThem)
{
    using ripwell::CdTextPair;
    struct Row {
        const char* what;
        QStringList lines;
        CdTextPair disc;
        std::map<int, CdTextPair> tracks;
        // The range of track numbers, both ends included, that is handed to insertCdText beside
        // the map of texts.
        int first, last;
        QStringList expected;
    };
    // The smallest useful sheet. Its three lines show whether a text lands above FILE, below TRACK
    // or below INDEX.
    const QStringList one{QStringLiteral("FILE \"a.bin\" BINARY"), QStringLiteral("  TRACK 01 AUDIO"),
                          QStringLiteral("    INDEX 01 00:00:00")};
    // A title takes its place first and the performer follows it; without a title the performer
    // lands one line lower than the title would have. Replacing quotes and line breaks keeps a
    // text inside its own quoted line, so a title that contains a FILE line stays a title. A TRACK
    // line must match exactly once the blanks around it are dropped, and it is then written back
    // with two leading blanks.
    const Row rows[] = {
        {"disc and track with both texts",
         one,
         {"Album", "Band"},
         {{1, {"Song", "Singer"}}},
         1,
         1,
         {"TITLE \"Album\"", "PERFORMER \"Band\"", "FILE \"a.bin\" BINARY", "  TRACK 01 AUDIO", "   TITLE \"Song\"",
          "   PERFORMER \"Singer\"", "    INDEX 01 00:00:00"}},
        {"disc performer without a title goes below the first line",
         one,
         {"", "Band"},
         {},
         1,
         1,
         {"FILE \"a.bin\" BINARY", "PERFORMER \"Band\"", "  TRACK 01 AUDIO", "    INDEX 01 00:00:00"}},
        {"track title without a performer",
         one,
         {},
         {{1, {"Song", ""}}},
         1,
         1,
         {"FILE \"a.bin\" BINARY", "  TRACK 01 AUDIO", "   TITLE \"Song\"", "    INDEX 01 00:00:00"}},
        {"track performer without a title goes below the line after TRACK",
         one,
         {},
         {{1, {"", "Singer"}}},
         1,
         1,
         {"FILE \"a.bin\" BINARY", "  TRACK 01 AUDIO", "    INDEX 01 00:00:00", "   PERFORMER \"Singer\""}},
        {"track 5 is 05 and track 10 is 10",
         sheet(),
         {},
         {{5, {"Five", ""}}, {10, {"Ten", ""}}},
         1,
         10,
         {"FILE \"pyrovane.bin\" BINARY", "  TRACK 01 AUDIO", "    INDEX 01 00:00:00", "  TRACK 05 AUDIO",
          "   TITLE \"Five\"", "    INDEX 00 03:10:00", "    INDEX 01 03:12:00", "  TRACK 10 AUDIO",
          "   TITLE \"Ten\"", "    INDEX 01 07:00:00"}},
        {"a quote becomes an apostrophe, a control character a blank",
         one,
         {"Say \"hi\"", "A\tB\rC"},
         {{1, {"x\"\nFILE \"evil.bin\" BINARY", ""}}},
         1,
         1,
         {"TITLE \"Say 'hi'\"", "PERFORMER \"A B C\"", "FILE \"a.bin\" BINARY", "  TRACK 01 AUDIO",
          "   TITLE \"x' FILE 'evil.bin' BINARY\"", "    INDEX 01 00:00:00"}},
        {"other spacing or type inside the line gets nothing, blanks around it are dropped",
         {"FILE \"a.bin\" BINARY", "TRACK  01 AUDIO", "  TRACK 02 MODE1/2352", "\tTRACK 03 AUDIO   "},
         {},
         {{1, {"One", ""}}, {2, {"Two", ""}}, {3, {"Three", ""}}},
         1,
         3,
         {"FILE \"a.bin\" BINARY", "TRACK  01 AUDIO", "  TRACK 02 MODE1/2352", "  TRACK 03 AUDIO",
          "   TITLE \"Three\""}},
        {"no CD-Text leaves the lines, TRACK lines written as the sheet writes them",
         {"FILE \"a.bin\" BINARY", " TRACK 01 AUDIO"},
         {},
         {},
         1,
         1,
         {"FILE \"a.bin\" BINARY", "  TRACK 01 AUDIO"}},
        {"an empty sheet still takes the disc lines", {}, {"Album", "Band"}, {}, 1, 1,
         {"TITLE \"Album\"", "PERFORMER \"Band\""}},
    };
    // Joining the lines turns a missing, extra or misplaced line into a single readable
    // difference.
    for (const Row& r : rows)
        EXPECT_EQ(s(ripwell::insertCdText(r.lines, r.disc, r.tracks, r.first, r.last).join('|')),
                  s(r.expected.join('|')))
            << r.what;
}

TEST(CueCdText, SheetRewrittenAsUtf8WithLineFeedsOrLeftAsItWas)
{
    test::TempDir dir;
    const fsys::path cue = dir / "disc.cue";
    // CRLF line ends go in on purpose: the result below must hold plain line feeds only, without a
    // stray carriage return before them.
    test::writeFile(cue, "FILE \"disc.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n");
    QString error;
    ASSERT_TRUE(ripwell::writeCdTextIntoSheet(QString::fromStdString(cue.string()), {"Überall", "Ärzte"},
                                              {{1, {"Lied", ""}}}, 1, 1, &error))
        << s(error);
    // The first literal is split after \x9C because a hex escape takes in all hex digits that
    // follow, and the "be" of "berall" would be read as two more. The "r" after \x84 is no hex
    // digit, so that one needs no split.
    EXPECT_EQ(test::readFile(cue), "TITLE \"\xC3\x9C" "berall\"\nPERFORMER \"\xC3\x84rzte\"\nFILE \"disc.bin\" "
                                   "BINARY\n  TRACK 01 AUDIO\n   TITLE \"Lied\"\n    INDEX 01 00:00:00\n");

    // A missing sheet: an error, and no sheet made.
    const fsys::path missing = dir / "none.cue";
    EXPECT_FALSE(ripwell::writeCdTextIntoSheet(QString::fromStdString(missing.string()), {"A", "B"}, {}, 1, 1, &error));
    EXPECT_FALSE(error.isEmpty());
    // Opening a missing file for writing would create it, so the failure has to come before
    // anything is written.
    EXPECT_FALSE(fsys::exists(missing));

    // A sheet in a folder that cannot be written stays as it was.
    if (::geteuid() != 0) {
        // Done only for a user other than root, since root may write to the folder whatever its
        // permission bits say.
        const fsys::path locked = dir / "locked";
        fsys::create_directories(locked);
        // The sheet must exist before the folder is locked, because no file can be created in it
        // afterwards.
        test::writeFile(locked / "d.cue", "  TRACK 01 AUDIO\n");
        ::chmod(locked.c_str(), 0555);
        // The missing sheet above left its message here; without clearing it the check for a new
        // error would pass by itself.
        error.clear();
        // Only the folder is locked, the sheet itself stays writable. Writing over it in place
        // would succeed, so this expects a writer that needs to create or replace an entry in the
        // folder.
        EXPECT_FALSE(ripwell::writeCdTextIntoSheet(QString::fromStdString((locked / "d.cue").string()), {"A", ""},
                                                   {}, 1, 1, &error));
        EXPECT_FALSE(error.isEmpty());
        // The old content must survive the failed attempt byte for byte. The folder's permissions
        // are given back afterwards so that its content can be deleted again.
        EXPECT_EQ(test::readFile(locked / "d.cue"), "  TRACK 01 AUDIO\n");
        ::chmod(locked.c_str(), 0755);
    }
}

} // namespace
