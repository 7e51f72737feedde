#include <QApplication>

#include <gtest/gtest.h>

// As qt_core_main.cpp, for GoogleTest programs whose tests make widgets.
// The tests are written for the offscreen platform, which is also the one
// that works where the build lists the tests (no display there).
int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
