#pragma once

// The image-burning tool's road: the checks before each disc (an image
// chosen, its size against the medium, a blank disc or the offer to erase a
// used rewritable one), then one of three engine roads chosen by the image's
// extension: an ISO image is written whole (BurnISO), a CUE sheet (or a BIN
// with its sheet) becomes a cue project, any other image is opened as the
// read device and its tracks are handed over as a raw track list. Both of
// the latter are prepared in the shared prepare window and burnt on the
// burn thread. The shared run does the rest: events, the end of each disc,
// further copies, Cancel, and the read-back of a disc when Verify is on.

#include "compilation/burn/burn_run.h"
#include "imagecopy/scorvale/image_rules.h"

#include <functional>
#include <vector>

namespace pyrovane::engine {
class TBurnEngine;
}

namespace pyrovane::scorvale {

class Tfrm_Main;

class ImageRoad : public compilation::BurnRun {
    Q_OBJECT
public:
    ImageRoad(Tfrm_Main& main, QObject* parent);

    // Burn: the job starts at its first copy.
    void btn_BurnClick();
    void BeforeBurn() override;
    // The burn settings to the engine's options.
    void ApplyBurnOptions();
    bool busy() const override;

    // The raw road's first walk: the image's tracks over its sessions as
    // the engine lists them for the read device. Tests hand in others.
    std::function<std::vector<ImageTrack>(engine::TBurnEngine&)> readImageTracks;
    // The question before a sheet's files outside its folder are read
    // (Yes: read them); the default asks in a box.
    std::function<bool(const QString& path)> askOutsideFiles;
    // Runs the prepare window over the engine's Prepare; the default shows
    // the shared prepare window modally.
    std::function<void()> prepareProject;

protected:
    void StartBurn() override;
    void FinishBurn() override;
    QString firstProgressLine(double imageSize) const override;
    void afterBurnDone() override { verifyOrFinish(); }
    void burnExecute() override;
    bool writesTotals() const override;
    bool ejectsDisc() const override;
    void beforeNextCopy() override;

private:
    void writeJobHead();
    void startIsoRoad(const QString& image);
    void startCueRoad(const QString& image);
    void startRawRoad(const QString& image);
    // Ends the copy before anything is written: "Prepare process failed"
    // with the reason, no further copy, the end of the disc.
    void failPreparation(const QString& reason);
    // The reason of an engine refusal: the space text for 145, else the
    // error number and the engine's text.
    QString engineReason() const;

    Tfrm_Main& m_;
    QString isoImage_; // the image BurnISO writes; empty for the other roads
    bool preparing_ = false;
};

} // namespace pyrovane::scorvale
