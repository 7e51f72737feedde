/*
 * Turns a CUE sheet into a disc description: files, extents of sectors, a track table and CD-Text.
 * readCueSheet loads the bytes and hands them to parseCueSheet, which works in passes. It first
 * collects tracks, index points and texts line by line, then resolves the named files and their
 * sizes, then walks the index points with one running disc position to lay out extents, and last
 * fills in and validates the disc. Each pass relies on the checks of the one before, so their
 * order matters. Bad input ends in an ImageError, so a half-built sheet is not returned.
 */
#include "engine/images/cue_sheet.h"

#include "engine/images/image_error.h"
#include "engine/images/msf.h"
#include "engine/images/text_encoding.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>

namespace pyrovane::images {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMaxLba = 0x7FFFFFFF - 200000; // room for gaps; far beyond any disc

std::string upper(std::string_view s)
{
    std::string out(s);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char holding a UTF-8 byte can be.
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && upper(a) == upper(b);
}

// The line number goes into both the message and the exception itself. As the function never
// returns, callers can use a checked value straight after the call without an else branch.
[[noreturn]] void lineError(int line, const std::string& text)
{
    throw ImageError(ImageErrorCode::SheetSyntax, "line " + std::to_string(line) + ": " + text, line);
}

// A line split into its command and the rest.
class LineReader {
public:
    // Holds only a view of the line, so the text must outlive the reader. The position at_ never
    // passes the end of the text, which keeps each substr(at_) valid, if empty.
    LineReader(std::string_view text, int line) : text_(text), line_(line) {}

    void skipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t'))
            ++at_;
    }
    bool atEnd()
    {
        skipBlanks();
        return at_ >= text_.size();
    }
    // Returns an empty view at the end of the line. Callers rely on that: numberOrFail reports an
    // empty word as missing, and an empty command marks a blank line.
    std::string_view word()
    {
        skipBlanks();
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ' ' && text_[at_] != '\t')
            ++at_;
        return text_.substr(start, at_ - start);
    }
    // A value in double quotes (no escapes), or one word.
    std::string value(const char* what)
    {
        skipBlanks();
        if (at_ >= text_.size())
            lineError(line_, std::string("missing ") + what);
        if (text_[at_] == '"') {
            const size_t close = text_.find('"', at_ + 1);
            if (close == std::string_view::npos)
                lineError(line_, std::string("unterminated quote in ") + what);
            std::string v(text_.substr(at_ + 1, close - at_ - 1));
            // The position lands just behind the closing quote, so in "abc"def the value is abc
            // and def is left for expectEnd to reject.
            at_ = close + 1;
            return v;
        }
        return std::string(word());
    }
    // A value that may be written unquoted with blanks inside: the rest of the line.
    std::string restValue(const char* what)
    {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == '"') {
            std::string v = value(what);
            expectEnd();
            return v;
        }
        std::string_view rest = text_.substr(at_);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
            rest.remove_suffix(1);
        at_ = text_.size();
        return std::string(rest);
    }
    void expectEnd()
    {
        if (!atEnd())
            lineError(line_, "unexpected text \"" + std::string(text_.substr(at_)) + "\"");
    }
    // Skips leading blanks but does not consume the text, so the caller has to do its own
    // splitting.
    std::string_view remaining()
    {
        skipBlanks();
        return text_.substr(at_);
    }

private:
    std::string_view text_;
    int line_;
    size_t at_ = 0;
};

// One INDEX line. The frame count restarts with each FILE, so two points can be compared by time
// only when their file is the same. The line is kept for errors found during layout, long after
// parsing.
struct IndexPoint {
    int number = 0;
    int file = 0;       // the FILE this index lies in
    int64_t frames = 0; // from that file's start
    int line = 0;
};

// A TRACK as the sheet states it, before any disc position is known. Index numbers run without a
// hole from 00 or 01, so INDEX 01 is at position 0 or 1 of the list.
struct SheetTrack {
    int number = 0;
    int session = 1;
    TrackFormat format = TrackFormat::Audio;
    uint32_t sectorSize = 2352;
    TrackFlags flags;
    std::string isrc;
    // Lengths in sectors of the PREGAP and POSTGAP commands. These sectors are in no file; the
    // layout adds them as extents with file -1.
    uint32_t pregapGenerated = 0;
    uint32_t postgapGenerated = 0;
    // The pregap and postgap marks are kept apart from the lengths because 00:00:00 is an accepted
    // length, so a length of 0 cannot show whether the command was given.
    bool postgapSeen = false, pregapSeen = false, flagsSeen = false, isrcSeen = false;
    std::vector<IndexPoint> indexes;
    int line = 0;
};

struct TextLine {
    int track; // 0 the disc
    CdTextField field;
    std::string value;
};

// The match is case-sensitive, so the command must already be in upper case. An empty result lets
// the parser go on to its unknown command error.
std::optional<CdTextField> textField(std::string_view command)
{
    static const std::pair<const char*, CdTextField> names[] = {
        {"TITLE", CdTextField::Title},       {"PERFORMER", CdTextField::Performer}, {"SONGWRITER", CdTextField::Songwriter},
        {"COMPOSER", CdTextField::Composer}, {"ARRANGER", CdTextField::Arranger},   {"MESSAGE", CdTextField::Message}};
    for (const auto& [name, field] : names)
        if (command == name)
            return field;
    return std::nullopt;
}

// Converts a sheet time to a frame count at 75 frames a second: 02:10:37 is 130 seconds, so 130 *
// 75 + 37 = 9787.
int64_t framesOrFail(std::string_view text, int line)
{
    auto msf = parseMsf(text);
    if (!msf)
        lineError(line, "\"" + std::string(text) + "\" is not a time mm:ss:ff (seconds below 60, frames below 75)");
    return framesOf(*msf);
}

// Accepts one to three decimal digits, leading zeros included, so "07" gives 7. The length limit
// keeps the value below 1000, so the sum cannot overflow before the range check. Signs and blanks
// fail as non-digits.
int numberOrFail(std::string_view text, int low, int high, int line, const char* what)
{
    if (text.empty() || text.size() > 3)
        lineError(line, std::string("missing or bad ") + what);
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            lineError(line, std::string("bad ") + what + " \"" + std::string(text) + "\"");
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high)
        lineError(line, std::string(what) + " " + std::to_string(v) + " is out of range");
    return v;
}

// Tells whether target lies strictly below folder; the folder itself does not count. Both paths
// are made canonical first, so links and ".." are followed as far as the path exists. Comparing
// whole components rather than text keeps /discs/ab from passing as a child of /discs/a. A path
// that cannot be resolved counts as outside.
bool isInside(const fs::path& folder, const fs::path& target)
{
    std::error_code ec;
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec)
        return false;
    const fs::path t = fs::weakly_canonical(target, ec);
    if (ec)
        return false;
    auto fi = f.begin(), ti = t.begin();
    for (; fi != f.end(); ++fi, ++ti) {
        if (fi->empty())
            continue; // a trailing separator
        if (ti == t.end() || *fi != *ti)
            return false;
    }
    return ti != t.end();
}

// Backslashes become slashes so that names written on Windows also split into folders elsewhere.
// An absolute name is kept as it is, and a relative one may still climb out through "..", which
// isInside detects later.
fs::path resolve(const fs::path& folder, const std::string& name)
{
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    fs::path p(n);
    return p.is_absolute() ? p : folder / p;
}

// Checks a named file: present and a regular file (after links).
void requireRegular(const fs::path& path, const std::string& name, int line)
{
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st))
        throw ImageError(ImageErrorCode::FileMissing, "the file " + name + " named on line " + std::to_string(line) + " does not exist", line);
    if (!fs::is_regular_file(st))
        throw ImageError(ImageErrorCode::NotRegularFile, "the file " + name + " named on line " + std::to_string(line) + " is not a regular file", line);
}

// A file in `folder` whose name is `stem` + "." + `ext` with the extension in any case.
std::optional<fs::path> findWithExtension(const fs::path& folder, const std::string& stem, std::string_view ext)
{
    // The exact spelling is tried first, which avoids scanning the folder in the usual case and
    // prefers that file when several spellings exist.
    const fs::path exact = folder / (stem + "." + std::string(ext));
    std::error_code ec;
    if (fs::is_regular_file(exact, ec))
        return exact;
    // An empty folder means the current one, and an empty path cannot be iterated. A folder that
    // cannot be opened sets ec, so the loop does not run and nothing is found.
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
    int looked = 0;
    // The entry limit bounds the time spent in a huge folder; a match beyond it is not found.
    for (; !ec && it != end && looked < 100000; it.increment(ec), ++looked) {
        const fs::path name = it->path().filename();
        const std::string ext2 = name.extension().string();
        // The stem must match exactly; only the extension ignores case. The length test, with one
        // more for the dot, comes first because substr(1) on an empty extension would throw.
        if (name.stem().string() == stem && ext2.size() == ext.size() + 1 && iequals(std::string_view(ext2).substr(1), ext) &&
            it->is_regular_file(ec))
            return it->path();
    }
    return std::nullopt;
}

} // namespace

// For these types the size comes from the caller's decodedSize instead of the file system, and the
// parser accepts only AUDIO tracks in them.
bool isDecodedType(CueFileType type)
{
    return type == CueFileType::Wave || type == CueFileType::Mp3 || type == CueFileType::Aiff;
}

const char* cueFileTypeName(CueFileType type)
{
    switch (type) {
    case CueFileType::Binary: return "BINARY";
    case CueFileType::Motorola: return "MOTOROLA";
    case CueFileType::Wave: return "WAVE";
    case CueFileType::Mp3: return "MP3";
    case CueFileType::Aiff: return "AIFF";
    }
    return "BINARY";
}

// The parser does not refuse files outside the sheet's folder. It only marks them, and this list
// gives the caller the chance to decide.
std::vector<fs::path> CueSheet::pathsOutsideFolder() const
{
    std::vector<fs::path> out;
    for (const CueFile& f : files)
        if (f.outsideFolder)
            out.push_back(f.path);
    if (cdTextFileOutsideFolder)
        out.push_back(cdTextFile);
    return out;
}

fs::path sheetBeside(const fs::path& image)
{
    return fileBeside(image, "cue");
}

// Looks in the same folder for the same stem with another extension, in any case. An empty path
// means that nothing was found.
fs::path fileBeside(const fs::path& path, std::string_view ext)
{
    auto found = findWithExtension(path.parent_path(), path.stem().string(), ext);
    return found ? *found : fs::path();
}

CueSheet readCueSheet(const fs::path& sheet, const CueReadOptions& options)
{
    std::error_code ec;
    const fs::file_status st = fs::status(sheet, ec);
    if (ec || !fs::exists(st))
        throw ImageError(ImageErrorCode::FileMissing, "the CUE sheet " + sheet.string() + " does not exist");
    if (!fs::is_regular_file(st))
        throw ImageError(ImageErrorCode::NotRegularFile, "the CUE sheet " + sheet.string() + " is not a regular file");
    // The size is checked before the buffer is allocated, so a huge file given by mistake costs no
    // memory.
    const uint64_t size = fs::file_size(sheet, ec);
    if (ec)
        throw ImageError(ImageErrorCode::Io, "cannot read the CUE sheet " + sheet.string());
    if (size > kMaxCueSheetSize)
        throw ImageError(ImageErrorCode::SheetTooLarge, "the CUE sheet " + sheet.string() + " is larger than 16 MiB");
    std::ifstream in(sheet, std::ios::binary);
    std::string bytes(size, '\0');
    // One test covers both a failed open and a file that became shorter after its size was taken,
    // since either makes the read fail.
    if (!in.read(bytes.data(), std::streamsize(size)))
        throw ImageError(ImageErrorCode::Io, "cannot read the CUE sheet " + sheet.string());
    return parseCueSheet(bytes, sheet.parent_path(), sheet, options);
}

// The folder is the base for relative names. The sheet path may be empty, which only turns off the
// search for a .bin beside the sheet. The size limit is tested again here because the bytes need
// not have come through readCueSheet.
CueSheet parseCueSheet(std::string_view bytes, const fs::path& folder, const fs::path& sheetPath, const CueReadOptions& options)
{
    if (bytes.size() > kMaxCueSheetSize)
        throw ImageError(ImageErrorCode::SheetTooLarge, "the CUE sheet is larger than 16 MiB");
    // A byte order mark left in place would stick to the first command and make it unknown.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // Bytes that are not valid UTF-8 are read as Latin-1, so old sheets with accented names still
    // parse and all later text is UTF-8.
    std::string text = isValidUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes);

    CueSheet sheet;
    std::vector<SheetTrack> tracks;
    std::vector<TextLine> texts;
    std::string catalog;
    std::string cdTextName;
    int cdTextLine = 0;
    int currentFile = -1;
    int session = 1;
    int pendingSession = 0; // a REM SESSION waiting for its TRACK
    // Counts the INDEX lines of each FILE, in step with sheet.files. A FILE whose count is still 0
    // when the next one comes, or at the end, is an error.
    std::vector<int> indexesPerFile;

    size_t pos = 0;
    int lineNo = 0;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string_view raw(text.data() + pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        // Drops the carriage return of a CRLF line end, which would otherwise become part of the
        // last word.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        LineReader line(raw, lineNo);
        const std::string command = upper(line.word());
        if (command.empty()) {
            if (eol == text.size())
                break;
            continue;
        }
        // Taken afresh for each line, because adding a track can move the vector's storage and
        // leave an older pointer dangling.
        SheetTrack* track = tracks.empty() ? nullptr : &tracks.back();
        const bool inTrack = track != nullptr;

        if (command == "REM") {
            // Only REM SESSION has an effect; other remarks are ignored. The new number waits in
            // pendingSession until the next TRACK, so lines in between still belong to the old
            // session. Sessions must rise by one: after session 1 only 2 is accepted.
            if (iequals(line.word(), "SESSION")) {
                const int n = numberOrFail(line.word(), 1, 99, lineNo, "session number");
                if (tracks.empty() && n == 1) {
                    // the first session, said explicitly
                } else if (n != session + 1 || tracks.empty()) {
                    lineError(lineNo, "session " + std::to_string(n) + " does not follow session " + std::to_string(session));
                } else {
                    pendingSession = n;
                }
            }
        } else if (command == "CATALOG") {
            catalog = line.value("catalogue number");
            line.expectEnd();
            if (!isValidMcn(catalog))
                lineError(lineNo, "the CATALOG number is not 13 digits");
        } else if (command == "CDTEXTFILE") {
            cdTextName = line.restValue("CD-Text file name");
            cdTextLine = lineNo;
        } else if (command == "FILE") {
            // The type is the last word; the name may be quoted or, unquoted,
            // hold blanks.
            std::string_view rest = line.remaining();
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t'))
                rest.remove_suffix(1);
            // Splitting at the last blank treats both spellings alike: "My Disc.bin" BINARY and My
            // Disc.bin BINARY each give the type BINARY and the name My Disc.bin.
            const size_t split = rest.find_last_of(" \t");
            if (split == std::string_view::npos)
                lineError(lineNo, "FILE needs a name and a type");
            const std::string type = upper(rest.substr(split + 1));
            std::string_view nameText = rest.substr(0, split);
            while (!nameText.empty() && (nameText.back() == ' ' || nameText.back() == '\t'))
                nameText.remove_suffix(1);
            std::string name;
            if (!nameText.empty() && nameText.front() == '"') {
                // The length test catches a lone quote, which would otherwise serve as both the
                // opening and the closing one.
                if (nameText.size() < 2 || nameText.back() != '"')
                    lineError(lineNo, "FILE name with an unterminated quote");
                name = std::string(nameText.substr(1, nameText.size() - 2));
                // A quote inside the name means that more text followed the closing one, as in "a"
                // "b" BINARY.
                if (name.find('"') != std::string::npos)
                    lineError(lineNo, "unexpected text after the FILE name");
            } else {
                name = std::string(nameText);
            }
            if (name.empty())
                lineError(lineNo, "FILE needs a name");
            CueFile f;
            f.name = name;
            f.line = lineNo;
            if (type == "BINARY")
                f.type = CueFileType::Binary;
            else if (type == "MOTOROLA")
                f.type = CueFileType::Motorola;
            else if (type == "WAVE")
                f.type = CueFileType::Wave;
            else if (type == "MP3")
                f.type = CueFileType::Mp3;
            else if (type == "AIFF")
                f.type = CueFileType::Aiff;
            else
                lineError(lineNo, "unknown FILE type \"" + std::string(rest.substr(split + 1)) + "\"");
            if (currentFile >= 0 && indexesPerFile[size_t(currentFile)] == 0)
                lineError(sheet.files.back().line, "FILE without any INDEX");
            sheet.files.push_back(f);
            indexesPerFile.push_back(0);
            currentFile = int(sheet.files.size()) - 1;
        } else if (command == "TRACK") {
            if (currentFile < 0)
                lineError(lineNo, "TRACK before any FILE");
            // A track is known to be complete only when the next one begins, so the check for
            // INDEX 01 is made here, and once more after the loop for the last track.
            if (inTrack && !std::any_of(track->indexes.begin(), track->indexes.end(), [](const IndexPoint& p) { return p.number == 1; }))
                lineError(track->line, "track " + std::to_string(track->number) + " has no INDEX 01");
            SheetTrack t;
            t.line = lineNo;
            t.number = numberOrFail(line.word(), 1, 99, lineNo, "track number");
            // Numbers start at 1 and rise by one, so a track's number is its place in the list
            // plus one.
            const int expected = tracks.empty() ? 1 : tracks.back().number + 1;
            if (t.number != expected)
                lineError(lineNo, "track " + std::to_string(t.number) + " where track " + std::to_string(expected) + " should follow");
            const std::string mode = upper(line.word());
            line.expectEnd();
            if (mode == "AUDIO") {
                t.format = TrackFormat::Audio;
                t.sectorSize = 2352;
            } else if (mode == "MODE1/2048") {
                t.format = TrackFormat::Mode1;
                t.sectorSize = 2048;
            } else if (mode == "MODE1/2352") {
                t.format = TrackFormat::Mode1;
                t.sectorSize = 2352;
            } else if (mode == "MODE2/2336") {
                t.format = TrackFormat::Mode2;
                t.sectorSize = 2336;
            } else if (mode == "MODE2/2352") {
                t.format = TrackFormat::Mode2;
                t.sectorSize = 2352;
            } else {
                throw ImageError(ImageErrorCode::UnsupportedMode,
                                 "line " + std::to_string(lineNo) + ": the track mode \"" + mode + "\" is not supported", lineNo);
            }
            // Tested against the FILE in force at this line. A track may go on into a later FILE,
            // so INDEX repeats the test for its own file.
            if (isDecodedType(sheet.files[size_t(currentFile)].type) && t.format != TrackFormat::Audio)
                lineError(lineNo, "a " + std::string(cueFileTypeName(sheet.files[size_t(currentFile)].type)) +
                                      " file can only hold AUDIO tracks");
            if (pendingSession) {
                session = pendingSession;
                pendingSession = 0;
            }
            t.session = session;
            tracks.push_back(t);
        } else if (command == "INDEX") {
            if (!inTrack)
                lineError(lineNo, "INDEX before any TRACK");
            IndexPoint p;
            p.line = lineNo;
            p.number = numberOrFail(line.word(), 0, 99, lineNo, "index number");
            p.frames = framesOrFail(line.word(), lineNo);
            line.expectEnd();
            p.file = currentFile;
            if (isDecodedType(sheet.files[size_t(currentFile)].type) && track->format != TrackFormat::Audio)
                lineError(lineNo, "a decoded file can only hold AUDIO tracks");
            if (track->indexes.empty()) {
                if (p.number > 1)
                    lineError(lineNo, "the first index of a track must be 00 or 01");
            } else {
                const IndexPoint& last = track->indexes.back();
                if (p.number != last.number + 1)
                    lineError(lineNo, "index " + std::to_string(p.number) + " does not follow index " + std::to_string(last.number));
                // Equal times are allowed only from INDEX 00 to INDEX 01, which gives a pregap of
                // no length; later indexes must move forward. Across files the times are not
                // compared, since each file starts again at zero.
                if (p.file == last.file && (p.frames < last.frames || (p.frames == last.frames && last.number != 0)))
                    lineError(lineNo, "the index time is not after the previous index");
            }
            if (track->postgapSeen)
                lineError(lineNo, "INDEX after POSTGAP");
            track->indexes.push_back(p);
            ++indexesPerFile[size_t(currentFile)];
        } else if (command == "PREGAP" || command == "POSTGAP") {
            if (!inTrack)
                lineError(lineNo, command + " before any TRACK");
            const int64_t frames = framesOrFail(line.word(), lineNo);
            line.expectEnd();
            // Checked before the value is narrowed to 32 bits below, so the cast cannot lose
            // anything.
            if (frames > kMaxLba)
                lineError(lineNo, command + " is longer than any disc");
            if (command == "PREGAP") {
                if (track->pregapSeen || !track->indexes.empty())
                    lineError(lineNo, "PREGAP must come once, before the track's INDEX lines");
                track->pregapSeen = true;
                track->pregapGenerated = uint32_t(frames);
            } else {
                if (track->postgapSeen)
                    lineError(lineNo, "POSTGAP given twice");
                track->postgapSeen = true;
                track->postgapGenerated = uint32_t(frames);
            }
        } else if (command == "FLAGS") {
            if (!inTrack)
                lineError(lineNo, "FLAGS before any TRACK");
            // Several FLAGS lines for one track add up, since flags are only ever set.
            track->flagsSeen = true;
            while (!line.atEnd()) {
                const std::string flag = upper(line.word());
                if (flag == "DCP")
                    track->flags.dcp = true;
                else if (flag == "4CH")
                    track->flags.fourChannel = true;
                else if (flag == "PRE")
                    track->flags.preEmphasis = true;
                else if (flag == "SCMS")
                    track->flags.scms = true;
                else
                    lineError(lineNo, "unknown flag \"" + flag + "\"");
            }
        } else if (command == "ISRC") {
            if (!inTrack)
                lineError(lineNo, "ISRC before any TRACK");
            std::string isrc = upper(line.value("ISRC"));
            line.expectEnd();
            // Hyphens are only separators: US-S1Z-99-00001 is stored as USS1Z9900001, the 12
            // characters that the check expects.
            isrc.erase(std::remove(isrc.begin(), isrc.end(), '-'), isrc.end());
            if (!isValidIsrc(isrc))
                lineError(lineNo, "the ISRC is not 2 letters, 3 letters or digits and 7 digits");
            track->isrc = isrc;
        } else if (auto field = textField(command)) {
            // Before the first TRACK a text line describes the whole disc and is filed under track
            // 0; after that it belongs to the latest track.
            texts.push_back({inTrack ? track->number : 0, *field, line.restValue("text")});
        } else {
            lineError(lineNo, "unknown command \"" + command + "\"");
        }
        if (eol == text.size())
            break;
    }
    if (pendingSession)
        throw ImageError(ImageErrorCode::SheetSyntax, "REM SESSION without a track after it");
    if (tracks.empty())
        throw ImageError(ImageErrorCode::SheetSyntax, "the sheet has no TRACK");
    if (!std::any_of(tracks.back().indexes.begin(), tracks.back().indexes.end(), [](const IndexPoint& p) { return p.number == 1; }))
        lineError(tracks.back().line, "track " + std::to_string(tracks.back().number) + " has no INDEX 01");
    // There is at least one file here, because a TRACK is refused before any FILE and a sheet
    // without tracks has been refused above.
    if (indexesPerFile.back() == 0)
        lineError(sheet.files.back().line, "FILE without any INDEX");

    // Resolve the files: present, regular, and whether they leave the folder.
    for (CueFile& f : sheet.files) {
        f.path = resolve(folder, f.name);
        std::error_code ec;
        // With a single FILE that cannot be found, a .bin with the sheet's own stem is tried, so
        // game.cue still finds game.bin after a rename. With several files it would be unclear
        // which one is meant. The name as written is kept for messages; only the path changes.
        if (!fs::exists(f.path, ec) && sheet.files.size() == 1 && !sheetPath.empty()) {
            if (auto beside = findWithExtension(sheetPath.parent_path(), sheetPath.stem().string(), "bin"))
                f.path = *beside;
        }
        requireRegular(f.path, f.name, f.line);
        // Must follow the fallback above, so that the mark describes the path really used.
        f.outsideFolder = !isInside(folder, f.path);
        if (isDecodedType(f.type)) {
            if (!options.decodedSize)
                throw ImageError(ImageErrorCode::UnsupportedMode,
                                 "the " + std::string(cueFileTypeName(f.type)) + " file " + f.name + " on line " +
                                     std::to_string(f.line) + " needs the audio decoder",
                                 f.line);
            f.size = options.decodedSize(f.path, f.type);
        } else {
            f.size = fs::file_size(f.path, ec);
            if (ec)
                throw ImageError(ImageErrorCode::Io, "cannot read the size of " + f.name, f.line);
        }
    }

    // Lay the sheet out: segments between index points, each in one file.
    struct Open {
        int track = -1;     // index into tracks
        int file = -1;
        uint64_t byte = 0;  // where the open segment starts in its file
    } open;
    // Both values are needed because tracks in one file can have different sector sizes, so a
    // frame number alone does not give a byte position. The pair is the last known match of the
    // two, and closeAt moves it forward.
    std::vector<uint64_t> fileByte(sheet.files.size(), 0);   // byte of the last index point per file
    std::vector<int64_t> fileFrames(sheet.files.size(), 0);  // its frames
    // The running disc position. It grows with each extent and also with session gaps, which have
    // no extent, so the extents can leave holes between sessions.
    int64_t lba = 0;
    std::vector<std::vector<int64_t>> indexLba(tracks.size());
    std::vector<int64_t> pregapStart(tracks.size()), endLba(tracks.size());

    // Adds sectors that exist in no file, marked by file -1, and advances the disc position. A
    // count of 0 adds no extent.
    auto generated = [&](uint32_t count) {
        if (count == 0)
            return;
        sheet.extents.push_back({int32_t(lba), count, -1, 0, 2352, 2352});
        lba += count;
        if (lba > kMaxLba)
            throw ImageError(ImageErrorCode::InvalidTrackTable, "the sheet's tracks reach beyond any disc");
    };
    // Adds the bytes from fromByte up to toByte of one file as sectors of track t. An empty range
    // adds nothing, as when INDEX 00 and INDEX 01 share a time.
    auto emit = [&](int file, uint64_t fromByte, uint64_t toByte, const SheetTrack& t, bool lastOfFile) {
        if (toByte <= fromByte)
            return;
        const uint64_t bytes = toByte - fromByte;
        uint64_t sectors = bytes / t.sectorSize;
        uint32_t lastBytes = t.sectorSize;
        if (bytes % t.sectorSize) {
            // Only audio that runs to the end of its file may stop inside a sector. With 24520
            // bytes left, 10 full sectors take 23520, so the extent has 11 sectors and lastBytes
            // is 1000.
            if (t.format != TrackFormat::Audio || !lastOfFile)
                throw ImageError(ImageErrorCode::PartialDataSector,
                                 "track " + std::to_string(t.number) + " does not end on a whole sector of " + sheet.files[size_t(file)].name,
                                 t.line);
            ++sectors;
            lastBytes = uint32_t(bytes % t.sectorSize);
        }
        // Written as a subtraction so that a very large sector count cannot overflow the sum. The
        // test comes before the position is narrowed to 32 bits.
        if (int64_t(sectors) > kMaxLba - lba)
            throw ImageError(ImageErrorCode::InvalidTrackTable, "the sheet's tracks reach beyond any disc");
        sheet.extents.push_back({int32_t(lba), uint32_t(sectors), file, fromByte, t.sectorSize, lastBytes});
        lba += int64_t(sectors);
    };
    // Closes the open segment at (file, frames): the rest of its file when
    // the point lies in a later file, then that file's start.
    auto closeAt = [&](int file, int64_t frames, int line) {
        if (open.track < 0) {
            // The first index of the sheet: the file's start before it
            // belongs to the first track as its pregap.
            return;
        }
        const SheetTrack& t = tracks[size_t(open.track)];
        const uint64_t size = sheet.files[size_t(open.file)].size;
        if (file == open.file) {
            // Counts on from the last known point with the open track's sector size. With 1000
            // frames of 2048 bytes and then an audio track, frame 1500 lies at 1000 * 2048 + 500 *
            // 2352 = 3224000.
            const uint64_t to = fileByte[size_t(file)] + uint64_t(frames - fileFrames[size_t(file)]) * t.sectorSize;
            if (to > size)
                throw ImageError(ImageErrorCode::TrackPastFileEnd,
                                 "line " + std::to_string(line) + ": the index lies beyond the end of " + sheet.files[size_t(file)].name, line);
            emit(open.file, open.byte, to, t, false);
            fileByte[size_t(file)] = to;
            fileFrames[size_t(file)] = frames;
            return;
        }
        emit(open.file, open.byte, size, t, true);
        for (int between = open.file + 1; between < file; ++between)
            emit(between, 0, sheet.files[size_t(between)].size, t, true);
        // The part of the new file before this index still belongs to the open track and uses its
        // sector size. A point at 00:00:00 gives 0, so nothing is emitted.
        const uint64_t to = uint64_t(frames) * t.sectorSize;
        if (to > sheet.files[size_t(file)].size)
            throw ImageError(ImageErrorCode::TrackPastFileEnd,
                             "line " + std::to_string(line) + ": the index lies beyond the end of " + sheet.files[size_t(file)].name, line);
        emit(file, 0, to, t, false);
        fileByte[size_t(file)] = to;
        fileFrames[size_t(file)] = frames;
    };

    int sessionOfPrevious = 1;
    for (size_t k = 0; k < tracks.size(); ++k) {
        const SheetTrack& t = tracks[k];
        for (size_t i = 0; i < t.indexes.size(); ++i) {
            const IndexPoint& p = t.indexes[i];
            if (open.track >= 0 && p.file < open.file)
                lineError(p.line, "the index lies in an earlier FILE");
            // Parsing compares times only within one track, so this covers the step between
            // tracks. It also keeps the frame difference in closeAt from going negative and
            // wrapping when cast to unsigned.
            if (open.track >= 0 && p.file == open.file && p.frames < fileFrames[size_t(p.file)])
                lineError(p.line, "the index time is before the previous track's");
            if (open.track < 0 && p.file != 0)
                lineError(p.line, "the first index must lie in the first FILE");
            // Must come first: it emits the sectors up to this point, so that lba is where the old
            // track's file data ends before any gap is added.
            closeAt(p.file, p.frames, p.line);
            if (i == 0) {
                if (k > 0) {
                    // At a track's first index the order on the disc is the old track's postgap,
                    // then the session gap, then the new track's pregap. The postgap counts as
                    // part of the old track, so its end is taken after it; the session gap belongs
                    // to neither.
                    generated(tracks[k - 1].postgapGenerated);
                    endLba[k - 1] = lba;
                }
                if (t.session != sessionOfPrevious) {
                    lba += sessionGap(sessionOfPrevious);
                    sessionOfPrevious = t.session;
                    if (lba > kMaxLba)
                        throw ImageError(ImageErrorCode::InvalidTrackTable, "the sheet's tracks reach beyond any disc");
                }
                // Taken before the generated pregap. If the previous track ends at 1000 and PREGAP
                // is 00:02:00, the pregap starts at 1000 and the first index lands on 1150.
                pregapStart[k] = lba;
                generated(t.pregapGenerated);
                // closeAt did nothing here as no segment was open, so the bounds check, the extent
                // and the file position are handled at this point. With the first index at
                // 00:02:00, 150 sectors are emitted from the file's start and the index lands on
                // 150.
                if (open.track < 0) {
                    // The first file's start up to the sheet's first index point.
                    if (uint64_t(p.frames) * t.sectorSize > sheet.files[size_t(p.file)].size)
                        throw ImageError(ImageErrorCode::TrackPastFileEnd,
                                         "line " + std::to_string(p.line) + ": the index lies beyond the end of " +
                                             sheet.files[size_t(p.file)].name,
                                         p.line);
                    emit(p.file, 0, uint64_t(p.frames) * t.sectorSize, t, false);
                    fileByte[size_t(p.file)] = uint64_t(p.frames) * t.sectorSize;
                    fileFrames[size_t(p.file)] = p.frames;
                }
            }
            indexLba[k].push_back(lba);
            open.track = int(k);
            open.file = p.file;
            // The next segment starts at this index point, whose byte closeAt or the first-index
            // branch has just stored.
            open.byte = fileByte[size_t(p.file)];
        }
    }
    {
        const SheetTrack& t = tracks[size_t(open.track)];
        // No further index closes the last track, so it runs to the end of its file and then takes
        // its postgap.
        emit(open.file, open.byte, sheet.files[size_t(open.file)].size, t, true);
        for (size_t between = size_t(open.file) + 1; between < sheet.files.size(); ++between)
            emit(int(between), 0, sheet.files[between].size, t, true);
        generated(t.postgapGenerated);
        endLba.back() = lba;
    }

    // The track table.
    Disc& disc = sheet.disc;
    disc.mcn = catalog;
    for (size_t k = 0; k < tracks.size(); ++k) {
        const SheetTrack& s = tracks[k];
        // Session numbers never fall from one track to the next, so comparing with the last
        // session is enough to see a new one begin.
        if (disc.sessions.empty() || disc.sessions.back().number != s.session)
            disc.sessions.push_back(CdSession{s.session, {}});
        CdTrack t;
        t.number = s.number;
        t.format = s.format;
        t.sectorSize = s.sectorSize;
        t.flags = s.flags;
        t.isrc = s.isrc;
        const bool hasIndex0 = s.indexes.front().number == 0;
        // INDEX 01 is the track's start. If INDEX 00 is present it comes first in the list and
        // INDEX 01 is second; the loop below takes the indexes from 02 on.
        t.start = int32_t(indexLba[k][hasIndex0 ? 1 : 0]);
        t.pregapStart = int32_t(pregapStart[k]);
        // The sheet's first index of a file-start track without INDEX 00:
        // the file's start before INDEX 01 is its pregap too.
        if (k == 0)
            t.pregapStart = 0;
        for (size_t i = hasIndex0 ? 2 : 1; i < indexLba[k].size(); ++i)
            t.indexes.push_back(int32_t(indexLba[k][i]));
        t.end = int32_t(endLba[k]);
        t.postgap = s.postgapGenerated;
        // Catches a track whose INDEX 01 is at the very end of its data, or at the same place as
        // the next track's first index.
        if (t.start >= t.end)
            throw ImageError(ImageErrorCode::TrackPastFileEnd,
                             "track " + std::to_string(t.number) + " has no sectors after its INDEX 01", s.line);
        // The first track of each session has the standard pregap before
        // what the sheet holds.
        if (disc.sessions.back().tracks.empty())
            t.pregapStart -= kFirstPregap;
        disc.sessions.back().tracks.push_back(t);
    }

    // CD-Text: the packs of CDTEXTFILE, then the text lines over them.
    if (!cdTextName.empty()) {
        sheet.cdTextFile = resolve(folder, cdTextName);
        requireRegular(sheet.cdTextFile, cdTextName, cdTextLine);
        sheet.cdTextFileOutsideFolder = !isInside(folder, sheet.cdTextFile);
        // Errors from reading or decoding the packs know nothing of the sheet, so they are thrown
        // again with the same code and the CDTEXTFILE line added.
        try {
            disc.cdTextPacks = readCdtFile(sheet.cdTextFile);
            if (!disc.cdTextPacks.empty())
                disc.cdText = decodeCdText(disc.cdTextPacks).text;
        } catch (const ImageError& e) {
            throw ImageError(e.code(), "line " + std::to_string(cdTextLine) + ": " + e.what(), cdTextLine);
        }
    }
    // Applied in sheet order, so when a field is given twice for a track the later line stands.
    for (const TextLine& l : texts)
        disc.cdText.entry(l.track).field(l.field) = l.value;
    if (!texts.empty())
        disc.cdTextPacks.clear(); // the packs no longer say what the texts say
    // Comes last, so that it sees the complete disc with its gaps, sessions and merged texts.
    validateDisc(disc);
    return sheet;
}

} // namespace pyrovane::images
