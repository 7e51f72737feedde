#include "platform/free_space.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

namespace {

using pyrovane::platform::availableBytes;

// The answer is what an unprivileged user may still write there (statvfs's
// f_bavail), not the file system's free bytes; a folder that is not there
// has no answer at all (a caller then skips its room test).
TEST(FreeSpace, AvailableBytesOfAFolder)
{
    pyrovane::test::TempDir dir;
    struct statvfs st {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &st), 0);
    const auto here = availableBytes(dir.path());
    ASSERT_TRUE(here.has_value());
    EXPECT_GT(*here, 0);
    const double expected = double(st.f_bavail) * double(st.f_frsize);
    // Other programs write meanwhile: the two answers lie close together.
    EXPECT_NEAR(double(*here), expected, 64.0 * 1024 * 1024);
    EXPECT_LE(double(*here), double(st.f_blocks) * double(st.f_frsize));
    EXPECT_FALSE(availableBytes("/no/such/folder/anywhere").has_value());
    EXPECT_FALSE(availableBytes(dir / "missing").has_value());
}

} // namespace
