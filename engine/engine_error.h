#pragma once

// The engine's error numbers. They are one list for every layer: devices
// and jobs raise them, the component reports them in LastError. 145 and 175
// keep their meaning for the tools; file-system builder and reader codes
// (engine/fs/fs_error.h) pass through unchanged.

#include <stdexcept>
#include <string>

namespace pyrovane::engine {

enum TEngineError : int {
    eeNone = 0,
    eeNotEnoughSpace = 145,       // the project does not fit the free space
    eeFileTooLargeForIso = 175,   // a file over 2 GB with ISO 9660
    eeOnlyOneInstance = 0x2001,   // another component of this process is active
    eeNotActive,                  // the component is not active
    eeInvalidDevice,              // no device with that number
    eeDeviceError,                // the drive failed a command
    eeNoMedium,                   // no medium in the drive
    eeMediumNotWritable,          // closed, read-only or full medium
    eeMediumNotErasable,          // erase asked for a medium that cannot be erased
    eeNoSession,                  // no session or track with that number
    eeIncompatibleSession,        // the session's file system does not fit the project type
    eeNotPrepared,                // Burn without a successful Prepare
    eeAborted,                    // the write was stopped by Abort
    eeWriteFailed,                // the drive or file refused data
    eeBusy,                       // a burn or erase is running
    eeNoImagePath,                // the image device has no file to write
    eeInvalidArgument,            // an argument the call cannot use
    eeNoFileSystem,               // no readable file system in the session
    eeNotSupported,               // the device cannot do that
    eeReadError,                  // a sector of the medium cannot be read
    eeNoCDText,                   // the medium holds no CD-Text
    eeNotBlank,                   // a copy's destination already holds data
    eeSessionAddress,             // a copied session cannot start where the source's does
    eeVerifyFailed,               // a copy differs from its source
    eeAudioFile,                  // an audio file that cannot be burnt: missing, without audio, undecodable
    eeInvalidSheet,               // a CUE sheet, image or track table the engine cannot write
    eeFileOutsideFolder,          // a CUE sheet names a file outside its folder and that is not allowed
    eeNoAudioOutput,              // the preview finds no audio output
    eeUnknownPlugin,              // a decoder plug-in name the engine does not know
};

// A sentence for an engine or builder/reader number, for an error that
// came without a text of its own; a number no list holds gets a sentence
// naming it.
std::string engineErrorText(int code);

// A failed engine operation: `code` is one of the numbers above, the text
// says what happened in words a user can act on.
class EngineError : public std::runtime_error {
public:
    EngineError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace pyrovane::engine
