#include "read/sensors/sensor_table.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace zepral {
namespace {

TEST(SensorTable, ReadsNamesAndOffsetsBySerial) {
    auto table = parseSensorTable(R"(
[sensors.5D8A3F21]
name = "Server room"
offset = -0.4        # degrees Celsius

[sensors."A1-0007"]
name = "Freezer"

[sensors.X9]
offset = 2
)",
                                  "sensors.toml");
    ASSERT_TRUE(table) << table.error();
    ASSERT_EQ(table->sensors.size(), 3u);
    const tableSensor* room = table->withSerial("5D8A3F21");
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->name, "Server room");
    EXPECT_DOUBLE_EQ(room->offset, -0.4);
    const tableSensor* freezer = table->named("Freezer");
    ASSERT_NE(freezer, nullptr);
    EXPECT_EQ(freezer->serial, "A1-0007");
    EXPECT_EQ(freezer->offset, 0);
    ASSERT_NE(table->withSerial("X9"), nullptr);
    EXPECT_EQ(table->withSerial("X9")->name, "");
    EXPECT_EQ(table->withSerial("X9")->offset, 2);
    // A sensor without a name is not found by the empty one.
    EXPECT_EQ(table->named(""), nullptr);
    EXPECT_EQ(table->withSerial("5d8a3f21"), nullptr);
}

TEST(SensorTable, EmptyFileIsAnEmptyTable) {
    for (const char* text : {"", "# nothing yet\n", "[sensors]\n"}) {
        SCOPED_TRACE(text);
        auto table = parseSensorTable(text, "t.toml");
        ASSERT_TRUE(table) << table.error();
        EXPECT_TRUE(table->sensors.empty());
    }
}

TEST(SensorTable, NameLimitsCountCharactersNotBytes) {
    // 64 characters of two bytes each is a valid name; 65 is not.
    std::string name;
    for (int i = 0; i < 64; ++i)
        name += "\xC3\xA9";
    auto table = parseSensorTable("[sensors.A]\nname = \"" + name + "\"\n", "t.toml");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->sensors[0].name, name);
    EXPECT_FALSE(parseSensorTable("[sensors.A]\nname = \"" + name + "e\"\n", "t.toml"));
}

struct tableError {
    const char* name;
    const char* text;
    // The whole line; for what toml++ finds, the reason is its own, and only the file
    // and the line are ours.
    const char* error;
};
void PrintTo(const tableError& c, std::ostream* os) {
    *os << c.name;
}

class sensorTableErrors : public ::testing::TestWithParam<tableError> {};

TEST_P(sensorTableErrors, NameTheFileTheLineAndTheReason) {
    auto table = parseSensorTable(GetParam().text, "/etc/zepral6n/sensors.toml");
    ASSERT_FALSE(table);
    const std::string want = GetParam().error;
    if (want.back() == ' ')
        EXPECT_EQ(table.error().substr(0, want.size()), want) << table.error();
    else
        EXPECT_EQ(table.error(), want);
    EXPECT_EQ(table.error().find('\n'), std::string::npos);
}

const tableError tableErrors[] = {
    {"NotToml", "[sensors.A]\nname = \"x\"\nname =\n", "/etc/zepral6n/sensors.toml:3: "},
    {"SerialTwice", "[sensors.A]\nname = \"x\"\n\n[sensors.A]\n", "/etc/zepral6n/sensors.toml:4: "},
    {"SerialTwiceQuoted", "[sensors.A]\n[sensors.\"A\"]\n", "/etc/zepral6n/sensors.toml:2: "},
    {"SerialTwiceDotted", "[sensors]\nA.name = \"x\"\n\"A\".offset = 1\n[sensors.A]\n",
     "/etc/zepral6n/sensors.toml:4: "},
    {"NameTwice", "[sensors.B]\nname = \"Freezer\"\n[sensors.A]\noffset = 1\nname = \"Freezer\"\n",
     "/etc/zepral6n/sensors.toml:5: the name \"Freezer\" is already that of sensor \"B\""},
    {"UnknownSensorKey", "[sensors.A]\nname = \"x\"\nofset = 1\n",
     "/etc/zepral6n/sensors.toml:3: unknown key \"ofset\" (a sensor has name and offset)"},
    {"UnknownTopKey", "\n\nsensor = 1\n",
     "/etc/zepral6n/sensors.toml:3: unknown key \"sensor\" (the file holds [sensors.SERIAL] "
     "tables)"},
    {"UnknownTopTable", "[sensors.A]\n[sensor.B]\n",
     "/etc/zepral6n/sensors.toml:2: unknown key \"sensor\" (the file holds [sensors.SERIAL] "
     "tables)"},
    {"SensorsNotATable", "sensors = [1, 2]\n",
     "/etc/zepral6n/sensors.toml:1: sensors must be a table of sensors by serial number"},
    {"SensorNotATable", "[sensors]\nA = \"Freezer\"\n",
     "/etc/zepral6n/sensors.toml:2: sensors.\"A\" must be a table of name and offset"},
    {"NameNotAString", "[sensors.A]\nname = 12\n",
     "/etc/zepral6n/sensors.toml:2: name must be a string"},
    {"NameEmpty", "[sensors.A]\n\nname = \"\"\n",
     "/etc/zepral6n/sensors.toml:3: name must have 1 to 64 characters"},
    {"NameTooLong",
     "[sensors.A]\nname = \"12345678901234567890123456789012345678901234567890123456789012345\"\n",
     "/etc/zepral6n/sensors.toml:2: name must have 1 to 64 characters"},
    {"NameWithTab", "[sensors.A]\nname = \"a\\tb\"\n",
     "/etc/zepral6n/sensors.toml:2: name must not hold control characters"},
    {"NameWithC1Control", "[sensors.A]\nname = \"a\\u0085b\"\n",
     "/etc/zepral6n/sensors.toml:2: name must not hold control characters"},
    {"OffsetNotANumber", "[sensors.A]\noffset = \"-0.4\"\n",
     "/etc/zepral6n/sensors.toml:2: offset must be a number"},
    {"OffsetBoolean", "[sensors.A]\noffset = true\n",
     "/etc/zepral6n/sensors.toml:2: offset must be a number"},
    {"OffsetTooLarge", "[sensors.A]\noffset = 20.01\n",
     "/etc/zepral6n/sensors.toml:2: offset must be from -20 to 20"},
    {"OffsetTooSmall", "[sensors.A]\noffset = -21\n",
     "/etc/zepral6n/sensors.toml:2: offset must be from -20 to 20"},
    {"OffsetNan", "[sensors.A]\noffset = nan\n",
     "/etc/zepral6n/sensors.toml:2: offset must be from -20 to 20"},
    {"OffsetInfinite", "[sensors.A]\noffset = -inf\n",
     "/etc/zepral6n/sensors.toml:2: offset must be from -20 to 20"},
    {"EmptySerial", "[sensors.\"\"]\nname = \"x\"\n",
     "/etc/zepral6n/sensors.toml:1: a sensor's serial number cannot be empty"},
    {"NotUtf8", "[sensors.A]\nname = \"\xFF\"\n", "/etc/zepral6n/sensors.toml:2: "},
};

INSTANTIATE_TEST_SUITE_P(, sensorTableErrors, ::testing::ValuesIn(tableErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SensorTable, EdgesOfTheOffsetAreAllowed) {
    auto table = parseSensorTable("[sensors.A]\noffset = -20\n[sensors.B]\noffset = 20.0\n", "t");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->withSerial("A")->offset, -20);
    EXPECT_EQ(table->withSerial("B")->offset, 20);
}

TEST(SensorTable, FileThatCannotBeReadSaysWhy) {
    zepral::testing::tempDir dir;
    auto missing = readSensorTable(dir / "none.toml");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(),
              "cannot open " + (dir / "none.toml") + ": No such file or directory");
    auto directory = readSensorTable(dir.path().string());
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), "cannot read " + dir.path().string() + ": Is a directory");

    dir.write("s.toml", "[sensors.A]\nname = 'Freezer'\n");
    auto table = readSensorTable(dir / "s.toml");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->withSerial("A")->name, "Freezer");
    auto empty = readSensorTable("/dev/null");
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_TRUE(empty->sensors.empty());
}

} // namespace
} // namespace zepral
