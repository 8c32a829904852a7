#pragma once
// The two built-in themes, applying one, the theme at start-up and the theme toggle.
class QApplication;

namespace zepral {

class monitorApp;

enum class themeKind { light, dark };

// Sets the theme in force; every open window, its icons included, follows at once.
void applyTheme(themeKind theme);
themeKind themeInForce();

// "Dark" exactly gives the dark theme; anything else the light one. Stores nothing.
void applyThemeAtStartup(monitorApp& myApp);
// Decides by the stored value alone, applies the other theme, then stores it.
void toggleTheme(monitorApp& myApp);

} // namespace zepral
