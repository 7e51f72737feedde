#pragma once

// The disc-to-image tool's main window: the source recorder and an image
// path. Backup reads the disc into an ISO image, or into a BIN image of raw
// sectors with its CUE sheet (any disc to a ".bin" path, an audio CD always,
// with its CD-Text written into the sheet). The command line
// `ripwell [DRIVE [IMAGE [-X]]]` starts the copy at once; with "-X" no box
// waits for an answer, failures go to the log and stderr, the tool closes
// after the copy and exits with 0 only when the image was written.

#include "imagecopy/common/copy_main_window.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace pyrovane::ripwell {

class Tfrm_Main : public imagecopy::CopyMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    QLineEdit* txt_Image = nullptr;
    QPushButton* btn_Browse = nullptr;
    QLabel* lbl_Progress = nullptr;
    QLabel* lbl_TimeRemaining = nullptr;
    QTimer* tmr_AllDone = nullptr; // one shot: completion, once the worker has returned

    // Settings (the options dialog edits them; Buffer is the shell's field,
    // the engine cache in MB).
    bool FullCapacity = true;
    bool LowestSpeed = false;

    // Job state.
    bool IsSonarel = false; // the source is an audio CD
    int RemainingTicks = 0;

    // The save dialog of Backup and Browse: the chosen file, empty when
    // cancelled. Tests replace it.
    std::function<QString()> dlg_Save;

    void btn_CopyClick() override;
    void btn_OptionsClick() override;
    void btn_CancelClick() override;
    void btn_BrowseClick();
    void StartImageCopy();
    void AllDone();

    QString toolTitle() const override;
    void TranslateMain() override;
    void ReadCommandLine(const QStringList& arguments) override;

protected:
    void StartWithoutPath() override;
    void StartWithPath() override;
    void loadToolOptions(const shell::IniDocument& ini) override;
    void UpdateProgress() override;
    void tmr_MainTimer() override;
    bool jobRunning() const override;
    bool dismountAfterErase() const override { return false; }
    bool optionsButtonThemed() const override { return false; }
    void engineWorkerEnded(int lastError, const QString& lastErrorText) override;

private:
    void sdk_BurnerBurnDone(const QString& error);
    QString defaultSaveDialog();
    // A question: whether the user answered `yes`. An unattended run takes
    // the safe answer (not `yes`: nothing is written or replaced), and the
    // question is told as the failure that stops the copy.
    bool ask(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons,
             QMessageBox::StandardButton yes, const QString& name);
    // A check of the Backup command that stops the copy before it starts.
    void refuse(QMessageBox::Icon icon, const QString& text, const QString& name);
    void writeSheetCdText();

    bool burnDoneSeen_ = false;
};

} // namespace pyrovane::ripwell
