#include "read/sensors/sensor_table.h"

#include "link/unique_fd.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <future>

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

// text, n times over.
std::string times(int n, const std::string& text) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

struct tableError {
    const char* name;
    std::string text;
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
    // toml++'s reason quotes the text; a line end in it is escaped, as in a key.
    {"NotTomlUpToALineEnd", "[sensors.A]\nname =n\n",
     "/etc/zepral6n/sensors.toml:2: Error while parsing floating-point: expected 'nan', saw "
     "'n\\x0a'"},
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
    {"NameWithDelete", "[sensors.A]\nname = \"a\\u007Fb\"\n",
     "/etc/zepral6n/sensors.toml:2: name must not hold control characters"},
    {"SerialWithC0Control", "\n[sensors.\"A\\u0001B\"]\nname = \"x\"\n",
     "/etc/zepral6n/sensors.toml:2: a sensor's serial number must not hold control characters"},
    {"SerialWithEscape", "[sensors]\n\"\\u001B[2J\".name = \"x\"\n",
     "/etc/zepral6n/sensors.toml:2: a sensor's serial number must not hold control characters"},
    {"SerialWithDelete", "[sensors.\"A\\u007F\"]\n",
     "/etc/zepral6n/sensors.toml:1: a sensor's serial number must not hold control characters"},
    {"SerialWithC1Control", "[sensors.\"\\u009B31m\"]\n",
     "/etc/zepral6n/sensors.toml:1: a sensor's serial number must not hold control characters"},
    // An unknown key is quoted in the message with its control characters escaped, the
    // C1 ones too, which some terminals obey.
    {"UnknownKeyWithC1Control", "[sensors.A]\n\"\\u009B2J\" = 1\n",
     "/etc/zepral6n/sensors.toml:2: unknown key \"\\xc2\\x9b2J\" (a sensor has name and offset)"},

    // Nesting that toml++ would follow to the end of the stack is refused before it
    // parses.
    {"DottedKeyTooDeep", "# 100 KB of one key\n" + times(50'000, "a.") + "a = 1\n",
     "/etc/zepral6n/sensors.toml:2: keys, tables and arrays nested more than 32 levels deep"},
    {"TableHeaderTooDeep", "[" + times(50'000, "a.") + "a]\n",
     "/etc/zepral6n/sensors.toml:1: keys, tables and arrays nested more than 32 levels deep"},
    {"ArrayOfTablesHeaderTooDeep", "[[" + times(40, "a.") + "a]]\n",
     "/etc/zepral6n/sensors.toml:1: keys, tables and arrays nested more than 32 levels deep"},
    {"HeaderAndKeyTooDeepTogether", "[" + times(16, "a.") + "a]\n" + times(16, "b.") + "b = 1\n",
     "/etc/zepral6n/sensors.toml:2: keys, tables and arrays nested more than 32 levels deep"},
    {"InlineTablesTooDeep", "a = " + times(40, "{a = ") + "1" + times(40, "}") + "\n",
     "/etc/zepral6n/sensors.toml:1: keys, tables and arrays nested more than 32 levels deep"},
    {"ArraysTooDeep", "a = " + times(40, "[") + times(40, "]") + "\n",
     "/etc/zepral6n/sensors.toml:1: keys, tables and arrays nested more than 32 levels deep"},
    // Each line on its own is shallow; the depth is carried from line to line by the
    // arrays that stay open.
    {"DottedKeysInArraysAcrossLines", "a = [\n" + times(20, "{" + times(4, "b.") + "b = [\n"),
     "/etc/zepral6n/sensors.toml:7: keys, tables and arrays nested more than 32 levels deep"},
    {"KeysAfterAMultiLineStringInAnInlineTable",
     times(20, "a.") + "a = { s = \"\"\"\n\"\"\", " + times(20, "b.") + "b = 1 }\n",
     "/etc/zepral6n/sensors.toml:2: keys, tables and arrays nested more than 32 levels deep"},
    // Four quotes end a multi-line string with one quote in it; the text after them is
    // no string.
    {"KeysAfterAStringEndingInQuotes",
     "a = { s = \"\"\"x\"\"\"\", " + times(40, "b.") + "b = 1 }\n",
     "/etc/zepral6n/sensors.toml:1: keys, tables and arrays nested more than 32 levels deep"},
    {"KeysAfterALiteralEndingInQuotes", "a = { s = '''x'''', " + times(40, "b.") + "b = 1 }\n",
     "/etc/zepral6n/sensors.toml:1: keys, tables and arrays nested more than 32 levels deep"},
    // The edge: 32 levels are let through to the parser, whose reason is then its own.
    {"DottedKeyAtTheLimit", times(31, "a.") + "a = 1\n",
     "/etc/zepral6n/sensors.toml:1: unknown key \"a\" (the file holds [sensors.SERIAL] tables)"},
    {"DottedKeyPastTheLimit", times(32, "a.") + "a = 1\n",
     "/etc/zepral6n/sensors.toml:1: keys, tables and arrays nested more than 32 levels deep"},

    // What toml++ would ask its faulty table of Unicode spaces about.
    {"NonAsciiInABareKey", "[sensor\xC3\x9Cns.A]\n",
     "/etc/zepral6n/sensors.toml:1: a character other than ASCII outside strings and comments"},
    {"NonAsciiAfterAValue", "[sensors.A]\nname = \"x\" \xC2\xA1\n",
     "/etc/zepral6n/sensors.toml:2: a character other than ASCII outside strings and comments"},
    // A quote that begins no string, read through by toml++ as part of a number.
    {"NonAsciiInAValueAfterAQuote", "[sensors.A]\noffset = +''\"\xC3\x9C\"\n",
     "/etc/zepral6n/sensors.toml:2: a character other than ASCII outside strings and comments"},
    {"NonAsciiInAValueAfterQuotesAndDots", "[sensors.A]\noffset = [+''[a.\"\xC3\x9C\"]]\n",
     "/etc/zepral6n/sensors.toml:2: a character other than ASCII outside strings and comments"},
    {"NonAsciiAfterABackslash", "[sensors.A]\nname = \"\"\"\\\xC3\x9C\"\"\"\n",
     "/etc/zepral6n/sensors.toml:2: a character other than ASCII just after a backslash in a "
     "multi-line string"},
    {"NonAsciiAfterALineEndingBackslash",
     "[sensors.A]\nname = \"\"\"a\\  \r\n\n \t\xD0\x81\"\"\"\n",
     "/etc/zepral6n/sensors.toml:4: a character other than ASCII just after a backslash in a "
     "multi-line string"},

    {"LargerThanOneMebibyte", times(1024 * 1024 / 16, "# sixteen bytes\n") + "\n",
     "/etc/zepral6n/sensors.toml: larger than 1 MiB (1048576 bytes)"},
};

INSTANTIATE_TEST_SUITE_P(, sensorTableErrors, ::testing::ValuesIn(tableErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// n sensors in one inline table on one line, each with its name and offset.
std::string sensorsOnOneLine(int n) {
    std::string out = "sensors = { ";
    for (int i = 0; i < n; ++i)
        out += (i ? ", S" : "S") + std::to_string(i) + " = { name = \"n" + std::to_string(i) +
               "\", offset = -0.4 }";
    return out + " }\n";
}

// A table of one sensor, padded with comments to size bytes.
std::string tableOfSize(std::size_t size) {
    std::string out = "[sensors.A]\nname = \"padded\"\n";
    while (out.size() + 16 <= size)
        out += "# sixteen bytes\n";
    return out + "#" + std::string(size - out.size() - 2, ' ') + "\n";
}

// What looks deep or large but is not: dots and brackets in strings and comments,
// sensors side by side on one line, a file of 1 MiB. Each row reads as a table.
struct tableAccepted {
    const char* name;
    std::string text;
    std::size_t sensors;
};
void PrintTo(const tableAccepted& c, std::ostream* os) {
    *os << c.name;
}

class sensorTablesAccepted : public ::testing::TestWithParam<tableAccepted> {};

TEST_P(sensorTablesAccepted, ReadAsTables) {
    auto table = parseSensorTable(GetParam().text, "t.toml");
    ASSERT_TRUE(table) << table.error();
    EXPECT_EQ(table->sensors.size(), GetParam().sensors);
}

const tableAccepted tablesAccepted[] = {
    {"DotsInQuotedKeys",
     "[sensors.\"" + times(60, "a.") + "\"]\n[sensors.'" + times(60, "[{.") + "']\n[sensors]\n\"" +
         times(60, "b.") + "\".offset = 1\n",
     3},
    {"DotsInNames",
     "[sensors.A]\nname = \"" + times(30, ".") + "\"\n[sensors.B]\nname = '" + times(20, "[{.") +
         "'\n[sensors.C]\nname = \"a\\\"" + times(30, ".") + "\"\n",
     3},
    {"DotsInMultiLineNames",
     "[sensors.A]\nname = \"\"\"" + times(8, ".\\\"\"\"{[") +
         "\"\"\"\"\"\n[sensors.B]\nname = '''" + times(10, ".''{[") + "'''''\n",
     2},
    {"NonAsciiInStringsAndComments",
     "[sensors.\"\xC3\x9C-1\"] # \xC3\x9C\xC2\xA1\n[sensors.'\xD0\x81']\nname = "
     "\"\"\"K\xC3\xBChl\\\n"
     "  raum \xC2\xA1\"\"\"\n[sensors.B]\nname = \"\\\"\xC3\x9C\"\n",
     3},
    {"DotsInComments", "[sensors.A] # " + times(100, "a.") + "\n# " + times(100, "[{.") + "\n", 1},
    {"ManySensorsOnOneLine", sensorsOnOneLine(200), 200},
    {"OneMebibyte", tableOfSize(1024 * 1024), 1},
};

INSTANTIATE_TEST_SUITE_P(, sensorTablesAccepted, ::testing::ValuesIn(tablesAccepted),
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

// Files that are no table, refused with one line and at once: a FIFO without a writer
// (which would block the reader for ever), a socket, a file far larger than any table.
// A device without end, /dev/zero, is a row of the end-to-end test, under a memory
// limit: here a fault would take the test's memory without bound.
struct tableFile {
    const char* name;
    std::string (*make)(const zepral::testing::tempDir& dir); // the path to read
    std::string (*error)(const std::string& path);
};
void PrintTo(const tableFile& c, std::ostream* os) {
    *os << c.name;
}

class sensorTableFiles : public ::testing::TestWithParam<tableFile> {};

TEST_P(sensorTableFiles, AreRefusedAtOnce) {
    zepral::testing::tempDir dir;
    const std::string path = GetParam().make(dir);
    ASSERT_FALSE(path.empty());
    auto reading = std::async(std::launch::async, [&] { return readSensorTable(path); });
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // A writer that comes and goes ends the wait of a reader stuck on the FIFO.
        uniqueFd writer(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        writer.reset();
        FAIL() << "reading " << path << " did not end within 30 s";
    }
    auto table = reading.get();
    ASSERT_FALSE(table);
    EXPECT_EQ(table.error(), GetParam().error(path));
}

const tableFile tableFiles[] = {
    {"FifoWithoutAWriter",
     [](const zepral::testing::tempDir& dir) {
         const std::string path = dir / "sensors.toml";
         return ::mkfifo(path.c_str(), 0600) == 0 ? path : std::string();
     },
     [](const std::string& path) { return path + ": not a regular file"; }},
    {"Socket",
     [](const zepral::testing::tempDir& dir) {
         const std::string path = dir / "s";
         // The socket's file stays when its descriptor is closed.
         uniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
                        0
                    ? path
                    : std::string();
     },
     [](const std::string& path) { return "cannot open " + path + ": No such device or address"; }},
    {"LargerThanOneMebibyte",
     [](const zepral::testing::tempDir& dir) {
         dir.write("big.toml", "[sensors.A]\n" + std::string(2 * 1024 * 1024, '#') + "\n");
         return dir / "big.toml";
     },
     [](const std::string& path) { return path + ": larger than 1 MiB (1048576 bytes)"; }},
};

INSTANTIATE_TEST_SUITE_P(, sensorTableFiles, ::testing::ValuesIn(tableFiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zepral
