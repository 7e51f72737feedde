#pragma once

// The audio CD: audio files as the tracks of one session with their
// pauses, index points, ISRCs, the disc's MCN and CD-Text. Prepare checks
// quickly what the files' containers tell; the burn first learns every
// track's exact length by decoding it (into a PCM cache of the work folder,
// several files at once), then writes the disc and closes it.

#include "engine/devices/device.h"
#include "engine/images/cd_text.h"
#include "engine/jobs/cd_burn.h"
#include "engine/jobs/job.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pyrovane::engine::jobs {

struct AudioTrack {
    std::filesystem::path source;
    images::CdTextEntry text;       // title ... message
    std::string isrc;               // as given (checked by prepare), or empty
    uint32_t pauseSeconds = 0;      // silence before the track (its INDEX 00)
    std::vector<uint32_t> indexes;  // further index points, sectors from INDEX 01
    int64_t playMicroseconds = 0;   // the container's length
};

struct AudioDisc {
    std::vector<AudioTrack> tracks;
    images::CdTextEntry text;       // the disc's CD-Text
    std::string mcn;                // as given, or empty
    // A text that does not fit ISO 8859-1 goes in the double-byte code;
    // otherwise the characters it lacks become "?".
    bool unicodeText = false;
};

struct AudioBurnOptions {
    // Mode (TAO: 150-sector gaps whatever the pauses; SAO and raw: pauses as
    // given, CD-Text in the lead-in; raw adds the subchannel), speed and the
    // rest. The disc is always closed: an open audio CD does not play.
    devices::WriteRequest write;
    bool verify = false;
    bool ejectAfter = false;
    // Where the decoded tracks are kept while the disc is written.
    std::filesystem::path workFolder;
    // Files decoded at once (0: as many as the processor has cores, at most 4).
    unsigned decodeThreads = 0;
};

class AudioBurnJob {
public:
    AudioBurnJob(devices::Device& device, AudioDisc disc, AudioBurnOptions options);
    ~AudioBurnJob();

    devices::Device& device() const { return device_; }
    // Where the decoded tracks go: a folder that exists while run() runs.
    void setWorkFolder(std::filesystem::path folder) { options_.workFolder = std::move(folder); }

    // The checks a burn makes before decoding, on the containers' lengths.
    // Throws DeviceError with a text naming the track at fault: no blank
    // CD-R or CD-RW, no track or more than 99, a bad ISRC or MCN, an index
    // outside its track, more CD-Text than a lead-in holds, CD-Text track at
    // once, tracks that do not fit (145).
    void prepare();

    // Decodes, writes, closes, reads back when asked. A file that does not
    // decode ends it before anything is written, naming the file.
    Outcome run(const std::atomic<bool>& stop, const JobEvents& events);

    // The session's layout for tracks of these lengths in sectors.
    devices::CdLayout layout(const std::vector<uint32_t>& sectors) const;

private:
    std::vector<uint32_t> estimatedSectors() const;
    CdBurnSettings settings() const;

    devices::Device& device_;
    AudioDisc disc_;
    AudioBurnOptions options_;
};

// An ISRC as a user types it, with hyphens and blanks dropped and its
// letters in upper case (the Q channel has no lower case).
std::string normalizedIsrc(const std::string& isrc);

} // namespace pyrovane::engine::jobs
