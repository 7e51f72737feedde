#pragma once

// What the details tool shows, built from the engine without any widget:
// the disc part (fact rows, session tree, summary lines) and the drive part
// (property rows, read/write table, summary lines).

#include "engine/burn_engine_records.h"
#include "shell/frm_details.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pyrovane::engine {
class TBurnEngine;
}

namespace pyrovane::surveon {

// The medium's name: the engine's type text; Blu-ray kinds get " DL" from
// 50,050,629,632 bytes and then " XL" from 100,103,356,416 bytes; both
// DVD-RW modes read "DVD-RW".
QString surveonDiscType(const engine::TMediumInfo& info);

// "#,0 MB (#,0 bytes)".
QString sizeText(double bytes);

// Used share of the medium in whole per cent (whole megabytes of both,
// fraction cut off); 0 for a medium of size 0.
int usedPercent(double mediumSize, double usedBytes);

struct DiscReport {
    QList<QPair<QString, QString>> rows;  // lw_Info: caption, value
    std::optional<shell::DetailsNode> root;
    QStringList summary;
    double sessionBytes = 0;              // SessionBytes
    double usedBytes = 0;                 // what the wheel and Used space count
    double mediumSize = 0;
};

// Reads the sessions, tracks and CD-Text of the medium read last.
// `firstSpeed` is entry 0 of the write-speed list, quoted in the summary.
DiscReport collectDiscReport(engine::TBurnEngine& sdk, bool noDisc, const QString& firstSpeed);

struct DriveReport {
    // lw_DriveInfo rows; an empty pair is a separator row.
    QList<QPair<QString, QString>> properties;
    // lw_ReadWrite rows (medium, read cell, write cell); all empty separates
    // the groups.
    QList<std::array<QString, 3>> media;
    QStringList summary; // the eleven property lines, then the seventeen media lines
};

DriveReport collectDriveReport(const engine::TDeviceInfo& info);

// The CD-Text line of an audio track: performer + " - " + title, or the
// title alone when the performer is blank.
QString titleLine(const QString& performer, const QString& title);

} // namespace pyrovane::surveon
