/*
 * Takes an audio job from the burn click to the start of writing, on top of the shared BurnRun
 * steps. BeforeBurn repeats the track and disc checks until both fit, then shows the progress
 * panel. StartBurn logs the head, builds the engine project from the track list, prepares it and
 * hands over to startWriting. Events are pumped along the way, so a cancel can arrive at any of
 * these points; it leaves a flag that StartBurn tests between steps. Job state such as int_Copy is
 * shared with the window through m_, and a disc given up in StartBurn leaves through failCopy or
 * FinishBurn.
 */
#include "audio/burn/audio_road.h"

#include "audio/burn/audio_burn_options.h"
#include "audio/burn/audio_disc_checks.h"
#include "audio/burn/audio_project.h"
#include "audio/burn/sdk_audio_engine.h"
#include "audio/frm_main.h"
#include "compilation/burn/burn_texts.h"
#include "engine/burn_engine.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>


namespace pyrovane::audio {

using compilation::burnText;
using namespace pyrovane::engine;

namespace {

// The engine error that StartBurn reports in words instead of as a number.
constexpr int kNotEnoughSpace = 145;

// Sets a flag for the life of a scope.
class FlagScope {
public:
    // Holds a reference, so the flag must outlive the scope. The destructor clears it on every
    // return path, which StartBurn with its many early returns depends on.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }

private:
    bool& flag_;
};

} // namespace

// The same window is passed twice: to BurnRun as its host, and to m_ for the audio members the
// host interface does not give. It is kept by reference and must outlive this object.
AudioRoad::AudioRoad(Tfrm_Main& main, QObject* parent)
    : BurnRun(static_cast<compilation::BurnRunHost&>(main), parent), m_(main)
{
    blankLineAfterTotals_ = false;
    calculationDefault_ = QStringLiteral("Calculation");
    // Held as a callable, so BeforeBurn can ask for tracks without being tied to the window's
    // dialog.
    addTracksDialog = [this] { m_.btn_AddClick(); };
}

bool AudioRoad::busy() const
{
    // preparing_ covers the part of StartBurn that runs before writing, when events are already
    // pumped and the user can click in the window.
    return BurnRun::busy() || preparing_;
}

void AudioRoad::ApplyBurnOptions()
{
    TBurningOptions& options = m_.sdk_Burner->Options;
    applyAudioSwitches(m_.audioOptions(), options);
    options.CacheSize = engineCacheBytes(m_.Buffer);
    // A Method outside 0 to 2 gives no value, and the engine keeps the write method it had.
    if (const auto method = audioWriteMethod(m_.Method))
        options.WriteMethod = engineWriteMethod(*method);
}

void AudioRoad::BurnCompilation1Click()
{
    // The preview plays through the same engine component that is about to build the project, so
    // it is stopped first.
    if (m_.audioEngine->playing())
        m_.audioEngine->stop();
    burnFromCommandLine();
}

void AudioRoad::burnFromCommandLine()
{
    // Copies count from 0, so a job has to start here for its first disc to be logged as #1.
    m_.int_Copy = 0;
    m_.str_Title = m_.windowTitle();
    BeforeBurn();
}

void AudioRoad::BeforeBurn()
{
    // Each pass checks the tracks and the disc again, because the list or the medium may have
    // changed while a prompt was open. Leaving by break means the disc can be written; each return
    // gives the job up.
    for (;;) {
        QApplication::processEvents();
        TrackCountCheck count = checkTrackCount(m_.tracks->count());
        // An empty list gets one chance to be filled through the dialog. An unattended run has
        // nobody to use it and goes straight to the failure message.
        if (count == TrackCountCheck::Empty && !m_.unattendedRun()) {
            addTracksDialog();
            count = checkTrackCount(m_.tracks->count());
        }
        if (count != TrackCountCheck::Ok) {
            m_.ReportJobMessage(count == TrackCountCheck::Empty
                                    ? burnText("Messages", "OneFile", "Please add at least one file to the list.")
                                    : tooManyTracksText(),
                                shell::ToolMainWindow::JobMessageRole::Failure, QMessageBox::Warning);
            m_.EndUnattendedRun();
            return;
        }

        readDisc();
        QApplication::processEvents();
        m_.ModalOK = false;
        const compilation::MediumFacts medium = readMediumFacts();
        // With no disc there is nothing to derive a speed unit from, so the previous one stays.
        if (!medium.noDisc)
            m_.MediumSpeedUnit = static_cast<uint16_t>(compilation::mediumSpeedUnit(medium));
        const AudioDiscCheck check = checkAudioDisc(medium);
        if (check == AudioDiscCheck::Start)
            break;
        if (check == AudioDiscCheck::AskErase) {
            // Nobody agrees to erasing the disc in an unattended run.
            if (stopUnattendedRun(burnText("Messages", "RWErase", "The rewritable disc you inserted is not empty.")))
                return;
            if (!eraseBeforeWriting(audioEraseQuestion()))
                return;
            // After a successful erase the disc is not read again; the job goes on directly.
            break;
        }
        // Not null here: Start and AskErase, the two checks without a prompt text, have been dealt
        // with above.
        const LookupText* prompt = insertPromptText(check);
        const QString message = shell::Translate(QLatin1String(prompt->section), QLatin1String(prompt->key),
                                                 QString::fromUtf8(prompt->text));
        // The order matters: when the unattended run is stopped, the short circuit keeps the
        // prompt from opening. Otherwise a confirmed prompt leads to another pass with the new
        // disc.
        if (stopUnattendedRun(message) || !insertPrompt(message, audioInsertMediaText()))
            return;
    }
    m_.str_Writing = burnText("Strings", "Writing", "Writing to disc") + QStringLiteral("...");
    ResetProgressPanel();
    bool_ProgressSeen = false;
    QApplication::processEvents();
    ShowProgressPanel();
}

void AudioRoad::writeJobHead()
{
    TBurnEngine& sdk = *m_.sdk_Burner;
    m_.AddToLog(m_.windowTitle());
    m_.AddToLog(m_.cb_Drive->currentText());
    const QString speed = QString::number(sdk.GetBurnSpeed()) + QLatin1Char(' ') + m_.str_KBS;
    // Type, an optional CD-Text mark and the speed share one log line.
    m_.AddToLog(m_.CDText ? m_.DiscType() + QStringLiteral(", CD-Text, ") + speed
                          : m_.DiscType() + QStringLiteral(", ") + speed);
    m_.AddToLog(QString());
}

bool AudioRoad::cancelledBeforeWriting() const
{
    return cancelRequested_;
}

void AudioRoad::giveUpDisc(const QString& line)
{
    // Marks the preparation as cancelled before failCopy runs; refused tracks call failCopy
    // directly and leave the mark unset.
    bool_CancelPrepare = true;
    failCopy(line);
}

void AudioRoad::StartBurn()
{
    // Set for the whole function, so busy() stays true while processEvents below lets other
    // handlers run.
    const FlagScope preparing(preparing_);
    TBurnEngine& sdk = *m_.sdk_Burner;
    // Flags are reset for each disc, so a cancel or failure of an earlier copy does not carry
    // over.
    cancelRequested_ = false;
    bool_CancelPrepare = false;
    bool_BurnFailed = false;
    const QString cancelled = burnText("Captions4", "Cancelled", "Operation cancelled by user");

    // The head opens a job's log: its first disc. (A command-line start
    // may have logged the tracks it could not add before the job began.)
    if (m_.int_Copy == 0 || m_.mem_MainLog->document()->isEmpty())
        writeJobHead();
    bool_ConvertHD = true;
    // A disabled Cancel button counts as a cancel too, because btn_CancelClick only disables it
    // while bool_ConvertHD is set.
    if (!m_.btn_Cancel->isEnabled() || cancelRequested_) {
        bool_ConvertHD = false;
        giveUpDisc(cancelled);
        return;
    }
    bool_ConvertHD = false;
    // From here closing the window asks to cancel the job.
    m_.bool_Burning = true;
    m_.bool_Finalizing = false;
    m_.ShowTaskBarStage(shell::ToolMainWindow::TaskBarStage::Writing);
    m_.StartElapsedTime();
    // int_Copy counts from 0 and the log from 1: the first of two copies reads #1.
    m_.AddToLog(QStringLiteral("%1 #%2 %3 %4").arg(m_.str_Disc).arg(m_.int_Copy + 1).arg(m_.str_OF).arg(m_.int_Copies),
                shell::clLogNormal, true);
    const QString prepareText = burnText("Messages", "Prepare", "Preparing compilation");
    logEvent(prepareText, shell::clLogNormal);
    QApplication::processEvents();
    m_.str_AverageSpeed = sdk.SpeedToText(sdk.GetBurnSpeed());
    // The processEvents call above may have delivered a cancel; this test stops the job before the
    // engine's project is touched.
    if (cancelledBeforeWriting()) {
        giveUpDisc(cancelled);
        return;
    }

    // The project type is set and the old project emptied before buildAudioProject adds tracks.
    sdk.SetProjectType(ptAudio);
    sdk.ClearAll();
    sdk.SetDiskSession(0);
    AudioProjectSettings settings;
    settings.cdText = m_.CDText;
    settings.unicode = m_.Unicode;
    settings.disc = m_.discText;
    AudioProjectEvents events;
    events.processEvents = [] { QApplication::processEvents(); };
    events.cancelled = [this] { return cancelledBeforeWriting(); };
    const AudioProjectOutcome project = buildAudioProject(*m_.audioEngine, m_.tracks->rows(), settings, events);
    if (project.cancelled) {
        giveUpDisc(cancelled);
        return;
    }
    const QString prepareFailed = burnText("v3.0", "PrepareFailed", "Prepare process failed");
    // Refused tracks are logged before either failure return, so the log names them even when the
    // disc's CD-Text failed as well. Rows count from 0: row 4 is shown as #5.
    for (const RefusedTrack& r : project.refused)
        logEvent(burnText("v3.1", "UnableTrack", "Unable to add track") + QStringLiteral(" #%1 (Error %2)").arg(r.row + 1).arg(r.code)
                     + (r.text.isEmpty() ? QString() : QLatin1Char(' ') + r.text),
                 shell::clLogRed);
    if (project.discCode != 0) {
        failCopy(prepareFailed + QStringLiteral(" (%1 %2)").arg(project.discCode).arg(project.discText));
        return;
    }
    // A disc without one of its tracks is not the disc that was asked for.
    if (!project.refused.empty()) {
        failCopy(prepareFailed);
        return;
    }

    const bool prepared = sdk.Prepare();
    // Error code and text are fetched before events are processed, since a handler could call the
    // engine and replace them.
    const int code = sdk.LastError();
    const QString detail = sdk.LastErrorText();
    QApplication::processEvents();
    if (!prepared || code != 0) {
        bool_BurnFailed = true;
        const QString line = prepareFailed + QStringLiteral(" (")
                             + (code == kNotEnoughSpace
                                    ? burnText("Messages", "NotEnough", "There is not enough space on the disc")
                                    : QStringLiteral("%1 %2").arg(code).arg(detail))
                             + QLatin1Char(')');
        stopProgressTimers();
        m_.ReportJobFailure(line);
        m_.pnl_Action->setText(prepareFailed);
        // Counts all copies as used up, for instance 3 of 3, before finishing: what could not be
        // prepared is not tried again for the remaining discs.
        m_.int_Copy = m_.int_Copies;
        FinishBurn();
        return;
    }
    // Last point where a cancel can still stop the job without a disc being written.
    if (cancelledBeforeWriting()) {
        giveUpDisc(cancelled);
        return;
    }
    startWriting();
}

QString AudioRoad::writingSummaryLine() const
{
    const int rows = m_.tracks->count();
    const QString time = QStringLiteral(" (") + FormatPlayTime(m_.TotalSeconds) + QLatin1Char(')');
    // The singular has its own text key: one row gives "1 track", twelve give "12 tracks", each
    // followed by the play time in brackets.
    if (rows == 1)
        return QStringLiteral("1 ") + burnText("v3.1.2", "Track", "track") + time;
    return QString::number(rows) + QLatin1Char(' ') + burnText("v8.0", "Tracks2", "tracks") + time;
}

void AudioRoad::FinishBurn()
{
    // FinishBurn can be called from inside StartBurn, where the FlagScope is still alive. Clearing
    // the flag here keeps busy() from reporting a preparation while the shared finish runs.
    preparing_ = false;
    BurnRun::FinishBurn();
}

void AudioRoad::afterLastCopy()
{
    // Only this process's own folder: other programs may be using theirs.
    m_.tempFolder().remove();
}

void AudioRoad::btn_CancelClick()
{
    // While bool_ConvertHD is set the click is recorded only by disabling the button, and
    // StartBurn reads that as a cancel.
    if (bool_ConvertHD) {
        m_.btn_Cancel->setEnabled(false);
        return;
    }
    BurnRun::btn_CancelClick();
}

void AudioRoad::abortJob()
{
    // With the burn thread running the shared abort takes over. Before that there is no thread to
    // stop, so the request is only noted and StartBurn picks it up at its next test. The null test
    // covers the time before a thread exists.
    if (thr_Burn != nullptr && thr_Burn->isRunning())
        BurnRun::abortJob();
    else
        cancelRequested_ = true;
}

} // namespace pyrovane::audio
