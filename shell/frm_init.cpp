/*
 * Provides the shared wait window and the scan for recorders that runs behind one. Showing the
 * window arms a short timer, which calls startWork() once; in Tfrm_Init that starts a worker
 * thread running scanRecorders(). The worker hands each drive over through rowFound, which adds it
 * to the main window's list on the window's own thread. When the thread has finished,
 * thr_InitTerminate() stores the failure text and closes the window.
 */
#include "shell/frm_init.h"

#include "engine/burn_engine.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QThread>
#include <QTimer>

namespace pyrovane::shell {

WaitWindow::WaitWindow(QWidget* owner, const QString& status)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(true);
    setFixedSize(350, 64);
    // The window shows through a one-pixel frame around the white panel.
    setAutoFillBackground(true);
    // The dialog's own background is the frame: the dark colour shows in the one-pixel margin that
    // the layout leaves around the panel.
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::Window, framePalette.color(QPalette::Dark));
    setPalette(framePalette);

    auto* frame = new QHBoxLayout(this);
    frame->setContentsMargins(1, 1, 1, 1);
    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);
    frame->addWidget(panel);

    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedWidth(60);
    Image1->setAlignment(Qt::AlignCenter);
    QIcon icon = QIcon::fromTheme(QStringLiteral("media-optical"),
                                  style()->standardIcon(QStyle::SP_DriveCDIcon));
    Image1->setPixmap(icon.pixmap(32, 32));
    row->addWidget(Image1);
    pnl_Scan = new QLabel(status, panel);
    pnl_Scan->setObjectName(QStringLiteral("pnl_Scan"));
    pnl_Scan->setAlignment(Qt::AlignCenter);
    pnl_Scan->setWordWrap(true);
    row->addWidget(pnl_Scan, 1);

    // The delay lets the event loop show the window before the work begins. It also means
    // startWork() is called on the finished object, which a call from this constructor could not
    // do.
    startTimer_ = new QTimer(this);
    startTimer_->setSingleShot(true);
    startTimer_->setInterval(10);
    connect(startTimer_, &QTimer::timeout, this, [this] {
        if (started_)
            return;
        started_ = true;
        startWork();
    });
}

void WaitWindow::setStatus(const QString& text) { pnl_Scan->setText(text); }
QString WaitWindow::status() const { return pnl_Scan->text(); }

void WaitWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without an owner the window stays where the system puts it.
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // A window hidden and shown again does not start its work twice.
    if (!started_)
        startTimer_->start();
}

void WaitWindow::keyPressEvent(QKeyEvent* event)
{
    // The window has no buttons; it ends when its work ends, not on Escape.
    if (event->key() == Qt::Key_Escape) {
        // QDialog would answer Escape with reject(), which hides the window without a close event
        // and so without asking busy().
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void WaitWindow::closeEvent(QCloseEvent* event)
{
    if (busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Only the first activation and the first listing are checked for an error code; after that the
// device count alone decides. Neither fallback is undone here, so the engine keeps the wider
// device filter and the second interface after the scan. Device entries are numbered from 1.
QString scanRecorders(engine::TBurnEngine& sdk, const ScanTexts& texts,
                      const std::function<void(const QString& row)>& addRow)
{
    sdk.SetActive(true);
    if (sdk.LastError() != 0)
        return texts.noEngine;
    sdk.GetDevices();
    if (sdk.LastError() != 0)
        return texts.deviceError + QLatin1Char(' ') + QString::number(sdk.LastError());
    if (sdk.DeviceCount() < 1) {
        sdk.SetBurningDevicesOnly(false);
        sdk.GetDevices();
    }
    if (sdk.DeviceCount() < 1) {
        // The second interface also lists drives that can only be read.
        sdk.SetActive(false);
        // The interface is switched while the engine is inactive, and the list has to be read
        // again after it is reactivated.
        sdk.SetInitASPIType(engine::atWinASPI);
        sdk.SetASPIType(engine::atWinASPI);
        sdk.SetActive(true);
        sdk.GetDevices();
        if (sdk.DeviceCount() < 1)
            return noRecorderText;
    }
    // The rows need only each drive's name and identity: the drives are
    // not asked for their features here.
    for (int i = 1; i <= sdk.DeviceCount(); ++i)
        addRow(sdk.GetDevicesEntry(i));
    return {};
}

Tfrm_Init::Tfrm_Init(ToolMainWindow* main)
    : WaitWindow(main, Translate(QStringLiteral("v3.0"), QStringLiteral("Scan"),
                                 QStringLiteral("Scanning drives, please wait..."))),
      main_(main)
{
    setObjectName(QStringLiteral("frm_Init"));
    // The combo box may be touched only on the window's thread, while the signal comes from the
    // worker. Emitting rowFound on the window's own thread would deadlock with this connection
    // type.
    connect(this, &Tfrm_Init::rowFound, this,
            [this](const QString& row) { main_->cb_Drive->addItem(row); },
            Qt::BlockingQueuedConnection);
}

// The worker uses members of this object, and a QThread must not be destroyed while it runs. The
// wait needs a worker with no rows left to deliver, since rowFound depends on this thread's event
// loop.
Tfrm_Init::~Tfrm_Init()
{
    if (thr_Init != nullptr)
        thr_Init->wait();
}

// The texts are looked up before the thread starts, so the worker only reads them.
void Tfrm_Init::startWork()
{
    texts_.noEngine = Translate(QStringLiteral("v3.0"), QStringLiteral("NoSDK"),
                                QStringLiteral("Unable to initialize SDK"));
    texts_.deviceError = Translate(QStringLiteral("v15.5"), QStringLiteral("SCSIError"),
                                   QStringLiteral("SCSI error"));
    thr_Init = QThread::create([this] {
        failure_ = scanRecorders(*main_->sdk_Burner, texts_,
                                 [this](const QString& row) { emit rowFound(row); });
    });
    thr_Init->setParent(this);
    // Connected before start(), so that even a very short scan cannot finish unnoticed.
    connect(thr_Init, &QThread::finished, this, &Tfrm_Init::thr_InitTerminate);
    thr_Init->start();
}

// Before startWork() there is no thread and the window may be closed.
bool Tfrm_Init::busy() const { return thr_Init != nullptr && !thr_Init->isFinished(); }

void Tfrm_Init::thr_InitTerminate()
{
    // Written after success too, so an earlier failure text does not remain.
    main_->str_InitMessage = failure_;
    accept();
}

} // namespace pyrovane::shell
