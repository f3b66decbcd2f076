// Text entry on the framework's typed-key buffer: one entry at a time, the text kept as
// an Allegro UTF-8 string and mirrored into the caller's buffer after every change.
// Depends on Allegro 5 (UTF-8 strings) and kwf/kwf.h (kwf_read_key, kwf_clear_keys).
#include "game/text_entry.h"

#include <cstring>

#include "kwf/kwf.h"

constexpr int KEY_BACKSPACE = 8;
constexpr int KEY_TAB = 9;
constexpr int KEY_ENTER = 13;
constexpr int KEY_DELETE = 127;

// Module state: the one active entry.
bool svl_entering_text = false;
ALLEGRO_USTR *svl_entered_text_ustr = nullptr;
char *svl_entered_text = nullptr;
int svl_entered_text_size = 0;
int svl_entering_text_max = 0;
int svl_entering_text_pos = 0;
SVL_TEXT_ENTRY_PROC svl_entering_text_proc = nullptr;
void *svl_entering_text_data = nullptr;

// Only printable Unicode characters go into a text: a control character would break the
// line-based profile file a name is stored in, and a surrogate or out-of-range value
// has no UTF-8 form.
static bool is_enterable(int c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  return c <= 0x10FFFF;
}

// Whether one more character c fits both the character limit and the caller's buffer.
static bool fits(int c) {
  size_t bytes = al_ustr_size(svl_entered_text_ustr) + al_utf8_width(c) + 1;
  return svl_entering_text_pos < svl_entering_text_max &&
         bytes <= static_cast<size_t>(svl_entered_text_size);
}

static void append(int c) {
  al_ustr_append_chr(svl_entered_text_ustr, c);
  svl_entering_text_pos++;
}

static void mirror_text(void) {
  size_t size = al_ustr_size(svl_entered_text_ustr);
  std::memcpy(svl_entered_text, al_cstr(svl_entered_text_ustr), size);
  svl_entered_text[size] = '\0';
}

bool svl_begin_text_entry(void *data, const char *initial_text, char *buffer,
                          int buffer_size, int max_characters, SVL_TEXT_ENTRY_PROC proc) {
  svl_end_text_entry();
  if (!buffer || buffer_size < 1) return false;
  kwf_clear_keys();
  svl_entered_text_ustr = al_ustr_new("");
  if (!svl_entered_text_ustr) return false;
  svl_entered_text = buffer;
  svl_entered_text_size = buffer_size;
  svl_entering_text_max = max_characters;
  svl_entering_text_pos = 0;
  svl_entering_text_proc = proc;
  svl_entering_text_data = data;

  // An initial text counts as typed, so it can be erased and it counts toward the limit.
  ALLEGRO_USTR_INFO info;
  const ALLEGRO_USTR *initial = al_ref_cstr(&info, initial_text ? initial_text : "");
  int position = 0;
  for (int32_t c = al_ustr_get_next(initial, &position); c >= 0;
       c = al_ustr_get_next(initial, &position)) {
    if (!is_enterable(c)) continue;
    if (!fits(c)) break;
    append(c);
  }
  mirror_text();
  svl_entering_text = true;
  return true;
}

bool svl_process_text_entry(void) {
  if (!svl_entering_text) return false;
  int key = kwf_read_key(0);
  if (key == 0) return true;
  if (key == KEY_BACKSPACE || key == KEY_DELETE) {
    if (svl_entering_text_pos > 0) {
      int last = static_cast<int>(al_ustr_size(svl_entered_text_ustr));
      al_ustr_prev(svl_entered_text_ustr, &last);
      al_ustr_truncate(svl_entered_text_ustr, last);
      svl_entering_text_pos--;
      mirror_text();
    }
  } else if (key != KEY_TAB && key != KEY_ENTER && is_enterable(key) && fits(key)) {
    append(key);
    mirror_text();
  }
  // The callback may end or replace this entry, so nothing of it is touched afterwards.
  if (svl_entering_text_proc) svl_entering_text_proc(svl_entering_text_data, key);
  return true;
}

void svl_end_text_entry(void) {
  al_ustr_free(svl_entered_text_ustr);
  svl_entered_text_ustr = nullptr;
  svl_entered_text = nullptr;
  svl_entered_text_size = 0;
  svl_entering_text_proc = nullptr;
  svl_entering_text_data = nullptr;
  svl_entering_text = false;
  svl_entering_text_pos = 0;
}
