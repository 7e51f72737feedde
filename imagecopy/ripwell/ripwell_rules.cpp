#include "imagecopy/ripwell/ripwell_rules.h"

namespace pyrovane::ripwell {

RipwellCommandLine RipwellCommandLine::parse(const QStringList& arguments)
{
    RipwellCommandLine c;
    const auto arg = [&](int i) { return i < arguments.size() ? arguments[i] : QString(); };
    c.drive = arg(0);
    if (c.drive.isEmpty())
        return c;
    c.image = arg(1);
    c.exitSwitch = arg(2);
    return c;
}

namespace {

// Where the file name's extension begins (its dot), -1 without one. A dot
// that starts the name (".hidden") is no extension.
qsizetype extensionStart(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? dot : -1;
}

} // namespace

QString lowerExtension(const QString& path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot).toLower();
}

QString withExtension(const QString& path, const QString& extension)
{
    const qsizetype dot = extensionStart(path);
    return (dot < 0 ? path : path.left(dot)) + extension;
}

bool writesBin(const QString& path, bool audioCd)
{
    return audioCd || lowerExtension(path) == QStringLiteral(".bin");
}

} // namespace pyrovane::ripwell
