/*
 * Checks that sensorSet only chooses sensors: next() gives the ones to ask, the count found and
 * which lines settle first, and answered() feeds each exchange's result into the next choice,
 * without the set ever taking a port's lock.
 */
#include "read/sensors/sensor_set.h"

#include "support/port_lock.h"
#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

namespace zepral {
namespace {

using zepral::testing::lockIsFree;
using zepral::testing::ptyPair;

// The port is named by its path and is not among the listed sensors.
outcome<sensorList> noSensorListed() {
    // An empty list leaves options.port as the only sensor to ask.
    return sensorList{};
}

class namedPort : public ::testing::Test {
  protected:
    // The port is set by path before any test builds its set.
    namedPort() { options.port = pty.path(); }
    ptyPair pty;
    readOptions options;
};

// The set only chooses: the exchange holds a port for its reading alone.
TEST_F(namedPort, ChoosingTheSensorsTouchesNoPort) {
    sensorSet sensors(options, noSensorListed);
    auto slot = sensors.next();
    ASSERT_EQ(slot.asked.size(), 1u);
    EXPECT_TRUE(lockIsFree(pty.path())) << "the set holds the port between readings";
}

TEST(sensorSet, ASensorThatIsNotWantedIsNotAsked) {
    readOptions options;
    options.all = true;
    const sensorIdentity withSerial{"/dev/ttyACM0", "SN-1"}, without{"/dev/ttyACM1", ""};
    sensorSet sensors(
        options,
        [&]() -> outcome<sensorList> {
            return sensorList{{withSerial, without}, {}};
        },
        [](const sensorIdentity& s) { return !s.serial.empty(); });
    const auto slot = sensors.next();
    EXPECT_EQ(slot.asked, std::vector<sensorIdentity>{withSerial});
    EXPECT_EQ(slot.found, 2u) << "an unwanted sensor is still found";
}

TEST_F(namedPort, OnlyAfterAnExchangeWithoutAReadingIsTheLineLeftToSettle) {
    sensorSet sensors(options, noSensorListed);
    auto slot = sensors.next();
    ASSERT_EQ(slot.settleFirst, std::vector<bool>{false});
    // No reading marks the line to settle before the next exchange; a reading clears the mark
    // again.
    sensors.answered(slot.asked[0], false);
    EXPECT_EQ(sensors.next().settleFirst, std::vector<bool>{true});
    sensors.answered(slot.asked[0], true);
    EXPECT_EQ(sensors.next().settleFirst, std::vector<bool>{false});
}

} // namespace
} // namespace zepral
