/*
 * Joins the compilation window to the BurnRoad that burns, erases and imports for it. Burn, erase,
 * import and new-compilation calls go through onRoad, which copies the window's continuation flags
 * to the road, makes the call and copies them back. In the other direction the road reaches the
 * window's tree, file system choice and panels through the BurnHost methods. The window creates
 * the road in its constructor and owns it.
 */
#include "compilation/burn/frm_main_burn.h"

#include "compilation/burn/write_speed_box.h"
#include "shell/frm_readdisc.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

namespace pyrovane::compilation {

using namespace pyrovane::engine;

Tfrm_MainBurn::Tfrm_MainBurn(QWidget* parent) : Tfrm_Main(parent)
{
    // road_ is a member and so is destroyed before the window's QObject base. A road that takes
    // the window as its parent has left the child list by then and is not deleted twice.
    road_ = std::make_unique<BurnRoad>(static_cast<BurnHost&>(*this), this);
}

Tfrm_MainBurn::Tfrm_MainBurn(QWidget* parent, const RoadFactory& makeRoad) : Tfrm_Main(parent)
{
    road_ = makeRoad(static_cast<BurnHost&>(*this), this);
}

Tfrm_MainBurn::~Tfrm_MainBurn() = default;

void Tfrm_MainBurn::takeContinuation()
{
    Continuation& c = road_->continuation;
    // Must be worked out before the assignments below overwrite the road's old values. The window
    // has no copy of the disc's identity, so the road's is kept while the import is the same:
    // session 2 still being 2 keeps it, a change to 3 or a dropped import replaces it with an
    // empty one.
    const bool sameImport = c.SuccessImport == SuccessImport && c.SessionToImport == SessionToImport;
    const DiscIdentity disc = sameImport ? c.importedDisc : DiscIdentity{};
    c.SuccessImport = SuccessImport;
    c.Multisession = Multisession;
    c.MultiDVD = MultiDVD;
    c.NewSession = NewSession;
    c.SessionToImport = SessionToImport;
    c.str_MultiLabel = str_MultiLabel;
    // A negative size is raised to 0 first, since casting -1 to the unsigned type would give
    // 18446744073709551615 used bytes.
    c.usedSize = static_cast<uint64_t>(std::max<int64_t>(0, int_UsedOnDisc));
    c.importedDisc = disc;
}

void Tfrm_MainBurn::giveContinuation()
{
    const Continuation& c = road_->continuation;
    SuccessImport = c.SuccessImport;
    Multisession = c.Multisession;
    MultiDVD = c.MultiDVD;
    NewSession = c.NewSession;
    SessionToImport = c.SessionToImport;
    str_MultiLabel = c.str_MultiLabel;
    int_UsedOnDisc = static_cast<int64_t>(c.usedSize);
}

void Tfrm_MainBurn::btn_BurnClick() { onRoad([this] { road_->btn_BurnClick(); }); }
void Tfrm_MainBurn::BeforeBurn()
{
    onRoad([this] {
        // The start-up road of "-B"/"-BM" comes here directly.
        int_Copies = road_->continuation.copiesFor(int_Copies);
        road_->BeforeBurn();
    });
}
void Tfrm_MainBurn::btn_CancelClick() { road_->btn_CancelClick(); }
void Tfrm_MainBurn::btn_EraseClick() { onRoad([this] { road_->btn_EraseClick(); }); }
void Tfrm_MainBurn::btn_AdvanceClick() { road_->btn_AdvanceClick(); }
void Tfrm_MainBurn::Closesession1Click() { road_->Closesession1Click(); }
void Tfrm_MainBurn::ApplyBurnOptions() { road_->ApplyBurnOptions(); }

void Tfrm_MainBurn::EjectDisc1Click()
{
    EjectSelectedDisc();
}

bool Tfrm_MainBurn::ImportSessionOnStart()
{
    bool goOn = true;
    // Case does not matter here, so "-bm" counts as well.
    const bool burnAfter = ParamBurn.compare(QLatin1String("-BM"), Qt::CaseInsensitive) == 0;
    onRoad([&] { goOn = road_->importLastSession(burnAfter); });
    return goOn;
}

void Tfrm_MainBurn::requestJobStop()
{
    // An import running is stopped; the window closes when it has ended.
    if (!road_->stopImport())
        Tfrm_Main::requestJobStop();
}

void Tfrm_MainBurn::NewCompilation()
{
    // The base goes first, so that onRoad() copies the flags as the new compilation leaves them.
    Tfrm_Main::NewCompilation();
    onRoad([this] { road_->offerContinuation(); });
}

bool Tfrm_MainBurn::jobBusy() const
{
    return road_->busy();
}

void Tfrm_MainBurn::refillList()
{
    FillList(str_GlobalPath);
}

void Tfrm_MainBurn::cb_DriveChange()
{
    changeRecorder(*this, road_->readDisc, writeSpeedDiscIndex());
}

const shell::ProgressPanel& Tfrm_MainBurn::burnPanel()
{
    return *this;
}

FsChoice Tfrm_MainBurn::fileSystem() const
{
    switch (cb_FS->currentIndex()) {
    case 0: return FsChoice::Udf;
    case 1: return FsChoice::Iso;
    // Covers the third entry, and also an index of -1 when nothing is selected.
    default: return FsChoice::IsoUdf;
    }
}

void Tfrm_MainBurn::setFileSystem(FsChoice fs)
{
    // The cast needs the values of FsChoice to follow the rows of cb_FS as fileSystem() reads
    // them: Udf 0, Iso 1, IsoUdf 2.
    cb_FS->setCurrentIndex(static_cast<int>(fs));
}

int Tfrm_MainBurn::discSizeIndex() const
{
    return cb_Disc->currentIndex();
}

QString Tfrm_MainBurn::discName()
{
    return txt_DiscName->text();
}

void Tfrm_MainBurn::showProgressPanel(bool progress)
{
    if (!progress) {
        ShowCompilationPanel();
        return;
    }
    pnl_Project->hide();
    pnl_Process->show();
    EnableMainControls(false);
}

void Tfrm_MainBurn::updateDiscUsage()
{
    // The road calls this in the middle of its work, before onRoad() hands anything back. Without
    // this step the display would be computed from the window's old flags and used size.
    giveContinuation();
    UpdateDiscUsage();
}

void Tfrm_MainBurn::lockFileSystem(bool locked)
{
    cb_FS->setEnabled(!locked);
}

void Tfrm_MainBurn::addImportedTotals(int64_t folders, int64_t files)
{
    // Added rather than assigned, since the compilation may already hold entries of its own.
    xml_Compilation.int_TotalFolders += folders;
    xml_Compilation.int_TotalFiles += files;
}

} // namespace pyrovane::compilation
