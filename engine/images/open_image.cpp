// Choosing the reader of an image file by its name and content.

#include "engine/images/cd_sector.h"
#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"

#include <cctype>
#include <cstring>

namespace pyrovane::images {

namespace fs = std::filesystem;

namespace {

std::string lowerExtension(const fs::path& p)
{
    std::string e = p.extension().string();
    for (char& c : e)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

fs::path besideWithExtension(const fs::path& image, const char* ext)
{
    std::error_code ec;
    const fs::path folder = image.parent_path().empty() ? fs::path(".") : image.parent_path();
    fs::directory_iterator it(folder, ec), end;
    for (int looked = 0; !ec && it != end && looked < 100000; it.increment(ec), ++looked) {
        const fs::path n = it->path().filename();
        if (n.stem() == image.stem() && lowerExtension(n) == ext)
            return it->path();
    }
    return {};
}

bool hasNrgFooter(ByteSource& s)
{
    const uint64_t size = s.size();
    if (size < 12)
        return false;
    uint8_t f[12];
    s.readAt(size - 12, f, 12);
    return std::memcmp(f, "NER5", 4) == 0 || std::memcmp(f + 4, "NERO", 4) == 0;
}

bool hasKoly(ByteSource& s)
{
    if (s.size() < 512)
        return false;
    uint8_t k[4];
    s.readAt(s.size() - 512, k, 4);
    return std::memcmp(k, "koly", 4) == 0;
}

bool startsRaw(ByteSource& s)
{
    if (s.size() == 0 || s.size() % kRawSectorSize)
        return false;
    uint8_t sync[12];
    s.readAt(0, sync, 12);
    return hasSync(sync);
}

// Whether a sheet reads this very file.
bool sheetNames(const fs::path& sheet, const fs::path& image)
{
    try {
        CueReadOptions o;
        o.decodedSize = [](const fs::path&, CueFileType) -> uint64_t { return 0; };
        const CueSheet s = readCueSheet(sheet, o);
        std::error_code ec;
        for (const CueFile& f : s.files)
            if (fs::equivalent(f.path, image, ec))
                return true;
    } catch (const ImageError&) {
        return true; // let the sheet's own error speak when the image is opened through it
    }
    return false;
}

} // namespace

std::unique_ptr<DiscImage> openDiscImage(const fs::path& path, const ImageOpenOptions& options)
{
    const std::string ext = lowerExtension(path);
    if (ext == ".cue")
        return openCueImage(path, options);
    if (ext == ".ccd")
        return openCloneCdImage(path);
    auto source = openFileSource(path);
    // Every NRG file ends in its footer: one named .nrg without it is cut
    // short or something else, never sectors to burn as they stand. (A
    // .dmg without its trailer may well be a plain master image.)
    if (hasNrgFooter(*source) || ext == ".nrg")
        return openNrgImage(source);
    if (hasKoly(*source))
        return openUdifImage(source);
    if (ext == ".bin") {
        const fs::path sheet = sheetBeside(path);
        if (!sheet.empty() && sheetNames(sheet, path))
            return openCueImage(sheet, options);
        return openRawImage(source);
    }
    if (ext == ".img" || ext == ".sub") {
        const fs::path ccd = besideWithExtension(path, ".ccd");
        if (!ccd.empty())
            return openCloneCdImage(ccd);
    }
    if (startsRaw(*source))
        return openRawImage(source);
    return openPlainImage(source);
}

} // namespace pyrovane::images
