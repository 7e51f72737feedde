/*
 * Makes the decisions that come before writing an audio disc and supplies the texts that go with
 * them, without showing a box or touching the drive. The caller passes in the row count and the
 * medium facts, gets an enum value back and acts on it; insertPromptText turns the values that ask
 * for another disc into their message.
 */
#include "audio/burn/audio_disc_checks.h"

#include "engine/burn_engine.h"
#include "shell/medium_class.h"
#include "shell/translation.h"

namespace pyrovane::audio {

namespace {

QString translated(const LookupText& t)
{
    return shell::Translate(QLatin1String(t.section), QLatin1String(t.key), QString::fromUtf8(t.text));
}

const QChar CR = QLatin1Char('\r');

// These three live for the whole program, which is what lets insertPromptText hand out their
// addresses.
constexpr LookupText kNoDisc{"Messages", "NoDisc", "There is no disc in the drive."};
constexpr LookupText kNotEmpty{"Messages", "NotEmpty", "The disc is not empty."};
constexpr LookupText kWrongKind{"Messages", "WrongKind", "Your compilation cannot be written on this kind of disc."};

} // namespace

TrackCountCheck checkTrackCount(int rowCount)
{
    if (rowCount <= 0)
        return TrackCountCheck::Empty;
    // 99 rows still pass, 100 do not; zero or a negative count is Empty.
    if (rowCount > kMaxAudioTracks)
        return TrackCountCheck::TooMany;
    return TrackCountCheck::Ok;
}

AudioDiscCheck checkAudioDisc(const compilation::MediumFacts& m)
{
    // Comes before the type code, which is not consulted when the drive has no disc.
    if (m.noDisc)
        return AudioDiscCheck::InsertNoDisc;
    switch (m.mediumTypeCode) {
    case engine::mtcCD_ROM:
    case engine::mtcCD_R:
    case engine::mtcCD_RW:
        if (m.statusEmpty)
            return AudioDiscCheck::Start;
        // Reached only for a CD that holds data, so an empty CD-RW starts at once without the
        // erase question.
        return shell::isErasable(m.mediumTypeCode) ? AudioDiscCheck::AskErase
                                                  : AudioDiscCheck::InsertNotEmpty;
    // A DVD or Blu-ray disc ends here even when it is empty.
    default:
        return AudioDiscCheck::InsertWrongKind;
    }
}

const LookupText* insertPromptText(AudioDiscCheck check)
{
    switch (check) {
    case AudioDiscCheck::InsertNoDisc: return &kNoDisc;
    case AudioDiscCheck::InsertNotEmpty: return &kNotEmpty;
    case AudioDiscCheck::InsertWrongKind: return &kWrongKind;
    // No default label, so that a compiler can warn when a new check value has no case here. These
    // two need no other disc; callers must rule them out before using the pointer.
    case AudioDiscCheck::Start:
    case AudioDiscCheck::AskErase: break;
    }
    return nullptr;
}

QString audioDiscTypeName(const QString& baseName, int code, double size)
{
    QString name = baseName;
    // The range test relies on the engine numbering its recordable Blu-ray codes in one run. The
    // suffixes add up: 50050629632 bytes give " DL", 100103356416 give " DL XL", and anything
    // smaller keeps the base name.
    if (code >= engine::mtcBluray_R && code <= engine::mtcBluray_R_RRM) {
        if (size >= 50050629632.0)
            name += QStringLiteral(" DL");
        if (size >= 100103356416.0)
            name += QStringLiteral(" XL");
    }
    return name;
}

QString audioInsertMediaText()
{
    // The double CR leaves a blank line between the request and the disc required. Only "CD-R/RW"
    // is fixed text; the words before it are translated.
    return translated({"v5.2", "InsertEmpty", "Please insert an empty disc to continue."}) + CR + CR
        + translated({"Messages", "Required", "Disc required for the compilation:"}) + QLatin1Char(' ')
        + translated({"Messages", "Empty", "empty"}) + QStringLiteral(" CD-R/RW");
}

QString audioEraseQuestion()
{
    return translated({"Messages", "RWErase", "The rewritable disc you inserted is not empty."}) + CR
        + translated({"v4.1", "EraseBefore", "All data on the disc will be erased."}) + CR + CR
        + translated({"v4.1", "ClickOK", "Click OK, to erase the disc and continue recording."});
}

QString tooManyTracksText()
{
    // No language file has this text yet: it is the same in every language.
    return QStringLiteral("An audio CD holds at most %1 tracks. Please remove some tracks from the list.")
        .arg(kMaxAudioTracks);
}

} // namespace pyrovane::audio
