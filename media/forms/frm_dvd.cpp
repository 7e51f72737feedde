/*
 * Asks how a DVD-Video compilation becomes a disc and applies the answer at once. Three exclusive
 * radio buttons give the mode; btn_OKClick reads them, writes the main window's fields, passes the
 * project type and options to the engine and, for a ready folder, queues it in the main window.
 * Closing by Escape takes the same path, so the caller finds a mode applied however the dialog
 * ends.
 */
#include "media/forms/frm_dvd.h"

#include "engine/burn_engine.h"
#include "media/media_burn_options.h"
#include "media/media_main.h"
#include "shell/translation.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pyrovane::vidorra {

namespace {

// Section, key and default are all read as Latin-1, so literals passed here must stay within it.
QString tr3(const char* section, const char* key, const char* def)
{
    return shell::Translate(QLatin1String(section), QLatin1String(key), QLatin1String(def));
}

} // namespace

Tfrm_DVD::Tfrm_DVD(Tfrm_Main& main)
    : QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), main_(main)
{
    setObjectName(QStringLiteral("frm_DVD"));
    setWindowTitle(tr3("Settings", "DVDMode", "DVD-Video mode"));
    chk_Convert = new QRadioButton(tr3("v15.0", "Convert", "Convert files and burn"), this);
    chk_Convert->setObjectName(QStringLiteral("chk_Convert"));
    cb_PAL = new QComboBox(this);
    cb_PAL->setObjectName(QStringLiteral("cb_PAL"));
    cb_PAL->addItems({QStringLiteral("PAL (16:9)"), QStringLiteral("PAL (4:3)"), QStringLiteral("NTSC (16:9)"),
                      QStringLiteral("NTSC (4:3)")});
    chk_TS = new QRadioButton(tr3("v15.0", "TS", "Burn VIDEO_TS folder"), this);
    chk_TS->setObjectName(QStringLiteral("chk_TS"));
    chk_AsIS = new QRadioButton(tr3("v16.0", "NoConvert", "Burn files without conversion"), this);
    chk_AsIS->setObjectName(QStringLiteral("chk_AsIS"));
    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    auto* convert = new QHBoxLayout;
    convert->addWidget(chk_Convert);
    convert->addWidget(cb_PAL);
    convert->addStretch();
    layout->addLayout(convert);
    layout->addWidget(chk_TS);
    layout->addWidget(chk_AsIS);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    layout->addLayout(buttons);

    // Checked before the signals are connected, so no handler runs yet; the direct
    // chk_ConvertClick call below brings the combo box in line.
    chk_Convert->setChecked(true);
    // A saved mode outside the list shows no item; it converts as the first.
    const int mode = main_.int_Pal;
    cb_PAL->setCurrentIndex(mode >= 0 && mode < cb_PAL->count() ? mode : -1);
    for (QRadioButton* radio : {chk_Convert, chk_TS, chk_AsIS})
        connect(radio, &QRadioButton::toggled, this, &Tfrm_DVD::chk_ConvertClick);
    connect(btn_OK, &QPushButton::clicked, this, &Tfrm_DVD::btn_OKClick);
    chk_ConvertClick();

    browseFolder = [](QWidget* parent, const QString& title) {
        return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
    };
}

// Each change of mode toggles two radio buttons and so calls this twice; it only reads the current
// state, so the repeat does no harm.
void Tfrm_DVD::chk_ConvertClick()
{
    cb_PAL->setEnabled(chk_Convert->isChecked());
}

void Tfrm_DVD::reject()
{
    // No way out but with a mode: closing applies the one chosen.
    btn_OKClick();
}

void Tfrm_DVD::btn_OKClick()
{
    engine::TBurnEngine& sdk = *main_.sdk_Burner;
    // Cleared first, so that a conversion chosen for an earlier compilation does not carry over to
    // another mode.
    main_.bool_ConvertDVD = false;
    main_.int_Pal = cb_PAL->currentIndex();
    const DvdMode mode = chk_Convert->isChecked() ? DvdMode::Convert
                         : chk_TS->isChecked()    ? DvdMode::VideoTsFolder
                                                  : DvdMode::AsIs;
    // The engine's options are copied, changed by setUpDvdMode and stored back; without storeInto
    // the ISO settings of the as-is mode would stay in the copy.
    compilation::EngineOptionSet options = compilation::EngineOptionSet::of(sdk);
    sdk.SetProjectType(setUpDvdMode(mode, options));
    options.storeInto(sdk);
    if (mode == DvdMode::Convert)
        main_.bool_ConvertDVD = true;
    if (mode == DvdMode::VideoTsFolder) {
        const QString folder =
            browseFolder(this, tr3("Captions2", "DVDFolder",
                                   "Please select the folder that contains the DVD-Video files. The folder must "
                                   "contain VOB, IFO and BUP files and often called VIDEO_TS."));
        // A cancelled browser gives an empty name: the dialog then closes with the folder mode set
        // and nothing queued.
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
            // A folder that is not a DVD-Video set would give a disc no
            // player reads: it is refused, and another choice can be made.
            if (!sdk.IsValidVideoTSFolder(folder)) {
                QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                                tr3("v17.7", "NoVideoTS",
                                    "The folder does not hold a complete DVD-Video set (VIDEO_TS.IFO, "
                                    "VIDEO_TS.BUP and the files of each title set):")
                                    + QLatin1Char('\n') + QDir::toNativeSeparators(folder),
                                QMessageBox::Ok, this);
                box.setObjectName(QStringLiteral("NoVideoTS"));
                box.exec();
                // Returning without accept() keeps the dialog open. Mode and project type are
                // already written, but the next OK writes them again from the buttons.
                return;
            }
            // Only queued here: NewCompilation starts the adding timer after the dialog has
            // closed.
            main_.queueVideoTsFolder(folder);
        }
    }
    accept();
}

} // namespace pyrovane::vidorra
