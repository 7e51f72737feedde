#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// The preview's thread runs Qt events. The tests never play to a real
// device: the sound server is pointed at nothing, so the default output is
// absent on every machine, as it is on a build machine without one.
int main(int argc, char** argv)
{
    ::setenv("PULSE_SERVER", "unix:/nonexistent/pyrovane-test-no-sound-server", 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
