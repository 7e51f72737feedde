#pragma once

// The verification dialog: a worker has the engine read back the selected
// rows one job at a time and waits for each job's end; the engine's events
// become the lines of a coloured log, a green line per file read to its end
// under its folder and a red line per error.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

namespace pyrovane::extrova {

class Tfrm_Main;

class Tfrm_Verify : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Verify(Tfrm_Main* main);
    ~Tfrm_Verify() override;

    QTextEdit* mem_MainLog = nullptr;
    QLabel* lbl_Name = nullptr;
    QLabel* lbl_Files = nullptr;
    QLabel* lbl_Errors = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QTimer* tmr_VerifyData = nullptr;

    int int_DirFiles = 0;
    int int_Errors = 0;
    QString str_Error, str_Files, str_Errors;

    void AddToLog(const QString& line, std::uint32_t color);
    // The engine's events of a row's job.
    void fileVerified(const QString& fileName);
    void fileFailed(const QString& fileName, const QString& error);
    void btn_CancelClick();
    bool finished() const { return finished_; }
    int logLines() const { return logLines_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void VerifyData();
    void thr_verifyExecute(const QStringList& paths);
    void onGui(const std::function<void()>& f);

    Tfrm_Main* main_;
    std::thread thr_verify;
    std::atomic<bool> stopRequested{false};
    bool finished_ = false;
    bool started_ = false;
    int logLines_ = 0;
};

} // namespace pyrovane::extrova
