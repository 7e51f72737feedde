#include <QCoreApplication>

#include <gtest/gtest.h>

// The component delivers events on the thread it lives on; tests run burns
// on workers while this thread runs the event loop.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
