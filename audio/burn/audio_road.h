#pragma once

// The audio tool's burn road: the checks before each disc (the track count,
// then an empty CD-R or CD-RW, with the offer to erase a used CD-RW), the
// engine's audio project with the CD-Text of disc and tracks, Prepare on
// the GUI thread, and the shared run for the burn, its events and the end of
// each disc. After the last disc this process's temporary folder is emptied.

#include "compilation/burn/burn_run.h"

namespace pyrovane::audio {

class Tfrm_Main;

class AudioRoad : public compilation::BurnRun {
    Q_OBJECT
public:
    AudioRoad(Tfrm_Main& main, QObject* parent);

    // Compilation > Burn: a running preview stops, the job starts at its
    // first disc.
    void BurnCompilation1Click();
    // The first disc of a job started from the command line.
    void burnFromCommandLine();
    void BeforeBurn() override;
    void btn_CancelClick() override;
    // The burn switches and the write method of the settings to the engine.
    void ApplyBurnOptions();
    bool busy() const override;

    // Set while the log's head is written: Cancel then only disables itself
    // and the job ends before the engine is given anything.
    bool bool_ConvertHD = false;

    // The add dialog of an empty list's Burn; tests replace it.
    std::function<void()> addTracksDialog;

protected:
    void StartBurn() override;
    QString writingSummaryLine() const override;
    // The end of a disc also ends a preparation it comes from (a refused
    // track, a failed Prepare): from here closing is no longer refused.
    void FinishBurn() override;
    void afterLastCopy() override;
    void abortJob() override;

private:
    void writeJobHead();
    // Ends the disc before anything reached the drive.
    void giveUpDisc(const QString& line);
    bool cancelledBeforeWriting() const;

    Tfrm_Main& m_;
    bool preparing_ = false;     // StartBurn runs
    bool cancelRequested_ = false; // a Cancel confirmed before the burn thread ran
};

} // namespace pyrovane::audio
