/*
 * Checks the settings store from the text up: IniDocument parses and edits text in memory, IniFile
 * carries such a document to and from disk, and the option and window functions translate between
 * its keys and structures. A change on disk goes through update, which hands the callback a
 * document, and then replaces the file by a rename. The Settings tests stay in memory and pass
 * documents straight to the readers and writers. Where a test checks that written text survives,
 * it parses the output of toText again instead of asking the document that was edited.
 */
#include "shell/ini_file.h"
#include "shell/settings.h"

#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/stat.h>

using namespace pyrovane::shell;
using pyrovane::test::readFile;
using pyrovane::test::TempDir;
using pyrovane::test::writeFile;

namespace {

TEST(IniDocument, TypedReaders)
{
    // The section header ends in CR LF and the keys in LF, so both line ends must be accepted. The
    // mark has a line to itself and therefore does not spoil the header that follows.
    const IniDocument doc = IniDocument::parse(
        "\xEF\xBB\xBF" // not decoded here: the document sees a stray mark on the first line
        "\n[Pyrovane]\r\nA=1\nB=0\nC=abc\nD=  2  \nE=$1F\nF=0x1f\nG=\nH=\"quoted \"\nI=-3\nJ=$\n"
        "K=\"\"\n; comment=9\n[other]\nA=0\n");
    // Text, an empty value, a lone "$" and an absent key all give the default. "$1F" and "0x1f"
    // are both hexadecimal, 1 * 16 + 15 = 31, and blanks around a number are ignored. As a
    // boolean, any of the nonzero numbers here counts as true, including -3.
    struct Row {
        const char* key;
        long long intValue; // with default 77
        bool boolValue;     // with default true
    } rows[] = {
        {"A", 1, true},   {"B", 0, false},  {"C", 77, true},  {"D", 2, true},
        {"E", 31, true},  {"F", 31, true},  {"G", 77, true},  {"I", -3, true},
        {"J", 77, true},  {"Missing", 77, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        // The section is spelled in two other ways than in the text, since section names are
        // looked up without regard to case.
        EXPECT_EQ(doc.readInteger("pyrovane", row.key, 77), row.intValue);
        EXPECT_EQ(doc.readBool("PYROVANE", row.key, true), row.boolValue);
    }
    // One surrounding pair of quotes is removed and the blank inside it survives.
    EXPECT_EQ(doc.readString("Pyrovane", "H", "d"), "quoted ");
    // A quoted empty string is a real value, so the default "d" must not replace it.
    EXPECT_EQ(doc.readString("Pyrovane", "K", "d"), "");
    EXPECT_EQ(doc.readString("Pyrovane", "comment", "d"), "d");
    // The same key holds 1 in the first section and 0 here, so a lookup that ignored the section
    // would return 1.
    EXPECT_EQ(doc.readInteger("other", "a", 5), 0);
}

TEST(IniDocument, WritesKeepEverythingElseAndReadBackExactly)
{
    IniDocument doc = IniDocument::parse("; kept comment\n[One]\nx=1\n\n[Two]\ny=2\n");
    // Finds the existing "x" despite the different case and changes it in place. The stored
    // spelling stays, which is why the text is expected to read "x=changed".
    doc.setValue("one", "X", "changed");
    // Blanks at the ends would be trimmed on reading unless the writer puts quotes around the
    // value.
    doc.setValue("One", "new", "  padded and \"quoted\"  ");
    // Reading strips one pair of quotes, so a value that itself begins and ends with quotes needs
    // a further pair when written.
    doc.setValue("Two", "z", "\"both\"");
    // A line break inside a value would start a new line of the file, so it is stored as a blank.
    doc.setValue("Three", "w", "line1\nline2");
    const IniDocument back = IniDocument::parse(doc.toText());
    EXPECT_TRUE(doc.toText().startsWith("; kept comment\n[One]\nx=changed\n"));
    EXPECT_EQ(back.readString("One", "x", ""), "changed");
    EXPECT_EQ(back.readString("One", "new", ""), "  padded and \"quoted\"  ");
    EXPECT_EQ(back.readString("Two", "z", ""), "\"both\"");
    EXPECT_EQ(back.readString("Two", "y", ""), "2");
    EXPECT_EQ(back.readString("Three", "w", ""), "line1 line2");
    // The new key went into its own section, not after the blank line's section.
    EXPECT_LT(doc.toText().indexOf("new="), doc.toText().indexOf("[Two]"));
}

TEST(IniFile, UpdateKeepsOtherProgramsKeys)
{
    TempDir dir;
    const auto path = dir / "Pyrovane/Pyrovane/pyrovane.ini";
    IniFile mine(path);
    // The two parent folders are not made beforehand, so the first update has to create them along
    // with the file.
    ASSERT_TRUE(mine.update([](IniDocument& d) { d.setValue("Pyrovane", "Device", "1"); }));
    // Another program writes between our read and our write.
    writeFile(path, readFile(path) + "Theme=Carbon\n");
    // Update must read the file again before it calls the callback. If this object reused its
    // document from the first update, the appended Theme key would be lost. That key belongs to
    // [Pyrovane] because no other section follows.
    ASSERT_TRUE(mine.update([](IniDocument& d) { d.setValue("Pyrovane", "FS", "2"); }));
    const IniDocument doc = mine.read();
    EXPECT_EQ(doc.readString("Pyrovane", "Theme", ""), "Carbon");
    EXPECT_EQ(doc.readString("Pyrovane", "Device", ""), "1");
    EXPECT_EQ(doc.readString("Pyrovane", "FS", ""), "2");
    // The new content is first written under a temporary name, which must not remain once the file
    // has been replaced.
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(IniFile, TwoWritersAtOnceLoseNothing)
{
    TempDir dir;
    const auto path = dir / "pyrovane.ini";
    // Each thread has its own IniFile, so exclusion must work between objects that share a path,
    // over the whole read, change and write. If both threads read the same state, the later write
    // would drop the other's new key.
    const auto writer = [&](const char* prefix) {
        IniFile file(path);
        for (int i = 0; i < 40; ++i)
            file.update([&](IniDocument& d) {
                d.setValue("Pyrovane", QString("%1%2").arg(prefix).arg(i), QString::number(i));
            });
    };
    std::thread a(writer, "A"), b(writer, "B");
    a.join();
    b.join();
    const IniDocument doc = IniFile(path).read();
    for (int i = 0; i < 40; ++i) {
        // The default -1 lies outside the written range 0 to 39, so a lost key cannot pass for a
        // stored one.
        EXPECT_EQ(doc.readInteger("Pyrovane", QString("A%1").arg(i), -1), i);
        EXPECT_EQ(doc.readInteger("Pyrovane", QString("B%1").arg(i), -1), i);
    }
}

TEST(IniFile, FailedWriteLeavesFileAsItWas)
{
    TempDir dir;
    // The settings "file" is a folder: the replacing rename must fail.
    std::filesystem::create_directories(dir / "pyrovane.ini/inner");
    IniFile file(dir / "pyrovane.ini");
    // A failed update reports false and leaves a message in error(); what stood at the path has to
    // survive, and the temporary file has to go on this route too.
    EXPECT_FALSE(file.update([](IniDocument& d) { d.setValue("Pyrovane", "k", "v"); }));
    EXPECT_FALSE(file.error().isEmpty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "pyrovane.ini/inner"));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

// A settings file its user cannot read (its mode lets nobody read it): the
// keys are unknown, not absent. Reading says so, and a writer refuses to
// put its own keys in the place of everyone else's.
TEST(IniFile, UnreadableFileIsAnErrorAndIsNeverReplaced)
{
    TempDir dir;
    const std::string content = "[Pyrovane]\nTheme=Carbon\n[ISO]\nMedia=3\n";
    writeFile(dir / "pyrovane.ini", content);
    // The folder stays writable: a rename over the file would succeed.
    pyrovane::test::handToUnprivilegedUser(dir.path());
    // Mode 0 stops an ordinary user but not root, which is why the reading below runs without
    // privileges. The content has to be written before this call.
    ASSERT_EQ(::chmod((dir / "pyrovane.ini").c_str(), 0), 0);
    // One bit per observed fact lets the callback hand back everything as a single integer,
    // checked outside it. The expected result is ReadFailed + Said = 1 + 4 = 5, which also proves
    // that nothing was written and no key was seen.
    enum : int { ReadFailed = 1, Written = 2, Said = 4, KeysSeen = 8 };
    const int outcome = pyrovane::test::runUnprivileged([&] {
        IniFile file(dir / "pyrovane.ini");
        const IniDocument doc = file.read();
        int r = file.readFailed() ? ReadFailed : 0;
        if (doc.value("Pyrovane", "Theme"))
            r |= KeysSeen;
        if (file.update([](IniDocument& d) { d.setValue("DataCD", "Width", "800"); }))
            r |= Written;
        if (file.error().contains("pyrovane.ini"))
            r |= Said;
        return r;
    });
    // Makes the file readable for its owner again before its content is compared.
    ASSERT_EQ(::chmod((dir / "pyrovane.ini").c_str(), 0600), 0);
    EXPECT_EQ(outcome, ReadFailed | Said);
    EXPECT_EQ(readFile(dir / "pyrovane.ini"), content);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);

    // A file that is simply missing is no error: the defaults stand and the
    // first write makes it.
    IniFile missing(dir / "other.ini");
    EXPECT_FALSE(missing.read().hasSection("Pyrovane"));
    EXPECT_FALSE(missing.readFailed());
    EXPECT_TRUE(missing.update([](IniDocument& d) { d.setValue("Pyrovane", "k", "v"); }));
}

// A fixed time passed in as the current one, so that a custom date falling back to it can be
// compared exactly.
const QDateTime kNow(QDate(2026, 3, 4), QTime(5, 6, 7));

TEST(Settings, DefaultsOfAMissingFile)
{
    // These fields start with values other than their defaults, so the reader has to overwrite
    // them: 7 must become 128 and 5 must become 1. Reading an empty document resets the structure
    // and does not merge into it.
    ToolOptions o;
    o.Finalize = true;
    o.Buffer = 7;
    o.int_Copies = 5;
    readOptions(IniDocument(), OptionsProfile{}, kNow, "/prog", o);
    EXPECT_FALSE(o.Finalize);
    EXPECT_EQ(o.Buffer, 128u);
    EXPECT_EQ(o.int_Copies, 1);
    EXPECT_TRUE(o.Confirm);
    EXPECT_TRUE(o.Sleep);
    EXPECT_TRUE(o.Ext);
    EXPECT_EQ(o.Emulation, 2);
    EXPECT_EQ(o.UDFVersion, 3);
    EXPECT_EQ(o.Segment, "1984");
    EXPECT_EQ(o.App, "Pyrovane");
    EXPECT_EQ(o.str_DiscTitle, "%time%_%dd%%mm%%yyyy%");
    EXPECT_EQ(o.date_CustomCreated, kNow);
    EXPECT_EQ(o.BootImage, "/prog/Dos622.img");

    // The same structure is used again and still holds "/prog/Dos622.img" from the first read.
    // With replacement switched off, the reader must clear it.
    OptionsProfile spanning;
    spanning.replaceEmptyBootImage = false;
    readOptions(IniDocument(), spanning, kNow, "/prog", o);
    EXPECT_TRUE(o.BootImage.isEmpty());

    // Absent sizes stay unset here, unlike present but unreadable ones, which turn into numbers
    // such as 680 for Height and 360 for the first column.
    const WindowSettings w = readWindowSettings(IniDocument(), "DataCD");
    EXPECT_FALSE(w.height);
    EXPECT_FALSE(w.columns[0]);
    EXPECT_EQ(w.device, 0);
    EXPECT_EQ(w.discColor, 0x00ABA601u);
}

TEST(Settings, BadValuesFallBackToDefaults)
{
    // Mixes text that is no number or date with numbers that parse but make no sense for their
    // key. UDFVersion=99999999 goes back to the default 3 and is not pulled to the nearest
    // permitted value; the negative Cache likewise gives 128.
    const IniDocument doc = IniDocument::parse(
        "[Pyrovane]\nDiscColor=blue\nCache=-5\nEmulation=x\nFS=7\nDevice=abc\nCreated=yesterday\n"
        "Dates=$\nUDFVersion=99999999\n[DataCD]\nColumn1=wide\nHeight=\n");
    ToolOptions o;
    readOptions(doc, OptionsProfile{}, kNow, "/prog", o);
    EXPECT_EQ(o.Buffer, 128u);
    EXPECT_EQ(o.Emulation, 2);
    EXPECT_EQ(o.UDFVersion, 3);
    EXPECT_EQ(o.int_Date, 0);
    EXPECT_EQ(o.date_CustomCreated, kNow);
    const WindowSettings w = readWindowSettings(doc, "DataCD");
    EXPECT_EQ(w.discColor, 0x00ABA601u);
    EXPECT_EQ(w.fs, 0);
    EXPECT_EQ(w.device, 0);
    // A present key that is not a number stands for its default.
    EXPECT_EQ(w.columns[0], 360);
    EXPECT_EQ(w.height, 680);

    const IniDocument huge = IniDocument::parse("[Pyrovane]\nCache=99999999999\n");
    readOptions(huge, OptionsProfile{}, kNow, "/prog", o);
    EXPECT_EQ(o.Buffer, 128u); // not wrapped around into a small number
}

TEST(Settings, OptionsRoundTrip)
{
    // Many of these values differ on purpose from the defaults, such as Emulation 4 against 2 and
    // UDFVersion 5 against 3, so a key that is not written shows up as a mismatch.
    ToolOptions o;
    // The custom times are written only when this is 2; with another value the comparisons of the
    // dates below would fail.
    o.int_Date = 2;
    o.date_CustomCreated = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
    o.date_CustomModified = QDateTime(QDate(2002, 2, 3), QTime(4, 5, 6));
    o.date_CustomAccessed = QDateTime(QDate(2003, 2, 3), QTime(4, 5, 6));
    o.Finalize = o.Verify = true;
    o.OPC = o.BurnProof = o.Eject = o.Ext = false;
    o.Buffer = 9999;
    o.bool_LowSpeed = true;
    o.BootImage = "/boot/img file.ima";
    o.Emulation = 4;
    o.ISOFileSystem = 0;
    o.UDFVersion = 5;
    // A leading blank, literal quotes and characters beyond ASCII are the values that depend on
    // correct quoting and encoding in the text.
    o.Abstr = " lead";
    o.App = "\"Q\"";
    o.Publisher = QString::fromUtf8("Ünïcödé ✓");
    o.str_DiscTitle = "%disc%_%yyyy%";
    o.MultiLabel = true;
    IniDocument doc;
    writeOptions(doc, OptionsProfile{}, o);
    ToolOptions back;
    readOptions(IniDocument::parse(doc.toText()), OptionsProfile{}, kNow, "/prog", back);
    EXPECT_EQ(back.int_Date, 2);
    EXPECT_EQ(back.date_CustomCreated, o.date_CustomCreated);
    EXPECT_EQ(back.date_CustomAccessed, o.date_CustomAccessed);
    EXPECT_TRUE(back.Finalize && back.Verify && back.MultiLabel);
    EXPECT_FALSE(back.OPC || back.BurnProof || back.Eject || back.Ext);
    EXPECT_EQ(back.Buffer, 9999u);
    EXPECT_EQ(back.BootImage, o.BootImage);
    EXPECT_EQ(back.Emulation, 4);
    EXPECT_EQ(back.ISOFileSystem, 0);
    EXPECT_EQ(back.UDFVersion, 5);
    EXPECT_EQ(back.Abstr, " lead");
    EXPECT_EQ(back.App, "\"Q\"");
    EXPECT_EQ(back.Publisher, o.Publisher);
    EXPECT_EQ(back.str_DiscTitle, o.str_DiscTitle);
    // Low speed is written from the tool options but read back through the window settings, so
    // both sides must agree on the same key.
    EXPECT_TRUE(readWindowSettings(IniDocument::parse(doc.toText()), "DataCD").lowSpeed);
}

TEST(Settings, WhatEachWriteLeavesAlone)
{
    // Dates other than 2 keep the stored custom times.
    IniDocument doc = IniDocument::parse("[Pyrovane]\nCreated=2001-01-01 00:00:00\nUDFVersion=1\n");
    ToolOptions o;
    o.int_Date = 1;
    o.UDFVersion = 5;
    // This profile sends the UDF version to BDUDFVersion. The 5 lands there, and the 1 already
    // stored under UDFVersion stays for the tools that use that key.
    OptionsProfile bluray;
    bluray.blurayUdfKeys = true;
    writeOptions(doc, bluray, o);
    EXPECT_EQ(doc.readString("Pyrovane", "Created", ""), "2001-01-01 00:00:00");
    EXPECT_EQ(doc.readInteger("Pyrovane", "UDFVersion", -1), 1);
    EXPECT_EQ(doc.readInteger("Pyrovane", "BDUDFVersion", -1), 5);
    EXPECT_EQ(doc.readInteger("Pyrovane", "Dates", -1), 1);

    // A maximized window keeps the last normal size; the colour is upper case.
    IniDocument win = IniDocument::parse("[DataCD]\nHeight=500\nWidth=600\n[Pyrovane]\nDiscColor=$00aba6ff\n");
    WindowSettings w = readWindowSettings(win, "DataCD");
    EXPECT_EQ(w.discColor, 0x00ABA6FFu);
    w.maximized = true;
    w.height = 900;
    w.width = 1200;
    // A device of -1 is stored as it is. The later read uses 0 as its default, so a skipped write
    // would be noticed.
    w.device = -1;
    writeWindowSettings(win, "DataCD", w, 4, false);
    EXPECT_EQ(win.readInteger("DataCD", "Height", 0), 500);
    EXPECT_EQ(win.readInteger("DataCD", "Width", 0), 600);
    EXPECT_EQ(win.readString("DataCD", "Maximized", ""), "1");
    EXPECT_EQ(win.readString("Pyrovane", "DiscColor", ""), "$00ABA6FF");
    EXPECT_EQ(win.readInteger("Pyrovane", "Device", 0), -1);
    // Asks for the key itself, because a read with a default could not tell an absent key from a
    // stored default.
    EXPECT_FALSE(win.value("Pyrovane", "FS")); // no file-system choice in this tool
}

} // namespace
