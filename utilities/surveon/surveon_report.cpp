/*
 * Turns the engine's data on a medium and a drive into captions, values and tree nodes, with no
 * widgets involved. Each collector fills its structured result and the matching plain text lines
 * side by side, so the tabs and the summary tell the same story. collectDiscReport walks sessions,
 * then tracks, then each track's contents, and adds up the session bytes on the way; that sum
 * later becomes the used space. The engine is asked in pairs of calls, a Get call followed by the
 * accessor that returns its result, so each pair has to stay together.
 */
#include "utilities/surveon/surveon_report.h"

#include "engine/burn_engine.h"
#include "shell/medium_class.h"
#include "shell/translation.h"
#include "utilities/common/utility_window.h"

#include <QLocale>

#include <cmath>

namespace pyrovane::surveon {

using utilities::tr3;

namespace {

// 1024 times 1024 bytes, the unit for both the size text and the percentage.
constexpr double megabyte = 1048576.0;


QString grouped(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(static_cast<qlonglong>(std::llround(value)));
}

// The CD-Text line of a track; a medium without CD-Text leaves it empty.
QString cdTextTitle(engine::TBurnEngine& sdk, int track)
{
    // Entry 0 is asked first; if that fails, the track's own tags are not looked up.
    if (!sdk.GetCDTextTags(0))
        return {};
    const engine::TCDTextTags tags = sdk.GetCDTextTagsContents(track);
    return titleLine(tags.Performer, tags.Title);
}

// Adds the same text to the tree and to the summary, so the two cannot drift apart. The prefix
// marks the depth and goes into the summary alone.
void addChild(shell::DetailsNode& parent, QStringList& summary, const QString& prefix, const QString& text,
              int image)
{
    parent.children.append({text, image, {}});
    summary << prefix + text;
}

} // namespace

QString titleLine(const QString& performer, const QString& title)
{
    // Trimming serves the test only; a performer that is not blank is shown with its own spacing.
    // A blank one leaves the title alone, without a leading dash.
    if (performer.trimmed().isEmpty())
        return title;
    return performer + QStringLiteral(" - ") + title;
}

QString surveonDiscType(const engine::TMediumInfo& info)
{
    // Both kinds of DVD-RW share one short name, whatever text the engine supplies.
    if (info.MediumTypeCode == engine::mtcDVD_RW_RO || info.MediumTypeCode == engine::mtcDVD_RW_SR)
        return QStringLiteral("DVD-RW");
    QString name = info.MediumType;
    // A range test on the type codes: it relies on the order of the enum, so a code placed between
    // these two ends counts as Blu-ray R here. The size tests inside are separate, so a size that
    // passes the larger limit collects both suffixes.
    if (info.MediumTypeCode >= engine::mtcBluray_R && info.MediumTypeCode <= engine::mtcBluray_R_RRM) {
        if (info.MediumSize >= 50050629632.0)
            name += QStringLiteral(" DL");
        if (info.MediumSize >= 100103356416.0)
            name += QStringLiteral(" XL");
    }
    return name;
}

// Gives the size twice: 734003200 bytes reads 700 MB (734,003,200 bytes) in an English locale. The
// megabytes are rounded to the nearest, unlike those in usedPercent, which are cut off.
QString sizeText(double bytes)
{
    return grouped(bytes / megabyte) + QLatin1Char(' ') + tr3("Strings2", "MB", "MB") + QStringLiteral(" (")
           + grouped(bytes) + QLatin1Char(' ') + tr3("Strings2", "Bytes", "bytes") + QLatin1Char(')');
}

int usedPercent(double mediumSize, double usedBytes)
{
    // Both sizes are cut to whole megabytes before the division. With 4000 MB in total and 39.9 MB
    // used, 39 / 4000 is 0.975 percent, which gives 0.
    const double total = std::floor(mediumSize / megabyte);
    const double used = std::floor(usedBytes / megabyte);
    // Catches an unknown size as well as a medium of less than one megabyte, and so avoids a
    // division by zero.
    if (total <= 0)
        return 0;
    return static_cast<int>(std::floor(used / total * 100.0));
}

DiscReport collectDiscReport(engine::TBurnEngine& sdk, bool noDisc, const QString& firstSpeed)
{
    DiscReport r;
    // The engine is not asked at all here. The report has one row and one line, its root stays
    // unset and its sizes keep their initial values.
    if (noDisc) {
        const QString text = tr3("Captions3", "NoDisc", "No disc");
        r.rows.append({text, QString()});
        r.summary << text;
        return r;
    }
    const engine::TMediumInfo info = sdk.MediumInformation();
    const QString mb = QLatin1Char(' ') + tr3("Strings2", "MB", "MB");
    const QString discType = surveonDiscType(info);

    shell::DetailsNode root{discType, shell::imgDisc, {}};
    // An audio disc gets its own name and icon at the top of the tree and of the summary, while
    // the Disc type row further down still shows discType.
    if (info.ExtendedMediumType == engine::emtCD_Audio) {
        root.text = QStringLiteral("Sonarel");
        root.image = shell::imgAudioDisc;
    }
    r.summary << root.text;

    // With no session the loop is skipped: the tree is the root alone, and the used space comes
    // from the engine's own figure.
    if (info.LastSession > 0) {
        for (int s = info.FirstSession; s <= info.LastSession; ++s) {
            sdk.GetSessionInformation(0, s);
            const engine::TSessionInfo session = sdk.SessionInformation();
            // The tracks first: a session's audio sectors, the pregaps of
            // its audio tracks included, hold 2352 bytes.
            QList<engine::TTrackInfo> tracks;
            // The test for t >= 1 ends the loop at once for a session that reports 0 as its first
            // track.
            for (int t = session.FirstTrack; t >= 1 && t <= session.LastTrack; ++t) {
                sdk.GetTrackInformation(0, t);
                engine::TTrackInfo track = sdk.TrackInformation();
                // Number is set from the loop, so the caption and the CD-Text lookup below both
                // use the track that was asked for.
                track.Number = t;
                tracks.append(track);
            }
            // The audio sectors are counted from the tracks and passed along with the session's
            // size, which is why all tracks are collected before the session's text is built.
            const double bytes =
                double(shell::sessionBytes(session.SessionSize, shell::audioSectorsOf(session, tracks)));
            r.sessionBytes += bytes;
            shell::DetailsNode sessionNode;
            sessionNode.image = shell::imgSession;
            sessionNode.text = tr3("v2.3.0", "Session", "Session") + QLatin1Char(' ') + QString::number(s)
                               + QStringLiteral(": ") + shell::wholeMegabytes(bytes) + mb
                               + QStringLiteral(", LBA: ") + QString::number(session.StartLBA);
            // Lines are gathered for each session and added to the summary as a block. The dashes
            // show the depth: one for a session, two for a track, three for what a track holds.
            QStringList sessionLines{QStringLiteral(" -") + sessionNode.text};
            for (const engine::TTrackInfo& track : tracks) {
                const bool audio = track.Format == engine::tftAudio;
                shell::DetailsNode trackNode;
                trackNode.text = tr3("v2.3.0", "Track", "Track") + QLatin1Char(' ') + QString::number(track.Number)
                                 + QStringLiteral(": ")
                                 + shell::wholeMegabytes(double(shell::trackBytes(track.Size, audio))) + mb
                                 + QStringLiteral(", LBA: ") + QString::number(track.StartLBA);
                // Held back because the track's own line must come first, and a data track's text
                // is still to gain its mode.
                QStringList childLines;
                if (audio) {
                    trackNode.image = shell::imgAudioTrack;
                    const QString title = cdTextTitle(sdk, track.Number);
                    // A blank title, as on a disc without CD-Text, adds no child node.
                    if (!title.trimmed().isEmpty())
                        addChild(trackNode, childLines, QStringLiteral(" ---"), title, shell::imgCDTextTitle);
                } else {
                    trackNode.image = shell::imgDataTrack;
                    // Only two outcomes: a data track that is not in mode 2 is labelled MODE1.
                    trackNode.text += track.Format == engine::tftDataMode2 ? QStringLiteral(", MODE2")
                                                                           : QStringLiteral(", MODE1");
                    const engine::TFileSystems& fs = track.FileSystem;
                    if (fs.contains(engine::fstBootable))
                        addChild(trackNode, childLines, QStringLiteral(" ---"),
                                 tr3("v3.0", "Bootable", "Bootable"), shell::imgBootable);
                    if (fs.contains(engine::fstUDF))
                        addChild(trackNode, childLines, QStringLiteral(" ---"), QStringLiteral("UDF"),
                                 shell::imgUDF);
                    // Joliet has no entry of its own. It is named as an addition to ISO9660, so
                    // Joliet reported without ISO9660 would not show.
                    if (fs.contains(engine::fstISO9660))
                        addChild(trackNode, childLines, QStringLiteral(" ---"),
                                 fs.contains(engine::fstJoliet) ? QStringLiteral("ISO9660 + Joliet")
                                                                : QStringLiteral("ISO9660"),
                                 shell::imgISO9660);
                }
                // The track's line goes in ahead of the lines of its contents, in the same order
                // as the tree.
                sessionLines << QStringLiteral(" --") + trackNode.text << childLines;
                // The node is copied into its parent, so it must be complete by now; later changes
                // to trackNode would not reach the tree.
                sessionNode.children.append(trackNode);
            }
            r.summary << sessionLines;
            root.children.append(sessionNode);
        }
    }
    r.root = root;

    bool track1HasFileSystem = false;
    // Track 1 is queried only for overwritable media, since && stops at the first false. If the
    // query fails, the flag stays false.
    if (shell::isOverwritable(info.MediumTypeCode) && sdk.GetTrackInformation(0, 1))
        track1HasFileSystem = shell::holdsFileSystem(sdk.TrackInformation().FileSystem);
    r.mediumSize = info.MediumSize;
    // The sum of the sessions is preferred, and the engine's figure stands in when that sum is 0.
    // The wheel and the Used space row both rest on this value.
    r.usedBytes = r.sessionBytes > 0 ? r.sessionBytes : info.MediumUsedSize;
    const QString status = shell::discStatusText(info, track1HasFileSystem);
    // The order matters: the loop below picks rows by position. A completed disc shows 0 as free
    // space, whatever free size the engine reports.
    const QList<QPair<QString, QString>> rows{
        {tr3("v3.0", "DiscType", "Disc type"), discType},
        {tr3("v3.0", "DiscStatus", "Disc status"), status},
        {tr3("v3.0", "DiscSpace", "Disc space"), sizeText(info.MediumSize)},
        {tr3("v3.0", "UsedSpace", "Used space"), sizeText(r.usedBytes)},
        {tr3("v3.0", "FreeSpace", "Free space"),
         sizeText(info.MediumStatus == engine::mtCompleteDisk ? 0.0 : info.MediumFreeSize)},
        {tr3("v3.0", "Sessions", "Sessions"), QString::number(info.LastSession)},
    };
    r.rows = rows;
    // Rows 1 to 4 are status, total, used and free space. Row 0 is left out because the summary
    // opens with the disc's name, and the session count in row 5 stays in the list only.
    for (qsizetype i = 1; i <= 4; ++i)
        r.summary << rows[i].first + QStringLiteral(": ") + rows[i].second;
    // With an empty speed list firstSpeed is empty, and the line ends after the caption.
    r.summary << tr3("Captions3", "WriteSpeed", "Current write speed:") + QLatin1Char(' ') + firstSpeed;
    return r;
}

DriveReport collectDriveReport(const engine::TDeviceInfo& info)
{
    DriveReport r;
    const engine::TDeviceCapabilities& c = info.Capabilities;
    auto flag = [](bool on) {
        return on ? tr3("v6.0", "Supported", "Supported") : tr3("v6.0", "Not supported", "Not supported");
    };
    // Writes one fact to the list and to the summary. The empty pairs below bypass it, so the
    // blank separator rows appear in the list without leaving blank lines in the text.
    auto property = [&](const QString& caption, const QString& value) {
        r.properties.append({caption, value});
        r.summary << caption + QStringLiteral(": ") + value;
    };
    property(tr3("v3.1.2", "Vendor", "Vendor"), info.VendorID);
    property(tr3("v3.1.2", "Product", "Product"), info.ProductID);
    property(tr3("v3.1.2", "Firmware", "Firmware version"), info.Revision);
    property(tr3("v3.1.2", "Serial", "Serial number"), info.SerialNumber);
    property(tr3("v3.1.2", "Connection", "Connection type"), info.ConnectionInterface);
    property(tr3("v3.1.2", "Interface", "Interface"), info.PhysicalInterface);
    property(tr3("v3.1.2", "Buffer", "Buffer size"),
             QString::number(info.BufferSize) + QLatin1Char(' ') + tr3("Strings2", "KB", "KB"));
    r.properties.append(QPair<QString, QString>());
    property(tr3("v3.1.2", "Region", "Region code"), QString::number(info.RegionCode));
    property(tr3("v3.1.2", "Changes", "Region code changes left"), QString::number(info.RegionCodeChangesLeft));
    r.properties.append(QPair<QString, QString>());
    property(tr3("v6.0", "Testwrite", "Test write"), flag(c.WriteTest));
    property(tr3("v6.0", "BufferProtection", "Buffer protection"), flag(c.UnderrunProtection));

    const QString read = tr3("v3.1.2", "Read", "Read");
    const QString write = tr3("v3.1.2", "Write", "Write");
    const QString none = QStringLiteral("-");
    struct Medium {
        const char* caption;
        bool read;
        std::optional<bool> write; // none: read-only media
        bool groupEnd;
    };
    // The table's order is the order on screen. groupEnd marks the last medium of a family, so it
    // has to move along when an entry is added after that one.
    const Medium media[] = {
        {"CD-R", c.ReadCDR, c.WriteCDR, false},
        {"CD-RW", c.ReadCDRW, c.WriteCDRW, true},
        {"DVD-R", c.ReadDVDR, c.WriteDVDR, false},
        {"DVD-RW", c.ReadDVDRW, c.WriteDVDRW, false},
        {"DVD+R", c.ReadDVDRPlus, c.WriteDVDRPlus, false},
        {"DVD+RW", c.ReadDVDRWPlus, c.WriteDVDRWPlus, false},
        {"DVD-R DL", c.ReadDVDDL, c.WriteDVDDL, false},
        {"DVD-RW DL", c.ReadDVDMRDL, c.WriteDVDMRDL, false},
        {"DVD+R DL", c.ReadDVDRDLPlus, c.WriteDVDRDLPlus, false},
        {"DVD+RW DL", c.ReadDVDRWDLPlus, c.WriteDVDRWDLPlus, true},
        {"BD-R", c.ReadBlurayR, c.WriteBlurayR, false},
        {"BD-RE", c.ReadBlurayRE, c.WriteBlurayRE, false},
        {"BD-R XL", c.ReadBlurayRXL, c.WriteBlurayRXL, false},
        {"BD-RE XL", c.ReadBlurayREXL, c.WriteBlurayREXL, true},
        {"DVD-RAM", c.ReadDVDRAM, c.WriteDVDRAM, false},
        {"DVD-ROM", c.ReadDVD, std::nullopt, false},
        {"BD-ROM", c.ReadBlurayROM, std::nullopt, false},
    };
    for (const Medium& m : media) {
        const QString caption = QString::fromLatin1(m.caption);
        const QString readCell = m.read ? read : none;
        // Read-only media have no write value and get the same dash as media the drive cannot
        // write. A drive that reads but does not write BD-R gives the line "BD-R: Read | -".
        const QString writeCell = m.write.value_or(false) ? write : none;
        r.media.append({caption, readCell, writeCell});
        r.summary << caption + QStringLiteral(": ") + readCell + QStringLiteral(" | ") + writeCell;
        // A row of three empty cells follows CD-RW, DVD+RW DL and BD-RE XL, so the 17 media make
        // 20 rows in the table but 17 lines in the summary.
        if (m.groupEnd)
            r.media.append(std::array<QString, 3>());
    }
    return r;
}

} // namespace pyrovane::surveon
