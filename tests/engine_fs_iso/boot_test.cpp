// El Torito boot images and the default boot floppy.

#include "engine/fs/boot/boot_floppy.h"
#include "engine/fs/fs_error.h"
#include "engine/fs/image_builder.h"
#include "tests/engine_fs_iso/iso_test_support.h"

#include <gtest/gtest.h>

namespace fs = pyrovane::fs;
using namespace pyrovane::test;

namespace {

// Builds ISO images that boot from floppy, hard disk and plain loader images, then reads them back
// with xorriso and isoinfo to compare the catalog fields and the extracted boot image with what
// went in. The fixture gives the project one small file, and bootOptions fills in the settings
// that the two image tests share. One test expects prepare to refuse unusable boot images, and the
// last checks the floppy image installed with the program. The helper here makes a 32 KiB disk
// image with one partition type and a boot signature, which hard disk emulation accepts.
std::string hardDiskImage(uint8_t partitionType)
{
    std::string img(64 * 512, '\0');
    // The partition table starts at byte 446, and the type is byte 4 of its first entry. The 0x06
    // given by the catalog test must come back in the Hdpt column.
    img[446 + 4] = static_cast<char>(partitionType);
    // The signature ends the first 512-byte sector. An all-zero image without it is refused for
    // hard disk emulation, as nombr.img shows below.
    img[510] = '\x55';
    img[511] = '\xAA';
    return img;
}

class BootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeFile(tmp / "f.txt", "data\n");
        project.addFile("\\", "f.txt", tmp / "f.txt");
    }
    // Platform, boot indicator, load segment and sector count keep their defaults here. The
    // catalog test sets them afterwards, while the refusal test runs with them as they are.
    fs::BuildOptions bootOptions(const std::filesystem::path& image, fs::TBootEmulation emulation)
    {
        fs::BuildOptions o;
        o.kind = fs::FileSystemKind::Iso;
        o.boot.enabled = true;
        o.boot.image = image;
        o.boot.emulation = emulation;
        return o;
    }
    TempDir tmp;
    fs::Project project;
};

TEST_F(BootTest, CatalogEntriesAsXorrisoReportsThem)
{
    auto floppy = fs::makeBootFloppy();
    writeFile(tmp / "144.img", std::string(floppy.begin(), floppy.end()));
    // Floppy emulation goes with an exact size: 1228800 is 1200 * 1024 bytes, and 2949120 below is
    // 2880 * 1024.
    writeFile(tmp / "12.img", std::string(1228800, '\0'));
    writeFile(tmp / "288.img", std::string(2949120, '\0'));
    writeFile(tmp / "hd.img", hardDiskImage(0x06));
    // 5000 bytes do not fill whole 2048-byte sectors. Three sectors hold 6144, so an extracted
    // copy may end in 1144 zero bytes, which the comparison below allows.
    writeFile(tmp / "loader.bin", std::string(5000, '\x90'));
    struct Row {
        const char* image;
        fs::TBootEmulation emulation;
        fs::TBootPlatform platform;
        bool bootable;
        // The segment is given as a number and reported in hex: 1984 is 0x07c0. The loader row
        // passes 0 and expects 0x0000 back.
        uint16_t segment, sectors;
        const char* expected; // Pltf B Emul Ld_seg Hdpt Ldsiz of -report_el_torito
    } rows[] = {
        {"144.img", fs::be144MB, fs::bp80x86, true, 1984, 1, " BIOS  y  fd1.4  0x07c0  0x00      1 "},
        {"12.img", fs::be12MB, fs::bpPowerPC, false, 1984, 1, "  PPC  n  fd1.2  0x07c0  0x00      1 "},
        {"288.img", fs::be288MB, fs::bpMac, true, 0x1000, 1, "  Mac  y  fd2.8  0x1000  0x00      1 "},
        {"hd.img", fs::beHDD, fs::bp80x86, true, 1984, 1, " BIOS  y     hd  0x07c0  0x06      1 "},
        {"loader.bin", fs::beNone, fs::bp80x86, true, 0, 4, " BIOS  y   none  0x0000  0x00      4 "},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.image);
        auto o = bootOptions(tmp / r.image, r.emulation);
        o.boot.platform = r.platform;
        o.boot.bootIndicator = r.bootable;
        o.boot.loadSegment = r.segment;
        o.boot.sectorCount = r.sectors;
        o.boot.developerId = "Pyrovane Boot Loader";
        auto iso = tmp / (std::string(r.image) + ".iso");
        buildImage(project, o, iso);
        auto rep = runTool({"xorriso", "-indev", iso.string(), "-report_el_torito", "plain"});
        EXPECT_NE(rep.output.find(r.expected), std::string::npos)
            << rep.output;
        auto d = runTool({"isoinfo", "-d", "-i", iso.string()});
        EXPECT_NE(d.output.find("El Torito VD version 1 found"), std::string::npos) << d.output;
        EXPECT_NE(d.output.find("ID 'Pyrovane Boot Loader'"), std::string::npos) << d.output;
        // The catalog's image sectors hold the boot image itself.
        auto extracted = tmp / (std::string(r.image) + ".out");
        auto x = runTool({"xorriso", "-osirrox", "on", "-indev", iso.string(), "-extract_boot_images",
                          extracted.string()});
        ASSERT_EQ(x.exitCode, 0) << x.output;
        std::string want = readFile(tmp / r.image);
        // The extraction folder may hold several files under names chosen by xorriso, so one match
        // among them is enough. The names and sizes gathered in seen explain a failure.
        bool found = false;
        std::string seen;
        for (const auto& e : std::filesystem::directory_iterator(extracted)) {
            std::string got = readFile(e.path());
            seen += e.path().filename().string() + " " + std::to_string(got.size()) + "\n";
            // A no-emulation image comes out in whole sectors.
            found = found || got == want ||
                    (got.size() > want.size() && got.compare(0, want.size(), want) == 0 &&
                     got.find_first_not_of('\0', want.size()) == std::string::npos);
        }
        EXPECT_TRUE(found) << seen << x.output;
    }
}

TEST_F(BootTest, UnusableBootImagesAreRefused)
{
    // One byte short of a 1.44 MB floppy, which has 1440 * 1024 = 1474560 bytes.
    writeFile(tmp / "short.img", std::string(1474559, '\0'));
    writeFile(tmp / "nombr.img", std::string(8192, '\0'));
    writeFile(tmp / "empty.img", "");
    struct Row {
        const char* image;
        fs::TBootEmulation emulation;
    } rows[] = {
        {"missing.img", fs::be144MB}, {"short.img", fs::be144MB}, {"nombr.img", fs::beHDD}, {"empty.img", fs::beNone}};
    for (const auto& r : rows) {
        fs::ImageBuilder b(project, bootOptions(tmp / r.image, r.emulation));
        try {
            b.prepare();
            // Reached only when prepare returns normally. ADD_FAILURE records it and goes on, so
            // the remaining rows are still tried.
            ADD_FAILURE() << r.image << " accepted";
        } catch (const fs::FsError& e) {
            EXPECT_EQ(e.code(), fs::errBootImage) << r.image;
        }
        // A refused boot image must also leave the builder unprepared, so that no layout counts as
        // ready to write.
        EXPECT_FALSE(b.prepared());
    }
}

TEST(BootFloppy, InstalledImageIsAFat12FloppyWithOurMessage)
{
    std::filesystem::path installed = std::filesystem::path(PYROVANE_PROGRAM_DIR) / "Dos622.img";
    ASSERT_TRUE(std::filesystem::exists(installed)) << "the build puts the boot image in the program folder";
    std::string img = readFile(installed);
    // The size is asserted first because substr throws when its start lies beyond the end of the
    // string.
    ASSERT_EQ(img.size(), fs::kBootFloppySize);
    EXPECT_EQ(img.substr(510, 2), "\x55\xAA");
    EXPECT_NE(img.substr(0, 512).find(fs::kBootFloppyMessage), std::string::npos);
    // An independent FAT reader accepts it as an empty FAT12 volume.
    auto r = runTool({"7z", "l", installed.string()});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("Type = FAT"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FAT12"), std::string::npos) << r.output;
}

} // namespace
