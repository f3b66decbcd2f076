// KWF menu GUI: menus of text or image lines placed from an origin, selected by mouse,
// touch or the caller's own keys, activated through callbacks and drawn through a
// replaceable driver table. The module reads no keys itself: the caller maps its keys
// and controller onto next, previous and activate after kwf_process_gui each tick.
// Depends on Allegro (font add-on for text lines), the pointer and touch tables of
// kwf/input.h (virtual coordinates) and the resource manager (bitmap clones).
//
// Where the rules leave room, this module:
// - refuses a 129th element: the add call returns 0 and the table stays as it was;
// - also refuses (returns 0, adds nothing) an own-copy element whose copy cannot be made:
//   out of memory, or an image whose bitmap the resource manager does not hold;
// - leaves `selected` at -1 when next/previous find no selectable element (all static,
//   or empty) instead of searching forever, and treats a `selected` outside the table
//   as none;
// - starts image elements with shadow offsets 2 and 2 like text, and does not shift a
//   centred image upward (it is placed half its width left of its x only).
#pragma once
#include <allegro5/allegro.h>
#include <allegro5/allegro_font.h>  // ALLEGRO_FONT for the text-line address

constexpr int KWF_GUI_MAX_ELEMENTS = 128;

// Element types; any other value has no size and draws nothing.
constexpr int KWF_GUI_TYPE_TEXT = 0;
constexpr int KWF_GUI_TYPE_IMAGE = 1;

// Element flags.
constexpr int KWF_GUI_STATIC = 1;        // never selected (captions, labels)
constexpr int KWF_GUI_CENTRED = 2;       // ox is the horizontal centre
constexpr int KWF_GUI_SHADOW = 4;        // a half-transparent black copy under the element
constexpr int KWF_GUI_HOVER_ONLY = 8;    // drawn only while the hover line is in its band
constexpr int KWF_GUI_OWN_COPY = 16;     // owns copies of text, description and bitmap
constexpr int KWF_GUI_TOUCH_REPEAT = 32; // a held touch activates it on every tick

struct KWF_GUI;

// Activation callback: the caller's data, the element's index and the menu. The result
// is not read. The callback may destroy the menu; the module touches it no more after.
typedef int (*KWF_GUI_PROC)(void *data, int index, KWF_GUI *menu);

// One menu line.
struct KWF_GUI_ELEMENT {
  int type;             // KWF_GUI_TYPE_*
  const char *text;     // text line: borrowed, or owned under KWF_GUI_OWN_COPY
  void **resource;      // address of the caller's font or bitmap pointer, read at each use
  ALLEGRO_COLOR color;  // colour of a text line; callers may rewrite it every tick
  int flags;            // KWF_GUI_* flag bits
  KWF_GUI_PROC proc;    // activation callback or null
  const char *description;  // free text for the caller, not drawn; owned as text is
  int ox, oy;           // position from the menu origin (top-left; centre x if centred)
  int shadow_x, shadow_y;   // shadow and lift offsets
};

// One menu: a single block with a fixed element table.
struct KWF_GUI {
  KWF_GUI_ELEMENT element[KWF_GUI_MAX_ELEMENTS];  // filled from 0 in the order added
  int element_count;
  int ox, oy;                     // origin added to every element position
  int selected;                   // selected element, -1 for none
  int hover_top, hover_bottom;    // shrink each element's vertical band in hit tests
  int hover_left, hover_right;    // shrink a left-aligned element's span in hit tests
};

// How elements are measured and drawn.
struct KWF_GUI_DRIVER {
  float (*get_element_width)(KWF_GUI_ELEMENT *element);
  float (*get_element_height)(KWF_GUI_ELEMENT *element);
  void (*render_element)(KWF_GUI *menu, int index, bool selected);
};

// The driver in use (the default until another is installed) and the default itself:
// text through the Allegro font add-on, images as bitmaps, the shadow in black at alpha
// 0.5 at the element's position, the element lifted up-left by its shadow offsets
// (twice when selected).
extern KWF_GUI_DRIVER *kwf_gui_current_driver;
extern KWF_GUI_DRIVER kwf_gui_allegro_driver;

// Shared by all menus: the mouse position seen by the previous kwf_process_gui, the
// hover line (pointer y, or the selected element's top in keyboard use), and whether a
// click or tap has already activated something and must wait for the button to go up.
extern float kwf_gui_mouse_x;
extern float kwf_gui_mouse_y;
extern float kwf_gui_hover_y;
extern bool kwf_gui_left_clicked;

// Installs driver, which must outlive every menu; null installs the default table.
void kwf_set_gui_driver(KWF_GUI_DRIVER *driver);

// A new empty menu with its origin at (ox, oy) and nothing selected; null when memory
// runs out. Free it with kwf_destroy_gui.
KWF_GUI *kwf_create_gui(int ox, int oy);
// Frees the menu and the copies its own-copy elements hold (cloned bitmaps go back to the
// resource manager); fonts and bitmaps passed by address stay the caller's. Accepts null.
void kwf_destroy_gui(KWF_GUI *menu);

// Appends a text line drawn with *font_address in color. Returns 1; 0 when the table is
// full or the own copy of text cannot be made (nothing added). A borrowed text must live
// as long as the menu.
int kwf_add_gui_text_element(KWF_GUI *menu, KWF_GUI_PROC proc, const char *text,
                             ALLEGRO_FONT **font_address, int ox, int oy, ALLEGRO_COLOR color,
                             int flags);
// Appends an image line showing *bitmap_address; with KWF_GUI_OWN_COPY it shows a clone
// made by the resource manager instead. Returns 1; 0 when the table is full or the clone
// cannot be made (nothing added).
int kwf_add_gui_image_element(KWF_GUI *menu, KWF_GUI_PROC proc, ALLEGRO_BITMAP **bitmap_address,
                              int ox, int oy, int flags);
// Attaches text as the description of the last element added (copied under its
// KWF_GUI_OWN_COPY, replacing an earlier copy). 0 when the menu is empty or the copy
// cannot be made, else 1.
int kwf_describe_last_gui_element(KWF_GUI *menu, const char *text);

// Moves the menu vertically so that its elements' span is centred between top and
// bottom. Only oy changes.
void kwf_center_gui(KWF_GUI *menu, float top, float bottom);
// Sets the shadow offsets of every element present (truncated); later ones keep 2, 2.
void kwf_set_gui_shadow(KWF_GUI *menu, float x, float y);

// Move the selection with wrap-around, skipping static elements. From -1, next starts at
// the first element and previous at the last; with nothing selectable, selected is -1.
void kwf_select_previous_gui_element(KWF_GUI *menu);
void kwf_select_next_gui_element(KWF_GUI *menu);
// Calls the selected element's callback with (data, selected, menu); nothing when no
// element is selected or it has no callback.
void kwf_activate_selected_gui_element(KWF_GUI *menu, void *data);

// Pointer and touch handling for one logic tick: selects the element under the pointer
// and activates it on a mouse press or a touch release (consuming the release); data
// goes to the callback. With an idle mouse and no touch the selection is kept. A null
// menu still records the mouse position.
void kwf_process_gui(KWF_GUI *menu, void *data);

// True when y lies in element index's vertical band, shrunk by the hover margins; false
// for an index outside the table.
bool kwf_gui_check_hover_y(KWF_GUI *menu, int index, float y);

// Draws one element through the current driver; a hover-only element is skipped when it
// is static or the hover line is outside its band, as is an index outside the table.
void kwf_render_gui_element(KWF_GUI *menu, int index, bool selected);
// Draws every element in order, marking the selected one; nothing for a null menu.
void kwf_render_gui(KWF_GUI *menu);
