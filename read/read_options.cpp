#include "read/read_options.h"

#include "read/mqtt/mqtt_topics.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace zepral {
namespace {

using std::chrono::microseconds;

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

failure badValue(const std::string& option, const std::string& value, const char* wanted) {
    return {option + " " + wanted + ", not \"" + value + "\""};
}

} // namespace

outcome<readOptions> parseReadOptions(std::span<const std::string> args) {
    readOptions o;
    // What --mqtt sets for itself unless the command line says otherwise.
    bool countGiven = false, intervalGiven = false, formatGiven = false;
    std::string mqttOnly; // the first option that needs --mqtt
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> attached;
        if (auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            attached = option.substr(eq + 1);
            option.resize(eq);
        }
        if (option == "--help" || option == "--version" || option == "--all" ||
            option == "--check") {
            if (attached)
                return failure{option + " takes no value"};
            (option == "--help"      ? o.help
             : option == "--version" ? o.version
             : option == "--all"     ? o.all
                                     : o.check) = true;
            continue;
        }
        const bool takesValue =
            option == "--port" || option == "--serial" || option == "--name" ||
            option == "--sensors" || option == "--count" || option == "--interval" ||
            option == "--timeout" || option == "--format" || option == "--output" ||
            option == "--unit" || option == "--warning" || option == "--critical" ||
            option == "--mqtt" || option == "--mqtt-password-file" || option == "--mqtt-ca" ||
            option == "--mqtt-topic" || option == "--mqtt-discovery-prefix";
        if (!takesValue) {
            if (option.rfind("-", 0) == 0)
                return failure{"unknown option \"" + args[i] + "\""};
            return failure{"unexpected argument \"" + args[i] + "\""};
        }
        if (!attached && i + 1 == args.size())
            return failure{option + " needs a value"};
        const std::string value = attached ? *attached : args[++i];

        if (option == "--port") {
            if (value.empty())
                return failure{"--port needs a device path"};
            o.port = value;
        } else if (option == "--serial") {
            if (value.empty())
                return failure{"--serial needs a serial number"};
            o.serial = value;
        } else if (option == "--name") {
            if (value.empty())
                return failure{"--name needs a sensor's name"};
            o.name = value;
        } else if (option == "--sensors") {
            if (value.empty())
                return failure{"--sensors needs a file name"};
            o.sensors = value;
        } else if (option == "--unit") {
            if (value != "celsius" && value != "fahrenheit")
                return badValue(option, value, "is celsius or fahrenheit");
            o.unit = value == "celsius" ? temperatureUnit::celsius : temperatureUnit::fahrenheit;
        } else if (option == "--warning" || option == "--critical") {
            auto range = parseCheckRange(value);
            if (!range)
                return failure{option + ": " + range.error()};
            (option == "--warning" ? o.warning : o.critical) = *range;
        } else if (option == "--count") {
            auto n = wholeNumber(value);
            if (!n)
                return badValue(option, value, "needs a whole number, 0 or more");
            o.count = *n;
            countGiven = true;
        } else if (option == "--interval") {
            auto s = decimalSeconds(value);
            if (!s || *s < microseconds(100'000))
                return badValue(option, value, "needs a number of seconds, at least 0.1");
            o.interval = *s;
            intervalGiven = true;
        } else if (option == "--timeout") {
            auto s = decimalSeconds(value);
            if (!s || *s < microseconds(1000) || *s > std::chrono::hours(1))
                return badValue(option, value, "needs a number of seconds from 0.001 to 3600");
            o.timeout = *s;
        } else if (option == "--format") {
            const readingFormat* f = formatNamed(value);
            if (f == nullptr)
                return badValue(option, value, ("is one of " + formatNames(", ", ", ")).c_str());
            o.format = f;
            formatGiven = true;
        } else if (option == "--mqtt") {
            auto url = parseMqttUrl(value);
            if (!url)
                return failure{url.error()};
            o.mqtt = std::move(*url);
        } else if (option == "--mqtt-password-file" || option == "--mqtt-ca") {
            if (value.empty())
                return failure{option + " needs a file name"};
            (option == "--mqtt-ca" ? o.mqttCa : o.mqttPasswordFile) = value;
            if (mqttOnly.empty())
                mqttOnly = option;
        } else if (option == "--mqtt-topic" || option == "--mqtt-discovery-prefix") {
            if (auto problem = topicPrefixProblem(value); !problem.empty())
                return failure{option + " " + problem};
            (option == "--mqtt-topic" ? o.mqttTopic : o.mqttDiscoveryPrefix) = value;
            if (mqttOnly.empty())
                mqttOnly = option;
        } else {
            if (value.empty())
                return failure{"--output needs a file name"};
            o.output = value;
        }
    }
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
        if (!mqttOnly.empty())
            return failure{mqttOnly + " goes with --mqtt"};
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

bool asksForCheck(std::span<const std::string> args) {
    return std::find(args.begin(), args.end(), "--check") != args.end();
}

std::string readUsage() {
    return std::string("Usage: ") + readProgram +
           " [--port PATH | --serial TEXT | --name NAME | --all] [--sensors FILE] [--count N]"
           " [--interval SECONDS] [--timeout SECONDS]"
           " [--format " + formatNames("|", "|") + "] [--unit celsius|fahrenheit]"
           " [--output FILE] | --check [--warning RANGE] [--critical RANGE] ... | --mqtt URL ...";
}

std::string readHelp() {
    return readUsage() + "\n"
                         "Reads the temperature from a ZEPRAL-6N sensor.\n"
                         "\n"
                         "  --port PATH         the sensor's port (default: the one sensor found)\n"
                         "  --serial TEXT       the sensor with this USB serial number\n"
                         "  --name NAME         the sensor of this name in the sensor table\n"
                         "  --all               every sensor found, at every reading, and every "
                         "sensor\n"
                         "                      of the table\n"
                         "  --sensors FILE      the sensor table (default: "
                         "/etc/zepral6n/sensors.toml,\n"
                         "                      when it exists)\n"
                         "  --count N           N readings, 0 for until stopped (default 1)\n"
                         "  --interval SECONDS  one reading every SECONDS, at least 0.1 "
                         "(default 1)\n"
                         "  --timeout SECONDS   how long to wait for a reply, 0.001 to 3600 "
                         "(default 2)\n"
                         "  --format FORMAT     text (default), value, csv, json, prometheus or "
                         "influx\n"
                         "  --unit UNIT         celsius (default) or fahrenheit, for text, value, "
                         "csv,\n"
                         "                      json and --check\n"
                         "  --output FILE       replace FILE atomically at every reading "
                         "(prometheus),\n"
                         "                      or append to it (the other formats); a device "
                         "or FIFO\n"
                         "                      is written in place\n"
                         "  --check             a monitoring plugin's check: one line, exit "
                         "status 0 OK,\n"
                         "                      1 WARNING, 2 CRITICAL, 3 UNKNOWN\n"
                         "  --warning RANGE     WARNING outside RANGE (28, 10:28, ~:28, 10:, "
                         "@10:20)\n"
                         "  --critical RANGE    CRITICAL outside RANGE\n"
                         "  --mqtt URL          publish every sensor to an MQTT broker until "
                         "stopped\n"
                         "                      (mqtt://[USER@]HOST[:PORT] or mqtts://...; "
                         "interval 60)\n"
                         "  --mqtt-password-file FILE  the broker's password, alone in a file\n"
                         "                      that others cannot read\n"
                         "  --mqtt-ca FILE      the CA of an mqtts broker (default: the system's)\n"
                         "  --mqtt-topic PREFIX the topics' prefix (default zepral6n)\n"
                         "  --mqtt-discovery-prefix PREFIX  Home Assistant's (default "
                         "homeassistant)\n"
                         "  --help, --version\n"
                         "\n"
                         "Exit status: 0 every reading succeeded, 1 usage error, 2 no port could "
                         "be used,\n"
                         "3 no reply in time, 4 a reply that is not a reading, 5 the readings "
                         "could not\n"
                         "be written (FILE or standard output); --count 0 goes on after "
                         "failures.\n";
}

} // namespace zepral
