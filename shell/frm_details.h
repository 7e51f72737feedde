#pragma once

#include "engine/burn_engine_records.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

class QIcon;
class QPushButton;
class QStyle;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace pyrovane::engine {
class TBurnEngine;
}

namespace pyrovane::shell {

class ToolMainWindow;

// Image indexes of the disc trees (this dialog uses the first five).
enum DetailsImage {
    imgDisc = 0,
    imgSession = 1,
    imgDataTrack = 2,
    imgAudioTrack = 3,
    imgAudioDisc = 4,
    imgBootable = 5,
    imgUDF = 6,
    imgISO9660 = 7,
    imgCDTextTitle = 8,
};

// The picture of a tree image: the desktop theme's icon, else the style's.
QIcon detailsIcon(int image, const QStyle* style);

struct DetailsNode {
    QString text;
    int image = imgDisc;
    QList<DetailsNode> children;
};

// What the dialog shows: the fact rows (name, value) and the session tree.
struct MediumDetails {
    QList<QPair<QString, QString>> rows;
    std::optional<DetailsNode> root; // none without a disc
};

// Bytes as whole megabytes ("#0": rounded, no grouping) and as "#,0"
// (rounded, thousands grouped by the locale).
QString wholeMegabytes(double bytes);
QString groupedMegabytes(double bytes);

// Bytes of a track: audio sectors hold 2352 bytes, data sectors 2048.
std::int64_t trackBytes(std::int64_t sectors, bool audio);
// Bytes of a session of `sectors`, `audioSectors` of which belong to audio
// tracks.
std::int64_t sessionBytes(std::int64_t sectors, std::int64_t audioSectors);
// The sectors of a session's audio tracks: each track's own and those of
// its pregap, the sectors between the end of the track before it (or the
// session's start) and its own start; at most the session's size.
std::int64_t audioSectorsOf(const engine::TSessionInfo& session, const QList<engine::TTrackInfo>& tracks);

// Whether a track's file systems include ISO 9660, Joliet or UDF.
bool holdsFileSystem(const engine::TFileSystems& fileSystems);

// The Disc status text: "Empty disc" by the blank test, else by the medium
// status. An overwritable medium whose track 1 holds a file system counts
// as "Incomplete disc" while its status says empty: it holds data and takes
// more.
QString discStatusText(const engine::TMediumInfo& info, bool track1HasFileSystem);

// The disc tree of the details windows: read-only, no root lines, indent
// 27, icons of 16 pixels (32 above 150 pixels per inch).
QTreeWidget* makeDiscTree(QWidget* parent);
// A node and its children as tree items with their pictures.
QTreeWidgetItem* detailsTreeItem(const DetailsNode& node, const QStyle* style);

// Reads the sessions and tracks of the medium read last and builds the
// details. discType is the main window's name of the medium.
MediumDetails collectMediumDetails(engine::TBurnEngine& sdk, bool noDisc, const QString& discType);

// The medium details dialog: the facts of the disc read last and a tree of
// its sessions and tracks. Built completely when created; changes nothing.
class Tfrm_Surveon : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Surveon(ToolMainWindow* main);

    QTreeWidget* lw_Info = nullptr;
    QTreeWidget* tv_Disc = nullptr;
    QPushButton* btn_Ok = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    ToolMainWindow* main_;
};

} // namespace pyrovane::shell
