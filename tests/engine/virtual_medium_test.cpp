// The virtual recorder as a drive: what it records, what it refuses, and
// that the medium never claims sectors a crash could have lost.

#include "engine/devices/virtual_recorder.h"
#include "engine/fs/fs_error.h"
#include "tests/engine/engine_test_support.h"

#include <gtest/gtest.h>

namespace pyrovane::test {
namespace {

using namespace engine;
using namespace engine::devices;

struct Recorder {
    TempDir dir;
    RecorderFolder folder;
    explicit Recorder(MediumType type, uint64_t capacity = 10000)
        : folder(RecorderFolder::create(dir.path(), RecorderDescription{"E", "V", "P", "1", {type}}))
    {
        folder.insertBlank(type, capacity);
    }
};

std::vector<uint8_t> sectors(uint32_t count, uint8_t fill)
{
    return std::vector<uint8_t>(size_t{count} * 2048, fill);
}

void writeSession(VirtualRecorder& rec, uint32_t start, uint32_t count, uint8_t fill, bool close = false)
{
    WriteRequest req;
    req.start = start;
    req.sectors = count;
    req.closeMedium = close;
    auto w = rec.beginWrite(req);
    auto data = sectors(count, fill);
    w->write(data.data(), count);
    w->finish();
}

uint8_t sectorByte(VirtualRecorder& rec, uint32_t lba)
{
    auto src = rec.openSectors();
    std::vector<uint8_t> buf(2048);
    EXPECT_TRUE(src->read(lba, 1, buf.data()));
    return buf[0];
}

TEST(VirtualMediumTest, NothingIsClaimedUntilTheSessionIsFinished)
{
    Recorder r(MediumType::CdR);
    VirtualRecorder rec(r.folder);
    WriteRequest req;
    req.sectors = 100;
    auto w = rec.beginWrite(req);
    auto data = sectors(60, 0xAB);
    w->write(data.data(), 60);
    // A process dying now leaves this on disk: a blank medium.
    EXPECT_TRUE(RecorderFolder(r.folder.path()).loadMedium().state.blank());
    w->write(data.data(), 40);
    w->finish();
    MediumState m = RecorderFolder(r.folder.path()).loadMedium().state;
    ASSERT_EQ(m.sessions.size(), 1u);
    EXPECT_EQ(m.sessions[0].count, 100u);
    EXPECT_FALSE(m.sessions[0].damaged);
}

TEST(VirtualMediumTest, WriteOnceMediumAppendsSessionsUntilClosedOrFull)
{
    Recorder r(MediumType::DvdPlusR, 300);
    VirtualRecorder rec(r.folder);
    writeSession(rec, 0, 100, 1);
    // A session must start where the medium ends.
    WriteRequest wrong;
    wrong.start = 50;
    wrong.sectors = 10;
    EXPECT_THROW(rec.beginWrite(wrong), DeviceError);
    writeSession(rec, 100, 100, 2);
    // Too large for the rest: 145 before anything is written.
    WriteRequest big;
    big.start = 200;
    big.sectors = 101;
    try {
        rec.beginWrite(big);
        FAIL() << "a session larger than the free space was accepted";
    } catch (const DeviceError& e) {
        EXPECT_EQ(e.code(), 145);
    }
    writeSession(rec, 200, 50, 3, /*close=*/true);
    MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 3u);
    EXPECT_TRUE(m.closed);
    EXPECT_EQ(m.freeSectors(), 0u);
    EXPECT_EQ(sectorByte(rec, 0), 1);
    EXPECT_EQ(sectorByte(rec, 150), 2);
    WriteRequest more;
    more.start = 250;
    more.sectors = 1;
    EXPECT_THROW(rec.beginWrite(more), DeviceError);
}

TEST(VirtualMediumTest, InterruptedWriteLeavesADamagedSessionAndEarlierDataIntact)
{
    Recorder r(MediumType::CdR);
    VirtualRecorder rec(r.folder);
    writeSession(rec, 0, 50, 7);
    {
        WriteRequest req;
        req.start = 50;
        req.sectors = 100;
        auto w = rec.beginWrite(req);
        auto data = sectors(30, 9);
        w->write(data.data(), 30);
        w->abandon();
    }
    MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 2u);
    EXPECT_FALSE(m.sessions[0].damaged);
    EXPECT_TRUE(m.sessions[1].damaged);
    EXPECT_EQ(m.sessions[1].count, 30u);
    EXPECT_EQ(sectorByte(rec, 10), 7);
}

TEST(VirtualMediumTest, OverwritableMediumKeepsItsHeadWhenAContinuationIsInterrupted)
{
    Recorder r(MediumType::DvdPlusRw);
    VirtualRecorder rec(r.folder);
    writeSession(rec, 0, 64, 1);
    auto continuation = [&](bool finish) {
        WriteRequest req;
        req.start = 64;
        req.sectors = 32;
        auto w = rec.beginWrite(req);
        auto data = sectors(32, 2);
        w->write(data.data(), 32);
        auto head = sectors(16, 3);
        w->writeAt(0, head.data(), 16);
        if (finish)
            w->finish();
        else
            w->abandon();
    };
    // Interrupted before finish: neither the new session nor the head copy.
    continuation(false);
    EXPECT_EQ(rec.medium().end(), 64u);
    EXPECT_EQ(sectorByte(rec, 0), 1);

    // Finished: one grown session, head rewritten.
    continuation(true);
    MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 1u);
    EXPECT_EQ(m.end(), 96u);
    EXPECT_EQ(sectorByte(rec, 0), 3);
    EXPECT_EQ(sectorByte(rec, 20), 1);
    EXPECT_EQ(sectorByte(rec, 70), 2);
}

TEST(VirtualMediumTest, EraseOnlyOnRewritableMedia)
{
    for (auto [type, erasable] : {std::pair{MediumType::CdRw, true}, std::pair{MediumType::DvdRw, true},
                                  std::pair{MediumType::BdRe, true}, std::pair{MediumType::CdR, false},
                                  std::pair{MediumType::DvdPlusR, false}}) {
        SCOPED_TRACE(static_cast<int>(type));
        Recorder r(type);
        VirtualRecorder rec(r.folder);
        writeSession(rec, 0, 20, 5);
        if (erasable) {
            rec.erase(true);
            EXPECT_TRUE(rec.medium().blank());
            EXPECT_EQ(rec.medium().freeSectors(), 10000u);
        } else {
            EXPECT_THROW(rec.erase(true), DeviceError);
            EXPECT_EQ(rec.medium().sessions.size(), 1u);
        }
    }
}

TEST(VirtualMediumTest, BrokenStateFileIsAnErrorNotAMedium)
{
    Recorder r(MediumType::CdR);
    for (const char* text : {"", "pyrovane-virtual-medium 1\ncapacity 10\n",
                             "pyrovane-virtual-medium 1\ntype 2\ncapacity 10\nsession 1 0 20 ok\n",
                             "pyrovane-virtual-medium 1\ntype 99\ncapacity 10\n",
                             "pyrovane-virtual-medium 1\ntype 2\ncapacity -5\n",
                             "pyrovane-virtual-medium 1\ntype 2\ncapacity 10\ntrack 1 3 0 5 data\n"}) {
        SCOPED_TRACE(text);
        writeFile(r.folder.mediumFolder() / "state.txt", text);
        EXPECT_THROW(r.folder.loadMedium(), DeviceError);
    }
}

} // namespace
} // namespace pyrovane::test
