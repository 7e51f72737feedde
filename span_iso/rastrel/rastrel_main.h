#pragma once

// The ISO-image tool's main window: the data tool's window without the
// recorder. It writes the compilation into an image file through the
// engine's image device; everything about the compilation (list, editing,
// adding, compilation files) is the data tool's code.

#include "compilation/frm_main.h"
#include "span_iso/rastrel/rastrel_rules.h"

#include <QFileDialog>

class QThread;

namespace pyrovane::rastrel {

class Tfrm_Main : public compilation::Tfrm_Main {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    QString ParamDest; // the image file of the command line

    // Run state of one make.
    bool bool_ProgressSeen = false;
    bool bool_MakeSucceeded = false; // the burn-done event of this make reported success
    bool bool_CancelPrepare = false;
    int int_PrepareErrors = 0;
    int int_MaxChars = 127;
    int int_StoredMedia = 0; // [ISO] Media as read at start-up
    QString str_ImageFile;   // the destination of the current make (dlg_Save's file name)

    QTimer* tmr_WriteDone = nullptr;

    // Where the room check asks for the free bytes of a folder; tests
    // replace it.
    platform::FreeSpaceProvider GetDriveFreeSpace = platform::availableBytes;
    // The save dialog of the Make command; tests replace it. Returns the
    // chosen file, empty when cancelled.
    std::function<QString()> dlg_Save;

    // --- Per-tool routines --------------------------------------------
    void ReadCommandLine(const QStringList& arguments) override;
    void NewCompilation() override;
    void PrepareDiscLabel() override;
    void ApplyBurnOptions() override;
    void btn_BurnClick() override;
    void btn_CancelClick() override;
    void SaveSettings() override;
    shell::OptionsProfile optionsProfile() const override;

    // The expected size of the image of the current compilation.
    std::int64_t expectedImageSize() const;
    // The room check of the destination folder; shows the warning and
    // returns false when the image does not fit.
    bool checkFreeSpace(const QString& imageFile);
    // Hands the destination to the engine and runs the make (progress panel,
    // prepare window, worker).
    void MakeImage(const QString& imageFile);

    static QString GetImageFileSizeText(const QString& path, const QString& mb);

protected:
    void FormShowTool() override;
    void StartWithPath() override;
    bool runsUnattended() const override { return !ParamDest.isEmpty(); }
    bool continuesDiscs() const override { return false; }
    void runRecorderScan() override;
    void showStartupFailure() override;
    QString startupFailureText() const override;
    QString emptyCommandLineJobText() const override;

private:
    void hideRecorderControls();
    void translateMakeTexts();
    void updateCaption();
    void ResetProgressPanel();
    void ShowProgressPanel();
    void StartBurn();
    void FinishBurn();
    void failMake(const QString& line);
    void stopProgressTimers();
    void sdk_BurnerProcess(float percent, double bytesWritten, double imageSize);
    void sdk_BurnerBurnDone(const QString& error);
    void logEvent(const QString& text, shell::TColor colour);
    QString defaultSaveDialog();

    QThread* thr_Make = nullptr;
};

} // namespace pyrovane::rastrel
