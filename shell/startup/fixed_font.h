#pragma once
// The display's font: the system's monospaced font, the toolkit's fixed-pitch system
// font. The toolkit finds the family behind that generic name by sorting every
// installed font against it, on the GUI thread and after loading the font
// configuration there; asking the configuration for its best match gives the same
// family cheaper, and can be done on another thread before the toolkit exists.
#include <QFont>
#include <QString>

namespace zepral {

// The family that the font configuration matches to "monospace", empty if none. Safe
// on any thread; the first call in the process loads the font configuration.
QString systemFixedFamily();

// The toolkit's fixed-pitch system font, asking for family by its name when the toolkit
// lists it (on the GUI thread).
QFont fixedFontWith(const QString& family);

} // namespace zepral
