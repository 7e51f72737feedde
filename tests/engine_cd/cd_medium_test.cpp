// CD media on virtual recorders: whole sectors kept, data and raw reads,
// the subchannel kept or made, CD layouts and their refusals, the session
// gap, damage, erasing, and media stored before CDs kept whole sectors.

#include "engine/devices/virtual_recorder.h"
#include "engine/fs/fs_error.h"
#include "engine/images/cd_sector.h"
#include "engine/images/subchannel.h"
#include "tests/engine_cd/cd_test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pyrovane::test {
namespace {

using namespace engine;
using namespace engine::devices;

std::vector<uint8_t> pattern(size_t bytes, uint8_t seed)
{
    std::vector<uint8_t> b(bytes);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& v : b) {
        x = x * 1103515245u + 12345u;
        v = uint8_t(x >> 16);
    }
    return b;
}

void writeData(VirtualRecorder& rec, uint32_t start, const std::vector<uint8_t>& user)
{
    WriteRequest req;
    req.start = start;
    req.sectors = uint32_t(user.size() / 2048);
    auto w = rec.beginWrite(req);
    w->write(user.data(), req.sectors);
    w->finish();
}

TrackRecord track(int number, uint32_t start, uint32_t count, TrackFormat format, uint32_t pregap)
{
    TrackRecord t = trackRecord(number, 1, start, count, format);
    t.pregap = pregap;
    return t;
}

// Two audio tracks: 100 sectors from LBA 0, then a 30-sector pregap and 150
// sectors, with an ISRC, an index and the copy flag.
CdLayout audioLayout()
{
    CdLayout l;
    l.tracks.push_back(track(1, 0, 100, TrackFormat::Audio, 150));
    TrackRecord second = track(2, 130, 150, TrackFormat::Audio, 30);
    second.isrc = "USABC2400001";
    second.indexes = {150};
    second.flags.dcp = true;
    l.tracks.push_back(second);
    l.mcn = "0123456789012";
    return l;
}

TEST(CdMediumTest, DataSessionIsKeptAsWholeMode1SectorsAndReadBothWays)
{
    Recorder r(MediumType::CdR, 30000);
    VirtualRecorder rec(r.folder);
    const std::vector<uint8_t> user = pattern(40 * 2048, 3);
    writeData(rec, 0, user);

    std::vector<uint8_t> back(user.size());
    ASSERT_TRUE(rec.openSectors()->read(0, 40, back.data()));
    EXPECT_EQ(back, user);

    auto raw = rec.openRawSectors();
    ASSERT_TRUE(raw);
    std::vector<uint8_t> sectors(40 * (2352 + 96));
    ASSERT_TRUE(raw->read(0, 40, true, sectors.data()));
    for (uint32_t i = 0; i < 40; ++i) {
        const uint8_t* s = sectors.data() + i * (2352 + 96);
        const images::SectorCheck c = images::checkSector(s);
        EXPECT_EQ(c.kind, images::SectorKind::Mode1) << i;
        EXPECT_EQ(c.lba, int32_t(i));
        EXPECT_TRUE(c.edcOk);
        EXPECT_TRUE(images::eccConsistent(s, false));
        EXPECT_TRUE(std::equal(s + 16, s + 16 + 2048, user.begin() + i * 2048));
        // The subchannel the track table makes: Q of track 1, index 1, data.
        uint8_t packed[96];
        images::packSubchannel(s + 2352, packed);
        std::string sub(reinterpret_cast<const char*>(packed), 96);
        const QFrame q = qFrameOf(sub, 0);
        EXPECT_TRUE(q.crcOk);
        if (q.adr == 1) {
            EXPECT_EQ(q.track, 1);
            EXPECT_EQ(q.index, 1);
            EXPECT_EQ(q.control & 4, 4); // a data track
            EXPECT_EQ(q.absoluteFrames, int(i) + 150);
        }
    }
    // The track's pregap and a sector past the session cannot be read raw.
    EXPECT_FALSE(raw->read(40, 1, false, sectors.data()));
    MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 1u);
    EXPECT_EQ(m.sessions[0].tracks[0].pregap, 150u);
}

TEST(CdMediumTest, LaterSessionsStartAfterTheStandardGap)
{
    Recorder r(MediumType::CdR, 40000);
    VirtualRecorder rec(r.folder);
    EXPECT_EQ(rec.medium().nextWritable(), 0u);
    writeData(rec, 0, pattern(20 * 2048, 1));
    // 90 s of lead-out, 60 s of lead-in, 2 s of pregap after the first
    // session; 30 s of lead-out after a later one.
    ASSERT_EQ(rec.medium().nextWritable(), 20u + 11400u);
    WriteRequest early;
    early.start = 20;
    early.sectors = 10;
    EXPECT_THROW(rec.beginWrite(early), DeviceError);
    writeData(rec, 11420, pattern(30 * 2048, 2));
    EXPECT_EQ(rec.medium().nextWritable(), 11450u + 6900u);
    EXPECT_EQ(rec.medium().freeSectors(), 40000u - 11450u - 6900u);
    // The gap reads as zeros in user data, and is no sector of a track.
    std::vector<uint8_t> buf(2352);
    ASSERT_TRUE(rec.openSectors()->read(5000, 1, buf.data()));
    EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + 2048, [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(rec.openRawSectors()->read(5000, 1, false, buf.data()));
    // Only the last sessions' sectors are where they were written.
    std::vector<uint8_t> back(30 * 2048);
    ASSERT_TRUE(rec.openSectors()->read(11420, 30, back.data()));
    EXPECT_EQ(back, pattern(30 * 2048, 2));
}

TEST(CdMediumTest, AudioLayoutKeepsSectorsTableAndSubchannelAsWritten)
{
    for (bool keptSubchannel : {false, true}) {
        SCOPED_TRACE(keptSubchannel ? "raw subchannel" : "made subchannel");
        Recorder r(MediumType::CdRw, 30000);
        VirtualRecorder rec(r.folder);
        CdLayout layout = audioLayout();
        layout.subchannel = keptSubchannel;
        const images::CdTextPack text = [] {
            images::CdText t;
            t.disc.title = "Disc";
            t.entry(1).title = "One";
            t.entry(2).title = "Two";
            return images::encodeCdText(t, {1, 2, false});
        }().front();
        layout.cdText = {text};
        WriteRequest req;
        req.cd = layout;
        req.start = layout.start();
        req.sectors = layout.sectors();
        ASSERT_EQ(req.start, 0u);
        ASSERT_EQ(req.sectors, 280u);
        const uint32_t each = rawSectorBytes(req);
        const std::vector<uint8_t> data = pattern(size_t{280} * each, 7);
        auto w = rec.beginWrite(req);
        EXPECT_THROW(w->write(data.data(), 1), fs::FsError); // a CD layout takes whole sectors
        w->writeRaw(data.data(), 280);
        w->finish();

        const MediumState m = rec.medium();
        ASSERT_EQ(m.sessions.size(), 1u);
        ASSERT_EQ(m.sessions[0].tracks.size(), 2u);
        const TrackRecord& second = m.sessions[0].tracks[1];
        EXPECT_EQ(second.format, TrackFormat::Audio);
        EXPECT_EQ(second.start, 130u);
        EXPECT_EQ(second.pregap, 30u);
        EXPECT_EQ(second.count, 150u);
        EXPECT_EQ(second.indexes, std::vector<uint32_t>{150});
        EXPECT_EQ(second.isrc, "USABC2400001");
        EXPECT_TRUE(second.flags.dcp);
        EXPECT_EQ(m.mcn, "0123456789012");
        std::vector<uint8_t> packs = rec.cdTextPacks();
        EXPECT_EQ(packs, std::vector<uint8_t>(text.begin(), text.end()));

        auto raw = rec.openRawSectors();
        std::vector<uint8_t> back(size_t{280} * (2352 + 96));
        ASSERT_TRUE(raw->read(0, 280, true, back.data()));
        for (uint32_t i = 0; i < 280; ++i) {
            const uint8_t* in = data.data() + size_t{i} * each;
            const uint8_t* out = back.data() + size_t{i} * (2352 + 96);
            ASSERT_TRUE(std::equal(in, in + 2352, out)) << "sector " << i;
            if (keptSubchannel) {
                ASSERT_TRUE(std::equal(in + 2352, in + 2352 + 96, out + 2352)) << "subchannel " << i;
            }
        }
        if (!keptSubchannel) {
            // Made from the table: the pregap of track 2 counts index 0, the
            // index point 2; the MCN and the ISRC appear.
            std::string sub;
            bool mcn = false, isrc = false;
            for (uint32_t i = 0; i < 280; ++i) {
                uint8_t packed[96];
                images::packSubchannel(back.data() + size_t{i} * (2352 + 96) + 2352, packed);
                const QFrame q = qFrameOf(std::string(reinterpret_cast<const char*>(packed), 96), 0);
                ASSERT_TRUE(q.crcOk) << i;
                mcn = mcn || q.mcn == "0123456789012";
                isrc = isrc || (q.isrc == "USABC2400001" && i >= 130);
                if (q.adr == 1 && i >= 100) {
                    EXPECT_EQ(q.index, i < 130 ? 0 : i < 150 ? 1 : 2) << i;
                }
            }
            EXPECT_TRUE(mcn);
            EXPECT_TRUE(isrc);
        }
        // Audio holds no user data.
        EXPECT_FALSE(rec.openSectors()->read(10, 1, back.data()));
        // Damage works on audio sectors too.
        VirtualMedium vm = r.folder.loadMedium();
        vm.damaged.push_back({140, 1});
        r.folder.saveMedium(vm);
        EXPECT_FALSE(rec.openRawSectors()->read(139, 2, false, back.data()));
        EXPECT_TRUE(rec.openRawSectors()->read(139, 1, false, back.data()));

        // An erase forgets sectors, table, MCN and CD-Text.
        rec.erase(true);
        const MediumState blank = rec.medium();
        EXPECT_TRUE(blank.blank());
        EXPECT_TRUE(blank.mcn.empty());
        EXPECT_TRUE(rec.cdTextPacks().empty());
        EXPECT_EQ(std::filesystem::file_size(r.folder.rawFile()), 0u);
    }
}

TEST(CdMediumTest, LayoutsNoDiscCanHoldAreRefusedBeforeWriting)
{
    struct Row {
        const char* what;
        std::function<void(CdLayout&)> change;
    };
    const std::vector<Row> rows{
        {"a hole between tracks", [](CdLayout& l) { l.tracks[1].pregap = 20; }},
        {"tracks overlapping", [](CdLayout& l) { l.tracks[1].pregap = 40; }},
        {"a short first pregap", [](CdLayout& l) { l.tracks[0].pregap = 100; }},
        {"a track number out of turn", [](CdLayout& l) { l.tracks[1].number = 3; }},
        {"a first track that is not the next", [](CdLayout& l) { l.tracks[0].number = 2; l.tracks[1].number = 3; }},
        {"a bad ISRC", [](CdLayout& l) { l.tracks[1].isrc = "US-ABC-24-00001"; }},
        {"a bad MCN", [](CdLayout& l) { l.mcn = "12345"; }},
        {"an index outside its track", [](CdLayout& l) { l.tracks[1].indexes = {300}; }},
        {"no track", [](CdLayout& l) { l.tracks.clear(); }},
    };
    Recorder r(MediumType::CdR, 30000);
    VirtualRecorder rec(r.folder);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CdLayout l = audioLayout();
        row.change(l);
        WriteRequest req;
        req.cd = l;
        req.start = l.start();
        req.sectors = l.sectors();
        EXPECT_THROW(rec.beginWrite(req), DeviceError);
        EXPECT_TRUE(rec.medium().blank());
    }
    // A request that does not span its tracks, and a layout on a DVD.
    WriteRequest req;
    req.cd = audioLayout();
    req.start = 0;
    req.sectors = 100;
    EXPECT_THROW(rec.beginWrite(req), DeviceError);
    Recorder dvd(MediumType::DvdPlusR, 30000);
    VirtualRecorder dvdRec(dvd.folder);
    req.sectors = 280;
    try {
        dvdRec.beginWrite(req);
        ADD_FAILURE() << "a DVD took CD tracks";
    } catch (const DeviceError& e) {
        EXPECT_EQ(e.code(), eeMediumNotWritable);
    }
}

TEST(CdMediumTest, InterruptedAudioWriteKeepsTheTracksItReached)
{
    Recorder r(MediumType::CdR, 30000);
    VirtualRecorder rec(r.folder);
    CdLayout layout = audioLayout();
    WriteRequest req;
    req.cd = layout;
    req.start = layout.start();
    req.sectors = layout.sectors();
    {
        auto w = rec.beginWrite(req);
        const std::vector<uint8_t> data = pattern(size_t{120} * 2352, 1);
        w->writeRaw(data.data(), 120);
        w->abandon();
    }
    const MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 1u);
    EXPECT_TRUE(m.sessions[0].damaged);
    EXPECT_EQ(m.sessions[0].count, 120u);
    // Track 2 starts at 130: only track 1 was reached.
    ASSERT_EQ(m.sessions[0].tracks.size(), 1u);
    EXPECT_EQ(m.sessions[0].tracks[0].count, 100u);
}

// A medium as the recorders kept it before CDs kept whole sectors: a
// state file and 2048-byte sectors.
TEST(CdMediumTest, MediaStoredBeforeStillLoadReadAndTakeASession)
{
    Recorder r(MediumType::CdR, 30000);
    const std::vector<uint8_t> user = pattern(30 * 2048, 9);
    {
        std::ofstream state(r.folder.mediumFolder() / "state.txt", std::ios::trunc);
        state << "pyrovane-virtual-medium 1\ntype 2\ncapacity 30000\nclosed 0\n"
              << "session 1 0 30 ok\ntrack 1 1 0 30 data\n";
        std::ofstream sectors(r.folder.sectorFile(), std::ios::binary | std::ios::trunc);
        sectors.write(reinterpret_cast<const char*>(user.data()), std::streamsize(user.size()));
    }
    VirtualRecorder rec(r.folder);
    const MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 1u);
    std::vector<uint8_t> back(user.size());
    ASSERT_TRUE(rec.openSectors()->read(0, 30, back.data()));
    EXPECT_EQ(back, user);
    // Raw reads wrap the kept user data in mode 1 sectors.
    std::vector<uint8_t> raw(2352);
    ASSERT_TRUE(rec.openRawSectors()->read(7, 1, false, raw.data()));
    EXPECT_EQ(images::checkSector(raw.data()).kind, images::SectorKind::Mode1);
    EXPECT_TRUE(std::equal(raw.begin() + 16, raw.begin() + 16 + 2048, user.begin() + 7 * 2048));
    // A new session lands after the gap and is kept whole; the old one stays.
    const std::vector<uint8_t> more = pattern(10 * 2048, 4);
    writeData(rec, m.nextWritable(), more);
    std::vector<uint8_t> second(more.size());
    ASSERT_TRUE(rec.openSectors()->read(30 + 11400, 10, second.data()));
    EXPECT_EQ(second, more);
    ASSERT_TRUE(rec.openSectors()->read(0, 30, back.data()));
    EXPECT_EQ(back, user);
    EXPECT_TRUE(std::filesystem::file_size(r.folder.rawFile()) > 0);
}

} // namespace
} // namespace pyrovane::test
