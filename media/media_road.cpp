#include "media/media_road.h"

#include "compilation/burn/burn_texts.h"
#include "compilation/burn/engine_targets.h"
#include "compilation/burn/frm_prepare.h"
#include "engine/burn_engine.h"
#include "media/media_burn_options.h"
#include "media/media_main.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>

namespace pyrovane::vidorra {

using compilation::burnText;
using namespace pyrovane::engine;

namespace {

QString prepareFailedText()
{
    return burnText("v3.0", "PrepareFailed", "Prepare process failed");
}

} // namespace

MediaRoad::MediaRoad(Tfrm_Main& main, compilation::BurnHost& host, QObject* parent)
    : BurnRoad(host, parent), m_(main)
{
}

void MediaRoad::ApplyBurnOptions()
{
    compilation::EngineOptionSet options = compilation::EngineOptionSet::of(*w_.sdk_Burner);
    int_MaxChars = applyBurnOptions(w_, m_.kind(), options);
    options.storeInto(*w_.sdk_Burner);
}

void MediaRoad::btn_BurnClick()
{
    w_.int_Copy = 0;
    m_.bool_ConvertErr = false;
    w_.str_Title = w_.windowTitle();
    ApplyBurnOptions();
    BeforeBurn();
}

void MediaRoad::BeforeBurn()
{
    if (!w_.hasCompilationRows()) {
        w_.PrepareDiscLabel();
        w_.sdk_Burner->Options.VolumeLabel = host_.discName();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                        burnText("Messages", "OneFile", "Please add at least one file to the list."),
                        QMessageBox::Ok, &w_);
        box.setObjectName(QStringLiteral("OneFile"));
        box.exec();
        return;
    }
    BurnRoad::BeforeBurn();
}

compilation::BurnCheck MediaRoad::checkMedium(const compilation::BurnCheckInput& input) const
{
    return compilation::checkBlankDisc(input.medium);
}

QString MediaRoad::logHeadMediumLine(TProjectType) const
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    return QStringLiteral("%1, %2 %3").arg(w_.DiscType()).arg(sdk.GetBurnSpeed()).arg(w_.str_KBS);
}

void MediaRoad::StartBurn()
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    // The compilation's own project type, set when it was made, is kept.
    const TProjectType type = sdk.ProjectType();
    m_.lst_Source.clear();
    bool_BurnFailed = false;
    bool_CancelPrepare = false;
    writeLogHead(type);

    ApplyBurnOptions();
    writeDiscLine();
    QApplication::processEvents();
    w_.bool_Burning = true;
    w_.bool_Finalizing = false;
    QApplication::processEvents();
    // Every disc starts from an empty project: nothing of an earlier disc or
    // job may reach this one.
    sdk.ClearAll();

    compilation::SdkProjectTarget target(sdk);
    compilation::PrepareJob job;
    job.target = &target;
    job.root = m_.RootElement();
    job.settings = compilation::prepareSettingsOf(w_, int_MaxChars);
    job.totalFiles = host_.totalFiles();
    job.cancellable = false;
    const compilation::PrepareOutcome outcome = compilation::runPrepare(w_, sdk, std::move(job));
    int_PrepareErrors = outcome.errors;
    QApplication::processEvents();
    if (int_PrepareErrors > 0) {
        failCopy(prepareFailedText());
        return;
    }
    if (const int code = sdk.LastError(); code != 0) {
        failCopy(prepareFailedText() + QStringLiteral(" (")
                 + compilation::prepareFailureDetail(code, sdk.GetLastErrorText()) + QLatin1Char(')'));
        return;
    }
    startWriting();
}

} // namespace pyrovane::vidorra
