#include "read/mqtt/mqtt_payloads.h"

#include "read/formats/format.h"
#include "read/mqtt/reconnect_backoff.h"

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

TEST_P(topicIdTable, KeepsOnlyLettersDigitsUnderscoreAndHyphen) {
    EXPECT_EQ(topicId(GetParam().serial), GetParam().id);
}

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
    EXPECT_EQ(topicPrefixProblem("zepral6n"), "");
    EXPECT_EQ(topicPrefixProblem("home/sensors"), "");
    EXPECT_NE(topicPrefixProblem(""), "");
    EXPECT_NE(topicPrefixProblem("a/+/b"), "");
    EXPECT_NE(topicPrefixProblem("a/#"), "");
    EXPECT_NE(topicPrefixProblem("/a"), "");
    EXPECT_NE(topicPrefixProblem("a/"), "");
    EXPECT_NE(topicPrefixProblem("a//b"), "");
}

TEST(mqttTopics, EachTopicUnderItsPrefix) {
    mqttTopics t{"home/temp", "ha", "pi4"};
    EXPECT_EQ(t.state("S1"), "home/temp/S1/state");
    EXPECT_EQ(t.availability("S1"), "home/temp/S1/availability");
    EXPECT_EQ(t.bridgeStatus(), "home/temp/bridge/pi4/status");
    EXPECT_EQ(t.discovery("S1"), "ha/sensor/zepral6n_S1/temperature/config");
}

TEST(mqttTopics, ShortHostIdIsOneLevel) {
    const std::string id = shortHostId();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id, topicId(id));
}

TEST(discoveryConfig, GoldenTextForANamedSensor) {
    mqttTopics t{"zepral6n", "homeassistant", "pi4"};
    EXPECT_EQ(discoveryConfig(t, {"5D8A3F21", "5D8A3F21", "Server room"}, "1.2.0"),
              "{\"name\":\"Temperature\",\"unique_id\":\"zepral6n_5D8A3F21_temperature\","
              "\"state_topic\":\"zepral6n/5D8A3F21/state\","
              "\"value_template\":\"{{ value_json.celsius }}\",\"device_class\":\"temperature\","
              "\"state_class\":\"measurement\",\"unit_of_measurement\":\"\u00b0C\","
              "\"suggested_display_precision\":1,"
              "\"availability\":[{\"topic\":\"zepral6n/5D8A3F21/availability\"},"
              "{\"topic\":\"zepral6n/bridge/pi4/status\"}],\"availability_mode\":\"all\","
              "\"device\":{\"identifiers\":[\"zepral6n_5D8A3F21\"],\"name\":\"Server room\","
              "\"model\":\"ZEPRAL-6N\",\"serial_number\":\"5D8A3F21\",\"sw_version\":\"1.2.0\"}}");
}

TEST(discoveryConfig, UnnamedSensorAndAnOddSerialStayValidJson) {
    mqttTopics t{"zepral6n", "homeassistant", "pi4"};
    const std::string serial = "A\"1/\\";
    auto config = nlohmann::json::parse(discoveryConfig(t, {topicId(serial), serial, ""}, "1"));
    EXPECT_EQ(config["device"]["name"], "ZEPRAL-6N A_1__");
    EXPECT_EQ(config["device"]["serial_number"], serial);
    EXPECT_EQ(config["state_topic"], "zepral6n/A_1__/state");
}

TEST(statePayload, TheJsonFormatsObjectWithoutTheLineEnd) {
    reading r{std::chrono::system_clock::time_point(1797402545s), "/dev/ttyACM0", "5D8A3F21"};
    r.status = readingStatus::ok;
    r.tenths = 235;
    const std::string payload = statePayload(r);
    EXPECT_EQ(payload + "\n", formatNamed("json")->slot({&r, 1}, {}));
    auto state = nlohmann::json::parse(payload);
    EXPECT_EQ(state["celsius"], 23.5);
    EXPECT_EQ(state["status"], "ok");
}

TEST(reconnectBackoff, DoublesUpToTheCapAndStartsOverOnceAccepted) {
    reconnectBackoff b(1s, 60s);
    std::vector<long> waits;
    for (int i = 0; i < 8; ++i)
        waits.push_back(static_cast<long>(b.failed().count()));
    EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
    b.accepted();
    EXPECT_EQ(b.failed(), 1s);
    EXPECT_EQ(b.failed(), 2s);
}

} // namespace
} // namespace zepral
