// The game's menu logic on top of the framework's menus: one tick of a menu driven by
// keys and the guitar (green or Enter activates, strum or arrows move, red or Escape
// backs out), the recolouring of a menu's lines, and the mouse pointer's visibility.
// Used by the title menus, the track and difficulty menus and the pause menu.
// Depends on the framework's menus (kwf/gui), the guitar (game/controller) and text entry.
#pragma once

#include <allegro5/allegro.h>

struct KWF_GUI;
struct SVL_CONTROLLER_HOLDER;

// One tick of `menu`: pointer and touch through the framework, then (unless the guitar
// is in touch-lane mode) the guitar is read. Unless `blocked`, typed keys go to an active
// text entry, or else Enter / green fret activates, Up / strum up and Down / strum down
// move the selection; Escape, Back or the red fret activate the last selectable line when
// `escape_enabled` (the Escape and Back keys are eaten either way). Callbacks get `data`.
void svl_title_menu_logic(KWF_GUI *menu, SVL_CONTROLLER_HOLDER *controller_state, int blocked,
                          bool escape_enabled, void *data);

// The keys and guitar of a menu, first match: Enter or the green fret activates the
// selected line, Up or strum up selects the previous one, Down or strum down the next;
// the key is eaten. The guitar must have been read this tick. Callbacks get `data`.
void svl_navigate_menu(KWF_GUI *menu, const SVL_CONTROLLER_HOLDER *controller_state, void *data);

// Colours every line: static ones `static_color`, the selected one `selected_color`,
// the others `other_color`. Nothing for a null menu.
void svl_update_gui_colors(KWF_GUI *menu, ALLEGRO_COLOR static_color, ALLEGRO_COLOR selected_color,
                           ALLEGRO_COLOR other_color);

// Shows or hides the mouse pointer over the game's window; nothing without a display.
void svl_set_pointer_visible(bool visible);
