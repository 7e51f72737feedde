/*
 * Reads a whole file on a worker thread, digests it and shows the MD5 in two read-only fields.
 * Showing the dialog starts a single-shot timer, whose handler locks the controls and launches the
 * worker. The worker posts its result back to the GUI thread, where digestDone joins it and
 * unlocks the dialog. Closing, rejecting or destroying the dialog goes through stopWorker, which
 * sets the shared stop flag and waits, so the thread cannot outlive the object it captured.
 */
#include "utilities/extrova/frm_checksum.h"

#include "utilities/common/utility_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace pyrovane::extrova {

using utilities::tr3;

std::optional<QString> md5OfFile(const QString& path, const std::atomic<bool>& stop, QString* error, qint64 block)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error != nullptr)
            *error = file.errorString();
        return std::nullopt;
    }
    // The size is taken once, so bytes appended during the run are left out.
    const qint64 size = file.size();
    QCryptographicHash md5(QCryptographicHash::Md5);
    QByteArray buffer(static_cast<qsizetype>(block), Qt::Uninitialized);
    qint64 done = 0;
    while (done < size) {
        if (stop)
            return std::nullopt;
        // The last read is cut to what remains: with 1 MiB blocks, a 2.5 MiB file is read as 1, 1
        // and 0.5 MiB.
        const qint64 n = file.read(buffer.data(), std::min(block, size - done));
        if (n < 0) {
            if (error != nullptr)
                *error = file.errorString();
            return std::nullopt;
        }
        // The file has become shorter than its size at the start; the digest then covers the bytes
        // that were read.
        if (n == 0)
            break;
        md5.addData(QByteArrayView(buffer.constData(), static_cast<qsizetype>(n)));
        done += n;
    }
    return QString::fromLatin1(md5.result().toHex());
}

Tfrm_Checksum::Tfrm_Checksum(QWidget* parent, const QString& fileName)
    : QDialog(parent), str_Filename(fileName)
{
    setObjectName(QStringLiteral("frm_Checksum"));
    setModal(true);
    setWindowTitle(tr3("v12.0", "Checksum", "Checksum"));
    resize(348, 137);
    lbl_MD5 = new QLabel(QStringLiteral("MD5:"), this);
    txt_MD5 = new QLineEdit(this);
    txt_MD5->setObjectName(QStringLiteral("txt_MD5"));
    txt_MD5->setReadOnly(true);
    lbl_MD5l = new QLabel(QStringLiteral("MD5:"), this);
    txt_MD5l = new QLineEdit(this);
    txt_MD5l->setObjectName(QStringLiteral("txt_MD5l"));
    txt_MD5l->setReadOnly(true);
    btn_OK = new QPushButton(tr3("Buttons", "OK", "OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    connect(btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lbl_MD5, 0, 0);
    grid->addWidget(txt_MD5, 0, 1);
    grid->addWidget(lbl_MD5l, 1, 0);
    grid->addWidget(txt_MD5l, 1, 1);
    grid->addWidget(btn_OK, 2, 1, Qt::AlignRight);
    tmr_Start = new QTimer(this);
    tmr_Start->setSingleShot(true);
    tmr_Start->setInterval(100);
    connect(tmr_Start, &QTimer::timeout, this, &Tfrm_Checksum::tmr_StartTimer);
}

Tfrm_Checksum::~Tfrm_Checksum()
{
    stopWorker();
    // Covers a dialog stopped before digestDone could give the wait cursor back; override cursors
    // stack, so each one set needs one restore.
    if (cursorSet_)
        QApplication::restoreOverrideCursor();
}

void Tfrm_Checksum::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A repeated show starts nothing while a digest is being computed or already stands in the
    // field.
    if (!computing_ && txt_MD5->text().isEmpty())
        tmr_Start->start();
}

void Tfrm_Checksum::tmr_StartTimer()
{
    btn_OK->setEnabled(false);
    txt_MD5->setEnabled(false);
    txt_MD5l->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
    computing_ = true;
    // Must be cleared before the thread starts, or md5OfFile would return at its first check.
    stopRequested = false;
    const QString path = str_Filename;
    // The digest is taken on a worker: the dialog keeps painting and can be
    // closed while a large image is read.
    worker_ = std::thread([this, path] {
        QString error;
        const std::optional<QString> digest = md5OfFile(path, stopRequested, &error);
        // A stopped run posts nothing, so its empty result is not reported as a read failure.
        if (stopRequested)
            return;
        QMetaObject::invokeMethod(this, [this, digest, error] { digestDone(digest, error); }, Qt::QueuedConnection);
    });
}

void Tfrm_Checksum::digestDone(const std::optional<QString>& digest, const QString& error)
{
    // Posting was the worker's last act, so this wait is short. Without the join, destroying or
    // reassigning the thread object would end the program.
    if (worker_.joinable())
        worker_.join();
    computing_ = false;
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
    btn_OK->setEnabled(true);
    txt_MD5->setEnabled(true);
    txt_MD5l->setEnabled(true);
    if (!digest) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"),
                        tr3("v7.7", "UnableRead", "Unable to read file") + QLatin1Char(' ') + str_Filename
                            + QLatin1Char('\n') + error,
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    txt_MD5->setText(digest->toUpper());
    txt_MD5l->setText(*digest);
}

void Tfrm_Checksum::stopWorker()
{
    stopRequested = true;
    // Blocks the GUI thread until the worker sees the flag, which it tests between blocks, so at
    // most about one read. Repeated calls find nothing to join.
    if (worker_.joinable())
        worker_.join();
    computing_ = false;
}

void Tfrm_Checksum::reject()
{
    stopWorker();
    QDialog::reject();
}

void Tfrm_Checksum::closeEvent(QCloseEvent* event)
{
    stopWorker();
    QDialog::closeEvent(event);
}

} // namespace pyrovane::extrova
