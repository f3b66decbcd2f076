// The library scan's screen: a picture a few times a second while the main thread scans,
// and the window's close request seen through a queue of the screen's own, so that the
// framework's queue keeps every event for the game that follows.
#include "game/scan_screen.h"

#include <cstdio>
#include <new>

#include "game/resources.h"  // SVL_LOGO_FILE
#include "game/settings.h"
#include "kwf/kwf.h"
#include "kwf/view.h"

namespace {

constexpr float SCREEN_CENTRE_X = SVL_VIRTUAL_WIDTH / 2.0f;
constexpr float LOGO_CENTRE_Y = 230.0f;
constexpr float TEXT_GAP = 24.0f;  // between the logo and the text

}  // namespace

SVL_SCAN_SCREEN *svl_create_scan_screen(ALLEGRO_FONT **font) {
  auto *screen = new (std::nothrow) SVL_SCAN_SCREEN{nullptr, font, nullptr, 0, 0, -1.0, false};
  if (!screen || !kwf_display) return screen;
  screen->logo = al_load_bitmap(SVL_LOGO_FILE);
  screen->requests = al_create_event_queue();
  if (screen->requests) al_register_event_source(screen->requests, al_get_display_event_source(kwf_display));
  return screen;
}

void svl_destroy_scan_screen(SVL_SCAN_SCREEN *screen) {
  if (!screen) return;
  if (screen->logo) al_destroy_bitmap(screen->logo);
  if (screen->requests) al_destroy_event_queue(screen->requests);
  delete screen;
}

char *svl_get_scan_screen_text(const SVL_SCAN_SCREEN *screen, char *buffer, size_t size) {
  if (size > 0)
    std::snprintf(buffer, size, "Scanning songs\xE2\x80\xA6 %d / %d", screen->songs_seen, screen->songs_total);
  return buffer;
}

void svl_draw_scan_screen(const SVL_SCAN_SCREEN *screen) {
  al_clear_to_color(kwf_color_black);
  float text_y = LOGO_CENTRE_Y;
  if (screen->logo) {
    float height = static_cast<float>(al_get_bitmap_height(screen->logo));
    al_draw_bitmap(screen->logo, SCREEN_CENTRE_X - al_get_bitmap_width(screen->logo) / 2.0f,
                   LOGO_CENTRE_Y - height / 2.0f, 0);
    text_y += height / 2.0f + TEXT_GAP;
  }
  ALLEGRO_FONT *font = screen->font ? *screen->font : nullptr;
  if (!font) return;
  char text[SVL_SCAN_SCREEN_TEXT_SIZE];
  al_draw_text(font, kwf_color_white, SCREEN_CENTRE_X, text_y, ALLEGRO_ALIGN_CENTRE,
               svl_get_scan_screen_text(screen, text, sizeof text));
}

bool svl_update_scan_screen(SVL_SCAN_SCREEN *screen, int songs_seen, int songs_total) {
  if (!screen) return true;
  screen->songs_seen = songs_seen;
  screen->songs_total = songs_total;
  if (screen->closed) return false;
  double now = al_get_time();
  if (!kwf_display || (screen->last_drawn >= 0 && now - screen->last_drawn < SVL_SCAN_SCREEN_REDRAW_SECONDS))
    return true;
  screen->last_drawn = now;
  ALLEGRO_EVENT event;
  while (screen->requests && al_get_next_event(screen->requests, &event))
    if (event.type == ALLEGRO_EVENT_DISPLAY_CLOSE) screen->closed = true;
  if (screen->closed) {
    kwf_exit();
    return false;
  }
  if (kwf_halted) return true;  // the system has taken the display away for now
  // Letterbox bars too, then the virtual screen through the current view.
  al_set_target_backbuffer(kwf_display);
  al_set_clipping_rectangle(0, 0, al_get_display_width(kwf_display), al_get_display_height(kwf_display));
  al_clear_to_color(kwf_color_black);
  if (kwf_get_current_view()) kwf_select_view(kwf_get_current_view());
  al_use_transform(&kwf_current_transform);
  svl_draw_scan_screen(screen);
  al_flip_display();
  return true;
}
