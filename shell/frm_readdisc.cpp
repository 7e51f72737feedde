/*
 * Reads the medium on a worker thread while a wait window is shown. startWork launches readMedium,
 * which queries the engine and gives a DiscReadResult; when the thread's finished signal arrives,
 * thr_ReadTerminate copies that result to the main window and closes the dialog with accept().
 */
#include "shell/frm_readdisc.h"

#include "engine/burn_engine.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QThread>

namespace pyrovane::shell {

Tfrm_ReadDisc::Tfrm_ReadDisc(ToolMainWindow* main)
    : WaitWindow(main, Translate(QStringLiteral("Captions"), QStringLiteral("Gathering"),
                                 QStringLiteral("Gathering information, please wait..."))),
      main_(main)
{
    setObjectName(QStringLiteral("frm_ReadDisc"));
    // Every read starts from "no disc": a window closed early never leaves
    // the previous disc's answer behind.
    main_->sdk_NoDisc = true;
    main_->IsItDVD = 1;
}

Tfrm_ReadDisc::~Tfrm_ReadDisc()
{
    // The thread object is a child of this window, and destroying a QThread that still runs is
    // fatal, so the worker has to end first.
    if (thr_Read != nullptr)
        thr_Read->wait();
}

DiscReadResult Tfrm_ReadDisc::readMedium(engine::TBurnEngine& sdk)
{
    sdk.GetDeviceInfo(sdk.GetBurnDevice());
    sdk.GetMediumInformation(0);
    return judgeMediumRead(sdk.LastError(), sdk.MediumInformation().MediumTypeCode);
}

void Tfrm_ReadDisc::startWork()
{
    thr_Read = QThread::create([this] { result_ = readMedium(*main_->sdk_Burner); });
    thr_Read->setParent(this);
    connect(thr_Read, &QThread::finished, this, &Tfrm_ReadDisc::thr_ReadTerminate);
    thr_Read->start();
}

bool Tfrm_ReadDisc::busy() const { return thr_Read != nullptr && !thr_Read->isFinished(); }

void Tfrm_ReadDisc::thr_ReadTerminate()
{
    main_->sdk_NoDisc = result_.noDisc;
    main_->IsItDVD = result_.isItDVD;
    accept();
}

} // namespace pyrovane::shell
