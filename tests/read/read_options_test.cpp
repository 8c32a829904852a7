#include "read/read_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zepral {
namespace {

using namespace std::chrono_literals;

struct optionsCase {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const readOptions&)> check; // for accepted command lines
    const char* error;                             // a part of the error, or nullptr
};
void PrintTo(const optionsCase& c, std::ostream* os) {
    *os << c.name;
}

class optionsTable : public ::testing::TestWithParam<optionsCase> {};

TEST_P(optionsTable, ParsesOrSaysWhatIsWrong) {
    const optionsCase& c = GetParam();
    auto got = parseReadOptions(c.args);
    if (c.error) {
        ASSERT_FALSE(got) << "accepted";
        EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
        return;
    }
    ASSERT_TRUE(got) << got.error();
    c.check(*got);
}

const optionsCase optionsCases[] = {
    {"NoOptionsIsOneTextReadingOfTheFoundSensor",
     {},
     [](const readOptions& o) {
         EXPECT_EQ(o.port, "");
         EXPECT_EQ(o.count, 1u);
         EXPECT_EQ(o.timeout, 2s);
         EXPECT_EQ(o.format, formatNamed("text"));
         EXPECT_EQ(o.output, "");
         EXPECT_FALSE(o.help || o.version);
     },
     nullptr},
    {"EveryOptionWithASeparateValue",
     {"--port", "/dev/pts/3", "--count", "0", "--interval", "0.2", "--timeout", "0.5", "--format",
      "prometheus", "--output", "/tmp/x.prom"},
     [](const readOptions& o) {
         EXPECT_EQ(o.port, "/dev/pts/3");
         EXPECT_EQ(o.count, 0u);
         EXPECT_EQ(o.interval, 200ms);
         EXPECT_EQ(o.timeout, 500ms);
         EXPECT_EQ(o.format, formatNamed("prometheus"));
         EXPECT_EQ(o.output, "/tmp/x.prom");
     },
     nullptr},
    {"ValuesAfterEqualsSigns",
     {"--count=3", "--interval=1.25", "--format=csv"},
     [](const readOptions& o) {
         EXPECT_EQ(o.count, 3u);
         EXPECT_EQ(o.interval, 1250ms);
         EXPECT_EQ(o.format, formatNamed("csv"));
     },
     nullptr},
    {"IntervalOfExactlyTheLeastAndWithoutLeadingZero",
     {"--interval", "0.1", "--timeout", ".25"},
     [](const readOptions& o) {
         EXPECT_EQ(o.interval, 100ms);
         EXPECT_EQ(o.timeout, 250ms);
     },
     nullptr},
    {"TimeoutOfExactlyTheMost",
     {"--timeout", "3600"},
     [](const readOptions& o) { EXPECT_EQ(o.timeout, 1h); },
     nullptr},
    {"TimeoutOfExactlyTheLeast",
     {"--timeout", "0.001"},
     [](const readOptions& o) { EXPECT_EQ(o.timeout, 1ms); },
     nullptr},
    {"WholeSecondsAndMicroseconds",
     {"--interval", "60", "--timeout", "0.0015"},
     [](const readOptions& o) {
         EXPECT_EQ(o.interval, 60s);
         EXPECT_EQ(o.timeout, 1500us);
     },
     nullptr},
    {"LaterOptionWins",
     {"--format", "json", "--format", "value"},
     [](const readOptions& o) { EXPECT_EQ(o.format, formatNamed("value")); },
     nullptr},
    {"AllSensors",
     {"--all"},
     [](const readOptions& o) {
         EXPECT_TRUE(o.all);
         EXPECT_EQ(o.port, "");
         EXPECT_EQ(o.serial, "");
     },
     nullptr},
    {"SerialNumber",
     {"--serial=SN 12"},
     [](const readOptions& o) {
         EXPECT_EQ(o.serial, "SN 12");
         EXPECT_FALSE(o.all);
     },
     nullptr},
    {"Help", {"--help"}, [](const readOptions& o) { EXPECT_TRUE(o.help); }, nullptr},
    {"Version", {"--version"}, [](const readOptions& o) { EXPECT_TRUE(o.version); }, nullptr},

    {"UnknownOption", {"--colour"}, nullptr, "unknown option \"--colour\""},
    {"ShortOptionsAreUnknown", {"-c", "3"}, nullptr, "unknown option \"-c\""},
    {"StrayArgument", {"/dev/ttyACM0"}, nullptr, "unexpected argument \"/dev/ttyACM0\""},
    {"MissingValue", {"--count"}, nullptr, "--count needs a value"},
    {"IntervalZero", {"--interval", "0"}, nullptr, "--interval needs a number of seconds"},
    {"IntervalBelowTheLeast", {"--interval", "0.09"}, nullptr, "at least 0.1"},
    {"IntervalWithExponent", {"--interval", "1e3"}, nullptr, "not \"1e3\""},
    {"IntervalNegative", {"--interval", "-1"}, nullptr, "--interval"},
    {"IntervalTrailingPoint", {"--interval", "2."}, nullptr, "--interval"},
    {"IntervalComma", {"--interval", "0,5"}, nullptr, "--interval"},
    {"CountNegative", {"--count", "-1"}, nullptr, "--count needs a whole number, 0 or more"},
    {"CountFraction", {"--count", "1.5"}, nullptr, "--count"},
    {"CountEmptyAfterEquals", {"--count="}, nullptr, "--count"},
    {"TimeoutZero", {"--timeout", "0"}, nullptr, "--timeout"},
    {"TimeoutOverAnHour", {"--timeout", "3601"}, nullptr, "--timeout"},
    {"TimeoutBelowAMillisecond", {"--timeout", "0.0009"}, nullptr, "--timeout"},
    {"UnknownFormat", {"--format", "nope"}, nullptr, "--format is one of text, value"},
    {"EmptyPort", {"--port", ""}, nullptr, "--port needs a device path"},
    {"EmptyOutput", {"--output="}, nullptr, "--output needs a file name"},
    {"HelpWithAValue", {"--help=yes"}, nullptr, "--help takes no value"},
    {"AllWithAValue", {"--all=yes"}, nullptr, "--all takes no value"},
    {"EmptySerial", {"--serial", ""}, nullptr, "--serial needs a serial number"},
    {"AllWithPort", {"--port", "/dev/ttyACM0", "--all"}, nullptr, "--all reads every sensor"},
    {"AllWithSerial", {"--all", "--serial", "SN1"}, nullptr, "so it takes no --serial"},
    {"PortWithSerial",
     {"--serial", "SN1", "--port", "/dev/ttyACM0"},
     nullptr,
     "--port and --serial both name the sensor"},
    {"TableNameUnitAndInflux",
     {"--sensors", "/etc/s.toml", "--name", "Server room", "--unit", "fahrenheit", "--format",
      "influx"},
     [](const readOptions& o) {
         EXPECT_EQ(o.sensors, "/etc/s.toml");
         EXPECT_EQ(o.name, "Server room");
         EXPECT_EQ(o.unit, temperatureUnit::fahrenheit);
         EXPECT_EQ(o.format, formatNamed("influx"));
         EXPECT_FALSE(o.check);
     },
     nullptr},
    {"CheckWithItsRanges",
     {"--check", "--warning", "~:28", "--critical=@10:20", "--count", "1", "--all"},
     [](const readOptions& o) {
         EXPECT_TRUE(o.check);
         ASSERT_TRUE(o.warning && o.critical);
         EXPECT_EQ(o.warning->text, "~:28");
         EXPECT_TRUE(o.critical->inside);
         EXPECT_EQ(o.count, 1u);
     },
     nullptr},
    {"CheckTakesNoFormat", {"--check", "--format", "text"}, nullptr, "takes no --format"},
    {"CheckTakesNoOutput", {"--check", "--output", "x"}, nullptr, "takes no --output"},
    {"CheckTakesOneReading", {"--check", "--count", "0"}, nullptr, "--count 1 only"},
    {"RangeWithoutCheck", {"--critical", "30"}, nullptr, "--critical is a threshold of --check"},
    {"BadRange", {"--check", "--warning", "30:20"}, nullptr, "--warning: \"30:20\" is not a range"},
    {"NameWithSerial", {"--name", "a", "--serial", "b"}, nullptr, "--name names the sensor"},
    {"NameWithAll", {"--all", "--name", "a"}, nullptr, "--name names the sensor"},
    {"EmptyName", {"--name", ""}, nullptr, "--name needs a sensor's name"},
    {"EmptySensors", {"--sensors="}, nullptr, "--sensors needs a file name"},
    {"UnknownUnit", {"--unit", "kelvin"}, nullptr, "--unit is celsius or fahrenheit"},
    {"CheckTakesNoValue", {"--check=1"}, nullptr, "--check takes no value"},
    {"MqttReadsEverySensorUntilStoppedOnceAMinute",
     {"--mqtt", "mqtts://ha@broker:8884", "--mqtt-password-file", "/etc/pw", "--mqtt-ca", "/ca",
      "--mqtt-topic", "home/t", "--mqtt-discovery-prefix", "hass"},
     [](const readOptions& o) {
         ASSERT_TRUE(o.mqtt);
         EXPECT_TRUE(o.mqtt->tls);
         EXPECT_EQ(o.mqtt->user, "ha");
         EXPECT_EQ(o.mqtt->host, "broker");
         EXPECT_EQ(o.mqtt->port, 8884);
         EXPECT_EQ(o.mqttPasswordFile, "/etc/pw");
         EXPECT_EQ(o.mqttCa, "/ca");
         EXPECT_EQ(o.mqttTopic, "home/t");
         EXPECT_EQ(o.mqttDiscoveryPrefix, "hass");
         EXPECT_TRUE(o.all);
         EXPECT_EQ(o.count, 0u);
         EXPECT_EQ(o.interval, 60s);
     },
     nullptr},
    {"MqttKeepsAGivenIntervalAndCountZero",
     {"--mqtt=mqtt://h", "--interval", "5", "--count", "0", "--timeout", "1"},
     [](const readOptions& o) {
         EXPECT_EQ(o.interval, 5s);
         EXPECT_EQ(o.count, 0u);
         EXPECT_EQ(o.mqttTopic, "zepral6n");
         EXPECT_EQ(o.mqttDiscoveryPrefix, "homeassistant");
     },
     nullptr},
    {"MqttPasswordInTheUrl", {"--mqtt", "mqtt://u:pw@h"}, nullptr, "--mqtt-password-file"},
    {"MqttBadUrl", {"--mqtt", "tcp://h"}, nullptr, "mqtt://[USER@]HOST[:PORT]"},
    {"MqttWithAPort", {"--mqtt", "mqtt://h", "--port", "/dev/x"}, nullptr, "takes no --port"},
    {"MqttWithASerial", {"--mqtt", "mqtt://h", "--serial", "S"}, nullptr, "takes no --serial"},
    {"MqttWithAFormat", {"--mqtt", "mqtt://h", "--format", "json"}, nullptr, "takes no --format"},
    {"MqttWithAnOutput", {"--output", "f", "--mqtt", "mqtt://h"}, nullptr, "takes no --output"},
    {"MqttWithACount", {"--mqtt", "mqtt://h", "--count", "3"}, nullptr, "takes no --count but 0"},
    {"MqttOptionWithoutMqtt", {"--mqtt-topic", "t"}, nullptr, "--mqtt-topic goes with --mqtt"},
    {"MqttPasswordWithoutAUser",
     {"--mqtt", "mqtt://h", "--mqtt-password-file", "/pw"},
     nullptr,
     "goes with a USER@"},
    {"MqttCaWithoutTls", {"--mqtt", "mqtt://h", "--mqtt-ca", "/ca"}, nullptr, "mqtts:// URL"},
    {"MqttTopicWithAWildcard", {"--mqtt", "mqtt://h", "--mqtt-topic", "a/#"}, nullptr, "wildcard"},
    {"MqttEmptyDiscoveryPrefix",
     {"--mqtt", "mqtt://h", "--mqtt-discovery-prefix", ""},
     nullptr,
     "--mqtt-discovery-prefix is empty"},
    {"MqttUnknownOption", {"--mqtt-bogus", "x"}, nullptr, "unknown option"},
    {"MqttWithAName", {"--mqtt", "mqtt://h", "--name", "Freezer"}, nullptr, "takes no --name"},
    {"MqttWithACheck", {"--mqtt", "mqtt://h", "--check"}, nullptr, "takes no --check"},
    {"MqttInFahrenheit",
     {"--mqtt", "mqtt://h", "--unit", "fahrenheit"},
     nullptr,
     "takes no --unit fahrenheit"},
    {"MqttWithASensorTable",
     {"--mqtt", "mqtt://h", "--sensors", "/etc/s.toml"},
     [](const readOptions& o) {
         EXPECT_EQ(o.sensors, "/etc/s.toml");
         EXPECT_TRUE(o.all);
     },
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(ReadOptions, optionsTable, ::testing::ValuesIn(optionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOptions, UsageLineNamesEveryOption) {
    const std::string usage = readUsage();
    EXPECT_EQ(usage.rfind("Usage: zepral6n-read ", 0), 0u) << usage;
    for (const char* option :
         {"--port", "--serial", "--name", "--all", "--sensors", "--count", "--interval",
          "--timeout", "--format", "--unit", "--output", "--check", "--warning", "--critical"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.find('\n'), std::string::npos) << "one line";
}

} // namespace
} // namespace zepral
