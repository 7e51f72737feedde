#include "compilation/burn/frm_import.h"

#include "compilation/burn/engine_targets.h"
#include "shell/translation.h"

#include <QApplication>
#include <QTimer>

namespace pyrovane::compilation {

using namespace pyrovane::engine;
using shell::Translate;

bool selectSessionToContinue(TBurnEngine& sdk, int session, ImportResult& result)
{
    sdk.SetSessionToContinue(-1);
    sdk.SetProjectType(ptNone);
    sdk.SetSessionToContinue(session);
    const std::pair<TProjectType, FsChoice> candidates[] = {
        {ptUDFDVD, FsChoice::Udf}, {ptData, FsChoice::Iso}, {ptISOUDF, FsChoice::IsoUdf}};
    for (const auto& [type, fs] : candidates) {
        sdk.SetProjectType(type);
        if (sdk.LastError() == 0) {
            result.typeAccepted = true;
            result.projectType = type;
            result.fs = fs;
            return true;
        }
    }
    result.typeAccepted = false;
    sdk.SetSessionToContinue(-1);
    return false;
}

Tfrm_Import::Tfrm_Import(QWidget* owner, TBurnEngine& sdk, pugi::xml_node root)
    : WaitWindow(owner, QString()), sdk_(sdk), root_(root)
{
    setObjectName(QStringLiteral("frm_Import"));
    tmr_Refresh = new QTimer(this);
    tmr_Refresh->setInterval(500);
    connect(tmr_Refresh, &QTimer::timeout, this, [] { QApplication::processEvents(); });
    tmr_Refresh->start();
}

void Tfrm_Import::showEvent(QShowEvent* event)
{
    const QString loading = Translate(QStringLiteral("Captions2"), QStringLiteral("LoadSession"),
                                      QStringLiteral("Loading session"));
    setStatus(int_SessionNumber != 0
                  ? QStringLiteral("%1 #%2...").arg(loading).arg(int_SessionNumber)
                  : loading + QStringLiteral("..."));
    WaitWindow::showEvent(event);
}

void Tfrm_Import::startWork()
{
    selectSessionToContinue(sdk_, int_SessionNumber, result);
    if (!bool_ImportOnly) {
        if (!result.typeAccepted) {
            result.SuccessImport = false;
        } else {
            result.SuccessImport = true;
            sdk_.SetDiskSession(0);
            result.str_MultiLabel.clear();
            if (sdk_.GetUDFVolumeInformation())
                result.str_MultiLabel = sdk_.UDFVolumeInformation().VolumeLabel;
            else if (sdk_.GetISOVolumeInformation())
                result.str_MultiLabel = sdk_.ISOVolumeInformation().VolumeLabel;
            SdkSessionSource source(sdk_);
            loadSessionTree(source, QStringLiteral("\\"), root_, result.totals);
            sdk_.ClearAll();
        }
    }
    QApplication::processEvents();
    tmr_Refresh->stop();
    accept();
}

} // namespace pyrovane::compilation
