#include "startup/fixed_font.h"

#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace zepral {
namespace {

struct patternFree {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using patternHolder = std::unique_ptr<FcPattern, patternFree>;

} // namespace

QString systemFixedFamily() {
    // What the toolkit asks for its fixed-pitch font: the generic family, upright.
    patternHolder pattern(FcPatternCreate());
    if (!pattern)
        return {};
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("monospace"));
    FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    patternHolder match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* family = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(family));
}

QFont fixedFontWith(const QString& family) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A family that the toolkit does not list would have it look for a replacement
    // for that family, not for the generic name.
    if (!family.isEmpty() && QFontDatabase::families().contains(family))
        font.setFamilies({family});
    return font;
}

} // namespace zepral
