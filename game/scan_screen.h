// The screen shown while the song library is counted and scanned (at start-up and after
// the player picks another library folder): the logo and "Scanning songs… N / M",
// redrawn a few times a second between folders so a large library shows the game at
// work, and the window's close button, which stops the scan.
// Depends on Allegro (bitmaps, fonts, events) and the framework's display, views and exit.
#pragma once

#include <cstddef>

#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>

// Seconds between two pictures while scanning.
constexpr double SVL_SCAN_SCREEN_REDRAW_SECONDS = 0.2;
constexpr int SVL_SCAN_SCREEN_TEXT_SIZE = 64;

struct SVL_SCAN_SCREEN {
  ALLEGRO_BITMAP *logo;           // owned; null when it cannot be loaded (the text alone)
  ALLEGRO_FONT **font;            // the caller's font slot, read at every picture
  ALLEGRO_EVENT_QUEUE *requests;  // owned; the window's events, for its close request
  int songs_seen;                 // N: "song.ini" files scanned so far
  int songs_total;                // M: "song.ini" files counted (so far, while counting)
  double last_drawn;              // al_get_time() of the last picture; below 0 before one
  bool closed;                    // the player closed the window during the scan
};

// Makes the screen for the framework's display, loading the logo; without a display it
// only keeps the numbers. `font` (a slot that may hold null) must outlive the screen.
// Null when memory runs out. Free with svl_destroy_scan_screen.
SVL_SCAN_SCREEN *svl_create_scan_screen(ALLEGRO_FONT **font);

// Frees the logo, the event queue and the screen; accepts null.
void svl_destroy_scan_screen(SVL_SCAN_SCREEN *screen);

// Takes the new numbers; when SVL_SCAN_SCREEN_REDRAW_SECONDS have passed since the last
// picture (or there was none), looks for a close request and shows a new picture on the
// display. A close request ends the program as a close at any other time does
// (kwf_exit) and sets `closed`. Returns false once the window was closed.
bool svl_update_scan_screen(SVL_SCAN_SCREEN *screen, int songs_seen, int songs_total);

// Writes "Scanning songs… N / M" into buffer (cut to size); returns buffer.
char *svl_get_scan_screen_text(const SVL_SCAN_SCREEN *screen, char *buffer, size_t size);

// Draws the picture into the current target through the current transform: the logo on
// black and the text below it.
void svl_draw_scan_screen(const SVL_SCAN_SCREEN *screen);
