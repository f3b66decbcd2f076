// KWF menu GUI: element tables, selection by pointer, touch and navigation, activation,
// and the default Allegro drawing driver.
// Depends on Allegro (font add-on), kwf/input (pointer and touch tables) and
// kwf/resource (bitmap clones for own-copy image elements).
#include "kwf/gui.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kwf/input.h"
#include "kwf/resource.h"

namespace {

constexpr int LEFT_MOUSE_BUTTON = 0;   // Allegro's button 1 sits at index 0 of the table
constexpr int MOUSE_TOUCH_SLOT = 0;    // the mouse's own slot; touches start at 1
// The pointer counts as moved only when x or y changed by at least half a pixel since the last
// read; a drift from 100.0 to 100.4 leaves keyboard selection in charge.
constexpr float MOUSE_MOVE_THRESHOLD = 0.5f;
// Every new element gets a shadow offset of 2 by 2, which rendering turns into a lift of 2 pixels
// up-left, or 4 pixels when selected.
constexpr int DEFAULT_SHADOW = 2;
// The shadow is plain black at half opacity, drawn at the element's unlifted position.
constexpr float SHADOW_ALPHA = 0.5f;
// Centring starts its span search from these, so an empty menu gets a fixed result.
constexpr float SPAN_TOP_START = 1000.0f;
// An empty menu keeps span 1000 to 0, so the centred top is the midpoint plus 500 and oy becomes
// midpoint minus 500; top 0 and bottom 480 give oy -260.
constexpr float SPAN_BOTTOM_START = 0.0f;

// ---- default driver

ALLEGRO_FONT *element_font(const KWF_GUI_ELEMENT *element) {
  // The resource field is the address of a variable, read at each call, so the element always uses
  // whatever that variable holds now; a null address gives null.
  return element->resource ? static_cast<ALLEGRO_FONT *>(*element->resource) : nullptr;
}

ALLEGRO_BITMAP *element_bitmap(const KWF_GUI_ELEMENT *element) {
  return element->resource ? static_cast<ALLEGRO_BITMAP *>(*element->resource) : nullptr;
}

float allegro_get_element_width(KWF_GUI_ELEMENT *element) {
  if (element->type == KWF_GUI_TYPE_TEXT) {
    ALLEGRO_FONT *font = element_font(element);
    return font && element->text ? static_cast<float>(al_get_text_width(font, element->text)) : 0;
  }
  if (element->type == KWF_GUI_TYPE_IMAGE) {
    ALLEGRO_BITMAP *bitmap = element_bitmap(element);
    return bitmap ? static_cast<float>(al_get_bitmap_width(bitmap)) : 0;
  }
  return 0;
}

// A text element's height is the font's line height whatever its text, even when the text is null.
float allegro_get_element_height(KWF_GUI_ELEMENT *element) {
  if (element->type == KWF_GUI_TYPE_TEXT) {
    ALLEGRO_FONT *font = element_font(element);
    return font ? static_cast<float>(al_get_font_line_height(font)) : 0;
  }
  if (element->type == KWF_GUI_TYPE_IMAGE) {
    ALLEGRO_BITMAP *bitmap = element_bitmap(element);
    return bitmap ? static_cast<float>(al_get_bitmap_height(bitmap)) : 0;
  }
  return 0;
}

bool index_in_table(const KWF_GUI *menu, int index) {
  return menu && index >= 0 && index < menu->element_count;
}

// A hover-only element is shown only when it is not static and the shared hover y falls in its
// vertical band, so a static hover-only element is never drawn.
bool hidden_by_hover(KWF_GUI *menu, int index) {
  int flags = menu->element[index].flags;
  if (!(flags & KWF_GUI_HOVER_ONLY)) return false;
  return (flags & KWF_GUI_STATIC) || !kwf_gui_check_hover_y(menu, index, kwf_gui_hover_y);
}

void draw_text_element(const KWF_GUI_ELEMENT *element, float x0, float y0, float lift_x,
                       float lift_y) {
  ALLEGRO_FONT *font = element_font(element);
  if (!font || !element->text) return;
  int align = (element->flags & KWF_GUI_CENTRED) ? ALLEGRO_ALIGN_CENTRE : ALLEGRO_ALIGN_LEFT;
  if (element->flags & KWF_GUI_SHADOW)
    al_draw_text(font, al_map_rgba_f(0, 0, 0, SHADOW_ALPHA), x0, y0, align, element->text);
  al_draw_text(font, element->color, x0 + lift_x, y0 + lift_y, align, element->text);
}

void draw_image_element(const KWF_GUI_ELEMENT *element, float x0, float y0, float lift_x,
                        float lift_y) {
  ALLEGRO_BITMAP *bitmap = element_bitmap(element);
  if (!bitmap) return;
  // al_draw_bitmap has no alignment, so a centred image is shifted left by half its width by hand.
  if (element->flags & KWF_GUI_CENTRED) x0 -= al_get_bitmap_width(bitmap) / 2.0f;
  if (element->flags & KWF_GUI_SHADOW)
    al_draw_tinted_bitmap(bitmap, al_map_rgba_f(0, 0, 0, SHADOW_ALPHA), x0, y0, 0);
  al_draw_bitmap(bitmap, x0 + lift_x, y0 + lift_y, 0);
}

void allegro_render_element(KWF_GUI *menu, int index, bool selected) {
  if (!index_in_table(menu, index) || hidden_by_hover(menu, index)) return;
  const KWF_GUI_ELEMENT *element = &menu->element[index];
  float x0 = static_cast<float>(element->ox + menu->ox);
  // The drawing position is the menu origin plus the element's own offset.
  float y0 = static_cast<float>(element->oy + menu->oy);
  // The selected line sits twice as far up-left as the others, shadow or not.
  int lift = selected ? 2 : 1;
  // With the default offset 2, an unselected element is drawn 2 pixels up-left of its shadow and a
  // selected one 4 pixels.
  float lift_x = static_cast<float>(-lift * element->shadow_x);
  float lift_y = static_cast<float>(-lift * element->shadow_y);
  if (element->type == KWF_GUI_TYPE_TEXT)
    draw_text_element(element, x0, y0, lift_x, lift_y);
  else if (element->type == KWF_GUI_TYPE_IMAGE)
    draw_image_element(element, x0, y0, lift_x, lift_y);
}

// ---- element tables

char *copy_text(const char *text) {
  // Null text gives null, so callers tell "no text" from a failed allocation by checking the
  // input.
  if (!text) return nullptr;
  size_t size = strlen(text) + 1;
  char *copy = static_cast<char *>(malloc(size));
  if (copy) memcpy(copy, text, size);
  return copy;
}

// Elements store const pointers, so the cast is needed to free them; free ignores null.
void free_text(const char *text) { free(const_cast<char *>(text)); }

// The next free element, or null when the table is full.
KWF_GUI_ELEMENT *next_free_element(KWF_GUI *menu) {
  // When the table is full, adding returns 0 and leaves the menu unchanged.
  if (!menu || menu->element_count >= KWF_GUI_MAX_ELEMENTS) return nullptr;
  return &menu->element[menu->element_count];
}

void fill_element(KWF_GUI_ELEMENT *element, int type, KWF_GUI_PROC proc, const char *text,
                  void **resource, int ox, int oy, ALLEGRO_COLOR color, int flags) {
  *element = {type, text, resource, color, flags, proc, nullptr, ox, oy, DEFAULT_SHADOW,
              DEFAULT_SHADOW};
}

// An own-copy image shows a clone held in a variable of its own, whose address the
// resource manager keeps for reloads; null when no clone could be made.
void **clone_bitmap(ALLEGRO_BITMAP **bitmap_address) {
  if (!bitmap_address || !*bitmap_address) return nullptr;
  // calloc leaves the slot null until kwf_clone_resource fills it; on failure the slot is freed
  // and the element is not added.
  auto **slot = static_cast<void **>(calloc(1, sizeof(void *)));
  if (!slot) return nullptr;
  if (!kwf_clone_resource(slot, *bitmap_address)) {
    free(slot);
    return nullptr;
  }
  return slot;
}

void release_cloned_bitmap(void **slot) {
  if (!slot) return;
  if (*slot) {
    kwf_destroy_resource(*slot);
  } else {
    // Unloaded (display lost): the entry still names this variable and must go with it.
    for (int i = 0; i < kwf_resources; i++) {
      // Linear search by slot address; only the first matching entry is removed.
      if (kwf_resource[i]->slot == slot) {
        kwf_remove_resource(i);
        break;
      }
    }
  }
  free(slot);
}

void release_element_copies(KWF_GUI_ELEMENT *element) {
  // Elements without KWF_GUI_OWN_COPY borrow their text, description and resource, so nothing of
  // theirs is released.
  if (!(element->flags & KWF_GUI_OWN_COPY)) return;
  if (element->type == KWF_GUI_TYPE_TEXT)
    free_text(element->text);
  else if (element->type == KWF_GUI_TYPE_IMAGE)
    release_cloned_bitmap(element->resource);
  // The description is freed for both types, because kwf_describe_last_gui_element copies it for
  // own-copy elements.
  free_text(element->description);
}

// ---- selection

bool is_selectable(const KWF_GUI *menu, int index) {
  return !(menu->element[index].flags & KWF_GUI_STATIC);
}

// Steps the selection by +1 or -1 with wrap-around; each element is looked at once at
// most, so a menu without a selectable element ends with nothing selected.
void step_selection(KWF_GUI *menu, int step) {
  if (!menu) return;
  int count = menu->element_count;
  // With no valid selection the search starts at -1: a step of +1 lands on 0, a step of -1 wraps
  // to count - 1 (count 3 gives 2); a count of 0 leaves nothing selected.
  int index = index_in_table(menu, menu->selected) ? menu->selected : -1;
  for (int tries = 0; tries < count; tries++) {
    index += step;
    if (index >= count) index = 0;
    if (index < 0) index = count - 1;
    if (is_selectable(menu, index)) {
      menu->selected = index;
      return;
    }
  }
  menu->selected = -1;
}

// Static elements are never hit.
bool hits_element(KWF_GUI *menu, int index, float px, float py) {
  KWF_GUI_ELEMENT *element = &menu->element[index];
  if (!is_selectable(menu, index)) return false;
  float width = kwf_gui_current_driver->get_element_width(element);
  float x0 = static_cast<float>(element->ox + menu->ox);
  bool inside_x;
  // A centred element spans half its width each side of x0 and ignores the side hover margins; a
  // left-aligned one shrinks by them, so x0 100, width 50 and margins 5 give 105 <= px < 145.
  if (element->flags & KWF_GUI_CENTRED)
    inside_x = px >= x0 - width / 2 && px < x0 + width / 2;
  else
    inside_x = px >= x0 + menu->hover_left && px < x0 + width - menu->hover_right;
  return inside_x && kwf_gui_check_hover_y(menu, index, py);
}

// What the pointer and touch tables say this tick.
struct POINTER {
  float x, y;
  bool mouse_active;    // moved, or left button held
  bool button_held;
  bool touch_held;
  bool touch_released;
  int release_slot;     // slot whose release an activation consumes
};

// Reading also stores the current mouse position in kwf_gui_mouse_x and kwf_gui_mouse_y, so
// movement is measured from the previous read; kwf_process_gui reads before checking the menu for
// null.
POINTER read_pointer() {
  POINTER pointer{};
  bool moved = std::fabs(kwf_mouse_x - kwf_gui_mouse_x) >= MOUSE_MOVE_THRESHOLD ||
               std::fabs(kwf_mouse_y - kwf_gui_mouse_y) >= MOUSE_MOVE_THRESHOLD;
  pointer.button_held = kwf_mouse_button[LEFT_MOUSE_BUTTON];
  pointer.mouse_active = moved || pointer.button_held;
  if (pointer.mouse_active) {
    pointer.x = kwf_mouse_x;
    pointer.y = kwf_mouse_y;
  }
  pointer.release_slot = MOUSE_TOUCH_SLOT;
  kwf_gui_mouse_x = kwf_mouse_x;
  kwf_gui_mouse_y = kwf_mouse_y;
  // The first touch slot that is active or just released wins and overrides the mouse coordinates.
  for (int slot = MOUSE_TOUCH_SLOT + 1; slot < KWF_MAX_TOUCHES; slot++) {
    const KWF_TOUCH &touch = kwf_touch[slot];
    if (!touch.active && !touch.released) continue;
    pointer.x = touch.x;
    pointer.y = touch.y;
    pointer.touch_held = touch.active;
    pointer.touch_released = !touch.active;
    // A mouse click keeps slot 0; activation clears the chosen slot's released flag so the same
    // release is not handled twice.
    if (pointer.touch_released) pointer.release_slot = slot;
    break;
  }
  return pointer;
}

void activate(KWF_GUI *menu, int index, void *data) {
  KWF_GUI_PROC proc = menu->element[index].proc;
  // A null proc makes an element that can be selected but does nothing when activated.
  if (proc) proc(data, index, menu);
}

}  // namespace

KWF_GUI_DRIVER kwf_gui_allegro_driver = {allegro_get_element_width, allegro_get_element_height,
                                         allegro_render_element};
KWF_GUI_DRIVER *kwf_gui_current_driver = &kwf_gui_allegro_driver;
float kwf_gui_mouse_x;
float kwf_gui_mouse_y;
float kwf_gui_hover_y;
bool kwf_gui_left_clicked;

void kwf_set_gui_driver(KWF_GUI_DRIVER *driver) {
  // A null driver restores the default Allegro driver.
  kwf_gui_current_driver = driver ? driver : &kwf_gui_allegro_driver;
}

KWF_GUI *kwf_create_gui(int ox, int oy) {
  // calloc zeroes the count, the hover margins and the other fields; selected -1 means nothing is
  // selected.
  auto *menu = static_cast<KWF_GUI *>(calloc(1, sizeof(KWF_GUI)));
  if (!menu) return nullptr;
  menu->ox = ox;
  menu->oy = oy;
  menu->selected = -1;
  return menu;
}

void kwf_destroy_gui(KWF_GUI *menu) {
  if (!menu) return;
  for (int i = 0; i < menu->element_count; i++) release_element_copies(&menu->element[i]);
  free(menu);
}

int kwf_add_gui_text_element(KWF_GUI *menu, KWF_GUI_PROC proc, const char *text,
                             ALLEGRO_FONT **font_address, int ox, int oy, ALLEGRO_COLOR color,
                             int flags) {
  KWF_GUI_ELEMENT *element = next_free_element(menu);
  if (!element) return 0;
  const char *shown = text;
  if (flags & KWF_GUI_OWN_COPY) {
    shown = copy_text(text);
    // Null text is allowed and stays null; only a failed copy of real text returns 0, before the
    // slot is used.
    if (text && !shown) return 0;
  }
  fill_element(element, KWF_GUI_TYPE_TEXT, proc, shown, reinterpret_cast<void **>(font_address),
               ox, oy, color, flags);
  menu->element_count++;
  return 1;
}

int kwf_add_gui_image_element(KWF_GUI *menu, KWF_GUI_PROC proc, ALLEGRO_BITMAP **bitmap_address,
                              int ox, int oy, int flags) {
  KWF_GUI_ELEMENT *element = next_free_element(menu);
  if (!element) return 0;
  void **resource = reinterpret_cast<void **>(bitmap_address);
  if (flags & KWF_GUI_OWN_COPY) {
    // An own-copy image points to its new slot, not the caller's variable, so later changes to the
    // caller's bitmap are not seen.
    resource = clone_bitmap(bitmap_address);
    if (!resource) return 0;
  }
  fill_element(element, KWF_GUI_TYPE_IMAGE, proc, nullptr, resource, ox, oy,
               al_map_rgba_f(1, 1, 1, 1), flags);
  menu->element_count++;
  return 1;
}

int kwf_describe_last_gui_element(KWF_GUI *menu, const char *text) {
  if (!menu || menu->element_count <= 0) return 0;
  KWF_GUI_ELEMENT *element = &menu->element[menu->element_count - 1];
  if (!(element->flags & KWF_GUI_OWN_COPY)) {
    // A borrowing element just keeps the pointer; the caller must keep the text alive as long as
    // the menu.
    element->description = text;
    return 1;
  }
  // The copy is made before the old description is freed, so a failed allocation keeps the old one
  // and returns 0.
  char *copy = copy_text(text);
  if (text && !copy) return 0;
  free_text(element->description);
  element->description = copy;
  return 1;
}

void kwf_center_gui(KWF_GUI *menu, float top, float bottom) {
  if (!menu) return;
  float span_top = SPAN_TOP_START;
  float span_bottom = SPAN_BOTTOM_START;
  // Measures the span of element tops and bottoms in menu-local coordinates.
  for (int i = 0; i < menu->element_count; i++) {
    KWF_GUI_ELEMENT *element = &menu->element[i];
    float element_top = static_cast<float>(element->oy);
    float element_bottom = element_top + kwf_gui_current_driver->get_element_height(element);
    if (element_top < span_top) span_top = element_top;
    if (element_bottom > span_bottom) span_bottom = element_bottom;
  }
  // Elements at oy 0 and 40, each 20 high, span 0 to 60; top 0 and bottom 480 give 240 - 30 = 210,
  // and oy becomes 210.
  double centred_top = top + (static_cast<double>(bottom) - top) * 0.5 -
                       (static_cast<double>(span_bottom) - span_top) * 0.5;
  // The int cast truncates toward zero, so -260.5 becomes -260.
  menu->oy = static_cast<int>(static_cast<float>(centred_top) - span_top);
}

void kwf_set_gui_shadow(KWF_GUI *menu, float x, float y) {
  if (!menu) return;
  for (int i = 0; i < menu->element_count; i++) {
    // Offsets are truncated, so 1.7 becomes 1.
    menu->element[i].shadow_x = static_cast<int>(x);
    menu->element[i].shadow_y = static_cast<int>(y);
  }
}

void kwf_select_previous_gui_element(KWF_GUI *menu) { step_selection(menu, -1); }

void kwf_select_next_gui_element(KWF_GUI *menu) { step_selection(menu, 1); }

void kwf_activate_selected_gui_element(KWF_GUI *menu, void *data) {
  // Does nothing for a null menu or when nothing is selected.
  if (menu && index_in_table(menu, menu->selected)) activate(menu, menu->selected, data);
}

void kwf_process_gui(KWF_GUI *menu, void *data) {
  POINTER pointer = read_pointer();
  if (!menu) return;
  // No pointer activity this tick is treated as keyboard use.
  if (!pointer.touch_held && !pointer.touch_released && !pointer.mouse_active) {
    // Keyboard use: hover-only elements follow the selection.
    if (index_in_table(menu, menu->selected))
      kwf_gui_hover_y = static_cast<float>(menu->element[menu->selected].oy + menu->oy);
    // The click mark is cleared here, so the next press or release can activate again.
    kwf_gui_left_clicked = false;
    return;
  }
  kwf_gui_hover_y = pointer.y;
  // In pointer use the selection is rebuilt from scratch, and the first hit in table order wins
  // where elements overlap.
  menu->selected = -1;
  for (int i = 0; i < menu->element_count; i++) {
    if (hits_element(menu, i, pointer.x, pointer.y)) {
      menu->selected = i;
      break;
    }
  }
  int selected = menu->selected;
  // The callback may destroy the menu: nothing below reads it after an activation.
  if (pointer.button_held || pointer.touch_released) {
    // The mark stays set while the button is held, so a press activates once; a press that starts
    // outside every element sets no mark, so dragging onto an element while holding it activates
    // that element.
    if (kwf_gui_left_clicked || selected < 0) return;
    kwf_gui_left_clicked = true;
    // Slot 0 for the mouse, or the released touch's slot; clearing its released flag stops the
    // same release from firing again next tick.
    kwf_touch[pointer.release_slot].released = false;
    activate(menu, selected, data);
  } else if (pointer.touch_held && selected >= 0 && !kwf_gui_left_clicked &&
             (menu->element[selected].flags & KWF_GUI_TOUCH_REPEAT)) {
    // The click mark stays clear, so the hold activates again next tick.
    activate(menu, selected, data);
  } else {
    // Reached on plain movement, or while a touch is held on an element that does not repeat; the
    // later release then activates.
    kwf_gui_left_clicked = false;
  }
}

bool kwf_gui_check_hover_y(KWF_GUI *menu, int index, float y) {
  if (!index_in_table(menu, index)) return false;
  KWF_GUI_ELEMENT *element = &menu->element[index];
  float top = static_cast<float>(element->oy + menu->oy);
  float height = kwf_gui_current_driver->get_element_height(element);
  // The band is half-open: top 100, height 20 and margins 2 give 102 <= y < 118.
  return y >= top + menu->hover_top && y < top + height - menu->hover_bottom;
}

void kwf_render_gui_element(KWF_GUI *menu, int index, bool selected) {
  // The driver sees only in-range, visible elements.
  if (!index_in_table(menu, index) || hidden_by_hover(menu, index)) return;
  kwf_gui_current_driver->render_element(menu, index, selected);
}

void kwf_render_gui(KWF_GUI *menu) {
  if (!menu) return;
  for (int i = 0; i < menu->element_count; i++)
    kwf_render_gui_element(menu, i, i == menu->selected);
}
