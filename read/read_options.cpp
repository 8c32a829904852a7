#include "read/read_options.h"

#include "read/mqtt/mqtt_topics.h"
#include "read/sensors/sensor_table.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace zepral {
namespace {

using std::chrono::microseconds;
using applied = std::optional<failure>;

// Whole seconds with an optional fraction ("0.2", ".5", "15", "1.25"); no sign, no exponent,
// nothing that a locale could read differently. Digits past microseconds are dropped.
std::optional<microseconds> decimalSeconds(std::string_view text) {
    auto point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    if (whole.size() > 9 || (point != std::string_view::npos ? fraction.empty() : whole.empty()))
        return std::nullopt;
    std::int64_t us = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        us = us * 10 + (c - '0');
    }
    us *= 1'000'000;
    std::int64_t scale = 100'000;
    for (char c : fraction) {
        if (c < '0' || c > '9')
            return std::nullopt;
        us += (c - '0') * scale;
        scale /= 10;
    }
    return microseconds(us);
}

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

failure badValue(std::string_view option, const std::string& value, const std::string& wanted) {
    return {std::string(option) + " " + wanted + ", not \"" + value + "\""};
}

// A path, a serial number or a name: anything but nothing.
applied someText(std::string& field, std::string_view option, const std::string& value,
                 const char* what) {
    if (value.empty())
        return failure{std::string(option) + " needs " + what};
    field = value;
    return std::nullopt;
}

applied range(std::optional<checkRange>& field, std::string_view option, const std::string& value) {
    auto range = parseCheckRange(value);
    if (!range)
        return failure{std::string(option) + ": " + range.error()};
    field = *range;
    return std::nullopt;
}

applied topicPrefix(std::string& field, std::string_view option, const std::string& value) {
    if (auto problem = topicPrefixProblem(value); !problem.empty())
        return failure{std::string(option) + " " + problem};
    field = value;
    return std::nullopt;
}

// "text (default), value, csv, json, prometheus or influx"
std::string formatList() {
    std::string list;
    const auto formats = readingFormats();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i > 0)
            list += i + 1 == formats.size() ? " or " : ", ";
        list += formats[i]->name;
        if (formats[i] == &defaultFormat())
            list += defaultFormatMark;
    }
    return list;
}

// The formats whose file holds one slot, replaced at every reading: "prometheus".
std::string replacingFormats() {
    std::string names;
    for (const readingFormat* f : readingFormats())
        if (f->replaces)
            names += (names.empty() ? "" : " or ") + std::string(f->name);
    return names;
}

// What each option means and how it applies; which options go together is settled after
// the walk, in settle(), where every rule between them can be read at once.
std::span<const readOption> optionRows() {
// GCC 12 warns of every field a designated initializer leaves to its default, which is
// what the rows do on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    static const readOption rows[] = {
        {.name = "--port",
         .value = "PATH",
         .group = optionGroup::sensors,
         .help = "the sensor's port (default: the one sensor found)",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return someText(o.port, option, v, "a device path");
             }},
        {.name = "--serial",
         .value = "TEXT",
         .group = optionGroup::sensors,
         .help = "the sensor with this USB serial number",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return someText(o.serial, option, v, "a serial number");
             }},
        {.name = "--name",
         .value = "NAME",
         .group = optionGroup::sensors,
         .help = "the sensor of this name in the sensor table",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return someText(o.name, option, v, "a sensor's name");
             }},
        {.name = "--all",
         .group = optionGroup::sensors,
         .help = "every sensor found, at every reading, and every sensor of the table",
         .apply = [](readOptions& o, std::string_view, const std::string&) -> applied {
             o.all = true;
             return std::nullopt;
         }},
        {.name = "--sensors",
         .value = "FILE",
         .help =
             std::string("the sensor table (default: ") + defaultSensorTable + ", when it exists)",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return someText(o.sensors, option, v, "a file name");
             }},
        {.name = "--count",
         .value = "N",
         .help = "N readings, 0 for until stopped (default 1)",
         .apply = [](readOptions& o, std::string_view option, const std::string& v) -> applied {
             auto n = wholeNumber(v);
             if (!n)
                 return badValue(option, v, "needs a whole number, 0 or more");
             o.count = *n;
             return std::nullopt;
         }},
        {.name = "--interval",
         .value = "SECONDS",
         .help = "one reading every SECONDS, at least 0.1 (default 1)",
         .apply = [](readOptions& o, std::string_view option, const std::string& v) -> applied {
             auto s = decimalSeconds(v);
             if (!s || *s < microseconds(100'000))
                 return badValue(option, v, "needs a number of seconds, at least 0.1");
             o.interval = *s;
             return std::nullopt;
         }},
        // -t as every monitoring plugin has it, for the time-out its host passes.
        {.name = "--timeout",
         .letter = 't',
         .value = "SECONDS",
         .help = "how long to wait for the port and its reply, 0.001 to 3600 (default 2)",
         .apply = [](readOptions& o, std::string_view option, const std::string& v) -> applied {
             auto s = decimalSeconds(v);
             if (!s || *s < microseconds(1000) || *s > std::chrono::hours(1))
                 return badValue(option, v, "needs a number of seconds from 0.001 to 3600");
             o.timeout = *s;
             return std::nullopt;
         }},
        {.name = "--format",
         .value = "FORMAT",
         .choices = formatNames("|", "|"),
         .help = formatList(),
         .apply = [](readOptions& o, std::string_view option, const std::string& v) -> applied {
             const readingFormat* f = formatNamed(v);
             if (f == nullptr)
                 return badValue(option, v, "is one of " + formatNames(", ", ", "));
             o.format = f;
             return std::nullopt;
         }},
        {.name = "--unit",
         .value = "UNIT",
         .choices = "celsius|fahrenheit",
         .help = "celsius (default) or fahrenheit, for text, value, csv, json and --check",
         .apply = [](readOptions& o, std::string_view option, const std::string& v) -> applied {
             if (v != "celsius" && v != "fahrenheit")
                 return badValue(option, v, "is celsius or fahrenheit");
             o.unit = v == "celsius" ? temperatureUnit::celsius : temperatureUnit::fahrenheit;
             return std::nullopt;
         }},
        {.name = "--output",
         .value = "FILE",
         .help = "replace FILE atomically at every reading (" + replacingFormats() +
                 "), or append to it (the other formats); a device or FIFO is written in place",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return someText(o.output, option, v, "a file name");
             }},
        {.name = "--check",
         .group = optionGroup::check,
         .help = "a monitoring plugin's check: one line, exit status 0 OK, 1 WARNING, "
                 "2 CRITICAL, 3 UNKNOWN",
         .apply = [](readOptions& o, std::string_view, const std::string&) -> applied {
             o.check = true;
             return std::nullopt;
         }},
        {.name = "--warning",
         .letter = 'w',
         .value = "RANGE",
         .group = optionGroup::check,
         .help = "WARNING outside RANGE (28, 10:28, ~:28, 10:, @10:20)",
         .apply = [](readOptions& o, std::string_view option,
                     const std::string& v) { return range(o.warning, option, v); }},
        {.name = "--critical",
         .letter = 'c',
         .value = "RANGE",
         .group = optionGroup::check,
         .help = "CRITICAL outside RANGE",
         .apply = [](readOptions& o, std::string_view option,
                     const std::string& v) { return range(o.critical, option, v); }},
        {.name = "--mqtt",
         .value = "URL",
         .group = optionGroup::mqtt,
         .help = "publish every sensor to an MQTT broker until stopped "
                 "(mqtt://[USER@]HOST[:PORT] or mqtts://...; interval 60)",
         .apply = [](readOptions& o, std::string_view, const std::string& v) -> applied {
             auto url = parseMqttUrl(v);
             if (!url)
                 return url.why();
             o.mqtt = std::move(*url);
             return std::nullopt;
         }},
        {.name = "--mqtt-password-file",
         .value = "FILE",
         .group = optionGroup::mqtt,
         .help = "the broker's password, alone in a file that others cannot read",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return someText(o.mqttPasswordFile, option, v, "a file name");
             }},
        {.name = "--mqtt-ca",
         .value = "FILE",
         .group = optionGroup::mqtt,
         .help = "the CA of an mqtts broker (default: the system's)",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return someText(o.mqttCa, option, v, "a file name");
             }},
        {.name = "--mqtt-topic",
         .value = "PREFIX",
         .group = optionGroup::mqtt,
         .help = "the topics' prefix (default zepral6n)",
         .apply = [](readOptions& o, std::string_view option,
                     const std::string& v) { return topicPrefix(o.mqttTopic, option, v); }},
        {.name = "--mqtt-discovery-prefix",
         .value = "PREFIX",
         .group = optionGroup::mqtt,
         .help = "Home Assistant's (default homeassistant)",
         .apply =
             [](readOptions& o, std::string_view option, const std::string& v) {
                 return topicPrefix(o.mqttDiscoveryPrefix, option, v);
             }},
        {.name = "--help",
         .group = optionGroup::alone,
         .apply = [](readOptions& o, std::string_view, const std::string&) -> applied {
             o.help = true;
             return std::nullopt;
         }},
        {.name = "--version",
         .group = optionGroup::alone,
         .apply = [](readOptions& o, std::string_view, const std::string&) -> applied {
             o.version = true;
             return std::nullopt;
         }},
    };
#pragma GCC diagnostic pop
    return rows;
}

// The row of "--name" or of "-x"; nullptr for anything else.
const readOption* rowFor(std::string_view option) {
    for (const readOption& row : optionRows())
        if (option == row.name ||
            (row.letter != 0 && option.size() == 2 && option[0] == '-' && option[1] == row.letter))
            return &row;
    return nullptr;
}

// The rules between the options, and what --mqtt sets for itself unless the command line
// says otherwise; given holds the options of the command line in its order.
outcome<readOptions> settle(readOptions o, std::span<const readOption* const> given) {
    auto isGiven = [&](std::string_view name) {
        return std::any_of(given.begin(), given.end(),
                           [&](const readOption* row) { return row->name == name; });
    };
    const bool countGiven = isGiven("--count"), intervalGiven = isGiven("--interval"),
               formatGiven = isGiven("--format");
    // Each names which sensors to read; two of them at once leave it open.
    if (o.all && !o.port.empty())
        return failure{"--all reads every sensor found, so it takes no --port"};
    if (o.all && !o.serial.empty())
        return failure{"--all reads every sensor found, so it takes no --serial"};
    if (!o.port.empty() && !o.serial.empty())
        return failure{"--port and --serial both name the sensor; give one of them"};
    if (!o.name.empty() && (o.all || !o.port.empty() || !o.serial.empty()))
        return failure{"--name names the sensor; it goes with none of --port, --serial, --all"};
    // A plugin writes its one line to standard output, for one reading.
    if (o.check && formatGiven)
        return failure{"--check writes the plugin's line, so it takes no --format"};
    if (o.check && !o.output.empty())
        return failure{"--check writes to standard output, so it takes no --output"};
    if (o.check && countGiven && o.count != 1)
        return failure{"--check takes one reading: --count 1 only"};
    if (!o.check && (o.warning || o.critical))
        return failure{std::string(o.warning ? "--warning" : "--critical") +
                       " is a threshold of --check"};
    if (!o.mqtt) {
        // The first option of --mqtt's own that was given.
        for (const readOption* row : given)
            if (row->group == optionGroup::mqtt)
                return failure{std::string(row->name) + " goes with --mqtt"};
        return o;
    }
    // Publishing keeps every sensor on the broker for as long as it runs.
    if (!o.port.empty() || !o.serial.empty() || !o.name.empty())
        return failure{std::string("--mqtt publishes every sensor found, so it takes no ") +
                       (!o.port.empty()     ? "--port"
                        : !o.serial.empty() ? "--serial"
                                            : "--name")};
    if (o.check)
        return failure{"--mqtt publishes the readings, so it takes no --check"};
    // Home Assistant is told degrees Celsius, and converts for its users itself.
    if (o.unit != temperatureUnit::celsius)
        return failure{"--mqtt publishes degrees Celsius, so it takes no --unit fahrenheit"};
    if (formatGiven || !o.output.empty())
        return failure{std::string("--mqtt publishes the readings, so it takes no ") +
                       (formatGiven ? "--format" : "--output")};
    if (countGiven && o.count != 0)
        return failure{"--mqtt reads until stopped, so it takes no --count but 0"};
    if (!o.mqttPasswordFile.empty() && o.mqtt->user.empty())
        return failure{"--mqtt-password-file goes with a USER@ in the --mqtt URL"};
    if (!o.mqttCa.empty() && !o.mqtt->tls)
        return failure{"--mqtt-ca goes with an mqtts:// URL"};
    o.all = true;
    o.count = 0;
    if (!intervalGiven)
        o.interval = std::chrono::seconds(60);
    return o;
}

// "-t|--timeout SECONDS", as the usage line writes an option.
std::string usageItem(const readOption& row) {
    std::string item = row.letter != 0 ? std::string{'-', row.letter, '|'} : std::string();
    item += row.name;
    if (!row.value.empty())
        item += " " + (row.choices.empty() ? std::string(row.value) : row.choices);
    return item;
}

// The usage line's forms, each in parts that a wrapped line keeps whole: the choice of
// sensors with the options of every reading, then each mode with its own options and
// "..." for the others it takes too.
std::vector<std::vector<std::string>> usageForms() {
    std::vector<std::vector<std::string>> forms(1);
    std::string sensors;
    for (const readOption& row : optionRows())
        if (row.group == optionGroup::sensors)
            sensors += (sensors.empty() ? "[" : " | ") + usageItem(row);
    forms[0].push_back(sensors + "]");
    for (const readOption& row : optionRows())
        if (row.group == optionGroup::reading)
            forms[0].push_back("[" + usageItem(row) + "]");
    for (optionGroup mode : {optionGroup::check, optionGroup::mqtt}) {
        std::vector<std::string>& form = forms.emplace_back();
        for (const readOption& row : optionRows())
            if (row.group == mode)
                form.push_back(form.empty() ? "| " + usageItem(row) : "[" + usageItem(row) + "]");
        form.back() += " ...";
    }
    return forms;
}

// The help's lines fit an 80-column terminal, and every option's description begins in
// one column, right of all but the longest options; theirs begin on the line below.
constexpr std::size_t helpWidth = 79;
constexpr std::size_t helpColumn = 27;

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        if (end > at)
            words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// Words broken into lines of at most width characters. A line that would end inside a
// phrase ends after its last comma or semicolon instead, unless that leaves it less than
// two fifths full: "exit status 0 OK" and "prometheus or influx" stay together.
std::vector<std::string> brokenLines(std::span<const std::string> words, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t phraseEnd = 0; // in line, just past its last comma or semicolon
    for (const std::string& word : words) {
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            std::string rest;
            if (phraseEnd >= width * 2 / 5 && phraseEnd < line.size() &&
                line.size() - phraseEnd + word.size() <= width) {
                rest = line.substr(phraseEnd + 1);
                line.resize(phraseEnd);
            }
            lines.push_back(std::move(line));
            line = std::move(rest);
            phraseEnd = 0;
        }
        line += (line.empty() ? "" : " ") + word;
        if (word.back() == ',' || word.back() == ';')
            phraseEnd = line.size();
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

// lead, then the words from column on, the lines after it indented to that column; a
// lead too wide for it stands on a line of its own.
void appendWrapped(std::string& out, const std::string& lead, std::span<const std::string> words,
                   std::size_t column) {
    out += lead;
    if (lead.size() > column) {
        out.erase(out.find_last_not_of(' ') + 1);
        out += "\n" + std::string(column, ' ');
    } else {
        out += std::string(column - lead.size(), ' ');
    }
    bool first = true;
    for (const std::string& line : brokenLines(words, helpWidth - column)) {
        if (!first)
            out += std::string(column, ' ');
        out += line + "\n";
        first = false;
    }
}

// "-t, --timeout SECONDS", as the help writes an option.
std::string helpItem(const readOption& row) {
    std::string item = row.letter != 0 ? std::string{'-', row.letter, ',', ' '} : std::string();
    item += row.name;
    if (!row.value.empty())
        item += " " + std::string(row.value);
    return item;
}

// "  -t, --timeout SECONDS" and "      --port PATH": the long names under each other.
std::string helpIndent(const readOption& row) {
    return row.letter != 0 ? "  " : "      ";
}

constexpr const char* exitStatusText =
    "Exit status: 0 every reading succeeded, 1 usage error, 2 no port could be used, 3 no "
    "reply in time, 4 a reply that is not a reading, 5 the readings could not be written "
    "(FILE or standard output); --count 0 goes on after failures.";

} // namespace

std::span<const readOption> readOptionTable() {
    return optionRows();
}

outcome<readOptions> parseReadOptions(std::span<const std::string> args) {
    readOptions o;
    std::vector<const readOption*> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string_view option = arg;
        std::optional<std::string> attached;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            attached = arg.substr(eq + 1);
            option = option.substr(0, eq);
        }
        const readOption* row = rowFor(option);
        if (row == nullptr) {
            if (arg.rfind("-", 0) == 0)
                return failure{"unknown option \"" + arg + "\""};
            return failure{"unexpected argument \"" + arg + "\""};
        }
        std::string value;
        if (row->value.empty()) {
            if (attached)
                return failure{std::string(row->name) + " takes no value"};
        } else if (attached) {
            value = *attached;
        } else if (i + 1 == args.size()) {
            return failure{std::string(row->name) + " needs a value"};
        } else {
            value = args[++i];
        }
        if (auto wrong = row->apply(o, row->name, value))
            return *wrong;
        given.push_back(row);
    }
    return settle(std::move(o), given);
}

bool asksForCheck(std::span<const std::string> args) {
    return std::find(args.begin(), args.end(), "--check") != args.end();
}

std::string readUsage() {
    std::string usage = std::string("Usage: ") + readProgram;
    for (const auto& form : usageForms())
        for (const std::string& part : form)
            usage += " " + part;
    return usage;
}

std::string readHelp() {
    std::string help;
    const std::string usageLead = std::string("Usage: ") + readProgram + " ";
    // Each form on lines of its own, all from the column after the program's name.
    bool first = true;
    for (const auto& form : usageForms()) {
        appendWrapped(help, first ? usageLead : "", form, usageLead.size());
        first = false;
    }
    help += "Reads the temperature from a ZEPRAL-6N sensor.\n\n";
    std::string wordless; // the options that need no words, listed together
    for (const readOption& row : optionRows()) {
        if (!row.help.empty())
            appendWrapped(help, helpIndent(row) + helpItem(row) + "  ", wordsOf(row.help),
                          helpColumn);
        else
            wordless += (wordless.empty() ? helpIndent(row) : ", ") + helpItem(row);
    }
    if (!wordless.empty())
        help += wordless + "\n";
    help += "\n";
    appendWrapped(help, "", wordsOf(exitStatusText), 0);
    return help;
}

} // namespace zepral
