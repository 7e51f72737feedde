/*
 * Runs an adding walk over a list of dropped paths behind a small modal window. The constructor
 * hands the walk a set of callbacks that fill the labels, collect skipped paths, ask the replace
 * question and let the message loop run now and then. Showing the window starts a timer, the timer
 * starts the walk, and the dialog accepts itself once the walk has returned, cancelled or not.
 * While running_ is set, Esc and a close request only ask the walk to stop, as Cancel does.
 */
#include "compilation/frm_adding.h"

#include "shell/translation.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace pyrovane::compilation {

using shell::Translate;

namespace {
QString tr3(const char* section, const char* key, const char* def)
{
    return Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}
} // namespace

QString replaceQuestionText(const QString& name)
{
    // For the name a.txt this gives the first text, a blank line, "a.txt" in quotes, a blank line
    // and the overwrite question.
    return tr3("v8.0", "Exists", "File or folder with following name already exists:")
        + QStringLiteral("\n\n\"") + name + QStringLiteral("\"\n\n")
        + tr3("v8.0", "Overwrite", "Overwrite?");
}

// makeCallbacks() runs while walk_ is being initialised, before folder_, skipped_ and the members
// after them exist. It may therefore only capture this; reading those members there would be
// undefined behaviour.
Tfrm_Adding::Tfrm_Adding(CompilationTree& tree, ChangeList& changes, pugi::xml_node folder,
                         QStringList droppedFiles, QWidget* parent)
    : QDialog(parent), walk_(tree, changes, makeCallbacks()), folder_(folder), droppedFiles_(std::move(droppedFiles))
{
    setObjectName(QStringLiteral("frm_Adding"));
    // With CustomizeWindowHint only the named parts of the frame are asked for, so the window has
    // a title but no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(tr3("Strings", "Adding", "Adding"));
    lbl_Name = new QLabel(tr3("v5.1", "Name", "Name:"), this);
    lbl_NameValue = new QLabel(this);
    lbl_NameValue->setObjectName(QStringLiteral("lbl_NameValue"));
    lbl_Path = new QLabel(tr3("v5.1", "Path", "Path:"), this);
    lbl_PathValue = new QLabel(this);
    lbl_PathValue->setObjectName(QStringLiteral("lbl_PathValue"));
    lbl_PathValue->setWordWrap(true);
    lbl_PathValue->setFixedSize(321, 49);
    lbl_PathValue->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Files = new QLabel(tr3("Strings", "Files", "Files:"), this);
    lbl_FilesCount = new QLabel(QStringLiteral("0"), this);
    lbl_FilesCount->setObjectName(QStringLiteral("lbl_FilesCount"));
    lbl_Errors = new QLabel(tr3("v18.4", "Warnings", "Warnings:"), this);
    lbl_ErrorCount = new QLabel(QStringLiteral("0"), this);
    lbl_ErrorCount->setObjectName(QStringLiteral("lbl_ErrorCount"));
    btn_Cancel = new QPushButton(tr3("Buttons", "Cancel", "Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setDefault(true);
    connect(btn_Cancel, &QPushButton::clicked, this, &Tfrm_Adding::btn_CancelClick);

    tmr_Scan = new QTimer(this);
    tmr_Scan->setSingleShot(true);
    // The short delay lets exec() enter its event loop and show the window before the walk takes
    // over the thread.
    tmr_Scan->setInterval(10);
    connect(tmr_Scan, &QTimer::timeout, this, &Tfrm_Adding::AddDroppedItems);

    auto* grid = new QGridLayout;
    grid->addWidget(lbl_Name, 0, 0);
    grid->addWidget(lbl_NameValue, 0, 1);
    grid->addWidget(lbl_Path, 1, 0, Qt::AlignTop);
    grid->addWidget(lbl_PathValue, 1, 1);
    grid->addWidget(lbl_Files, 2, 0);
    grid->addWidget(lbl_FilesCount, 2, 1);
    grid->addWidget(lbl_Errors, 3, 0);
    grid->addWidget(lbl_ErrorCount, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setFixedWidth(414);
}

AddingCallbacks Tfrm_Adding::makeCallbacks()
{
    AddingCallbacks cb;
    cb.askReplace = [this](const QString& name) { return askReplace(name); };
    cb.processEvents = [this] {
        // A pass of the message loop at most every 50 ms keeps the window
        // painted and Cancel responsive without slowing down big folders.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // lastPass_ starts at 0, so the first call runs a pass. After a pass at 1000 ms a call at
        // 1049 is skipped and one at 1050 runs the next.
        if (now - lastPass_ >= 50) {
            lastPass_ = now;
            QCoreApplication::processEvents();
        }
    };
    cb.showItem = [this](const QString& name, const QString& path) {
        lbl_NameValue->setText(name);
        // An empty path leaves the path shown before in place.
        if (!path.isEmpty())
            lbl_PathValue->setText(path);
    };
    cb.showFileCount = [this](std::int64_t files) {
        lbl_FilesCount->setText(QLocale().toString(static_cast<qlonglong>(files)));
    };
    cb.reportSkipped = [this](const QString& path, const QString& reason) {
        skipped_ << path + QStringLiteral(" (") + reason + QLatin1Char(')');
        lbl_ErrorCount->setText(QString::number(skipped_.size()));
    };
    cb.keptExisting = [this](const QString& path) {
        // The user who chose to keep the item knows; an unattended run
        // reports it, as nobody saw a question.
        if (bool_Unattended) {
            // The question's text is reused as the reason with its colon removed, so the entry
            // reads: path (File or folder with following name already exists).
            skipped_ << path + QStringLiteral(" (")
                            + tr3("v8.0", "Exists", "File or folder with following name already exists:")
                                  .remove(QLatin1Char(':'))
                            + QLatin1Char(')');
            lbl_ErrorCount->setText(QString::number(skipped_.size()));
        }
    };
    return cb;
}

void Tfrm_Adding::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window shown again in the middle of a walk must not start a second one.
    if (!running_)
        tmr_Scan->start();
}

int Tfrm_Adding::askReplace(const QString& name)
{
    if (bool_Unattended) {
        // Asked once a run, as No would be: the later names are kept too.
        return AnswerNo;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"), replaceQuestionText(name),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll,
                    this);
    box.setObjectName(QStringLiteral("ReplaceQuestion"));
    const int answer = box.exec();
    switch (answer) {
    case QMessageBox::Yes: return AnswerYes;
    case QMessageBox::No: return AnswerNo;
    case QMessageBox::NoToAll: return AnswerNoToAll;
    case QMessageBox::YesToAll: return AnswerYesToAll;
    default: return 2; // closed without a button: no further question, nothing replaced
    }
}

void Tfrm_Adding::AddDroppedItems()
{
    // Set before run(), because the walk handles events through processEvents and reject() or
    // closeEvent() may be entered from inside it. It is cleared before accept(), so a close
    // request is no longer turned into a cancel.
    running_ = true;
    walk_.run(folder_, droppedFiles_);
    running_ = false;
    accept();
}

void Tfrm_Adding::reject()
{
    if (running_)
        walk_.cancel();
    else
        QDialog::reject();
}

void Tfrm_Adding::closeEvent(QCloseEvent* event)
{
    // The window closes itself when the walk has unwound.
    if (running_) {
        walk_.cancel();
        // Without ignoring the event the window would close while run() is still on the stack.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace pyrovane::compilation
