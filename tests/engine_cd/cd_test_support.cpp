/*
 * Makes audio, disc images and loaded virtual recorders for the CD tests by running ffmpeg,
 * xorriso and the recorder program, and reads results back from plain bytes and text. CdSources
 * builds the wanted media in its constructor and keeps the inputs and paths in its members, so
 * that tests can compare what comes off a disc with what went on. A failed tool run is mostly a
 * non-fatal test failure, after which the code carries on. qFrameOf decodes a subchannel frame by
 * itself, with its own CRC.
 */
#include "tests/engine_cd/cd_test_support.h"

#include "tests/engine_images/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace pyrovane::test {

// An unreadable file gives an empty sum. Two empty sums would compare equal, so the failure is
// recorded here and not left to the caller's comparison.
std::string md5sum(const std::filesystem::path& file)
{
    const std::string sum = md5(file);
    EXPECT_FALSE(sum.empty()) << "md5sum cannot read " << file;
    return sum;
}

std::string sinePcm(const std::filesystem::path& work, int frequency, double seconds)
{
    // Frequency and length are both in the name, as in sine-440-2.000000.raw, so several tones can
    // share one folder.
    const std::filesystem::path out = work / ("sine-" + std::to_string(frequency) + "-" + std::to_string(seconds) + ".raw");
    ToolResult r = runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                            "sine=frequency=" + std::to_string(frequency) + ":duration=" + std::to_string(seconds),
                            "-f", "s16le", "-ar", "44100", "-ac", "2", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return readFile(out);
}

namespace {

// CRC-16 of the Q channel: polynomial x^16 + x^12 + x^5 + 1, stored inverted.
uint16_t qCrc(const uint8_t* q)
{
    uint16_t crc = 0;
    for (int i = 0; i < 10; ++i) {
        // Bits go in from the top, so the next byte is added to the high half of the register.
        crc ^= uint16_t(q[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    // The inversion makes a frame of zeros fail: its computed CRC is 0xFFFF while its stored one
    // is 0.
    return uint16_t(~crc);
}

// One decimal digit a nibble: 0x59 gives 5 * 10 + 9 = 59. Nibbles above 9 are not rejected.
int bcd(uint8_t v) { return (v >> 4) * 10 + (v & 15); }

} // namespace

QFrame qFrameOf(const std::string& subFile, size_t sector)
{
    QFrame f;
    // A sector past the end gives the default frame, whose crcOk is false.
    if ((sector + 1) * 96 > subFile.size())
        return f;
    // Q follows the 12 bytes of P: for sector 2 it starts at byte 2 * 96 + 12 = 204.
    const uint8_t* q = reinterpret_cast<const uint8_t*>(subFile.data()) + sector * 96 + 12;
    f.control = q[0] >> 4;
    f.adr = q[0] & 15;
    // The CRC is stored high byte first. A mismatch does not stop the decoding below, so callers
    // must look at crcOk before they trust a field.
    f.crcOk = uint16_t(q[10] << 8 | q[11]) == qCrc(q);
    if (f.adr == 1) {
        f.track = bcd(q[1]);
        f.index = bcd(q[2]);
        f.absoluteFrames = (bcd(q[7]) * 60 + bcd(q[8])) * 75 + bcd(q[9]);
    } else if (f.adr == 2) {
        // Digits come high nibble first, so the thirteenth is the high nibble of q[7] and the low
        // one is left unread.
        for (int i = 0; i < 13; ++i) {
            const uint8_t byte = q[1 + i / 2];
            f.mcn.push_back(char('0' + (i % 2 == 0 ? byte >> 4 : byte & 15)));
        }
    } else if (f.adr == 3) {
        // Five 6-bit characters (country and owner), then seven BCD digits.
        uint64_t bits = 0;
        for (int i = 1; i <= 4; ++i)
            bits = bits << 8 | q[i];
        bits >>= 2; // 30 bits of characters, then 2 zero bits
        for (int c = 4; c >= 0; --c) {
            const int v = int(bits >> (6 * c)) & 63;
            // Values 0 to 9 are digits and letters start at 17, so 23 becomes 'A' + 6, a G.
            f.isrc.push_back(v < 10 ? char('0' + v) : char('A' + v - 17));
        }
        for (int i = 0; i < 7; ++i) {
            const uint8_t byte = q[5 + i / 2];
            f.isrc.push_back(char('0' + (i % 2 == 0 ? byte >> 4 : byte & 15)));
        }
    }
    return f;
}

CdSources::CdSources(RecorderSandbox& b, const std::vector<std::string>& only) : box(b)
{
    const std::filesystem::path work = box.path("sources");
    std::filesystem::create_directories(work);
    // A name in the list that matches none of the four media is ignored; members of media not
    // asked for stay empty.
    auto wanted = [&](const char* name) { return std::find(only.begin(), only.end(), name) != only.end(); };
    if (wanted("Album"))
        makeAlbum(work);
    if (wanted("Mode2"))
        makeMode2(work);
    if (wanted("Mixed"))
        makeMixed(work);
    if (wanted("Two"))
        makeTwo(work);
}

void CdSources::makeAlbum(const std::filesystem::path& work)
{
    albumPcm1 = sinePcm(work, 440, 2);
    albumPcm2 = sinePcm(work, 660, 3);
    writeFile(work / "album.bin", albumPcm1 + albumPcm2);
    albumCue = work / "album.cue";
    writeFile(albumCue, albumSheet("album.bin", "GBAYE6800002"));
    box.addRecorder("Album", "CD-R", {"--from", albumCue.string(), "--closed"});
}

void CdSources::makeMode2(const std::filesystem::path& work)
{
    mode2Iso = imagetest::makeIso(work, "form1");
    box.addRecorder("Mode2", "CD-R", {"--from", mode2Iso.string(), "--mode2"});
}

void CdSources::makeMixed(const std::filesystem::path& work)
{
    mixedIso = imagetest::makeIso(work, "mixed");
    const imagetest::Bytes user = imagetest::load(mixedIso);
    const imagetest::Bytes raw = imagetest::mode1Raw(user, 0);
    mixedDataSectors = uint32_t(raw.size() / 2352);
    mixedAudio = sinePcm(work, 550, 2);
    // The pregap's 150 silent sectors are in the BIN itself, so INDEX 00 is the data track's
    // sector count and INDEX 01 lies 150 later.
    writeFile(work / "mixed.bin", std::string(raw.begin(), raw.end()) + std::string(150 * 2352, '\0') + mixedAudio);
    auto msf = [](uint32_t f) {
        char b[16];
        std::snprintf(b, sizeof b, "%02u:%02u:%02u", f / 4500, f / 75 % 60, f % 75);
        return std::string(b);
    };
    mixedCue = work / "mixed.cue";
    writeFile(mixedCue, "FILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n    INDEX 00 " + msf(mixedDataSectors) + "\n    INDEX 01 " +
                            msf(mixedDataSectors + 150) + "\n");
    box.addRecorder("Mixed", "CD-ROM", {"--from", mixedCue.string()});
}

void CdSources::makeTwo(const std::filesystem::path& work)
{
    writeFile(work / "one/first.txt", std::string(70000, 'f'));
    writeFile(work / "two/second.txt", "the second session\n");
    firstIso = work / "s1.iso";
    secondIso = work / "s2.iso";
    EXPECT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-o", firstIso.string(), (work / "one").string()}).exitCode, 0);
    box.addRecorder("Two", "CD-R", {"--from", firstIso.string()});
    // The first session must be on the disc before this is asked: the address goes into xorriso's
    // -C, and the second image is built for just that place.
    const std::string next = lines(vrecOk({"next", box.recorder("Two")})).at(0);
    EXPECT_EQ(runTool({"xorriso", "-as", "mkisofs", "-quiet", "-C", "0," + next, "-M", firstIso.string(), "-o",
                       secondIso.string(), (work / "two").string()})
                  .exitCode,
              0);
    vrecOk({"append", box.recorder("Two"), secondIso.string()});
}

std::vector<std::string> shownContent(const std::string& show)
{
    std::vector<std::string> out;
    // The space that ends each prefix keeps longer words with the same beginning out. Lines keep
    // their order, so two results can be compared directly.
    for (const std::string& line : lines(show))
        for (const char* kept : {"status ", "session ", "track ", "mcn ", "isrc ", "cdtext "})
            if (line.rfind(kept, 0) == 0)
                out.push_back(line);
    return out;
}

} // namespace pyrovane::test
