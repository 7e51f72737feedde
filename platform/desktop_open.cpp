/*
 * Hands web addresses and local files to the desktop's own programs, after a check that can refuse
 * them.
 */
#include "platform/desktop_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace pyrovane::platform {

bool isSafeWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty()
        && url.userInfo().isEmpty();
}

bool openWebAddress(const QString& address)
{
    if (!isSafeWebAddress(address))
        return false;
    // Trimmed and parsed exactly as in the check, so the address opened is the one that passed.
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

bool openLocalFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace pyrovane::platform
