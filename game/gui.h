// The game's small screen tools on top of the framework: one tick of a menu driven by
// keys and the guitar (green or Enter activates, strum or arrows move, red or Escape
// backs out), the recolouring of a menu's lines, the way back every screen offers,
// shadowed text, and the mouse pointer's visibility. Used by the title menus, the song
// selection, the game and its pause menu, the results and the A/V set-up.
// Depends on the framework's menus (kwf/gui), the guitar (game/controller) and text entry.
#pragma once

#include <allegro5/allegro.h>

struct ALLEGRO_FONT;
struct KWF_GUI;
struct SVL_CONTROLLER_HOLDER;

// How far right and down a text's shadow falls, in virtual units.
constexpr float SVL_TEXT_SHADOW_OFFSET = 2.0f;

// True when `binding` of the guitar went down this tick (as read by svl_read_controller);
// false for a negative or missing binding and without a guitar.
bool svl_is_binding_pressed(const SVL_CONTROLLER_HOLDER *controller_state, int binding);

// For svl_take_back: the keys alone lead back, no guitar binding.
constexpr int SVL_BACK_KEYS_ONLY = -1;

// The way back: true when the Escape key or the platform's Back key is down, or
// `binding` of the guitar is pressed (none for SVL_BACK_KEYS_ONLY or a null holder). The Escape and Back key entries are then cleared, so one press leads back once.
bool svl_take_back(const SVL_CONTROLLER_HOLDER *controller_state, int binding);

// Clears the Escape and Back key entries: the press that ended a screen is used up.
void svl_clear_back_keys(void);

// Draws `text` as the screens do: first its shadow in (0, 0, 0, 0.5) `shadow_offset`
// units right of and below (x, y), then the text in `color` at (x, y), with Allegro's
// alignment `flags`. Nothing without a font or text.
void svl_draw_shadowed_text(ALLEGRO_FONT *font, ALLEGRO_COLOR color, float x, float y, int flags, const char *text,
                            float shadow_offset = SVL_TEXT_SHADOW_OFFSET);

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
