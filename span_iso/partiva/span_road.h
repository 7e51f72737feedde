#pragma once

// The spanning tool's burn road: the Burn and Check commands with the disc
// selection, and the per-disc sequence that takes every disc of the set
// through the blank-disc check, the per-disc walk and the burn. The engine
// events, the progress panel and the burn thread are the data tool's road.

#include "compilation/burn/burn_road.h"
#include "compilation/burn/disc_checks.h"

namespace pyrovane::partiva {

class Tfrm_Main;

class SpanRoad : public compilation::BurnRoad {
    Q_OBJECT
public:
    SpanRoad(Tfrm_Main& main, compilation::BurnHost& host, QObject* parent);

    // Burn (check = false) and Check (check = true).
    void startSet(bool check);
    void btn_BurnClick() override { startSet(false); }
    void BeforeBurn() override;
    bool IsDiscSelected(std::int64_t disc) const;

    bool bool_DiscSkipped = false;

protected:
    void StartBurn() override;
    void FinishBurn() override;
    std::int64_t filesOfDisc() const override;

private:
    Tfrm_Main& m_;
};

} // namespace pyrovane::partiva
