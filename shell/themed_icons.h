#pragma once
// The built-in icons, drawn by us as vectors in the theme's foreground colour at
// the moment they are painted, so they are crisp at any scale and follow a theme
// change without being made anew.
#include "sensor/connection.h"

#include <QIcon>

namespace zepral {

QIcon themedIcon(iconKind kind);

} // namespace zepral
