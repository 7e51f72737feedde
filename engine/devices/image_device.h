#pragma once

// The image device: "writes" a session into an image file, and reads the
// image file its path names as the medium in it. The image is made in a
// temporary file (fs::ReplacingFile) and put under the target's name only
// when complete, so a failed or aborted make leaves no partial image under
// it and no temporary file behind. An image being read stays open until
// another path is given, the path is cleared or a new image is written
// there.

#include "engine/devices/device.h"
#include "engine/devices/readable_image.h"

#include <filesystem>
#include <mutex>
#include <functional>
#include <optional>

namespace pyrovane::engine::devices {

class ImageDevice : public Device {
public:
    ImageDevice() = default;
    ~ImageDevice() override;

    // An empty path closes the image and leaves no target.
    void setTarget(std::filesystem::path target);
    const std::filesystem::path& target() const { return target_; }

    // Sectors a new image at the target may take: what the target's folder
    // has free now (an image it replaces gives its room back only once the
    // new one is complete); nothing when the folder cannot be asked, and the
    // write then reports what goes wrong.
    std::optional<uint64_t> roomSectors() const;
    // Free bytes of a folder; tests replace it to stand for a full disk.
    std::function<std::optional<uint64_t>(const std::filesystem::path& folder)> freeBytes = folderFreeBytes;
    static std::optional<uint64_t> folderFreeBytes(const std::filesystem::path& folder);

    DriveInfo info() const override;
    // The medium of the image at the target when a file is there (a closed
    // read-only medium); otherwise a blank medium as large as the free space
    // of the target's folder, for writing a new image.
    MediumState medium() override;
    SpeedList writeSpeeds(const MediumState&) override { return {}; }
    std::unique_ptr<fs::SectorSource> openSectors() override;
    std::unique_ptr<RawSectorSource> openRawSectors() override;
    std::vector<uint8_t> cdTextPacks() override;
    std::unique_ptr<SessionWriter> beginWrite(const WriteRequest& request) override;
    // How the image reads the WAVE, MP3 and AIFF files a CUE sheet names:
    // decoded into CD audio by this function (the component decodes them
    // into its temporary folder). Without one such sheets are refused.
    using AudioDecoder = std::function<std::shared_ptr<images::ByteSource>(const std::filesystem::path& file)>;
    void setAudioDecoder(AudioDecoder decoder);
    bool takesStoredSectors() const override { return true; }
    void erase(bool) override;
    void closeSession() override;
    void lockDoor(bool) override {}
    void eject() override {}
    void load() override {}

private:
    // The image at the target, opened on first use; nullptr when no file is there.
    ReadableImage* image();

    // Reads may come from an engine thread while the component asks for the
    // medium: the image is opened and dropped under this lock.
    mutable std::mutex lock_;
    std::filesystem::path target_;
    std::unique_ptr<ReadableImage> image_;
    AudioDecoder decoder_;
};

} // namespace pyrovane::engine::devices
