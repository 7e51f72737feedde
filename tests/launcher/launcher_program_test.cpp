// The built launcher: single instance, its keys through a start and a
// SIGTERM, the update check through a proxy, and, under Xvfb, its windows
// as a desktop shows them (screenshots are left in the build folder).

#include "platform/launcher_socket.h"
#include "shell/ini_file.h"

#include "tests/launcher/net_fixtures.h"
#include "tests/launcher/qt_print.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runner.h"

#include <QCoreApplication>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pyrovane::shell::IniDocument;
using pyrovane::test::HttpAnswer;
using pyrovane::test::ProgramOptions;
using pyrovane::test::RunningProgram;
using pyrovane::test::TempDir;
using pyrovane::test::TestWebServer;
using pyrovane::test::readFile;
using pyrovane::test::writeFile;

namespace {

bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One sandbox: APPDATA, runtime and data folders of its own.
struct Sandbox {
    TempDir dir{"launcher-program"};
    ProgramOptions options() const
    {
        ProgramOptions o;
        o.appData = dir.path() / "appdata";
        o.runtimeDir = dir.path() / "run";
        o.dataHome = dir.path() / "data";
        o.timeout = 30s;
        return o;
    }
    fs::path ini() const { return dir.path() / "appdata/Pyrovane/Pyrovane/pyrovane.ini"; }
    void keys(const std::string& text) const { writeFile(ini(), text); }
    // Whether a launcher listens on this sandbox's socket.
    bool answers() const
    {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString((dir.path() / "run/Pyrovane").string()));
        if (!socket.waitForConnected(500))
            return false;
        socket.write("ping\n");
        socket.waitForBytesWritten(500);
        while (!socket.canReadLine() && socket.waitForReadyRead(500)) {
        }
        return socket.readLine().trimmed() == "pong";
    }
};

std::string pyrovaneSection(const fs::path& ini)
{
    const IniDocument doc = IniDocument::parse(QString::fromStdString(readFile(ini)));
    QString out;
    for (const char* key : {"UpdateAddress", "AutoUpdate", "AutoClose", "Confirm", "Sleep", "Optimal", "Height",
                            "Width", "SaveLog", "Icons", "Theme", "UI19", "Category"})
        if (const auto v = doc.value("Pyrovane", key))
            out += QString(key) + "=" + *v + "\n";
    return out.toStdString();
}

class LauncherProgram : public ::testing::Test, public pyrovane::test::WithApplication {
protected:
    void SetUp() override
    {
        ::setenv("SSL_CERT_FILE", pyrovane::test::TestCertificates::get().trusted.c_str(), 1);
    }
};

} // namespace

TEST_F(LauncherProgram, SecondStartEndsAndTheFirstRunsOn)
{
    Sandbox box;
    box.keys("[Pyrovane]\nAutoUpdate=0\n");
    RunningProgram first("pyrovane", {}, box.options());
    ASSERT_TRUE(waitFor([&] { return box.answers(); }, 15s));
    const auto started = std::chrono::steady_clock::now();
    auto second = pyrovane::test::runProgram("pyrovane", {}, box.options());
    EXPECT_TRUE(second.exitedWith(0)) << second.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(first.running());
    first.sendSignal(SIGTERM);
    EXPECT_TRUE(first.wait(10s).exitedWith(0));
}

TEST_F(LauncherProgram, FourStartedTogetherLeaveOne)
{
    for (int round = 0; round < 3; ++round) {
        Sandbox box;
        box.keys("[Pyrovane]\nAutoUpdate=0\n");
        std::vector<std::unique_ptr<RunningProgram>> launchers;
        for (int i = 0; i < 4; ++i)
            launchers.push_back(std::make_unique<RunningProgram>("pyrovane", std::vector<std::string>{}, box.options()));
        const auto runningCount = [&] {
            int n = 0;
            for (auto& l : launchers)
                n += l->running() ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(waitFor([&] { return runningCount() <= 1; }, 20s)) << "round " << round;
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(runningCount(), 1) << "round " << round;
        EXPECT_TRUE(box.answers());
        for (auto& l : launchers) {
            if (l->running()) {
                l->sendSignal(SIGTERM);
                EXPECT_TRUE(l->wait(10s).exitedWith(0));
            } else {
                EXPECT_TRUE(l->wait(1s).exitedWith(0)) << "round " << round;
            }
        }
    }
}

TEST_F(LauncherProgram, KeysSurviveAStartAndSigterm)
{
    Sandbox box;
    const std::string keys = "AutoUpdate=0\nAutoClose=1\nConfirm=1\nSleep=0\nOptimal=1\nHeight=500\nWidth=640\n"
                             "SaveLog=0\nIcons=1\nTheme=Carbon\nUI19=1\nCategory=3\n";
    box.keys("[DataCD]\nWidth=900\nColumn1=120\n[Pyrovane]\n" + keys);
    RunningProgram launcher("pyrovane", {}, box.options());
    ASSERT_TRUE(waitFor([&] { return box.answers(); }, 15s));
    launcher.sendSignal(SIGTERM);
    const auto result = launcher.wait(10s);
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_EQ(pyrovaneSection(box.ini()), keys);
    const std::string text = readFile(box.ini());
    EXPECT_EQ(text.rfind("[DataCD]\nWidth=900\nColumn1=120\n[Pyrovane]\n", 0), 0u) << text;
}

TEST_F(LauncherProgram, FreshStartWritesTheDefaults)
{
    TestWebServer server;
    HttpAnswer current;
    current.body = "19.4";
    server.answer("/update.ver", current);
    Sandbox box;
    const std::string address = server.url("/update.ver").toStdString();
    box.keys("[Pyrovane]\nUpdateAddress=" + address + "\n");
    RunningProgram launcher("pyrovane", {}, box.options());
    ASSERT_TRUE(waitFor([&] { return box.answers(); }, 15s));
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }, 10s)) << "the check asks the local server";
    launcher.sendSignal(SIGTERM);
    EXPECT_TRUE(launcher.wait(10s).exitedWith(0));
    EXPECT_EQ(readFile(box.ini()), "[Pyrovane]\nUpdateAddress=" + address +
                                       "\nAutoUpdate=1\nAutoClose=0\nConfirm=0\nSleep=1\nOptimal=0\nHeight=514\n"
                                       "Width=672\nSaveLog=1\nIcons=0\nTheme=\nUI19=2\nCategory=0\n");
}

TEST_F(LauncherProgram, BadValuesGiveDefaults)
{
    Sandbox box;
    box.keys("[Pyrovane]\nAutoUpdate=0\nAutoClose=x\nConfirm=x\nSleep=x\nOptimal=x\nSaveLog=x\nWidth=100000\n"
             "Height=520\nUI19=7\nIcons=5\nTheme=../x\n");
    writeFile(box.dir.path() / "appdata/x.qss", "/* dark: 1 */ QWidget { background: red; }");
    RunningProgram launcher("pyrovane", {}, box.options());
    ASSERT_TRUE(waitFor([&] { return box.answers(); }, 15s));
    launcher.sendSignal(SIGTERM);
    EXPECT_TRUE(launcher.wait(10s).exitedWith(0));
    // The offscreen screen is 800 pixels wide.
    EXPECT_EQ(pyrovaneSection(box.ini()), "AutoUpdate=0\nAutoClose=0\nConfirm=0\nSleep=1\nOptimal=0\nHeight=520\n"
                                          "Width=800\nSaveLog=1\nIcons=0\nTheme=\nUI19=2\nCategory=0\n");
}

TEST_F(LauncherProgram, SilentUpdateServerDoesNotHoldTheClose)
{
    TestWebServer server;
    HttpAnswer silent;
    silent.silent = true;
    server.answer("/update.ver", silent);
    Sandbox box;
    box.keys("[Pyrovane]\nUpdateAddress=" + server.url("/update.ver").toStdString() + "\n");
    RunningProgram launcher("pyrovane", {}, box.options());
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }, 15s));
    EXPECT_TRUE(box.answers()) << "the window's loop runs during the fetch";
    const auto signalled = std::chrono::steady_clock::now();
    launcher.sendSignal(SIGTERM);
    const auto result = launcher.wait(10s);
    EXPECT_TRUE(result.exitedWith(0)) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
}

TEST_F(LauncherProgram, SystemProxyGetsTheCredentialsAndNobodyElse)
{
    TestWebServer server;
    HttpAnswer newer;
    newer.body = "20.0";
    server.answer("/update.ver", newer);
    pyrovane::test::TestConnectProxy proxy(server.port(), "pyro", "Pr0xy-Secret");
    Sandbox box;
    // A host that is not this machine's loopback name: Qt sends loopback
    // addresses past the proxy. Only the proxy needs the name.
    const std::string address = "https://update.pyrovane.test:" + std::to_string(server.port()) + "/update.ver";
    box.keys("[Pyrovane]\nUpdateAddress=" + address + "\n");
    ProgramOptions options = box.options();
    options.environment["https_proxy"] = "http://pyro:Pr0xy-Secret@127.0.0.1:" + std::to_string(proxy.port());
    options.environment["no_proxy"] = "";
    options.environment["NO_PROXY"] = "";
    RunningProgram launcher("pyrovane", {}, options);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1; }, 15s));
    const auto connects = proxy.requests();
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_FALSE(connects[0].headers.contains("proxy-authorization"));
    EXPECT_EQ(connects[1].headers.value("proxy-authorization"), "Basic " + QByteArray("pyro:Pr0xy-Secret").toBase64());
    const auto served = server.requests();
    ASSERT_FALSE(served.empty());
    for (const auto& value : served[0].headers)
        EXPECT_FALSE(value.contains("Pr0xy") || value.contains(QByteArray("pyro:Pr0xy-Secret").toBase64()));
    launcher.sendSignal(SIGTERM);
    const auto result = launcher.wait(10s);
    EXPECT_TRUE(result.exitedWith(0));
    for (const std::string& text : {result.out, result.err, readFile(box.ini())})
        EXPECT_EQ(text.find("Pr0xy-Secret"), std::string::npos) << text;
    EXPECT_EQ(readFile(box.ini()).find("roxy"), std::string::npos) << "no proxy key is stored";
}

// --- under Xvfb -----------------------------------------------------------------------

namespace {

// An X server of its own on a free display, ended with the test. Xvfb
// picks the display and writes its number to the descriptor -displayfd
// names once it accepts connections, so the server is ready when the
// number is read; nothing waits a fixed time. -noreset: by default the
// server resets when its last client leaves (a launcher ending between two
// shots, an xdotool call) and refuses connections meanwhile; a launcher
// starting then could not open the display and aborted.
class XServer {
public:
    XServer()
    {
        process_.setProgram("Xvfb");
        process_.setArguments(
            {"-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        process_.start();
        if (!process_.waitForStarted(30000))
            return;
        QByteArray out;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!out.contains('\n') && process_.state() == QProcess::Running
               && std::chrono::steady_clock::now() < end) {
            process_.waitForReadyRead(1000);
            out += process_.readAllStandardOutput();
        }
        if (out.contains('\n'))
            display_ = ":" + out.trimmed().toStdString();
    }
    ~XServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished(30000);
        }
    }
    bool ok() const { return display_.size() > 1; }
    const std::string& display() const { return display_; }

    ProgramOptions on(ProgramOptions options) const
    {
        options.environment["QT_QPA_PLATFORM"] = "xcb";
        options.environment["DISPLAY"] = display_;
        return options;
    }
    // How many visible windows have a title matching the pattern.
    int visible(const std::string& pattern) const
    {
        const auto r = pyrovane::test::runTool({"xdotool", "search", "--onlyvisible", "--name", pattern},
                                               {"DISPLAY=" + display_});
        int lines = 0;
        for (char c : r.output)
            lines += c == '\n' ? 1 : 0;
        return r.exitCode == 0 ? lines : 0;
    }
    // Polls until exactly `count` such windows are visible, within `limit`.
    bool waitVisible(const std::string& pattern, int count, std::chrono::milliseconds limit = kWindowLimit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (visible(pattern) != count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }
    void xdotool(const std::vector<std::string>& args) const
    {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        pyrovane::test::runTool(all, {"DISPLAY=" + display_});
    }
    // The whole screen as a PNG in the build's folder of screenshots. The
    // grab goes to a file of its own first, so a grab running elsewhere
    // never mixes with this one.
    QImage shoot(const std::string& name) const
    {
        const fs::path folder = fs::path(PYROVANE_PROGRAM_DIR).parent_path() / "tests/launcher-screenshots";
        fs::create_directories(folder);
        const TempDir work("launcher-shot");
        const fs::path grab = work.path() / "screen.png";
        pyrovane::test::runTool({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1024x768",
                                 "-i", display_, "-frames:v", "1", grab.string()});
        QImage image(QString::fromStdString(grab.string()));
        if (!image.isNull()) {
            const fs::path kept = folder / (name + ".png");
            std::error_code ec;
            fs::copy_file(grab, kept.string() + ".part", fs::copy_options::overwrite_existing, ec);
            if (!ec)
                fs::rename(kept.string() + ".part", kept, ec);
        }
        return image;
    }

    // A program window shows within this on a loaded machine; the waits end
    // as soon as it does.
    static constexpr std::chrono::milliseconds kWindowLimit = 60s;

private:
    QProcess process_;
    std::string display_;
};

QColor at(const QImage& image, int x, int y)
{
    return image.isNull() ? QColor() : QColor(image.pixel(x, y));
}

} // namespace

TEST_F(LauncherProgram, UnderXvfbOneWindowAndTheLayoutsAsShown)
{
    XServer x;
    ASSERT_TRUE(x.ok());
    struct Shot {
        const char* name;
        const char* keys;
        int x, y;          // a point of the window body
        const char* colour; // what it shows there
    } shots[] = {
        {"icons", "UI19=2", 20, 300, "#fefefe"},
        {"categories", "UI19=1\nCategory=1", 80, 400, "#f8f8f8"},
        {"buttons", "UI19=0", 20, 300, "#fefefe"},
        {"icons-carbon", "UI19=2\nTheme=Carbon", 20, 300, "#26282b"},
        {"icons-flat", "UI19=2\nIcons=2", 20, 300, "#fefefe"},
        {"icons-classic", "UI19=2\nIcons=1", 20, 300, "#fefefe"},
    };
    for (const Shot& shot : shots) {
        Sandbox box;
        box.keys(std::string("[Pyrovane]\nAutoUpdate=0\n") + shot.keys + "\n");
        ProgramOptions options = x.on(box.options());
        // The Classic set takes the desktop theme's icons.
        options.environment["XDG_CURRENT_DESKTOP"] = "GNOME";
        RunningProgram first("pyrovane", {}, options);
        if (!x.waitVisible("^Pyrovane Premium$", 1)) {
            const int shown = x.visible("^Pyrovane Premium$");
            const bool running = first.running();
            const auto result = first.wait(1s);
            FAIL() << shot.name << ": " << shown << " windows, " << (running ? "running" : "ended")
                   << ", exit " << result.exitCode << " signal " << result.signal << "\n" << result.err;
        }
        auto second = pyrovane::test::runProgram("pyrovane", {}, options);
        EXPECT_TRUE(second.exitedWith(0)) << shot.name;
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(x.visible("^Pyrovane Premium$"), 1) << shot.name;
        x.xdotool({"mousemove", "900", "700"});
        // A window is mapped before it is painted: grab again until the
        // body shows, within the window limit.
        QImage image;
        waitFor([&] {
            image = x.shoot(shot.name);
            return at(image, shot.x, shot.y) == QColor(shot.colour);
        }, XServer::kWindowLimit);
        EXPECT_EQ(at(image, shot.x, shot.y), QColor(shot.colour)) << shot.name;
        first.sendSignal(SIGTERM);
        EXPECT_TRUE(first.wait(30s).exitedWith(0)) << shot.name;
        EXPECT_TRUE(x.waitVisible("^Pyrovane Premium$", 0)) << shot.name;
    }
}

TEST_F(LauncherProgram, UnderXvfbTheDialogs)
{
    XServer x;
    ASSERT_TRUE(x.ok());
    TestWebServer server;
    HttpAnswer newer;
    newer.body = "20.0";
    server.answer("/update.ver", newer);
    Sandbox box;
    box.keys("[Pyrovane]\nUpdateAddress=" + server.url("/update.ver").toStdString() + "\n");
    RunningProgram launcher("pyrovane", {}, x.on(box.options()));
    ASSERT_TRUE(x.waitVisible("^Update$", 1)) << "the update dialog shows";
    std::this_thread::sleep_for(300ms);
    x.shoot("dialog-update");
    x.xdotool({"search", "--onlyvisible", "--name", "^Update$", "windowfocus", "--sync", "key", "Escape"});
    ASSERT_TRUE(x.waitVisible("^Update$", 0));

    // File > Settings through the keyboard: the menu, down to its seventh
    // item. The keys wait for the menu's window: sent before it shows, they
    // would reach the main window. The menu is a popup whose title xdotool
    // does not search, so it shows as one more visible window of any title.
    x.xdotool({"search", "--onlyvisible", "--name", "^Pyrovane Premium$", "windowfocus", "--sync"});
    const int windows = x.visible("");
    x.xdotool({"mousemove", "18", "9", "click", "1"});
    ASSERT_TRUE(x.waitVisible("", windows + 1)) << "the File menu opens";
    for (int i = 0; i < 6; ++i)
        x.xdotool({"key", "Down"});
    x.xdotool({"key", "Return"});
    ASSERT_TRUE(x.waitVisible("^Settings$", 1)) << "the settings dialog shows";
    std::this_thread::sleep_for(300ms);
    x.shoot("dialog-settings");
    // Its Cancel button, at the lower right of the 454 x 295 dialog.
    x.xdotool({"search", "--onlyvisible", "--name", "^Settings$", "mousemove", "--window", "%1", "404", "274",
               "click", "1"});
    ASSERT_TRUE(x.waitVisible("^Settings$", 0));
    launcher.sendSignal(SIGTERM);
    EXPECT_TRUE(launcher.wait(30s).exitedWith(0));
    // Escape answered No without "Don't check": the check stays on.
    EXPECT_NE(readFile(box.ini()).find("AutoUpdate=1"), std::string::npos);
}
