/*
 * Carries one burn job from the button click to the start of writing. A click resets the per-job
 * state, and BeforeBurn stops an empty compilation before the base class goes on. StartBurn then
 * runs for a disc: it converts videos if needed, applies the options, empties the engine project,
 * fills it and starts writing. Each step that fails ends in failCopy and a return, so startWriting
 * is reached only with a complete project. The copy counter and the conversion error flag are
 * shared between the click, StartBurn and convertVideos.
 */
#include "media/media_road.h"

#include "compilation/burn/burn_texts.h"
#include "compilation/burn/engine_targets.h"
#include "compilation/burn/frm_prepare.h"
#include "compilation/model/compilation_tree.h"
#include "engine/burn_engine.h"
#include "media/forms/frm_video.h"
#include "media/media_burn_options.h"
#include "media/media_main.h"
#include "media/video/video_sources.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>

#include <filesystem>

namespace pyrovane::vidorra {

using compilation::burnText;
using namespace pyrovane::engine;

namespace {

QString prepareFailedText()
{
    return burnText("v3.0", "PrepareFailed", "Prepare process failed");
}

// Walks the tree depth first, so the paths come out in tree order. A folder is entered without
// testing its name, so one called "clip.avi" is not taken for a video. The test uses the name on
// the disc, but the path collected is the source on the hard disk.
void collectVideos(pugi::xml_node node, QStringList& out)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (compilation::CompilationTree::isDir(c))
            collectVideos(c, out);
        else if (isConvertibleVideo(compilation::CompilationTree::attr(c, "name")))
            out << compilation::CompilationTree::attr(c, "source");
    }
}

// Counts only files directly in the folder, hidden ones included; subfolders and their contents do
// not count.
int64_t filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).size();
}

} // namespace

QStringList CheckForVOB(pugi::xml_node node)
{
    QStringList videos;
    collectVideos(node, videos);
    return videos;
}

void DeleteFilesInFolder(const QString& folder, const QString& mask)
{
    QDir dir(folder);
    dir.setNameFilters({mask});
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
}

MediaRoad::MediaRoad(Tfrm_Main& main, compilation::BurnHost& host, QObject* parent)
    : BurnRoad(host, parent), m_(main)
{
}

void MediaRoad::ApplyBurnOptions()
{
    // The options are copied out of the engine, changed and stored back as one set. The name
    // length limit that comes back is kept for the prepare settings StartBurn builds later.
    compilation::EngineOptionSet options = compilation::EngineOptionSet::of(*w_.sdk_Burner);
    int_MaxChars = applyBurnOptions(w_, m_.kind(), options);
    options.storeInto(*w_.sdk_Burner);
}

void MediaRoad::btn_BurnClick()
{
    // Zero marks the first disc of a job, which is the one StartBurn converts the videos for.
    w_.int_Copy = 0;
    // convertVideos only ever raises this flag and returns its inverse, so a value left from an
    // earlier job would fail the new one.
    m_.bool_ConvertErr = false;
    w_.str_Title = w_.windowTitle();
    ApplyBurnOptions();
    BeforeBurn();
}

void MediaRoad::BeforeBurn()
{
    if (!w_.hasCompilationRows()) {
        w_.PrepareDiscLabel();
        w_.sdk_Burner->Options.VolumeLabel = host_.discName();
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pyrovane"),
                        burnText("Messages", "OneFile", "Please add at least one file to the list."),
                        QMessageBox::Ok, &w_);
        box.setObjectName(QStringLiteral("OneFile"));
        box.exec();
        return;
    }
    BurnRoad::BeforeBurn();
}

compilation::BurnCheck MediaRoad::checkMedium(const compilation::BurnCheckInput& input) const
{
    return compilation::checkBlankDisc(input.medium);
}

QString MediaRoad::logHeadMediumLine(TProjectType) const
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    return QStringLiteral("%1, %2 %3").arg(w_.DiscType()).arg(sdk.GetBurnSpeed()).arg(w_.str_KBS);
}

// In convert mode the disc holds the authored files, not the rows of the compilation, so the count
// StartBurn took of VIDEO_TS replaces the tree's total.
int64_t MediaRoad::filesOfDisc() const
{
    return writesVideoTs_ ? videoTsFiles_ : host_.totalFiles();
}

bool MediaRoad::convertVideos(QString* reason)
{
    const QString work = m_.dvdWorkFolder();
    // Only what this job authors may reach the disc: nothing of an earlier
    // job stays in the work folder.
    std::error_code ec;
    // The error code overload reports a failure without throwing.
    std::filesystem::remove_all(work.toStdString(), ec);
    QDir().mkpath(work);
    m_.lst_Source = CheckForVOB(m_.RootElement());
    if (m_.lst_Source.isEmpty()) {
        *reason = burnText("v17.7", "NoVideoFiles", "No video files.");
        return false;
    }
    w_.AddToLog(QString());
    {
        // The inner block destroys the dialog before its intermediate files are deleted below.
        Tfrm_Video video(w_, m_.lst_Source, w_.int_Pal, work);
        video.exec();
        if (video.bool_ConvertErr)
            m_.bool_ConvertErr = true;
    }
    DeleteFilesInFolder(work, QStringLiteral("*.mpg"));
    QApplication::processEvents();
    const QString videoTs = QDir(work).filePath(QStringLiteral("VIDEO_TS"));
    // The dialog's own result is not enough: the job also fails if VIDEO_TS is missing or the
    // engine rejects it. In these cases the reason stays empty, and StartBurn logs the general
    // text alone.
    if (!QFileInfo(videoTs).isDir() || !w_.sdk_Burner->IsValidVideoTSFolder(videoTs))
        m_.bool_ConvertErr = true;
    return !m_.bool_ConvertErr;
}

void MediaRoad::StartBurn()
{
    TBurnEngine& sdk = *w_.sdk_Burner;
    // The compilation's own project type, set when it was made, is kept.
    const TProjectType type = sdk.ProjectType();
    m_.lst_Source.clear();
    bool_BurnFailed = false;
    bool_CancelPrepare = false;
    writeLogHead(type);

    writesVideoTs_ = m_.kind() == MediaKind::Dvd && m_.bool_ConvertDVD;
    const QString videoTs = QDir(m_.dvdWorkFolder()).filePath(QStringLiteral("VIDEO_TS"));
    // Later copies skip the conversion and write the VIDEO_TS folder the first one left in the
    // work folder, so that folder must survive until the last copy.
    if (writesVideoTs_ && w_.int_Copy < 1) {
        QString reason;
        if (!convertVideos(&reason)) {
            failCopy(reason.isEmpty() ? prepareFailedText()
                                      : prepareFailedText() + QStringLiteral(" (") + reason + QLatin1Char(')'));
            return;
        }
    }

    ApplyBurnOptions();
    writeDiscLine();
    QApplication::processEvents();
    w_.bool_Burning = true;
    w_.bool_Finalizing = false;
    QApplication::processEvents();
    // Every disc starts from an empty project, a DVD-Video one too: nothing
    // of an earlier disc or job may reach this one.
    sdk.ClearAll();

    compilation::SdkProjectTarget target(sdk);
    compilation::PrepareJob job;
    job.target = &target;
    job.root = m_.RootElement();
    job.settings = compilation::prepareSettingsOf(w_, int_MaxChars);
    job.totalFiles = host_.totalFiles();
    job.cancellable = false;
    // This has to come after ClearAll, which would drop the folder again. The files are counted
    // anew for each disc because filesOfDisc reports that number.
    if (writesVideoTs_) {
        if (!sdk.AddDir(videoTs, QStringLiteral("\\VIDEO_TS"), QStringLiteral("*.*"), {ftAll}, false,
                        spDontSavePath)) {
            failCopy(prepareFailedText() + QStringLiteral(" (")
                     + compilation::prepareFailureDetail(sdk.LastError(), sdk.GetLastErrorText()) + QLatin1Char(')'));
            return;
        }
        videoTsFiles_ = filesIn(videoTs);
        job.prepareOnly = true;
    }
    // The job holds a plain pointer to the local target, which therefore has to outlive this call.
    const compilation::PrepareOutcome outcome = compilation::runPrepare(w_, sdk, std::move(job));
    int_PrepareErrors = outcome.errors;
    QApplication::processEvents();
    if (int_PrepareErrors > 0) {
        failCopy(prepareFailedText());
        return;
    }
    // The engine's own error is checked even when the walk counted none: zero counted errors with
    // a nonzero code still fails the copy.
    if (const int code = sdk.LastError(); code != 0) {
        failCopy(prepareFailedText() + QStringLiteral(" (")
                 + compilation::prepareFailureDetail(code, sdk.GetLastErrorText()) + QLatin1Char(')'));
        return;
    }
    startWriting();
}

} // namespace pyrovane::vidorra
