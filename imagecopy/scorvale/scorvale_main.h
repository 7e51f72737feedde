#pragma once

// The image-burning tool's main window. Its project is one image file: the
// path field with Browse (or a file dropped on the project view, or the
// command line), the capacity wheel of the image against the chosen disc
// size; Burn takes the image through the checks and one of the three engine
// roads of the image road (image_road.h). While a job runs the shared
// progress panel takes the project view's place.

#include "compilation/burn/burn_run.h"
#include "shell/progress_panel.h"
#include "shell/tool_main_window.h"

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace pyrovane::compilation {
class ImageDropTarget;
}

namespace pyrovane::scorvale {

class ImageRoad;

class Tfrm_Main : public shell::ToolMainWindow, public shell::ProgressPanel, public compilation::BurnRunHost {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // --- The image -----------------------------------------------------------
    std::int64_t ImageFileSize = 0; // bytes; 0 from a choice until it is measured
    QString ImageSizePath;          // what is measured: the image, or the CUE sheet

    // --- Controls ------------------------------------------------------------
    QWidget* pnl_Toolbar = nullptr;
    QToolButton* btn_options = nullptr;
    QToolButton* btn_Info = nullptr;
    QToolButton* btn_Erase = nullptr;
    QWidget* pnl_Project = nullptr;
    QLabel* lbl_Path = nullptr;
    QLineEdit* txt_Image = nullptr;
    QPushButton* btn_Browse = nullptr;
    QComboBox* cb_Disc = nullptr;
    QLabel* lbl_Total = nullptr;
    QLabel* lbl_Free = nullptr;
    QTimer* tmr_Details = nullptr; // one shot, 100 ms after a choice: the size

    QMenu* Compilation1 = nullptr;
    QMenu* Recorder1 = nullptr;
    QMenu* Help1 = nullptr;
    QAction *Burn1 = nullptr, *Options1 = nullptr, *ReturntoWelcomeScreen1 = nullptr, *Exit1 = nullptr;
    QAction *Surveon1 = nullptr, *EjectDisc1 = nullptr, *Refresh1 = nullptr, *Blankara1 = nullptr;
    QAction *Help2 = nullptr, *About1 = nullptr;

    // Translated texts (the shell's own: str_KBS, str_OF, str_Written,
    // str_Closing, str_Cancelling, str_Writing).
    QString str_Disc, str_Checked, str_Verify, str_MB, str_GB, str_BurnStart, str_TotalTime;

    ImageRoad& road() { return *road_; }
    compilation::ImageDropTarget& dropTarget() { return *drop_List; }

    // The open dialog of images; returns the chosen file, empty when
    // cancelled. Tests replace it.
    std::function<QString()> dlg_Open_Image;

    // --- Routines ------------------------------------------------------------
    // Takes an image path: from Browse, a drop or the command line.
    void ChooseImage(const QString& Path);
    // Sets ImageFileSize from Path (a sheet by the files it names) and
    // refreshes the display.
    void MeasureImageSize(const QString& Path);
    void UpdateDiscUsage();
    void TranslateMain();
    void btn_BurnClick();
    void btn_BrowseClick();
    void btn_EraseClick();
    void btn_EjectClick();
    void tmr_DetailsTimer();
    void cb_DiscChange();
    void EnableMainControls(bool enabled);
    void ShowCompilationPanel();

    // Whether the user agreed to read the files of this sheet that lie
    // outside its folder; asked once per chosen sheet.
    bool outsideFilesAgreed(const QString& sheet) const { return !agreedSheet_.isEmpty() && agreedSheet_ == sheet; }
    void agreeOutsideFiles(const QString& sheet) { agreedSheet_ = sheet; }

    // --- ToolMainWindow ------------------------------------------------------
    void ReadCommandLine(const QStringList& arguments) override;
    void cb_DriveChange() override;
    void BeforeBurn() override;
    void btn_CancelClick() override;
    void ApplyBurnOptions() override;
    bool jobBusy() const override;
    QString windowSection() const override { return QStringLiteral("Image"); }
    shell::OptionsProfile optionsProfile() const override;

    // --- BurnRunHost -----------------------------------------------------------
    shell::ToolMainWindow& mainWindow() override { return *this; }
    const shell::ProgressPanel& burnPanel() override;
    void showProgressPanel(bool progress) override;

protected:
    void FormShowTool() override;
    void StartWithPath() override;
    void StartWithoutPath() override;
    void ApplyDiscColor() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    // After the recorder was selected at start-up: the disc size of the
    // medium read, the engine's project type and the display.
    void guessDiscSize();
    void FormResize();

    std::unique_ptr<ImageRoad> road_;
    compilation::ImageDropTarget* drop_List = nullptr;
    QString agreedSheet_;
};

} // namespace pyrovane::scorvale
