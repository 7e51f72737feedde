// libFuzzer entry for the CloneCD reader: the input is the control file's
// text, read over an image and a subchannel file of 400 sectors.

#include "tests/fuzz/disc_image_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pyrovane::images;
    static const auto img = std::make_shared<MemorySource>(std::vector<uint8_t>(2352 * 400, 0x5A));
    static const auto sub = std::make_shared<MemorySource>(std::vector<uint8_t>(96 * 400, 0x11));
    try {
        auto image = openCloneCdImage(std::string_view(reinterpret_cast<const char*>(data), size), img, size % 2 ? sub : nullptr);
        walkDiscImage(*image);
    } catch (const ImageError&) {
    }
    return 0;
}
