#pragma once
// Which of the toolkit's window-system platforms the monitor runs on. A Wayland desktop
// usually runs an X server beside it (XWayland); there the compositor draws the
// window's frame as it does for other windows, with our icon, while natively the
// toolkit would draw a frame of its own that follows neither our theme nor our fixed
// size. So X11 comes first whenever there is a display for it, unless the user chose.
namespace zepral {

// With DISPLAY set and not empty, and QT_QPA_PLATFORM unset or empty (which the toolkit
// takes as unset too), sets QT_QPA_PLATFORM to X11, then Wayland should the X server
// not answer. It edits the environment, so it runs while the process has no other
// thread.
void choosePlatform();

} // namespace zepral
