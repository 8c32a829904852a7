/*
 * Tests the parts behind MQTT publishing that need no broker. These are topicId, which cleans
 * serials into topic-safe ids, and the topic layout with its reverse parsing. They also include
 * machineName, the Home Assistant discovery JSON, and sensorIds, which keeps ids apart when
 * serials clash. The state payload and the reconnectBackoff wait sequence are tested too. Where
 * the exact text is not pinned, the JSON is parsed with nlohmann::json.
 */
#include "read/formats/format.h"
#include "read/mqtt/mqtt_identity.h"
#include "read/mqtt/mqtt_payloads.h"
#include "read/mqtt/reconnect_backoff.h"
#include "read/mqtt/sensor_ids.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zepral {
namespace {

using namespace std::chrono_literals;

struct idCase {
    const char* name;
    std::string serial;
    const char* id;
};
void PrintTo(const idCase& c, std::ostream* os) {
    *os << c.name;
}

class topicIdTable : public ::testing::TestWithParam<idCase> {};

// Each byte other than an ASCII letter, a digit, '_' or '-' becomes one '_'. A two-byte character
// therefore gives two, and a NUL inside the string gives one.
TEST_P(topicIdTable, KeepsOnlyLettersDigitsUnderscoreAndHyphen) {
    EXPECT_EQ(topicId(GetParam().serial), GetParam().id);
}

// The literal is split after \x01 so that 'b' is not read as another hex digit. The length 5 keeps
// the NUL that would otherwise end the string.
const idCase idCases[] = {
    {"PlainSerial", "5D8A3F21", "5D8A3F21"},
    {"HyphenAndUnderscoreKept", "A1-0007_b", "A1-0007_b"},
    {"TopicSeparatorsAndWildcards", "a/b+c#d", "a_b_c_d"},
    {"SpacesDotsAndColons", "S N.1:2", "S_N_1_2"},
    {"EachByteOfAMultibyteCharacter", "\xc3\xa9t\xc3\xa9", "__t__"},
    {"ControlCharacterAndNul",
     std::string("a\x01"
                 "b\0c",
                 5),
     "a_b_c"},
};

INSTANTIATE_TEST_SUITE_P(, topicIdTable, ::testing::ValuesIn(idCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(mqttTopics, PrefixProblems) {
    // An empty result means the prefix is accepted; any other text is the problem to report.
    EXPECT_EQ(topicPrefixProblem("zepral6n"), "");
    EXPECT_EQ(topicPrefixProblem("home/sensors"), "");
    EXPECT_NE(topicPrefixProblem(""), "");
    // Wildcards, a leading or trailing slash and an empty level are all refused.
    EXPECT_NE(topicPrefixProblem("a/+/b"), "");
    EXPECT_NE(topicPrefixProblem("a/#"), "");
    EXPECT_NE(topicPrefixProblem("/a"), "");
    EXPECT_NE(topicPrefixProblem("a/"), "");
    EXPECT_NE(topicPrefixProblem("a//b"), "");
}

TEST(mqttTopics, EachTopicUnderItsPrefix) {
    // Built from the state prefix, the discovery prefix and the machine name, in that order.
    mqttTopics t{"home/temp", "ha", "pi4"};
    EXPECT_EQ(t.state("S1"), "home/temp/S1/state");
    EXPECT_EQ(t.availability("S1"), "home/temp/S1/availability");
    EXPECT_EQ(t.bridgeStatus(), "home/temp/bridge/pi4/status");
    // Discovery topics sit under the discovery prefix, not the state prefix, with the id behind a
    // fixed object-id prefix.
    EXPECT_EQ(t.discovery("S1"), "ha/sensor/zepral6n_S1/temperature/config");
}

TEST(mqttTopics, IdsOfTheSubscribedTopics) {
    mqttTopics t{"home/temp", "ha", "pi4"};
    // Another device's object id gives an empty id, as does an id that would contain '/'. An
    // availability topic at the bridge level or under another prefix also gives an empty id.
    EXPECT_EQ(t.idOfDiscovery("ha/sensor/zepral6n_S1/temperature/config"), "S1");
    EXPECT_EQ(t.idOfDiscovery("ha/sensor/0x00158d/temperature/config"), "");
    EXPECT_EQ(t.idOfDiscovery("ha/sensor/zepral6n_a/b/temperature/config"), "");
    EXPECT_EQ(t.idOfAvailability("home/temp/S1/availability"), "S1");
    EXPECT_EQ(t.idOfAvailability("home/temp/bridge/availability"), "");
    EXPECT_EQ(t.idOfAvailability("other/S1/availability"), "");
}

TEST(machineName, AHashOfTheMachineIdNeverTheIdItself) {
    zepral::testing::tempDir dir;
    const std::string id = "0123456789abcdef0123456789abcdef";
    dir.write("a", id + "\n");
    dir.write("b", "fedcba9876543210fedcba9876543210\n");
    // The name is read from the file at the given path.
    const std::string a = machineName(dir / "a");
    // Twelve characters, already topic-safe, the same on every call and different for another
    // machine id.
    EXPECT_EQ(a.size(), 12u);
    EXPECT_EQ(a, topicId(a));
    EXPECT_EQ(a, machineName(dir / "a"));
    EXPECT_NE(a, machineName(dir / "b"));
    // The id is hashed behind a fixed label with its newline stripped, so the raw id never appears
    // in a topic.
    EXPECT_EQ(a, shortHash("zepral6n-read " + id, 12));
    EXPECT_EQ(id.find(a), std::string::npos);
    // A missing file still yields a 12-character name.
    EXPECT_EQ(machineName(dir / "missing").size(), 12u);
}

// The version becomes sw_version and 3 s becomes "expire_after":3 in the config.
const discoveryOrigin origin{"1.2.0", 3s};

TEST(discoveryConfig, GoldenTextForANamedSensor) {
    mqttTopics t{"zepral6n", "homeassistant", "pi4"};
    // The sensor is given its id, serial and name. Availability lists the sensor's own topic and
    // the bridge status, with mode "all".
    EXPECT_EQ(discoveryConfig(t, {"5D8A3F21", "5D8A3F21", "Server room"}, origin),
              "{\"name\":\"Temperature\",\"unique_id\":\"zepral6n_5D8A3F21_temperature\","
              "\"state_topic\":\"zepral6n/5D8A3F21/state\","
              "\"value_template\":\"{{ value_json.celsius }}\",\"device_class\":\"temperature\","
              "\"state_class\":\"measurement\",\"unit_of_measurement\":\"\u00b0C\","
              "\"suggested_display_precision\":1,\"expire_after\":3,"
              "\"availability\":[{\"topic\":\"zepral6n/5D8A3F21/availability\"},"
              "{\"topic\":\"zepral6n/bridge/pi4/status\"}],\"availability_mode\":\"all\","
              "\"device\":{\"identifiers\":[\"zepral6n_5D8A3F21\"],\"name\":\"Server room\","
              "\"model\":\"ZEPRAL-6N\",\"serial_number\":\"5D8A3F21\"},"
              "\"origin\":{\"name\":\"zepral6n-read\",\"sw_version\":\"1.2.0\"}}");
}

TEST(discoveryConfig, UnnamedSensorAndAnOddSerialStayValidJson) {
    mqttTopics t{"zepral6n", "homeassistant", "pi4"};
    const std::string serial = "A\"1/\\";
    // The id passed is topicId(serial), while the raw serial goes in as the serial.
    auto config = nlohmann::json::parse(discoveryConfig(t, {topicId(serial), serial, ""}, origin));
    // An empty name falls back to the serial, and its quote and backslash survive JSON parsing.
    EXPECT_EQ(config["device"]["name"], serial);
    EXPECT_EQ(config["device"]["serial_number"], serial);
    EXPECT_EQ(config["state_topic"], "zepral6n/A_1__/state");
}

// Home Assistant shows "device name" + " " + "entity name", or the device's alone for
// a null entity name.
TEST(discoveryConfig, TheEntityIsNamedOnlyWhenTheDeviceNameDoesNotSayTemperature) {
    // The rows show that the entity name is null only when the device name ends with "temperature"
    // as a separate word, in any case. "Hightemperature" and "Temperature probe" are still named.
    mqttTopics t{"zepral6n", "homeassistant", "pi4"};
    struct row {
        const char* device;
        bool named;
    } rows[] = {{"Kitchen", true},           {"Kitchen Temperature", false},
                {"hall temperature", false}, {"Temperature", false},
                {"Hightemperature", true},   {"Temperature probe", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.device);
        auto config = nlohmann::json::parse(discoveryConfig(t, {"S", "S", r.device}, origin));
        if (r.named)
            EXPECT_EQ(config["name"], "Temperature");
        else
            EXPECT_TRUE(config["name"].is_null());
    }
}

TEST(sensorIds, SerialsThatCleanAlikeAndEqualSerialsAreToldApart) {
    std::vector<std::string> lines;
    sensorIds ids([&](const std::string& line) { lines.push_back(line); });
    // A reading with a default time and the given port and serial.
    auto at = [](const char* port, const char* serial) { return reading{{}, port, serial}; };
    // The changed serial first in the slot: the one left as it is still keeps the id.
    std::vector<reading> slot{at("/dev/ttyACM0", "A.1"), at("/dev/ttyACM1", "A_1"),
                              at("/dev/ttyACM2", "S9"), at("/dev/ttyACM3", "S9")};
    // "A.1" and "A_1" both clean to A_1. The serial the cleaning leaves unchanged keeps A_1, and
    // the other gets A_1_ plus a 6-character hash of its raw serial. The two S9 readings share a
    // serial: the first keeps S9, and the second gets the last part of its port path.
    const auto first = ids.of(slot);
    EXPECT_EQ(first,
              (std::vector<std::string>{"A_1_" + shortHash("A.1", 6), "A_1", "S9", "S9_ttyACM3"}));
    // One line for each clash.
    EXPECT_EQ(lines.size(), 2u);
    // The same at the next slot, with nothing said again; a replug to another port
    // alone keeps the id.
    EXPECT_EQ(ids.of(slot), first);
    // A lone S9 has no clash, so it gets plain S9 whatever its port.
    EXPECT_EQ(ids.of(std::vector<reading>{at("/dev/ttyACM7", "S9")}),
              (std::vector<std::string>{"S9"}));
    EXPECT_EQ(lines.size(), 2u);
}

TEST(statePayload, TheJsonFormatsObjectWithoutTheLineEnd) {
    reading r{std::chrono::system_clock::time_point(1797402545s), "/dev/ttyACM0", "5D8A3F21"};
    r.status = readingStatus::ok;
    r.tenths = 235;
    const std::string payload = statePayload(r);
    // The json format's output for this single reading is this payload plus "\n".
    EXPECT_EQ(payload + "\n", formatNamed("json")->slot({&r, 1}, {}));
    auto state = nlohmann::json::parse(payload);
    // 235 tenths is 23.5.
    EXPECT_EQ(state["celsius"], 23.5);
    EXPECT_EQ(state["status"], "ok");
}

TEST(reconnectBackoff, DoublesUpToTheCapAndStartsOverOnceAccepted) {
    reconnectBackoff b(1s, 60s);
    std::vector<long> waits;
    for (int i = 0; i < 8; ++i)
        waits.push_back(static_cast<long>(b.failed().count()));
    // The wait doubles from 1 s. Doubling 32 s would give 64 s, above the 60 s cap, so from then
    // on each wait is 60 s.
    EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
    // An accepted connection sends the sequence back to its first wait.
    b.accepted();
    EXPECT_EQ(b.failed(), 1s);
    EXPECT_EQ(b.failed(), 2s);
}

} // namespace
} // namespace zepral
