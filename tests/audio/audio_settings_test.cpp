/*
 * Checks how the audio tool's options and window settings are read from and written to an ini
 * document that other programs share, and how the recorder chosen at startup follows from the
 * saved index. Most tests work on documents parsed from text in memory; one goes through a real
 * file. Writing changes the tool's own keys in place or adds them, and foreign keys and sections
 * must survive.
 */
#include "audio/audio_settings.h"

#include "shell/ini_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pyrovane::audio;
using pyrovane::shell::IniDocument;
using pyrovane::shell::IniFile;

namespace {

IniDocument ini(const char* text)
{
    return IniDocument::parse(QString::fromUtf8(text));
}

} // namespace

TEST(AudioSettings, FirstStartDefaults)
{
    const AudioOptions o = readAudioOptions(IniDocument());
    // Comparing with AudioOptions{} shows only that an empty document changes nothing. The values
    // are listed as well, so that a changed default in the struct is noticed.
    EXPECT_EQ(o, AudioOptions{});
    EXPECT_FALSE(o.bool_OptimalSpeed);
    EXPECT_FALSE(o.Sleep);
    EXPECT_TRUE(o.SaveLog);
    EXPECT_TRUE(o.Confirm);
    EXPECT_TRUE(o.BurnProof);
    EXPECT_TRUE(o.Eject);
    EXPECT_TRUE(o.OPC);
    EXPECT_TRUE(o.CDText);
    EXPECT_FALSE(o.Unicode);
    EXPECT_EQ(o.int_Pause, 0);
    EXPECT_EQ(o.Method, 1);
    EXPECT_EQ(o.Buffer, 128u);
    EXPECT_TRUE(o.bool_LowSpeed);
    EXPECT_FALSE(o.b_Filename);
    EXPECT_FALSE(o.b_Temp);
    EXPECT_FALSE(o.Normalize);
    EXPECT_EQ(o.int_Volume, 100);
    EXPECT_EQ(o.int_Copies, 1);

    const AudioWindowSettings w = readAudioWindowSettings(IniDocument());
    // A column without a key stays empty instead of getting a number, which keeps "not saved"
    // apart from a saved width.
    for (const auto& c : w.columns)
        EXPECT_FALSE(c.has_value());
    EXPECT_FALSE(w.height);
    EXPECT_FALSE(w.width);
    EXPECT_FALSE(w.maximized);
    EXPECT_EQ(w.device, 0);
    EXPECT_EQ(w.discColor, 0x00BAA601u);
    EXPECT_EQ(w.theme, QString());
    EXPECT_EQ(w.icons, 0);
}

TEST(AudioSettings, EveryOptionKeyIsRead)
{
    struct Row {
        const char* line;
        std::function<bool(const AudioOptions&)> check;
    };
    // Apart from LowSpeed, the on/off lines set the opposite of the default, so a key that is not
    // read fails its check. Numbers that cannot be parsed give the default, which need not be 0:
    // Method=x gives 1 and Cache=big gives 128. Cache is also limited to 0 to 1024, so 5000
    // becomes 1024 and -3 becomes 0.
    const Row rows[] = {
        {"Optimal=1", [](const AudioOptions& o) { return o.bool_OptimalSpeed; }},
        {"Sleep=1", [](const AudioOptions& o) { return o.Sleep; }},
        {"SaveLog=0", [](const AudioOptions& o) { return !o.SaveLog; }},
        {"Confirm=0", [](const AudioOptions& o) { return !o.Confirm; }},
        {"BurnProof=0", [](const AudioOptions& o) { return !o.BurnProof; }},
        {"Eject=0", [](const AudioOptions& o) { return !o.Eject; }},
        {"OPC=0", [](const AudioOptions& o) { return !o.OPC; }},
        {"CDText=0", [](const AudioOptions& o) { return !o.CDText; }},
        {"Unicode=1", [](const AudioOptions& o) { return o.Unicode; }},
        {"Pause=2", [](const AudioOptions& o) { return o.int_Pause == 2; }},
        {"Pause=abc", [](const AudioOptions& o) { return o.int_Pause == 0; }},
        {"Method=2", [](const AudioOptions& o) { return o.Method == 2; }},
        {"Method=x", [](const AudioOptions& o) { return o.Method == 1; }},
        {"Cache=512", [](const AudioOptions& o) { return o.Buffer == 512; }},
        {"Cache=5000", [](const AudioOptions& o) { return o.Buffer == 1024; }},
        {"Cache=-3", [](const AudioOptions& o) { return o.Buffer == 0; }},
        {"Cache=big", [](const AudioOptions& o) { return o.Buffer == 128; }},
        {"AudioLowSpeed=0", [](const AudioOptions& o) { return !o.bool_LowSpeed; }},
        {"LowSpeed=0", [](const AudioOptions& o) { return o.bool_LowSpeed; }}, // the data tools' key
        {"Filename=1", [](const AudioOptions& o) { return o.b_Filename; }},
        {"TempTracks=1", [](const AudioOptions& o) { return o.b_Temp; }},
        {"Normalize=1", [](const AudioOptions& o) { return o.Normalize; }},
        {"Volume=42", [](const AudioOptions& o) { return o.int_Volume == 42; }},
    };
    for (const Row& r : rows) {
        // The joined string is a temporary that lives until the end of the full expression, so the
        // pointer from c_str() is still valid while ini() reads it.
        const AudioOptions o = readAudioOptions(ini((std::string("[Pyrovane]\n") + r.line + "\n").c_str()));
        EXPECT_TRUE(r.check(o)) << r.line;
        // The key is read from [Pyrovane] only.
        const AudioOptions other = readAudioOptions(ini((std::string("[Sonarel]\n") + r.line + "\n").c_str()));
        EXPECT_EQ(other, AudioOptions{}) << r.line;
    }
}

TEST(AudioSettings, TheOptionsDialogWritesItsKeysInOrder)
{
    AudioOptions o;
    o.Eject = false;
    o.CDText = false;
    o.Unicode = true;
    o.int_Pause = 99;
    o.Method = 2;
    o.Buffer = 64;
    o.bool_LowSpeed = false;
    o.b_Filename = true;
    o.b_Temp = true;
    o.int_Volume = 55;
    o.Normalize = true;
    o.Sleep = true; // the launcher's key: read, never written
    // Foreign keys stand before the new ones and a foreign section after them. The expected text
    // thus shows that new keys go to the end of [Pyrovane], ahead of [DataCD], and that LowSpeed
    // and Theme keep their place. BurnProof and OPC are written although they hold their defaults.
    IniDocument doc = ini("[Pyrovane]\nLowSpeed=1\nTheme=Dark\n[DataCD]\nColumn1=9\n");
    writeAudioOptions(doc, o);
    EXPECT_EQ(doc.toText(), QStringLiteral(
        "[Pyrovane]\nLowSpeed=1\nTheme=Dark\nEject=0\nCDText=0\nBurnProof=1\nOPC=1\nUnicode=1\nPause=99\n"
        "Method=2\nCache=64\nAudioLowSpeed=0\nFilename=1\nTempTracks=1\nVolume=55\nNormalize=1\n"
        "[DataCD]\nColumn1=9\n"));

    AudioOptions back = readAudioOptions(doc);
    // Sleep is not written, so it reads back as false and is set by hand before the comparison.
    // The optimal speed, SaveLog and Confirm are not written either, but o left them at their
    // defaults.
    back.Sleep = true;
    EXPECT_EQ(back, o);

    // The upper limit holds for writing too: 4096 is stored as 1024, replacing the 64 written
    // before.
    o.Buffer = 4096;
    writeAudioOptions(doc, o);
    EXPECT_EQ(doc.value(QStringLiteral("Pyrovane"), QStringLiteral("Cache")), QStringLiteral("1024"));
    // The option counts units of 1024 * 1024 bytes: 128 * 1048576 = 134217728. The largest
    // setting, 1024, gives 1073741824, which still fits a signed 32-bit integer.
    EXPECT_EQ(engineCacheBytes(128), 134217728);
    EXPECT_EQ(engineCacheBytes(1024), 1073741824);
}

TEST(AudioSettings, WindowKeys)
{
    // Column keys count from 1 and the array from 0, so Column3 lands in columns[2]. Column sizes
    // and window geometry come from [Sonarel], the other settings from [Pyrovane].
    const AudioWindowSettings w = readAudioWindowSettings(ini(
        "[Sonarel]\nColumn1=300\nColumn3=x\nHeight=700\nMaximized=1\n"
        "[Pyrovane]\nDevice=3\nDiscColor=$00ABCDEF\nTheme=Dark\nIcons=2\n"));
    EXPECT_EQ(w.columns[0], 300);
    EXPECT_FALSE(w.columns[1]);
    EXPECT_EQ(w.columns[2], 100); // present but not a number: the default width
    EXPECT_FALSE(w.columns[3]);
    EXPECT_EQ(w.height, 700);
    EXPECT_FALSE(w.width);
    EXPECT_TRUE(w.maximized);
    EXPECT_EQ(w.device, 3);
    EXPECT_EQ(w.discColor, 0x00ABCDEFu);
    EXPECT_EQ(w.theme, QStringLiteral("Dark"));
    EXPECT_EQ(w.icons, 2);

    // A colour that is no number, is negative or needs more than 32 bits gives the default.
    // $1FFFFFFFF takes 33 bits and must not be cut down to $FFFFFFFF.
    for (const char* color : {"DiscColor=junk", "DiscColor=-1", "DiscColor=$1FFFFFFFF"})
        EXPECT_EQ(readAudioWindowSettings(ini((std::string("[Pyrovane]\n") + color + "\n").c_str())).discColor,
                  0x00BAA601u) << color;

    AudioWindowSettings normal;
    // Values differ from one another so that swapped keys would show in the text below.
    normal.columns = {281, 201, 101, 251};
    normal.height = 600;
    normal.width = 900;
    normal.device = 1;
    IniDocument doc;
    writeAudioWindowSettings(doc, normal);
    EXPECT_EQ(doc.toText(), QStringLiteral(
        "[Sonarel]\nMaximized=0\nHeight=600\nWidth=900\nColumn1=281\nColumn2=201\nColumn3=101\nColumn4=251\n"
        "[Pyrovane]\nDevice=1\nDiscColor=$00BAA601\n"));
    EXPECT_EQ(readAudioWindowSettings(doc), normal);

    // Maximized: the size of the last normal window stays.
    AudioWindowSettings maximized = normal;
    maximized.maximized = true;
    maximized.height = 1000;
    maximized.width = 1600;
    // The same document is used again on purpose: it still holds Height=600 and Width=900 from the
    // normal window. A maximized write must leave those two alone, so 1000 and 1600 do not reach
    // it.
    writeAudioWindowSettings(doc, maximized);
    const AudioWindowSettings back = readAudioWindowSettings(doc);
    EXPECT_TRUE(back.maximized);
    EXPECT_EQ(back.height, 600);
    EXPECT_EQ(back.width, 900);
}

TEST(AudioSettings, OneUpdateKeepsOtherProgramsKeys)
{
    pyrovane::test::TempDir tmp;
    IniFile file(tmp / "pyrovane.ini");
    pyrovane::test::writeFile(tmp / "pyrovane.ini",
                              "[Pyrovane]\nLowSpeed=0\nAutoClose=1\n[DataCD]\nColumn1=360\n");
    AudioOptions o;
    o.int_Pause = 2;
    // The callback edits a document holding the file's present content, which is how AutoClose
    // survives although AudioOptions does not know it. The test stops here on failure, as the
    // checks below would read the old file.
    ASSERT_TRUE(file.update([&](IniDocument& d) { writeAudioOptions(d, o); }));
    const IniDocument d = file.read();
    EXPECT_EQ(d.value(QStringLiteral("Pyrovane"), QStringLiteral("LowSpeed")), QStringLiteral("0"));
    EXPECT_EQ(d.value(QStringLiteral("Pyrovane"), QStringLiteral("AutoClose")), QStringLiteral("1"));
    EXPECT_EQ(d.value(QStringLiteral("DataCD"), QStringLiteral("Column1")), QStringLiteral("360"));
    EXPECT_EQ(readAudioOptions(d).int_Pause, 2);
    // LowSpeed=0 is still in the file, but the audio tool reads AudioLowSpeed, just written as 1
    // from the default.
    EXPECT_TRUE(readAudioOptions(d).bool_LowSpeed);
}

// A saved index is kept only from 0 to count - 1; otherwise the first recorder is taken. So 1 of 2
// stays 1, while 2 of 2, one past the end, gives 0. With no recorder there is no valid index and
// the result is -1.
TEST(AudioSettings, StartupRecorder)
{
    struct Row {
        int saved;
        int count;
        int index;
    };
    for (const Row& r : {Row{5, 2, 0}, Row{-1, 2, 0}, Row{1, 2, 1}, Row{0, 1, 0}, Row{2, 2, 0}, Row{0, 0, -1}})
        EXPECT_EQ(startupDeviceIndex(r.saved, r.count), r.index) << r.saved << " of " << r.count;
}
