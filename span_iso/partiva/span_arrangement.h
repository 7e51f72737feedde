#pragma once

// How a compilation is spread over several discs: the usable size of one
// disc, the cost of a file, and next-fit in document order. The display and
// the disc selection use `arrangeDiscs`; the per-disc walk at burn time
// applies the same `fileCost`, `isOversize` and `closesDisc`, so both always
// agree on which file opens which disc.

#include "compilation/model/disc_capacity.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include <pugixml.hpp>

namespace pyrovane::partiva {

// Bytes kept free on every disc, by disc-size index.
std::int64_t spanReserve(int discIndex);
// int_DataSize: the disc size less its reserve (index clamped to the table).
std::int64_t spanUsableSize(int discIndex);

// The "size" attribute plus the per-entry overhead of the file system.
std::int64_t fileCost(const pugi::xml_node& file, int fsIndex);
// A file whose cost alone reaches the usable size fits on no disc.
inline bool isOversize(std::int64_t cost, std::int64_t dataSize) { return cost >= dataSize; }
// A disc is closed before the file that would make it reach the usable size.
inline bool closesDisc(std::int64_t discTotal, std::int64_t cost, std::int64_t dataSize)
{
    return discTotal + cost >= dataSize;
}
// An item of a session imported from a disc: the spanning tool writes new
// discs only, so such a file is never written and never counted onto one.
bool isImportedItem(const pugi::xml_node& item);

struct SpanDisc {
    std::int64_t total = 0;
    std::int64_t files = 0;
};

struct OversizeFile {
    QString path; // NodePath
    std::int64_t cost = 0;
};

struct SpanArrangement {
    std::int64_t dataSize = 0;
    std::vector<SpanDisc> discs;          // the last one is always present
    std::vector<OversizeFile> oversize;   // in document order
    QStringList imported;                 // NodePath of imported files left out

    // lst_Files: "total-files" per disc.
    QStringList filesLines() const;
    // lst_Fit: "\path [cost MB]" per oversize file.
    QStringList fitLines(const QLocale& locale = QLocale()) const;
};

SpanArrangement arrangeDiscs(const pugi::xml_node& root, int discIndex, int fsIndex);

// The capacity display: worked out from the totals alone, as if the discs
// were packed without gaps.
struct SpanDisplay {
    std::int64_t sizeOnDisc = 0; // S
    std::int64_t usedOnLast = 0; // U
    std::int64_t freeBytes = 0;  // F, always above 0
    int percent = 0;
    QString hint;     // "P%"
    QString freeText; // lbl_Free
    QString sizeText; // lbl_Total
};

SpanDisplay spanDisplay(const compilation::CapacityInput& in,
                        const compilation::CapacityTexts& texts,
                        const QLocale& locale = QLocale());

// The item text of one disc in the disc-selection list, from its lst_Files line.
QString discItemText(int number, const QString& filesLine, const QString& discText,
                     const QString& mb, const QString& filesText,
                     const QLocale& locale = QLocale());

} // namespace pyrovane::partiva
