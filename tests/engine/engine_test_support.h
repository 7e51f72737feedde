#pragma once

#include "engine/burn_engine.h"
#include "engine/devices/virtual_medium.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pyrovane::test {

// A recorder folder of its own ("E", writing only `type`) with a blank
// medium of that type in its drive.
struct Recorder {
    TempDir dir;
    engine::devices::RecorderFolder folder;
    explicit Recorder(engine::devices::MediumType type, uint64_t capacity = 10000);
};

// The lines of a program's output.
std::vector<std::string> lines(const std::string& text);

// Runs pyrovane-vrec with the arguments; returns its result.
ProgramResult vrec(const std::vector<std::string>& args);
// Runs pyrovane-vrec and fails the test when it does not exit with 0.
std::string vrecOk(const std::vector<std::string>& args);

// Runs a program found on PATH (xorriso, genisoimage, ...) with arguments,
// never through a shell; returns exit code and stdout+stderr.
struct ToolResult {
    int exitCode = -1;
    std::string output;
};
ToolResult runTool(const std::vector<std::string>& argv);

// Runs `work` on a worker thread while this thread processes events, as a
// tool's burn thread does; returns when the worker has finished.
void runOnWorker(const std::function<void()>& work);
// Processes events until `done` is true or the limit passes.
bool waitFor(const std::function<bool()>& done, int milliseconds = 20000);

// A folder of virtual recorders that the engine lists (sets the variable
// for this process and removes it again).
class RecorderSandbox {
public:
    RecorderSandbox();
    ~RecorderSandbox();
    std::filesystem::path recorders() const { return dir_ / "recorders"; }
    std::string recorder(const std::string& name) const { return (recorders() / name).string(); }
    std::filesystem::path path(const std::string& rel) const { return dir_ / rel; }
    // Creates recorder `name` and inserts a medium of `type` (extra insert
    // arguments follow).
    std::string addRecorder(const std::string& name, const std::string& type = {},
                            const std::vector<std::string>& insertArgs = {});

private:
    TempDir dir_;
};

// Files extracted by xorriso from an image file (session at `sessionStart`),
// as relative path -> bytes.
std::map<std::string, std::string> extractWithXorriso(const std::filesystem::path& image, uint32_t sessionStart,
                                                      const std::filesystem::path& into);

// The start of session `session` in pyrovane-vrec show's output (a test
// failure and 0 when it is not there).
uint32_t sessionStart(const std::string& show, int session);

// The device number of the recorder named `name` after GetDevices, 0 when absent.
int deviceNumber(engine::TBurnEngine& sdk, const std::string& name);

// The md5sum of a file as md5sum prints it; empty when it cannot be read.
std::string md5(const std::filesystem::path& file);

// Every item below a folder, links not followed: relative path -> "d", "l
// TARGET" or "f" + the bytes, and each item's modification time.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder);

// The events of the component's engine-thread jobs, in the order they came.
struct JobEventLog {
    std::vector<std::string> events; // "start", "file \a", "error \a: text", "done"
    std::vector<float> percents;
    int done = 0;
    int burnDone = 0;
    int eraseDone = 0;
    std::vector<QString> burnErrors;
    void attach(engine::TBurnEngine& sdk);
    // Processes events until `count` OnJobDone events have come.
    bool waitForDone(int count = 1);
};

} // namespace pyrovane::test

namespace pyrovane::test {

// A component whose device 1, the image device, is both the burn and the
// read device, with a recorder folder of its own and its job events logged.
struct ImageDeviceRig {
    RecorderSandbox box;
    engine::TBurnEngine sdk;
    JobEventLog log;
    ImageDeviceRig();
    bool open(const std::filesystem::path& image);
};

// A genisoimage image of a folder SUB (holding in.txt) and top.txt, whose
// record of SUB points at the root folder's own sectors: a folder that
// contains itself.
std::filesystem::path loopingImage(const RecorderSandbox& box);

// Every event of a burn, in order, and whether it ran on the component's thread.
struct EventLog {
    std::vector<std::string> order;
    bool allOnOwnThread = true;
    double firstImageSize = -1;
    double lastBytes = -1;
    float lastPercent = -1;
    int burnDone = 0;
    QString error;
    std::function<void()> onFirstProgress;

    void attach(engine::TBurnEngine& sdk)
    {
        auto own = [this, &sdk] { allOnOwnThread = allOnOwnThread && QThread::currentThread() == sdk.thread(); };
        sdk.OnProcess = [this, own](engine::TBurnEngine*, float percent, float, float, double bytes, double size) {
            own();
            if (firstImageSize < 0) {
                firstImageSize = size;
                if (onFirstProgress)
                    onFirstProgress();
            }
            lastBytes = bytes;
            lastPercent = percent;
            if (order.empty() || order.back() != "process")
                order.push_back("process");
        };
        sdk.OnFinalize = [this, own](engine::TBurnEngine*) {
            own();
            order.push_back("finalize");
        };
        sdk.OnBurnDone = [this, own](engine::TBurnEngine*, const QString& e) {
            own();
            order.push_back("done");
            ++burnDone;
            error = e;
        };
    }
};

struct BurnRig {
    engine::TBurnEngine sdk;
    EventLog events;

    explicit BurnRig(const std::string& recorder)
    {
        sdk.SetActive(true);
        EXPECT_TRUE(sdk.GetDevices());
        EXPECT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, recorder)));
        events.attach(sdk);
    }
    void addTree(const std::filesystem::path& src, const QString& into = "\\")
    {
        for (const auto& entry : std::filesystem::directory_iterator(src)) {
            QString name = QString::fromStdString(entry.path().filename().string());
            if (entry.is_directory()) {
                ASSERT_TRUE(sdk.CreateDir(name, into)) << sdk.GetLastErrorText().toStdString();
                addTree(entry.path(), (into == "\\" ? into : into + "\\") + name);
            } else {
                ASSERT_TRUE(sdk.AddFile(QString::fromStdString(entry.path().string()), into, name))
                    << sdk.GetLastErrorText().toStdString();
            }
        }
    }
    // Prepare on this thread, Burn on a worker as the tools do.
    bool burn()
    {
        if (!sdk.Prepare())
            return false;
        runOnWorker([this] { sdk.Burn(); });
        return events.burnDone == 1 && events.error.isEmpty();
    }
};

// A component that copies discs (CopyDisk) and reads them into images
// (CreateImage) between recorders of a sandbox, on a worker as the copy
// tools do, with its events in order.
struct CopyRig {
    RecorderSandbox& box;
    engine::TBurnEngine sdk;
    JobEventLog log;
    std::vector<std::string> order; // "process", "finalize", "done"

    explicit CopyRig(RecorderSandbox& b) : box(b)
    {
        sdk.SetActive(true);
        EXPECT_TRUE(sdk.GetDevices());
        log.attach(sdk);
        auto process = sdk.OnProcess;
        sdk.OnProcess = [this, process](engine::TBurnEngine* s, float p, float b, float c, double w, double t) {
            process(s, p, b, c, w, t);
            if (order.empty() || order.back() != "process")
                order.push_back("process");
            lastBytes = w;
            total = t;
        };
        sdk.OnFinalize = [this](engine::TBurnEngine*) { order.push_back("finalize"); };
        auto done = sdk.OnBurnDone;
        sdk.OnBurnDone = [this, done](engine::TBurnEngine* s, const QString& e) {
            done(s, e);
            order.push_back("done");
            if (onDone)
                onDone();
        };
    }
    void devices(const std::string& from, const std::string& to)
    {
        ASSERT_TRUE(sdk.SetReadDevice(deviceNumber(sdk, from)));
        ASSERT_TRUE(sdk.SetBurnDevice(deviceNumber(sdk, to)));
    }
    // Copies on a worker as the disc-copy tool does; the outcome is the
    // burn-done text ("" for success).
    QString copy(engine::TReadMode mode = engine::rmUserData, bool verify = false, bool eject = false, bool full = true)
    {
        const int before = log.burnDone;
        runOnWorker([&] { sdk.CopyDisk(engine::wmDAO, mode, verify, eject, 8, full); });
        EXPECT_EQ(log.burnDone, before + 1);
        return log.burnErrors.empty() ? QString("no event") : log.burnErrors.back();
    }
    QString image(const std::filesystem::path& path, bool full = true, engine::TFileFormat format = engine::ffISO,
                  engine::TCreateImageOptions options = engine::TCreateImageOptions{engine::cioCueSheet},
                  const std::filesystem::path& second = {})
    {
        const int before = log.burnDone;
        runOnWorker([&] {
            sdk.CreateImage(QString::fromStdString(path.string()), QString::fromStdString(second.string()), format,
                            options, 8, full);
        });
        EXPECT_EQ(log.burnDone, before + 1);
        return log.burnErrors.empty() ? QString("no event") : log.burnErrors.back();
    }
    std::filesystem::path exported(const std::string& recorder, const std::string& as)
    {
        const std::filesystem::path out = box.path(as);
        vrecOk({"export", box.recorder(recorder), out.string()});
        return out;
    }
    // A copy from one recorder to another in a read mode that is refused
    // with `code` before anything is written: the destination's medium
    // stays as it was.
    struct Refusal {
        const char* from;
        const char* to;
        engine::TReadMode mode;
        int code;
    };
    void expectRefused(const Refusal& r)
    {
        SCOPED_TRACE(std::string(r.from) + " -> " + r.to + " in read mode " + std::to_string(r.mode));
        const std::string before = vrecOk({"show", box.recorder(r.to)});
        devices(r.from, r.to);
        const QString error = copy(r.mode);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(sdk.LastError(), r.code) << error.toStdString();
        EXPECT_EQ(vrecOk({"show", box.recorder(r.to)}), before);
    }
    bool blank(const std::string& recorder)
    {
        return vrecOk({"show", box.recorder(recorder)}).find("status blank") != std::string::npos;
    }
    // Every progress report from now on asks for an abort.
    void abortOnProgress()
    {
        auto process = sdk.OnProcess;
        sdk.OnProcess = [this, process](engine::TBurnEngine* s, float p, float b, float c, double w, double t) {
            process(s, p, b, c, w, t);
            sdk.Abort();
        };
    }
    double lastBytes = -1, total = -1;
    std::function<void()> onDone;
};

// A sheet of three audio tracks in the file `name` of that kind (BINARY,
// MOTOROLA): an MCN, disc and track CD-Text (a songwriter among them), an
// ISRC, track 2 with an INDEX 00 pregap (no track has an INDEX 02, as
// bchunk starts a track at its last index point). Track 1 runs from 0 to
// 150, track 2 from 200 to 255 after its pregap, track 3 from 255.
std::string threeTrackSheet(const std::string& name, const std::string& kind);

// The CD-Text cd-info reads from a CUE sheet or NRG image, as "disc TITLE"
// or "1 PERFORMER" -> text.
std::map<std::string, std::string> cdInfoTexts(const std::vector<std::string>& imageArgs);
// The CD-Text the component reads from the medium of `device` (0 the burn
// device) in the same form, for the disc and tracks 1 to `tracks`.
std::map<std::string, std::string> engineTexts(engine::TBurnEngine& sdk, int tracks, int device = 0);

} // namespace pyrovane::test
