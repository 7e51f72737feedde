/*
 * Reads a disc back on the GUI thread and adds a row to the main window for what cannot be read.
 * Showing the dialog arms a timer, and its slot opens a view of the disc, runs a ReadBackVerifier
 * over it and accepts the dialog at the end. There is no worker: the verifier's callbacks update
 * the labels and process events, so a click on Cancel is handled in the middle of the walk.
 * bool_StopVerify and verifier_ carry that click to the walk, and done_ decides whether the dialog
 * may close.
 */
#include "utilities/prooflin/frm_verify.h"

#include "compilation/burn/verify.h"
#include "engine/burn_engine.h"
#include "shell/task_progress.h"
#include "shell/translation.h"
#include "utilities/common/utility_window.h"
#include "utilities/prooflin/prooflin_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pyrovane::prooflin {

using utilities::tr3;

namespace {


// "\a\b" -> ("b", "\a"); "\b" -> ("b", "").
std::pair<QString, QString> splitDiscPath(const QString& discPath)
{
    // Both a backslash at 0 and none at all (-1) give an empty folder; without one, the whole text
    // is the name.
    const qsizetype cut = discPath.lastIndexOf(QLatin1Char('\\'));
    return {discPath.mid(cut + 1), cut > 0 ? discPath.left(cut) : QString()};
}

} // namespace

Tfrm_Verify::Tfrm_Verify(Tfrm_Main* main) : QDialog(main), main_(main)
{
    setObjectName(QStringLiteral("frm_Verify"));
    // Minimize and maximize only: there is no close box, Cancel ends the walk.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowMinMaxButtonsHint);
    setFixedSize(409, 185);

    lbl_Name = new QLabel(QStringLiteral("Name:"), this);
    lbl_File = new QLabel(QStringLiteral("..."), this);
    lbl_File->setObjectName(QStringLiteral("lbl_File"));
    lbl_File->setFixedSize(321, 33);
    lbl_File->setWordWrap(true);
    lbl_File->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1 = new QLabel(QStringLiteral("Size:"), this);
    lbl_SizeValue = new QLabel(this);
    lbl_SizeValue->setObjectName(QStringLiteral("lbl_SizeValue"));
    lbl_Files = new QLabel(QStringLiteral("Files:"), this);
    lbl_FilesCount = new QLabel(QStringLiteral("0"), this);
    lbl_FilesCount->setObjectName(QStringLiteral("lbl_FilesCount"));
    lbl_Errors = new QLabel(QStringLiteral("Errors:"), this);
    lbl_ErrorCount = new QLabel(QStringLiteral("0"), this);
    lbl_ErrorCount->setObjectName(QStringLiteral("lbl_ErrorCount"));
    btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_Verify::btn_CancelClick);

    auto* grid = new QGridLayout;
    grid->addWidget(lbl_Name, 0, 0, Qt::AlignTop);
    grid->addWidget(lbl_File, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(lbl_SizeValue, 1, 1);
    grid->addWidget(lbl_Files, 2, 0);
    grid->addWidget(lbl_FilesCount, 2, 1);
    grid->addWidget(lbl_Errors, 3, 0);
    grid->addWidget(lbl_ErrorCount, 3, 1);
    grid->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    tmr_Verify = new QTimer(this);
    // The walk occupies the GUI thread, so the delay of 100 ms gives the event loop time to draw
    // the dialog first.
    tmr_Verify->setInterval(100);
    tmr_Verify->setSingleShot(true);
    connect(tmr_Verify, &QTimer::timeout, this, &Tfrm_Verify::tmr_VerifyTimer);
}

Tfrm_Verify::~Tfrm_Verify()
{
    // Cleared only if it still points here, so the pointer to another dialog is left alone.
    if (main_->verifyWindow == this)
        main_->verifyWindow = nullptr;
}

void Tfrm_Verify::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A further show event must not begin a second walk. The three tests cover a walk that is
    // waiting for the timer, running or over.
    if (walking_ || done_ || tmr_Verify->isActive())
        return;
    setWindowTitle(tr3("Strings2", "Verifying", "Verifying") + QStringLiteral("..."));
    lbl_Name->setText(tr3("v5.1", "Name", "Name:"));
    Label1->setText(tr3("Captions2", "DataColumn2", "Size") + QLatin1Char(':'));
    lbl_Files->setText(tr3("Strings", "Files", "Files:"));
    lbl_Errors->setText(tr3("Strings", "Errors", "Errors:"));
    btn_Cancel->setText(tr3("Buttons", "Cancel", "Cancel"));
    // Centres the dialog on the main window. Its own centre is (204, 92) at 409 by 185, so a main
    // window centred at (1000, 500) puts the top left corner at (796, 408).
    move(main_->frameGeometry().center() - rect().center());
    if (main_->prg_Win7)
        main_->prg_Win7->setVisible(true);
    // Called before the timer is started, so the walk cannot begin inside this call.
    QCoreApplication::processEvents();
    tmr_Verify->start();
}

void Tfrm_Verify::tmr_VerifyTimer()
{
    tmr_Verify->stop();
    // Set before anything below can process events, so a show event handled during the walk finds
    // it.
    walking_ = true;
    main_->verifyWindow = this;
    const QString drive = main_->selectedDriveName() + QLatin1Char(':');
    // The view is declared outside the branch because the verifier works on a reference to it and
    // must not outlive it.
    std::unique_ptr<engine::TMediumFileView> view = main_->sdk_Burner->OpenFileView(main_->selectedDevice());
    if (!view) {
        // A disc that holds sessions but no file system the view can read:
        // its root is a folder that cannot be listed. A blank disc simply
        // holds no file.
        if (main_->sdk_Burner->MediumInformation().LastSession > 0)
            unreadable(drive, QString(), true, true);
    } else if (!bool_StopVerify) {
        // Not reached if Cancel was pressed before the walk could begin; the closing steps further
        // down run all the same. The callbacks capture locals of this slot by reference, so they
        // may be called only while it runs.
        compilation::VerifyDisplay display;
        // Events are processed at the first block of every file and then
        // every few milliseconds: Cancel is noticed within a large file
        // without the cost of a pass of the event loop for every block.
        QElapsedTimer sincePump;
        bool pumpNext = true;
        // The first call goes through at once. A block 3 ms later returns without processing
        // events, one 6 ms later processes them again. The clock restarts after the events are
        // handled, so their own time is not counted.
        display.processEvents = [&sincePump, &pumpNext] {
            if (!pumpNext && sincePump.isValid() && sincePump.elapsed() < 5)
                return;
            pumpNext = false;
            QCoreApplication::processEvents();
            sincePump.start();
        };
        display.log = [](const QString&, shell::TColor) {};
        display.fileMet = [this, drive, &pumpNext](const QString& path, int64_t size) {
            // Makes the next call process events whatever the clock says, so the labels set here
            // get drawn even for a file that is read in under 5 ms.
            pumpNext = true;
            ++int_FileCount;
            main_->int_Files = int_FileCount;
            lbl_FilesCount->setText(QString::number(int_FileCount));
            lbl_File->setText(drive + path);
            QLocale locale;
            // Makes sure that digit grouping is on even if the default locale omits it: 1234567
            // shows as "1,234,567" in English.
            locale.setNumberOptions(QLocale::DefaultNumberOptions);
            lbl_SizeValue->setText(locale.toString(static_cast<qlonglong>(size)));
        };
        display.fileUnreadable = [this](const QString& path, compilation::UnreadableKind kind) {
            // The file Cancel interrupted was not found unreadable: it was
            // not read to its end.
            if (kind == compilation::UnreadableKind::Interrupted)
                return;
            // Only CannotRead gets the error icon; a file reported with another kind keeps the
            // icon of its file type.
            const auto [name, folder] = splitDiscPath(path);
            unreadable(name, folder, false, kind == compilation::UnreadableKind::CannotRead);
        };
        display.folderUnreadable = [this](const QString& path) {
            const auto [name, folder] = splitDiscPath(path);
            unreadable(name, folder, true, true);
        };
        compilation::ReadBackVerifier verifier(*view, drive, display);
        // Published only while run() is on the stack. Cancel, handled inside processEvents,
        // reaches the verifier through it; left set, it would point to a destroyed object once
        // this block ends.
        verifier_ = &verifier;
        const compilation::VerifyOutcome outcome = verifier.run();
        verifier_ = nullptr;
        // A root that cannot be listed gets the same row as a disc for which no view could be
        // opened.
        if (!outcome.listable)
            unreadable(drive, QString(), true, true);
    }
    // Taken after the walk, so it also covers a Cancel pressed before the walk began.
    cancelled_ = bool_StopVerify;
    walking_ = false;
    // Must come before accept(): reject and closeEvent hold the dialog open as long as this is
    // false.
    done_ = true;
    if (main_->prg_Win7) {
        main_->prg_Win7->setProgress(0);
        main_->prg_Win7->setVisible(false);
    }
    accept();
}

void Tfrm_Verify::unreadable(const QString& name, const QString& folder, bool folderRow, bool cannotRead)
{
    // Folders and the root count here as well, so the number shown equals the rows this method has
    // added.
    ++int_UnreadableFiles;
    lbl_ErrorCount->setText(QString::number(int_UnreadableFiles));
    // With drive "E:", folder "\a" gives "E:\a\" and an empty folder gives "E:\". If the name is
    // "E:" itself, the path stays empty.
    const QString drive = main_->selectedDriveName() + QLatin1Char(':');
    // The root row names the drive and has no folder.
    const QString path = folder.isEmpty() && name == drive ? QString() : drive + folder + QLatin1Char('\\');
    // Text and icon are chosen apart: folderRow picks the wording, cannotRead the icon.
    main_->addRow(name, path, folderRow ? main_->textUnableReadFolder : main_->textUnableRead,
                  cannotRead ? Tfrm_Main::RowIcon::Error : Tfrm_Main::RowIcon::FileType);
}

void Tfrm_Verify::btn_CancelClick()
{
    // The flag is set whether or not a verifier exists, so a Cancel during the timer's delay is
    // kept and the walk is skipped.
    bool_StopVerify = true;
    if (verifier_ != nullptr)
        verifier_->stop();
    QCoreApplication::processEvents();
    // The disabled button also tells reject() that a stop has already been asked for.
    btn_Cancel->setEnabled(false);
}

void Tfrm_Verify::reject()
{
    // Escape during the walk acts as one press of Cancel and leaves the dialog open; the timer's
    // slot closes it when the walk has returned.
    if (!done_) {
        if (btn_Cancel->isEnabled())
            btn_CancelClick();
        return;
    }
    QDialog::reject();
}

void Tfrm_Verify::closeEvent(QCloseEvent* event)
{
    // The walk runs in a slot of this very dialog, so a close from outside is refused until that
    // slot is about to finish.
    if (!done_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace pyrovane::prooflin
