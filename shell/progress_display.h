#pragma once

#include <QString>

#include <cstdint>

namespace pyrovane::shell {

// Progress of a running job. The engine's progress event stores the numbers,
// the 100 ms and 1 s timers of the window render them. Some tools know these
// as ProgressPercent, ProgressBuffer, ProgressBytesWritten, ProgressImageSize,
// MainTimerTicks, AverageSpeedText, SpeedUnit and WindowTitle: they are
// Percent, DeviceBuffer, BytesWritten, ImageSize, int_SpeedTicks,
// str_AverageSpeed, WriteSpeedUnit and str_Title here.
struct ProgressState {
    float Percent = 0;      // per cent of the disc written
    float DeviceBuffer = 0; // per cent fill of the recorder's buffer
    double BytesWritten = 0;
    double ImageSize = 0;
    int int_SpeedTicks = 0; // seconds counted since the 10,000,000-byte mark
    int int_ElapsedSeconds = 0;
    QString str_AverageSpeed;
    QString str_Title; // the window caption without percentage, saved at the start
    bool bool_Finalizing = false;
    std::uint16_t MediumSpeedUnit = 0; // KB/s of 1x for the medium: 150, 1385 or 4495
    std::uint32_t WriteSpeedUnit = 0;  // KB/s of one step of the write-speed list

    // Read-back verification of a job.
    bool bool_Verifying = false;
    bool bool_StopVerify = false;
    int UnreadableFiles = 0;

    // Translated texts the rendering and the job messages use.
    QString str_Closing;
    QString str_Cancelling;
    QString str_Writing = QStringLiteral("Writing to disc...");
    QString str_OF = QStringLiteral("of");
    QString str_Written = QStringLiteral("MB written");
    QString str_KBS = QStringLiteral("KB/s");
};

} // namespace pyrovane::shell

#include <QStringList>

#include <optional>

namespace pyrovane::shell {

// What the 100 ms progress routine shows; an empty field leaves its control
// (or the caption) as it is.
struct ProgressView {
    std::optional<int> buffer;       // buffer bar and its "n%" label
    std::optional<int> disc;         // disc bar, status text and task-bar progress
    std::optional<QString> action;   // status text: str_Writing + " " + n + "%"
    std::optional<QString> caption;  // "n% title", or "100% title" while finalizing
    std::optional<QString> written;  // "W of T MB written"
};

// currentDiscBar is the disc bar's position before this call.
ProgressView renderProgress(const ProgressState& state, int currentDiscBar);

// What the one-second timer shows. It counts a tick only once 10,000,000
// bytes are written (the start is left out of the measurement).
struct SpeedView {
    bool counted = false;
    std::optional<QString> averageSpeed; // "15.8x (21865 KB/s)"
    std::optional<QString> remaining;    // "hh:nn:ss"
};

// Advances int_SpeedTicks and sets str_AverageSpeed when it shows one.
SpeedView speedTick(ProgressState& state);

// The speed passed to the engine for the write-speed list's choice: 1 (the
// lowest) with the low-speed setting, -1 (the highest) for a one-item list or
// the first item, else the item's number (its text without the last
// character) times the unit. Nothing when that text is not a whole number.
std::optional<int> burnSpeedRequest(bool lowSpeed, const QStringList& items, int selected,
                                    std::uint32_t unit);

// Rounds halves to the even neighbour, as the bars do.
int roundHalfEven(double value);
// "1,210": whole number with thousands separators.
QString formatThousands(double value);
// "05:33:10": the time of day of a number of seconds (wraps after 24 hours).
QString formatClock(double seconds);

} // namespace pyrovane::shell
