/*
 * Checks the decisions taken before and while an audio disc is set up: whether the medium can be
 * written, whether the track count is acceptable, which prompt the user sees, and which engine
 * settings result from the stored options. The tests are mostly tables of inputs and expected
 * results, run through free functions with hand-built facts and options, so they need no drive.
 * They share only the medium helper, and each failing row names itself through the streamed text.
 */
#include "audio/burn/audio_burn_options.h"
#include "audio/burn/audio_disc_checks.h"
#include "audio/burn/sdk_audio_engine.h"

#include <gtest/gtest.h>

using namespace pyrovane::audio;
using namespace pyrovane::engine;
using pyrovane::compilation::MediumFacts;

namespace {

// Builds consistent facts from one flag: an empty medium has free and no used bytes, a written one
// the reverse. With noDisc set, the other fields are still filled in, so medium(0, false, true)
// claims 600,000,000 used bytes and the check has to let noDisc win over them.
MediumFacts medium(int code, bool empty, bool noDisc = false)
{
    MediumFacts m;
    m.noDisc = noDisc;
    m.mediumTypeCode = code;
    m.statusEmpty = empty;
    m.freeBytes = empty ? 700'000'000 : 0;
    m.usedBytes = empty ? 0 : 600'000'000;
    return m;
}

} // namespace

TEST(AudioDiscChecks, OnlyEmptyCdsAreWritten)
{
    struct Row {
        const char* what;
        MediumFacts medium;
        AudioDiscCheck check;
    };
    // The rows fix the order of the questions. A missing disc comes first, then the kind, and only
    // then the content: a written DVD+RW is the wrong kind and must not lead to an offer to erase.
    // Among written CDs only the CD-RW gets that offer; CD-R and CD-ROM ask for another disc. A
    // double-density CD-R is refused even when blank.
    const Row rows[] = {
        {"no disc", medium(0, false, true), AudioDiscCheck::InsertNoDisc},
        {"blank CD-R", medium(mtcCD_R, true), AudioDiscCheck::Start},
        {"blank CD-RW", medium(mtcCD_RW, true), AudioDiscCheck::Start},
        {"written CD-R", medium(mtcCD_R, false), AudioDiscCheck::InsertNotEmpty},
        {"written CD-RW: offer to erase", medium(mtcCD_RW, false), AudioDiscCheck::AskErase},
        {"pressed CD", medium(mtcCD_ROM, false), AudioDiscCheck::InsertNotEmpty},
        {"blank DVD-R", medium(mtcDVD_R, true), AudioDiscCheck::InsertWrongKind},
        {"written DVD+RW, erasable but no CD", medium(mtcDVD_PLUS_RW, false), AudioDiscCheck::InsertWrongKind},
        {"blank DVD-RW", medium(mtcDVD_RW, true), AudioDiscCheck::InsertWrongKind},
        {"blank BD-R", medium(mtcBluray_R, true), AudioDiscCheck::InsertWrongKind},
        {"blank BD-RE", medium(mtcBluray_RE, true), AudioDiscCheck::InsertWrongKind},
        {"double-density CD-R", medium(mtcDD_CD_R, true), AudioDiscCheck::InsertWrongKind},
        {"unknown medium", medium(mtcUnknown, true), AudioDiscCheck::InsertWrongKind},
    };
    for (const Row& r : rows)
        EXPECT_EQ(checkAudioDisc(r.medium), r.check) << r.what;
}

TEST(AudioDiscChecks, TrackCountBeforeTheDisc)
{
    struct Row {
        int rows;
        TrackCountCheck check;
    };
    // Both edges of the range are covered: 1 and 99 pass, 0 and 100 do not, and a negative count
    // is treated like an empty list.
    for (const Row& r : {Row{0, TrackCountCheck::Empty}, Row{1, TrackCountCheck::Ok}, Row{99, TrackCountCheck::Ok},
                         Row{100, TrackCountCheck::TooMany}, Row{-1, TrackCountCheck::Empty}})
        EXPECT_EQ(checkTrackCount(r.rows), r.check) << r.rows;
    EXPECT_TRUE(tooManyTracksText().contains(QStringLiteral("99")));
}

TEST(AudioDiscChecks, PromptTexts)
{
    struct Row {
        AudioDiscCheck check;
        const char* key;
        const char* text;
    };
    const Row rows[] = {
        {AudioDiscCheck::InsertNoDisc, "NoDisc", "There is no disc in the drive."},
        {AudioDiscCheck::InsertNotEmpty, "NotEmpty", "The disc is not empty."},
        {AudioDiscCheck::InsertWrongKind, "WrongKind", "Your compilation cannot be written on this kind of disc."},
    };
    for (const Row& r : rows) {
        const LookupText* t = insertPromptText(r.check);
        // Stops the test on a null result, because the next lines dereference the pointer.
        ASSERT_NE(t, nullptr) << r.key;
        EXPECT_STREQ(t->section, "Messages");
        EXPECT_STREQ(t->key, r.key);
        EXPECT_STREQ(t->text, r.text);
    }
    // Start and AskErase do not ask for another disc, so they have no insert prompt and callers
    // must expect a null pointer.
    EXPECT_EQ(insertPromptText(AudioDiscCheck::Start), nullptr);
    EXPECT_EQ(insertPromptText(AudioDiscCheck::AskErase), nullptr);

    // Without a language file the English texts, lines joined by CR alone.
    EXPECT_EQ(audioInsertMediaText(),
              QStringLiteral("Please insert an empty disc to continue.\r\rDisc required for the compilation: empty CD-R/RW"));
    EXPECT_EQ(audioEraseQuestion(),
              QStringLiteral("The rewritable disc you inserted is not empty.\rAll data on the disc will be erased.\r\r"
                             "Click OK, to erase the disc and continue recording."));
}

TEST(AudioBurnOptions, WriteMethodAndSwitches)
{
    struct Method {
        int setting;
        std::optional<AudioWriteMethod> method;
    };
    // Settings outside 0 to 2 give no method at all instead of falling back to a default.
    for (const Method& m : {Method{0, AudioWriteMethod::TrackAtOnce}, Method{1, AudioWriteMethod::DiscAtOnce},
                            Method{2, AudioWriteMethod::DiscAtOnce96}, Method{3, std::nullopt},
                            Method{-1, std::nullopt}})
        EXPECT_EQ(audioWriteMethod(m.setting), m.method) << m.setting;

    struct Row {
        bool burnProof, opc, eject;
    };
    // OPC differs from the other two switches in the last two rows, so tying it to either of them
    // would fail.
    for (const Row& r : {Row{true, true, true}, Row{false, false, false}, Row{true, false, true}, Row{false, true, false}}) {
        AudioOptions o;
        o.BurnProof = r.burnProof;
        o.OPC = r.opc;
        o.Eject = r.eject;
        TBurningOptions e;
        // Underrun protection starts switched on, so a row with BurnProof false proves that the
        // switch is removed. OPC and eject start absent, so their true rows prove that they are
        // added. The other three must survive, which rules out rebuilding the set from scratch.
        e.Switches = {osJolietFileSystem, osVerifyAfterBurn, osUnderrunProtection, osTestWrite};
        applyAudioSwitches(o, e);
        EXPECT_EQ(e.Switches.contains(osUnderrunProtection), r.burnProof);
        EXPECT_EQ(e.Switches.contains(osPerformOPC), r.opc);
        EXPECT_EQ(e.Switches.contains(osEjectAfterBurn), r.eject);
        // Every other switch stays.
        EXPECT_TRUE(e.Switches.contains(osJolietFileSystem));
        EXPECT_TRUE(e.Switches.contains(osVerifyAfterBurn));
        EXPECT_TRUE(e.Switches.contains(osTestWrite));
        // A switch that was absent before and has no matching option must not appear.
        EXPECT_FALSE(e.Switches.contains(osBootable));
    }
}

TEST(AudioDiscChecks, BluRayNamesTellTheirLayers)
{
    // The suffix depends on size and kind together. 50050629632 bytes is the first size here that
    // earns DL, and one byte less keeps the plain name; 100103356416 bytes and more give DL XL.
    // The DVD+R and HD DVD-R rows carry the same large sizes but keep their names, because only
    // Blu-ray codes get a suffix.
    const struct {
        const char* base;
        int code;
        double size;
        const char* name;
    } rows[] = {
        {"BD-R", mtcBluray_R, 25025314816.0, "BD-R"},
        {"BD-R", mtcBluray_R, 50050629632.0, "BD-R DL"},
        {"BD-RE", mtcBluray_RE, 100103356416.0, "BD-RE DL XL"},
        {"BD-ROM", mtcBluray_ROM, 128001769472.0, "BD-ROM DL XL"},
        {"BD-R", mtcBluray_R_RRM, 50050629631.0, "BD-R"},
        {"DVD+R", mtcDVD_PLUS_R, 50050629632.0, "DVD+R"},
        {"HD DVD-R", mtcHD_DVD_R, 100103356416.0, "HD DVD-R"},
        {"CD-R", mtcCD_R, 737277952.0, "CD-R"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(audioDiscTypeName(QString::fromLatin1(r.base), r.code, r.size), QString::fromLatin1(r.name))
            << r.base << " " << r.size;
}

// Method 0, 1 and 2 of the settings reach the engine as its track-at-once,
// disc-at-once and disc-at-once /96.
TEST(AudioBurnOptions, MethodsAreTheEnginesWriteMethods)
{
    const struct {
        int method;
        TWriteMethod engine;
    } rows[] = {{0, wmTAO}, {1, wmDAO}, {2, wmDAO96}};
    for (const auto& r : rows) {
        const auto method = audioWriteMethod(r.method);
        // The optional is dereferenced below, which is undefined when it is empty, so the test has
        // to stop here in that case.
        ASSERT_TRUE(method.has_value()) << r.method;
        EXPECT_EQ(engineWriteMethod(*method), r.engine) << r.method;
    }
    EXPECT_FALSE(audioWriteMethod(3).has_value());
    EXPECT_FALSE(audioWriteMethod(-1).has_value());
}
