/*
 * Builds the dark about panel in code and turns input on it into closing the box or opening the
 * web link. The constructor fills the labels, taking the link text from webSiteAddress(), then
 * makes the dialog the event filter of the panel and its labels. Mouse releases there arrive in
 * eventFilter(), which hands those on Label1 to Label1Click() and closes the box for the others.
 * Key presses end in keyPressEvent().
 */
#include "shell/frm_about.h"

#include "platform/desktop_open.h"
#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/translation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace pyrovane::shell {

namespace {

// Set when this source is compiled, so the date moves only when this file itself is built again.
const char* const kBuildDate = __DATE__;

// The product picture: a disc drawn at the size asked for.
QPixmap productPicture(int size)
{
    // The measures are fractions of size: at 160 the disc is 134.4 pixels across, its outline 2
    // wide and the hole's radius 22.4.
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content; without the fill the corners around the disc would show
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer(size * 0.08, size * 0.08, size * 0.84, size * 0.84);
    QRadialGradient shine(outer.center(), outer.width() / 2);
    shine.setColorAt(0.0, QColor(0xf5, 0xc2, 0x6b));
    shine.setColorAt(0.6, QColor(0xe0, 0x6a, 0x2b));
    shine.setColorAt(1.0, QColor(0x9c, 0x2f, 0x12));
    p.setBrush(shine);
    p.setPen(QPen(QColor(0xff, 0xff, 0xff, 0x90), size / 80.0));
    p.drawEllipse(outer);
    // The hole is painted, not cut out: it has the panel's colour #1C263E, so the two have to
    // change together.
    p.setBrush(QColor(0x1c, 0x26, 0x3e));
    const double hole = size * 0.14;
    p.drawEllipse(outer.center(), hole, hole);
    return pixmap;
}

// Days below 10 are padded with a blank, so simplified() turns "Mar  5" into "Mar 5" to fit the
// pattern's single blanks. The C locale reads the English month names whatever the desktop's
// language. A text that does not parse is shown unchanged.
QString buildDateText()
{
    // __DATE__ is "Mmm dd yyyy"; shown as year-month-day.
    const QDate date = QLocale::c().toDate(QString::fromLatin1(kBuildDate).simplified(),
                                           QStringLiteral("MMM d yyyy"));
    return date.isValid() ? date.toString(Qt::ISODate) : QString::fromLatin1(kBuildDate);
}

} // namespace

// Reads the settings file afresh on each call; a stored address that fails the platform's check is
// replaced by the built-in one without a message.
QString webSiteAddress()
{
    const QString stored = IniFile(settingsFilePath())
                               .read()
                               .readString(kMainSection, QStringLiteral("WebSite"), QString());
    return platform::isSafeWebAddress(stored) ? stored : QStringLiteral("https://www.pyrovane.org/");
}

Tfrm_About::Tfrm_About(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_About"));
    setWindowTitle(Translate(QStringLiteral("Welcome Hints"), QStringLiteral("About"), QStringLiteral("About")));
    setStyleSheet(QStringLiteral("QDialog { color: #171717; }"));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setAutoFillBackground(true);
    Panel3->setStyleSheet(QStringLiteral("QFrame#Panel3 { background: #1C263E; } QLabel { color: white; }"));
    auto* row = new QHBoxLayout(Panel3);
    row->setContentsMargins(16, 16, 24, 16);

    Image1 = new QLabel(Panel3);
    const qreal dpi = screen() != nullptr ? screen()->logicalDotsPerInch() : 96.0;
    // The label gets 160 by 160 pixels either way; above 120 dpi the disc is drawn at 320 and
    // smoothly reduced.
    Image1->setPixmap(productPicture(dpi > 120 ? 320 : 160).scaled(160, 160, Qt::KeepAspectRatio,
                                                                   Qt::SmoothTransformation));
    Image1->setFixedWidth(160);
    row->addWidget(Image1);

    auto* texts = new QVBoxLayout;
    lbl_PV = new QLabel(QStringLiteral("Pyrovane Premium"), Panel3);
    QFont big = font();
    big.setBold(true);
    big.setPointSizeF(font().pointSizeF() + 6);
    lbl_PV->setFont(big);
    lbl_VersionNumber = new QLabel(Translate(QStringLiteral("Welcome About"), QStringLiteral("Version"),
                                             QStringLiteral("Version"))
                                       + QStringLiteral(": 19.4 (64-bit)"),
                                   Panel3);
    QFont medium = font();
    medium.setBold(true);
    medium.setPointSizeF(font().pointSizeF() + 3);
    lbl_VersionNumber->setFont(medium);
    lbl_Version = new QLabel(buildDateText() + QStringLiteral("\nCopyright \u00A9 Pyrovane developers"), Panel3);
    // Label1Click() opens the text of this label, so it has to stay a bare address.
    Label1 = new QLabel(webSiteAddress(), Panel3);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setStyleSheet(QStringLiteral("color: #84B7EA; text-decoration: underline;"));
    Label1->setCursor(Qt::PointingHandCursor);
    texts->addStretch();
    texts->addWidget(lbl_PV);
    texts->addWidget(lbl_VersionNumber);
    texts->addWidget(lbl_Version);
    texts->addSpacing(lbl_Version->sizeHint().height() / 2);
    texts->addWidget(Label1);
    texts->addStretch();
    row->addLayout(texts, 1);
    outer->addWidget(Panel3);

    // Runs after all the labels exist, because the members are null until then.
    for (QWidget* w : std::initializer_list<QWidget*>{Panel3, Image1, lbl_PV, lbl_VersionNumber, lbl_Version, Label1})
        w->installEventFilter(this);
    setFixedWidth(574);
}

bool Tfrm_About::Label1Click()
{
    const bool opened = platform::openWebAddress(Label1->text());
    // Pending events run here, input included, so the box may already be closed when the call
    // returns.
    QCoreApplication::processEvents();
    return opened;
}

void Tfrm_About::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    close();
}

bool Tfrm_About::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Label1)
            Label1Click();
        else
            close();
        // Swallowing the release keeps a click on the link from travelling on to Panel3, where
        // this filter would see it again and close the box.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace pyrovane::shell
