// Native menu bars: item ids with click and refresh callbacks, driven by the main loop.
// Depends on Allegro's native dialog add-on and the framework queue and display (kwf/kwf).
#include "kwf/menu.h"

#include "kwf/kwf.h"

// Registers native menu items under consecutive ids and keeps, for each id, a click callback, a
// refresh callback and the menu it was appended to. The main loop sends menu click events to
// kwf_process_menu_click and calls kwf_update_menus on every tick, so a refresh requested with
// kwf_refresh_menus runs at the next tick. Id 0 is never handed out.
bool kwf_menus_allowed = true;
int kwf_current_menu_id = 1;
bool kwf_refresh_menus_needed = false;
KWF_MENU_PROC kwf_menu_proc[KWF_MAX_MENU_ITEMS];
KWF_MENU_UPDATE_PROC kwf_menu_update_proc[KWF_MAX_MENU_ITEMS];
ALLEGRO_MENU *kwf_menu[KWF_MAX_MENU_ITEMS];

int kwf_add_menu_item(ALLEGRO_MENU *parent, const char *caption, int flags,
                      ALLEGRO_MENU *submenu, KWF_MENU_PROC proc, KWF_MENU_UPDATE_PROC update_proc) {
  if (!parent) return -1;
  if (!caption) {
    al_append_menu_item(parent, nullptr, 0, 0, nullptr, nullptr);
    return -1;
  }
  // Ids run from 1 to 511; after that every new item gets -1 and nothing is appended.
  if (kwf_current_menu_id >= KWF_MAX_MENU_ITEMS) return -1;
  int id = kwf_current_menu_id;
  if (al_append_menu_item(parent, caption, static_cast<uint16_t>(id), flags, nullptr, submenu) < 0)
    return -1;
  kwf_menu_proc[id] = proc;
  kwf_menu_update_proc[id] = update_proc;
  // The parent is stored, not the submenu, so a refresh callback gets the menu that holds the
  // item.
  kwf_menu[id] = parent;
  kwf_current_menu_id++;
  return id;
}

void kwf_set_menu_item_flags(ALLEGRO_MENU *menu, int id, int flags) {
  if (!menu) return;
  // A negative result (item not found) skips the early return.
  int current = al_get_menu_item_flags(menu, id);
  // Re-setting equal flags would make some systems redraw the bar every tick.
  if (current >= 0 && flags == (current & ~ALLEGRO_MENU_ITEM_CHECKBOX)) return;
  al_set_menu_item_flags(menu, id, flags);
}

bool kwf_attach_menu(ALLEGRO_MENU *menu) {
  if (!menu || !kwf_display || !kwf_queue) return false;
  al_register_event_source(kwf_queue, al_get_default_menu_event_source());
  return al_set_display_menu(kwf_display, menu);
}

int kwf_process_menu_click(int id, void *data) {
  // An id at or past kwf_current_menu_id is refused, so items made before kwf_reset_menus stay
  // inert until their ids are given out again.
  if (!kwf_menus_allowed || id < 0 || id >= kwf_current_menu_id || !kwf_menu_proc[id]) return 0;
  return kwf_menu_proc[id](id, data);
}

void kwf_update_menus(void *data) {
  if (!kwf_refresh_menus_needed) return;
  for (int id = 0; id < kwf_current_menu_id; id++)
    if (kwf_menu_update_proc[id]) kwf_menu_update_proc[id](kwf_menu[id], id, data);
  kwf_refresh_menus_needed = false;
}

void kwf_refresh_menus(void) { kwf_refresh_menus_needed = true; }

// The callback tables are not cleared; each entry is overwritten when its id is reused.
void kwf_reset_menus(void) { kwf_current_menu_id = 1; }

void kwf_enable_menus(bool flag) { kwf_menus_allowed = flag; }

bool kwf_menus_enabled(void) { return kwf_menus_allowed; }
