// libFuzzer entry for the NRG reader: the input is the whole image file.

#include "tests/fuzz/disc_image_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pyrovane::images;
    try {
        auto image = openNrgImage(std::make_shared<MemorySource>(std::vector<uint8_t>(data, data + size)));
        walkDiscImage(*image);
    } catch (const ImageError&) {
    }
    return 0;
}
