// Test support: X window lookup and close requests through Xlib.
#include "tests/support/x11_window.h"

#include <chrono>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "kwf/handle.h"

namespace {

// A window that vanishes between lookup and use is an answer, not a reason to end the
// whole test program, which Xlib's default error handler would do.
int ignore_x_error(Display *, XErrorEvent *) { return 0; }

// Xlib releases an image through a macro, which a handle cannot name.
void destroy_image(XImage *image) { XDestroyImage(image); }

using DISPLAY_HANDLE = KWF_HANDLE<Display, XCloseDisplay>;
using IMAGE_HANDLE = KWF_HANDLE<XImage, destroy_image>;

// Allegro titles its windows in UTF-8 (_NET_WM_NAME), which XFetchName does not read.
bool has_title(Display *display, Window window, const std::string &title) {
  // The 1024 passed as length counts 32-bit units, so names up to 4096 bytes come back whole; with
  // format 8, count is in bytes, so the comparison demands the exact title and not just a prefix.
  Atom utf8_name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, remaining;
  unsigned char *name = nullptr;
  bool match = XGetWindowProperty(display, window, utf8_name, 0, 1024, False, utf8_string, &type,
                                  &format, &count, &remaining, &name) == Success &&
               name && title == std::string(reinterpret_cast<char *>(name), count);
  // XFree runs whenever data came back, including when the title did not match.
  if (name) XFree(name);
  return match;
}

// Depth 0 scans the root's children, and recursion stops once depth reaches 2, so the search
// covers three levels below the root. The first match in XQueryTree's bottom-to-top order wins.
Window find_titled(Display *display, Window parent, const std::string &title, int depth) {
  Window root_return, parent_return, *children = nullptr;
  unsigned int count = 0;
  // A failed query counts as "nothing here" (0, which is None), so the caller's loop moves on to
  // the next sibling.
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; i++) {
    XWindowAttributes attributes;
    // A window that has the title but is not viewable is not returned; the else branch searches
    // its children instead.
    if (has_title(display, children[i], title) &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      found = children[i];
    else if (depth < 2)
      found = find_titled(display, children[i], title, depth + 1);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

static Display *open_display() {
  // The handler applies to the whole process and is set again before each connection, so X errors
  // on any display here are ignored.
  XSetErrorHandler(ignore_x_error);
  return XOpenDisplay(nullptr);
}

// The id comes back even when the window is gone; only width and height drop to 0.
X11_WINDOW_INFO get_x11_window(unsigned long id) {
  DISPLAY_HANDLE display(open_display());
  XWindowAttributes attributes;
  if (!display || !XGetWindowAttributes(display.get(), id, &attributes)) return {id, 0, 0};
  return {id, attributes.width, attributes.height};
}

X11_WINDOW_INFO wait_for_x11_window(const std::string &title, double timeout_seconds) {
  // A zero or negative timeout means the loop never runs, and the result is "not found".
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration<double>(timeout_seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // Each try opens a fresh connection and closes it at the end of the inner scope, so the
      // connection is not held during the 50 ms sleep.
      DISPLAY_HANDLE display(open_display());
      // With no X server there is nothing to wait for, so it fails at once rather than spending
      // the whole timeout.
      if (!display) return {0, 0, 0};
      Window window = find_titled(display.get(), DefaultRootWindow(display.get()), title, 0);
      // get_x11_window reads the size over a connection of its own.
      if (window) return get_x11_window(window);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {0, 0, 0};
}

bool request_x11_window_close(unsigned long id) {
  DISPLAY_HANDLE display(open_display());
  if (!display) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = id;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // XSendEvent with an empty event mask delivers to the client that created the window. True means
  // the request went out, not that the window closed.
  bool sent = XSendEvent(display.get(), id, False, NoEventMask, &event) != 0;
  // XFlush pushes the request to the server before the handle closes the connection.
  XFlush(display.get());
  return sent;
}

// The window's picture as the X server holds it; null when the window is gone.
static IMAGE_HANDLE grab_image(unsigned long id) {
  DISPLAY_HANDLE display(open_display());
  XWindowAttributes attributes;
  if (!display || !XGetWindowAttributes(display.get(), id, &attributes)) return nullptr;
  // The capture is the full window at the size read just before. If the window vanishes in
  // between, XGetImage gives null and the error handler keeps the process alive.
  return IMAGE_HANDLE(XGetImage(display.get(), id, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap));
}

std::string grab_x11_window_bytes(unsigned long id) {
  IMAGE_HANDLE image = grab_image(id);
  if (!image) return "";
  // The byte count includes each row's padding: a 100-pixel-wide, 32-bit image gives
  // bytes_per_line 400, so 400 × height bytes.
  return std::string(image->data, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height));
}

ALLEGRO_BITMAP *capture_x11_window(unsigned long id) {
  IMAGE_HANDLE image = grab_image(id);
  if (!image) return nullptr;
  const int width = image->width, height = image->height;
  ALLEGRO_STATE state;
  // The caller's new-bitmap flags and target are saved here and put back at 141, so forcing a
  // memory bitmap does not leak out.
  al_store_state(&state, ALLEGRO_STATE_NEW_BITMAP_PARAMETERS | ALLEGRO_STATE_TARGET_BITMAP);
  al_set_new_bitmap_flags(ALLEGRO_MEMORY_BITMAP);
  ALLEGRO_BITMAP *bitmap = al_create_bitmap(width, height);
  if (bitmap) {
    ALLEGRO_LOCKED_REGION *region =
        al_lock_bitmap(bitmap, ALLEGRO_PIXEL_FORMAT_ABGR_8888, ALLEGRO_LOCK_WRITEONLY);
    for (int y = 0; region && y < height; y++) {
      auto *row = static_cast<unsigned char *>(region->data) + y * region->pitch;
      for (int x = 0; x < width; x++) {
        unsigned long pixel = XGetPixel(image.get(), x, y);
        unsigned char *out = row + 4 * x;
        // With a red mask of 0xff0000, the pixel 0x336699 gives 0x33 red, 0x66 green and 0x99
        // blue.
        out[0] = (pixel & image->red_mask) >> 16;
        out[1] = (pixel & image->green_mask) >> 8;
        out[2] = pixel & image->blue_mask;
        out[3] = 255;
      }
    }
    if (region) al_unlock_bitmap(bitmap);
  }
  al_restore_state(&state);
  return bitmap;
}

bool save_x11_window_png(unsigned long id, const std::string &path) {
  ALLEGRO_BITMAP *bitmap = capture_x11_window(id);
  if (!bitmap) return false;
  bool saved = al_save_bitmap(path.c_str(), bitmap);
  // The bitmap is destroyed whether or not saving succeeded.
  al_destroy_bitmap(bitmap);
  return saved;
}
