#pragma once

// The data tool's main window with its burn road: the compilation window
// supplies the compilation and the panels, the road supplies Burn, Erase,
// Eject, Close session, the recorder selection, the session offer of a new
// compilation and the "-M"/"-BM" import of the command line.

#include "compilation/burn/burn_road.h"
#include "compilation/frm_main.h"

#include <functional>
#include <memory>

namespace pyrovane::compilation {

class Tfrm_MainBurn : public Tfrm_Main, public BurnHost {
    Q_OBJECT
public:
    explicit Tfrm_MainBurn(QWidget* parent = nullptr);
    ~Tfrm_MainBurn() override;

    BurnRoad& road() { return *road_; }

    // --- Tfrm_Main / ToolMainWindow routines ----------------------------
    void btn_BurnClick() override;
    void BeforeBurn() override;
    void btn_CancelClick() override;
    void btn_EraseClick() override;
    void btn_AdvanceClick() override;
    void EjectDisc1Click() override;
    void Closesession1Click() override;
    void ApplyBurnOptions() override;
    bool ImportSessionOnStart() override;
    void requestJobStop() override;
    void NewCompilation() override;
    void cb_DriveChange() override;
    bool jobBusy() const override;

    // --- BurnHost --------------------------------------------------------
    shell::ToolMainWindow& mainWindow() override { return *this; }
    const shell::ProgressPanel& burnPanel() override;
    pugi::xml_node compilationRoot() override { return RootElement(); }
    int64_t totalFiles() const override { return xml_Compilation.int_TotalFiles; }
    FsChoice fileSystem() const override;
    void setFileSystem(FsChoice fs) override;
    int discSizeIndex() const override;
    QString discName() override;
    ChangeList& changeList() override { return lw_ToDo; }
    void showProgressPanel(bool progress) override;
    void refillList() override;
    void updateDiscUsage() override;
    void lockFileSystem(bool locked) override;
    void addImportedTotals(int64_t folders, int64_t files) override;

protected:
    // The entry of the fixed speed lists shown without a disc (the disc
    // size by default).
    virtual int writeSpeedDiscIndex() const { return discSizeIndex(); }
    // A tool with a road of its own (the spanning tool) hands it in here.
    using RoadFactory = std::function<std::unique_ptr<BurnRoad>(BurnHost&, QObject*)>;
    Tfrm_MainBurn(QWidget* parent, const RoadFactory& makeRoad);

private:
    // The window keeps the continuation flags its own routines read; the
    // road works on its copy, which is taken before and handed back after
    // every road call.
    void takeContinuation();
    void giveContinuation();
    template <typename F>
    void onRoad(F&& call)
    {
        takeContinuation();
        call();
        giveContinuation();
    }

    std::unique_ptr<BurnRoad> road_;
};

} // namespace pyrovane::compilation
