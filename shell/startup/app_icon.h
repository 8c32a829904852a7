#pragma once
// The application icon, decoded from its compiled-in PNG form.
#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

namespace zepral {

// The pixels as 32-bit ARGB values row by row, with the width and the height in front:
// the form in which the X11 window system takes a window's icon (_NET_WM_ICON).
struct decodedIcon {
    std::vector<std::uint32_t> words;

    bool isNull() const { return words.size() < 2; }
    int width() const { return isNull() ? 0 : static_cast<int>(words[0]); }
    int height() const { return isNull() ? 0 : static_cast<int>(words[1]); }
    // The pixels as a toolkit image that reads words in place: valid while words is.
    QImage image() const;
};

// The image that the PNG file pngBytes holds, or a null icon if it cannot be read. Safe
// on any thread, also before the toolkit's application exists.
decodedIcon decodeIcon(std::span<const unsigned char> pngBytes);

// The compiled-in 512 by 512 icon: decoding it takes long enough to matter at start-up,
// so main has it done beside the toolkit's own start.
decodedIcon decodeApplicationIcon();

} // namespace zepral
