// Test support: finding a program's window on the X display and closing it the way a
// person does (the window manager's close request), observed through the X server.
#pragma once
#include <string>

#include <allegro5/allegro.h>

struct X11_WINDOW_INFO {
  unsigned long id;  // 0 when not found
  int width, height;
};

// Waits up to timeout_seconds for a viewable top-level window titled exactly `title`.
X11_WINDOW_INFO wait_for_x11_window(const std::string &title, double timeout_seconds);

// Current size of a window; width and height 0 when it is gone.
X11_WINDOW_INFO get_x11_window(unsigned long id);

// Sends WM_PROTOCOLS / WM_DELETE_WINDOW, as a window manager's close button does.
bool request_x11_window_close(unsigned long id);

// The window's current picture as the X server holds it, its bytes row by row: for
// telling two pictures apart. Empty when the window is gone.
std::string grab_x11_window_bytes(unsigned long id);

// The window's current picture as a new memory bitmap (the caller destroys it), read
// from the X server as a person would see it; null when the window is gone. Needs
// Allegro started in this process.
ALLEGRO_BITMAP *capture_x11_window(unsigned long id);

// Captures the window and saves it as a PNG at path (Allegro's image add-on must be up);
// false when it could not.
bool save_x11_window_png(unsigned long id, const std::string &path);
