#pragma once

// The media tool's burn road: the data tool's road with the media checks
// (a blank disc, or a rewritable one erased first), the media engine
// options, and a run that keeps the compilation's project type.

#include "compilation/burn/burn_road.h"


namespace pyrovane::vidorra {

class Tfrm_Main;

class MediaRoad : public compilation::BurnRoad {
    Q_OBJECT
public:
    MediaRoad(Tfrm_Main& main, compilation::BurnHost& host, QObject* parent);

    void ApplyBurnOptions() override;
    void btn_BurnClick() override;
    void BeforeBurn() override;

protected:
    void StartBurn() override;
    QString logHeadMediumLine(engine::TProjectType type) const override;
    compilation::BurnCheck checkMedium(const compilation::BurnCheckInput& input) const override;
    bool endsCopyWhenEraseRefused() const override { return true; }
    QString cancelQuestion() const override { return BurnRun::cancelQuestion(); }

private:
    Tfrm_Main& m_;
};

} // namespace pyrovane::vidorra
