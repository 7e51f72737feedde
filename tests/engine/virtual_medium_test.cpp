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

// Writes sessions filled with known bytes through VirtualRecorder and checks what the medium then
// claims and what its sectors hold. writeSession takes the normal path of request, write and
// finish, while tests of interrupted burns drive the writer themselves and leave it unfinished or
// abandon it. The medium's state lives in the recorder's folder on disk, so it can be read through
// the recorder or loaded again from the folder, and the last tests replace or save that state
// directly. Each write uses its own fill byte, so one byte of a sector tells which write it came
// from.
std::vector<uint8_t> sectors(uint32_t count, uint8_t fill)
{
    // The count is widened before the multiplication: in 32 bits the product would wrap to 0 at
    // 2097152 sectors.
    return std::vector<uint8_t>(size_t{count} * 2048, fill);
}

// The start must be where the medium accepts its next session, otherwise beginWrite throws
// DeviceError and the calling test fails.
void writeSession(VirtualRecorder& rec, uint32_t start, uint32_t count, uint8_t fill, bool close = false)
{
    WriteRequest req;
    req.start = start;
    req.sectors = count;
    req.closeMedium = close;
    auto w = rec.beginWrite(req);
    auto data = sectors(count, fill);
    w->write(data.data(), count);
    // Without finish() the session would not be recorded, see
    // NothingIsClaimedUntilTheSessionIsFinished.
    w->finish();
}

// Looks at the first byte only, which is enough because sectors() fills whole sectors with a
// single value.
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
    // 60 of the 100 requested sectors. The second write below brings the other 40, taken from the
    // start of the same buffer.
    w->write(data.data(), 60);
    // A process dying now leaves this on disk: a blank medium.
    EXPECT_TRUE(RecorderFolder(r.folder.path()).loadMedium().state.blank());
    w->write(data.data(), 40);
    w->finish();
    // A new RecorderFolder on the same path reads the state from disk as another process would, so
    // nothing remembered in rec can satisfy the check.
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
    // Sector 50 lies inside the first session, which covers 0 to 99.
    wrong.start = 50;
    wrong.sectors = 10;
    EXPECT_THROW(rec.beginWrite(wrong), DeviceError);
    writeSession(rec, 100, 100, 2);
    // Too large for the rest: 145 before anything is written.
    WriteRequest big;
    // The start is the correct one this time, so only the size can be at fault: 200 + 101 = 301
    // sectors on a medium of 300.
    big.start = 200;
    big.sectors = 101;
    try {
        rec.beginWrite(big);
        FAIL() << "a session larger than the free space was accepted";
    } catch (const DeviceError& e) {
        EXPECT_EQ(e.code(), 145);
    }
    // Starting at 200 works, which shows that the two refused requests did not move the end of the
    // medium.
    writeSession(rec, 200, 50, 3, /*close=*/true);
    MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 3u);
    EXPECT_TRUE(m.closed);
    // The sessions use 250 of 300 sectors, but a closed medium reports nothing free.
    EXPECT_EQ(m.freeSectors(), 0u);
    EXPECT_EQ(sectorByte(rec, 0), 1);
    EXPECT_EQ(sectorByte(rec, 150), 2);
    WriteRequest more;
    // 250 is where the last session ended and 50 sectors remain behind it, so the closed state is
    // the only ground for refusing.
    more.start = 250;
    more.sectors = 1;
    EXPECT_THROW(rec.beginWrite(more), DeviceError);
}

TEST(VirtualMediumTest, InterruptedWriteLeavesADamagedSessionAndEarlierDataIntact)
{
    // The capacity has to cover the gap between CD sessions: the second one would end at 50 +
    // 11400 + 100 = 11550.
    Recorder r(MediumType::CdR, 20000);
    VirtualRecorder rec(r.folder);
    writeSession(rec, 0, 50, 7);
    {
        // The second session of a CD starts after the first one's lead-out,
        // its own lead-in and pregap.
        WriteRequest req;
        req.start = 50 + 11400;
        req.sectors = 100;
        auto w = rec.beginWrite(req);
        auto data = sectors(30, 9);
        w->write(data.data(), 30);
        // What reached a write-once medium cannot be taken back, so the session stays listed as
        // damaged with the 30 sectors written, not the 100 requested.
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
    // Appends 32 sectors at the end and then rewrites the first 16, using 2 for the new data and 3
    // for the head so that each can be recognised afterwards.
    auto continuation = [&](bool finish) {
        WriteRequest req;
        req.start = 64;
        req.sectors = 32;
        auto w = rec.beginWrite(req);
        auto data = sectors(32, 2);
        w->write(data.data(), 32);
        auto head = sectors(16, 3);
        // The head is replaced through the same writer, so it has to stay pending until finish().
        // If it took effect at once, an abandoned continuation would leave a new head in front of
        // the old content.
        w->writeAt(0, head.data(), 16);
        if (finish)
            w->finish();
        else
            w->abandon();
    };
    // Interrupted before finish: neither the new session nor the head copy.
    continuation(false);
    // Unlike on the CD-R above, no damaged session is left, and the end stays at 64, where the
    // next continuation can start again.
    EXPECT_EQ(rec.medium().end(), 64u);
    EXPECT_EQ(sectorByte(rec, 0), 1);

    // Finished: one grown session, head rewritten.
    continuation(true);
    MediumState m = rec.medium();
    ASSERT_EQ(m.sessions.size(), 1u);
    // 64 + 32 = 96, all in the one session. Sector 20 lies behind the 16 rewritten sectors and
    // keeps its old byte, and sector 70 comes from the appended part.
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
        // Something is written first, so that an erase has data to remove and a refused erase can
        // be seen to keep its session.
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
    // In order: an empty file, no type line, a session of 20 sectors on a capacity of 10, an
    // unknown type number, a negative capacity, and a track that names session 3 when no session
    // is listed.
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

// A state file that cannot describe a real medium (crafted or damaged) is
// refused with a text naming the recorder and the line; the recorder then
// writes nothing, so no burn can land on sectors an earlier session holds.
TEST(VirtualMediumTest, StateFileThatCannotBeARealMediumIsRefusedNamingRecorderAndLine)
{
    const std::string head = "pyrovane-virtual-medium 1\ntype 2\ncapacity 359847\nclosed 0\n";
    const std::string one = head + "session 1 0 1000 ok\n";
    std::string noise(300, '\0');
    // A fixed seed gives the same bytes in every run. The unsigned arithmetic may wrap, which is
    // well defined.
    unsigned seed = 12345;
    for (char& c : noise) {
        seed = seed * 1103515245 + 12345;
        c = char(seed >> 16);
    }
    struct Row {
        const char* what;
        std::string text;
        int line;
    };
    // In the first row 4294967000 + 1000 passes 2^32 and would come out as 704 in 32 bits, well
    // below the capacity, so the sum has to be checked without wrapping. The damaged range in a
    // later row passes the same limit: 4294967290 + 100.
    const Row rows[] = {
        {"a session whose start and count wrap", one + "session 2 4294967000 1000 ok\n", 6},
        {"a session past the capacity", head + "session 1 0 400000 ok\n", 5},
        {"a session inside the one before", one + "session 2 500 100 ok\n", 6},
        {"sessions numbered out of order", head + "session 2 0 1000 ok\n", 5},
        {"a session neither ok nor damaged", head + "session 1 0 1000 fine\n", 5},
        {"a track before its session", one + "session 2 2000 100 ok\ntrack 1 1 0 1000 data\ntrack 2 2 1500 100 data\n", 8},
        {"a track past its session", one + "track 1 1 0 2000 data\n", 6},
        {"a track of a session not listed", one + "track 1 3 0 10 data\n", 6},
        {"track numbers going back", one + "session 2 2000 100 ok\ntrack 2 1 0 1000 data\ntrack 1 2 2000 100 data\n", 8},
        {"a capacity past 64 bits", "pyrovane-virtual-medium 1\ntype 2\ncapacity 99999999999999999999\n", 3},
        {"a capacity past the sector addresses", "pyrovane-virtual-medium 1\ntype 2\ncapacity 4294967296\n", 3},
        {"a damaged range past the sector addresses", one + "damaged 4294967290 100\n", 6},
        {"a second type line", one + "type 5\n", 6},
        {"random bytes", noise, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Recorder r(MediumType::CdR, 359847);
        const std::string sectorsBefore = readFile(r.folder.sectorFile());
        writeFile(r.folder.mediumFolder() / "state.txt", row.text);
        try {
            r.folder.loadMedium();
            // ADD_FAILURE does not leave the test, so the recorder checks below still run for this
            // row.
            ADD_FAILURE() << "accepted";
        } catch (const DeviceError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("virtual recorder E"), std::string::npos) << text;
            EXPECT_NE(text.find("line " + std::to_string(row.line) + " "), std::string::npos) << text;
        }
        // Building a recorder on the broken folder does not throw, the refusal comes when the
        // medium is asked for or written.
        VirtualRecorder rec(r.folder);
        WriteRequest req;
        req.start = 1000;
        req.sectors = 10;
        EXPECT_THROW(rec.beginWrite(req), DeviceError);
        EXPECT_THROW(rec.medium(), DeviceError);
        // The sector file is compared byte for byte with its content before the bad state was put
        // in place.
        EXPECT_EQ(readFile(r.folder.sectorFile()), sectorsBefore);
    }
}

// What the recorder itself writes is always accepted back: sessions with
// their tracks, a damaged session, damaged sectors.
TEST(VirtualMediumTest, StatesTheRecorderWritesAreAccepted)
{
    Recorder r(MediumType::DvdPlusR, 5000);
    VirtualRecorder rec(r.folder);
    writeSession(rec, 0, 300, 1);
    writeSession(rec, 300, 200, 2);
    VirtualMedium m = r.folder.loadMedium();
    // Five damaged sectors from 10 on, so 10 to 14, and sector 12 checked below is among them.
    m.damaged.push_back({10, 5});
    r.folder.saveMedium(m);
    const VirtualMedium back = r.folder.loadMedium();
    ASSERT_EQ(back.state.sessions.size(), 2u);
    EXPECT_EQ(back.state.sessions[1].start, 300u);
    // Track numbers run on across sessions: the second session begins with track 2, not with 1
    // again.
    EXPECT_EQ(back.state.sessions[1].tracks.at(0).number, 2);
    EXPECT_TRUE(back.isDamaged(12));
}

} // namespace
} // namespace pyrovane::test
