#include <QCoreApplication>

#include <gtest/gtest.h>

// The main of a GoogleTest program whose tests need an application object
// without windows. It lives on main's stack: every test object is gone
// before it, and it is gone before the exit handlers run. Its destruction is
// where Qt ends its own helper threads (host-name lookups, the D-Bus
// connection thread); an application left alive to the end leaves them to
// be torn down while the exit handlers destroy Qt's and OpenSSL's statics.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
