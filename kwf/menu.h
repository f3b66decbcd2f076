// Native menu bars driven by the main loop: items get ids from 1 to 511 with a click
// callback and a refresh callback each.
// Depends on Allegro's native dialog add-on and the framework queue and display (kwf/kwf).
#pragma once
#include <allegro5/allegro.h>
#include <allegro5/allegro_native_dialog.h>

constexpr int KWF_MAX_MENU_ITEMS = 512;

typedef int (*KWF_MENU_PROC)(int id, void *data);
typedef void (*KWF_MENU_UPDATE_PROC)(ALLEGRO_MENU *parent, int id, void *data);

extern bool kwf_menus_allowed;
extern int kwf_current_menu_id;
extern bool kwf_refresh_menus_needed;
extern KWF_MENU_PROC kwf_menu_proc[KWF_MAX_MENU_ITEMS];
extern KWF_MENU_UPDATE_PROC kwf_menu_update_proc[KWF_MAX_MENU_ITEMS];
extern ALLEGRO_MENU *kwf_menu[KWF_MAX_MENU_ITEMS];

// Appends an item to parent and returns its id; a null caption appends a separator and
// returns -1, as does a full id table (nothing appended).
int kwf_add_menu_item(ALLEGRO_MENU *parent, const char *caption, int flags,
                      ALLEGRO_MENU *submenu, KWF_MENU_PROC proc, KWF_MENU_UPDATE_PROC update_proc);
// Sets the item's flags unless they equal its current ones (checkbox bit ignored).
void kwf_set_menu_item_flags(ALLEGRO_MENU *menu, int id, int flags);
// Listens to menu events on the framework queue and attaches the bar to the display;
// false when there is no display or the bar could not be attached.
bool kwf_attach_menu(ALLEGRO_MENU *menu);
// Runs the click callback of item id; its result, or 0 when menus are off or there is none.
int kwf_process_menu_click(int id, void *data);
// Runs every refresh callback when a refresh was requested, then clears the request.
void kwf_update_menus(void *data);
// Requests a refresh at the next tick.
void kwf_refresh_menus(void);
// Restarts item ids at 1.
void kwf_reset_menus(void);
// Allow or forbid click callbacks, and read that setting.
void kwf_enable_menus(bool flag);
bool kwf_menus_enabled(void);
