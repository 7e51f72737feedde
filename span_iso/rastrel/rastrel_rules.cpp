/*
 * Stateless helpers that turn raw inputs into plain values: command-line words into a job, type
 * names and stored numbers into list indexes, counts into a size estimate. The estimate from
 * expectedImageBytes is the figure imageFits weighs against the free bytes of destinationFolder.
 */
#include "span_iso/rastrel/rastrel_rules.h"

#include "compilation/model/disc_capacity.h"
#include "shell/command_line.h"

#include <system_error>

namespace pyrovane::rastrel {

RastrelCommandLine RastrelCommandLine::parse(const QStringList& arguments)
{
    RastrelCommandLine c;
    if (arguments.isEmpty() || arguments.at(0).isEmpty())
        return c;
    c.CompilationType = arguments.at(0).toUpper();
    // value() gives an empty string past the end of the list, so a call with the type alone leaves
    // source, destination and exit empty.
    c.ParamPath = arguments.value(1);
    if (!c.ParamPath.endsWith(QLatin1Char('*')))
        c.ParamPath = shell::withoutTrailingDelimiter(c.ParamPath);
    c.ParamDest = arguments.value(2);
    c.ParamExit = arguments.value(3).toUpper();
    return c;
}

int fileSystemIndexForType(const QString& compilationType)
{
    if (compilationType == QLatin1String("UDF"))
        return 0;
    if (compilationType == QLatin1String("ISO"))
        return 1;
    return 2;
}

int discIndexFromStored(long long media)
{
    // The range is checked in long long before narrowing: 4294967297 selects 0 here, where a cast
    // to int first would wrap it to 1.
    const auto entries = static_cast<long long>(compilation::DiscCapacityTable.size());
    return media >= 0 && media < entries ? int(media) : 0;
}

std::int64_t expectedImageBytes(std::int64_t dataBlockBytes, std::int64_t totalFiles,
                                std::int64_t totalFolders, int fsIndex,
                                std::int64_t bootImageBytes)
{
    // A negative boot size counts as 0, so it cannot shrink the estimate.
    return dataBlockBytes + (totalFiles + totalFolders) * compilation::overheadPerEntry(fsIndex)
        + kImageBaseOverhead + std::max<std::int64_t>(0, bootImageBytes);
}

std::filesystem::path destinationFolder(const QString& imageFile)
{
    const std::filesystem::path parent = std::filesystem::path(imageFile.toStdString()).parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

bool imageFits(std::int64_t expected, std::optional<std::int64_t> available)
{
    return !available || expected <= *available;
}

QString withoutDiscNumber(QString labelTemplate)
{
    return labelTemplate.remove(QStringLiteral("%disc%"), Qt::CaseInsensitive);
}

} // namespace pyrovane::rastrel
