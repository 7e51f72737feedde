// CD images read through the image device: an audio BIN/CUE with CD-Text,
// an MCN, ISRCs and a pregap (its tracks saved as WAVE files, judged by
// bchunk, ffprobe and cd-info), a big-endian one, and a MODE1/2352 data
// BIN listed and extracted as xorriso reads its ISO.

#include "engine/images/cd_sector.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine_fs_reader/image_tools.h"

#include <gtest/gtest.h>


namespace pyrovane::test {
namespace {

using namespace engine;
namespace fsys = std::filesystem;

using ImageRig = ImageDeviceRig;

// The same noise goes through a little-endian and a big-endian sheet, and both passes are compared
// with one bchunk split and one PCM buffer. A pass for m.cue therefore also proves that its bytes
// were swapped back.
TEST(CdImage, AudioSheetReadsAsAnAudioCdWhoseTracksSaveAsBchunkSplitsThem)
{
    ImageRig rig;
    // The 400 raw sectors are used up exactly: 150 for track 1, 50 of pregap, 55 for track 2 and
    // 145 for track 3.
    std::string pcm(2352 * 400, '\0');
    // A fixed seed makes every run produce the same noise. Bits 16 to 23 of the state are taken
    // because the low bits of such a generator repeat after short periods, which could hide a read
    // that is off by some sectors.
    uint32_t seed = 5;
    for (char& c : pcm) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 16);
    }
    writeFile(rig.box.path("a.bin"), pcm);
    writeFile(rig.box.path("a.cue"), threeTrackSheet("a.bin", "BINARY"));
    // The same samples big-endian, as a MOTOROLA file holds them.
    std::string swapped = pcm;
    for (size_t i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    writeFile(rig.box.path("m.bin"), swapped);
    writeFile(rig.box.path("m.cue"), threeTrackSheet("m.bin", "MOTOROLA"));
    const fsys::path split = rig.box.path("split");
    fsys::create_directories(split);
    // The split runs from inside its own folder, as bchunk writes its track files to the working
    // directory.
    ASSERT_EQ(runTool({"sh", "-c", "cd '" + split.string() + "' && bchunk -w ../a.bin ../a.cue track"}).exitCode, 0);

    for (const char* image : {"a.cue", "m.cue"}) {
        SCOPED_TRACE(image);
        ASSERT_TRUE(rig.open(rig.box.path(image)));
        ASSERT_TRUE(rig.sdk.GetMediumInformation(0)) << rig.sdk.GetLastErrorText().toStdString();
        const TMediumInfo m = rig.sdk.MediumInformation();
        EXPECT_EQ(m.MediumTypeCode, mtcCD_ROM);
        EXPECT_EQ(m.ExtendedMediumType, emtCD_Audio);
        EXPECT_EQ(m.MediumStatus, mtCompleteDisk);
        EXPECT_EQ(m.FirstTrack, 1);
        EXPECT_EQ(m.LastTrack, 3);
        // Sizes run from INDEX 01 to where the next track (its pregap) begins.
        const struct {
            int track;
            int64_t start, size;
        } tracks[] = {{1, 0, 150}, {2, 200, 55}, {3, 255, 145}};
        // Track 1 shows the rule: it ends at 150 although track 2 starts at 200, so the 50 pregap
        // sectors count in neither size.
        for (const auto& t : tracks) {
            ASSERT_TRUE(rig.sdk.GetTrackInformation(0, t.track));
            EXPECT_EQ(rig.sdk.TrackInformation().StartLBA, t.start);
            EXPECT_EQ(rig.sdk.TrackInformation().Size, t.size);
            EXPECT_EQ(rig.sdk.TrackInformation().Format, tftAudio);
        }
        // Both images are held against the texts of a.cue, since the two sheets differ only in
        // file name and byte order.
        EXPECT_EQ(engineTexts(rig.sdk, 3), cdInfoTexts({"--cue-file", rig.box.path("a.cue").string()}));
        // A known title is looked up as well, because two empty maps would also compare equal.
        EXPECT_EQ(engineTexts(rig.sdk, 3).at("disc TITLE"), "The Album");

        const fsys::path out = rig.box.path(std::string("wav-") + image);
        fsys::create_directories(out);
        for (int t = 1; t <= 3; ++t) {
            const fsys::path wav = out / ("track0" + std::to_string(t) + ".wav");
            // The log runs on across tracks and images, so the wait is for one more event than
            // before, not for a fixed count.
            const int before = rig.log.done;
            EXPECT_TRUE(rig.sdk.SaveTrackToFile(rig.sdk.ReadDevice(), t, QString::fromStdString(wav.string()), ffWave));
            ASSERT_TRUE(rig.log.waitForDone(before + 1));
            EXPECT_EQ(rig.sdk.LastError(), 0) << rig.sdk.GetLastErrorText().toStdString();
            EXPECT_EQ(md5(wav), md5(split / ("track0" + std::to_string(t) + ".wav"))) << t;
        }
        const ToolResult probe = runTool({"ffprobe", "-v", "error", "-show_entries",
                                          "stream=codec_name,sample_rate,channels", "-of", "default=noprint_wrappers=1",
                                          (out / "track02.wav").string()});
        // The header is judged by a reader that shares no code with the engine. It must say
        // little-endian for the MOTOROLA image too.
        EXPECT_EQ(probe.output, "codec_name=pcm_s16le\nsample_rate=44100\nchannels=2\n");

        // The medium file view shows the tracks as files of their raw sectors.
        auto view = rig.sdk.OpenFileView(0);
        ASSERT_NE(view, nullptr) << rig.sdk.GetLastErrorText().toStdString();
        QList<TFileEntry> files;
        ASSERT_TRUE(view->List("\\", files));
        ASSERT_EQ(files.size(), 3);
        EXPECT_EQ(files[1].FileName, "Track02.cda");
        EXPECT_EQ(files[1].FileSize, 55 * 2352);
        std::string second;
        // Appending keeps the check independent of the size of the pieces the view hands over.
        ASSERT_TRUE(view->ReadFile("\\Track02.cda", [&](const uint8_t* p, size_t n) {
            second.append(reinterpret_cast<const char*>(p), n);
        }));
        // Track 2 starts at byte 200 * 2352 = 470400 of the little-endian buffer, whichever image
        // is open.
        EXPECT_EQ(second, pcm.substr(200 * 2352, 55 * 2352));
    }
}

// Each 2048-byte block of an ISO is wrapped into a raw MODE1 sector, and the files imported from
// that BIN must equal those xorriso extracts from the plain ISO.
TEST(CdImage, Mode1RawBinListsAndExtractsAsItsIsoDoes)
{
    ImageRig rig;
    readertest::makeSourceTree(rig.box.path("src"));
    const fsys::path iso = rig.box.path("a.iso");
    ASSERT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-J", "-R", "-o", iso.string(), rig.box.path("src").string()})
                  .exitCode,
              0);
    const std::vector<uint8_t> user = readertest::loadBytes(iso);
    // Only whole blocks are carried over: 100 of them, 204800 bytes, become 235200 raw bytes. The
    // sector number is passed along with the data because a MODE1 header holds the sector's
    // address.
    std::vector<uint8_t> raw(user.size() / 2048 * 2352);
    for (size_t s = 0; s < user.size() / 2048; ++s)
        images::encodeMode1(static_cast<int32_t>(s), user.data() + s * 2048, raw.data() + s * 2352);
    readertest::saveBytes(rig.box.path("d.bin"), raw);
    writeFile(rig.box.path("d.cue"), "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");

    for (const char* image : {"d.cue", "d.bin"}) {
        SCOPED_TRACE(image);
        ASSERT_TRUE(rig.open(rig.box.path(image)));
        ASSERT_TRUE(rig.sdk.GetMediumInformation(0));
        EXPECT_EQ(rig.sdk.MediumInformation().MediumTypeCode, mtcCD_ROM);
        EXPECT_EQ(rig.sdk.MediumInformation().ExtendedMediumType, emtData);
        ASSERT_TRUE(rig.sdk.GetTrackInformation(0, 1));
        EXPECT_TRUE(rig.sdk.TrackInformation().FileSystem.contains(fstRockRidge));
        EXPECT_FALSE(rig.sdk.GetCDTextTags(0));
        // The missing CD-Text leaves an error code behind, so the zero expected after the import
        // also shows that the import resets it.
        EXPECT_EQ(rig.sdk.LastError(), eeNoCDText);

        const fsys::path ours = rig.box.path(std::string("ours-") + image);
        fsys::create_directories(ours);
        const int before = rig.log.done;
        ASSERT_TRUE(rig.sdk.ImportFile("\\", QString::fromStdString(ours.string())));
        ASSERT_TRUE(rig.log.waitForDone(before + 1));
        EXPECT_EQ(rig.sdk.LastError(), 0) << rig.sdk.GetLastErrorText().toStdString();
        const fsys::path theirs = rig.box.path("theirs");
        // The reference tree is the same for both images, so it is extracted in the first pass and
        // reused in the second.
        if (!fsys::exists(theirs)) {
            ASSERT_EQ(runTool({"xorriso", "-indev", iso.string(), "-osirrox", "on", "-extract", "/", theirs.string()})
                          .exitCode,
                      0);
        }
        // The recursive diff works in both directions: a missing file, an extra file or a changed
        // byte each give a nonzero exit code.
        EXPECT_EQ(runTool({"diff", "-r", ours.string(), theirs.string()}).exitCode, 0);
    }
}

} // namespace
} // namespace pyrovane::test
