// The image readers: plain, raw, BIN/CUE, NRG, CloneCD and UDIF, each read
// back sector by sector against the payload it was made from, with the
// independent tools that read the same files as judges (cd-info for NRG,
// ccd2iso for the CloneCD image, dmg2img for UDIF), and hostile variants
// refused with typed errors.

#include "engine/images/cd_sector.h"
#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"
#include "engine/images/msf.h"
#include "engine/images/subchannel.h"
#include "tests/engine_images/fixtures.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace pyrovane::images;
using namespace imagetest;
namespace fs = std::filesystem;

namespace {

Bytes readAll(DiscImage& img, int32_t lba, uint32_t count, ReadMode mode)
{
    // The buffer is sized from the mode, so a comparison with a payload also checks the sector
    // size. An error from `read` passes through to the caller, which is how `codeOf` sees it.
    Bytes out(size_t(count) * bytesPerSector(mode));
    img.read(lba, count, mode, out.data());
    return out;
}

// Catches `ImageError` alone, so any other exception still fails the test. When nothing is thrown,
// the failure is recorded and `Io` is returned just to have a value.
template <typename F>
ImageErrorCode codeOf(F&& f)
{
    try {
        f();
    } catch (const ImageError& e) {
        return e.code();
    }
    ADD_FAILURE() << "no ImageError";
    return ImageErrorCode::Io;
}

} // namespace

TEST(ImageReaders, PlainImagesReadAsOneMode1Track)
{
    pyrovane::test::TempDir dir;
    Bytes iso = load(makeIso(dir.path(), "p"));
    iso.resize(iso.size() + 1000, 0x33); // a short last sector
    save(dir / "x.img", iso);
    auto img = openDiscImage(dir / "x.img");
    EXPECT_EQ(img->formatName(), "ISO");
    const CdTrack& t = img->disc().sessions.at(0).tracks.at(0);
    EXPECT_EQ(t.format, TrackFormat::Mode1);
    EXPECT_EQ(t.start, 0);
    // Rounds up, so the 1000 extra bytes count as one more sector. The rest of that sector must
    // then read as zeros, as checked below.
    EXPECT_EQ(uint64_t(t.end), (iso.size() + 2047) / 2048);
    Bytes user = readAll(*img, 0, uint32_t(t.end), ReadMode::UserData);
    EXPECT_TRUE(std::equal(iso.begin(), iso.end(), user.begin()));
    EXPECT_TRUE(std::all_of(user.begin() + long(iso.size()), user.end(), [](uint8_t b) { return b == 0; }));
    // Raw reads build whole mode 1 sectors of the same data.
    const Bytes raw = readAll(*img, 16, 4, ReadMode::Raw);
    for (int i = 0; i < 4; ++i) {
        // The checks cover what the reader had to make up itself: the checksum, the error
        // correction and the address in the header. User data starts at byte 16, after 12 bytes of
        // sync and 4 of header.
        const SectorCheck c = checkSector(raw.data() + i * 2352);
        EXPECT_EQ(c.kind, SectorKind::Mode1);
        EXPECT_TRUE(c.edcOk);
        EXPECT_TRUE(eccConsistent(raw.data() + i * 2352, false));
        EXPECT_EQ(c.lba, 16 + i);
        EXPECT_EQ(std::memcmp(raw.data() + i * 2352 + 16, iso.data() + (16 + i) * 2048, 2048), 0);
    }
    // `end` is one past the last sector, so this is the nearest address that must fail.
    EXPECT_EQ(codeOf([&] { readAll(*img, t.end, 1, ReadMode::UserData); }), ImageErrorCode::OutOfRange);
    // Start plus count goes past the largest 32-bit value here; a range check done in 32 bits
    // would overflow and could let the read through.
    EXPECT_EQ(codeOf([&] { readAll(*img, INT32_MAX - 1, 5, ReadMode::UserData); }), ImageErrorCode::OutOfRange);
}

TEST(ImageReaders, BinAloneIsDataWithASyncPatternElseAudio)
{
    pyrovane::test::TempDir dir;
    const MixedPayload p = mixedPayload(dir.path());
    save(dir / "data.bin", p.dataRaw);
    auto data = openDiscImage(dir / "data.bin");
    EXPECT_EQ(data->disc().sessions[0].tracks[0].format, TrackFormat::Mode1);
    EXPECT_EQ(readAll(*data, 0, 300, ReadMode::UserData), p.iso);
    EXPECT_EQ(readAll(*data, 0, 300, ReadMode::Raw), p.dataRaw);

    Bytes audio = p.audio;
    // Leaves 2252 bytes in the last sector. Audio of uneven length is accepted and filled with
    // zeros, so the track still has 200 sectors.
    audio.resize(audio.size() - 100); // a short last sector, padded
    save(dir / "audio.bin", audio);
    auto a = openDiscImage(dir / "audio.bin");
    EXPECT_TRUE(a->disc().allAudio());
    Bytes back = readAll(*a, 0, 200, ReadMode::Raw);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), back.begin()));
    EXPECT_EQ(back[back.size() - 1], 0);
    // Audio sectors have no user data area to extract, so this mode is an error for them.
    EXPECT_EQ(codeOf([&] { readAll(*a, 0, 1, ReadMode::UserData); }), ImageErrorCode::WrongSectorKind);
    // A raw dump of any name is recognised by its sync pattern.
    save(dir / "dump.raw", p.dataRaw);
    EXPECT_EQ(openDiscImage(dir / "dump.raw")->formatName(), "BIN");
}

TEST(ImageReaders, BinWithItsSheetBesideReadsTheSheetsTracks)
{
    pyrovane::test::TempDir dir;
    const MixedPayload p = mixedPayload(dir.path());
    Bytes bin = p.dataRaw;
    bin.insert(bin.end(), p.audio.begin(), p.audio.end());
    save(dir / "Mixed.bin", bin);
    // At 75 sectors a second, 00:04:00 is sector 300 and 00:06:00 is 450. The upper-case extension
    // also makes the search for the sheet beside the BIN cope with another letter case.
    pyrovane::test::writeFile(dir / "Mixed.CUE", "FILE \"Mixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                                 "  TRACK 02 AUDIO\n    INDEX 00 00:04:00\n    INDEX 01 00:06:00\n");
    // Opening the BIN or the sheet has to lead to the same disc.
    for (const char* name : {"Mixed.bin", "Mixed.CUE"}) {
        auto img = openDiscImage(dir / name);
        EXPECT_EQ(img->formatName(), "BIN/CUE") << name;
        ASSERT_EQ(img->disc().tracks().size(), 2u);
        EXPECT_EQ(img->disc().track(2)->pregapStart, 300);
        EXPECT_EQ(img->disc().track(2)->start, 450);
        EXPECT_EQ(readAll(*img, 0, 300, ReadMode::UserData), p.iso);
        // Starts at the pregap and runs through the track: 150 sectors before INDEX 01 and 50
        // after it, all from the BIN.
        EXPECT_EQ(readAll(*img, 300, 200, ReadMode::Raw), p.audio);
        // Raw with subchannel: Q says where each sector is.
        const Bytes withSub = readAll(*img, 449, 2, ReadMode::RawWithSubchannel);
        uint8_t packed[96];
        // Packing sorts the interleaved bits into channels of 12 bytes each, P first, so Q starts
        // at byte 12. Its second byte is the track number and its third the index.
        packSubchannel(withSub.data() + 2352, packed);
        EXPECT_EQ(packed[12 + 1], 0x02);
        EXPECT_EQ(packed[12 + 2], 0x00);
        // A sector in this mode takes 2352 + 96 = 2448 bytes, so the second sector's subchannel
        // starts at 2448 + 2352.
        packSubchannel(withSub.data() + 2352 + 2448, packed);
        EXPECT_EQ(packed[12 + 2], 0x01);
        EXPECT_TRUE(qCrcOk(packed + 12));
    }
    // A sheet of that name that reads another file does not belong to this BIN.
    save(dir / "Other.bin", p.dataRaw);
    pyrovane::test::writeFile(dir / "Other.cue", "FILE \"Mixed.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    // The sheet has the right name but points at another file, so the BIN is read by its own
    // content and gives one track.
    auto alone = openDiscImage(dir / "Other.bin");
    EXPECT_EQ(alone->formatName(), "BIN");
    EXPECT_EQ(alone->disc().tracks().size(), 1u);
}

TEST(ImageReaders, SheetFilesOutsideTheFolderNeedPermission)
{
    pyrovane::test::TempDir dir;
    save(dir / "out" / "x.bin", Bytes(2352 * 10, 0));
    pyrovane::test::writeFile(dir / "in" / "x.cue", "FILE \"../out/x.bin\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
    // The sheet leaves its folder by "..", and the target exists, so the refusal comes from the
    // path and not from a missing file.
    EXPECT_EQ(codeOf([&] { openDiscImage(dir / "in" / "x.cue"); }), ImageErrorCode::FileOutsideFolder);
    ImageOpenOptions allow;
    allow.allowFilesOutsideSheetFolder = true;
    EXPECT_EQ(openDiscImage(dir / "in" / "x.cue", allow)->disc().tracks().size(), 1u);
}

TEST(ImageReaders, MotorolaAudioAndStoredSizesReadAsRawSectors)
{
    pyrovane::test::TempDir dir;
    const Bytes le = pattern(10 * 2352, 5);
    Bytes be = le;
    // Swaps the two bytes of each 16-bit sample, so the stored file has the high byte first; the
    // reader must swap them back to give `le`.
    for (size_t i = 0; i + 1 < be.size(); i += 2)
        std::swap(be[i], be[i + 1]);
    save(dir / "be.raw", be);
    const Bytes user = pattern(5 * 2048, 6);
    const Bytes m2 = pattern(5 * 2336, 7);
    save(dir / "u.iso", user);
    save(dir / "m2.bin", m2);
    // Each INDEX counts from the start of its own file, while the disc addresses go on: with 10, 5
    // and 5 sectors the tracks start at 0, 10 and 15.
    pyrovane::test::writeFile(dir / "s.cue", "FILE be.raw MOTOROLA\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n"
                                            "FILE u.iso BINARY\n TRACK 02 MODE1/2048\n INDEX 01 00:00:00\n"
                                            "FILE m2.bin BINARY\n TRACK 03 MODE2/2336\n INDEX 01 00:00:00\n");
    auto img = openDiscImage(dir / "s.cue");
    EXPECT_EQ(readAll(*img, 0, 10, ReadMode::Raw), le);
    EXPECT_EQ(readAll(*img, 10, 5, ReadMode::UserData), user);
    const Bytes raw = readAll(*img, 10, 1, ReadMode::Raw);
    EXPECT_EQ(checkSector(raw.data()).kind, SectorKind::Mode1);
    // The file stores no headers, so the address comes from the position on the disc: 10, although
    // this is the first sector of `u.iso`.
    EXPECT_EQ(checkSector(raw.data()).lba, 10);
    const Bytes m2raw = readAll(*img, 15, 5, ReadMode::Raw);
    for (int i = 0; i < 5; ++i) {
        // Sectors stored as 2336 bytes lack the sync and header. The reader has to put those 16
        // bytes in front, with mode 2 at byte 15, and leave the stored bytes unchanged after them.
        EXPECT_TRUE(hasSync(m2raw.data() + i * 2352));
        EXPECT_EQ(m2raw[size_t(i) * 2352 + 15], 2);
        EXPECT_EQ(std::memcmp(m2raw.data() + i * 2352 + 16, m2.data() + i * 2336, 2336), 0);
    }
}

// NRG in both footer forms, disc-at-once and track-at-once; cd-info judges
// the addresses, catalogue number and CD-Text of the disc-at-once form.
TEST(ImageReaders, NrgImagesInEveryForm)
{
    pyrovane::test::TempDir dir;
    const MixedPayload p = mixedPayload(dir.path());
    CdText text;
    text.disc.title = "Nero Disc";
    text.entry(2).title = "The Audio";
    const auto packs = encodeCdText(text, {1, 2, false});
    struct Row {
        const char* name;
        bool newFooter, dao;
        uint8_t dataMode;
        uint16_t dataSize;
    } rows[] = {{"NER5 DAO cooked", true, true, 0x00, 2048}, {"NER5 DAO raw", true, true, 0x05, 2352},
                {"NERO DAO cooked", false, true, 0x00, 2048}, {"NER5 TAO", true, false, 0x00, 2048},
                {"NERO TAO raw", false, false, 0x05, 2352}};
    for (const Row& r : rows) {
        NrgFixture f;
        f.newFooter = r.newFooter;
        f.dao = r.dao;
        f.mcn = "1234567890128";
        f.cdText = packs;
        NrgTrack data;
        data.mode = r.dataMode;
        data.sectorSize = r.dataSize;
        data.control = 0x41;
        data.start = 0;
        // Track-at-once entries point straight at INDEX 01, so no pregap is stored in that form;
        // disc-at-once has 150 sectors in front.
        data.pregap = r.dao ? 150 : 0;
        Bytes stored = r.dataSize == 2048 ? p.iso : p.dataRaw;
        // Stored size differs by row, so the pregap is 150 sectors of that row's size. Leaving it
        // out would shift every offset, as the writer counts these sectors as part of the data.
        if (r.dao)
            stored.insert(stored.begin(), size_t(150) * r.dataSize, 0);
        data.data = stored;
        NrgTrack audio;
        audio.mode = 0x07;
        audio.control = 0x01;
        audio.start = r.dao ? 300 : 450; // track at once: a 150-sector gap
        audio.pregap = 0;
        audio.data = p.audio;
        audio.isrc = "USRC17607839";
        f.sessions.push_back({{data, audio}, audio.start + 200});
        save(dir / "t.nrg", writeNrg(f));
        auto img = openDiscImage(dir / "t.nrg");
        ASSERT_EQ(img->formatName(), "NRG") << r.name;
        const Disc& d = img->disc();
        ASSERT_EQ(d.tracks().size(), 2u) << r.name;
        EXPECT_EQ(d.track(1)->format, TrackFormat::Mode1) << r.name;
        EXPECT_EQ(d.track(2)->format, TrackFormat::Audio) << r.name;
        // 300 for disc-at-once and 450 for track-at-once, which puts the end of the disc at 500 or
        // 650.
        EXPECT_EQ(d.track(2)->start, audio.start) << r.name;
        EXPECT_EQ(d.end(), audio.start + 200) << r.name;
        EXPECT_EQ(readAll(*img, 0, 300, ReadMode::UserData), p.iso) << r.name;
        // Where only 2048 bytes a sector are stored, the reader must rebuild sync, header and
        // error correction to match the raw payload byte for byte.
        EXPECT_EQ(readAll(*img, 0, 300, ReadMode::Raw), p.dataRaw) << r.name;
        EXPECT_EQ(readAll(*img, audio.start, 200, ReadMode::Raw), p.audio) << r.name;
        EXPECT_EQ(d.cdText.disc.title, "Nero Disc") << r.name;
        EXPECT_EQ(d.cdText.entry(2).title, "The Audio") << r.name;
        EXPECT_EQ(d.cdTextPacks, packs) << r.name;
        if (r.dao) {
            EXPECT_EQ(d.mcn, "1234567890128") << r.name;
            EXPECT_EQ(d.track(2)->isrc, "USRC17607839") << r.name;
        } else {
            // Between the track-at-once tracks: an unstored pregap of zeros.
            EXPECT_EQ(d.track(2)->pregapStart, 300) << r.name;
            const Bytes gap = readAll(*img, 300, 150, ReadMode::Raw);
            EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](uint8_t b) { return b == 0; })) << r.name;
        }
        if (r.newFooter && r.dao) {
            // cd-info takes the addresses from CUEX, the catalogue number
            // from DAOX and the texts from CDTX. (It gives every track the
            // kind of the first one and prints CD-Text for audio discs
            // only, so kinds are not compared.)
            std::string out;
            ASSERT_EQ(run({"cd-info", "--no-cddb", "--no-device-info", "-q", "--nrg-file", (dir / "t.nrg").string()}, &out), 0) << out;
            EXPECT_NE(out.find("  1: 00:02:00  000000"), std::string::npos) << r.name << "\n" << out;
            // Absolute times lie 150 sectors above the LBA: 300 gives 450, or six seconds, and the
            // lead-out at 500 gives 650, or 8 x 75 + 50.
            EXPECT_NE(out.find("  2: 00:06:00  000300"), std::string::npos) << r.name << "\n" << out;
            EXPECT_NE(out.find("170: 00:08:50  000500 leadout"), std::string::npos) << r.name << "\n" << out;
            EXPECT_NE(out.find("Media Catalog Number (MCN): 1234567890128"), std::string::npos) << out;
            if (r.dataSize == 2352) {
                EXPECT_NE(out.find("TITLE: Nero Disc"), std::string::npos) << out;
                EXPECT_NE(out.find("TITLE: The Audio"), std::string::npos) << out;
            }
        }
        if (r.dao && r.dataSize == 2048) {
            // nrg2iso takes a data image to begin after the 150 stored
            // pregap sectors of 2048 bytes, as Nero lays them out.
            std::string out;
            ASSERT_EQ(run({"nrg2iso", (dir / "t.nrg").string(), (dir / "t.iso").string()}, &out), 0) << out;
            const Bytes iso = load(dir / "t.iso");
            // The converted file may be longer than the ISO, so its length is only a lower bound
            // and the comparison covers the ISO's own bytes.
            ASSERT_GE(iso.size(), p.iso.size()) << r.name;
            EXPECT_TRUE(std::equal(p.iso.begin(), p.iso.end(), iso.begin())) << r.name;
        }
    }
}

TEST(ImageReaders, NrgInTwoSessions)
{
    pyrovane::test::TempDir dir;
    const MixedPayload p = mixedPayload(dir.path());
    save(dir / "ms.nrg", writeNrg(twoSessionNrg(p.audio, p.iso)));
    auto img = openDiscImage(dir / "ms.nrg");
    ASSERT_EQ(img->disc().sessions.size(), 2u);
    // 200 audio sectors plus the gap of 11400 between sessions.
    EXPECT_EQ(img->disc().sessions[1].tracks[0].start, 11600);
    EXPECT_EQ(readAll(*img, 11600, 300, ReadMode::UserData), p.iso);
    EXPECT_EQ(readAll(*img, 0, 200, ReadMode::Raw), p.audio);
    // Sector 5000 is inside the disc's range but between the sessions, where no track has data, so
    // it must be refused and not read as zeros.
    EXPECT_EQ(codeOf([&] { readAll(*img, 5000, 1, ReadMode::Raw); }), ImageErrorCode::OutOfRange);
}

// Sectors stored with their raw subchannel (2448 bytes a sector): raw
// reads give the 2352 bytes, subchannel reads the 96 stored after them.
TEST(ImageReaders, NrgSectorsWithTheirSubchannel)
{
    pyrovane::test::TempDir dir;
    const Bytes audio = pattern(100 * 2352, 21);
    const Bytes sub = pattern(100 * 96, 22);
    NrgFixture f;
    NrgTrack t;
    t.mode = 0x10;
    t.sectorSize = 2448;
    // Puts each sector's 96 subchannel bytes directly behind its 2352 bytes of audio, 2448 bytes
    // in all. Both parts are patterns, so a wrong step through the file shows up at once.
    for (int i = 0; i < 100; ++i) {
        t.data.insert(t.data.end(), audio.begin() + i * 2352, audio.begin() + (i + 1) * 2352);
        t.data.insert(t.data.end(), sub.begin() + i * 96, sub.begin() + (i + 1) * 96);
    }
    f.sessions.push_back({{t}, 100});
    save(dir / "s.nrg", writeNrg(f));
    auto img = openDiscImage(dir / "s.nrg");
    EXPECT_TRUE(img->hasStoredSubchannel());
    EXPECT_EQ(readAll(*img, 0, 100, ReadMode::Raw), audio);
    EXPECT_EQ(readAll(*img, 0, 100, ReadMode::Subchannel), sub);
    // Starting at sector 40 checks the combined layout away from the file's beginning: the first
    // subchannel block at byte 2352, the second at 4800.
    const Bytes both = readAll(*img, 40, 2, ReadMode::RawWithSubchannel);
    EXPECT_TRUE(std::equal(both.begin(), both.begin() + 2352, audio.begin() + 40 * 2352));
    EXPECT_TRUE(std::equal(both.begin() + 2352, both.begin() + 2448, sub.begin() + 40 * 96));
    EXPECT_TRUE(std::equal(both.begin() + 2448 + 2352, both.end(), sub.begin() + 41 * 96));
}

// CloneCD: ccd2iso, which reads the IMG file, gives back the ISO; our reader
// gives the tracks, texts and the stored subchannel.
TEST(ImageReaders, CloneCdSetsWithTheirSubchannel)
{
    pyrovane::test::TempDir dir;
    const MixedPayload p = mixedPayload(dir.path());
    Bytes img = p.dataRaw;
    img.insert(img.end(), p.audio.begin(), p.audio.end());
    save(dir / "c.img", img);
    CdText text;
    text.entry(2).title = "Clone Audio";
    const auto packs = encodeCdText(text, {1, 2, false});
    // Track 2 has a pregap of 75 sectors, from 300 to 375. The -1 of track 1 means that no INDEX 0
    // line is written for it.
    std::vector<CcdTrack> tracks = {{1, 1, 0x4, 0, -1, ""}, {2, 0, 0x0, 375, 300, "GBAYE0000001"}};
    pyrovane::test::writeFile(dir / "c.ccd", writeCcd(tracks, 500, "5012345678900", packs));
    // Subchannel as a drive wrote it: the generated frames, stored packed.
    Disc expected;
    {
        CdTrack t1;
        t1.format = TrackFormat::Mode1;
        t1.sectorSize = 2352;
        t1.pregapStart = -150;
        t1.end = 300;
        CdTrack t2;
        t2.number = 2;
        t2.format = TrackFormat::Audio;
        t2.sectorSize = 2352;
        t2.pregapStart = 300;
        t2.start = 375;
        t2.end = 500;
        t2.isrc = "GBAYE0000001";
        expected.sessions.push_back({1, {t1, t2}});
        expected.mcn = "5012345678900";
    }
    Bytes sub(500 * 96);
    SubchannelGenerator gen(expected);
    for (int i = 0; i < 500; ++i)
        gen.packed(i, sub.data() + i * 96);
    // Inverts one byte in the Q part of sector 42. A reader that generated the subchannel instead
    // of taking it from the file would give other bytes there.
    sub[96 * 42 + 20] ^= 0xFF; // a stored frame differs from a generated one
    save(dir / "c.sub", sub);

    // Either file of the set has to lead to the whole of it.
    for (const char* open : {"c.ccd", "c.img"}) {
        auto cd = openDiscImage(dir / open);
        ASSERT_EQ(cd->formatName(), "CloneCD") << open;
        EXPECT_EQ(cd->disc().sessions, expected.sessions) << open;
        EXPECT_EQ(cd->disc().mcn, expected.mcn);
        EXPECT_EQ(cd->disc().cdText.entry(2).title, "Clone Audio");
        EXPECT_TRUE(cd->hasStoredSubchannel());
        EXPECT_EQ(readAll(*cd, 0, 300, ReadMode::UserData), p.iso);
        EXPECT_EQ(readAll(*cd, 300, 200, ReadMode::Raw), p.audio);
        const Bytes subs = readAll(*cd, 0, 500, ReadMode::Subchannel);
        for (int i = 0; i < 500; ++i) {
            uint8_t packed[96];
            // The file holds the channels packed one after another, while the reader hands them
            // out interleaved, so they are packed again before comparing.
            packSubchannel(subs.data() + i * 96, packed);
            ASSERT_EQ(std::memcmp(packed, sub.data() + i * 96, 96), 0) << "sector " << i;
        }
    }
    // A data-only set: ccd2iso converts its image back to the ISO, and so do we.
    save(dir / "d.img", p.dataRaw);
    // One data track with the lead-out at 300, so the set describes exactly the sectors in
    // `d.img`.
    pyrovane::test::writeFile(dir / "d.ccd", writeCcd({{1, 1, 0x4, 0, -1, ""}}, 300, ""));
    std::string out;
    ASSERT_EQ(run({"ccd2iso", (dir / "d.img").string(), (dir / "d.iso").string()}, &out), 0) << out;
    EXPECT_EQ(load(dir / "d.iso"), p.iso);
    EXPECT_EQ(readAll(*openDiscImage(dir / "d.ccd"), 0, 300, ReadMode::UserData), p.iso);
}

// UDIF: dmg2img expands our fixture to the disk it was made from; our reader
// gives the same bytes, through raw, zero, ignored and zlib chunks.
TEST(ImageReaders, UdifImagesWithRawZeroAndZlibChunks)
{
    pyrovane::test::TempDir dir;
    Bytes disk = load(makeIso(dir.path(), "u"));
    // Cuts to whole 2048-byte sectors and adds 40 of them, which are 160 sectors of 512 bytes, all
    // zero. UDIF runs count in the smaller unit.
    disk.resize((disk.size() / 2048 + 40) * 2048, 0);
    const uint64_t sectors = disk.size() / 512;
    // The zero and ignored runs must hold zeros: put them where the ISO has none.
    const uint64_t tail = 80; // the last 80 sectors of padding are zero
    // The counts add up to `sectors`: 64 + 100 + (sectors - 164 - 80) + 40 + 40. The last two runs
    // store nothing, so they must fall in the zero padding.
    std::vector<DmgRun> runs = {{0x80000005, 64}, {1, 100}, {0x80000005, sectors - 164 - tail}, {0, tail / 2}, {2, tail / 2}};
    for (bool split : {false, true}) {
        save(dir / "u.dmg", writeDmg(disk, runs, split));
        auto img = openDiscImage(dir / "u.dmg");
        ASSERT_EQ(img->formatName(), "DMG");
        const int32_t n = img->disc().sessions[0].tracks[0].end;
        EXPECT_EQ(uint64_t(n), disk.size() / 2048);
        EXPECT_EQ(readAll(*img, 0, uint32_t(n), ReadMode::UserData), disk) << split;
        // Reads that start inside a chunk and cross into the next.
        const Bytes part = readAll(*img, 15, 20, ReadMode::UserData);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), disk.begin() + 15 * 2048));
    }
    std::string out;
    // Works on the file of the last round, the one with a block table for each run.
    ASSERT_EQ(run({"dmg2img", "-s", (dir / "u.dmg").string(), (dir / "u.raw").string()}, &out), 0) << out;
    EXPECT_EQ(load(dir / "u.raw"), disk);
    // A plain image named .dmg (a "master") is a plain image.
    save(dir / "master.dmg", disk);
    EXPECT_EQ(openDiscImage(dir / "master.dmg")->formatName(), "ISO");
}

TEST(ImageReaders, UdifChunksOfOtherKindsAreRefusedByName)
{
    pyrovane::test::TempDir dir;
    const Bytes disk(512 * 64, 0);
    struct Row {
        uint32_t type;
        const char* name;
    } rows[] = {{0x80000004, "ADC"}, {0x80000006, "bzip2"}, {0x80000007, "LZFSE"}, {0x80000008, "LZMA"}, {0x12345678, "0x12345678"}};
    for (const Row& r : rows) {
        // The first half is an ordinary raw run, so the chunk type of the second is the one thing
        // the reader can object to.
        save(dir / "x.dmg", writeDmg(disk, {{1, 32}, {r.type, 32}}));
        try {
            openDiscImage(dir / "x.dmg");
            ADD_FAILURE() << r.name;
        } catch (const ImageError& e) {
            EXPECT_EQ(e.code(), ImageErrorCode::UnsupportedChunk) << r.name;
            // The message has to name the kind of chunk; a code without a known name is given in
            // hex.
            EXPECT_NE(std::string(e.what()).find(r.name), std::string::npos) << e.what();
        }
    }
}

// Damaged structures end in a typed error, never in a crash or a huge
// allocation: truncations and single-field changes of each format.
TEST(ImageReaders, HostileStructuresAreRefused)
{
    pyrovane::test::TempDir dir;
    const Bytes disk = pattern(512 * 64, 3);
    const Bytes dmg = writeDmg(disk, {{0x80000005, 32}, {1, 32}});
    const size_t koly = dmg.size() - 512;
    // Takes the bytes by value, so each variant starts from the intact image and differs in one
    // field.
    auto patched = [](Bytes b, size_t at, std::initializer_list<uint8_t> v) {
        size_t i = at;
        for (uint8_t x : v)
            b[i++] = x;
        return b;
    };
    struct Row {
        const char* name;
        Bytes bytes;
        const char* ext;
    };
    // Positions are offsets in the trailer: 216 the property list's offset, 224 its length, 8 the
    // trailer's own size and 492 the disk's sector count. Values are high byte first, so the
    // "huge" length is 4294967296 and the wrong trailer size is 256 instead of 512.
    std::vector<Row> rows = {
        {"dmg plist beyond the file", patched(dmg, koly + 216, {0x7F, 0, 0, 0, 0, 0, 0, 0}), ".dmg"},
        {"dmg plist huge", patched(dmg, koly + 224, {0, 0, 0, 1, 0, 0, 0, 0}), ".dmg"},
        {"dmg trailer size", patched(dmg, koly + 8, {0, 0, 1, 0}), ".dmg"},
        {"dmg disk smaller than chunks", patched(dmg, koly + 492, {0, 0, 0, 0, 0, 0, 0, 1}), ".dmg"},
        {"dmg no plist", patched(dmg, koly + 224, {0, 0, 0, 0, 0, 0, 0, 0}), ".dmg"},
    };
    // Cutting at the front keeps the trailer at the end intact, but every offset in it now points
    // 100 bytes too far.
    rows.push_back({"dmg truncated", Bytes(dmg.begin() + 100, dmg.end()), ".dmg"});
    NrgFixture f;
    NrgTrack t;
    t.data = Bytes(2352 * 10, 1);
    f.sessions.push_back({{t}, 10});
    const Bytes nrg = writeNrg(f);
    // The track has ten stored sectors and no pregap, so the first chunk starts at byte 23520,
    // with its size field four bytes later.
    const size_t chain = 2352 * 10;
    rows.push_back({"nrg chain past the footer", patched(nrg, nrg.size() - 8, {0x7F, 0, 0, 0, 0, 0, 0, 0}), ".nrg"});
    rows.push_back({"nrg chunk longer than the file", patched(nrg, chain + 4, {0x7F, 0xFF, 0xFF, 0xFF}), ".nrg"});
    // Added with unchanged bytes for now; the block below replaces them through `rows.back()`, so
    // no other row may be added in between.
    rows.push_back({"nrg without END!", Bytes(nrg.begin(), nrg.end()), ".nrg"});
    {
        // Overwrite END! by a chunk that runs exactly to the footer.
        Bytes b = nrg;
        // Steps back over the 12-byte footer and the 8-byte header of the empty END! chunk.
        const size_t end = b.size() - 12 - 8;
        std::memcpy(b.data() + end, "XXXX", 4);
        rows.back().bytes = b;
    }
    {
        // DAOX track end offset past the data.
        Bytes b = nrg;
        for (size_t i = chain; i + 4 < b.size(); ++i)
            if (std::memcmp(b.data() + i, "DAOX", 4) == 0) {
                // From the chunk's start: 8 bytes of id and size, 22 of chunk header, then 34 into
                // the first track entry, which are 18 fixed bytes and two 64-bit offsets. The
                // third offset is the track's end.
                const size_t endField = i + 8 + 22 + 34;
                for (int k = 0; k < 8; ++k)
                    b[endField + size_t(k)] = 0x70;
            }
        rows.push_back({"nrg track past its data", b, ".nrg"});
    }
    const std::string ccd = writeCcd({{1, 1, 0x4, 0, -1, ""}}, 10, "");
    // Ten sectors, which fits the valid sheet in `ccd`. The broken sheets below are opened beside
    // this image, so it has to exist for them to fail on their text.
    save(dir / "h.img", Bytes(2352 * 10, 0));
    for (const Row& r : rows) {
        save(dir / (std::string("h") + r.ext), r.bytes);
        try {
            openDiscImage(dir / (std::string("h") + r.ext));
            ADD_FAILURE() << r.name << " opened";
        } catch (const ImageError& e) {
            // Which of the three codes applies depends on how far the reader gets before it
            // notices the damage, so any of them counts as a refusal.
            EXPECT_TRUE(e.code() == ImageErrorCode::CorruptImage || e.code() == ImageErrorCode::UnsupportedChunk ||
                        e.code() == ImageErrorCode::UnknownFormat)
                << r.name << ": " << e.what();
        }
    }
    struct CcdRow {
        const char* name;
        std::string text;
    } ccds[] = {{"lead-out past the image", writeCcd({{1, 1, 0x4, 0, -1, ""}}, 11, "")},
                {"no entries", "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=0\n"},
                {"too many entries", "[CloneCD]\n[Disc]\nTocEntries=100000\n"},
                {"missing entry", "[CloneCD]\n[Disc]\nTocEntries=2\n[Entry 0]\nSession=1\nPoint=0xa2\nControl=4\nPLBA=10\n"},
                {"bad number", "[CloneCD]\n[Disc]\nTocEntries=1\n[Entry 0]\nSession=x\n"},
                {"no lead-out", "[CloneCD]\n[Disc]\nTocEntries=1\n[Entry 0]\nSession=1\nPoint=1\nControl=4\nPLBA=0\n"}};
    for (const CcdRow& r : ccds) {
        pyrovane::test::writeFile(dir / "h.ccd", r.text);
        EXPECT_EQ(codeOf([&] { openDiscImage(dir / "h.ccd"); }), ImageErrorCode::CorruptImage) << r.name;
    }
    // The counter-check: the same image with an intact sheet opens, so the refusals above come
    // from the sheets and not from the image.
    EXPECT_NO_THROW(openCloneCdImage(ccd, openFileSource(dir / "h.img"), nullptr));
}

TEST(ImageReaders, MissingAndUnusableFilesAreTypedErrors)
{
    pyrovane::test::TempDir dir;
    EXPECT_EQ(codeOf([&] { openDiscImage(dir / "none.iso"); }), ImageErrorCode::FileMissing);
    // A folder exists but has no sectors to read, so it gets another code than a missing file.
    EXPECT_EQ(codeOf([&] { openDiscImage(dir.path()); }), ImageErrorCode::NotRegularFile);
    save(dir / "empty.iso", {});
    EXPECT_EQ(codeOf([&] { openDiscImage(dir / "empty.iso"); }), ImageErrorCode::CorruptImage);
    // An NRG file cut before its footer, or no NRG at all, is no plain image.
    save(dir / "cut.nrg", pattern(5000, 3));
    EXPECT_EQ(codeOf([&] { openDiscImage(dir / "cut.nrg"); }), ImageErrorCode::UnknownFormat);
    save(dir / "bad.bin", Bytes(mode1Raw(pattern(2048, 1), 0).size() + 7, 0));
    {
        Bytes b = mode1Raw(pattern(2048 * 2, 1), 0);
        // Two whole data sectors and five bytes. Short audio is filled up, but a data sector cut
        // off like this cannot be completed and must be refused.
        b.resize(b.size() + 5);
        save(dir / "bad.bin", b);
    }
    EXPECT_EQ(codeOf([&] { openDiscImage(dir / "bad.bin"); }), ImageErrorCode::PartialDataSector);
}
