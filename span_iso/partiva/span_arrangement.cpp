/*
 * Works out how a compilation tree is spread over discs of one type, and formats the result for
 * the window. arrangeDiscs walks the files in tree order and fills one disc at a time: when a file
 * closes the current disc, that disc is recorded and is not returned to, even if a later, smaller
 * file would fit. Imported and oversize files are listed apart and take no space. spanDisplay does
 * not use that arrangement; it derives the last disc's fill from the totals.
 */
#include "span_iso/partiva/span_arrangement.h"

#include "compilation/model/compilation_tree.h"

#include <algorithm>

namespace pyrovane::partiva {

using compilation::CompilationTree;

namespace {

constexpr std::int64_t MiB = 1048576;

// Keeps table lookups in range: -1, a combo box without a selection, becomes 0, and an index past
// the end becomes the last entry.
int clampDisc(int discIndex)
{
    return std::clamp(discIndex, 0, int(compilation::DiscCapacityTable.size()) - 1);
}

struct Arranger {
    std::int64_t dataSize;
    int fsIndex;
    SpanArrangement& out;
    std::int64_t discTotal = 0;
    std::int64_t discFiles = 0;

    void walk(const pugi::xml_node& folder)
    {
        for (const pugi::xml_node& child : folder.children()) {
            if (child.type() != pugi::node_element)
                continue;
            // Folders are entered but add no cost or file count themselves, and this test comes
            // before the imported one, so files inside a folder are judged one by one.
            if (CompilationTree::isDir(child)) {
                walk(child);
                continue;
            }
            if (isImportedItem(child)) {
                out.imported << CompilationTree::NodePath(child);
                continue;
            }
            const std::int64_t c = fileCost(child, fsIndex);
            // Tested before closesDisc, so a file too large for any disc does not close the open
            // one.
            if (isOversize(c, dataSize)) {
                out.oversize.push_back({CompilationTree::NodePath(child), c});
                continue;
            }
            // Records the open disc and starts an empty one; the file at hand is then counted on
            // the new disc.
            if (closesDisc(discTotal, c, dataSize)) {
                out.discs.push_back({discTotal, discFiles});
                discTotal = 0;
                discFiles = 0;
            }
            ++discFiles;
            discTotal += c;
        }
    }
};

} // namespace

std::int64_t spanReserve(int discIndex)
{
    // In MiB, one entry per row of DiscCapacityTable: index 1 reserves 40 * 1048576 = 41943040
    // bytes. A row added to that table needs an entry here too, because the index is clamped to
    // the table's size.
    static constexpr std::int64_t reserves[] = {7, 40, 80, 100, 100, 150, 150};
    return reserves[clampDisc(discIndex)] * MiB;
}

std::int64_t spanUsableSize(int discIndex)
{
    return compilation::DiscCapacityTable[clampDisc(discIndex)] - spanReserve(discIndex);
}

std::int64_t fileCost(const pugi::xml_node& file, int fsIndex)
{
    // The overhead depends on the file system, so changing that can move files to other discs.
    return CompilationTree::sizeOf(file) + compilation::overheadPerEntry(fsIndex);
}

bool isImportedItem(const pugi::xml_node& item)
{
    // pugixml gives an empty text for a missing attribute, so missing and empty both mean not
    // imported.
    return *item.attribute("parameter").value() != '\0';
}

QStringList SpanArrangement::filesLines() const
{
    QStringList lines;
    // Gives texts such as "734003200-12", bytes then files; discItemText splits them again at the
    // dash.
    for (const SpanDisc& d : discs)
        lines << QString::number(d.total) + QLatin1Char('-') + QString::number(d.files);
    return lines;
}

QStringList SpanArrangement::fitLines(const QLocale& locale) const
{
    QStringList lines;
    for (const OversizeFile& f : oversize)
        lines << f.path + QStringLiteral(" [") + compilation::formatWholeUnits(f.cost, MiB, locale)
                + QStringLiteral(" MB]");
    return lines;
}

SpanArrangement arrangeDiscs(const pugi::xml_node& root, int discIndex, int fsIndex)
{
    SpanArrangement out;
    out.dataSize = spanUsableSize(discIndex);
    Arranger a{out.dataSize, fsIndex, out};
    if (root)
        a.walk(root);
    // The disc still open has not been recorded yet. A null or empty root therefore gives one disc
    // with 0 bytes and 0 files.
    out.discs.push_back({a.discTotal, a.discFiles});
    return out;
}

SpanDisplay spanDisplay(const compilation::CapacityInput& in,
                        const compilation::CapacityTexts& texts, const QLocale& locale)
{
    SpanDisplay d;
    const compilation::DiscUsage usage = compilation::computeDiscUsage(in, texts, locale);
    const std::int64_t dataSize = spanUsableSize(in.discIndex);
    d.sizeOnDisc = usage.sizeOnDisc;
    // Full discs drop out and the rest is on the last one: 10000 MiB on discs of 4000 leaves 2000
    // used, 2000 free and 50 percent. The usable size is the divisor, so it must not be 0.
    d.usedOnLast = d.sizeOnDisc % dataSize;
    d.freeBytes = dataSize - d.usedOnLast;
    // The two parts add up to the usable size, and the cast drops the fraction: 66.9 becomes 66.
    d.percent = int(double(d.usedOnLast) / double(d.usedOnLast + d.freeBytes) * 100.0);
    d.hint = QString::number(d.percent) + QLatin1Char('%');
    d.freeText = texts.freeSpace + QLatin1Char(' ')
        + compilation::formatWholeUnits(d.freeBytes, MiB, locale) + QLatin1Char(' ') + texts.mb;
    d.sizeText = usage.sizeText;
    return d;
}

QString discItemText(int number, const QString& filesLine, const QString& discText,
                     const QString& mb, const QString& filesText, const QLocale& locale)
{
    // Without a dash the position is -1: left() then returns the whole text as the total, and the
    // count stays empty.
    const qsizetype dash = filesLine.indexOf(QLatin1Char('-'));
    const std::int64_t total = filesLine.left(dash).toLongLong();
    const QString count = dash < 0 ? QString() : filesLine.mid(dash + 1);
    return discText + QLatin1Char(' ') + QString::number(number) + QStringLiteral("  [")
        + compilation::formatWholeUnits(total, MiB, locale) + QLatin1Char(' ') + mb
        + QStringLiteral(",  ") + count + QLatin1Char(' ') + filesText + QLatin1Char(']');
}

} // namespace pyrovane::partiva
