// A disc image described by a CUE sheet: the sheet reader's extents over the
// files it names.

#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"

namespace pyrovane::images {

// Opens one source per sheet file in the same order, so an extent's file index also selects its
// source. The folder check comes first, before a file is opened.
std::unique_ptr<DiscImage> openCueImage(const CueSheet& sheet, const ImageOpenOptions& options)
{
    if (!options.allowFilesOutsideSheetFolder) {
        const auto outside = sheet.pathsOutsideFolder();
        if (!outside.empty())
            throw ImageError(ImageErrorCode::FileOutsideFolder, "the CUE sheet names a file outside its folder: " + outside.front().string());
    }
    std::vector<std::shared_ptr<ByteSource>> sources;
    for (const CueFile& f : sheet.files) {
        if (isDecodedType(f.type)) {
            if (!options.openDecodedAudio)
                throw ImageError(ImageErrorCode::UnsupportedMode, "the " + std::string(cueFileTypeName(f.type)) + " file " + f.name +
                                                                      " needs the audio decoder", f.line);
            sources.push_back(options.openDecodedAudio(f.path, f.type));
        } else {
            sources.push_back(openFileSource(f.path));
        }
        // The extents were laid out for the recorded size, so a source of another size is refused.
        if (sources.back()->size() != f.size)
            throw ImageError(ImageErrorCode::Io, f.name + " changed while it was being read");
    }
    std::vector<StoredExtent> extents;
    for (const SectorExtent& x : sheet.extents) {
        StoredExtent e;
        e.lba = x.lba;
        e.count = x.count;
        // No file backs this extent: it reads as zeros and keeps the default source fields.
        if (x.file < 0) {
            e.storage = Storage::Zeros;
        } else {
            e.source = x.file;
            e.offset = x.offset;
            e.stride = x.sectorSize;
            // Zero stands for a full last sector: 1000 of 2352 bytes stays 1000, 2352 of 2352
            // becomes 0.
            e.lastSectorBytes = x.lastSectorBytes < x.sectorSize ? x.lastSectorBytes : 0;
            // Only audio in a Motorola file is byte-swapped; data tracks there stay raw. trackAt
            // is tested for null before use.
            e.storage = x.sectorSize == 2048   ? Storage::UserData
                        : x.sectorSize == 2336 ? Storage::Mode2
                        : sheet.files[size_t(x.file)].type == CueFileType::Motorola && sheet.disc.trackAt(x.lba) &&
                                  sheet.disc.trackAt(x.lba)->isAudio()
                            ? Storage::AudioSwapped
                            : Storage::Raw;
        }
        extents.push_back(e);
    }
    return std::make_unique<DiscImage>("BIN/CUE", sheet.disc, std::move(sources), std::move(extents));
}

std::unique_ptr<DiscImage> openCueImage(const std::filesystem::path& sheet, const ImageOpenOptions& options)
{
    CueReadOptions read;
    // Opens the decoder just to learn the size; the other overload opens it again for reading. The
    // captured reference is good because `read` does not outlive this call.
    if (options.openDecodedAudio)
        read.decodedSize = [&](const std::filesystem::path& p, CueFileType t) { return options.openDecodedAudio(p, t)->size(); };
    return openCueImage(readCueSheet(sheet, read), options);
}

} // namespace pyrovane::images
