#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class QLabel;
class QThread;
class QTimer;

namespace pyrovane::engine {
class TBurnEngine;
}

namespace pyrovane::shell {

class ToolMainWindow;

// The common frame of the small wait windows: no border, 350 x 64, a white
// panel whose caption is the status text with an icon at its left, centred on
// the main window, modal. Subclasses start their work from startWork(), run
// by a one-shot 10 ms timer after the window has been shown, and close the
// window with accept() when the work has ended.
class WaitWindow : public QDialog {
    Q_OBJECT
public:
    explicit WaitWindow(QWidget* owner, const QString& status);

    void setStatus(const QString& text);
    QString status() const;

    QLabel* pnl_Scan = nullptr; // the panel; its text is the status
    QLabel* Image1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A close from outside (the session ending the program) waits until the
    // work is done: the worker may be waiting for this window.
    void closeEvent(QCloseEvent* event) override;
    // Runs once, 10 ms after the first show.
    virtual void startWork() = 0;
    // Whether work is still running; the window then refuses to close.
    virtual bool busy() const { return false; }

private:
    QTimer* startTimer_ = nullptr;
    bool started_ = false;
};

// The texts a failed scan leaves behind.
struct ScanTexts {
    QString noEngine;    // the engine cannot be activated
    QString deviceError; // GetDevices failed; the code follows after a blank
};

// The failure text of a scan without any device: recognised by the report.
inline const QString noRecorderText = QStringLiteral("452");

// Activates the engine and lists its devices, with the two fallbacks (all
// devices, then the second device interface). Each row (name + ": " + vendor
// + " " + product) is passed to addRow in device order. Returns the failure
// text, empty on success. Runs on whatever thread calls it.
QString scanRecorders(engine::TBurnEngine& sdk, const ScanTexts& texts,
                      const std::function<void(const QString& row)>& addRow);

// The start-up recorder scan: a wait window whose worker runs scanRecorders
// and fills the main window's cb_Drive; a failure lands in str_InitMessage.
class Tfrm_Init : public WaitWindow {
    Q_OBJECT
public:
    explicit Tfrm_Init(ToolMainWindow* main);
    ~Tfrm_Init() override;

signals:
    // From the worker; delivered blocking so the row is in the list before
    // the worker goes on.
    void rowFound(const QString& row);

protected:
    void startWork() override;
    bool busy() const override;

private:
    void thr_InitTerminate();

    ToolMainWindow* main_;
    QThread* thr_Init = nullptr;
    ScanTexts texts_;
    QString failure_; // written by the worker, read after it has finished
};

} // namespace pyrovane::shell
