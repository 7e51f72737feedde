#pragma once

// The CD-Text dialog: the texts, ISRC and pause of one track (the first
// selected row) on the Track page, and the disc's texts and MCN on the Disc
// page. Without a track only the Disc page is shown. Texts are kept exactly
// as typed; OK stores both pages, Cancel nothing.

#include "audio/model/disc_cd_text.h"
#include "audio/model/track_row.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace pyrovane::shell {
class DigitSpinBox;
}

namespace pyrovane::audio {

class Tfrm_CDText : public QDialog {
    Q_OBJECT
public:
    // `track` is the row to edit, or null for the disc alone.
    Tfrm_CDText(const TrackRow* track, const DiscCdText& disc, QWidget* parent = nullptr);

    QTabWidget* pc_Main = nullptr;
    QWidget* tab_Track = nullptr;
    QWidget* tab_Disc = nullptr;
    QLineEdit* txt_Name = nullptr;
    QLineEdit* txt_performer = nullptr;
    QLineEdit* txt_Title = nullptr;
    QLineEdit* txt_Songwriter = nullptr;
    QLineEdit* txt_Composer = nullptr;
    QLineEdit* txt_Arranger = nullptr;
    QLineEdit* txt_Message = nullptr;
    QLineEdit* txt_ISRC = nullptr;
    shell::DigitSpinBox* UpDown1 = nullptr; // with txt_Pause, its text field
    QLineEdit* txt_Pause = nullptr;
    QLineEdit* txt_DiscPerformer = nullptr;
    QLineEdit* txt_DiscTitle = nullptr;
    QLineEdit* txt_DiscSongWriter = nullptr;
    QLineEdit* txt_DiscComposer = nullptr;
    QLineEdit* txt_DiscArranger = nullptr;
    QLineEdit* txt_DiscMessage = nullptr;
    QLineEdit* txt_MCN = nullptr;
    QPushButton* btn_OK = nullptr;
    QPushButton* btn_Cancel = nullptr;

    // What OK stored: the edited row (the row as given without a track page)
    // and the disc texts.
    TrackRow trackResult() const { return track_; }
    DiscCdText discResult() const { return disc_; }

    void btn_OKClick();

private:
    TrackRow track_;
    DiscCdText disc_;
    bool hasTrack_ = false;
};

} // namespace pyrovane::audio
