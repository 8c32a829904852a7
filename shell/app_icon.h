#pragma once
// The application icon, decoded from its compiled-in PNG form.
#include <QImage>

namespace zepral {

// The 512 by 512 icon as 32-bit ARGB, or a null image if the PNG cannot be read. Safe
// on any thread, also before the toolkit's application exists: decoding takes long
// enough to matter at start-up, so main has it done beside the toolkit's own start.
QImage decodeApplicationIcon();

} // namespace zepral
