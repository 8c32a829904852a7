#include "read/sensors/sensor_set.h"

#include "support/pty_pair.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

namespace zepral {
namespace {

using zepral::testing::ptyPair;

bool lockIsFree(const std::string& path) {
    uniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return fd && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// The port is named by its path and is not among the listed sensors.
outcome<sensorList> noSensorListed() { return sensorList{}; }

class namedPort : public ::testing::Test {
  protected:
    namedPort() { options.port = pty.path(); }
    ptyPair pty;
    readOptions options;
};

TEST_F(namedPort, AFailedSensorsPortLastsAsLongAsTheSlotThatHoldsIt) {
    oneWait wait;
    sensorSet sensors(options, noSensorListed, wait);
    auto slot = sensors.next();
    ASSERT_EQ(slot.ports.size(), 1u);
    sensors.failed(slot.asked[0]);
    ASSERT_FALSE(lockIsFree(pty.path())) << "the port was closed under the slot";
    EXPECT_TRUE(slot.ports[0]->isOpen());
    slot = {};
    EXPECT_TRUE(lockIsFree(pty.path())) << "the failed sensor's port was not let go";
}

TEST_F(namedPort, OnlyAfterAnExchangeWithoutAReadingIsTheLineLeftToSettle) {
    oneWait wait;
    sensorSet sensors(options, noSensorListed, wait);
    auto slot = sensors.next();
    ASSERT_EQ(slot.settleFirst, std::vector<bool>{false});
    sensors.answered(slot.asked[0], false);
    EXPECT_EQ(sensors.next().settleFirst, std::vector<bool>{true});
    sensors.answered(slot.asked[0], true);
    EXPECT_EQ(sensors.next().settleFirst, std::vector<bool>{false});
}

} // namespace
} // namespace zepral
