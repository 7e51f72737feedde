/*
 * Checks readTrackTags on files made on the spot: ffmpeg writes a short tone in each format, with
 * or without tags, and the reader must give back the same artist and title, or empty ones. For two
 * cases the test puts the bytes together itself, with an ID3v2 tag in front of an AC-3 stream and
 * a LIST chunk behind a WAV file. The last test feeds the reader things that are not audio at all,
 * pipes among them.
 */
#include "audio/model/track_tags.h"

#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

using namespace pyrovane::audio;
using pyrovane::test::TempDir;
namespace fs = std::filesystem;

namespace {

// A hex escape runs on for as long as hex digits follow, so the character after one must not be a
// digit or a letter from a to f; here the letters that follow are t and r.
const std::string kTitle = "T\xC3\xAFtle \xE2\x80\x93 \xE6\x97\xA5";  // Tïtle – 日
const std::string kArtist = "\xC3\x84rtist & Co";                  // Ärtist & Co

QString q(const fs::path& p)
{
    return QString::fromStdString(p.string());
}

// Half a second of a sine made by ffmpeg, with title and artist tags when asked.
fs::path makeAudio(const TempDir& tmp, const std::string& name, std::vector<std::string> codec, bool tagged = true)
{
    const fs::path out = tmp / name;
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:duration=0.5"};
    if (tagged)
        args.insert(args.end(), {"-metadata", "title=" + kTitle, "-metadata", "artist=" + kArtist});
    else // not even the encoder's name
        args.insert(args.end(), {"-fflags", "+bitexact", "-flags:a", "+bitexact"});
    // The codec options must stand before the output path, as ffmpeg applies options to the file
    // named after them.
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(out.string());
    const auto result = pyrovane::test::runTool(args);
    EXPECT_EQ(result.exitCode, 0) << name << ": " << result.output;
    return out;
}

// The ID3v2 tag at the start of a file: ten header bytes and the
// synchsafe size they give.
std::string id3v2TagOf(const fs::path& file)
{
    const std::string bytes = pyrovane::test::readFile(file);
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0)
        return {};
    std::size_t size = 0;
    // Each byte carries seven bits, highest first: 00 00 02 01 gives 2 * 128 + 1 = 257, so that
    // tag is 267 bytes long with its header.
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (static_cast<unsigned char>(bytes[std::size_t(i)]) & 0x7F);
    return bytes.substr(0, 10 + size);
}

} // namespace

TEST(TrackTags, EachFormatByItsOwnTag)
{
    TempDir tmp;
    const TrackTags tagged{QString::fromStdString(kArtist), QString::fromStdString(kTitle)};
    struct Row {
        const char* what;
        fs::path file;
        TrackTags tags;
    };
    const fs::path wav = makeAudio(tmp, "\xC3\x84rzte \xE2\x80\x93 a.wav", {});
    const fs::path wave = tmp / "b.WAVE";
    fs::copy_file(wav, wave);
    const fs::path mp3 = makeAudio(tmp, "c \xE6\x97\xA5.mp3", {"-c:a", "libmp3lame"});
    // A raw AC-3 stream has no tag of its own; one made elsewhere starts
    // with an ID3v2 tag, as the MP3 file's.
    const fs::path rawAc3 = makeAudio(tmp, "raw.ac3", {"-c:a", "ac3"}, false);
    const fs::path ac3 = tmp / "h.AC3";
    pyrovane::test::writeFile(ac3, id3v2TagOf(mp3) + pyrovane::test::readFile(rawAc3));
    // Without this check, a missing tag in the MP3 file would leave h.AC3 a plain stream, and its
    // row would fail for a reason hard to see.
    ASSERT_FALSE(id3v2TagOf(mp3).empty());

    const Row rows[] = {
        {"WAV, RIFF INFO", wav, tagged},
        {"WAVE, RIFF INFO", wave, tagged},
        {"MP3, ID3", mp3, tagged},
        {"FLAC", makeAudio(tmp, "d.flac", {}), tagged},
        {"OGG Vorbis", makeAudio(tmp, "e.Ogg", {"-c:a", "libvorbis"}), tagged},
        {"M4A atoms", makeAudio(tmp, "f \xC3\xA9.m4a", {"-c:a", "aac"}), tagged},
        {"AAC with ID3v2", makeAudio(tmp, "g.aac", {"-f", "adts", "-write_id3v2", "1"}), tagged},
        {"AC3 with ID3v2", ac3, tagged},
        {"AC3 without tags", rawAc3, {}},
        {"WAV without tags", makeAudio(tmp, "i.wav", {}, false), {}},
        {"MP3 without tags", makeAudio(tmp, "j.mp3", {"-c:a", "libmp3lame"}, false), {}},
        {"M4A without tags", makeAudio(tmp, "k.m4a", {"-c:a", "aac"}, false), {}},
    };
    for (const Row& r : rows) {
        const TrackTags t = readTrackTags(q(r.file));
        EXPECT_EQ(t.artist, r.tags.artist) << r.what;
        EXPECT_EQ(t.title, r.tags.title) << r.what;
    }
}

TEST(TrackTags, WavInfoInTheWindowsCodePage)
{
    TempDir tmp;
    const fs::path plain = makeAudio(tmp, "plain.wav", {}, false);
    std::string bytes = pyrovane::test::readFile(plain);
    // A LIST INFO chunk with INAM "Caf\xE9" and IART "\xC4rzte" (Windows-1252).
    const auto field = [](const std::string& id, const std::string& text) {
        std::string data = text + '\0';
        if (data.size() % 2)
            data += '\0';
        // The size counts the closing zero but not the pad byte. The title has 4 characters, so n
        // is 5 while its data is padded to 6; the artist has 5, so n and the data are both 6.
        const std::uint32_t n = std::uint32_t(text.size() + 1);
        return id + std::string{char(n & 0xFF), char(n >> 8 & 0xFF), char(n >> 16 & 0xFF), char(n >> 24)} + data;
    };
    const std::string info = "INFO" + field("INAM", "Caf\xE9") + field("IART", "\xC4rzte");
    // 4 bytes of INFO and two fields of 8 + 6 bytes make 32.
    const std::uint32_t listSize = std::uint32_t(info.size());
    bytes += "LIST" + std::string{char(listSize & 0xFF), char(listSize >> 8 & 0xFF), char(listSize >> 16 & 0xFF),
                                  char(listSize >> 24)} + info;
    // The RIFF size covers all but the first 8 bytes, so it is worked out after the chunk is
    // appended; with the old size, the tags would lie beyond the stated end of the file.
    const std::uint32_t riffSize = std::uint32_t(bytes.size() - 8);
    bytes.replace(4, 4, std::string{char(riffSize & 0xFF), char(riffSize >> 8 & 0xFF), char(riffSize >> 16 & 0xFF),
                                    char(riffSize >> 24)});
    const fs::path file = tmp / "cp1252.wav";
    pyrovane::test::writeFile(file, bytes);
    const TrackTags t = readTrackTags(q(file));
    // The E9 and C4 bytes are not valid UTF-8 where they stand, so the right letters can only come
    // from reading them in the code page.
    EXPECT_EQ(t.title, QString::fromUtf8("Caf\xC3\xA9"));
    EXPECT_EQ(t.artist, QString::fromUtf8("\xC3\x84rzte"));
}

TEST(TrackTags, FilesThatAreNotAudioGiveNothing)
{
    TempDir tmp;
    pyrovane::test::writeFile(tmp / "text.mp3", "this is a text file, not audio\n");
    pyrovane::test::writeFile(tmp / "text.wav", "RIFF");
    fs::create_directories(tmp / "folder.flac");
    // Opening a pipe for reading normally blocks until someone writes, so a reader that did so
    // would hang the test. The extensions put the question to four formats.
    ASSERT_EQ(::mkfifo((tmp / "fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((tmp / "fifo.m4a").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((tmp / "fifo.aac").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((tmp / "fifo.mp3").c_str(), 0600), 0);
    for (const char* name : {"text.mp3", "text.wav", "folder.flac", "fifo.wav", "fifo.m4a", "fifo.aac",
                             "fifo.mp3", "missing.ogg"})
        EXPECT_EQ(readTrackTags(q(tmp / name)), TrackTags{}) << name;
}
