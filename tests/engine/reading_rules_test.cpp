// The rules under reading and extraction, each as a table: the read policy,
// names and paths of read sessions, the medium kinds and track sizes, the
// WAVE header, the audio track files of a disc, and the read device and
// its speeds through the component.

#include "engine/devices/sector_reading.h"
#include "engine/fs/fs_error.h"
#include "engine/jobs/volume_folders.h"
#include "engine/jobs/wave_track_job.h"
#include "engine/medium_file_view.h"
#include "engine/record_mapping.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace pyrovane::test {
namespace {

using namespace engine;
using devices::MediumState;
using devices::MediumType;
using devices::SessionRecord;
using devices::TrackFormat;
using devices::TrackRecord;
namespace fsys = std::filesystem;

TEST(ReadingRules, UnreadableSectorsAreRetriedThenBlankedOrNamed)
{
    // Sector 5 fails `failures` times before it reads (the first time in the
    // read of the whole run); sector 9 never reads.
    struct Row {
        // retry and blank switch the two remedies on, and retries limits the extra attempts on one
        // sector. failures is a property of the simulated disc, not of the policy.
        bool retry, blank;
        int retries, failures;
        bool ok;
        std::vector<uint64_t> blanked;
        const char* error;
    };
    // The run from 0 to 11 uses up one failure of sector 5 and the single read after it another.
    // With 3 retries, 5 failures exhaust all attempts and sector 5 is named; with 4 the last retry
    // succeeds and only sector 9 remains. The first row shows that the retry count has no effect
    // while retry is off, the last that a count of 0 equals no retry.
    const std::vector<Row> rows{
        {false, false, 1, 2, false, {}, "Sector 5 cannot be read"},
        {false, false, 1, 1, false, {}, "Sector 9 cannot be read"},
        {true, false, 1, 2, false, {}, "Sector 9 cannot be read"},
        {true, false, 3, 5, false, {}, "Sector 5 cannot be read"},
        {true, true, 3, 4, true, {9}, nullptr},
        {false, true, 1, 2, true, {5, 9}, nullptr},
        {true, true, 0, 2, true, {5, 9}, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.retry << row.blank << row.retries << row.failures);
        int left = row.failures;
        int calls = 0;
        auto read = [&](uint64_t lba, uint32_t count, uint8_t* out) {
            ++calls;
            for (uint32_t i = 0; i < count; ++i) {
                // The read stops at the first bad sector, as a drive failing a whole run would.
                // While sector 5 still fails, a run from 0 ends there and costs just one of its
                // failures; sector 9 is not reached.
                if (lba + i == 9 || (lba + i == 5 && left > 0)) {
                    if (lba + i == 5)
                        --left;
                    return false;
                }
                // A sector here is 4 bytes filled with its address plus one, so sector 0 holds 1
                // and a zero can only come from blanking.
                std::memset(out + size_t{i} * 4, int(lba + i + 1), 4);
            }
            return true;
        };
        devices::PolicyReader reader(read, 4, {row.retry, row.blank, 1, row.retries});
        // The prefill 0xEE differs from zero and from the values 1 to 12, so a sector that was
        // neither read nor blanked shows up.
        std::vector<uint8_t> out(12 * 4, 0xEE);
        try {
            reader.read(0, 12, out.data());
            EXPECT_TRUE(row.ok);
            EXPECT_EQ(reader.blanked(), row.blanked);
            for (uint64_t s = 0; s < 12; ++s) {
                const bool blanked = std::count(row.blanked.begin(), row.blanked.end(), s) > 0;
                EXPECT_EQ(out[s * 4], blanked ? 0 : s + 1) << s;
            }
        } catch (const devices::DeviceError& e) {
            EXPECT_FALSE(row.ok);
            EXPECT_EQ(e.code(), eeReadError);
            // Rows that should succeed have a null error. Stopping here keeps the comparison below
            // from building a string out of a null pointer.
            ASSERT_NE(row.error, nullptr);
            EXPECT_EQ(std::string(e.what()), row.error);
        }
        // The whole run first, then single sectors with their retries.
        EXPECT_GE(calls, 2);
    }
}

TEST(ReadingRules, NamesOfOneFolderAreMadeDistinctAndFitted)
{
    // Lengths are chosen around the limits: e200 exceeds the limit of 100, and ue is a tail after
    // a dot that is too long to be kept whole as an extension.
    const std::string e200(200, 'e'), ue(130, 'x');
    std::string wide; // 100 two-byte characters, 200 bytes
    for (int i = 0; i < 100; ++i)
        wide += "\xC3\xA9";
    // max counts bytes, not characters, and 0 means no limit.
    struct Row {
        std::vector<std::string> names;
        bool ignoreCase;
        size_t max;
        std::vector<std::string> out;
    };
    // The number goes before the last extension, and a leading dot starts no extension. In the
    // second row the copy becomes (3), because (2) belongs to a later name that keeps its own.
    // Under a limit of 100 the stem gives way to both number and extension: 92 + 4 + 4 bytes. The
    // last row has 400 bytes of two-byte characters, so the cut falls at 254 instead of 255.
    const std::vector<Row> rows{
        {{"a.txt", "a.txt", "a.txt"}, false, 0, {"a.txt", "a (2).txt", "a (3).txt"}},
        {{"a.txt", "a.txt", "a (2).txt"}, false, 0, {"a.txt", "a (3).txt", "a (2).txt"}},
        {{".profile", ".profile"}, false, 0, {".profile", ".profile (2)"}},
        {{"folder", "folder"}, false, 0, {"folder", "folder (2)"}},
        {{"Read.me", "READ.ME", "read.me"}, false, 0, {"Read.me", "READ.ME", "read.me"}},
        {{"Read.me", "READ.ME", "read.me"}, true, 0, {"Read.me", "READ (2).ME", "read (3).me"}},
        {{"a.tar.gz", "a.tar.gz"}, false, 0, {"a.tar.gz", "a.tar (2).gz"}},
        {{e200 + ".txt"}, false, 100, {std::string(96, 'e') + ".txt"}},
        {{e200 + ".txt", e200 + ".txt"}, false, 100, {std::string(96, 'e') + ".txt", std::string(92, 'e') + " (2).txt"}},
        {{wide + "." + ue}, false, 255, {std::string(wide + "." + ue).substr(0, 255)}},
        {{wide + wide}, false, 255, {std::string(wide + wide).substr(0, 254)}}, // never half a character
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names.front());
        EXPECT_EQ(jobs::distinctNames(row.names, row.ignoreCase, row.max), row.out);
    }
    EXPECT_EQ(jobs::fitName("short.txt"), "short.txt");
    // Without a limit given, fitName cuts at 255 bytes. The 304 bytes here lose 49 from the stem,
    // leaving 251 and the extension.
    EXPECT_EQ(jobs::fitName(std::string(300, 'n') + ".iso").size(), 255u);
    EXPECT_EQ(jobs::fitName(std::string(300, 'n') + ".iso").substr(251), ".iso");
}

TEST(ReadingRules, DiscPathsOfExtractionAndOfListing)
{
    struct Row {
        const char* path;
        bool strict;
        std::vector<std::string> parts; // empty and `ok` false: refused
        bool ok;
    };
    // Strict paths need the leading backslash and may not end in one, except for the root itself;
    // lenient ones may differ in both. Empty parts in the middle and the names . and .. are
    // refused in either mode tested here, while three dots are an ordinary name.
    const std::vector<Row> rows{
        {"\\", true, {}, true},           {"", true, {}, true},
        {"\\a\\b", true, {"a", "b"}, true}, {"\\a\\b\\", true, {}, false},
        {"\\a\\b\\", false, {"a", "b"}, true}, {"a\\b", true, {}, false},
        {"a\\b", false, {"a", "b"}, true},  {"\\a\\\\b", true, {}, false},
        {"\\a\\\\b", false, {}, false},      {"\\..", true, {}, false},
        {"\\a\\.\\b", false, {}, false},     {"\\a\\..\\b", false, {}, false},
        {"\\...", true, {"..."}, true},      {"\\a b\\c.d", true, {"a b", "c.d"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + (row.strict ? " strict" : ""));
        // A refusal is an FsError. Another exception type is not caught here and fails the test.
        try {
            const jobs::DiscPath p = jobs::splitDiscPath(row.path, row.strict);
            EXPECT_TRUE(row.ok);
            EXPECT_EQ(p.parts, row.parts);
        } catch (const pyrovane::fs::FsError&) {
            EXPECT_FALSE(row.ok);
        }
    }
}

// Builds a CD-R state by laying tracks end to end from sector 0. Lengths are used up in track
// order across sessions, and a track without one gets 1000 sectors. With three audio tracks of
// 1500, 2250 and 750 and then a data session, the tracks start at 0, 1500 and 3750, and the second
// session at 4500 + 11400 = 15900.
MediumState makeMedium(std::vector<std::vector<TrackFormat>> sessions, std::vector<uint32_t> lengths = {})
{
    MediumState m;
    m.present = true;
    m.type = MediumType::CdR;
    m.capacity = 400000;
    uint32_t at = 0;
    int number = 0;
    size_t k = 0;
    for (size_t s = 0; s < sessions.size(); ++s) {
        SessionRecord r;
        r.number = static_cast<int>(s) + 1;
        r.start = at;
        for (TrackFormat f : sessions[s]) {
            const uint32_t length = k < lengths.size() ? lengths[k++] : 1000;
            // Track numbers run on across sessions and do not restart at 1, unlike the position
            // within a session.
            r.tracks.push_back(trackRecord(++number, r.number, at, 1, f)); // the track's own count is not its size
            at += length;
        }
        // The count is taken before the gap is added, so a session ends with its last track and
        // the gap belongs to neither neighbour.
        r.count = at - r.start;
        m.sessions.push_back(r);
        at += 11400;
    }
    return m;
}

TEST(ReadingRules, MediumKindsAndTrackSizes)
{
    using F = TrackFormat;
    struct Row {
        std::vector<std::vector<F>> sessions;
        TExtendedMediumType kind;
    };
    // Data and audio in one session make a mixed disc, even with a data session after it, as in
    // the last row. Audio in the first session with data in a second is the extra kind, and
    // sessions of data alone are multisession.
    const std::vector<Row> rows{
        {{}, emtBlank},
        {{{F::Mode1}}, emtData},
        {{{F::Mode2}}, emtData},
        {{{F::Audio, F::Audio}}, emtCD_Audio},
        {{{F::Mode1, F::Audio, F::Audio}}, emtCD_Mixed},
        {{{F::Audio, F::Audio}, {F::Mode2}}, emtCD_Extra},
        {{{F::Mode1}, {F::Mode1}, {F::Mode1}}, emtMultisession},
        {{{F::Mode1, F::Audio}, {F::Mode1}}, emtCD_Mixed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.kind));
        EXPECT_EQ(mediumInfoOf(makeMedium(row.sessions)).ExtendedMediumType, row.kind);
    }
    // The design's ordinals.
    EXPECT_EQ((std::vector<int>{emtBlank, emtData, emtCD_Audio, emtCD_Mixed, emtCD_Extra, emtMultisession}),
              (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // A track runs to the next track's start, the last to its session's end.
    const MediumState m = makeMedium({{F::Audio, F::Audio, F::Audio}, {F::Mode1}}, {1500, 2250, 750, 4000});
    std::vector<uint32_t> sizes;
    for (const auto& s : m.sessions)
        for (const auto& t : s.tracks)
            sizes.push_back(m.trackLength(t));
    EXPECT_EQ(sizes, (std::vector<uint32_t>{1500, 2250, 750, 4000}));
}

// An audio CD held in memory: raw sectors whose samples tell their address.
class FakeAudioCd : public devices::Device {
public:
    explicit FakeAudioCd(std::vector<uint32_t> lengths) { state_ = makeMedium({std::vector<TrackFormat>(lengths.size(), TrackFormat::Audio)}, lengths); }
    // The byte depends on the sector and the position in it, modulo 256: sector 300 starts with
    // 2100 mod 256 = 52, sector 301 with 59. Audio taken from a neighbouring sector is thus
    // noticed.
    static uint8_t byteAt(uint64_t lba, uint32_t i) { return static_cast<uint8_t>(lba * 7 + i); }
    devices::DriveInfo info() const override
    {
        devices::DriveInfo i;
        i.name = "Fake";
        i.path = "fake";
        return i;
    }
    MediumState medium() override { return state_; }
    devices::SpeedList writeSpeeds(const MediumState&) override { return {}; }
    // The fake offers no plain data sectors, so code under test has to go through openRawSectors.
    std::unique_ptr<fs::SectorSource> openSectors() override { return nullptr; }
    std::unique_ptr<devices::RawSectorSource> openRawSectors() override
    {
        struct Raw : devices::RawSectorSource {
            // Points into the device, so a source must not outlive the disc it was opened from.
            int* reads;
            uint64_t bad;
            bool read(uint64_t lba, uint32_t count, bool sub, uint8_t* out) override
            {
                ++*reads;
                // A run fails as a whole when the bad sector lies anywhere in it, and nothing is
                // written to out. Requests with sub set fail too.
                if (sub || (lba <= bad && bad < lba + count))
                    return false;
                for (uint32_t s = 0; s < count; ++s)
                    for (uint32_t i = 0; i < kRawSectorBytes; ++i)
                        out[size_t{s} * kRawSectorBytes + i] = byteAt(lba + s, i);
                return true;
            }
        };
        auto r = std::make_unique<Raw>();
        r->reads = &reads;
        // The bad sector is copied when the source is opened. Changing it on the device affects
        // sources opened later, not one already in use, so the test sets it before it starts a job
        // or opens a view.
        r->bad = bad;
        return r;
    }
    std::unique_ptr<devices::SessionWriter> beginWrite(const devices::WriteRequest&) override { return nullptr; }
    void erase(bool) override {}
    void closeSession() override {}
    void lockDoor(bool) override {}
    void eject() override {}
    void load() override {}

    MediumState state_;
    int reads = 0;
    // The largest address lies outside the runs read here, so by default no sector is bad.
    uint64_t bad = ~uint64_t{0};
};

TEST(ReadingRules, AudioTracksSavedAsWaveFilesAndShownAsTrackFiles)
{
    TempDir dir("pyrovane-wave");
    // The tracks start at sectors 0, 300 and 375. Saving the second one proves that the job adds
    // the track's start and does not read from 0.
    FakeAudioCd cd({300, 75, 20});
    std::atomic<bool> stop{false};
    std::vector<int> percents;
    jobs::JobEvents events;
    events.progress = [&](const jobs::Progress& p) { percents.push_back(p.percent); };
    const fsys::path wav = dir / "Track 02.wav";
    ASSERT_TRUE(jobs::WaveTrackJob(cd, {2, wav, {}}).run(stop, events).ok());
    const std::string bytes = readFile(wav);
    // 75 sectors of 2352 bytes are 176400 bytes, one second of CD audio, after a header of 44
    // bytes.
    ASSERT_EQ(bytes.size(), 44u + 75u * 2352u);
    const auto header = jobs::WaveTrackJob::header(75 * 2352);
    EXPECT_EQ(bytes.substr(0, 44), std::string(header.begin(), header.end()));
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // The first and last byte of the first and last sector are enough to reveal a wrong start, a
    // missing sector or a shift by the header.
    for (uint32_t s : {0u, 74u})
        for (uint32_t i : {0u, 2351u})
            EXPECT_EQ(static_cast<uint8_t>(bytes[44 + size_t{s} * 2352 + i]), FakeAudioCd::byteAt(300 + s, i));
    EXPECT_EQ(percents.back(), 100);
    // ffprobe judges the header on its own, so a mistake shared by the job and its header function
    // would still be found.
    const ToolResult probe = runTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name,sample_rate,channels",
                                      "-of", "default=noprint_wrappers=1", wav.string()});
    EXPECT_EQ(probe.exitCode, 0);
    EXPECT_EQ(probe.output, "codec_name=pcm_s16le\nsample_rate=44100\nchannels=2\n");

    // An unreadable sector: named, with no file left; blanked on request.
    cd.bad = 10;
    const fsys::path failed = dir / "failed.wav";
    const jobs::Outcome outcome = jobs::WaveTrackJob(cd, {1, failed, {}}).run(stop, {});
    EXPECT_EQ(outcome.code, eeReadError);
    EXPECT_EQ(outcome.text, "Sector 10 cannot be read");
    // The one entry left is the WAVE file saved before. This rules out a leftover temporary file
    // as well as failed.wav itself.
    EXPECT_EQ(std::distance(fsys::directory_iterator(dir.path()), fsys::directory_iterator()), 1);
    // With retry off and blank on, the job succeeds and the lost sector becomes 2352 zero bytes,
    // which is silence, at offset 44 + 10 * 2352 = 23564. The length of the track stays right.
    ASSERT_TRUE(jobs::WaveTrackJob(cd, {1, failed, {false, true, 1, 1}}).run(stop, {}).ok());
    EXPECT_EQ(readFile(failed).substr(44 + 10 * 2352, 2352), std::string(2352, '\0'));
    // No such track, and stopping.
    EXPECT_EQ(jobs::WaveTrackJob(cd, {4, dir / "x.wav", {}}).run(stop, {}).code, eeNoSession);
    // The flag is set before the run starts, and the job must still end as aborted and leave no
    // file behind.
    stop = true;
    EXPECT_EQ(jobs::WaveTrackJob(cd, {3, dir / "y.wav", {}}).run(stop, {}).code, eeAborted);
    EXPECT_FALSE(fsys::exists(dir / "y.wav"));
    EXPECT_FALSE(fsys::exists(dir / "x.wav"));

    // The medium file view of the disc: one .cda file per track.
    cd.bad = ~uint64_t{0};
    auto view = openFileView(cd);
    ASSERT_NE(view, nullptr);
    QList<TFileEntry> files;
    ASSERT_TRUE(view->List("\\", files));
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].FileName, "Track01.cda");
    EXPECT_EQ(files[2].FileName, "Track03.cda");
    // The size is that of the bare samples, without a WAVE header, and agrees with what ReadFile
    // delivers below.
    EXPECT_EQ(files[1].FileSize, 75 * 2352);
    std::string track;
    ASSERT_TRUE(view->ReadFile("\\Track02.cda", [&](const uint8_t* p, size_t n) { track.append(reinterpret_cast<const char*>(p), n); }));
    EXPECT_EQ(track, bytes.substr(44));
    EXPECT_FALSE(view->ReadFile("\\Track04.cda", [](const uint8_t*, size_t) {}));
}

TEST(ReadingRules, ReadDeviceAndReadSpeedsThroughTheComponent)
{
    RecorderSandbox box;
    writeFile(box.path("src/a.txt"), "a");
    const fsys::path iso = box.path("a.iso");
    ASSERT_EQ(runTool({"genisoimage", "-quiet", "-o", iso.string(), box.path("src").string()}).exitCode, 0);
    box.addRecorder("E", "DVD-ROM", {"--from", iso.string()});
    box.addRecorder("F", "CD-R");
    // F holds a CD-R and E a filled DVD-ROM, while G has no medium. The speed checks at the end of
    // the device part need these three cases.
    box.addRecorder("G");
    TBurnEngine sdk;
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    const int e = deviceNumber(sdk, "E"), f = deviceNumber(sdk, "F");
    EXPECT_EQ(sdk.ReadErrorCorrectionParams.ErrorCorrection, false);
    EXPECT_EQ(sdk.ReadErrorCorrectionParams.BlankBadSectors, false);
    EXPECT_EQ(sdk.ReadErrorCorrectionParams.HardwareRetryCount, 1);
    EXPECT_EQ(sdk.ReadErrorCorrectionParams.SoftwareRetryCount, 1);

    // Apart from the burn device, kept by name across a rescan and when the
    // image device moves the numbers.
    ASSERT_TRUE(sdk.SetReadDevice(e));
    ASSERT_TRUE(sdk.SetBurnDevice(f));
    // A number past the last device is refused, and the earlier choice of read device stays in
    // force.
    EXPECT_FALSE(sdk.SetReadDevice(sdk.DeviceCount() + 1));
    EXPECT_EQ(sdk.ReadDevice(), e);
    std::vector<QString> entries;
    for (int i = 1; i <= sdk.DeviceCount(); ++i)
        entries.push_back(sdk.GetDevicesEntry(i));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(sdk.GetDevices());
        std::vector<QString> again;
        for (int i = 1; i <= sdk.DeviceCount(); ++i)
            again.push_back(sdk.GetDevicesEntry(i));
        // Both the set of devices and their order must survive a rescan; callers hold on to device
        // numbers, which would otherwise point elsewhere.
        EXPECT_EQ(again, entries);
        EXPECT_EQ(sdk.ReadDevice(), e);
        EXPECT_EQ(sdk.BurnDevice(), f);
    }
    // Re-activated, as the disc-copy tool does between its stages.
    sdk.SetActive(false);
    sdk.SetActive(true);
    ASSERT_TRUE(sdk.GetDevices());
    std::vector<QString> reactivated;
    for (int i = 1; i <= sdk.DeviceCount(); ++i)
        reactivated.push_back(sdk.GetDevicesEntry(i));
    EXPECT_EQ(reactivated, entries);
    // The read device is chosen again after the component was switched off and on, before the
    // checks that follow depend on it.
    ASSERT_TRUE(sdk.SetReadDevice(e));
    sdk.SetEnableImageDevice(true);
    // The image device takes a place ahead of E, so the number grows by one while the drive letter
    // shows that the same drive is meant. Disabling it brings the old number back.
    EXPECT_EQ(sdk.ReadDevice(), e + 1);
    EXPECT_EQ(sdk.GetDeviceInfoEntry(sdk.ReadDevice()).DriveLetter, "E");
    sdk.SetEnableImageDevice(false);
    EXPECT_EQ(sdk.ReadDevice(), e);

    // Speeds of the read device's medium, snapped as write speeds are.
    EXPECT_EQ(sdk.MaxReadSpeed(), 16 * 1385);
    // -1 asks for the maximum. Other requests go down to the nearest speed offered, so 7 * 1385
    // gives 6 * 1385; one below the slowest gets the slowest, and one above the fastest is held at
    // 16 * 1385.
    struct Row {
        int request, granted;
    } rows[] = {{-1, 16 * 1385}, {1, 2 * 1385}, {7 * 1385, 6 * 1385}, {100000, 16 * 1385}};
    for (const Row& row : rows) {
        ASSERT_TRUE(sdk.SetReadSpeed(row.request));
        EXPECT_EQ(sdk.ReadSpeed(), row.granted) << row.request;
    }
    ASSERT_TRUE(sdk.SetReadDevice(f));
    EXPECT_EQ(sdk.MaxReadSpeed(), 52 * 150);
    ASSERT_TRUE(sdk.SetReadDevice(deviceNumber(sdk, "G")));
    EXPECT_EQ(sdk.MaxReadSpeed(), 0);
    // A speed of 0 alone would not tell why, so the missing medium is reported through LastError.
    EXPECT_EQ(sdk.LastError(), eeNoMedium);

    // A data disc holds no CD-Text: the calls say so and never throw.
    EXPECT_FALSE(sdk.GetCDTextTags(e));
    EXPECT_EQ(sdk.LastError(), eeNoCDText);
    const TCDTextTags tags = sdk.GetCDTextTagsContents(0);
    EXPECT_TRUE(tags.Title.isEmpty() && tags.Performer.isEmpty() && tags.Message.isEmpty());
    EXPECT_EQ(sdk.LastError(), eeNoCDText);
    EXPECT_TRUE(sdk.GetCDTextTagsContents(3).Title.isEmpty());
    // A device number out of range gives its own error, distinct from a disc without CD-Text.
    EXPECT_FALSE(sdk.GetCDTextTags(sdk.DeviceCount() + 1));
    EXPECT_EQ(sdk.LastError(), eeInvalidDevice);

    // Saving a track of a data disc starts, and ends with the reason.
    JobEventLog log;
    log.attach(sdk);
    ASSERT_TRUE(sdk.SetBurnDevice(e));
    // True means only that the job was started. Its failure is known after the done event, so
    // LastError is read after the wait.
    EXPECT_TRUE(sdk.SaveTrackToFile(0, 1, QString::fromStdString(box.path("t.wav").string()), ffWave));
    ASSERT_TRUE(log.waitForDone(1));
    EXPECT_EQ(sdk.LastError(), eeInvalidArgument);
    EXPECT_FALSE(sdk.SaveTrackToFile(e, 1, QString::fromStdString(box.path("t.wav").string()), ffISO));
    EXPECT_EQ(sdk.LastError(), eeInvalidArgument);
    EXPECT_FALSE(sdk.SaveTrackToFile(e, 1, QString::fromStdString(box.path("none/t.wav").string()), ffWave));
    // Three calls, three done events: the two refused at once, for the ISO format and for the
    // missing folder, report their end as well as returning false.
    ASSERT_TRUE(log.waitForDone(3));
    EXPECT_FALSE(fsys::exists(box.path("t.wav")));
    // Saving a track has its own done event and must not be counted as a burn.
    EXPECT_EQ(log.burnDone, 0);
}

} // namespace
} // namespace pyrovane::test

namespace pyrovane::test {
namespace {

TEST(ReadingRules, TheSameNamedFileBesideAnImageIsFoundIgnoringTheExtensionsCase)
{
    TempDir dir("pyrovane-beside");
    // The list holds both e.bin and e.BIN, so the test needs a file system that tells letter case
    // apart.
    for (const char* name : {"a.BIN", "a.cue", "b.bin", "b.Cue", "c.bin", "e.bin", "e.BIN", "x.y.Bin", "f.cue"})
        writeFile(dir / name, "x");
    std::filesystem::create_directories(dir / "f.bin"); // a folder is no image
    // A link to a file counts as a file, unlike the folder above, and is returned under its own
    // name g.bin, not that of its target.
    std::filesystem::create_symlink(dir / "a.BIN", dir / "g.bin");
    writeFile(dir / "g.cue", "x");
    // The result carries the spelling found on disk. An exact extension wins over one differing in
    // case, as e.bin does, and just the last extension is exchanged in x.y.cue. The stem must
    // match exactly: A.cue does not find a.BIN. The path asked for need not exist, as e.cue shows.
    const struct {
        const char* path;
        const char* extension;
        const char* found; // "" for none
    } rows[] = {
        {"a.cue", "bin", "a.BIN"}, {"b.bin", "cue", "b.Cue"}, {"c.bin", "cue", ""},  {"e.cue", "bin", "e.bin"},
        {"x.y.cue", "bin", "x.y.Bin"}, {"f.cue", "bin", ""},  {"g.cue", "bin", "g.bin"}, {"A.cue", "bin", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        const QString path = QString::fromStdString((dir / r.path).string());
        const QString want = *r.found ? QString::fromStdString((dir / r.found).string()) : QString();
        EXPECT_EQ(engine::TBurnEngine::SameNameFile(path, QString::fromLatin1(r.extension)), want);
    }
    // The limit is counted in UTF-8 bytes, as file systems count it: 304 bytes are cut to 255.
    EXPECT_EQ(engine::TBurnEngine::LocalFileName(QString(300, 'n') + ".iso").toUtf8().size(), 255);
    EXPECT_EQ(engine::TBurnEngine::LocalFileName(QStringLiteral("short.txt")), QStringLiteral("short.txt"));
}

} // namespace
} // namespace pyrovane::test
