#pragma once

// The adding window: runs the adding walk over the dropped paths while it is
// shown modally, shows the name and path being added and the file count,
// asks the replace question and can be cancelled.

#include "compilation/model/adding_walk.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTimer;

namespace pyrovane::compilation {

class Tfrm_Adding : public QDialog {
    Q_OBJECT
public:
    Tfrm_Adding(CompilationTree& tree, ChangeList& changes, pugi::xml_node folder,
                QStringList droppedFiles, QWidget* parent = nullptr);

    QLabel* lbl_Name = nullptr;
    QLabel* lbl_NameValue = nullptr;
    QLabel* lbl_Path = nullptr;
    QLabel* lbl_PathValue = nullptr;
    QLabel* lbl_Files = nullptr;
    QLabel* lbl_FilesCount = nullptr;
    QLabel* lbl_Errors = nullptr;
    QLabel* lbl_ErrorCount = nullptr;
    QPushButton* btn_Cancel = nullptr;
    QTimer* tmr_Scan = nullptr;

    int int_YesNo() const { return walk_.YesNo; }
    void setRules(const AddingRules& rules) { walk_.rules = rules; }
    // Paths that could not be added, each with its reason.
    const QStringList& skippedPaths() const { return skipped_; }

    void btn_CancelClick() { walk_.cancel(); }

    // A job the command line drives: the replace question is not asked. Its
    // safe answer is taken, nothing is replaced, and every dropped item so
    // kept out is reported with the skipped ones.
    bool bool_Unattended = false;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Esc cancels the walk; the window closes when it ends
    void closeEvent(QCloseEvent* event) override;

private:
    void AddDroppedItems();
    int askReplace(const QString& name);
    AddingCallbacks makeCallbacks();

    AddingWalk walk_;
    pugi::xml_node folder_;
    QStringList droppedFiles_;
    QStringList skipped_;
    bool running_ = false;
    qint64 lastPass_ = 0;
};

// The replace question's text: the name in quotes between the two texts.
QString replaceQuestionText(const QString& name);

} // namespace pyrovane::compilation
