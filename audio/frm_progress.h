#pragma once

// The track scan dialog: runs the scan of model/track_scan.h on the GUI
// thread, 10 ms after it is shown, processing events between its steps,
// and shows the path in hand, the count of tracks and the files the engine
// refused. A scan without refusals closes by itself; one with refusals
// stays open as their report until OK is pressed, except in an unattended
// run, where the caller logs them instead. Abort stops before the next path
// and keeps the rows already added.

#include "audio/model/track_scan.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;
class QWidget;

namespace pyrovane::audio {

class Tfrm_Progress : public QDialog {
    Q_OBJECT
public:
    // `add` appends a new row to the list and is told which path it came
    // from; `rowsBefore` is the list's row count before the scan.
    Tfrm_Progress(const QStringList& paths, AudioEngine& engine, const TrackScanSettings& settings, int rowsBefore,
                  std::function<void(const TrackRow&, int pathIndex)> add, bool unattended,
                  QWidget* parent = nullptr);

    QWidget* pnl_Log = nullptr;
    QLabel* lbl_Name = nullptr;
    QLabel* lbl_NameValue = nullptr;
    QLabel* lbl_Path = nullptr;
    QLabel* lbl_PathValue = nullptr;
    QLabel* lbl_Files = nullptr;
    QLabel* lbl_FilesCount = nullptr;
    QLabel* lbl_Errors = nullptr;
    QLabel* lbl_ErrorCount = nullptr;
    QTextEdit* mem_Log = nullptr;
    QWidget* pnl_Progress = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QTimer* tmr_Scan = nullptr;

    // Appends a refusal in red to the error log, showing it.
    void AddLog(const QString& Note);
    void btn_CancelClick();

    // The refusals of the scan, in order.
    const QStringList& failures() const { return failures_; }
    const TrackScanResult& result() const { return result_; }
    // Whether the button has turned into the report's OK.
    bool showsReport() const { return reportShown_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ScanTracks();
    bool FormCloseQuery();
    void showReport();

    QStringList paths_;
    AudioEngine& engine_;
    TrackScanSettings settings_;
    int rowsBefore_;
    std::function<void(const TrackRow&, int)> add_;
    bool unattended_;
    bool cancelled_ = false;
    bool reportShown_ = false; // the button's Tag
    bool scanning_ = false;
    QStringList failures_;
    TrackScanResult result_;
};

} // namespace pyrovane::audio
