/*
 * Turns a disc's track table into CUE sheet text and works out which sector runs the BIN holds.
 * writeCueSheet keeps a running position in the BIN and derives the INDEX times from it, while
 * binLayout lists the same sectors as disc addresses. Both leave out the sectors
 * standardPregapLeftOut counts, so the times fit a BIN written in binLayout's order. Quoted values
 * pass through cueValue.
 */
#include "engine/images/cue_sheet.h"

#include "engine/images/image_error.h"
#include "engine/images/msf.h"

#include <cstdio>

namespace pyrovane::images {

namespace {

// Paired by position with kTextFields, and textLines walks both with a fixed count of six: a new
// field needs an entry in both arrays and a new loop bound.
const char* const kTextCommands[] = {"TITLE", "PERFORMER", "SONGWRITER", "COMPOSER", "ARRANGER", "MESSAGE"};
constexpr CdTextField kTextFields[] = {CdTextField::Title, CdTextField::Performer, CdTextField::Songwriter,
                                       CdTextField::Composer, CdTextField::Arranger, CdTextField::Message};

std::string two(int n)
{
    char b[16];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

void textLines(std::string& out, const CdTextEntry& entry, const char* indent)
{
    for (int i = 0; i < 6; ++i) {
        const std::string& v = entry.field(kTextFields[i]);
        if (!v.empty())
            out += std::string(indent) + kTextCommands[i] + " \"" + cueValue(v) + "\"\n";
    }
}

// Sectors the BIN leaves out before a track: the standard pregap of a
// session's first track.
uint32_t standardPregapLeftOut(const CdTrack& t, bool firstOfSession)
{
    if (!firstOfSession)
        return 0;
    // The smaller of the two, so callers can subtract the result from the unsigned pregap without
    // wrapping. A first track with a pregap of 200 leaves out 150 and keeps 50 in the BIN.
    return t.pregap() < uint32_t(kFirstPregap) ? t.pregap() : uint32_t(kFirstPregap);
}

} // namespace

std::string cueValue(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative and would
        // count as below 0x20; the cast keeps them from becoming blanks.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"')
            c = '\'';
        else if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return out;
}

std::vector<BinRun> binLayout(const Disc& disc)
{
    std::vector<BinRun> runs;
    for (const CdSession& s : disc.sessions)
        for (size_t i = 0; i < s.tracks.size(); ++i) {
            const CdTrack& t = s.tracks[i];
            const int32_t from = t.pregapStart + int32_t(standardPregapLeftOut(t, i == 0));
            runs.push_back({from, uint32_t(t.end - from)});
        }
    return runs;
}

std::string writeCueSheet(const Disc& disc, const CueWriteOptions& options)
{
    validateDisc(disc);
    std::string out;
    if (!disc.mcn.empty())
        out += "CATALOG " + disc.mcn + "\n";
    if (!options.cdTextFileName.empty())
        out += "CDTEXTFILE \"" + cueValue(options.cdTextFileName) + "\"\n";
    else
        textLines(out, disc.cdText.disc, "");
    out += "FILE \"" + cueValue(options.binName) + "\" BINARY\n";

    // Counts the sectors kept in the BIN, not disc addresses, so gaps between sessions add
    // nothing. With track 1 at 0 to 1000 and track 2 having 150 sectors of pregap from there,
    // track 2 gets INDEX 00 at 00:13:25 and INDEX 01 at 00:15:25.
    int64_t binSector = 0; // position in the BIN
    for (const CdSession& s : disc.sessions) {
        for (size_t i = 0; i < s.tracks.size(); ++i) {
            const CdTrack& t = s.tracks[i];
            if (i == 0 && s.number > 1)
                out += "REM SESSION " + two(s.number) + "\n";
            const char* mode = nullptr;
            if (!options.rawSectors) {
                if (t.format != TrackFormat::Mode1)
                    throw ImageError(ImageErrorCode::UnsupportedMode,
                                     "track " + std::to_string(t.number) + " cannot be written as 2048-byte sectors");
                mode = "MODE1/2048";
            } else {
                mode = t.format == TrackFormat::Audio ? "AUDIO" : t.format == TrackFormat::Mode1 ? "MODE1/2352" : "MODE2/2352";
            }
            out += "  TRACK " + two(t.number) + " " + mode + "\n";
            std::string flags;
            if (t.flags.dcp)
                flags += " DCP";
            if (t.flags.fourChannel)
                flags += " 4CH";
            if (t.flags.preEmphasis)
                flags += " PRE";
            if (t.flags.scms)
                flags += " SCMS";
            if (!flags.empty())
                out += "    FLAGS" + flags + "\n";
            if (!t.isrc.empty())
                out += "    ISRC " + t.isrc + "\n";
            // With a packs file the text lines stay out, because a reader lets them override the
            // packs.
            if (options.cdTextFileName.empty())
                textLines(out, disc.cdText.entry(t.number), "    ");
            const uint32_t pregapInBin = t.pregap() - standardPregapLeftOut(t, i == 0);
            if (pregapInBin > 0)
                out += "    INDEX 00 " + formatMsf(msfOfFrames(binSector)) + "\n";
            // Must advance between the two INDEX lines: INDEX 00 names the pregap's first sector,
            // INDEX 01 the sector after it.
            binSector += pregapInBin;
            out += "    INDEX 01 " + formatMsf(msfOfFrames(binSector)) + "\n";
            // t.indexes holds disc addresses for INDEX 02 onwards; subtracting t.start makes them
            // offsets from INDEX 01, where binSector now stands.
            int index = 2;
            for (int32_t at : t.indexes)
                out += "    INDEX " + two(index++) + " " + formatMsf(msfOfFrames(binSector + (at - t.start))) + "\n";
            binSector += t.end - t.start;
        }
    }
    return out;
}

} // namespace pyrovane::images
