// Model tests run with a fixed locale so that date and number texts are the
// same on every machine.
#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

namespace {
class FixedLocale : public ::testing::Environment {
public:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
};
const auto* const fixedLocale = ::testing::AddGlobalTestEnvironment(new FixedLocale);
} // namespace
