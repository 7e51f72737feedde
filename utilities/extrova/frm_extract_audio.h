#pragma once

// The extraction dialog: the rows of the list, one engine job at a time,
// into a folder (files and folders of a data image through ImportFile,
// tracks of an audio image as WAVE files). A row starts as soon as the job
// of the one before has ended; existing targets are asked about (files and
// folders) or avoided with a numbered name (tracks); the first failure or
// Cancel ends it.

#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <filesystem>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace pyrovane::extrova {

class Tfrm_Main;

// "name(1).wav", "name(2).wav", ...: the first that names nothing in the
// folder (a link counts as something); the name itself when all 100,000 do.
QString MakeUniqueFileName(const QString& fileName);

// What is at `folder`/`name` without following a link: nothing, a folder,
// or something else (a file, a link, a special file). An item whose name
// differs only in letter case, in a folder that ignores case, is another
// item: nothing is there under this very name.
enum class TargetKind { None, Folder, Other };
TargetKind targetKind(const std::filesystem::path& folder, const QString& name);

class Tfrm_ExtractAudio : public QDialog {
    Q_OBJECT
public:
    Tfrm_ExtractAudio(Tfrm_Main* main, const QString& path, bool extractAll);
    ~Tfrm_ExtractAudio() override;

    QLabel* lbl_Extract = nullptr;
    QLabel* lbl_Percent = nullptr;
    QProgressBar* prg_Extract = nullptr;
    QLabel* lbl_Total = nullptr;
    QLabel* lbl_Of = nullptr;
    QProgressBar* prg_Total = nullptr;
    QLabel* lbl_Elapsed = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QTimer* tmr_ExtractData = nullptr;
    QTimer* tmr_Elapsed = nullptr;
    QTimer* tmr_Done = nullptr;

    QString Path;
    bool bool_ExtractAll = false;
    int int_CurrentFile = 0;
    int IX = -1;
    int int_aX = 0;
    int time_elapsed = 0;

    // The engine's events for the job of the current row.
    void progress(float percent);
    void jobDone();
    void btn_CancelClick();

    // Every row asked for was extracted: none failed, none was kept as it
    // was (No), and the extraction was not cancelled.
    bool complete() const { return complete_; }
    int rowsStarted() const { return int_aX; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    enum class RowStep { Started, Passed, End };
    void StartExtraction();
    RowStep ExtractDataItem(int i);
    RowStep ExtractAudioTrack(int i);
    // Handles rows from int_CurrentFile on until one has a job running, or
    // closes the dialog at the end.
    void advance();
    void tmr_DoneTimer();
    void finish();
    bool covered(int i) const;
    void countRow(const QString& name);
    void failed(const QString& text);

    static constexpr int kShowEveryMs = 40;

    Tfrm_Main* main_;
    QElapsedTimer shown_; // when the dialog's texts were last changed
    int total_ = 0;
    bool jobRunning_ = false;
    bool complete_ = true;
    bool finished_ = false;
    bool started_ = false;
    QString str_Of, str_Elapsed, textFileExists, textFolderExists, textOverwrite;
};

} // namespace pyrovane::extrova
