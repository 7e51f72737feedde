#pragma once

// The spanning tool's main window: the data tool's window whose compilation
// is spread over as many discs as it needs. It adds the disc count, the
// Check command and the per-disc road; the compilation code is the data
// tool's.

#include "compilation/burn/frm_main_burn.h"
#include "span_iso/partiva/span_arrangement.h"
#include "span_iso/partiva/span_walk.h"

namespace pyrovane::partiva {

class SpanRoad;

class Tfrm_Main : public compilation::Tfrm_MainBurn {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // --- The spanned set ------------------------------------------------
    std::int64_t int_DataSize = 0;
    SpanArrangement arrangement;
    QStringList lst_Files; // "total-files" per disc
    QStringList lst_Fit;   // files too large for any disc
    QStringList lst_Discs; // the ticked discs, 0-based
    SpanPosition span;     // int_SpanNode, int_SpanFiles, int_CurrentSize
    bool bool_CheckFiles = false;
    QString str_File1;

    QLabel* lbl_Required = nullptr;
    QToolButton* btn_Check = nullptr;
    QAction* Checkfiles1 = nullptr;

    SpanRoad& spanRoad();

    // --- Per-tool routines ------------------------------------------------
    void UpdateDiscUsage() override;
    void NewCompilation() override;
    bool ImportSessionOnStart() override { return true; }
    // A dropped item replaces an empty folder of its name without a
    // question; replacements write no change-list entry.
    compilation::AddingRules addingRules() const override { return {true, false}; }
    void btn_CheckClick();
    shell::OptionsProfile optionsProfile() const override;

protected:
    void FormShowTool() override;
    void StartWithPath() override;
    // The data tool's start runs with the burn switch set aside; the job is
    // still unattended when one was given.
    bool runsUnattended() const override { return !ParamBurn.isEmpty() || !startBurnSwitch_.isEmpty(); }

private:
    void readBlurayUdfChoice();
    QString startBurnSwitch_;
};

} // namespace pyrovane::partiva
