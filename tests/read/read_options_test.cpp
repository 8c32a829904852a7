/*
 * Checks the read command's option parsing, its one-line usage and its help text. The
 * parameterized table holds command lines that are either accepted, with a lambda checking the
 * resulting readOptions, or refused, with a fragment the error must contain. Later tests walk
 * readOptionTable and readingFormats, and require each row and format to show in the usage line
 * and in the help. Each option's wrapped description is joined back together by describedAs, which
 * relies on descriptions starting at a fixed column. The last test pins the whole help text, so
 * any change in wording or wrapping must be made there as well.
 */
#include "read/read_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace zepral {
namespace {

using namespace std::chrono_literals;

// One command line of the table: exactly one of check and error is set.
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

// args is passed without a program name, so the parser sees only the options.
TEST_P(optionsTable, ParsesOrSaysWhatIsWrong) {
    const optionsCase& c = GetParam();
    auto got = parseReadOptions(c.args);
    if (c.error) {
        ASSERT_FALSE(got) << "accepted";
        EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
        return;
    }
    ASSERT_TRUE(got) << got.error();
    // Only accepted rows reach this; refused rows leave check empty, and calling an empty
    // std::function would throw.
    c.check(*got);
}

// Durations are decimal seconds turned into exact units: "0.2" gives 200ms, "1.25" gives 1250ms
// and "0.0015" gives 1500us. Refused rows show the limits: interval at least 0.1, timeout from
// 0.001 to 3600, and no exponent, comma or trailing point.
const optionsCase optionsCases[] = {
    {"NoOptionsIsOneTextReadingOfTheFoundSensor",
     {},
     [](const readOptions& o) {
         // With no options, an empty port means the one sensor that is found; one text reading
         // with a two-second timeout.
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
         // "0.2" seconds parses to exactly 200ms, with no floating-point rounding.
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
         // 0.1 is the least interval accepted, as IntervalBelowTheLeast shows with 0.09; ".25"
         // needs no leading zero.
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
         // Precision goes below a millisecond: 0.0015 seconds is 1500us.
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
         // --all sets neither port nor serial, which is why it can be refused next to them.
         EXPECT_TRUE(o.all);
         EXPECT_EQ(o.port, "");
         EXPECT_EQ(o.serial, "");
     },
     nullptr},
    {"SerialNumber",
     {"--serial=SN 12"},
     [](const readOptions& o) {
         // A value after '=' is taken whole, inner space included.
         EXPECT_EQ(o.serial, "SN 12");
         EXPECT_FALSE(o.all);
     },
     nullptr},
    {"Help", {"--help"}, [](const readOptions& o) { EXPECT_TRUE(o.help); }, nullptr},
    {"Version", {"--version"}, [](const readOptions& o) { EXPECT_TRUE(o.version); }, nullptr},

    {"UnknownOption", {"--colour"}, nullptr, "unknown option \"--colour\""},
    {"OtherShortOptionsAreUnknown", {"-p", "/dev/ttyACM0"}, nullptr, "unknown option \"-p\""},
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
         // --check stays off unless given, even with other options set.
         EXPECT_FALSE(o.check);
     },
     nullptr},
    {"CheckWithItsRanges",
     {"--check", "--warning", "~:28", "--critical=@10:20", "--count", "1", "--all"},
     [](const readOptions& o) {
         EXPECT_TRUE(o.check);
         ASSERT_TRUE(o.warning && o.critical);
         // A range keeps the text it was given, while its parsed form has '@' set inside.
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
         // --mqtt turns on every sensor, readings until stopped and a 60-second interval, unless
         // an interval is given.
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
         // With no --mqtt-topic or --mqtt-discovery-prefix, their defaults apply.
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
    {"MqttOptionsWithoutMqttTheFirstGivenIsNamed",
     {"--mqtt-ca", "/ca", "--mqtt-discovery-prefix", "h", "--mqtt-password-file", "/pw"},
     nullptr,
     "--mqtt-ca goes with --mqtt"},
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
    {"PluginShortForms",
     {"--check", "-w", "~:28", "-c", "@10:20", "-t", "10"},
     [](const readOptions& o) {
         // -w, -c and -t are short forms of --warning, --critical and --timeout, and each takes
         // the next argument as its value.
         ASSERT_TRUE(o.warning && o.critical);
         EXPECT_EQ(o.warning->text, "~:28");
         EXPECT_EQ(o.critical->text, "@10:20");
         EXPECT_TRUE(o.critical->inside);
         EXPECT_EQ(o.timeout, 10s);
     },
     nullptr},
    {"ShortFormsTakeValuesThatLookLikeOptions",
     {"--check", "-w", "-5:28", "-c", "-10:30"},
     [](const readOptions& o) {
         ASSERT_TRUE(o.warning && o.critical);
         // "-5:28" is taken as -w's value, not as an option, and parses with a start of -5.
         EXPECT_EQ(o.warning->start, -5);
         EXPECT_EQ(o.critical->start, -10);
     },
     nullptr},
    {"ShortAndLongFormsAreOneOptionTheLaterWins",
     {"--timeout=5", "-t", "0.25", "--check", "-c", "30", "--critical", "35"},
     [](const readOptions& o) {
         // -t and --timeout are one option, so the later "-t 0.25" wins over "--timeout=5", giving
         // 250ms.
         EXPECT_EQ(o.timeout, 250ms);
         ASSERT_TRUE(o.critical);
         EXPECT_EQ(o.critical->text, "35");
     },
     nullptr},
    {"ShortTimeoutWithoutCheck",
     {"-t", "0.5"},
     [](const readOptions& o) {
         // -t alone does not imply --check.
         EXPECT_EQ(o.timeout, 500ms);
         EXPECT_FALSE(o.check);
     },
     nullptr},
    {"ShortFormWithoutItsValue", {"--check", "-t"}, nullptr, "--timeout needs a value"},
    {"ShortFormOutOfRange",
     {"-t", "0"},
     nullptr,
     "--timeout needs a number of seconds from 0.001 to 3600, not \"0\""},
    {"ShortThresholdWithoutCheck", {"-w", "28"}, nullptr, "--warning is a threshold of --check"},
    {"ShortFormBadRange", {"--check", "-c", "30:20"}, nullptr, "--critical: \"30:20\" is not"},
    {"ShortFormWithAnEqualsSign", {"-t=5"}, nullptr, "unknown option \"-t=5\""},
    {"ShortFormsDoNotCombine", {"--check", "-wc", "28"}, nullptr, "unknown option \"-wc\""},
    {"ShortFormsAreCaseSensitive", {"-T", "5"}, nullptr, "unknown option \"-T\""},
    {"MqttWithASensorTable",
     {"--mqtt", "mqtt://h", "--sensors", "/etc/s.toml"},
     [](const readOptions& o) {
         // --sensors is allowed with --mqtt and keeps --all set.
         EXPECT_EQ(o.sensors, "/etc/s.toml");
         EXPECT_TRUE(o.all);
     },
     nullptr},
};

// Named by each row's name under the ReadOptions prefix.
INSTANTIATE_TEST_SUITE_P(ReadOptions, optionsTable, ::testing::ValuesIn(optionsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadOptions, UsageLineNamesEveryOption) {
    const std::string usage = readUsage();
    // rfind at position 0 checks for a prefix: the usage begins with the program's name.
    EXPECT_EQ(usage.rfind("Usage: zepral6n-read ", 0), 0u) << usage;
    for (const char* option :
         {"--port", "--serial", "--name", "--all", "--sensors", "--count", "--interval",
          "--timeout", "--format", "--unit", "--output", "--check", "--warning", "--critical"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    // readUsage is the single-line form; the help wraps it over several lines.
    EXPECT_EQ(usage.find('\n'), std::string::npos) << "one line";
}

// Splits the help at newlines; getline yields no empty piece after the final newline.
std::vector<std::string> helpLines() {
    std::vector<std::string> lines;
    std::istringstream in(readHelp());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Where every option's description begins in the help.
constexpr std::size_t descriptionColumn = 27;

// The description of the option written as label ("-t, --timeout SECONDS"), joined
// back from the lines it is wrapped over; "" when the help has no such option.
std::string describedAs(const std::vector<std::string>& lines, const std::string& label) {
    // Takes the first line whose text, after its indentation, starts with the label.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t at = lines[i].find_first_not_of(' ');
        // Skips lines where the label is only the start of a longer word, so it must be followed
        // by a space or by the end of the line.
        if (at == std::string::npos || lines[i].compare(at, label.size(), label) != 0 ||
            (lines[i].size() > at + label.size() && lines[i][at + label.size()] != ' '))
            continue;
        // Beside the option when it leaves room, else on the line after it.
        std::size_t first = i;
        // A label that fills its line has its description on the next one. For example,
        // "--mqtt-password-file FILE" starts at column 6 and is 25 characters long, which reaches
        // past column 27.
        if (lines[i].size() == at + label.size())
            ++first;
        else
            EXPECT_EQ(lines[i].find_first_not_of(' ', at + label.size()), descriptionColumn)
                << lines[i];
        std::string description;
        for (std::size_t j = first; j < lines.size(); ++j) {
            // Continuation lines are those indented exactly to the column. The option's own line
            // (j == i) is taken whatever its indentation, and a blank line or the next option ends
            // the description.
            const bool inColumn = lines[j].size() > descriptionColumn &&
                                  lines[j].find_first_not_of(' ') == descriptionColumn;
            if (j > i && !inColumn)
                break;
            // The indentation is cut off and the pieces are joined by single spaces. "the sensor
            // table (default:" and "/etc/zepral6n/sensors.toml, when it exists)" give one
            // sentence.
            description += (description.empty() ? "" : " ") + lines[j].substr(descriptionColumn);
        }
        return description;
    }
    // An empty result also means "not found"; rows with an empty help are checked another way.
    return "";
}

// Builds the label as the help writes it, such as "-t, --timeout SECONDS" or "--port PATH"; a
// letter of 0 means the option has no short form.
std::string helpLabel(const readOption& row) {
    std::string label = row.letter != 0 ? std::string{'-', row.letter, ',', ' '} : "";
    label += row.name;
    if (!row.value.empty())
        label += " " + std::string(row.value);
    return label;
}

// A row of the table is all it takes for an option to be parsed, in the usage line and
// in the help, with its whole description.
TEST(ReadOptions, EveryRowShowsInTheUsageLineAndTheHelp) {
    const std::string usage = readUsage();
    const std::vector<std::string> lines = helpLines();
    const std::string help = readHelp();
    for (const readOption& row : readOptionTable()) {
        SCOPED_TRACE(std::string(row.name));
        // The usage spells short forms with a bar, as in "-t|--timeout SECONDS", and shows a row's
        // choices instead of its value name, as in "--format text|value|...".
        std::string spelled = row.letter != 0 ? std::string{'-', row.letter, '|'} : "";
        spelled += row.name;
        if (!row.value.empty())
            spelled += " " + (row.choices.empty() ? std::string(row.value) : row.choices);
        // Rows in the alone group need not appear in the usage line.
        if (row.group != optionGroup::alone) {
            EXPECT_NE(usage.find(spelled), std::string::npos) << usage;
        }
        // Rows without help text need only their label somewhere in the help; the others must have
        // their whole description match.
        if (row.help.empty()) {
            EXPECT_NE(help.find(helpLabel(row)), std::string::npos);
        } else {
            EXPECT_EQ(describedAs(lines, helpLabel(row)), row.help);
        }
    }
    // Every help line fits in 79 columns and has no trailing space.
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 79u) << line;
        EXPECT_TRUE(line.empty() || line.back() != ' ') << "trailing space: " << line;
    }
}

TEST(ReadOptions, EveryFormatShowsInTheUsageLineAndTheHelp) {
    const std::string usage = readUsage();
    // Finds the choices between "[--format " and the next ']' in the usage.
    const auto choicesAt = usage.find("[--format ") + std::string("[--format ").size();
    const std::string choices =
        "|" + usage.substr(choicesAt, usage.find(']', choicesAt) - choicesAt) + "|";
    // Spaces around the description let a name match at its start or end like any other.
    const std::string described = " " + describedAs(helpLines(), "--format FORMAT") + " ";
    for (const readingFormat* f : readingFormats()) {
        const std::string name(f->name);
        EXPECT_NE(choices.find("|" + name + "|"), std::string::npos) << name << " in " << usage;
        // The default format must be followed directly by " (default)", as in "text (default)".
        const std::string listed = f == &defaultFormat() ? " " + name + " (default)" : " " + name;
        EXPECT_NE(described.find(listed), std::string::npos) << name << " in " << described;
    }
}

// Pins the help word for word: the wrapped usage, descriptions in the column from 27, and the exit
// statuses.
TEST(ReadOptions, HelpWrapsWholePhrasesInOneColumn) {
    EXPECT_EQ(readHelp(),
              R"help(Usage: zepral6n-read [--port PATH | --serial TEXT | --name NAME | --all]
                     [--sensors FILE] [--count N] [--interval SECONDS]
                     [-t|--timeout SECONDS]
                     [--format text|value|csv|json|prometheus|influx]
                     [--unit celsius|fahrenheit] [--output FILE]
                     | --check [-w|--warning RANGE] [-c|--critical RANGE] ...
                     | --mqtt URL [--mqtt-password-file FILE] [--mqtt-ca FILE]
                     [--mqtt-topic PREFIX] [--mqtt-discovery-prefix PREFIX] ...
Reads the temperature from a ZEPRAL-6N sensor.

      --port PATH          the sensor's port (default: the one sensor found)
      --serial TEXT        the sensor with this USB serial number
      --name NAME          the sensor of this name in the sensor table
      --all                every sensor found, at every reading,
                           and every sensor of the table
      --sensors FILE       the sensor table (default:
                           /etc/zepral6n/sensors.toml, when it exists)
      --count N            N readings, 0 for until stopped (default 1)
      --interval SECONDS   one reading every SECONDS, at least 0.1 (default 1)
  -t, --timeout SECONDS    how long to wait for the port and its reply,
                           0.001 to 3600 (default 2)
      --format FORMAT      text (default), value, csv, json,
                           prometheus or influx
      --unit UNIT          celsius (default) or fahrenheit, for text, value,
                           csv, json and --check
      --output FILE        replace FILE atomically at every reading
                           (prometheus), or append to it (the other formats);
                           a device or FIFO is written in place
      --check              a monitoring plugin's check: one line,
                           exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN
  -w, --warning RANGE      WARNING outside RANGE (28, 10:28, ~:28, 10:, @10:20)
  -c, --critical RANGE     CRITICAL outside RANGE
      --mqtt URL           publish every sensor to an MQTT broker until stopped
                           (mqtt://[USER@]HOST[:PORT] or mqtts://...;
                           interval 60)
      --mqtt-password-file FILE
                           the broker's password,
                           alone in a file that others cannot read
      --mqtt-ca FILE       the CA of an mqtts broker (default: the system's)
      --mqtt-topic PREFIX  the topics' prefix (default zepral6n)
      --mqtt-discovery-prefix PREFIX
                           Home Assistant's (default homeassistant)
      --help, --version

Exit status: 0 every reading succeeded, 1 usage error, 2 no port could be used,
3 no reply in time, 4 a reply that is not a reading,
5 the readings could not be written (FILE or standard output);
--count 0 goes on after failures.
)help");
}

} // namespace
} // namespace zepral
