#pragma once

// What the image fuzz targets do with an image that opened: read sectors of
// every track in every mode (the first, the last and a few between) and
// decode its CD-Text. ImageError is the readers' way to refuse; anything
// else is a finding.

#include "engine/images/disc_image.h"
#include "engine/images/image_error.h"

#include <vector>

inline void walkDiscImage(pyrovane::images::DiscImage& image)
{
    using namespace pyrovane::images;
    std::vector<uint8_t> buffer(16 * (2352 + 96));
    for (const CdTrack* t : image.disc().tracks()) {
        const int32_t span = t->end - t->pregapStart;
        for (int32_t at : {t->pregapStart, t->start, t->pregapStart + span / 2, t->end - 1}) {
            for (ReadMode mode : {ReadMode::UserData, ReadMode::Raw, ReadMode::RawWithSubchannel, ReadMode::Subchannel}) {
                try {
                    image.read(at, 1, mode, buffer.data());
                    if (at + 16 <= t->end)
                        image.read(at, 16, mode, buffer.data());
                } catch (const ImageError&) {
                }
            }
        }
    }
    if (!image.disc().cdTextPacks.empty()) {
        try {
            decodeCdText(image.disc().cdTextPacks);
        } catch (const ImageError&) {
        }
    }
}
