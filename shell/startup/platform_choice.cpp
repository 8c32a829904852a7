/*
 * Puts X11 ahead of Wayland when an X display is named and the user set no platform.
 */
#include "startup/platform_choice.h"

#include <cstdlib>

namespace zepral {
namespace {

bool given(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

} // namespace

void choosePlatform() {
    if (!given("QT_QPA_PLATFORM") && given("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "xcb;wayland", 1);
}

} // namespace zepral
