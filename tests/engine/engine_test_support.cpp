/*
 * Gives engine tests their fixtures: virtual recorders on disk, runs of outside programs, and
 * reference readings to hold the engine's results against. The wrappers around xorriso,
 * genisoimage, md5sum and cd-info go through one process runner, while the recorder tool has a
 * runner of its own. Engine callbacks are gathered into a log, and the wait helpers keep the
 * calling thread's Qt events moving so that queued callbacks can arrive. Recorders are found
 * through an environment variable, so a sandbox has to exist before the engine is expected to list
 * them.
 */
#include "tests/engine/engine_test_support.h"

#include "tests/engine_fs_reader/image_tools.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace pyrovane::test {

// Relies on the member order in the struct: dir is initialised before folder, so the temporary
// directory exists when the recorder is created in it.
Recorder::Recorder(engine::devices::MediumType type, uint64_t capacity)
    : folder(engine::devices::RecorderFolder::create(dir.path(),
                                                     engine::devices::RecorderDescription{"E", "V", "P", "1", {type}}))
{
    folder.insertBlank(type, capacity);
}

// A final newline adds no empty entry: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

ProgramResult vrec(const std::vector<std::string>& args)
{
    ProgramOptions o;
    o.appData = std::filesystem::temp_directory_path();
    o.timeout = std::chrono::seconds(60);
    return runProgram("pyrovane-vrec", args, o);
}

std::string vrecOk(const std::vector<std::string>& args)
{
    ProgramResult r = vrec(args);
    std::string line;
    for (const auto& a : args)
        line += a + " ";
    // EXPECT, because ASSERT needs a function returning void. The test is marked failed but goes
    // on, so callers may receive partial or empty output.
    EXPECT_TRUE(r.exitedWith(0)) << "pyrovane-vrec " << line << "\n" << r.err;
    return r.out;
}

ToolResult runTool(const std::vector<std::string>& argv)
{
    QProcess p;
    QStringList args;
    for (size_t i = 1; i < argv.size(); ++i)
        args << QString::fromStdString(argv[i]);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QString::fromStdString(argv[0]), args);
    ToolResult r;
    // A program that cannot be started leaves the defaults: exit code -1 and no output.
    if (!p.waitForStarted(10000))
        return r;
    p.waitForFinished(120000);
    // A crash is reported as -1 too, so its exit code cannot be mistaken for a real one.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAll().toStdString();
    return r;
}

// The work must not throw, since an exception leaving a thread's function ends the process. It may
// capture the caller's locals by reference, because the thread is joined before this returns.
void runOnWorker(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    // Events are processed instead of joining at once, because a worker that waits for a call
    // queued to this thread would otherwise block for ever.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    t.join();
    // Delivers what the worker posted just before it set the flag, after the loop's last pass.
    QCoreApplication::processEvents();
}

bool waitFor(const std::function<bool()>& done, int milliseconds)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0. It runs on this thread, between rounds of events.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

RecorderSandbox::RecorderSandbox() : dir_("pyrovane-engine")
{
    std::filesystem::create_directories(recorders());
    ::setenv("PYROVANE_VIRTUAL_RECORDERS", recorders().c_str(), 1);
    ::unsetenv("PYROVANE_LIBBURN_DRIVES");
}

RecorderSandbox::~RecorderSandbox()
{
    ::unsetenv("PYROVANE_VIRTUAL_RECORDERS");
    ::unsetenv("PYROVANE_LIBBURN_DRIVES");
}

std::string RecorderSandbox::addRecorder(const std::string& name, const std::string& type,
                                         const std::vector<std::string>& insertArgs)
{
    vrecOk({"create", recorders().string(), name, "--vendor", "Pyrovane", "--product", "Test " + name});
    if (!type.empty()) {
        std::vector<std::string> args{"insert", recorder(name), type};
        args.insert(args.end(), insertArgs.begin(), insertArgs.end());
        vrecOk(args);
    }
    return recorder(name);
}

std::map<std::string, std::string> extractWithXorriso(const std::filesystem::path& image, uint32_t sessionStart,
                                                      const std::filesystem::path& into)
{
    // Files left by an earlier extraction would otherwise appear in the result.
    std::filesystem::remove_all(into);
    std::vector<std::string> cmd{"xorriso", "-abort_on", "FAILURE", "-indev", image.string()};
    if (sessionStart > 0) {
        // Position 3 is just before "-indev", as xorriso applies "-load" to the image it opens
        // next. Session start 5000 gives: -abort_on FAILURE -load sbsector 5000 -indev IMAGE.
        cmd.insert(cmd.begin() + 3, {"-load", "sbsector", std::to_string(sessionStart)});
    }
    cmd.insert(cmd.end(), {"-osirrox", "on", "-extract", "/", into.string()});
    ToolResult r = runTool(cmd);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(into, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file())
            files[std::filesystem::relative(it->path(), into).string()] = readFile(it->path());
    return files;
}

uint32_t sessionStart(const std::string& show, int session)
{
    // The space after the number keeps session 1 from matching "session 11 start". The conversion
    // below stops at the first character that is not a digit.
    const std::string key = "session " + std::to_string(session) + " start ";
    const size_t at = show.find(key);
    EXPECT_NE(at, std::string::npos) << show;
    return at == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(show.substr(at + key.size())));
}

std::string md5(const std::filesystem::path& file)
{
    const ToolResult r = runTool({"md5sum", file.string()});
    return r.exitCode == 0 ? r.output.substr(0, r.output.find(' ')) : std::string();
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    namespace fsys = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fsys::recursive_directory_iterator(folder, fsys::directory_options::none, ec);
         it != fsys::recursive_directory_iterator(); it.increment(ec)) {
        const fsys::path rel = fsys::relative(it->path(), folder);
        // Looks at the link itself; a plain status would report the type of its target.
        const auto status = it->symlink_status();
        std::string what;
        if (fsys::is_symlink(status))
            what = "l " + fsys::read_symlink(it->path()).string();
        else if (fsys::is_directory(status))
            what = "d";
        else
            what = "f" + readFile(it->path());
        const auto time = fsys::last_write_time(it->path(), ec);
        // The time read above follows links, so for a link it would belong to the target, or be an
        // error if that is gone. Links are recorded without a time.
        if (!fsys::is_symlink(status))
            what += " @" + std::to_string(time.time_since_epoch().count());
        out[rel.string()] = what;
    }
    return out;
}

// Replaces the handlers set before, so anything that wraps them, as CopyRig does, must be
// installed afterwards. The handlers hold this log's address: it must not be moved or copied
// elsewhere while events can still come.
void JobEventLog::attach(engine::TBurnEngine& sdk)
{
    sdk.OnStartVerify = [this](engine::TBurnEngine*) { events.push_back("start"); };
    sdk.OnVerifyFile = [this](engine::TBurnEngine*, const QString& f) { events.push_back("file " + f.toStdString()); };
    sdk.OnVerifyError = [this](engine::TBurnEngine*, const QString& f, const QString& e) {
        events.push_back("error " + f.toStdString() + ": " + e.toStdString());
    };
    sdk.OnJobDone = [this](engine::TBurnEngine*) {
        events.push_back("done");
        ++done;
    };
    sdk.OnProcess = [this](engine::TBurnEngine*, float percent, float, float, double, double) {
        percents.push_back(percent);
    };
    sdk.OnBurnDone = [this](engine::TBurnEngine*, const QString& error) {
        ++burnDone;
        burnErrors.push_back(error);
    };
    sdk.OnEraseDone = [this](engine::TBurnEngine*, const QString&) { ++eraseDone; };
}

bool JobEventLog::waitForDone(int count)
{
    // The counter is never reset here, so waiting for a second job on the same log takes a count
    // of 2.
    return waitFor([&] { return done >= count; });
}

int deviceNumber(engine::TBurnEngine& sdk, const std::string& name)
{
    for (int i = 1; i <= sdk.DeviceCount(); ++i)
        if (sdk.GetDeviceInfoEntry(i).DriveLetter == QString::fromStdString(name))
            return i;
    return 0;
}

} // namespace pyrovane::test

namespace pyrovane::test {

// The sandbox member is declared before the engine, so the recorder variable is already set when
// the engine is constructed.
ImageDeviceRig::ImageDeviceRig()
{
    sdk.SetEnableImageDevice(true);
    sdk.SetActive(true);
    EXPECT_TRUE(sdk.SetBurnDevice(1));
    EXPECT_TRUE(sdk.SetReadDevice(1));
    log.attach(sdk);
}

bool ImageDeviceRig::open(const std::filesystem::path& image)
{
    return sdk.SetImageFilePath(QString::fromStdString(image.string()));
}

std::filesystem::path loopingImage(const RecorderSandbox& box)
{
    writeFile(box.path("loop/SUB/in.txt"), "in");
    writeFile(box.path("loop/top.txt"), "top");
    const std::filesystem::path image = box.path("loop.iso");
    EXPECT_EQ(runTool({"genisoimage", "-quiet", "-o", image.string(), box.path("loop").string()}).exitCode, 0);
    std::vector<uint8_t> img = readertest::loadBytes(image);
    const uint32_t root = readertest::primaryRootLba(img);
    const size_t sub = readertest::findRecord(img, root, "SUB");
    EXPECT_NE(sub, std::string::npos);
    // Bytes 2 to 17 of an ISO 9660 directory record hold its extent and length, each in both byte
    // orders. With the root at sector 23, its "." record begins at byte 47104 and the 16 bytes are
    // taken from 47106.
    if (sub != std::string::npos) // extent and size of the "." record, which comes first
        std::memcpy(img.data() + sub + 2, img.data() + size_t{root} * 2048 + 2, 16);
    readertest::saveBytes(image, img);
    return image;
}

std::string threeTrackSheet(const std::string& name, const std::string& kind)
{
    // Times are minutes:seconds:frames at 75 frames a second: 00:02:00 is 150, 00:02:50 is 200 and
    // 00:03:30 is 3 * 75 + 30 = 255.
    return "CATALOG 1234567890123\n"
           "PERFORMER \"The Band\"\n"
           "TITLE \"The Album\"\n"
           "FILE \"" + name + "\" " + kind + "\n"
           "  TRACK 01 AUDIO\n"
           "    TITLE \"First\"\n"
           "    PERFORMER \"Singer\"\n"
           "    SONGWRITER \"Writer\"\n"
           "    ISRC USABC1234567\n"
           "    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n"
           "    TITLE \"Second\"\n"
           "    INDEX 00 00:02:00\n"
           "    INDEX 01 00:02:50\n"
           "  TRACK 03 AUDIO\n"
           "    INDEX 01 00:03:30\n";
}

std::map<std::string, std::string> cdInfoTexts(const std::vector<std::string>& imageArgs)
{
    std::vector<std::string> argv{"cd-info", "--no-device-info", "--no-disc-mode"};
    argv.insert(argv.end(), imageArgs.begin(), imageArgs.end());
    const ToolResult r = runTool(argv);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::map<std::string, std::string> out;
    std::istringstream in(r.output);
    std::string line, owner;
    while (std::getline(in, line)) {
        // The heading sets the owner of the indented lines below it. For a track, the number is
        // read after the 17 characters of "CD-TEXT for Track" and converted, which drops padding,
        // so the key matches engineTexts.
        if (line.rfind("CD-TEXT for Disc:", 0) == 0)
            owner = "disc";
        else if (line.rfind("CD-TEXT for Track", 0) == 0)
            owner = std::to_string(std::stoi(line.substr(17)));
        else if (!owner.empty() && line.size() > 1 && line[0] == '\t') {
            // With owner "1", a tab and "TITLE: First" become "1 TITLE" -> "First". Only the first
            // ": " splits, so a text containing another stays whole.
            const size_t colon = line.find(": ");
            if (colon != std::string::npos)
                out[owner + " " + line.substr(1, colon - 1)] = line.substr(colon + 2);
        } else if (!line.empty() && line[0] != '\t') {
            // An unindented line of another kind ends the block, so later indented lines are not
            // taken for CD-Text. Blank lines leave the owner as it is.
            owner.clear();
        }
    }
    return out;
}

std::map<std::string, std::string> engineTexts(engine::TBurnEngine& sdk, int tracks, int device)
{
    std::map<std::string, std::string> out;
    if (!sdk.GetCDTextTags(device))
        return out;
    // Entry 0 is the disc, hence the inclusive bound: 3 tracks means 4 reads.
    for (int i = 0; i <= tracks; ++i) {
        const engine::TCDTextTags t = sdk.GetCDTextTagsContents(i);
        const std::string owner = i == 0 ? "disc" : std::to_string(i);
        // Empty fields are left out, so a missing text shows as a missing key and not as an empty
        // value.
        for (const auto& [name, value] : {std::pair{"TITLE", t.Title}, std::pair{"PERFORMER", t.Performer},
                                          std::pair{"SONGWRITER", t.Songwriter}, std::pair{"COMPOSER", t.Composer},
                                          std::pair{"ARRANGER", t.Arranger}, std::pair{"MESSAGE", t.Message}})
            if (!value.isEmpty())
                out[owner + " " + name] = value.toStdString();
    }
    return out;
}

} // namespace pyrovane::test
