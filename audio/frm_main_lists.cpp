// The ways tracks come into the list (the add dialog's paths, drop, paste,
// Open, the command line) and the playlists the list is saved as.

#include "audio/frm_main.h"

#include "audio/audio_command_line.h"
#include "audio/frm_progress.h"
#include "audio/model/cue_sheet.h"
#include "compilation/burn/burn_texts.h"
#include "compilation/file_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>

namespace pyrovane::audio {

using compilation::burnText;

namespace {

// Turns paths from dialogs, drops, the clipboard or a list file into track rows, and writes the
// rows out as a playlist. Input either goes straight to the scan or passes through LoadPlayList or
// LoadCUE, which first read the entries. Both ways end in AddTracks, which scans the shared
// DroppedFiles, so that member must be filled just before the call. AddTracks returns which entry
// each new row came from, and applyEntryTexts uses this to put the list's own texts on the right
// rows.
QString runListDialog(QWidget* parent, bool save)
{
    QFileDialog dialog(parent);
    dialog.setObjectName(QLatin1String(save ? "dlg_Save_M3U" : "dlg_Open_M3U"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({QStringLiteral("PLS Playlist (*.pls)"), QStringLiteral("M3U Playlist (*.m3u)")});
        dialog.setDefaultSuffix(QStringLiteral("pls"));
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("All Playlists (*.m3u *.pls *.cue *.m3u8)"),
                               QStringLiteral("M3U Playlist (*.m3u)"), QStringLiteral("PLS Playlist (*.pls)"),
                               QStringLiteral("CUE Playlist (*.cue)"), QStringLiteral("M3U8 Playlist (*.m3u8)")});
        dialog.setDefaultSuffix(QStringLiteral("m3u"));
    }
    // The second test keeps first() off an empty list; both cases give an empty string, which the
    // callers take as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

std::vector<int> Tfrm_Main::AddTracks()
{
    QCoreApplication::processEvents();
    std::vector<int> entryOfRow;
    TrackScanSettings settings;
    settings.pause = int_Pause;
    settings.titleFromFileName = b_Filename;
    QStringList failures;
    {
        Tfrm_Progress scan(
            DroppedFiles, *audioEngine, settings, tracks->count(),
            [&](const TrackRow& row, int pathIndex) {
                // Rows and indices grow together, so position k in entryOfRow belongs to the k-th
                // row this scan added. A path without a row leaves a gap in the indices, not a
                // placeholder.
                tracks->appendRow(row);
                entryOfRow.push_back(pathIndex);
            },
            runsUnattended(), this);
        scan.exec();
        // Copied before the block ends, since the scan dialog is destroyed there.
        failures = scan.failures();
    }
    // Nobody answers a report in an unattended run: the refusals go to the
    // log, and the job goes on with the tracks that were added.
    if (runsUnattended())
        for (const QString& line : failures)
            ReportJobMessage(line, JobMessageRole::Notice);
    QCoreApplication::processEvents();
    UpdateDiscUsage();
    RenumberTracks();
    return entryOfRow;
}

void Tfrm_Main::applyEntryTexts(int firstNewRow, const std::vector<int>& entryOfRow,
                                const std::vector<compilation::PlaylistEntry>& entries)
{
    // Example: with 3 rows already listed and entries 0 to 3, of which entry 1 gave no row,
    // entryOfRow is {0, 2, 3}, so rows 3, 4 and 5 take the texts of entries 0, 2 and 3.
    for (std::size_t k = 0; k < entryOfRow.size(); ++k) {
        const int row = firstNewRow + int(k);
        const int entry = entryOfRow[k];
        if (row >= tracks->count() || entry < 0 || entry >= int(entries.size()))
            continue;
        TrackRow r = tracks->row(row);
        applyListTexts(r, entries[std::size_t(entry)]);
        tracks->setRow(row, r);
    }
    RenumberTracks();
}

void Tfrm_Main::reportListFailure(const QString& path, const QString& message)
{
    // A burn from the command line goes on without the list: nothing waits.
    ReportJobMessage(runsUnattended() ? path + QStringLiteral(": ") + message : path + QStringLiteral("\n\n") + message,
                     JobMessageRole::Notice, runsUnattended() ? QMessageBox::NoIcon : QMessageBox::Critical,
                     QStringLiteral("ListError"));
}

void Tfrm_Main::LoadPlayList(const QString& FilePath)
{
    const compilation::PlaylistRead list = compilation::readPlaylist(FilePath);
    if (!list.ok()) {
        // A missing file ends quietly; other read failures are reported. Either way no row is
        // added.
        if (list.status != compilation::ListFileStatus::Missing)
            reportListFailure(FilePath, list.message);
        return;
    }
    if (list.entries.empty())
        return;
    DroppedFiles = list.paths();
    // Read before AddTracks appends, and in its own statement: C++ does not fix the order in which
    // arguments are evaluated, so a count taken inside the call below could already include the
    // new rows.
    const int first = tracks->count();
    applyEntryTexts(first, AddTracks(), list.entries);
}

void Tfrm_Main::LoadCUE(const QString& FilePath)
{
    const CueSheet sheet = readCueSheet(FilePath);
    if (!sheet.ok()) {
        if (sheet.status != compilation::ListFileStatus::Missing)
            reportListFailure(FilePath, sheet.message);
        return;
    }
    // The disc's texts change only where the sheet gives them, and before the test for entries, so
    // a sheet without tracks still sets them.
    if (sheet.discPerformer)
        discText.Performer = *sheet.discPerformer;
    if (sheet.discTitle)
        discText.Title = *sheet.discTitle;
    if (sheet.entries.empty())
        return;
    DroppedFiles.clear();
    for (const compilation::PlaylistEntry& e : sheet.entries)
        DroppedFiles << e.path;
    const int first = tracks->count();
    applyEntryTexts(first, AddTracks(), sheet.entries);
}

void Tfrm_Main::addByRoute(const InputRoute& route, const QStringList& paths)
{
    // Only a Scan leaves the switch and uses paths; the two loaders fill DroppedFiles from the
    // list file itself.
    switch (route.kind) {
    case InputRoute::Playlist: LoadPlayList(route.path); return;
    case InputRoute::CueSheet: LoadCUE(route.path); return;
    case InputRoute::Scan: break;
    }
    DroppedFiles = paths;
    AddTracks();
}

void Tfrm_Main::drop_ListDrop(const QStringList& paths)
{
    addByRoute(routeDroppedPaths(paths), paths);
}

void Tfrm_Main::Paste1Click()
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr || !mime->hasUrls())
        return;
    const QStringList paths = compilation::GetClipboardFiles();
    addByRoute(routePastedPaths(paths), paths);
}

void Tfrm_Main::OpenPlaylist1Click()
{
    const QString file = dlg_Open_M3U ? dlg_Open_M3U() : runListDialog(this, false);
    // Cancelling, or naming something that is not a file, returns before clear(), so the present
    // tracks stay.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    tracks->clear();
    // Needed here because the loaders return without reaching AddTracks when the file is
    // unreadable or has no entries; the capacity row would then still describe the removed tracks.
    RenumberTracks();
    UpdateDiscUsage();
    switch (openListKind(file)) {
    case ListFileKind::Playlist: LoadPlayList(file); break;
    case ListFileKind::CueSheet: LoadCUE(file); break;
    case ListFileKind::None: break;
    }
}

bool Tfrm_Main::SavePlaylist1Click()
{
    const QString file = dlg_Save_M3U ? dlg_Save_M3U() : runListDialog(this, true);
    if (file.isEmpty())
        return false;
    std::vector<compilation::PlaylistTrack> list;
    for (const TrackRow& row : tracks->rows()) {
        list.push_back(playlistTrackOf(row));
        QCoreApplication::processEvents();
    }
    QString error;
    if (!compilation::writePlaylist(file, list, &error)) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Pyrovane"), file + QStringLiteral("\n\n") + error,
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("SaveError"));
        box.exec();
        // A failed write returns the same false as a cancelled dialog, so a caller cannot tell the
        // two apart by the result.
        return false;
    }
    return true;
}

} // namespace pyrovane::audio
