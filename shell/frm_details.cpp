/*
 * Turns what the burn engine knows about the current medium into fact rows and a session tree, and
 * shows both in a dialog. collectMediumDetails() walks the sessions and their tracks, builds plain
 * DetailsNode values and works out the sizes and the status text; it touches no widgets. The
 * dialog's constructor calls it once, then converts the nodes with detailsTreeItem(). Sizes stay
 * in bytes until the text functions round them to megabytes, and audio sectors are counted with
 * their larger size throughout.
 */
#include "shell/frm_details.h"

#include "engine/burn_engine.h"
#include "shell/medium_class.h"
#include "shell/tool_main_window.h"
#include "shell/translation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <cmath>

namespace pyrovane::shell {

namespace {

constexpr double megabyte = 1048576.0;
constexpr std::int64_t dataSector = 2048;
constexpr std::int64_t audioSector = 2352;

QString lookup(const char* section, const char* key, const char* def)
{
    return Translate(QString::fromLatin1(section), QString::fromLatin1(key), QString::fromLatin1(def));
}

// Rounds half away from zero, as the number formats of the log and the
// capacity texts do.
qint64 roundedMegabytes(double bytes) { return static_cast<qint64>(std::llround(bytes / megabyte)); }


// Two is the least width, not a limit: 3 gives "03" and 100 gives "100".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

// An audio disc without a theme icon of its own falls back to the plain disc picture, as does an
// index outside the list. The style is used for the fallbacks on every call, so it must not be
// null.
QIcon detailsIcon(int image, const QStyle* style)
{
    auto themed = [](const char* name, const QIcon& fallback) {
        return QIcon::fromTheme(QString::fromLatin1(name), fallback);
    };
    const QIcon disc = themed("media-optical", style->standardIcon(QStyle::SP_DriveCDIcon));
    switch (image) {
    case imgSession: return themed("folder", style->standardIcon(QStyle::SP_DirIcon));
    case imgDataTrack: return themed("text-x-generic", style->standardIcon(QStyle::SP_FileIcon));
    case imgAudioTrack: return themed("audio-x-generic", style->standardIcon(QStyle::SP_MediaVolume));
    case imgAudioDisc: return themed("media-optical-audio", disc);
    case imgBootable: return themed("system-run", style->standardIcon(QStyle::SP_ComputerIcon));
    case imgUDF: return themed("drive-removable-media", style->standardIcon(QStyle::SP_DriveFDIcon));
    case imgISO9660: return themed("media-optical-data", style->standardIcon(QStyle::SP_DriveDVDIcon));
    case imgCDTextTitle:
        return themed("format-text-bold", style->standardIcon(QStyle::SP_FileDialogInfoView));
    default: return disc;
    }
}

// Recurses through the children. Each child item belongs to its parent item; the returned one
// belongs to the caller until it is added to a tree.
QTreeWidgetItem* detailsTreeItem(const DetailsNode& node, const QStyle* style)
{
    auto* item = new QTreeWidgetItem(QStringList{node.text});
    item->setIcon(0, detailsIcon(node.image, style));
    for (const DetailsNode& child : node.children)
        item->addChild(detailsTreeItem(child, style));
    return item;
}

QTreeWidget* makeDiscTree(QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("tv_Disc"));
    tree->setHeaderHidden(true);
    tree->setIndentation(27);
    tree->setRootIsDecorated(false);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without a parent the primary screen decides the icon size; with no screen at all the small
    // icons are used.
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const bool highDpi = screen != nullptr && screen->logicalDotsPerInch() > 150;
    tree->setIconSize(highDpi ? QSize(32, 32) : QSize(16, 16));
    return tree;
}

QString wholeMegabytes(double bytes) { return QString::number(roundedMegabytes(bytes)); }

// Number options are reset because a default locale may carry the one that leaves out group
// separators, as the C locale does. In an English locale 4700372992 bytes are 4482.625 megabytes
// and give "4,483".
QString groupedMegabytes(double bytes)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(roundedMegabytes(bytes));
}

std::int64_t trackBytes(std::int64_t sectors, bool audio)
{
    return sectors * (audio ? audioSector : dataSector);
}

// A bootable mark alone does not count as a file system here.
bool holdsFileSystem(const engine::TFileSystems& set)
{
    return set.contains(engine::fstISO9660) || set.contains(engine::fstJoliet)
           || set.contains(engine::fstUDF);
}

// Counts every sector as 2048 bytes first, then adds the 304 bytes by which each audio sector is
// larger. With 1000 sectors, 600 of them audio, that is 2048000 + 182400 = 2230400 bytes.
std::int64_t sessionBytes(std::int64_t sectors, std::int64_t audioSectors)
{
    return sectors * dataSector + audioSectors * (audioSector - dataSector);
}

// Expects the tracks in disc order, since each pregap is measured from the end reached so far. In
// a session starting at 0, a data track of 300 sectors followed by an audio track of 500 at 450
// gives 500 + 150 = 650.
std::int64_t audioSectorsOf(const engine::TSessionInfo& session, const QList<engine::TTrackInfo>& tracks)
{
    std::int64_t audio = 0;
    std::int64_t previousEnd = session.StartLBA;
    for (const engine::TTrackInfo& track : tracks) {
        if (track.Format == engine::tftAudio)
            audio += std::max<std::int64_t>(0, track.Size) + std::max<std::int64_t>(0, track.StartLBA - previousEnd);
        // The end never moves backwards, so an overlapping track or a negative size cannot make
        // sectors count twice as pregap.
        previousEnd = std::max(previousEnd, track.StartLBA + track.Size);
    }
    // The cap keeps sessionBytes() from adding audio bytes for more sectors than the session has;
    // a negative session size gives 0.
    return std::min(audio, std::max<std::int64_t>(0, session.SessionSize));
}

QString discStatusText(const engine::TMediumInfo& info, bool track1HasFileSystem)
{
    // The used size is raised to at least 0 first, because converting a negative double to an
    // unsigned integer is undefined.
    const bool blank = isBlankDisc({info.MediumTypeCode, info.MediumStatus == engine::mtEmptyDisk,
                                    static_cast<std::uint64_t>(std::max(0.0, info.MediumUsedSize)),
                                    track1HasFileSystem});
    if (blank)
        return lookup("v3.0", "EmptyDisc", "Empty disc");
    switch (info.MediumStatus) {
    case engine::mtIncompleteDisk: return lookup("v3.0", "IncompleteDisc", "Incomplete disc");
    case engine::mtCompleteDisk: return lookup("v3.0", "CompleteDisc", "Complete disc");
    case engine::mtOther: return lookup("Captions3", "Unknown", "Unknown");
    case engine::mtEmptyDisk:
        // Only an overwritable medium with a file system on track 1 is not
        // blank while its status says empty.
        return lookup("v3.0", "IncompleteDisc", "Incomplete disc");
    }
    // Reached only by a status value outside the enumeration; the row then has no text.
    return {};
}

// The engine is asked in pairs of calls: a Get call selects a session or track, and the matching
// Information call returns its record. The record is therefore copied before the next Get call.
// Without a disc the engine is not asked at all, and the result is a single row and no tree.
MediumDetails collectMediumDetails(engine::TBurnEngine& sdk, bool noDisc, const QString& discType)
{
    MediumDetails d;
    if (noDisc) {
        d.rows.append({lookup("Captions3", "NoDisc", "No disc"), QString()});
        return d;
    }
    const engine::TMediumInfo info = sdk.MediumInformation();
    const QString mb = lookup("Strings2", "MB", "MB");

    DetailsNode root;
    root.text = discType;
    root.image = imgDisc;
    // Only the tree's root gets this name; the Disc type row keeps discType.
    if (info.ExtendedMediumType == engine::emtCD_Audio) {
        root.text = QStringLiteral("Sonarel");
        root.image = imgAudioDisc;
    }

    double used = 0;
    bool track1HasFileSystem = false;
    bool sawTrack1 = false;
    // With no session the root stays without children and used stays 0, which the Used space row
    // relies on below.
    if (info.LastSession > 0) {
        for (int s = info.FirstSession; s <= info.LastSession; ++s) {
            sdk.GetSessionInformation(0, s);
            const engine::TSessionInfo session = sdk.SessionInformation();
            DetailsNode sessionNode;
            sessionNode.image = imgSession;
            // The session's sectors count 2048 bytes, except those of its
            // audio tracks and their pregaps, which hold 2352.
            QList<engine::TTrackInfo> tracks;
            for (int t = session.FirstTrack; t <= session.LastTrack; ++t) {
                sdk.GetTrackInformation(0, t);
                const engine::TTrackInfo track = sdk.TrackInformation();
                tracks.append(track);
                const bool audio = track.Format == engine::tftAudio;
                // The blank test needs to know about track 1 only, whichever session lists it.
                if (t == 1) {
                    sawTrack1 = true;
                    track1HasFileSystem = holdsFileSystem(track.FileSystem);
                }
                QString fs;
                // The parts are joined in a fixed order, so a bootable track with both file
                // systems reads "UDF/ISO9660/Bootable". Joliet is not named, though
                // holdsFileSystem() counts it.
                if (track.FileSystem.contains(engine::fstUDF))
                    fs = QStringLiteral("UDF");
                if (track.FileSystem.contains(engine::fstISO9660))
                    fs += (fs.isEmpty() ? QString() : QStringLiteral("/")) + QStringLiteral("ISO9660");
                if (track.FileSystem.contains(engine::fstBootable))
                    fs += QStringLiteral("/") + lookup("v3.0", "Bootable", "Bootable");
                // Replaces whatever was collected above, so a track without sectors reads just as
                // empty.
                if (track.Size == 0)
                    fs = lookup("Captions3", "Empty", "Empty");
                DetailsNode trackNode;
                trackNode.image = audio ? imgAudioTrack : imgDataTrack;
                // A data track 2 of 358400 sectors holds 734003200 bytes and starts as "Track 02:
                // 700 MB".
                trackNode.text = lookup("v2.3.0", "Track", "Track") + QLatin1Char(' ') + twoDigits(t)
                                 + QStringLiteral(": ")
                                 + wholeMegabytes(double(trackBytes(track.Size, audio)))
                                 + QLatin1Char(' ') + mb;
                if (!fs.isEmpty())
                    trackNode.text += QStringLiteral(", ") + fs;
                sessionNode.children.append(trackNode);
            }
            // Comes after the track loop because the pregaps can be measured only once the
            // session's tracks are all known.
            const double bytes = double(sessionBytes(session.SessionSize, audioSectorsOf(session, tracks)));
            // Adds unrounded bytes, so the total can differ from the sum of the shown sizes: two
            // sessions of 10.4 MB each read 10 MB, but together 21 MB.
            used += bytes;
            sessionNode.text = lookup("v2.3.0", "Session", "Session") + QLatin1Char(' ') + twoDigits(s)
                               + QStringLiteral(" (") + wholeMegabytes(bytes) + QLatin1Char(' ') + mb
                               + QLatin1Char(')');
            root.children.append(sessionNode);
        }
    }
    d.root = root;

    if (isOverwritable(info.MediumTypeCode) && !sawTrack1 && info.LastTrack >= 1) {
        // Track 1 was not among the listed tracks; look at it on its own.
        if (sdk.GetTrackInformation(0, 1)) {
            track1HasFileSystem = holdsFileSystem(sdk.TrackInformation().FileSystem);
        }
    }
    const QString status = discStatusText(info, track1HasFileSystem);

    const QString space = QLatin1Char(' ') + mb;
    d.rows.append({lookup("v3.0", "DiscType", "Disc type"), discType});
    d.rows.append({lookup("v3.0", "DiscStatus", "Disc status"), status});
    d.rows.append({lookup("v3.0", "DiscSpace", "Disc space"), groupedMegabytes(info.MediumSize) + space});
    // The sum over the sessions goes before the engine's own figure, which serves when no session
    // gave any bytes.
    d.rows.append({lookup("v3.0", "UsedSpace", "Used space"),
                   groupedMegabytes(used > 0 ? used : info.MediumUsedSize) + space});
    // A complete disc takes no more data, so it shows 0 whatever free size the engine reports.
    d.rows.append({lookup("v3.0", "FreeSpace", "Free space"),
                   info.MediumStatus == engine::mtCompleteDisk
                       ? QStringLiteral("0") + space
                       : groupedMegabytes(info.MediumFreeSize) + space});
    // The number of the last session serves as the count.
    d.rows.append({lookup("v3.0", "Sessions", "Sessions"), QString::number(info.LastSession)});
    return d;
}

// Reads the medium while constructing, so main and its engine must be ready and the caller waits
// until the reading is done.
Tfrm_Surveon::Tfrm_Surveon(ToolMainWindow* main) : QDialog(main), main_(main)
{
    setObjectName(QStringLiteral("frm_Surveon"));
    setWindowTitle(lookup("v2.3.0", "Surveon", "Surveon"));
    resize(402, 357);

    lw_Info = new QTreeWidget(this);
    lw_Info->setObjectName(QStringLiteral("lw_Info"));
    lw_Info->setColumnCount(2);
    lw_Info->setHeaderHidden(true);
    lw_Info->setRootIsDecorated(false);
    lw_Info->setSelectionBehavior(QAbstractItemView::SelectRows);
    lw_Info->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lw_Info->header()->setStretchLastSection(true);
    lw_Info->setColumnWidth(0, 85);

    tv_Disc = makeDiscTree(this);

    auto* buttons = new QDialogButtonBox(this);
    btn_Ok = buttons->addButton(lookup("Buttons", "OK", "OK"), QDialogButtonBox::AcceptRole);
    btn_Ok->setObjectName(QStringLiteral("btn_Ok"));
    btn_Ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lw_Info);
    layout->addWidget(tv_Disc, 1);
    layout->addWidget(buttons);

    // Override cursors are stacked: each set needs its restore, so no return may come between the
    // two.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const MediumDetails details =
        collectMediumDetails(*main_->sdk_Burner, main_->sdk_NoDisc, main_->DiscType());
    QApplication::restoreOverrideCursor();
    for (const auto& [name, value] : details.rows)
        lw_Info->addTopLevelItem(new QTreeWidgetItem(QStringList{name, value}));
    // Room for the 6 rows that collectMediumDetails() gives for a disc; adding a row there means
    // changing the factor here. It has to follow the filling, as the row height is taken from the
    // first row.
    lw_Info->setFixedHeight(lw_Info->sizeHintForRow(0) * 6 + 2 * lw_Info->frameWidth() + 4);
    if (details.root) {
        tv_Disc->addTopLevelItem(detailsTreeItem(*details.root, style()));
        tv_Disc->expandAll();
    }
}

// Centres on the main window at every show, so the dialog follows if that window has moved
// meanwhile.
void Tfrm_Surveon::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(main_->frameGeometry().center() - rect().center());
}

} // namespace pyrovane::shell
