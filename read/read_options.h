#pragma once
// The command line of zepral6n-read.
#include "link/outcome.h"
#include "read/check/check_range.h"
#include "read/formats/format.h"
#include "read/formats/temperature.h"
#include "read/mqtt/mqtt_url.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zepral {

inline constexpr const char* readProgram = "zepral6n-read";

struct readOptions {
    std::string port;        // empty: the one sensor that the port listing finds
    std::string serial;      // not empty: the sensor with this USB serial number
    std::string name;        // not empty: the sensor of this name in the sensor table
    std::string sensors;     // the sensor table; empty: the default one, when it exists
    bool all = false;        // every sensor that the port listing finds
    std::uint64_t count = 1; // 0: until stopped
    std::chrono::microseconds interval{std::chrono::seconds(1)};
    std::chrono::microseconds timeout{std::chrono::seconds(2)};
    const readingFormat* format = &defaultFormat();
    std::string output; // empty: standard output
    temperatureUnit unit = temperatureUnit::celsius;
    // A monitoring plugin's run: one reading, its state in the output and the exit status.
    bool check = false;
    std::optional<checkRange> warning;
    std::optional<checkRange> critical;
    // --mqtt: every reading published to this broker instead, until stopped.
    std::optional<mqttUrl> mqtt;
    std::string mqttPasswordFile; // empty: no password
    std::string mqttCa;           // mqtts: empty for the system's CA store
    std::string mqttTopic = "zepral6n";
    std::string mqttDiscoveryPrefix = "homeassistant";
    bool help = false;
    bool version = false;
};

// Where an option stands in the usage line: among those that choose the sensors, those
// of every reading, those of --check or of --mqtt (the first of each is the mode itself;
// the other options of --mqtt go with it only), or --help and --version, which stand
// alone.
enum class optionGroup { sensors, reading, check, mqtt, alone };

// One option of the command line, as a row of the table that the parser, the usage line
// and the help all read.
struct readOption {
    std::string_view name; // "--timeout"
    char letter = 0;       // its short form, 't' for -t; 0 for none
    // The value's placeholder ("SECONDS"); empty for an option that takes none.
    std::string_view value;
    // What the usage line writes for the value instead, such as the names it can be.
    std::string choices;
    optionGroup group = optionGroup::reading;
    std::string help; // empty: listed with the others that need no words
    // Sets the option's field from the value (empty for an option that takes none), or
    // says why it cannot; option is the row's name, for the message.
    std::optional<failure> (*apply)(readOptions&, std::string_view option,
                                    const std::string& value) = nullptr;
};

// Every option, in the order of the help; the usage line takes them group by group.
std::span<const readOption> readOptionTable();

// A failure's text says what is wrong with the command line, without the usage line.
outcome<readOptions> parseReadOptions(std::span<const std::string> args);

// Whether the command line asks for a check, even one that is not valid otherwise: its
// errors are then the plugin's output.
bool asksForCheck(std::span<const std::string> args);

std::string readUsage();
std::string readHelp();

} // namespace zepral
