#pragma once

// Shared set-up of the window tests: an application, a temporary APPDATA and
// a folder of virtual recorders made with pyrovane-vrec, and a main window.

#include "shell/tool_main_window.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell_b_test {

// Made by the program's main (tests/support/qt_widgets_main.cpp).
inline QApplication& app()
{
    return *qApp;
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("APPDATA", appData.path().c_str(), 1);
        ::setenv("PYROVANE_VIRTUAL_RECORDERS", recorders().c_str(), 1);
        app();
    }
    void TearDown() override
    {
        window.reset();
        ::unsetenv("PYROVANE_VIRTUAL_RECORDERS");
    }

    std::string recorders() const { return (appData.path() / "recorders").string(); }
    std::string recorder(const std::string& name) const { return recorders() + "/" + name; }

    // Runs pyrovane-vrec; a failure ends the test.
    void vrec(const std::vector<std::string>& args)
    {
        pyrovane::test::ProgramOptions options;
        options.appData = appData.path();
        options.timeout = std::chrono::seconds(30);
        const auto r = pyrovane::test::runProgram("pyrovane-vrec", args, options);
        ASSERT_TRUE(r.exitedWith(0)) << "pyrovane-vrec failed: " << r.err;
    }

    // An ISO image of one small file, made by an independent writer.
    std::string makeImage(const std::string& name, size_t bytes = 3 * 1048576)
    {
        const auto tree = appData.path() / ("tree-" + name);
        pyrovane::test::writeFile(tree / "data.bin", std::string(bytes, 'x'));
        const std::string image = (appData.path() / (name + ".iso")).string();
        const std::string cmd = "genisoimage -quiet -J -r -V TEST -o '" + image + "' '" +
                                tree.string() + "' 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return image;
    }

    pyrovane::shell::ToolMainWindow& mainWindow()
    {
        if (!window) {
            window = std::make_unique<pyrovane::shell::ToolMainWindow>();
            window->resize(640, 480);
        }
        return *window;
    }

    // Lists the recorders the way the start-up does and selects one.
    void scanAndSelect(int index);

    pyrovane::test::TempDir appData{"shell-b-forms"};
    std::unique_ptr<pyrovane::shell::ToolMainWindow> window;
};

// Waits (processing events) until pred holds or the limit passes.
inline bool waitUntil(const std::function<bool()>& pred, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return pred();
}

// Runs action once the next modal dialog of type T is up; the action must
// close it through its own buttons.
template <class T>
void whenModal(std::function<void(T*)> action, int ms = 10000)
{
    auto* timer = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, [timer, action, started, ms] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dlg);
        } else if (started->elapsed() > ms) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog appeared";
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        }
    });
    timer->start(20);
}

} // namespace shell_b_test
