// libFuzzer entry for the CUE sheet reader. The input is the sheet's text;
// it resolves against a folder made at start-up that holds a few files
// ("a.bin", "b.bin", "t.cdt" with valid packs, "s.wav" whose decoded size the
// target reports), so that sheets get through file resolution into the
// layout and the image's reads.

#include "engine/images/cd_text.h"
#include "engine/images/cue_sheet.h"
#include "tests/fuzz/disc_image_walk.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path folder;

void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using namespace pyrovane::images;
    char pattern[] = "/tmp/pyrovane-cue-fuzz-XXXXXX";
    folder = ::mkdtemp(pattern);
    std::vector<uint8_t> bin(2352 * 300);
    for (size_t i = 0; i < bin.size(); ++i)
        bin[i] = uint8_t(i * 7);
    writeFile(folder / "a.bin", bin);
    bin.resize(2048 * 100 + 17);
    writeFile(folder / "b.bin", bin);
    writeFile(folder / "s.wav", {0});
    CdText text;
    text.disc.title = "Fuzz";
    text.entry(1).title = "One";
    writeFile(folder / "t.cdt", cdtFileBytes(encodeCdText(text, {1, 2, false})));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pyrovane::images;
    CueReadOptions options;
    options.decodedSize = [](const std::filesystem::path&, CueFileType) -> uint64_t { return 2352 * 50 + 3; };
    try {
        const CueSheet sheet =
            parseCueSheet(std::string_view(reinterpret_cast<const char*>(data), size), folder, folder / "a.cue", options);
        ImageOpenOptions open;
        open.allowFilesOutsideSheetFolder = true;
        open.openDecodedAudio = [](const std::filesystem::path&, CueFileType) {
            return std::make_shared<MemorySource>(std::vector<uint8_t>(2352 * 50 + 3, 1));
        };
        auto image = openCueImage(sheet, open);
        walkDiscImage(*image);
        CueWriteOptions w;
        w.binName = "x.bin";
        writeCueSheet(sheet.disc, w);
    } catch (const ImageError&) {
    }
    return 0;
}
