/*
 * Turns an error number into a sentence in two lookups with a fixed order: the engine's own
 * numbers first, then the file-system builder and reader numbers. A lookup that misses returns a
 * null pointer, which sends the caller on to the next step, and a number that both miss still gets
 * a generic sentence. Because the engine's list is asked first, its wording wins for a number
 * found in both. Nothing is kept between calls, and the literals are copied into the returned
 * string.
 */
#include "engine/engine_error.h"

#include "engine/fs/fs_error.h"

namespace pyrovane::engine {

namespace {

// Engine numbers; the switch names every one, so a number added to the
// list without a text draws the compiler's warning.
const char* engineText(TEngineError code)
{
    // Leave out a default label: it would silence that warning, and the return below already
    // covers numbers outside the list.
    switch (code) {
    case eeNone: return "";
    case eeNotEnoughSpace: return "The project does not fit the free space of the medium.";
    case eeFileTooLargeForIso: return "A file is larger than ISO 9660 can hold (2 GB).";
    case eeOnlyOneInstance: return "Only one instance of internal module can be active at a time";
    case eeNotActive: return "The engine is not active.";
    case eeInvalidDevice: return "There is no such device.";
    case eeDeviceError: return "The drive failed a command.";
    case eeNoMedium: return "There is no medium in the drive.";
    case eeMediumNotWritable: return "The medium cannot be written: it is closed, read-only or full.";
    case eeMediumNotErasable: return "The medium cannot be erased.";
    case eeNoSession: return "The medium has no such session or track.";
    case eeIncompatibleSession: return "The file system of the session does not fit the project type.";
    case eeNotPrepared: return "The project was not prepared for this device.";
    case eeAborted: return "The write was aborted by the user.";
    case eeWriteFailed: return "The drive or the file refused the data.";
    case eeBusy: return "A burn or erase is running.";
    case eeNoImagePath: return "No image file was given.";
    case eeInvalidArgument: return "The call was given an argument it cannot use.";
    case eeNoFileSystem: return "The session holds no file system that can be read.";
    case eeNotSupported: return "The device cannot do that.";
    case eeReadError: return "The drive cannot read a sector of the medium.";
    case eeNoCDText: return "The medium holds no CD-Text.";
    case eeNotBlank: return "The destination disc already holds data.";
    case eeSessionAddress: return "A copied session cannot start where the source's does.";
    case eeVerifyFailed: return "The copy differs from its source.";
    case eeAudioFile: return "An audio file cannot be burnt: it is missing, holds no audio or does not decode.";
    case eeInvalidSheet: return "The CUE sheet, image or track list cannot be written to a disc.";
    case eeFileOutsideFolder: return "The CUE sheet names a file outside its folder.";
    case eeNoAudioOutput: return "There is no audio output to play the file on.";
    case eeUnknownPlugin: return "There is no decoder plug-in of that name.";
    }
    // Reached for a number without a case, such as a file-system code cast to this type. Null
    // means not found, while the empty text of eeNone is a valid answer.
    return nullptr;
}

// Keeps the contract of engineText: a literal for a known code, null for the rest.
const char* fsText(fs::FsErrorCode code)
{
    switch (code) {
    case fs::errNone: return "";
    case fs::errNotEnoughSpace: return "The project does not fit the free space of the medium.";
    case fs::errFileTooLargeForIso: return "A file is larger than ISO 9660 can hold (2 GB).";
    case fs::errSourceMissing: return "A source file cannot be found or is not a file.";
    case fs::errSourceChanged: return "A source file changed its size after the project was prepared.";
    case fs::errSourceRead: return "A source file cannot be read.";
    case fs::errInvalidName: return "A name cannot be held by the chosen file system.";
    case fs::errPathNotFound: return "There is no folder or file at that path of the project.";
    case fs::errAlreadyExists: return "An item of that name is already in the folder.";
    case fs::errBootImage: return "The boot image is missing or cannot be used.";
    case fs::errWriteFailed: return "The data could not be written.";
    case fs::errCancelled: return "Writing was stopped on request.";
    case fs::errTooDeep: return "The folders are nested deeper than the file system allows.";
    case fs::errNotPrepared: return "The project was not prepared before writing.";
    case fs::errNoVideoTs: return "The DVD-Video project has no complete VIDEO_TS folder.";
    case fs::errCorruptImage: return "The file system on the medium is damaged and cannot be trusted.";
    case fs::errUnreadableSector: return "A sector of the medium cannot be read.";
    case fs::errNoFileSystem: return "No known file system is on the medium.";
    }
    return nullptr;
}

} // namespace

std::string engineErrorText(int code)
{
    // The enum is fixed to int, so the cast is well defined for every int. Zero matches eeNone,
    // whose empty literal is still a non-null pointer, so engineErrorText(0) returns an empty
    // string here; 0x2003 returns "There is no such device."
    if (const char* text = engineText(static_cast<TEngineError>(code)))
        return text;
    if (const char* text = fsText(static_cast<fs::FsErrorCode>(code)))
        return text;
    // The number is printed in decimal, so one written in hex in the header looks different here:
    // 0x2100 would read 8448.
    return "The engine reported error " + std::to_string(code) + ".";
}

} // namespace pyrovane::engine
