/*
 * Selects a session of the disc for continuation and, if more than the selection is wanted, brings
 * its label and items into the compilation tree. startWork runs the engine's part on a worker,
 * which leaves its findings in result and items_; thr_ImportTerminate picks them up on the GUI
 * thread after the worker has ended, so they need no lock. Only the stop request crosses over
 * while the worker runs, which is why it is atomic.
 */
#include "compilation/burn/frm_import.h"

#include "engine/engine_error.h"
#include "engine/fs/fs_error.h"
#include "shell/translation.h"

#include <QApplication>
#include <QThread>
#include <QTimer>

namespace pyrovane::compilation {

using namespace pyrovane::engine;
using shell::Translate;

namespace {

// Numbers that mean the session holds nothing this project type may
// continue, as against a session that is there and cannot be read.
bool onlyUnfitting(int code)
{
    return code == eeIncompatibleSession || code == eeNoFileSystem || code == fs::errNoFileSystem;
}

} // namespace

bool selectSessionToContinue(TBurnEngine& sdk, int session, ImportResult& result)
{
    // Session and type are cleared first, so nothing of an earlier selection is in force when the
    // new number is set.
    sdk.SetSessionToContinue(-1);
    sdk.SetProjectType(ptNone);
    sdk.SetSessionToContinue(session);
    const std::pair<TProjectType, FsChoice> candidates[] = {
        {ptUDFDVD, FsChoice::Udf}, {ptData, FsChoice::Iso}, {ptISOUDF, FsChoice::IsoUdf}};
    // The order decides which type wins. For a session that holds only ISO, the UDF try ends in an
    // unfitting code, the loop goes on, and ptData answers 0, so fs becomes Iso. A code of another
    // kind ends the search at once.
    for (const auto& [type, fs] : candidates) {
        sdk.SetProjectType(type);
        const int code = sdk.LastError();
        if (code == 0) {
            result.typeAccepted = true;
            result.projectType = type;
            result.fs = fs;
            return true;
        }
        if (!onlyUnfitting(code)) {
            result.refusalCode = code;
            result.refusal = sdk.GetLastErrorText();
            break;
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

Tfrm_Import::~Tfrm_Import()
{
    // The worker uses members of this window, so they must not go before it has ended.
    if (thr_Import != nullptr)
        thr_Import->wait();
}

void Tfrm_Import::showEvent(QShowEvent* event)
{
    const QString loading = Translate(QStringLiteral("Captions2"), QStringLiteral("LoadSession"),
                                      QStringLiteral("Loading session"));
    // Session 3 shows "Loading session #3...", while 0 means no number is known and leaves it out.
    setStatus(int_SessionNumber != 0
                  ? QStringLiteral("%1 #%2...").arg(loading).arg(int_SessionNumber)
                  : loading + QStringLiteral("..."));
    WaitWindow::showEvent(event);
}

void Tfrm_Import::startWork()
{
    thr_Import = QThread::create([this] { thr_ImportExecute(); });
    thr_Import->setParent(this);
    // The window belongs to the GUI thread, so the slot runs there although the worker emits the
    // signal. Connecting before the start means even a very short run is noticed.
    connect(thr_Import, &QThread::finished, this, &Tfrm_Import::thr_ImportTerminate);
    thr_Import->start();
}

bool Tfrm_Import::busy() const
{
    // From its creation to its end: closed from outside before its work
    // began, the window would tell its caller nothing of the session.
    return !finished_;
}

void Tfrm_Import::thr_ImportExecute()
{
    if (stopRequested_)
        return;
    selectSessionToContinue(sdk_, int_SessionNumber, result);
    if (bool_ImportOnly || !result.typeAccepted)
        return;
    if (stopRequested_)
        return;
    sdk_.SetDiskSession(0);
    result.str_MultiLabel.clear();
    // On a disc with both file systems the UDF label wins; the ISO one is read only if there is no
    // UDF information.
    if (sdk_.GetUDFVolumeInformation())
        result.str_MultiLabel = sdk_.UDFVolumeInformation().VolumeLabel;
    else if (sdk_.GetISOVolumeInformation())
        result.str_MultiLabel = sdk_.ISOVolumeInformation().VolumeLabel;
    if (stopRequested_)
        return;
    // The items the project took over in its one walk of the session.
    if (sdk_.GetImportedItems(items_))
        result.SuccessImport = true;
    if (!stopRequested_)
        sdk_.ClearAll();
}

void Tfrm_Import::thr_ImportTerminate()
{
    if (stopRequested_) {
        // Nothing half done is continued.
        result = ImportResult();
        result.cancelled = true;
        sdk_.SetSessionToContinue(-1);
    } else if (result.SuccessImport) {
        // A run that only selects the session never sets SuccessImport, so the compilation tree
        // stays as it is.
        loadImportedTree(items_, root_, result.totals);
    }
    items_.clear();
    QApplication::processEvents();
    tmr_Refresh->stop();
    // Set after the tree is filled and the events are handled, so a close request arriving in
    // between still finds busy() true.
    finished_ = true;
    accept();
}

} // namespace pyrovane::compilation
