/*
 * Adapts the data tool's window to a compilation spread over several discs. The constructor adds
 * the check commands and the disc count to widgets the base class has built. UpdateDiscUsage is
 * the centre: it arranges the tree for the selected disc and file system, then refreshes the
 * public result fields and the gauge, so it has to run after a change to the tree or to either
 * selection. Start-up, a new compilation and the command-line burn all go through it before they
 * go on.
 */
#include "span_iso/partiva/partiva_main.h"

#include "compilation/burn/burn_texts.h"
#include "platform/app_paths.h"
#include "shell/ini_file.h"
#include "shell/settings.h"
#include "shell/tool_icons.h"
#include "shell/translation.h"
#include "span_iso/partiva/span_road.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>

namespace pyrovane::partiva {

using compilation::burnText;

namespace {

// The box layout, at any depth below `layout`, that holds `widget` itself.
QBoxLayout* layoutHolding(QLayout* layout, QWidget* widget)
{
    // Items that are plain widgets or spacers have no layout, so the recursion below passes null
    // for them and ends here.
    if (layout == nullptr)
        return nullptr;
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (box != nullptr && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i)
        if (QBoxLayout* found = layoutHolding(layout->itemAt(i)->layout(), widget))
            return found;
    return nullptr;
}

} // namespace

// The factory handed to the base makes a SpanRoad; spanRoad() depends on that type.
Tfrm_Main::Tfrm_Main(QWidget* parent)
    : compilation::Tfrm_MainBurn(parent, [this](compilation::BurnHost& host, QObject* owner) {
          return std::make_unique<SpanRoad>(*this, host, owner);
      })
{
    setObjectName(QStringLiteral("frm_Main"));
    btn_Check = new QToolButton(pnl_Toolbar);
    btn_Check->setObjectName(QStringLiteral("btn_Check"));
    shell::setToolbarIcon(btn_Check, QStringLiteral("edit-find"), QStringLiteral("check.svg"));
    btn_Check->setIconSize(QSize(24, 24));
    // indexOf gives -1 for a widget that is not in the layout, so without the burn button the
    // check button would go to position 0, the front.
    if (auto* bar = qobject_cast<QBoxLayout*>(pnl_Toolbar->layout()))
        bar->insertWidget(bar->indexOf(btn_Burn) + 1, btn_Check);
    connect(btn_Check, &QToolButton::clicked, this, &Tfrm_Main::btn_CheckClick);

    Checkfiles1 = new QAction(this);
    Checkfiles1->setObjectName(QStringLiteral("Checkfiles1"));
    Compilation1->insertAction(New1, Checkfiles1);
    connect(Checkfiles1, &QAction::triggered, this, &Tfrm_Main::btn_CheckClick);
    // The spanning tool writes new discs only.
    Closesession1->setVisible(false);

    lbl_Required = new QLabel(lbl_Free->parentWidget());
    lbl_Required->setObjectName(QStringLiteral("lbl_Required"));
    // The number of discs stands beside the free space, in the row that
    // holds it (a layout nested in the bottom panel's).
    if (QBoxLayout* row = layoutHolding(lbl_Free->parentWidget()->layout(), lbl_Free))
        row->insertWidget(row->indexOf(lbl_Free), lbl_Required);
}

Tfrm_Main::~Tfrm_Main() = default;

SpanRoad& Tfrm_Main::spanRoad()
{
    // The cast has no run-time check. It holds as long as the constructor's factory makes nothing
    // but a SpanRoad.
    return static_cast<SpanRoad&>(road());
}

shell::OptionsProfile Tfrm_Main::optionsProfile() const
{
    shell::OptionsProfile p;
    p.labelKey = QStringLiteral("PartivaLabel");
    p.replaceEmptyBootImage = false;
    p.hasMultiLabel = false;
    p.hasLogFile = true;
    p.hasCopies = false; // the arrangement decides the number of discs
    // readBlurayUdfChoice tests this same flag, so the keys written by the options dialog and
    // those read at start stay the same pair.
    p.blurayUdfKeys = CompilationType == QLatin1String("BLURAY");
    return p;
}

// The options dialog writes the UDF choice of a "BLURAY" start under the
// Blu-ray keys; reading the ordinary keys back would lose it at every start.
void Tfrm_Main::readBlurayUdfChoice()
{
    if (!optionsProfile().blurayUdfKeys)
        return;
    const shell::IniDocument ini =
        shell::IniFile(platform::settingsFolder() / "pyrovane.ini").read();
    // A missing key gives the current value, and so does a number that does not fit 16 bits: 40000
    // is dropped rather than wrapped to a negative version.
    const auto small = [&](const char* key, std::int16_t current) {
        const long long v = ini.readInteger(shell::kMainSection, QLatin1String(key), current);
        return (v < INT16_MIN || v > INT16_MAX) ? current : std::int16_t(v);
    };
    UDFVersion = small("BDUDFVersion", UDFVersion);
    UDFPartition = small("BDUDFPartition", UDFPartition);
}

void Tfrm_Main::FormShowTool()
{
    // Comes before the base's work, so the Blu-ray values are already in place when that begins.
    readBlurayUdfChoice();
    compilation::Tfrm_Main::FormShowTool();
    str_File1 = burnText("v8.0", "file", "file");
    const QString title = burnText("v8.0", "Partiva", "Partiva") + QStringLiteral(" - Pyrovane Premium");
    setWindowTitle(title);
    str_Title = title;
    const QString check = burnText("v17.7", "FileCheck", "Check files before burn");
    btn_Check->setToolTip(check);
    Checkfiles1->setText(check);
    cb_FS->show();
    UpdateDiscUsage();
}

void Tfrm_Main::UpdateDiscUsage()
{
    // lbl_Required is the last widget the constructor makes, so null means the window is
    // unfinished.
    if (lbl_Required == nullptr)
        return; // still being built
    pnl_Note->setVisible(listModel->rowCount() == 0);
    // An empty selection is index -1, which counts as the first disc type.
    const int disc = std::max(0, cb_Disc->currentIndex());
    const int fs = cb_FS->currentIndex();
    arrangement = arrangeDiscs(RootElement(), disc, fs);
    int_DataSize = arrangement.dataSize;
    lst_Files = arrangement.filesLines();
    lst_Fit = arrangement.fitLines();
    // The arrangement holds at least one disc, so an empty compilation shows x1 and int_Copies
    // does not fall to 0.
    int_Copies = int(lst_Files.size());
    lbl_Required->setText(QLatin1Char('x') + QString::number(int_Copies));

    // The gauge is worked out from the compilation's totals, while the disc count above comes from
    // placing the files one by one.
    compilation::CapacityInput in;
    in.totalSize = xml_Compilation.int_TotalSize;
    in.totalFiles = xml_Compilation.int_TotalFiles;
    in.totalFolders = xml_Compilation.int_TotalFolders;
    in.discIndex = disc;
    in.fsIndex = fs;
    const SpanDisplay d = spanDisplay(in, capacityTexts());
    prg_Data->setColorDoneMax(shell::toQColor(DiscColor));
    prg_Data->setToolTip(d.hint);
    prg_Data->setPosition(d.percent);
    lbl_Free->setText(d.freeText);
    lbl_Total->setText(d.sizeText);
}

void Tfrm_Main::NewCompilation()
{
    // The data tool's new compilation without its session offer.
    compilation::Tfrm_Main::NewCompilation();
    // Unless there is no disc or no recorder, the disc type follows the medium's code and size.
    // This must precede the final UpdateDiscUsage, which arranges for the selected type.
    if (!sdk_NoDisc && sdk_Burner != nullptr) {
        const engine::TMediumInfo& m = sdk_Burner->MediumInformation();
        cb_Disc->setCurrentIndex(compilation::discIndexForMedium(
            int(m.MediumTypeCode), static_cast<std::int64_t>(m.MediumSize), cb_Disc->currentIndex()));
    }
    ApplyBurnOptions();
    UpdateDiscUsage();
}

void Tfrm_Main::StartWithPath()
{
    // The data tool's start with a path, without its burn or session
    // switches; this tool's switches follow.
    const QString burnSwitch = ParamBurn.toUpper();
    // Kept apart because ParamBurn is empty during the base call; runsUnattended() looks at both,
    // so the job still counts as unattended in between.
    startBurnSwitch_ = burnSwitch;
    ParamBurn.clear();
    compilation::Tfrm_Main::StartWithPath();
    // Put back in upper case, which is also the form compared below, so "-b25" works like "-B25".
    ParamBurn = burnSwitch;
    UpdateDiscUsage();
    // -1 means keep the selected disc type: plain -B burns with it, while -B25 selects row 3
    // first. Without one of these switches the start ends here, with the usage already updated.
    int disc = -1;
    if (burnSwitch == QLatin1String("-B25"))
        disc = 3;
    else if (burnSwitch == QLatin1String("-B50"))
        disc = 4;
    else if (burnSwitch == QLatin1String("-B100"))
        disc = 5;
    else if (burnSwitch != QLatin1String("-B"))
        return;
    if (refuseEmptyCommandLineBurn())
        return;
    if (disc >= 0) {
        cb_Disc->setCurrentIndex(disc);
        // Arranges the files again for the new capacity before the burn starts; the arrangement
        // made above was for the earlier disc type.
        UpdateDiscUsage();
    }
    btn_BurnClick();
}

void Tfrm_Main::btn_CheckClick()
{
    // The toolbar button and the Checkfiles1 menu action both end here.
    spanRoad().startSet(true);
}

} // namespace pyrovane::partiva
