/*
 * Converts disc and track texts to CD-Text packs and back, and moves packs to and from plain
 * bytes. encodeCdText gathers each kind of text as Items, lets PackWriter cut them into packs, and
 * ends with size packs built from the writer's counts. decodeCdText first scans the size packs to
 * choose one block and its character code, then sorts that block's packs and rebuilds the texts
 * type by type. A pack is four header bytes, twelve payload bytes and a two-byte CRC.
 */
#include "engine/images/cd_text.h"

#include "engine/images/crc16.h"
#include "engine/images/image_error.h"
#include "engine/images/text_encoding.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace pyrovane::images {

namespace {

constexpr uint8_t kTypeTitle = 0x80;
constexpr uint8_t kTypeDiscId = 0x86;
constexpr uint8_t kTypeGenre = 0x87;
constexpr uint8_t kTypeToc = 0x88;
constexpr uint8_t kTypeClosed = 0x8D;
constexpr uint8_t kTypeCode = 0x8E;
constexpr uint8_t kTypeSize = 0x8F;
constexpr size_t kPayload = 12;
// The block number in a pack has three bits, so at most eight blocks can occur.
constexpr size_t kMaxPacks = 8 * kMaxPacksPerBlock;
constexpr size_t kMaxCdtFile = 64 * 1024;

// The order is part of the format: index i is added to kTypeTitle to form the pack types 0x80 to
// 0x85.
constexpr CdTextField kFields[] = {CdTextField::Title, CdTextField::Performer, CdTextField::Songwriter,
                                   CdTextField::Composer, CdTextField::Arranger, CdTextField::Message};

// The const entry() returns a reference to this for an unknown track, so it must outlive the call.
const CdTextEntry kNoTexts{};

struct Item {
    int track;
    std::string bytes; // encoded text with its terminator
};

class PackWriter {
public:
    explicit PackWriter(bool doubleByte) : doubleByte_(doubleByte) {}

    // Streams the items of one pack type into packs: each pack names the
    // track its first byte belongs to and how many characters of that text
    // went into the packs before (15 for 15 or more).
    void add(uint8_t type, const std::vector<Item>& items, bool doubleByteText)
    {
        std::string stream;
        std::vector<size_t> starts;
        for (const Item& it : items) {
            starts.push_back(stream.size());
            stream += it.bytes;
        }
        const size_t unit = doubleByteText ? 2 : 1;
        for (size_t at = 0; at < stream.size(); at += kPayload) {
            // Finds the item that byte `at` falls in: the last one starting at or before it. With
            // starts 0, 6 and 20 and at = 12, upper_bound stops at index 2, so k is 1 and 6 bytes
            // of that item are already in earlier packs. The first start is 0, so the subtraction
            // cannot go below zero.
            size_t k = size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
            const size_t inherited = at - starts[k];
            const uint8_t position = uint8_t(std::min<size_t>(inherited / unit, 15));
            CdTextPack p{};
            p[0] = type;
            p[1] = uint8_t(items[k].track);
            // Bit 7 marks double-byte text and the low four bits hold the position; bits 4 to 6,
            // the block number, stay 0 because only one block is written.
            p[3] = uint8_t((doubleByteText ? 0x80 : 0x00) | position);
            // The last pack may be partly filled; the rest keeps the zeros from its
            // initialization.
            const size_t n = std::min(kPayload, stream.size() - at);
            std::memcpy(p.data() + 4, stream.data() + at, n);
            push(p);
        }
    }

    void push(CdTextPack p)
    {
        p[2] = uint8_t(packs_.size()); // wraps past 255; the size check refuses that
        // The CRC covers the sequence number, so sealing has to follow its assignment.
        sealPack(p);
        if (p[0] >= kTypeTitle)
            ++counts_[p[0] - kTypeTitle];
        packs_.push_back(p);
    }

    std::vector<CdTextPack>& packs() { return packs_; }
    // The size record has one byte for each count, so larger counts are held at 255.
    uint8_t count(int typeIndex) const { return uint8_t(std::min(counts_[typeIndex], 255)); }
    bool doubleByte() const { return doubleByte_; }

private:
    bool doubleByte_;
    std::vector<CdTextPack> packs_;
    int counts_[16] = {};
};

// The terminator is as wide as a character, because the decoder looks for the end in steps of that
// width.
std::string terminated(std::string bytes, bool doubleByte)
{
    bytes.push_back('\0');
    if (doubleByte)
        bytes.push_back('\0');
    return bytes;
}

std::string decodeText(const std::string& bytes, CdTextCharset charset)
{
    return charset == CdTextCharset::MsJis ? msJisToUtf8(bytes) : latin1ToUtf8(bytes);
}

} // namespace

std::string& CdTextEntry::field(CdTextField f)
{
    switch (f) {
    case CdTextField::Title: return title;
    case CdTextField::Performer: return performer;
    case CdTextField::Songwriter: return songwriter;
    case CdTextField::Composer: return composer;
    case CdTextField::Arranger: return arranger;
    case CdTextField::Message: return message;
    }
    return title;
}

const std::string& CdTextEntry::field(CdTextField f) const
{
    // The cast only reuses the switch to pick a member; nothing is written, and the result is
    // const again.
    return const_cast<CdTextEntry*>(this)->field(f);
}

bool CdTextEntry::empty() const
{
    return title.empty() && performer.empty() && songwriter.empty() && composer.empty() && arranger.empty() &&
           message.empty() && code.empty();
}

bool CdText::empty() const
{
    if (!disc.empty() || !discId.empty() || genreCode != 0 || !genreText.empty() || !closedInfo.empty() || !toc.empty())
        return false;
    for (const auto& [n, e] : tracks)
        if (!e.empty())
            return false;
    return true;
}

const CdTextEntry& CdText::entry(int track) const
{
    if (track == 0)
        return disc;
    auto it = tracks.find(track);
    return it == tracks.end() ? kNoTexts : it->second;
}

// Unlike the const version, this one creates the track when it is missing, so merely reading
// through it adds an empty entry.
CdTextEntry& CdText::entry(int track)
{
    return track == 0 ? disc : tracks[track];
}

void sealPack(CdTextPack& pack)
{
    // The CRC covers the four header bytes and the payload, and is stored high byte first.
    const uint16_t crc = invertedCrc16(pack.data(), 16);
    pack[16] = uint8_t(crc >> 8);
    pack[17] = uint8_t(crc);
}

bool packCrcOk(const CdTextPack& pack)
{
    const uint16_t crc = invertedCrc16(pack.data(), 16);
    return pack[16] == uint8_t(crc >> 8) && pack[17] == uint8_t(crc);
}

std::vector<CdTextPack> encodeCdText(const CdText& text, const CdTextEncoding& how)
{
    if (how.firstTrack < 1 || how.lastTrack > 99 || how.firstTrack > how.lastTrack)
        throw ImageError(ImageErrorCode::InvalidTrackTable, "CD-Text needs tracks numbered 1 to 99");
    // One text outside Latin-1 switches all six text types, because the size record has a single
    // character code for the block. Track 0 is the disc; the numbers between it and firstTrack are
    // skipped.
    bool latin1 = true;
    for (int t = 0; t <= how.lastTrack && latin1; ++t) {
        if (t != 0 && t < how.firstTrack)
            continue;
        for (CdTextField f : kFields)
            latin1 = latin1 && fitsLatin1(text.entry(t).field(f));
    }
    // Without permission for double bytes, the texts go through utf8ToLatin1 even when they do not
    // fit.
    const bool doubleByte = !latin1 && how.allowDoubleByte;
    PackWriter writer(doubleByte);

    auto tracksOf = [&](auto textOf, bool dbl) {
        std::vector<Item> items;
        bool any = false;
        for (int t = 0; t <= how.lastTrack; ++t) {
            if (t != 0 && t < how.firstTrack)
                continue;
            const std::string& s = textOf(text.entry(t));
            any = any || !s.empty();
            // A track's text equal to the track before's is a TAB: "the same
            // as before" (the disc's text is not a track's before).
            if (t > how.firstTrack && !s.empty() && s == textOf(text.entry(t - 1)))
                items.push_back({t, terminated(dbl ? std::string("\t\t") : std::string("\t"), dbl)});
            else
                items.push_back({t, terminated(dbl ? utf8ToMsJis(s) : utf8ToLatin1(s), dbl)});
        }
        // As long as one text exists, tracks without any still contribute a bare terminator,
        // because the decoder finds the track number by counting terminators. A type with no text
        // at all is dropped whole.
        if (!any)
            items.clear();
        return items;
    };
    for (int i = 0; i < 6; ++i) {
        auto items = tracksOf([&](const CdTextEntry& e) -> const std::string& { return e.field(kFields[i]); }, doubleByte);
        if (!items.empty())
            writer.add(uint8_t(kTypeTitle + i), items, doubleByte);
    }
    if (!text.discId.empty())
        writer.add(kTypeDiscId, {{0, terminated(utf8ToLatin1(text.discId), false)}}, false);
    if (text.genreCode != 0 || !text.genreText.empty()) {
        // The terminator is added to the text alone; the two code bytes before it are binary and
        // may themselves be zero.
        std::string bytes;
        bytes.push_back(char(text.genreCode >> 8));
        bytes.push_back(char(text.genreCode & 0xFF));
        bytes += terminated(utf8ToLatin1(text.genreText), false);
        writer.add(kTypeGenre, {{0, bytes}}, false);
    }
    if (!text.closedInfo.empty())
        writer.add(kTypeClosed, {{0, terminated(utf8ToLatin1(text.closedInfo), false)}}, false);
    if (!text.toc.empty()) {
        // One pack of first, last and lead-out, then four track starts a
        // pack, each pack naming its first track.
        const CdTextToc& toc = text.toc;
        CdTextPack head{};
        head[0] = kTypeToc;
        head[4] = uint8_t(toc.firstTrack);
        head[5] = uint8_t(toc.lastTrack);
        for (int i = 0; i < 3; ++i)
            head[7 + i] = uint8_t(toc.leadOut[i]);
        writer.push(head);
        // With firstTrack 1 and ten starts, three packs are written, naming tracks 1, 5 and 9.
        // Four starts of three bytes fill a payload exactly.
        for (size_t at = 0; at < toc.starts.size(); at += 4) {
            CdTextPack p{};
            p[0] = kTypeToc;
            p[1] = uint8_t(toc.firstTrack + int(at));
            for (size_t k = 0; k < 4 && at + k < toc.starts.size(); ++k)
                for (int i = 0; i < 3; ++i)
                    p[4 + 3 * k + size_t(i)] = uint8_t(toc.starts[at + k][size_t(i)]);
            writer.push(p);
        }
    }
    {
        // Codes stay single-byte even when the other texts are double-byte, and decodeCdText reads
        // them that way.
        auto items = tracksOf([](const CdTextEntry& e) -> const std::string& { return e.code; }, false);
        if (!items.empty())
            writer.add(kTypeCode, items, false);
    }

    // The three size packs are counted before they exist, since they share the block's limit.
    // Without any text the result is empty, not three lone size packs.
    const size_t total = writer.packs().size() + 3;
    if (writer.packs().empty())
        return {};
    if (total > size_t(kMaxPacksPerBlock))
        throw ImageError(ImageErrorCode::CdTextTooLarge, "more CD-Text than a lead-in holds");

    // Size information: three packs whose payloads form one 36-byte record.
    uint8_t record[36] = {};
    // Byte k of the record ends up in size pack k / 12 at offset 4 + k % 12. The language at 28 is
    // thus byte 8 of the third pack, where decodeCdText looks for block 0.
    record[0] = doubleByte ? 0x80 : 0x00;
    record[1] = uint8_t(how.firstTrack);
    record[2] = uint8_t(how.lastTrack);
    record[3] = text.copyrighted ? 0x03 : 0x00;
    for (int i = 0; i < 15; ++i)
        record[4 + i] = writer.count(i);
    // Set by hand because the size packs are pushed, and counted, only after the record is built.
    record[4 + 15] = 3;
    // Numbering starts at 0, so this is the sequence number of the last pack: 19 for 20 packs.
    record[20] = uint8_t(total - 1);
    record[28] = text.language;
    for (int k = 0; k < 3; ++k) {
        CdTextPack p{};
        p[0] = kTypeSize;
        p[1] = uint8_t(k);
        std::memcpy(p.data() + 4, record + 12 * k, kPayload);
        writer.push(p);
    }
    return writer.packs();
}

CdTextDecoded decodeCdText(const std::vector<CdTextPack>& input)
{
    CdTextDecoded out;
    // Packs beyond the limit are not examined, only counted as skipped.
    const size_t n = std::min(input.size(), kMaxPacks);
    out.packsSkipped = int(input.size() - n);

    // Blocks, their languages and character codes from the size packs.
    uint8_t language[8] = {}, charset[8] = {};
    bool haveSize[8] = {}, present[8] = {};
    // This needs a pass of its own, since the size packs may come after the texts whose character
    // code they give.
    for (size_t i = 0; i < n; ++i) {
        const CdTextPack& p = input[i];
        const int block = (p[3] >> 4) & 7;
        if (p[0] < kTypeTitle || p[0] > kTypeSize)
            continue;
        present[block] = true;
        if (p[0] == kTypeSize && p[1] <= 2) {
            if (p[1] == 0) {
                charset[block] = p[4];
                haveSize[block] = true;
            }
            // The third size pack lists one language for each of the eight blocks, at record bytes
            // 28 to 35; block 7 reads byte 15, the last of the payload.
            if (p[1] == 2)
                language[block] = p[4 + 28 - 24 + block];
        }
    }
    // The first block with language code 0x09 is preferred, otherwise the lowest-numbered block
    // present. Only that block is decoded.
    int chosen = -1;
    for (int b = 0; b < 8; ++b)
        if (present[b] && language[b] == 0x09) {
            chosen = b;
            break;
        }
    for (int b = 0; b < 8 && chosen < 0; ++b)
        if (present[b])
            chosen = b;
    if (chosen < 0)
        throw ImageError(ImageErrorCode::CdTextCorrupt, "no usable CD-Text pack");

    std::vector<CdTextPack> block;
    for (size_t i = 0; i < n; ++i) {
        const CdTextPack& p = input[i];
        // Two zero CRC bytes are taken to mean that no CRC was stored. A pack that fails its CRC
        // is counted in crcErrors but still used.
        const bool crcStored = p[16] != 0 || p[17] != 0;
        if (p[0] < kTypeTitle || p[0] > kTypeSize || ((p[3] >> 4) & 7) != chosen) {
            ++out.packsSkipped;
            continue;
        }
        if (crcStored && !packCrcOk(p))
            ++out.crcErrors;
        block.push_back(p);
    }
    // Texts run on from pack to pack, so order matters. The stable sort leaves packs with equal
    // numbers in the order they arrived.
    std::stable_sort(block.begin(), block.end(), [](const CdTextPack& a, const CdTextPack& b) { return a[2] < b[2]; });

    // Without a first size pack, bit 7 in any pack of the six text types decides instead.
    bool doubleByte = haveSize[chosen] ? charset[chosen] == 0x80 : false;
    if (!haveSize[chosen])
        for (const CdTextPack& p : block)
            if (p[0] <= 0x85 && (p[3] & 0x80))
                doubleByte = true;
    out.charset = doubleByte ? CdTextCharset::MsJis : CdTextCharset::Latin1;
    out.text.language = haveSize[chosen] ? language[chosen] : 0x09;

    for (const CdTextPack& p : block) {
        if (p[0] == kTypeSize && p[1] == 0)
            out.text.copyrighted = p[7] == 0x03;
    }

    // Texts of one pack type: each pack says which track its first text
    // belongs to, so a missing pack costs only the texts it carried.
    auto texts = [&](uint8_t type, bool dbl) {
        // partial holds texts still waiting for their terminator, done the finished ones. The
        // first finished text of a track stays, so a repeated pack does not replace it.
        std::map<int, std::string> done, partial;
        const size_t unit = dbl ? 2 : 1;
        for (const CdTextPack& p : block) {
            if (p[0] != type)
                continue;
            int cur = p[1] & 0x7F;
            // Position 0 means the text starts in this pack, so a remnant left by a lost pack is
            // thrown away.
            if ((p[3] & 0x0F) == 0)
                partial[cur].clear();
            for (size_t at = 4; at + unit <= 16; at += unit) {
                // A payload "Hi", 0, "Yo", 0 in a pack naming track 3 gives track 3 "Hi" and track
                // 4 "Yo". The zeros that pad the pack then make empty texts for the following
                // tracks, which store ignores.
                const bool end = p[at] == 0 && (unit == 1 || p[at + 1] == 0);
                if (end) {
                    if (partial.count(cur) && !done.count(cur))
                        done[cur] = partial[cur];
                    else if (!done.count(cur))
                        done[cur] = std::string();
                    partial.erase(cur);
                    ++cur;
                    if (cur > 99)
                        break;
                    continue;
                }
                partial[cur].append(reinterpret_cast<const char*>(p.data() + at), unit);
            }
        }
        // A text whose terminator was lost is kept as far as it was read, unless the track already
        // has a finished one.
        for (auto& [t, s] : partial)
            if (!done.count(t) && !s.empty())
                done[t] = s;
        return done;
    };

    auto store = [&](const std::map<int, std::string>& raw, bool dbl, auto assign) {
        const std::string tab = dbl ? std::string("\t\t") : std::string("\t");
        std::string previous;
        for (const auto& [t, bytes] : raw) {
            if (t > 99)
                continue;
            // The map runs in track order and previous holds the resolved text, so a chain works:
            // "A", TAB, TAB gives "A" to three tracks.
            std::string value = bytes == tab ? previous : decodeText(bytes, dbl ? CdTextCharset::MsJis : CdTextCharset::Latin1);
            previous = value;
            // Empty values are not assigned, since the assignment would create the track.
            if (!value.empty())
                assign(t, value);
        }
    };
    for (int i = 0; i < 6; ++i) {
        const CdTextField f = kFields[i];
        store(texts(uint8_t(kTypeTitle + i), doubleByte), doubleByte,
              [&](int t, const std::string& v) { out.text.entry(t).field(f) = v; });
    }
    store(texts(kTypeCode, false), false, [&](int t, const std::string& v) { out.text.entry(t).code = v; });
    {
        auto ids = texts(kTypeDiscId, false);
        if (ids.count(0))
            out.text.discId = latin1ToUtf8(ids[0]);
        auto closed = texts(kTypeClosed, false);
        if (closed.count(0))
            out.text.closedInfo = latin1ToUtf8(closed[0]);
    }
    {
        // Genre: two binary bytes, then text, across the type's packs.
        std::string stream;
        // The genre does not go through texts(), which would take a zero byte in the binary code
        // for a terminator. For the same reason the search for the end starts at byte 2.
        for (const CdTextPack& p : block)
            if (p[0] == kTypeGenre)
                stream.append(reinterpret_cast<const char*>(p.data() + 4), kPayload);
        if (stream.size() >= 2) {
            out.text.genreCode = uint16_t(uint8_t(stream[0]) << 8 | uint8_t(stream[1]));
            const size_t end = stream.find('\0', 2);
            out.text.genreText = latin1ToUtf8(stream.substr(2, end == std::string::npos ? std::string::npos : end - 2));
        }
    }
    for (const CdTextPack& p : block) {
        if (p[0] != kTypeToc)
            continue;
        CdTextToc& toc = out.text.toc;
        if (p[1] == 0) {
            toc.firstTrack = p[4];
            toc.lastTrack = p[5];
            for (int i = 0; i < 3; ++i)
                toc.leadOut[i] = p[7 + i];
        } else if (toc.lastTrack >= toc.firstTrack && toc.firstTrack >= 1 && toc.lastTrack <= 99 && p[1] >= toc.firstTrack) {
            const size_t count = size_t(toc.lastTrack - toc.firstTrack + 1);
            toc.starts.resize(count);
            for (size_t k = 0; k < 4; ++k) {
                // With firstTrack 1, a pack naming track 5 fills indexes 4 to 7. The last pack may
                // have unused places, which fall outside count and are ignored.
                const size_t index = size_t(p[1] - toc.firstTrack) + k;
                if (index < count)
                    toc.starts[index] = {p[4 + 3 * k], p[5 + 3 * k], p[6 + 3 * k]};
            }
        }
    }
    // Tracks that ended up with no text at all are not kept.
    for (auto it = out.text.tracks.begin(); it != out.text.tracks.end();)
        it = it->second.empty() ? out.text.tracks.erase(it) : std::next(it);
    return out;
}

std::vector<CdTextPack> packsFromBytes(const uint8_t* data, size_t size)
{
    size_t skip = 0, body = size;
    // The remainder tells which extras surround the packs. With 18-byte packs, 41 bytes leave 5,
    // so 4 are skipped and 36 remain, which is two packs. Empty input gives no packs.
    switch (size % kCdTextPackSize) {
    case 0: break;
    case 1: body = size - 1; break;                 // trailing zero byte
    case 4: skip = 4; body = size - 4; break;       // header
    case 5: skip = 4; body = size - 5; break;       // header and trailing zero
    default:
        throw ImageError(ImageErrorCode::CdTextCorrupt, "CD-Text data is not a whole number of packs");
    }
    if (body / kCdTextPackSize > kMaxPacks)
        throw ImageError(ImageErrorCode::CdTextCorrupt, "more CD-Text packs than a disc can hold");
    std::vector<CdTextPack> packs(body / kCdTextPackSize);
    for (size_t i = 0; i < packs.size(); ++i)
        std::memcpy(packs[i].data(), data + skip + i * kCdTextPackSize, kCdTextPackSize);
    return packs;
}

// Writes neither header nor trailing zero, which packsFromBytes accepts as remainder 0.
std::vector<uint8_t> cdtFileBytes(const std::vector<CdTextPack>& packs)
{
    std::vector<uint8_t> out;
    out.reserve(packs.size() * kCdTextPackSize);
    for (const CdTextPack& p : packs)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<CdTextPack> readCdtFile(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        throw ImageError(ImageErrorCode::FileMissing, "cannot open the CD-Text file " + file.string());
    // Tested before the buffer is allocated, so an oversized file costs no memory.
    if (size > kMaxCdtFile)
        throw ImageError(ImageErrorCode::CdTextCorrupt, "the CD-Text file " + file.string() + " is larger than any lead-in");
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    // A stream that failed to open and a file that became shorter both end here, because read
    // fails in either case.
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        throw ImageError(ImageErrorCode::Io, "cannot read the CD-Text file " + file.string());
    return packsFromBytes(bytes.data(), bytes.size());
}

} // namespace pyrovane::images
