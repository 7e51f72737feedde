#pragma once

// The audio tool's main window. Its compilation is the track list (the rows
// live in the list model; the list commands are the row functions of
// model/track_list.h), below it the capacity row in minutes, above it the
// toolbar with the recorder and speed lists; while a job runs the progress
// panel of the shared burn run takes the list's place. The engine is
// reached for tracks through an AudioEngine (the component's by default)
// and for the rest through sdk_Burner.

#include "audio/audio_command_line.h"
#include "audio/audio_engine.h"
#include "audio/audio_settings.h"
#include "audio/model/disc_cd_text.h"
#include "audio/model/track_list_model.h"
#include "compilation/burn/burn_run.h"
#include "compilation/file_list_view.h"
#include "compilation/model/playlist.h"
#include "shell/list_note.h"
#include "shell/progress_panel.h"
#include "shell/tool_main_window.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace pyrovane::audio {

class AudioRoad;

class Tfrm_Main : public shell::ToolMainWindow, public shell::ProgressPanel, public compilation::BurnRunHost {
    Q_OBJECT
public:
    explicit Tfrm_Main(QWidget* parent = nullptr);
    ~Tfrm_Main() override;

    // --- Command line ------------------------------------------------------
    QString M3U; // the playlist or CUE sheet; ParamDrive, ParamBurn, ParamExit as the shell's

    // --- Options beyond the shell's fields --------------------------------
    bool CDText = true;
    bool Unicode = false;
    int int_Pause = 0; // seconds given to new tracks
    int Method = 1;    // 0 track at once, 1 disc at once, 2 disc at once /96
    bool b_Filename = false;
    bool b_Temp = false;  // kept and written back only
    bool Normalize = false;
    int int_Volume = 100;
    AudioOptions audioOptions() const;
    void takeAudioOptions(const AudioOptions& options);

    // --- The compilation -----------------------------------------------------
    DiscCdText discText;       // the disc's CD-Text
    QStringList DroppedFiles;  // the drop target's path list, the scan's input
    std::int64_t TotalSeconds = 0;
    // The engine's track side; a test may hand in its own before showing.
    std::unique_ptr<AudioEngine> audioEngine;

    // --- Controls ------------------------------------------------------------
    QWidget* pnl_Toolbar = nullptr;
    QToolButton* btn_options = nullptr;
    QToolButton* btn_Add = nullptr;
    QToolButton* btn_Paste = nullptr;
    QToolButton* btn_Edit = nullptr;
    QToolButton* btn_Up = nullptr;
    QToolButton* btn_Down = nullptr;
    QToolButton* btn_Remove = nullptr;
    QToolButton* btn_Info = nullptr;
    QToolButton* btn_Erase = nullptr;
    QWidget* pnl_Project = nullptr;
    compilation::FileListView* fileList = nullptr; // lw_Files
    TrackListModel* tracks = nullptr;
    shell::ListNote* pnl_Note = nullptr;
    QLabel* lbl_Note = nullptr;
    QLabel* lbl_Total = nullptr;
    QComboBox* cb_Disc = nullptr;
    QLabel* lbl_Free = nullptr;
    QLabel* lbl_Current = nullptr;

    QMenu* Compilation1 = nullptr;
    QMenu* Edit1 = nullptr;
    QMenu* Recorder1 = nullptr;
    QMenu* Help1 = nullptr;
    QMenu* mnu_Popup = nullptr;
    QAction *Burn1, *New1, *Open1, *Save1, *Options1, *ReturntoWelcomeScreen1, *Exit1;
    QAction *AddTracks1, *Paste1, *SelectAll1, *CDText1, *TrackUp1, *TrackDown1, *Properties1,
        *Copytracklisttoclipboard1, *Play1, *Stop1, *Remove1;
    QAction *Surveon1, *EjectDisc1, *Refresh1, *Blankara1, *Help2, *About1;
    QAction *AddTracks2, *Paste2, *SelectAll2, *CDText2, *MoveUp2, *MoveDown2, *Properties2, *Play2, *Stop2,
        *Remove2;

    // Translated texts the handlers build with (Part of them are the shell's:
    // str_KBS, str_OF, str_Written, str_Closing, str_Cancelling).
    QString str_Disc, str_MinFree, str_Min, str_Selected, str_Track, str_Tracks, str_Tracks2, str_Processing,
        str_TotalTime, str_BurnStart, str_TestStart, str_Max, str_MB;

    AudioRoad& road() { return *road_; }

    // --- Routines ------------------------------------------------------------
    void TranslateMain();
    void UpdateDiscUsage();
    void RenumberTracks();
    // Shows the track scan over DroppedFiles. Returns, for each new row in
    // order, the index of the DroppedFiles entry it was made from.
    std::vector<int> AddTracks();
    void LoadPlayList(const QString& FilePath);
    void LoadCUE(const QString& FilePath);

    // List commands.
    void btn_AddClick();
    void Paste1Click();
    void SelectAll1Click();
    void btn_EditClick();
    void btn_UpClick();
    void btn_DownClick();
    void btn_RemoveClick();
    void Properties1Click();
    void Copytracklisttoclipboard1Click();
    void btn_PlayClick();
    void btn_StopClick();
    void NewCompilation1Click();
    void OpenPlaylist1Click();
    // False when the user cancelled the save dialog.
    bool SavePlaylist1Click();
    void drop_ListDrop(const QStringList& paths);
    void lw_FilesColumnClick(int column);
    void lw_FilesDragDrop(int targetRow);
    void lw_FilesSelectItem();
    void Edit1Click();
    void mnu_PopupPopup();
    void EnableTrackCommands(bool enabled);
    void EnableMainControls(bool enabled);
    void ShowCompilationPanel();
    void BurnCompilation1Click();
    void EjectDisc1Click();

    // The rows selected in the list, ascending.
    Selection selectedRows() const;
    void selectRows(const Selection& rows);

    // --- ToolMainWindow ----------------------------------------------------
    void ReadCommandLine(const QStringList& arguments) override;
    void LoadOptions() override;
    void LoadWindowSettings() override;
    void Options1Click() override;
    void cb_DriveChange() override;
    void ShowCapacity() override { UpdateDiscUsage(); }
    void BeforeBurn() override;
    void btn_CancelClick() override;
    void ApplyBurnOptions() override;
    bool jobBusy() const override;
    bool hasCompilationRows() const override;
    bool SaveFileList1Click() override { return SavePlaylist1Click(); }
    QString windowSection() const override { return kAudioWindowSection; }
    QString DiscType() const override;

    // --- BurnRunHost ---------------------------------------------------------
    shell::ToolMainWindow& mainWindow() override { return *this; }
    const shell::ProgressPanel& burnPanel() override;
    void showProgressPanel(bool progress) override;

    // The save and open dialogs of playlists; tests replace them. They
    // return the chosen file, empty when cancelled.
    std::function<QString()> dlg_Save_M3U;
    std::function<QString()> dlg_Open_M3U;

    // Whether the command line drives the job: no report or box may wait
    // for an answer then.
    bool runsUnattended() const { return ParamBurn == QLatin1String("-B"); }

protected:
    void FormShowTool() override;
    void StartWithPath() override;
    void StartWithoutPath() override;
    void ApplyDiscColor() override;

private:
    void buildControls();
    void buildMenus();
    // The steps of every start: options to the engine, the audio project,
    // the capacity and the decoder plug-ins.
    void prepareEngine();
    // The command line's list, recorder and burn switch.
    void actOnCommandLine();
    // A "-B" run that cannot burn: a red line, the log saved, a failed exit,
    // and with "-X" the window closed.
    void refuseCommandLineBurn(const QString& reason);
    // Loads the list file a route names, or scans `paths`.
    void addByRoute(const InputRoute& route, const QStringList& paths);
    // Applies the texts the list gives to the rows made for its entries.
    void applyEntryTexts(int firstNewRow, const std::vector<int>& entryOfRow,
                         const std::vector<compilation::PlaylistEntry>& entries);
    // A list file that could not be read: a box, or a red line when unattended.
    void reportListFailure(const QString& path, const QString& message);
    void afterRowsChanged();

    std::unique_ptr<AudioRoad> road_;
};

} // namespace pyrovane::audio
