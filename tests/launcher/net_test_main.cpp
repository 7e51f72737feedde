#include <QCoreApplication>

#include <gtest/gtest.h>

// The application object lives on main's stack: every test object is gone
// before it, and it is gone before the exit handlers run. Its destruction is
// where Qt ends its own helpers (the host-name lookups' thread pool among
// them); left alive to the end, those threads were still being torn down
// while the exit handlers destroyed Qt's and OpenSSL's statics.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
