#pragma once

// The checksum dialog: the MD5 digest of the image file, computed on a
// worker while the dialog stays responsive, shown in upper and lower case.

#include <QDialog>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace pyrovane::extrova {

// The MD5 digest of a file as 32 hexadecimal digits in lower case, read
// from its first byte to the end in blocks of `block` bytes; nothing (and
// the reason in `error`) when it cannot be read, or when `stop` was set.
std::optional<QString> md5OfFile(const QString& path, const std::atomic<bool>& stop, QString* error,
                                 qint64 block = 1 << 20);

class Tfrm_Checksum : public QDialog {
    Q_OBJECT
public:
    Tfrm_Checksum(QWidget* parent, const QString& fileName);
    ~Tfrm_Checksum() override;

    QLabel* lbl_MD5 = nullptr;
    QLineEdit* txt_MD5 = nullptr;
    QLabel* lbl_MD5l = nullptr;
    QLineEdit* txt_MD5l = nullptr;
    QPushButton* btn_OK = nullptr;
    QTimer* tmr_Start = nullptr;
    QString str_Filename;

    bool computing() const { return computing_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void tmr_StartTimer();
    void digestDone(const std::optional<QString>& digest, const QString& error);
    void stopWorker();

    std::thread worker_;
    std::atomic<bool> stopRequested{false};
    bool computing_ = false;
    bool cursorSet_ = false;
};

} // namespace pyrovane::extrova
