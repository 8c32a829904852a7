/*
 * Checks how a broker URL is parsed and how a password file is read, mostly through parameterized
 * tables. Each URL row gives either the fields the URL must parse into or a piece of text the
 * refusal must contain. Each password row writes a file with a given mode into a fresh scratch
 * directory, then expects either its first line or a refusal. Both tables also check that no error
 * message repeats the secret text. A few plain tests cover shownUrl and files that are missing,
 * are not regular files or hold a NUL byte.
 */
#include "read/mqtt/mqtt_url.h"
#include "read/mqtt/password_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zepral {
namespace {

// One row of the URL table: the expected tls flag, user, host and port only matter when error is
// nullptr.
struct urlCase {
    const char* name;
    const char* text;
    bool tls;
    const char* user;
    const char* host;
    int port;
    const char* error; // a part of the error, or nullptr when accepted
};
// gtest would otherwise print the parameter as a byte dump; printing just the row's name keeps
// failure messages readable.
void PrintTo(const urlCase& c, std::ostream* os) {
    *os << c.name;
}

class urlTable : public ::testing::TestWithParam<urlCase> {};

TEST_P(urlTable, ParsesOrSaysWhatIsWrong) {
    const urlCase& c = GetParam();
    auto got = parseMqttUrl(c.text);
    // A non-null error marks a row that must be refused, so the parsed fields are never looked at.
    if (c.error) {
        ASSERT_FALSE(got) << "accepted";
        // Only a fragment is matched, so the wording around it can change without touching the
        // table.
        EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
        // The URL may hold a password: no error repeats it.
        EXPECT_EQ(got.error().find(c.text), std::string::npos) << got.error();
        return;
    }
    // ASSERT rather than EXPECT, because the checks below dereference got and need a value to be
    // present.
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->tls, c.tls);
    EXPECT_EQ(got->user, c.user);
    EXPECT_EQ(got->host, c.host);
    EXPECT_EQ(got->port, c.port);
}

// Rows with no port take the scheme's default port: mqtt gives 1883 and mqtts gives 8883. A user
// is percent-decoded, so "a%40b%3Ac" becomes "a@b:c". Any colon after the user counts as a
// password and is refused, even with nothing after it.
const urlCase urlCases[] = {
    {"PlainHostTakesTheMqttPort", "mqtt://broker", false, "", "broker", 1883, nullptr},
    {"TlsTakesTheMqttsPort", "mqtts://broker.lan", true, "", "broker.lan", 8883, nullptr},
    {"UserAndPort", "mqtt://ha@10.0.0.2:1884", false, "ha", "10.0.0.2", 1884, nullptr},
    {"SchemeInCapitals", "MQTTS://h", true, "", "h", 8883, nullptr},
    {"TrailingSlash", "mqtt://h:2000/", false, "", "h", 2000, nullptr},
    {"PercentEncodedUser", "mqtt://a%40b%3Ac@h", false, "a@b:c", "h", 1883, nullptr},
    {"Ipv6InBrackets", "mqtt://[::1]:1999", false, "", "::1", 1999, nullptr},
    {"Ipv6WithoutPort", "mqtts://u@[fe80::1]", true, "u", "fe80::1", 8883, nullptr},
    {"PasswordNamesTheFileOption", "mqtt://ha:s3cret@h", false, "", "", 0, "--mqtt-password-file"},
    {"EmptyPasswordIsStillAPassword", "mqtt://ha:@h", false, "", "", 0, "--mqtt-password-file"},
    {"OtherScheme", "http://h", false, "", "", 0, "mqtt://[USER@]HOST[:PORT]"},
    {"NoScheme", "broker:1883", false, "", "", 0, "mqtt://[USER@]HOST[:PORT]"},
    {"NoHost", "mqtt://", false, "", "", 0, "names no host"},
    {"NoHostAfterUser", "mqtt://u@:1883", false, "", "", 0, "names no host"},
    {"EmptyUser", "mqtt://@h", false, "", "", 0, "user name before @ is empty"},
    {"BadPercent", "mqtt://a%4@h", false, "", "", 0, "two hexadecimal digits"},
    {"PortZero", "mqtt://h:0", false, "", "", 0, "from 1 to 65535"},
    {"PortTooLarge", "mqtt://h:65536", false, "", "", 0, "from 1 to 65535"},
    {"PortNotANumber", "mqtt://h:http", false, "", "", 0, "from 1 to 65535"},
    {"EmptyPort", "mqtt://h:", false, "", "", 0, "port after : is empty"},
    {"Path", "mqtt://h/topic", false, "", "", 0, "no path"},
    {"Query", "mqtt://h?x=1", false, "", "", 0, "no path, query"},
    {"Space", "mqtt://h st", false, "", "", 0, "space or a control character"},
    {"UnclosedIpv6", "mqtt://[::1", false, "", "", 0, "closing ]"},
    {"JunkAfterIpv6", "mqtt://[::1]x", false, "", "", 0, "only :PORT"},
};

// The empty prefix plus the name generator gives each instance its row's name. gtest allows only
// letters, digits and underscores there, hence the CamelCase names.
INSTANTIATE_TEST_SUITE_P(, urlTable, ::testing::ValuesIn(urlCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The shown form always carries the port, with the scheme's default filled in, and keeps IPv6
// hosts in brackets. Dereferencing the parse result assumes these URLs are accepted.
TEST(mqttUrl, ShownWithUserHostAndPortNeverAPassword) {
    EXPECT_EQ(shownUrl(*parseMqttUrl("mqtt://ha@h")), "mqtt://ha@h:1883");
    EXPECT_EQ(shownUrl(*parseMqttUrl("mqtts://[::1]")), "mqtts://[::1]:8883");
}

// One row of the password table: content is written to the file, mode is set on it, and password
// is the expected first line.
struct passwordCase {
    const char* name;
    const char* content;
    mode_t mode;
    const char* password; // nullptr: refused
    const char* error;
};
void PrintTo(const passwordCase& c, std::ostream* os) {
    *os << c.name;
}

class passwordTable : public ::testing::TestWithParam<passwordCase> {};

TEST_P(passwordTable, ReadsTheFirstLineOrRefusesTheFile) {
    const passwordCase& c = GetParam();
    testing::tempDir dir;
    dir.write("pw", c.content);
    // chmod runs after the write so the file ends up with exactly c.mode, whatever the umask did
    // when the file was created.
    ASSERT_EQ(::chmod((dir / "pw").c_str(), c.mode), 0);
    auto got = readPasswordFile(dir / "pw");
    if (!c.password) {
        ASSERT_FALSE(got) << "accepted";
        EXPECT_NE(got.error().find(c.error), std::string::npos) << got.error();
        // Very short contents are skipped. find of an empty string always matches at 0, and a one-
        // or two-character text could turn up in any message by chance.
        if (std::string(c.content).size() > 2) {
            EXPECT_EQ(got.error().find(c.content), std::string::npos) << got.error();
        }
        return;
    }
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, c.password);
}

// Group read (0640) is accepted and any bit for others (0644, 0604) is refused. Only the first
// line counts, its \r\n end is dropped and inner or edge spaces are kept.
const passwordCase passwordCases[] = {
    {"OwnerOnly", "s3cret\n", 0600, "s3cret", nullptr},
    {"GroupMayRead", "s3cret", 0640, "s3cret", nullptr},
    {"CarriageReturnLineEnd", "s3cret\r\n", 0400, "s3cret", nullptr},
    {"OnlyTheFirstLine", "s3cret\nsecond line\n", 0600, "s3cret", nullptr},
    {"SpacesAreKept", " a b \n", 0600, " a b ", nullptr},
    {"ReadableByOthers", "s3cret\n", 0644, nullptr, "readable by others (mode 0644)"},
    {"OnlyReadableByOthers", "s3cret\n", 0604, nullptr, "readable by others"},
    {"Empty", "", 0600, nullptr, "first line is empty"},
    {"EmptyFirstLine", "\ns3cret\n", 0600, nullptr, "first line is empty"},
};

INSTANTIATE_TEST_SUITE_P(, passwordTable, ::testing::ValuesIn(passwordCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(passwordFile, MissingFileDirectoryAndFifoAreRefusedNamingTheOption) {
    testing::tempDir dir;
    auto missing = readPasswordFile(dir / "none");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
    // rfind with position 0 tests for a prefix: every failure begins with the option's name.
    EXPECT_EQ(missing.error().rfind("--mqtt-password-file: ", 0), 0u) << missing.error();
    // A FIFO with no writer would hold the open for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    auto fifo = readPasswordFile(dir / "fifo");
    ASSERT_FALSE(fifo);
    EXPECT_NE(fifo.error().find("not a regular file"), std::string::npos) << fifo.error();
    // The directory is made 0700 so nothing about its mode could lead to a refusal, and only its
    // type decides it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0700), 0);
    auto directory = readPasswordFile(dir.path().string());
    ASSERT_FALSE(directory);
    EXPECT_NE(directory.error().find("not a regular file"), std::string::npos) << directory.error();
}

TEST(passwordFile, NulByteIsRefused) {
    testing::tempDir dir;
    // Built with an explicit length so the embedded NUL is kept; constructing from the literal
    // alone would stop at it.
    dir.write("pw", std::string("ab\0cd", 5));
    ASSERT_EQ(::chmod((dir / "pw").c_str(), 0600), 0);
    auto got = readPasswordFile(dir / "pw");
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().find("NUL"), std::string::npos) << got.error();
}

} // namespace
} // namespace zepral
