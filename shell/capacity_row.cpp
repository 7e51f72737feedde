/*
 * Builds the widgets that show a disc's fill level and recolours such parts for a theme.
 * buildCapacityRow() nests three layouts inside Panel2 and returns plain pointers to the parts;
 * Qt's parent chain owns them, so the pointers dangle once the panel is deleted.
 * applyThemeToCapacity() changes the wheel and note passed to it and leaves their colours alone
 * when the theme gives none.
 */
#include "shell/capacity_row.h"

#include "shell/progress_wheel.h"
#include "shell/theme.h"

#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pyrovane::shell {

CapacityRow buildCapacityRow(QWidget* parent, TColor discColor, QWidget* besideDisc)
{
    CapacityRow r;
    r.Panel2 = new QWidget(parent);
    r.Panel2->setObjectName(QStringLiteral("Panel2"));
    // Fits the wheel exactly: 80 pixels plus the 6 pixel margins above and below make 92.
    r.Panel2->setFixedHeight(92);
    auto* bottom = new QHBoxLayout(r.Panel2);
    bottom->setContentsMargins(6, 6, 6, 6);
    r.prg_Data = new TProgressWheel(r.Panel2);
    r.prg_Data->setObjectName(QStringLiteral("prg_Data"));
    r.prg_Data->setFixedSize(80, 80);
    r.prg_Data->setShowText(false);
    r.prg_Data->setInnerSize(30);
    r.prg_Data->setColorDoneMin(toQColor(0xFAFAFA));
    r.prg_Data->setColorDoneMax(toQColor(discColor));
    r.prg_Data->setColorRemain(toQColor(0xFAFAFA));
    r.prg_Data->setColorInner(r.Panel2->palette().color(QPalette::Button));
    auto* info = new QVBoxLayout;
    r.lbl_Total = new QLabel(r.Panel2);
    r.lbl_Total->setObjectName(QStringLiteral("lbl_Total"));
    auto* choices = new QHBoxLayout;
    r.cb_Disc = new QComboBox(r.Panel2);
    r.cb_Disc->setObjectName(QStringLiteral("cb_Disc"));
    r.cb_Disc->setFixedWidth(130);
    r.lbl_Free = new QLabel(r.Panel2);
    r.lbl_Free->setObjectName(QStringLiteral("lbl_Free"));
    choices->addWidget(r.cb_Disc);
    if (besideDisc != nullptr) {
        // The panel takes over ownership of the caller's widget.
        besideDisc->setParent(r.Panel2);
        choices->addWidget(besideDisc);
    }
    choices->addWidget(r.lbl_Free);
    choices->addStretch();
    info->addWidget(r.lbl_Total);
    info->addLayout(choices);
    r.lbl_Current = new QLabel(r.Panel2);
    r.lbl_Current->setObjectName(QStringLiteral("lbl_Current"));
    r.lbl_Current->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(r.prg_Data);
    // The stretch of 1 gives this column the spare width and keeps lbl_Current at the right edge.
    bottom->addLayout(info, 1);
    bottom->addWidget(r.lbl_Current);
    return r;
}

void applyThemeToCapacity(TProgressWheel* wheel, QWidget* note, const QString& programFolder, const QString& theme)
{
    const auto path = themeFilePath(programFolder, theme);
    QFile file(path.value_or(QString()));
    if (theme.isEmpty() || !path || !file.open(QIODevice::ReadOnly))
        return;
    const ThemeInfo info = parseThemeHeader(QString::fromUtf8(file.readAll()));
    // Window and button colours are checked apart, so a theme that sets just one changes only its
    // parts.
    if (info.window.isValid()) {
        wheel->setColorRemain(info.window);
        // Without this a child widget does not paint its own background, and the new colour would
        // not show.
        note->setAutoFillBackground(true);
        QPalette palette = note->palette();
        palette.setColor(QPalette::Window, info.window);
        note->setPalette(palette);
    }
    if (info.button.isValid()) {
        wheel->setColorInner(info.button);
        wheel->setColor(info.button);
    }
}

} // namespace pyrovane::shell
