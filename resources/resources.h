#pragma once
// Files compiled into the program.
#include <span>

namespace zepral {

// icon.png: the 512 by 512 RGBA application icon.
extern const std::span<const unsigned char> resourceIconPng;

} // namespace zepral
