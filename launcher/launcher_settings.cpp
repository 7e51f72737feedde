/*
 * Moves the launcher's options between the main section of the settings file and a
 * LauncherSettings value. Reading fills each field, using a default where needed; writing puts the
 * fields back into the document in memory. The update address is only read here, so saving the
 * settings leaves a custom one in place.
 */
#include "launcher/launcher_settings.h"

#include "platform/desktop_open.h"
#include "shell/ini_file.h"
#include "shell/settings.h"


namespace pyrovane::launcher {

using shell::kMainSection;

namespace {

int readInt(const shell::IniDocument& ini, const QString& key, int def)
{
    return shell::readInt(ini, kMainSection, key, def);
}

} // namespace

LauncherSettings readLauncherSettings(const shell::IniDocument& ini, QSize designSize)
{
    LauncherSettings s;
    s.AutoUpdate = ini.readBool(kMainSection, QStringLiteral("AutoUpdate"), true);
    s.AutoClose = ini.readBool(kMainSection, QStringLiteral("AutoClose"), false);
    s.Confirm = ini.readBool(kMainSection, QStringLiteral("Confirm"), false);
    s.Sleep = ini.readBool(kMainSection, QStringLiteral("Sleep"), true);
    s.Optimal = ini.readBool(kMainSection, QStringLiteral("Optimal"), false);
    s.SaveLog = ini.readBool(kMainSection, QStringLiteral("SaveLog"), true);
    s.Height = readInt(ini, QStringLiteral("Height"), designSize.height());
    s.Width = readInt(ini, QStringLiteral("Width"), designSize.width());
    // UI19, Category and Icons are not checked against their ranges, so code that uses them has to
    // cope with other numbers.
    s.UI19 = readInt(ini, QStringLiteral("UI19"), 2);
    // After reading, Category holds a value even when the key was absent; it is up to the code
    // that saves to clear it.
    s.Category = readInt(ini, QStringLiteral("Category"), 0);
    s.Theme = ini.readString(kMainSection, QStringLiteral("Theme"), QString());
    s.Icons = readInt(ini, QStringLiteral("Icons"), 0);
    return s;
}

void writeLauncherSettings(shell::IniDocument& ini, const LauncherSettings& s)
{
    ini.writeBool(kMainSection, QStringLiteral("AutoUpdate"), s.AutoUpdate);
    ini.writeBool(kMainSection, QStringLiteral("AutoClose"), s.AutoClose);
    ini.writeBool(kMainSection, QStringLiteral("Confirm"), s.Confirm);
    ini.writeBool(kMainSection, QStringLiteral("Sleep"), s.Sleep);
    ini.writeBool(kMainSection, QStringLiteral("Optimal"), s.Optimal);
    ini.writeInteger(kMainSection, QStringLiteral("Height"), s.Height);
    ini.writeInteger(kMainSection, QStringLiteral("Width"), s.Width);
    ini.writeBool(kMainSection, QStringLiteral("SaveLog"), s.SaveLog);
    ini.writeInteger(kMainSection, QStringLiteral("Icons"), s.Icons);
    ini.setValue(kMainSection, QStringLiteral("Theme"), s.Theme);
    ini.writeInteger(kMainSection, QStringLiteral("UI19"), s.UI19);
    // An empty Category leaves the stored key as it was, so the last category shown is still
    // remembered.
    if (s.Category)
        ini.writeInteger(kMainSection, QStringLiteral("Category"), *s.Category);
}

QString updateAddress(const shell::IniDocument& ini)
{
    const QString stored = ini.readString(kMainSection, QStringLiteral("UpdateAddress"), QString());
    return platform::isSafeWebAddress(stored) ? stored.trimmed() : kDefaultUpdateAddress;
}

} // namespace pyrovane::launcher
