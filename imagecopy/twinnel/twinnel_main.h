#pragma once

// The disc-copy tool's main window: a source and a destination recorder,
// and two roads. The direct copy reads the source and writes the
// destination at once; the two-stage copy reads the source into an image in
// a folder of the job's own under the image folder, then writes that image
// to as many blank discs as copies are asked for, also within one drive.
//
// A job runs from the Copy command to its end (the last disc's completion,
// or CancelBurn); while it runs the window refuses to close and the job goes
// on. An image stage that fails or is cancelled ends the whole job: no disc
// is written from an incomplete image, and the image goes at once.

#include "imagecopy/common/copy_main_window.h"
#include "platform/app_paths.h"

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QTimer;

namespace pyrovane::twinnel {

class Tfrm_Main : public imagecopy::CopyMainWindow {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    QComboBox* cb_Destination = nullptr;
    QLabel* lbl_ImageProgress = nullptr;
    QProgressBar* prg_Image = nullptr;
    QLabel* lbl_DiscProgress = nullptr;
    QLabel* lbl_Written_2 = nullptr;

    QTimer* tmr_AllDone = nullptr; // one shot, 100 ms: completion of a disc
    QTimer* tmr_Burn = nullptr;    // one shot, 100 ms: the next disc stage

    // Settings (the options dialog edits them; BurnProof, OPC, Eject and
    // int_Copies are the shell's option fields).
    bool Direct = true;
    int int_Read = 1;   // 0 user data, 1 raw, 2 raw with subchannel
    QString TempFolder; // image folder; blank means the suite's temporary folder

    // Job state.
    int int_CopiesDone = 0; // copies still to write
    QString str_CopyingDisc;
    QString str_ImagePath;   // the temporary image of the job
    bool DiscStage = false;
    bool Erasing = false;    // an erase started here has not ended yet
    bool bool_JobRunning = false;

    // --- Commands --------------------------------------------------------
    void btn_CopyClick() override;
    void btn_OptionsClick() override;
    void btn_CancelClick() override;

    // --- The roads ---------------------------------------------------------
    void StartDirectCopy();
    void StartImageCopy();
    void DoBurn();
    void StartImageBurn();
    void AllDone();
    void CancelBurn();

    // The image folder of a new job: TempFolder when set, else the suite's
    // temporary folder.
    QString imageFolder() const;
    // The folder of the running job's image (empty before the first job).
    QString jobFolder() const;

    QString toolTitle() const override;
    void TranslateMain() override;
    void ReadCommandLine(const QStringList& arguments) override { (void)arguments; }

protected:
    void FormShowTool() override;
    void StartWithoutPath() override;
    void loadToolOptions(const shell::IniDocument& ini) override;
    void UpdateProgress() override;
    void tmr_100Timer() override;
    bool jobRunning() const override { return jobActive_; }
    void beforeErase() override { Erasing = true; }
    void engineWorkerEnded(int lastError, const QString& lastErrorText) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Worker { None, DirectCopy, Image, Disc };

    void runWorker(Worker which, std::function<void()> call);
    void sdk_BurnerBurnDone(const QString& error);
    void sdk_BurnerFinalize();
    void tmr_BurnTimer();
    void tmr_AllDoneTimer();
    // The insert prompt of the destination with its two texts; ModalOK.
    bool insertPrompt(const QString& message, const QString& media);
    bool sameDrive() const;
    QString destinationName() const;
    int destinationDevice() const;
    // After the engine was switched off and on: both lists anew from the
    // engine, each drive found again by its name. False when one is gone.
    bool findDrivesAgain();
    void writeDisc();
    void deleteJobImage();
    void endJob();
    void resetProgressTexts();
    void setSwitches();

    Worker worker_ = Worker::None;
    bool jobActive_ = false;
    bool imageReady_ = false;      // the image stage of this job has completed
    bool cancelRequested_ = false; // Cancel was pressed in this job
    bool burnDoneSeen_ = false;    // the running worker's call has reported its end
    QString burnDoneError_;
    std::unique_ptr<platform::ProcessTempFolder> jobFolder_;
};

} // namespace pyrovane::twinnel
