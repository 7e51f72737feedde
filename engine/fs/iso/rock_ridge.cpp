/*
 * Builds system use entries as byte strings, each opened by the same four-byte header and filled
 * in by its own builder. The builders share no state. A record's entries are gathered in order,
 * then inlineCount decides how many stay in the record and how many move to the area a CE entry
 * points to.
 */
#include "engine/fs/iso/rock_ridge.h"
#include "engine/fs/iso_standard_texts.h"

namespace pyrovane::fs::iso::rr {

namespace {

// The length covers the whole entry, these four bytes included, and is stored in one byte, so
// callers must keep it within 255.
Bytes head(const char* sig, size_t length)
{
    Bytes b;
    b.push_back(sig[0]);
    b.push_back(sig[1]);
    b.push_back(static_cast<char>(length));
    b.push_back(1);
    return b;
}

} // namespace

Bytes sp()
{
    Bytes b = head("SP", 7);
    b.push_back(static_cast<char>(0xBE));
    b.push_back(static_cast<char>(0xEF));
    b.push_back(0);
    return b;
}

Bytes er()
{
    static constexpr std::string_view id = "RRIP_1991A";
    static constexpr std::string_view des =
        "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
    const std::string_view src = rockRidgeSourceText();
    Bytes b = head("ER", 8 + id.size() + des.size() + src.size());
    b.push_back(static_cast<char>(id.size()));
    b.push_back(static_cast<char>(des.size()));
    b.push_back(static_cast<char>(src.size()));
    b.push_back(1);
    b.append(id);
    b.append(des);
    b.append(src);
    return b;
}

Bytes ce(uint32_t block, uint32_t offset, uint32_t length)
{
    Bytes b = head("CE", kCeLength);
    appendBoth32(b, block);
    appendBoth32(b, offset);
    appendBoth32(b, length);
    return b;
}

Bytes px(uint32_t mode, uint32_t links, uint32_t serial)
{
    Bytes b = head("PX", 44);
    appendBoth32(b, mode);
    appendBoth32(b, links);
    appendBoth32(b, 0); // uid
    appendBoth32(b, 0); // gid
    appendBoth32(b, serial);
    return b;
}

Bytes tf(const FileTime& created, const FileTime& modified, const FileTime& accessed)
{
    Bytes b = head("TF", 5 + 3 * 7);
    // The loop below must append the dates in the order of these flag bits.
    b.push_back(0x07); // creation, modification, access; 7-byte form
    for (const FileTime* t : {&created, &modified, &accessed}) {
        uint8_t d[7];
        putRecordDate(d, *t);
        b.append(reinterpret_cast<const char*>(d), 7);
    }
    return b;
}

std::vector<Bytes> nm(std::string_view name)
{
    // 250 plus the 5 bytes before the text fills the length byte exactly; a 300-byte name gives
    // entries of 255 and 55 bytes.
    constexpr size_t kChunk = 250;
    std::vector<Bytes> out;
    // Runs at least once, so an empty name still yields one entry.
    do {
        std::string_view chunk = name.substr(0, kChunk);
        name.remove_prefix(chunk.size());
        Bytes b = head("NM", 5 + chunk.size());
        b.push_back(name.empty() ? 0 : 1);
        b.append(chunk);
        out.push_back(std::move(b));
    } while (!name.empty());
    return out;
}

size_t inlineCount(const std::vector<Bytes>& entries, size_t room)
{
    size_t total = 0;
    for (const auto& e : entries)
        total += e.size();
    if (total <= room)
        return entries.size();
    // Room for the CE entry is reserved first: sizes 44, 26 and 60 with room 100 go 28, 72, 98, so
    // two stay.
    size_t used = kCeLength, n = 0;
    while (n < entries.size() && used + entries[n].size() <= room)
        used += entries[n++].size();
    return n;
}

} // namespace pyrovane::fs::iso::rr
