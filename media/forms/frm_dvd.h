#pragma once

// The DVD-Video mode dialog, shown by every new DVD-Video compilation: the
// videos are converted and authored before burning, a VIDEO_TS folder is
// burnt as it is, or the files are burnt without conversion on a plain
// ISO 9660/UDF disc. It writes its choice into the main window's fields and
// the engine. It has no close button: Escape and the window manager's close
// apply the choice shown, as OK does.

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace pyrovane::vidorra {

class Tfrm_Main;

class Tfrm_DVD : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_DVD(Tfrm_Main& main);

    QRadioButton* chk_Convert = nullptr;
    QComboBox* cb_PAL = nullptr;
    QRadioButton* chk_TS = nullptr;
    QRadioButton* chk_AsIS = nullptr;
    QPushButton* btn_OK = nullptr;

    // The folder browser (dlg_Browse): the chosen folder, empty when
    // cancelled. Replaced by tests.
    std::function<QString(QWidget* parent, const QString& title)> browseFolder;

    void chk_ConvertClick();
    void btn_OKClick();

protected:
    void reject() override;

private:
    Tfrm_Main& main_;
};

} // namespace pyrovane::vidorra
