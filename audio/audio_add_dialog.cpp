/*
 * Builds the profile that turns the shared add dialog into the audio tool's file picker: its
 * settings section, caption and file filters.
 */
#include "audio/audio_add_dialog.h"

#include "compilation/burn/burn_texts.h"

namespace pyrovane::audio {

compilation::AddDialogProfile audioAddDialogProfile()
{
    compilation::AddDialogProfile p;
    p.section = QStringLiteral("Pyrovane - Audio");
    p.caption = compilation::burnText("v3.0", "AddTracks", "Add Tracks");
    // Turns a brace list of plain names into the QStringList a filter entry takes.
    const auto patterns = [](std::initializer_list<const char*> names) {
        QStringList list;
        for (const char* n : names)
            list << QLatin1String(n);
        return list;
    };
    // The first entry is the union of the patterns below it, so a new format has to be added both
    // there and as an entry of its own.
    p.filters = {
        {compilation::burnText("v16.0", "AudioFormats", "All audio formats"),
         patterns({"*.wav", "*.wave", "*.mp3", "*.ogg", "*.wma", "*.flac", "*.m4a", "*.aac", "*.ac3", "*.ape"})},
        {QStringLiteral(" - WAV"), patterns({"*.wav", "*.wave"})},
        {QStringLiteral(" - MP3"), patterns({"*.mp3"})},
        {QStringLiteral(" - OGG"), patterns({"*.ogg"})},
        {QStringLiteral(" - WMA"), patterns({"*.wma"})},
        {QStringLiteral(" - FLAC"), patterns({"*.flac"})},
        {QStringLiteral(" - M4A"), patterns({"*.m4a"})},
        {QStringLiteral(" - AAC"), patterns({"*.aac"})},
        {QStringLiteral(" - AC3"), patterns({"*.ac3"})},
        {QStringLiteral(" - APE"), patterns({"*.ape"})},
    };
    return p;
}

} // namespace pyrovane::audio
