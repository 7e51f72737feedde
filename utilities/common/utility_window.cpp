/*
 * Supplies what the disc tools share on top of the shell's main window: theme loading, drive
 * selection, eject, shortcuts and the notice about an unreadable settings file. That notice is
 * stored when found and shown at once in a visible window, otherwise by LoadOptions.
 */
#include "utilities/common/utility_window.h"

#include "engine/burn_engine.h"
#include "shell/frm_readdisc.h"
#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/translation.h"

#include <QAction>
#include <QComboBox>
#include <QMessageBox>
#include <QCoreApplication>

#include <filesystem>

namespace pyrovane::utilities {

QString tr3(const char* section, const char* key, const char* def)
{
    return shell::Translate(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(def));
}

UtilityWindow::UtilityWindow(bool burningDevicesOnly, QWidget* parent) : ToolMainWindow(parent)
{
    sdk_Burner->SetBurningDevicesOnly(burningDevicesOnly);
}

void UtilityWindow::LoadWindowSettings()
{
    std::error_code ec;
    // The error code overload does not throw for a folder that cannot be created, and loading
    // simply goes on.
    std::filesystem::create_directories(platform::settingsFolder(), ec);
    const shell::IniDocument ini = readSettingsFile();
    Theme = ini.readString(shell::kMainSection, QStringLiteral("Theme"), QString());
    if (!Theme.isEmpty())
        ApplyTheme(Theme);
}

void UtilityWindow::LoadOptions()
{
    ToolMainWindow::LoadOptions();
    showSettingsNotice();
}

void UtilityWindow::settingsUnreadable(const QString& text)
{
    // Found while the window is created, the box waits until it is shown
    // (and the command line known).
    settingsNotice_ = text;
    if (isVisible())
        showSettingsNotice();
}

void UtilityWindow::showSettingsNotice()
{
    if (settingsNotice_.isEmpty())
        return;
    const QString text = settingsNotice_;
    // Emptied before reporting, so a call arriving while the box is open finds nothing to show
    // twice.
    settingsNotice_.clear();
    ReportJobMessage(text, JobMessageRole::Notice, QMessageBox::Warning, QStringLiteral("SettingsUnreadable"));
}

// List indexes start at 0 and device numbers at 1, so the first drive is device 1. With nothing
// selected, index -1 gives 0.
int UtilityWindow::selectedDevice() const { return cb_Drive->currentIndex() + 1; }

void UtilityWindow::btn_EjectClick()
{
    // The unlock goes first, because a locked drive refuses to eject.
    sdk_Burner->UnlockDevice(selectedDevice());
    sdk_Burner->EjectDevice(selectedDevice());
}

bool UtilityWindow::selectAndReadDrive()
{
    if (cb_Drive->currentIndex() < 0)
        return false;
    sdk_Burner->SetBurnDevice(selectedDevice());
    shell::Tfrm_ReadDisc read(this);
    read.exec();
    return true;
}

QAction* UtilityWindow::addShortcut(const QKeySequence& keys, const QString& name,
                                    std::function<void()> run)
{
    auto* action = new QAction(this);
    action->setObjectName(name);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // The callable is moved into the connection and lives as long as the action does.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    addAction(action);
    return action;
}

void UtilityWindow::addCommonShortcuts()
{
    addShortcut(QKeySequence(Qt::Key_F1), QStringLiteral("Help2"), [this] { Help2Click(); });
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Backspace), QStringLiteral("ReturntoWelcomeScreen1"),
                [this] { ReturntoWelcomeScreen1Click(); });
}

} // namespace pyrovane::utilities
