#pragma once

// Audio files made by the ffmpeg program for the tests, and the ffmpeg
// program's own CD-audio decoding of them as the judge.

#include <filesystem>
#include <string>
#include <vector>

namespace pyrovane::test {

// A lavfi source of sine tones, one frequency per channel (440 Hz, 550 Hz,
// ...), for "-f lavfi -i".
std::string sineTones(int channels, const std::string& layout, int sampleRate, double seconds);

// Runs ffmpeg to encode `lavfi` into `file` with the encoder arguments;
// throws with ffmpeg's output when it fails.
void makeAudioFile(const std::filesystem::path& file, const std::string& lavfi,
                   const std::vector<std::string>& encoderArgs);

// The bytes of `ffmpeg -i SOURCE -f s16le -ar 44100 -ac 2 OUT`; throws when
// ffmpeg fails. `work` is a folder for the output file.
std::string ffmpegCdAudio(const std::filesystem::path& source, const std::filesystem::path& work);

// The source folder's checked-in test data.
std::filesystem::path testData(const std::string& name);

// "" when equal, else where and how two byte strings first differ.
std::string firstDifference(const std::string& ours, const std::string& theirs);

} // namespace pyrovane::test
