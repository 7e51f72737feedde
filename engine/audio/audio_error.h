#pragma once

#include <string>

namespace pyrovane::engine::audio {

// Why an audio call failed. The component maps these onto its error numbers;
// the text is meant for the user as it stands and names the file.
enum class AudioFailure {
    none,
    missing,          // no file at that path
    notRegularFile,   // a folder, FIFO, device or socket: never opened
    cannotOpen,       // the operating system refused to open or read it
    unknownFormat,    // FFmpeg recognises no container in it
    noAudioStream,    // a container without an audio stream
    noDecoder,        // the audio codec has no decoder here
    undecodable,      // the first audio packets do not decode
    decodeFailed,     // a later packet failed, or the data is damaged
    cancelled,        // stopped on request
    consumerFailed,   // the receiver of the samples gave up
    noOutputDevice,   // the preview has no audio output
    outputFailed,     // the audio output refused to start or to play
};

struct AudioError {
    AudioFailure failure = AudioFailure::none;
    std::string text;

    bool failed() const { return failure != AudioFailure::none; }
};

} // namespace pyrovane::engine::audio
