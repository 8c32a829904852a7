// The window-system platform that start-up sets for the toolkit, from the environment
// the program was started with.
#include "startup/platform_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zepral {
namespace {

using maybeText = std::optional<std::string>; // nullopt: not in the environment

// Gives nullopt for an unset variable, so an unset variable and one set to empty stay distinct,
// which the rows depend on.
maybeText variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? maybeText() : maybeText(value);
}

void setVariable(const char* name, const maybeText& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// Puts the two variables back as the test found them.
class platformChoice : public ::testing::Test {
  protected:
    // Restores both variables after the test. The members read them when the fixture is built,
    // before the test body runs.
    void TearDown() override {
        setVariable("QT_QPA_PLATFORM", platform_);
        setVariable("DISPLAY", display_);
    }

  private:
    maybeText platform_ = variable("QT_QPA_PLATFORM");
    maybeText display_ = variable("DISPLAY");
};

TEST_F(platformChoice, X11WhenThereIsADisplayAndTheUserChoseNothing) {
    const maybeText x11ThenWayland = "xcb;wayland";
    // Per the rows, the platform becomes "xcb;wayland" only when it is unset or empty and DISPLAY
    // is non-empty. Otherwise it stays as found, so an empty one with no display stays empty and
    // an unset one stays unset. DISPLAY is never changed.
    struct row {
        const char* name;
        maybeText platform, display, chosen;
    } rows[] = {
        {"unset, with a display", {}, ":0", x11ThenWayland},
        {"empty, with a display", "", ":0", x11ThenWayland},
        {"unset, no display", {}, {}, {}},
        {"unset, empty display", {}, "", {}},
        {"empty, no display", "", {}, ""},
        {"the user's Wayland", "wayland", ":0", "wayland"},
        {"the user's X11", "xcb", ":0", "xcb"},
        {"the user's offscreen, no display", "offscreen", {}, "offscreen"},
    };
    for (const auto& r : rows) {
        // Names the failing row, since all rows run in this one test.
        SCOPED_TRACE(r.name);
        setVariable("QT_QPA_PLATFORM", r.platform);
        setVariable("DISPLAY", r.display);
        choosePlatform();
        EXPECT_EQ(variable("QT_QPA_PLATFORM"), r.chosen);
        EXPECT_EQ(variable("DISPLAY"), r.display);
    }
}

} // namespace
} // namespace zepral
