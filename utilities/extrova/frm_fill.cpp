/*
 * Loads an image on a worker thread in numbered steps, where a step that fails its test shows a
 * box and ends the load early. The medium record read first picks the audio or the data branch,
 * and a branch that gets through ends in endSteps, which enables the commands and sets imageOpen.
 * Engine records are read on the worker, while widgets and window fields are changed in lambdas
 * run by onGui. The window accepts itself however the load went.
 */
#include "utilities/extrova/frm_fill.h"

#include "compilation/model/compilation_row.h"
#include "engine/burn_engine.h"
#include "utilities/extrova/cue_titles.h"
#include "utilities/extrova/extrova_main.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QMessageBox>
#include <QMetaObject>
#include <QTreeWidget>

namespace pyrovane::extrova {

using utilities::tr3;

namespace {

// A sheet is text: one much larger than any sheet is not read for names.
constexpr qint64 kMaxSheetBytes = 16 * 1024 * 1024;

} // namespace

Tfrm_Fill::Tfrm_Fill(Tfrm_Main* main, const QString& fileName)
    : WaitWindow(main, tr3("v3.0", "LoadingContent", "Loading content, please wait...")), str_Filename(fileName),
      main_(main)
{
    setObjectName(QStringLiteral("frm_Fill"));
}

// A std::thread destroyed while joinable ends the program, and a worker that has already returned
// stays joinable until joined.
Tfrm_Fill::~Tfrm_Fill()
{
    if (thr_Load.joinable())
        thr_Load.join();
}

void Tfrm_Fill::startWork()
{
    // Set before the thread exists, so busy() is true from the first moment and not only once the
    // worker gets its turn.
    running_ = true;
    thr_Load = std::thread([this] {
        thr_LoadExecute();
        // Cleared before accept() is queued, so busy() already answers false when the GUI thread
        // runs it. The call is queued, not blocking: the worker can return and be joined without
        // waiting for the window to close.
        running_ = false;
        QMetaObject::invokeMethod(this, [this] { accept(); }, Qt::QueuedConnection);
    });
}

void Tfrm_Fill::onGui(const std::function<void()>& f)
{
    // A blocking queued call made from the receiver's own thread deadlocks, so this may be used
    // from the worker only. Because it waits, the lambdas can capture the worker's locals by
    // reference.
    QMetaObject::invokeMethod(main_, f, Qt::BlockingQueuedConnection);
}

bool Tfrm_Fill::tested(int step)
{
    engine::TBurnEngine& sdk = *main_->sdk_Burner;
    const int code = sdk.LastError();
    if (code == 0)
        return true;
    // Step and code stand side by side without a separator: step 3 with code 12 reads "Error 312 -
    // " and the engine's text.
    const QString text = QStringLiteral("Error ") + QString::number(step) + QString::number(code) + QStringLiteral(" - ")
        + sdk.LastErrorText();
    onGui([&] { main_->showBox(this, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok); });
    return false;
}

void Tfrm_Fill::thr_LoadExecute()
{
    engine::TBurnEngine& sdk = *main_->sdk_Burner;
    sdk.SetImageFilePath(str_Filename);
    if (!tested(1))
        return;
    sdk.GetMediumInformation(0);
    if (!tested(2))
        return;
    // Only this one type takes the audio branch; any other medium is read as a file system.
    if (sdk.MediumInformation().ExtendedMediumType == engine::emtCD_Audio)
        audioBranch();
    else
        dataBranch();
}

void Tfrm_Fill::audioBranch()
{
    engine::TBurnEngine& sdk = *main_->sdk_Burner;
    onGui([&] { main_->IsSonarel = true; });
    sdk.GetSessionInformation(0, 1);
    if (!tested(3))
        return;
    onGui([&] {
        QTreeWidget* tree = main_->tv_Content;
        tree->clear();
        auto* root = new QTreeWidgetItem(tree, QStringList{QStringLiteral("Sonarel")});
        root->setIcon(0, compilation::itemTypeIcon(QStringLiteral("x.cda"), false));
        tree->setCurrentItem(root);
    });
    QStringList cueLinesOfImage;
    // Track titles come from a cue sheet named like the image. With no sheet, one above 16,777,216
    // bytes or one that cannot be opened, the lines stay empty and the rows are still made.
    const QString sheet = engine::TBurnEngine::SameNameFile(str_Filename, QStringLiteral("cue"));
    QFile file(sheet);
    if (!sheet.isEmpty() && file.size() <= kMaxSheetBytes && file.open(QIODevice::ReadOnly))
        cueLinesOfImage = cueLines(file.readAll());
    // A copy, so the track range of the loop does not depend on the engine calls made inside it.
    const engine::TSessionInfo session = sdk.SessionInformation();
    std::vector<ImageItemRow> rows;
    std::int64_t total = 0;
    const QString type = compilation::itemTypeName(QStringLiteral("x.wav"), false);
    // The test for t >= 1 makes a session record that starts at track 0 give no rows at all.
    for (int t = session.FirstTrack; t >= 1 && t <= session.LastTrack; ++t) {
        // A failing read leaves the record of the track before: not tested.
        sdk.GetTrackInformation(0, t);
        const std::int64_t sectors = sdk.TrackInformation().Size;
        // A raw CD audio sector holds 2352 bytes and 75 of them make a second: a track of four
        // minutes has 18,000 sectors, or 42,336,000 bytes.
        total += sectors * 2352;
        rows.push_back(trackRow(t, sectors, trackFileName(GetCDText(cueLinesOfImage, t), t), type));
    }
    onGui([&] {
        // Counted before the rows are moved into the model, as the vector's size cannot be relied
        // on afterwards.
        const auto count = static_cast<std::int64_t>(rows.size());
        main_->lw_Model->setRows(std::move(rows));
        main_->lbl_Selected->setText(count > 0 ? totalsLine(tr3("v11.1", "TotalSize", "Total size:"), total, count, 0,
                                                            main_->str_Files, main_->str_Folders, main_->units)
                                               : QString());
        main_->str_DirTotals = main_->lbl_Selected->text();
    });
    endSteps();
}

void Tfrm_Fill::dataBranch()
{
    engine::TBurnEngine& sdk = *main_->sdk_Burner;
    onGui([&] { main_->IsSonarel = false; });
    sdk.GetSessionInformation(0, 1);
    if (!tested(3))
        return;
    sdk.GetTrackInformation(0, 1);
    if (!tested(4))
        return;
    const engine::TFileSystems fileSystems = sdk.TrackInformation().FileSystem;
    QString label = QStringLiteral("ISO");
    // The session is set and its folders can be read: a file that holds
    // no file system fails here with the engine's reason, instead of
    // showing an empty image.
    QList<engine::TFileEntry> rootItems;
    // rootItems only serves as a probe and is not shown. If the session cannot be set, the folder
    // is not read, so the code tested next is that of SetDiskSession.
    if (sdk.SetDiskSession(1))
        sdk.LoadDirectory(kRoot, rootItems);
    if (!tested(5))
        return;
    // The label starts as "ISO" and is replaced only by one that is not empty. UDF is asked last,
    // so on an image with both file systems its label wins.
    if (fileSystems.contains(engine::fstISO9660) && sdk.GetISOVolumeInformation()
        && !sdk.ISOVolumeInformation().VolumeLabel.isEmpty())
        label = sdk.ISOVolumeInformation().VolumeLabel;
    if (fileSystems.contains(engine::fstUDF) && sdk.GetUDFVolumeInformation()
        && !sdk.UDFVolumeInformation().VolumeLabel.isEmpty())
        label = sdk.UDFVolumeInformation().VolumeLabel;
    // Assigned on the GUI thread and used by the worker below, which works because onGui returns
    // only after the lambda has run.
    QTreeWidgetItem* root = nullptr;
    onGui([&] {
        QTreeWidget* tree = main_->tv_Content;
        tree->clear();
        root = new QTreeWidgetItem(tree, QStringList{label});
        root->setIcon(0, compilation::itemTypeIcon(QStringLiteral("x.iso"), false));
    });
    // BuildTree runs on the worker and gets its nodes through this callback: they are created on
    // the GUI thread and handed back.
    main_->BuildTree(root, kRoot, [&](QTreeWidgetItem* parent, const QStringList& names) {
        std::vector<QTreeWidgetItem*> made;
        onGui([&] { made = main_->addFolderNodes(parent, names); });
        return made;
    });
    onGui([&] {
        // Selecting the root lists the root folder.
        main_->tv_Content->setCurrentItem(root);
        root->setExpanded(true);
    });
    endSteps();
}

void Tfrm_Fill::endSteps()
{
    onGui([&] {
        // Extraction needs at least one row, while checksum and close are offered for an empty
        // image too.
        const bool rows = main_->rowCount() > 0;
        main_->Extractall1->setEnabled(rows);
        main_->Extractall2->setEnabled(rows);
        main_->btn_ExtractAll->setEnabled(rows);
        main_->Checksum1->setEnabled(true);
        main_->Close1->setEnabled(true);
        main_->setWindowTitle(QStringLiteral("%1 [%2] - Pyrovane Premium")
                                  .arg(tr3("v11.0", "Extrova", "Extrova"), str_Filename));
        main_->str_Title = main_->windowTitle();
        main_->imageOpen = true;
    });
}

} // namespace pyrovane::extrova
