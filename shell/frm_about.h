#pragma once

#include <QDialog>

class QFrame;
class QLabel;

namespace pyrovane::shell {

// The product's web site unless the settings name another https address.
QString webSiteAddress();

// The about box: product name, version and build date on a dark panel, and
// the web-site link. Any key or a click on the panel, picture or texts
// closes it; the link opens the site (only an https address is opened).
class Tfrm_About : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_About(QWidget* owner);

    QFrame* Panel3 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lbl_PV = nullptr;
    QLabel* lbl_VersionNumber = nullptr;
    QLabel* lbl_Version = nullptr;
    QLabel* Label1 = nullptr; // the web link

    // Opens the web site; false when the address is not an https one.
    bool Label1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace pyrovane::shell
