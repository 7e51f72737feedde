/*
 * Translates a CD layout into the terms libburn burns in: write type, block type and, for each
 * track, mode bits, source extent and index positions. Planning is pure computation that throws
 * for a layout or mode libburn cannot take, while the CD-Text functions work on libburn objects.
 * One of them puts the texts on a session and tracks its caller has made; the other builds a
 * throwaway session around it to get back the packs libburn would make. That second path starts
 * libburn itself.
 */
#include "engine/devices/libburn_session.h"

#include "engine/images/text_encoding.h"

#include <libburn/libburn.h>

// libburn declares itself in namespace burn when compiled as C++.
using namespace burn;

#include <cstdlib>
#include <mutex>

namespace pyrovane::engine::devices {

namespace {

std::string trackName(const TrackRecord& t) { return "track " + std::to_string(t.number); }

// Runs the start once per process, even with several threads arriving together. A failed start is
// not retried, since the lambda returns normally and uses up the flag.
void ensureLibburnStarted()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (burn_initialize() == 1) {
            // Problems of severity SORRY and worse go to libburn's message queue and nothing is
            // printed. The arrays are there because the call takes writable char pointers.
            char queue[] = "SORRY", print[] = "NEVER", prefix[] = "pyrovane : ";
            burn_msgs_set_severities(queue, print, prefix);
        }
    });
}

// Encodes a text and adds its terminator, two zero bytes for MS-JIS and one otherwise. An empty
// text therefore still gives one or two bytes: "A" in Latin-1 becomes 41 00, "" becomes 00.
std::string payload(const std::string& utf8, bool doubleByte)
{
    std::string b = doubleByte ? images::utf8ToMsJis(utf8) : images::utf8ToLatin1(utf8);
    b.push_back('\0');
    if (doubleByte)
        b.push_back('\0');
    return b;
}

} // namespace

LibburnSessionPlan libburnPlanOf(const CdLayout& layout, WriteMode mode)
{
    bool audio = false, data = false;
    // Mode 2 is refused before the write mode is looked at, so what follows can take every track
    // that is not audio as mode 1.
    for (const TrackRecord& t : layout.tracks) {
        if (t.format == TrackFormat::Mode2)
            throw DeviceError(eeNotSupported, "The drive library writes no mode 2 tracks (" + trackName(t) + ")");
        (t.format == TrackFormat::Audio ? audio : data) = true;
    }
    // Auto must be settled here because the branches below test for concrete modes. A mix of audio
    // and data goes to track at once, the only mode accepted for it further down.
    if (mode == WriteMode::Auto)
        mode = audio && data ? WriteMode::Tao : WriteMode::Sao;
    LibburnSessionPlan plan;
    if (mode == WriteMode::Tao) {
        plan.writeType = BURN_WRITE_TAO;
        plan.blockType = data && !audio ? BURN_BLOCK_MODE1 : BURN_BLOCK_SAO;
        if (!layout.cdText.empty())
            throw DeviceError(eeNotSupported, "CD-Text is written only disc at once");
        for (const TrackRecord& t : layout.tracks)
            if (t.pregap != 150)
                throw DeviceError(eeNotSupported, "Track at once leaves 150 sectors before " + trackName(t) + ", not " +
                                                      std::to_string(t.pregap));
        if (audio && data)
            plan.blockType = BURN_BLOCK_SAO;
    } else {
        if (audio && data)
            throw DeviceError(eeNotSupported, "The drive library writes audio and data tracks of one session only "
                                              "track at once");
        plan.writeType = mode == WriteMode::Raw ? BURN_WRITE_RAW : BURN_WRITE_SAO;
        plan.blockType = mode == WriteMode::Raw ? BURN_BLOCK_RAW96R : BURN_BLOCK_SAO;
    }
    // True for raw as well as session at once; both take their pregaps and indexes from the plan.
    const bool disc = plan.writeType != BURN_WRITE_TAO;
    for (size_t k = 0; k < layout.tracks.size(); ++k) {
        const TrackRecord& t = layout.tracks[k];
        LibburnTrackPlan p;
        p.number = t.number;
        if (t.format == TrackFormat::Audio) {
            p.mode = BURN_AUDIO;
            if (t.flags.fourChannel)
                p.mode |= BURN_4CH;
            if (t.flags.preEmphasis)
                p.mode |= BURN_PREEMPHASIS;
            p.sectorBytes = 2352;
        } else {
            p.mode = BURN_MODE1;
            p.sectorBytes = 2048;
        }
        if (t.flags.dcp)
            p.mode |= BURN_COPY;
        if (t.flags.scms && disc)
            p.mode |= BURN_SCMS;
        // The drive makes the first track's standard 150 sectors and, track
        // at once, every pregap; the source holds what is left of them.
        const uint32_t inSource = !disc ? 0 : k == 0 ? t.pregap - 150 : t.pregap;
        // Example for disc at once: a second track with start 10000, pregap 150 and count 5000
        // gets firstSector 9850 and sourceSectors 5150. A first track with pregap 182 keeps only
        // 32 pregap sectors in its source.
        p.firstSector = t.start - inSource;
        p.sourceSectors = inSource + t.count;
        p.pregapInSource = disc && inSource > 0;
        if (p.pregapInSource)
            p.indexes.push_back(0);
        // Indexes are relative to the source's first sector. In the example above they begin 0,
        // 150, and a further index at sector 12000 becomes 2150. Without a pregap in the source
        // the list starts directly with index 1 at 0; track at once leaves it empty.
        if (disc) {
            p.indexes.push_back(inSource);
            for (uint32_t at : t.indexes)
                p.indexes.push_back(at - p.firstSector);
        }
        p.isrc = t.isrc;
        plan.tracks.push_back(p);
    }
    return plan;
}

// Sets the layout's CD-Text on the session and its tracks as texts; libburn
// makes the packs from them.
void attachCdText(burn_session* session, const std::vector<burn_track*>& tracks, const CdLayout& layout)
{
    if (layout.cdText.empty())
        return;
    const images::CdTextDecoded decoded = images::decodeCdText(layout.cdText);
    const images::CdText& text = decoded.text;
    const bool doubleByte = decoded.charset == images::CdTextCharset::MsJis;
    // All texts go into block 0, so only the first entry of each array carries a value.
    int codes[8] = {doubleByte ? 0x80 : 0x00, -1, -1, -1, -1, -1, -1, -1};
    int copyrights[8] = {text.copyrighted ? 3 : 0, -1, -1, -1, -1, -1, -1, -1};
    int languages[8] = {text.language, -1, -1, -1, -1, -1, -1, -1};
    burn_session_set_cdtext_par(session, codes, copyrights, languages, 0);
    // A null track addresses the disc as a whole, through the session.
    auto set = [&](burn_track* t, int type, const std::string& bytes, bool dbl) {
        std::string b = bytes;
        auto* p = reinterpret_cast<unsigned char*>(b.data());
        if (t)
            burn_track_set_cdtext(t, 0, type, nullptr, p, int(b.size()), dbl ? 1 : 0);
        else
            burn_session_set_cdtext(session, 0, type, nullptr, p, int(b.size()), dbl ? 1 : 0);
    };
    // The order matters: position i gives pack type 0x80 + i, from Title at 0x80 to Message at
    // 0x85.
    const images::CdTextField fields[] = {images::CdTextField::Title,    images::CdTextField::Performer,
                                          images::CdTextField::Songwriter, images::CdTextField::Composer,
                                          images::CdTextField::Arranger, images::CdTextField::Message};
    // A field found nowhere is left out. Once the disc or one track has it, the disc and all
    // tracks get it, with a bare terminator where the text is empty.
    for (int i = 0; i < 6; ++i) {
        bool any = !text.disc.field(fields[i]).empty();
        for (const TrackRecord& t : layout.tracks)
            any = any || !text.entry(t.number).field(fields[i]).empty();
        if (!any)
            continue;
        set(nullptr, 0x80 + i, payload(text.disc.field(fields[i]), doubleByte), doubleByte);
        // Relies on tracks and layout.tracks running in parallel, one libburn track for each
        // record in the same order.
        for (size_t k = 0; k < tracks.size(); ++k)
            set(tracks[k], 0x80 + i, payload(text.entry(layout.tracks[k].number).field(fields[i]), doubleByte), doubleByte);
    }
    // Disc id, genre, closed information and codes stay single-byte even when the other texts are
    // MS-JIS.
    if (!text.discId.empty())
        set(nullptr, 0x86, payload(text.discId, false), false);
    if (text.genreCode != 0 || !text.genreText.empty()) {
        // The genre code leads, high byte first, and the text follows: code 28 gives 00 1C.
        std::string g;
        g.push_back(char(text.genreCode >> 8));
        g.push_back(char(text.genreCode & 0xFF));
        set(nullptr, 0x87, g + payload(text.genreText, false), false);
    }
    if (!text.closedInfo.empty())
        set(nullptr, 0x8D, payload(text.closedInfo, false), false);
    bool codesAny = !text.disc.code.empty();
    for (const TrackRecord& t : layout.tracks)
        codesAny = codesAny || !text.entry(t.number).code.empty();
    if (codesAny) {
        set(nullptr, 0x8E, payload(text.disc.code, false), false);
        for (size_t k = 0; k < tracks.size(); ++k)
            set(tracks[k], 0x8E, payload(text.entry(layout.tracks[k].number).code, false), false);
    }
}

// Returns an empty vector when the layout has no CD-Text or libburn makes no packs.
std::vector<uint8_t> libburnCdTextOf(const CdLayout& layout)
{
    if (layout.cdText.empty())
        return {};
    ensureLibburnStarted();
    burn_session* session = burn_session_create();
    std::vector<burn_track*> tracks;
    for (const TrackRecord& t : layout.tracks) {
        burn_track* track = burn_track_create();
        burn_track_define_data(track, 0, 0, 1, t.format == TrackFormat::Audio ? BURN_AUDIO : BURN_MODE1);
        burn_session_add_track(session, track, BURN_POS_END);
        tracks.push_back(track);
    }
    // Numbers the session from the layout's first track, so a disc starting at track 5 does not
    // get packs numbered from 1. The check guards front() on an empty list.
    if (!layout.tracks.empty())
        burn_session_set_start_tno(session, layout.tracks.front().number, 0);
    attachCdText(session, tracks, layout);
    unsigned char* packs = nullptr;
    int count = 0;
    std::vector<uint8_t> out;
    if (burn_cdtext_from_session(session, &packs, &count, 0) > 0 && packs) {
        // Each pack is 18 bytes. The buffer was allocated by libburn and is the caller's to free,
        // hence the copy first.
        out.assign(packs, packs + size_t(count) * 18);
        std::free(packs);
    }
    // The tracks are released one by one, as freeing the session does not give up the references
    // taken at their creation.
    for (burn_track* t : tracks)
        burn_track_free(t);
    burn_session_free(session);
    return out;
}

} // namespace pyrovane::engine::devices
