/*
 * Keeps the theme in force in a file-level variable and applies it by setting the application-wide
 * palette, built from fixed colours in both themes so neither follows the desktop. Start-up and
 * the toggle read the "Theme" text through monitorApp; only the toggle stores one, after applying
 * it.
 */
#include "theme.h"

#include "startup/monitor_app.h"

#include <QApplication>
#include <QPalette>

namespace zepral {
namespace {

// Light until the first applyTheme, so themeInForce reports light before start-up has applied a
// theme.
themeKind current = themeKind::light;

// Fusion's own light palette, built from fixed colours: the style's standardPalette()
// would come from the platform theme and so follow the desktop's dark preference.
QPalette lightPalette() {
    const QColor background(239, 239, 239);
    // darker(150) divides the value by 1.5: 239 gives about 159 here, and darker(130) gives about
    // 184 for mid.
    const QColor dark = background.darker(150);
    const QColor mid = background.darker(130);
    const QColor shadow = dark.darker(135);
    const QColor disabledText(190, 190, 190);
    const QColor highlight(48, 140, 198);
    // The seven-colour constructor takes window text, window, light, dark, mid, text and base in
    // that order; the lines below set the remaining roles.
    QPalette p(Qt::black, background, background.lighter(150), dark, mid, Qt::black, Qt::white);
    p.setColor(QPalette::Midlight, mid.lighter(110));
    p.setColor(QPalette::Button, background);
    p.setColor(QPalette::Shadow, shadow);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    p.setColor(QPalette::ToolTipText, Qt::black);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Base, background);
    p.setColor(QPalette::Disabled, QPalette::Dark, QColor(209, 209, 209).darker(110));
    p.setColor(QPalette::Disabled, QPalette::Shadow, shadow.lighter(150));
    // Highlight differs by group, so it is set one group at a time.
    p.setColor(QPalette::Active, QPalette::Highlight, highlight);
    p.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    return p;
}

QPalette darkPalette() {
    const QColor window(0x2d, 0x2d, 0x30), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8);
    const QColor disabledText(0x7f, 0x7f, 0x7f), highlight(0x3d, 0x7e, 0xd1);
    QPalette p;
    // setColor without a group sets the role in every group, so only the three text roles below
    // differ when disabled.
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4e));
    p.setColor(QPalette::Midlight, QColor(0x42, 0x42, 0x45));
    p.setColor(QPalette::Mid, QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1b));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight.lighter(130));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    return p;
}

} // namespace

void applyTheme(themeKind theme) {
    // current is set before the palette, so anything that asks themeInForce while the new palette
    // is being applied already sees the new theme.
    current = theme;
    // Widgets get a palette change and repaint; our icons read the palette when they
    // are drawn, so they take the new colour with them.
    QApplication::setPalette(theme == themeKind::dark ? darkPalette() : lightPalette());
}

themeKind themeInForce() {
    return current;
}

void applyThemeAtStartup(monitorApp& myApp) {
    // Only the exact text "Dark" gives dark; "dark" or an empty value gives light.
    applyTheme(myApp.text("Theme") == "Dark" ? themeKind::dark : themeKind::light);
}

void toggleTheme(monitorApp& myApp) {
    // The stored text decides, not themeInForce: any value other than "Dark", an empty one
    // included, makes this apply dark and store "Dark".
    if (myApp.text("Theme") == "Dark") {
        applyTheme(themeKind::light);
        myApp.storeText("Theme", "Light");
    } else {
        applyTheme(themeKind::dark);
        myApp.storeText("Theme", "Dark");
    }
}

} // namespace zepral
