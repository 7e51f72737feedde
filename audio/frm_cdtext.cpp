/*
 * Edits copies of a track's row and of the disc's CD-Text, so the caller's data stays untouched
 * while the dialog is open. The constructor builds both pages and fills the fields from the
 * copies; OK writes the fields back into the copies and closes. The caller runs the dialog, checks
 * for acceptance and only then fetches the results.
 */
#include "audio/frm_cdtext.h"

#include "compilation/burn/burn_texts.h"
#include "shell/digit_spin_box.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace pyrovane::audio {

using compilation::burnText;

Tfrm_CDText::Tfrm_CDText(const TrackRow* track, const DiscCdText& disc, QWidget* parent)
    : QDialog(parent), disc_(disc), hasTrack_(track != nullptr)
{
    setObjectName(QStringLiteral("frm_CDText"));
    setWindowTitle(QStringLiteral("CD-Text"));
    resize(465, 411);
    // The whole row is copied, so the pointer is needed only during construction and the columns
    // without a field here come back unchanged.
    if (track != nullptr)
        track_ = *track;

    const auto label = [](const char* key, const char* text) {
        return burnText("v7.7", key, text) + QLatin1Char(':');
    };
    // The fields start as children of the dialog; adding them to a form layout later moves them to
    // the page that the layout belongs to.
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    pc_Main = new QTabWidget(this);
    pc_Main->setObjectName(QStringLiteral("pc_Main"));

    tab_Track = new QWidget;
    tab_Track->setObjectName(QStringLiteral("tab_Track"));
    auto* trackForm = new QFormLayout(tab_Track);
    txt_Name = edit("txt_Name");
    // The name is for show only: it takes neither typing nor focus, and btn_OKClick does not read
    // it back.
    txt_Name->setReadOnly(true);
    txt_Name->setFocusPolicy(Qt::NoFocus);
    QPalette grey = txt_Name->palette();
    grey.setColor(QPalette::Base, grey.color(QPalette::Window));
    txt_Name->setPalette(grey);
    txt_performer = edit("txt_performer");
    txt_Title = edit("txt_Title");
    txt_Songwriter = edit("txt_Songwriter");
    txt_Composer = edit("txt_Composer");
    txt_Arranger = edit("txt_Arranger");
    txt_Message = edit("txt_Message");
    txt_ISRC = edit("txt_ISRC");
    // An ISRC has 12 characters. The limit also applies to text set from code, so a longer stored
    // value is cut when the field is filled.
    txt_ISRC->setMaxLength(12);
    UpDown1 = new shell::DigitSpinBox(this);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setRange(0, 99);
    // The spin box's own text field is kept as well, because OK reads the pause as text and not as
    // a number.
    txt_Pause = UpDown1->lineEdit();
    txt_Pause->setObjectName(QStringLiteral("txt_Pause"));
    txt_Pause->setMaxLength(2);
    trackForm->addRow(burnText("Captions2", "DataColumn1", "Name") + QLatin1Char(':'), txt_Name);
    trackForm->addRow(label("Performer", "Performer"), txt_performer);
    trackForm->addRow(label("Title", "Title"), txt_Title);
    trackForm->addRow(label("Songwriter", "Songwriter"), txt_Songwriter);
    trackForm->addRow(label("Composer", "Composer"), txt_Composer);
    trackForm->addRow(label("Arranger", "Arranger"), txt_Arranger);
    trackForm->addRow(label("Message", "Message"), txt_Message);
    trackForm->addRow(QStringLiteral("ISRC:"), txt_ISRC);
    trackForm->addRow(burnText("v2.3.6", "Pause", "Pause (in seconds):"), UpDown1);

    tab_Disc = new QWidget;
    tab_Disc->setObjectName(QStringLiteral("tab_Disc"));
    auto* discForm = new QFormLayout(tab_Disc);
    txt_DiscPerformer = edit("txt_DiscPerformer");
    txt_DiscTitle = edit("txt_DiscTitle");
    txt_DiscSongWriter = edit("txt_DiscSongWriter");
    txt_DiscComposer = edit("txt_DiscComposer");
    txt_DiscArranger = edit("txt_DiscArranger");
    txt_DiscMessage = edit("txt_DiscMessage");
    txt_MCN = edit("txt_MCN");
    // An MCN has 13 digits. Only the length is limited here; other characters are not refused.
    txt_MCN->setMaxLength(13);
    discForm->addRow(label("Performer", "Performer"), txt_DiscPerformer);
    discForm->addRow(label("Title", "Title"), txt_DiscTitle);
    discForm->addRow(label("Songwriter", "Songwriter"), txt_DiscSongWriter);
    discForm->addRow(label("Composer", "Composer"), txt_DiscComposer);
    discForm->addRow(label("Arranger", "Arranger"), txt_DiscArranger);
    discForm->addRow(label("Message", "Message"), txt_DiscMessage);
    discForm->addRow(QStringLiteral("MCN:"), txt_MCN);

    if (hasTrack_) {
        pc_Main->addTab(tab_Track, burnText("v2.3.0", "Track", "Track"));
        txt_Arranger->setText(track_[TrackRow::Arranger]);
        txt_Composer->setText(track_[TrackRow::Composer]);
        txt_Songwriter->setText(track_[TrackRow::Songwriter]);
        txt_performer->setText(track_[TrackRow::Performer]);
        txt_Message->setText(track_[TrackRow::Message]);
        txt_Title->setText(track_[TrackRow::Title]);
        txt_ISRC->setText(track_[TrackRow::Isrc]);
        // The limit is applied in 64 bits before the value becomes an int, so a huge pause cannot
        // wrap round. A stored pause of 150 seconds shows as 99, and OK then stores 99.
        UpDown1->setValue(int(std::min<std::int64_t>(rowSeconds(track_[TrackRow::Pause]), 99)));
        txt_Name->setText(track_.caption);
    } else {
        // Without a track the page gets no tab, but its fields still exist. The dialog takes it
        // over so that it is freed with the dialog, and hiding it first keeps it from appearing on
        // top of the other controls.
        tab_Track->hide();
        tab_Track->setParent(this);
    }
    pc_Main->addTab(tab_Disc, burnText("Menus", "Disc", "Disc"));
    // This is the Track page if there is one, otherwise the Disc page.
    pc_Main->setCurrentIndex(0);
    txt_DiscPerformer->setText(disc_.Performer);
    txt_DiscTitle->setText(disc_.Title);
    txt_DiscSongWriter->setText(disc_.Songwriter);
    txt_DiscComposer->setText(disc_.Composer);
    txt_DiscArranger->setText(disc_.Arranger);
    txt_DiscMessage->setText(disc_.Message);
    txt_MCN->setText(disc_.EAN);

    btn_OK = new QPushButton(burnText("Buttons", "OK", "OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(burnText("Buttons", "Cancel", "Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_CDText::btn_OKClick);
    // Cancel leaves both copies as they were given, so a caller must look at the result of exec
    // before it uses them.
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pc_Main, 1);
    layout->addLayout(buttons);
}

void Tfrm_CDText::btn_OKClick()
{
    // Without a track, track_ stays a default row, so trackResult has a meaning only if a track
    // was passed in.
    if (hasTrack_) {
        track_[TrackRow::Arranger] = txt_Arranger->text();
        track_[TrackRow::Composer] = txt_Composer->text();
        track_[TrackRow::Songwriter] = txt_Songwriter->text();
        track_[TrackRow::Performer] = txt_performer->text();
        track_[TrackRow::Message] = txt_Message->text();
        track_[TrackRow::Title] = txt_Title->text();
        track_[TrackRow::Isrc] = txt_ISRC->text();
        // An emptied pause is kept as typed; it counts as no pause.
        track_[TrackRow::Pause] = txt_Pause->text();
    }
    disc_.Arranger = txt_DiscArranger->text();
    disc_.Composer = txt_DiscComposer->text();
    disc_.Songwriter = txt_DiscSongWriter->text();
    disc_.Performer = txt_DiscPerformer->text();
    disc_.Message = txt_DiscMessage->text();
    disc_.Title = txt_DiscTitle->text();
    disc_.EAN = txt_MCN->text();
    // Accepting comes last: exec returns after it, and both results must be complete by then.
    accept();
}

} // namespace pyrovane::audio
